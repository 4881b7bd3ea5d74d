// SharedUsageLimitProxyMemoryAllocator.cpp — one instance-wide memory limit shared by every daemon through a shared area.
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"

#include "msgkit/util/Log.h"

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {


uint32_t SaturatedAdd(uint32_t a, uint64_t b) {
  const uint64_t sum = uint64_t{a} + b;
  return sum > kNoMemoryLimit ? kNoMemoryLimit : static_cast<uint32_t>(sum);
}

}  // namespace

SharedUsageLimitProxyMemoryAllocator::SharedUsageLimitProxyMemoryAllocator(const char* areaName, int32_t slot,
                                                                           uint32_t slotCount,
                                                                           const MemoryAllocatorRef& slave,
                                                                           uint32_t limitBytes)
    : ProxyMemoryAllocator(slave), limitBytes_(limitBytes), slot_(slot), slotCount_(slotCount) {
  const uint64_t areaBytes = uint64_t{slotCount} * 4 + 4;
  if (areaBytes > 0xFFFFFFFFu || area_.Open(areaName, static_cast<uint32_t>(areaBytes), true) != 0) {
    WriteLogLine(kLogCritical, "SharedUsageLimitProxyMemoryAllocator:  Couldn't initialize shared memory area [%s]!\n",
                 areaName != nullptr ? areaName : "");
    return;
  }
  if (area_.IsCreatedHere()) {
    memset(area_.AreaPointer(), 0, area_.AreaSize());
  } else if (SlotFits(slot_)) {
    // A predecessor of this kind that died without giving its bytes back left them here.
    uint32_t* words = Words();
    const uint32_t left = words[1 + slot_];
    words[0] = words[0] > left ? words[0] - left : 0;
    words[1 + slot_] = 0;
  }
  area_.Unlock();
}

SharedUsageLimitProxyMemoryAllocator::~SharedUsageLimitProxyMemoryAllocator() {
  const std::lock_guard<std::mutex> guard(areaMutex_);
  if (HasArea() && SlotFits(slot_) && area_.Lock(false) == 0) {
    uint32_t* words = Words();
    const uint32_t held = words[1 + slot_];
    words[0] = words[0] > held ? words[0] - held : 0;
    words[1 + slot_] = 0;
    // The last daemon of the instance removes the area; while another has it open it
    // stays (the removal is refused), and the next daemon makes a fresh one.
    localReserve_ = 0;
    (void)area_.DeleteArea();
    return;
  }
  localReserve_ = 0;
  area_.Close();
}

bool SharedUsageLimitProxyMemoryAllocator::SlotFits(int32_t slot) const {
  return slot >= 0 && uint64_t(slot + 2) * 4 <= area_.AreaSize();
}

int32_t SharedUsageLimitProxyMemoryAllocator::AdjustSharedUsage(int64_t delta) {
  if (slot_ < 0 || !HasArea()) return -1;
  const std::lock_guard<std::mutex> guard(areaMutex_);
  if (area_.Lock(false) != 0) return -1;
  int32_t result = -1;
  if (SlotFits(slot_)) {
    uint32_t* words = Words();
    const uint32_t total = words[0];
    const uint32_t own = words[1 + slot_];
    if (delta <= 0) {
      // Never give back more than this slot holds: the rest of the total is other
      // daemons' memory.
      const uint64_t wanted = static_cast<uint64_t>(-(delta + 1)) + 1;
      const uint32_t taken = delta == 0 ? 0 : (wanted < own ? static_cast<uint32_t>(wanted) : own);
      words[0] = total > taken ? total - taken : 0;
      words[1 + slot_] = own - taken;
      result = 0;
    } else if (limitBytes_ == kNoMemoryLimit || uint64_t{total} + uint64_t(delta) <= limitBytes_) {
      words[0] = SaturatedAdd(total, uint64_t(delta));
      words[1 + slot_] = SaturatedAdd(own, uint64_t(delta));
      result = 0;
    }
  }
  area_.Unlock();
  return result;
}

int32_t SharedUsageLimitProxyMemoryAllocator::AdjustLocalReserve(int64_t delta) {
  if (delta <= 0) {
    localReserve_ = SaturatedAdd(localReserve_, static_cast<uint64_t>(-delta));
    if (localReserve_ > kMaxReserveBytes &&
        AdjustSharedUsage(int64_t{kStepBytes} - int64_t{localReserve_}) == 0) {
      localReserve_ = kStepBytes;
    }
    return 0;
  }
  if (localReserve_ < uint64_t(delta)) {
    const uint64_t chunk = (uint64_t(delta) / kStepBytes) * kStepBytes + kStepBytes;
    if (AdjustSharedUsage(static_cast<int64_t>(chunk)) == 0) localReserve_ = SaturatedAdd(localReserve_, chunk);
  }
  if (localReserve_ < uint64_t(delta)) return -1;
  localReserve_ -= static_cast<uint32_t>(delta);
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
  if (!HasArea()) return -1;
  const std::lock_guard<std::mutex> guard(areaMutex_);
  if (area_.Lock(true) != 0) return -1;
  *outBytes = Words()[0];
  area_.Unlock();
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
  if (!HasArea()) return -1;
  const std::lock_guard<std::mutex> guard(areaMutex_);
  if (area_.Lock(true) != 0) return -1;
  for (uint32_t i = 0; i < slotCount_; ++i) out[i] = SlotFits(static_cast<int32_t>(i)) ? Words()[1 + i] : 0;
  area_.Unlock();
  return 0;
}

int32_t SharedUsageLimitProxyMemoryAllocator::TryGetPerSlotUsage(uint32_t* out) const {
  if (!HasArea()) return -1;
  const std::unique_lock<std::mutex> guard(areaMutex_, std::try_to_lock);
  if (!guard.owns_lock()) {
    errno = EWOULDBLOCK;
    return -1;
  }
  if (area_.TryLock(true) != 0) return -1;  // EWOULDBLOCK while another process holds it
  for (uint32_t i = 0; i < slotCount_; ++i) out[i] = SlotFits(static_cast<int32_t>(i)) ? Words()[1 + i] : 0;
  area_.Unlock();
  return 0;
}

}  // namespace msgkit
