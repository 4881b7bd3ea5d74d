// SharedUsageLimitProxyMemoryAllocator.cpp — one instance-wide memory limit shared by every daemon through a shared area.
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"

#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

namespace {

// Every word of the area is changed in place by several processes at once.
using SharedWord = std::atomic_ref<uint32_t>;
static_assert(SharedWord::is_always_lock_free, "the usage words must change without a lock");

uint32_t SaturatedAdd(uint32_t a, uint64_t b) {
  const uint64_t sum = uint64_t{a} + b;
  return sum > kNoMemoryLimit ? kNoMemoryLimit : static_cast<uint32_t>(sum);
}

void AddSaturated(SharedWord word, uint64_t bytes) {
  uint32_t seen = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(seen, SaturatedAdd(seen, bytes), std::memory_order_relaxed)) {
  }
}

void AddSaturated(std::atomic<uint32_t>& word, uint64_t bytes) {
  uint32_t seen = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(seen, SaturatedAdd(seen, bytes), std::memory_order_relaxed)) {
  }
}

void SubtractFloored(SharedWord word, uint32_t bytes) {
  uint32_t seen = word.load(std::memory_order_relaxed);
  while (!word.compare_exchange_weak(seen, seen > bytes ? seen - bytes : 0, std::memory_order_relaxed)) {
  }
}

}  // namespace

SharedUsageLimitProxyMemoryAllocator::SharedUsageLimitProxyMemoryAllocator(const char* areaName, int32_t slot,
                                                                           uint32_t slotCount,
                                                                           const MemoryAllocatorRef& slave,
                                                                           uint32_t limitBytes,
                                                                           uint64_t maxLockWaitMicros)
    : ProxyMemoryAllocator(slave),
      limitBytes_(limitBytes),
      areaName_(areaName != nullptr ? areaName : ""),
      slot_(slot),
      slotCount_(slotCount) {
  if (OpenArea(maxLockWaitMicros) != 0) {
    WriteLogLine(kLogCritical, "SharedUsageLimitProxyMemoryAllocator:  Couldn't initialize shared memory area [%s]!\n",
                 areaName_.Cstr());
  }
}

int32_t SharedUsageLimitProxyMemoryAllocator::OpenArea(uint64_t maxLockWaitMicros) {
  const uint64_t areaBytes = uint64_t{slotCount_} * 4 + 4;
  if (areaBytes > 0xFFFFFFFFu ||
      area_.Open(areaName_.Cstr(), static_cast<uint32_t>(areaBytes), true, maxLockWaitMicros) != 0) {
    return -1;
  }
  uint32_t* words = reinterpret_cast<uint32_t*>(area_.AreaPointer());
  wordCount_ = area_.AreaSize() / 4;
  if (area_.IsCreatedHere()) {
    memset(words, 0, area_.AreaSize());
  } else if (SlotFits(slot_)) {
    // A predecessor of this kind that died without giving its bytes back left them here.
    const uint32_t left = SharedWord(words[1 + slot_]).exchange(0, std::memory_order_relaxed);
    SubtractFloored(SharedWord(words[0]), left);
  }
  area_.Unlock();
  words_.store(words, std::memory_order_release);
  return 0;
}

bool SharedUsageLimitProxyMemoryAllocator::RetryOpenArea() {
  if (HasArea()) return true;
  return OpenArea(0) == 0;
}

SharedUsageLimitProxyMemoryAllocator::~SharedUsageLimitProxyMemoryAllocator() {
  uint32_t* words = words_.exchange(nullptr, std::memory_order_acq_rel);
  localReserve_.store(0, std::memory_order_relaxed);
  if (words == nullptr) return;
  if (!SlotFits(slot_)) {
    area_.Close();
    return;
  }
  const uint32_t held = SharedWord(words[1 + slot_]).exchange(0, std::memory_order_relaxed);
  SubtractFloored(SharedWord(words[0]), held);
  // The last daemon of the instance removes the area; while another has it open it
  // stays (the removal is refused), and the next daemon makes a fresh one. A lock held
  // too long keeps the area too: the next start takes it up.
  if (area_.DeleteArea(kLockWaitMicros) != 0) area_.Close();
}

