// MeterCategoryBlock.cpp — subscription links and meter decoding of one meter category.
#include "automation/MeterCategoryBlock.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/Log.h"

#include <algorithm>

namespace msgkit {

MeterCategoryBlock::MeterCategoryBlock(const ControlPointAddress& blockAddress)
    : blockAddress_(blockAddress),
      indexPosition_(blockAddress.GetNamePrefixLength()),
      isDynamics_(blockAddress.GetComponent(1) == component::kDynamics) {}

MeterCategoryBlock::~MeterCategoryBlock() = default;

float MeterCategoryBlock::MeterValueOfByte(uint8_t byte) const {
  const float value = isDynamics_ ? static_cast<float>(static_cast<int8_t>(byte))
                                  : static_cast<float>(static_cast<int32_t>(byte & 0x7F) - 127);
  return value < kMeterFloor ? kMeterFloor : value;
}

void MeterCategoryBlock::LinkIndex(uint32_t index) {
  const int32_t i = static_cast<int32_t>(index);
  if (count_ == 0) {
    lowest_ = highest_ = static_cast<int16_t>(i);
    next_[i] = previous_[i] = 0;
  } else if (i < lowest_) {
    previous_[i] = 0;
    next_[i] = previous_[lowest_] = static_cast<uint16_t>(lowest_ - i);
    lowest_ = static_cast<int16_t>(i);
  } else if (i > highest_) {
    next_[i] = 0;
    previous_[i] = next_[highest_] = static_cast<uint16_t>(i - highest_);
    highest_ = static_cast<int16_t>(i);
  } else {
    // Inside the range: find the subscribed neighbours a < i < b along the links.
    int32_t a = lowest_;
    while (a + next_[a] < i) a += next_[a];
    const int32_t b = a + next_[a];
    next_[a] = previous_[i] = static_cast<uint16_t>(i - a);
    next_[i] = previous_[b] = static_cast<uint16_t>(b - i);
  }
  ++count_;
}

void MeterCategoryBlock::UnlinkIndex(uint32_t index) {
  const int32_t i = static_cast<int32_t>(index);
  --count_;
  if (count_ > 0) {
    if (i == highest_) {
      highest_ = static_cast<int16_t>(i - previous_[i]);
      next_[highest_] = 0;
    } else if (i == lowest_) {
      lowest_ = static_cast<int16_t>(i + next_[i]);
      previous_[lowest_] = 0;
    } else {
      const uint16_t span = static_cast<uint16_t>(next_[i] + previous_[i]);
      next_[i - previous_[i]] = span;
      previous_[i + next_[i]] = span;
    }
  }
  next_[i] = previous_[i] = 0;
}

void MeterCategoryBlock::DropRecord(uint32_t index) {
  records_[index].ReleaseItem();
  UnlinkIndex(index);
}

int32_t MeterCategoryBlock::SetSubscription(uint32_t index, IControlPointValueSubscriber* subscriber, bool add) {
  if (index >= kNumIndices) return -1;
  if (!add) {
    CallbackRecord* record = records_[index].GetItem();
    if (record == nullptr) return 0;
    (void)record->ReleaseSubscriber(subscriber);  // -1 only for a subscriber it never had
    if (record->GetNumSubscribers() == 0) DropRecord(index);
    return 0;
  }
  const bool isNew = !records_[index];
  if (isNew) {
    ControlPointAddress address = blockAddress_;
    address.SetComponent(indexPosition_, static_cast<int16_t>(index));
    records_[index] = CreateCallbackRecord(address);
    if (!records_[index]) return -1;  // the pool has logged
  }
  // The meter's value is delivered at once when known; nobody waits for updates-done.
  if (records_[index]->RetainSubscriber(subscriber, nullptr) != 0) {
    if (isNew) records_[index].ReleaseItem();
    return -1;
  }
  // A new record holds no value yet, so nothing was delivered that could have
  // unsubscribed again.
  if (isNew) LinkIndex(index);
  return 0;
}

void MeterCategoryBlock::RemoveSubscriber(IControlPointValueSubscriber* subscriber) {
  if (subscriber == nullptr) {
    for (uint32_t i = 0; i < kNumIndices; ++i) records_[i].ReleaseItem();
    std::fill(next_, next_ + kNumIndices, uint16_t(0));
    std::fill(previous_, previous_ + kNumIndices, uint16_t(0));
    count_ = 0;
    return;
  }
  if (count_ == 0) return;
  int32_t index = lowest_;
  while (true) {
    // Read the stride before the links change under this index.
    const uint16_t stride = next_[index];
    CallbackRecord* record = records_[index].GetItem();
    // Every subscription goes, not just one: a subscriber that subscribed a meter twice
    // and then unregisters must not stay behind in the record as a dangling pointer.
    const uint32_t* held = record != nullptr ? record->GetSubscribers().GetValuePointer(subscriber) : nullptr;
    for (uint32_t n = held != nullptr ? *held : 0; n > 0; --n) (void)record->ReleaseSubscriber(subscriber);
    if (record != nullptr && record->GetNumSubscribers() == 0) DropRecord(static_cast<uint32_t>(index));
    if (stride == 0 || count_ == 0) break;
    index += stride;
  }
}

int32_t MeterCategoryBlock::FindSubscribedAfter(uint32_t index, int32_t last) const {
  for (int32_t i = static_cast<int32_t>(index) + 1; i <= last; ++i) {
    if (records_[i]) return i;
  }
  return -1;
}

void MeterCategoryBlock::UpdateMeters(uint16_t firstIndex, const uint8_t* bytes, uint32_t length) {
  if (count_ == 0 || length == 0 || bytes == nullptr) return;
  const int32_t first = firstIndex;
  const int64_t last = static_cast<int64_t>(first) + length - 1;
  if (first > highest_ || last < lowest_) return;
  const int32_t start = std::max<int32_t>(lowest_, first);
  const int32_t end = static_cast<int32_t>(std::min<int64_t>(highest_, last));

  int32_t h = records_[start] ? start : FindSubscribedAfter(static_cast<uint32_t>(start), end);
  // A notified subscriber may drop the last meter, and with it the owner's reference.
  const MeterCategoryBlockRef hold(GetRefCount() > 0 ? this : nullptr);
  while (h >= 0 && h <= end) {
    CallbackRecord* record = records_[h].GetItem();
    if (record == nullptr) {
      (void)WriteLogLine(kLogCritical,
                         "UDPBroadcastUpdateGateway:  unexpected NULL CallbackRecord, i=%i, useMin=%i, useMax=%i\n", h,
                         start, end);
      h = FindSubscribedAfter(static_cast<uint32_t>(h), end);
      continue;
    }
    const float value = MeterValueOfByte(bytes[h - first]);
    ControlPointValue& current = record->GetValue();
    const float currentValue = current.GetType() == kValueTypeFloat ? current.GetFloat() : kNoMeterValue;
    if (value != currentValue) {
      current.SetFloat(value);
      record->NotifySubscribers(nullptr, nullptr);
      if (count_ == 0) return;
      // The notified subscribers may have changed the links; an index that lost its
      // record has stale strides, so look for the next subscribed index instead.
      if (!records_[h]) {
        h = FindSubscribedAfter(static_cast<uint32_t>(h), end);
        continue;
      }
    }
    const uint16_t stride = next_[h];
    if (stride == 0) break;
    h += stride;
  }
}

}  // namespace msgkit
