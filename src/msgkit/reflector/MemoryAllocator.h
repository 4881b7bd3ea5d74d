// MemoryAllocator.h — the memory-accounting allocator interface a server reads its figures from.
#pragma once

#include <cstdint>

namespace msgkit {

/// Accounting allocator of a server program: hooks around every allocation and free,
/// the process-wide byte limit and the allocation-failed mark that the server loop reads
/// and clears to shed sessions when memory runs out. Owned by the program; a server only
/// borrows it. Hooks may run on any thread; the mark is a plain flag read by the loop.
class MemoryAllocator {
 public:
  MemoryAllocator() = default;
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;
  virtual ~MemoryAllocator() = default;

  /// Before an allocation of `requestBytes` with `usedBytes` already in use; -1 refuses it.
  [[nodiscard]] virtual int32_t AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) = 0;
  /// Before `freeBytes` are given back.
  virtual void AboutToFree(uint32_t usedBytes, uint32_t freeBytes) = 0;
  /// After an allocation of `requestBytes` failed.
  virtual void AllocationFailed(uint32_t usedBytes, uint32_t requestBytes) = 0;

  /// The limit in bytes; 0xFFFFFFFF for none.
  [[nodiscard]] virtual uint32_t GetMaxNumBytes() const = 0;
  /// Bytes still available when `usedBytes` are in use.
  [[nodiscard]] virtual uint32_t GetNumAvailableBytes(uint32_t usedBytes) const = 0;

  [[nodiscard]] bool HasAllocationFailed() const { return allocationHasFailed_; }
  void SetAllocationHasFailed(bool failed) { allocationHasFailed_ = failed; }

 private:
  bool allocationHasFailed_ = false;
};

/// The process's accounted heap bytes (kept by the server program's accounting
/// allocator); 0 in programs that account nothing.
[[nodiscard]] uint32_t GetAccountedMemoryBytes();
/// Adds (or, negative, removes) accounted bytes; the accounting allocator calls it.
void AdjustAccountedMemoryBytes(int64_t deltaBytes);

}  // namespace msgkit