int32_t SharedUsageLimitProxyMemoryAllocator::AdjustSharedUsage(int64_t delta) {
  uint32_t* words = words_.load(std::memory_order_acquire);
  if (slot_ < 0 || words == nullptr || !SlotFits(slot_)) return -1;
  const SharedWord total(words[0]);
  const SharedWord own(words[1 + slot_]);
  if (delta > 0) {
    // The total is the limit's test: it grows only by a change that still fits.
    uint32_t seen = total.load(std::memory_order_relaxed);
    do {
      if (limitBytes_ != kNoMemoryLimit && uint64_t{seen} + uint64_t(delta) > limitBytes_) return -1;
    } while (!total.compare_exchange_weak(seen, SaturatedAdd(seen, uint64_t(delta)), std::memory_order_relaxed));
    AddSaturated(own, uint64_t(delta));
    return 0;
  }
  if (delta == 0) return 0;
  // Never give back more than this slot holds: the rest of the total is other daemons'
  // memory. The slot goes first, so the bytes leave the total only once.
  const uint64_t wanted = static_cast<uint64_t>(-(delta + 1)) + 1;
  uint32_t held = own.load(std::memory_order_relaxed);
  uint32_t taken = 0;
  do {
    taken = wanted < held ? static_cast<uint32_t>(wanted) : held;
  } while (!own.compare_exchange_weak(held, held - taken, std::memory_order_relaxed));
  SubtractFloored(total, taken);
  return 0;
}

int32_t SharedUsageLimitProxyMemoryAllocator::AdjustLocalReserve(int64_t delta) {
  if (delta <= 0) {
    AddSaturated(localReserve_, static_cast<uint64_t>(-delta));
    uint32_t seen = localReserve_.load(std::memory_order_relaxed);
    while (seen > kMaxReserveBytes) {
      // Only the thread whose exchange takes the excess out hands it back.
      if (!localReserve_.compare_exchange_weak(seen, kStepBytes, std::memory_order_relaxed)) continue;
      if (AdjustSharedUsage(int64_t{kStepBytes} - int64_t{seen}) != 0) AddSaturated(localReserve_, seen - kStepBytes);
      break;
    }
    return 0;
  }
  if (uint64_t(delta) > kNoMemoryLimit) return -1;
  const uint32_t wanted = static_cast<uint32_t>(delta);
  uint32_t seen = localReserve_.load(std::memory_order_relaxed);
  while (seen >= wanted) {
    if (localReserve_.compare_exchange_weak(seen, seen - wanted, std::memory_order_relaxed)) return 0;
  }
  // The reserve is short: whole steps from the total, this request's share taken at once.
  const uint64_t chunk = (uint64_t{wanted} / kStepBytes) * kStepBytes + kStepBytes;
  if (AdjustSharedUsage(static_cast<int64_t>(chunk)) != 0) return -1;
  AddSaturated(localReserve_, chunk - wanted);
  return 0;
}

int32_t SharedUsageLimitProxyMemoryAllocator::AboutToAllocate(uint32_t usedBytes, uint32_t requestBytes) {
  if (AdjustLocalReserve(requestBytes) != 0) return -1;
  const int32_t slaveAnswer = ProxyMemoryAllocator::AboutToAllocate(usedBytes, requestBytes);
  if (slaveAnswer != 0) (void)AdjustLocalReserve(-int64_t{requestBytes});  // giving back never fails
  return slaveAnswer;
}

void SharedUsageLimitProxyMemoryAllocator::AboutToFree(uint32_t usedBytes, uint32_t freeBytes) {
  (void)AdjustLocalReserve(-int64_t{freeBytes});  // giving back never fails
  ProxyMemoryAllocator::AboutToFree(usedBytes, freeBytes);
}

int32_t SharedUsageLimitProxyMemoryAllocator::GetTotalUsage(uint32_t* outBytes) const {
  uint32_t* words = words_.load(std::memory_order_acquire);
  if (words == nullptr) return -1;
  *outBytes = SharedWord(words[0]).load(std::memory_order_relaxed);
  return 0;
}

uint32_t SharedUsageLimitProxyMemoryAllocator::GetNumAvailableBytes(uint32_t usedBytes) const {
  uint32_t total = kNoMemoryLimit;
  if (GetTotalUsage(&total) != 0) total = kNoMemoryLimit;
  const uint32_t shared = limitBytes_ > total ? limitBytes_ - total : 0;
  const uint32_t slaveAvailable = ProxyMemoryAllocator::GetNumAvailableBytes(usedBytes);
  return shared < slaveAvailable ? shared : slaveAvailable;
}

int32_t SharedUsageLimitProxyMemoryAllocator::GetPerSlotUsage(uint32_t* out) const {
  uint32_t* words = words_.load(std::memory_order_acquire);
  if (words == nullptr) return -1;
  for (uint32_t i = 0; i < slotCount_; ++i) {
    out[i] = SlotFits(static_cast<int32_t>(i)) ? SharedWord(words[1 + i]).load(std::memory_order_relaxed) : 0;
  }
  return 0;
}

}  // namespace msgkit
