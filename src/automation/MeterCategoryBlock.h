// MeterCategoryBlock.h — the subscribed meters of one meter category, linked by index strides.
#pragma once

#include "controlpoints/CallbackRecord.h"
#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueSubscriber;

/// The meters of one category (a block address whose first index is 0): a callback
/// record per subscribed index 0..511, with the subscribed indices linked by next and
/// previous strides so that decoding walks only subscribed meters. Counted, owned by a
/// UDP metering gateway; thread of that gateway. Subscribers may unsubscribe from
/// inside the notifications that UpdateMeters makes.
class MeterCategoryBlock : public RefCountable {
 public:
  static constexpr uint32_t kNumIndices = 512;
  /// What a record's current value counts as when it holds no float.
  static constexpr float kNoMeterValue = -666.0f;
  /// Meter values are never reported below this.
  static constexpr float kMeterFloor = -90.0f;

  /// `blockAddress`: a meter address with its first index 0; the index sits at the
  /// position of its first non-negative component.
  explicit MeterCategoryBlock(const ControlPointAddress& blockAddress);
  MeterCategoryBlock(const MeterCategoryBlock&) = delete;
  MeterCategoryBlock& operator=(const MeterCategoryBlock&) = delete;
  ~MeterCategoryBlock() override;

  /// Adds or removes one subscription of `subscriber` to meter `index`. A new record
  /// gets the meter's full address; a meter whose last subscriber leaves is dropped.
  /// -1 for an index above 511, when no record can be had, or when the record's table
  /// cannot grow (a record made just now is dropped again). Removing an index nobody
  /// subscribes, or a subscriber that holds none: 0, nothing changes.
  [[nodiscard]] int32_t SetSubscription(uint32_t index, IControlPointValueSubscriber* subscriber, bool add);
  /// Removes every subscription of `subscriber`, however often it subscribed a meter;
  /// null drops every meter.
  void RemoveSubscriber(IControlPointValueSubscriber* subscriber);
  /// Applies the meter bytes of indices first .. first + length - 1 to the subscribed
  /// meters in that range, telling the subscribers of each meter whose value changed.
  void UpdateMeters(uint16_t firstIndex, const uint8_t* bytes, uint32_t length);

  /// The float a meter byte stands for in this block (Dynamics blocks: signed bytes;
  /// others: (b & 0x7F) - 127), never below -90.
  [[nodiscard]] float MeterValueOfByte(uint8_t byte) const;

  [[nodiscard]] const ControlPointAddress& GetBlockAddress() const { return blockAddress_; }
  /// The component position of the meter index.
  [[nodiscard]] uint32_t GetIndexPosition() const { return indexPosition_; }
  [[nodiscard]] uint32_t GetCount() const { return count_; }
  /// Lowest and highest subscribed index; meaningful while the count is above 0.
  [[nodiscard]] int16_t GetLowestIndex() const { return lowest_; }
  [[nodiscard]] int16_t GetHighestIndex() const { return highest_; }
  /// Distance to the next / previous subscribed index (0 at the ends or when `index`
  /// is not subscribed).
  [[nodiscard]] uint16_t GetNextStride(uint32_t index) const { return index < kNumIndices ? next_[index] : 0; }
  [[nodiscard]] uint16_t GetPreviousStride(uint32_t index) const {
    return index < kNumIndices ? previous_[index] : 0;
  }
  /// The record of a subscribed index, or null.
  [[nodiscard]] CallbackRecord* GetRecord(uint32_t index) const {
    return index < kNumIndices ? records_[index].GetItem() : nullptr;
  }

 private:
  void LinkIndex(uint32_t index);
  void UnlinkIndex(uint32_t index);
  void DropRecord(uint32_t index);
  /// The first subscribed index after `index` up to `last`, or -1.
  [[nodiscard]] int32_t FindSubscribedAfter(uint32_t index, int32_t last) const;

  ControlPointAddress blockAddress_;
  uint32_t indexPosition_;
  bool isDynamics_;
  CallbackRecordRef records_[kNumIndices];
  uint16_t next_[kNumIndices] = {};
  uint16_t previous_[kNumIndices] = {};
  uint32_t count_ = 0;
  int16_t lowest_ = 0;
  int16_t highest_ = 0;
};

using MeterCategoryBlockRef = Ref<MeterCategoryBlock>;

}  // namespace msgkit
