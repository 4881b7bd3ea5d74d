// SharedUsageLimitProxyMemoryAllocator.h — one instance-wide memory limit shared by every daemon through a shared area.
#pragma once

#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/util/String.h"
#include "zebcpxd/ProxyMemoryAllocator.h"

#include <atomic>
#include <cstdint>

namespace msgkit {

/// Keeps the memory total of all daemons of an instance in a shared area (word 0 the
/// total, then one word per slot — per daemon kind) and refuses allocations that would
/// take the total above the limit. A daemon takes bytes from the total in steps of
/// 100 KiB and keeps at most 200 KiB taken but unused. The words change by atomic
/// operations, never under the area's lock, so a daemon stopped (SIGSTOP) or killed at
/// any point keeps no other process waiting; the lock is taken only to open and to remove
/// the area, and for a bounded time. On construction a slot's old usage (left by a
/// predecessor of the same kind) is removed from the total; on destruction the slot's
/// usage is given back. Without its area (logged once) it refuses every allocation it is
/// asked about, so the launcher installs it only when the area opened. Safe on any number
/// of threads at once (a daemon's helper threads allocate beside its loop).
class SharedUsageLimitProxyMemoryAllocator : public ProxyMemoryAllocator {
 public:
  /// Bytes taken from or given back to the total at a time.
  static constexpr uint32_t kStepBytes = 102'400;
  /// Unused bytes a process may keep before it gives the excess back.
  static constexpr uint32_t kMaxReserveBytes = 204'800;
  /// Longest wait for the area's lock when opening and removing it. Past it the area is
  /// given up: a daemon then runs without the instance-wide limit, and the area stays.
  static constexpr uint64_t kLockWaitMicros = 2'000'000;

  /// Opens (creating and zeroing when new) the area `areaName` of 4 x `slotCount` + 4
  /// bytes. `slot` -1 opens it only to read (a reader such as the "mem" command). A GUI
  /// reader passes a `maxLockWaitMicros` of 0 and calls `RetryOpenArea` later.
  SharedUsageLimitProxyMemoryAllocator(const char* areaName, int32_t slot, uint32_t slotCount,
                                       const MemoryAllocatorRef& slave, uint32_t limitBytes,
                                       uint64_t maxLockWaitMicros = kLockWaitMicros);
  ~SharedUsageLimitProxyMemoryAllocator() override;

  [[nodiscard]] int32_t AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) override;
  void AboutToFree(uint32_t usedBytes, uint32_t freeBytes) override;
  /// The instance limit (0xFFFFFFFF: none).
  [[nodiscard]] uint32_t GetMaxNumBytes() const override { return limitBytes_; }
  /// The limit minus the instance total (0 when above), or the slave's answer when smaller.
  [[nodiscard]] uint32_t GetNumAvailableBytes(uint32_t usedBytes) const override;

  /// Fills out[0..slotCount-1] with each slot's bytes (0 for a slot outside the area).
  /// Never waits; -1 only when the area is missing.
  [[nodiscard]] int32_t GetPerSlotUsage(uint32_t* out) const;
  /// The instance total; -1 when the area is missing.
  [[nodiscard]] int32_t GetTotalUsage(uint32_t* outBytes) const;

  /// For a reader whose area did not open (its lock was busy): tries once more without
  /// waiting and without a log line. True when the area is open. The reader's thread only.
  [[nodiscard]] bool RetryOpenArea();

  [[nodiscard]] bool HasArea() const { return words_.load(std::memory_order_acquire) != nullptr; }
  [[nodiscard]] int32_t GetSlot() const { return slot_; }
  [[nodiscard]] uint32_t GetSlotCount() const { return slotCount_; }
  /// Bytes taken from the total and not yet used by this process.
  [[nodiscard]] uint32_t GetLocalReserve() const { return localReserve_.load(std::memory_order_relaxed); }

  /// Adds `delta` bytes to the total and this slot (a negative delta gives bytes back,
  /// never more than the slot holds). -1 when the slot is -1, the area is missing, or a
  /// positive delta would pass the limit.
  [[nodiscard]] int32_t AdjustSharedUsage(int64_t delta);
  /// Takes `delta` bytes (positive) from the reserve, asking the total for whole steps
  /// when the reserve is short, or (zero or negative) puts bytes back into it, handing
  /// everything above one step back once it exceeds two. -1 when the bytes cannot be had.
  [[nodiscard]] int32_t AdjustLocalReserve(int64_t delta);

 private:
  [[nodiscard]] int32_t OpenArea(uint64_t maxLockWaitMicros);
  [[nodiscard]] bool SlotFits(int32_t slot) const { return slot >= 0 && uint64_t(slot) + 1 < wordCount_; }

  uint32_t limitBytes_;
  String areaName_;
  SharedMemoryArea area_;  // opened and closed by the constructor, RetryOpenArea and the destructor
  // The mapped words once the area is open, published after `wordCount_`.
  std::atomic<uint32_t*> words_{nullptr};
  uint32_t wordCount_ = 0;
  int32_t slot_;
  uint32_t slotCount_;
  std::atomic<uint32_t> localReserve_{0};
};

using SharedUsageLimitProxyMemoryAllocatorRef = Ref<SharedUsageLimitProxyMemoryAllocator>;

}  // namespace msgkit
