// ProxyMemoryAllocator.h — allocator links that pass every question on to a slave, and a plain byte limit.
#pragma once

#include "zebcpxd/MemoryAccounting.h"

#include <cstdint>

namespace msgkit {

/// What a chain without a limit reports as its limit.
constexpr uint32_t kNoMemoryLimit = 0xFFFFFFFFu;

/// One link of an allocator chain: forwards every operation to its slave. Without a
/// slave it allows everything, ignores releases and failures, and reports no limit
/// (0xFFFFFFFF). Marking it failed always sets its own mark before passing the mark on.
/// Counted; used under the global lock by `msgkitAlloc` and friends.
class ProxyMemoryAllocator : public CountedMemoryAllocator {
 public:
  explicit ProxyMemoryAllocator(const MemoryAllocatorRef& slave = MemoryAllocatorRef()) : slave_(slave) {}

  [[nodiscard]] int32_t AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) override;
  void AboutToFree(uint32_t usedBytes, uint32_t freeBytes) override;
  void AllocationFailed(uint32_t usedBytes, uint32_t requestBytes) override;
  void MarkAllocationFailed(bool failed) override;
  [[nodiscard]] uint32_t GetMaxNumBytes() const override;
  [[nodiscard]] uint32_t GetNumAvailableBytes(uint32_t usedBytes) const override;

  [[nodiscard]] const MemoryAllocatorRef& GetSlave() const { return slave_; }
  void SetSlave(const MemoryAllocatorRef& slave) { slave_ = slave; }

 private:
  MemoryAllocatorRef slave_;
};

/// A link that refuses any allocation that would take the process's bytes above its
/// limit (or that alone exceeds it), and otherwise asks its slave. Its limit and
/// availability are the tighter of its own and the slave's.
class UsageLimitProxyMemoryAllocator : public ProxyMemoryAllocator {
 public:
  UsageLimitProxyMemoryAllocator(const MemoryAllocatorRef& slave, uint32_t limitBytes)
      : ProxyMemoryAllocator(slave), limitBytes_(limitBytes) {}

  [[nodiscard]] int32_t AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) override;
  [[nodiscard]] uint32_t GetMaxNumBytes() const override;
  [[nodiscard]] uint32_t GetNumAvailableBytes(uint32_t usedBytes) const override;

 private:
  uint32_t limitBytes_;
};

}  // namespace msgkit
