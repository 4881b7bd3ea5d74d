// ListValueSet.h — a value set that is an explicit list of values, optionally repeated.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Values one by one in a queue ("cvi1"), edited by the owner directly (GetValues). It
/// can stand for more values than it stores: past the last stored value its iterator
/// goes on at the repeat start (negative: counted from the end, so -1 repeats the last
/// value), and a virtual count of 0 or more is the number of values it reports and
/// yields. Both are -1 when fresh or cleared. Flattened as repeat start, virtual count
/// and the values block of the stored values. One thread at a time.
class ListValueSet : public IControlPointValueSet {
 public:
  ListValueSet() = default;
  /// Empty; `initialSize` is the least number of slots the queue's first growth takes.
  explicit ListValueSet(uint32_t initialSize) : values_(initialSize) {}
  /// Holding `a` (out of memory leaves the set empty, logged).
  explicit ListValueSet(const ControlPointValue& a);
  /// Holding `a`, then `b`.
  ListValueSet(const ControlPointValue& a, const ControlPointValue& b);
  ListValueSet(const ListValueSet&) = delete;
  ListValueSet& operator=(const ListValueSet&) = delete;

  [[nodiscard]] Queue<ControlPointValue>& GetValues() { return values_; }
  [[nodiscard]] const Queue<ControlPointValue>& GetValues() const { return values_; }
  [[nodiscard]] int32_t GetRepeatStart() const { return repeatStart_; }
  void SetRepeatStart(int32_t start) { repeatStart_ = start; }
  [[nodiscard]] int32_t GetVirtualCount() const { return virtualCount_; }
  void SetVirtualCount(int32_t count) { virtualCount_ = count; }

  /// The virtual count when it is 0 or more, else the number of stored values. Always 0.
  [[nodiscard]] int32_t GetSize(uint32_t& count) const override;
  [[nodiscard]] const char* GetTypeName() const override { return "ListValueSet"; }
  /// Removes every value; repeat start and virtual count back to -1.
  void Clear() override;
  void SetAllAuxiliaryWords(int32_t word) override;
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override;
  [[nodiscard]] int32_t CheckFlattenedForm() const override {
    return CheckValueQueueBlock(values_, GetTypeName());
  }

  [[nodiscard]] uint32_t TypeCode() const override { return kListValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Fewer than 8 bytes: empty, both header words -1, 0. Otherwise takes both header
  /// words, drops the values and reads the block; -1 for a malformed block (the values
  /// read so far stay).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  Queue<ControlPointValue> values_;
  int32_t repeatStart_ = -1;
  int32_t virtualCount_ = -1;
};

}  // namespace msgkit
