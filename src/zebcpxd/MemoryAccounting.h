// MemoryAccounting.h — the server program's counted heap: msgkitAlloc, msgkitFree, msgkitRealloc and the global allocator.
#pragma once

#include "msgkit/reflector/MemoryAllocator.h"
#include "msgkit/util/RefCount.h"

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Bytes in front of every block: they hold the block's internal size (user size plus
/// this header). Sixteen, not four, so user pointers keep the alignment operator new
/// promises.
constexpr uint32_t kAccountedBlockHeaderBytes = 16;
/// Largest user size a block may have: internal sizes are told to allocators in 32 bits.
constexpr size_t kMaxAccountedUserBytes = 0xFFFFFFFFu - kAccountedBlockHeaderBytes;

/// Base of the allocator objects the server program chains: counted, so a proxy holds
/// its slave and the process holds the global allocator by reference. Adds the one
/// virtual operation the chain needs beyond `MemoryAllocator`: `MarkAllocationFailed`,
/// which a proxy passes on to its slave.
class CountedMemoryAllocator : public MemoryAllocator, public RefCountable {
 public:
  /// Sets (or clears) the allocation-failed mark.
  virtual void MarkAllocationFailed(bool failed) { SetAllocationHasFailed(failed); }
};

using MemoryAllocatorRef = Ref<CountedMemoryAllocator>;

/// Installs the allocator that `msgkitAlloc` asks before each allocation (an empty
/// reference removes it). Takes the global lock while it swaps.
void SetGlobalMemoryAllocator(const MemoryAllocatorRef& allocator);
[[nodiscard]] MemoryAllocatorRef GetGlobalMemoryAllocator();

/// Internal bytes (user sizes plus headers) of the blocks this process holds.
[[nodiscard]] uint32_t GetProcessAllocatedBytes();

/// A block of `userBytes`, or null. With a global allocator set, the allocator may refuse
/// (it hears of the failure, which in the daemons empties every object pool) and, with
/// `retryOnFailure`, one more try follows; a second failure marks the allocator failed.
/// Failures with an allocator print one line on standard output; without one, null is
/// all that happens.
[[nodiscard]] void* msgkitAlloc(size_t userBytes, bool retryOnFailure = true);
/// Gives a block of `msgkitAlloc` back; null is ignored.
void msgkitFree(void* block);
/// Resizes a block: a null block allocates, a size of 0 frees (null returned), the same
/// size returns the block. On failure null comes back and the old block stays valid.
[[nodiscard]] void* msgkitRealloc(void* block, size_t userBytes, bool retryOnFailure = true);

}  // namespace msgkit
