// SingleValueSet.h — value sets of one value standing for a number of addresses: owning and by reference.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueSet.h"

#include <cstdint>

namespace msgkit {

/// One value of its own and a count: how many addresses the value stands for ("cvi4",
/// the form of a request about one control point or of one value for a whole address
/// set). Fresh or cleared: an unset value and count 1. Its iterator hands out the value
/// again and again; the paired address iteration decides the end. Flattened as the
/// uint32 count and the value. One thread at a time.
class SingleValueSet : public IControlPointValueSet {
 public:
  SingleValueSet() = default;
  /// Copies `value`.
  explicit SingleValueSet(const ControlPointValue& value, uint32_t count = 1) : count_(count), value_(value) {}
  SingleValueSet(const SingleValueSet&) = delete;
  SingleValueSet& operator=(const SingleValueSet&) = delete;

  [[nodiscard]] ControlPointValue& GetValue() { return value_; }
  [[nodiscard]] const ControlPointValue& GetValue() const { return value_; }
  void SetValue(const ControlPointValue& value) { value_ = value; }
  [[nodiscard]] uint32_t GetCount() const { return count_; }
  void SetCount(uint32_t count) { count_ = count; }

  /// The count; always 0.
  [[nodiscard]] int32_t GetSize(uint32_t& count) const override {
    count = count_;
    return 0;
  }
  [[nodiscard]] const char* GetTypeName() const override { return "SingleValueSet"; }
  /// Count 1 and an unset value, so a pooled set keeps no Message or configuration alive.
  void Clear() override {
    count_ = 1;
    value_ = ControlPointValue();
  }
  void SetAllAuxiliaryWords(int32_t word) override { value_.SetAuxiliaryWord(word); }
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override;
  /// The value ends the set's bytes, so even a null reference reads back.
  [[nodiscard]] int32_t CheckFlattenedForm() const override { return CheckValueForSending(value_, GetTypeName()); }

  [[nodiscard]] uint32_t TypeCode() const override { return kSingleValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return 4 + value_.FlattenedSize(); }
  void Flatten(uint8_t* buffer) const override;
  /// Fewer than 4 bytes: the value becomes unset, the count stays, 0. Otherwise the
  /// count, then the value from the rest (its result).
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;

 private:
  uint32_t count_ = 1;
  ControlPointValue value_;
};

/// One value kept by someone else, who keeps it alive for the set's life, and a count.
/// Archives under "cvi4", so it arrives as a SingleValueSet; it cannot be unflattened.
/// A null value pointer reads as an unset value.
class SingleReferenceValueSet : public IControlPointValueSet {
 public:
  explicit SingleReferenceValueSet(const ControlPointValue* value, uint32_t count = 1) : value_(value), count_(count) {}
  SingleReferenceValueSet(const SingleReferenceValueSet&) = delete;
  SingleReferenceValueSet& operator=(const SingleReferenceValueSet&) = delete;

  [[nodiscard]] const ControlPointValue* GetValue() const { return value_; }
  [[nodiscard]] uint32_t GetCount() const { return count_; }
  void SetCount(uint32_t count) { count_ = count; }

  [[nodiscard]] int32_t GetSize(uint32_t& count) const override {
    count = count_;
    return 0;
  }
  [[nodiscard]] const char* GetTypeName() const override { return "SingleReferenceValueSet"; }
  void Clear() override { count_ = 1; }
  /// The value belongs to someone else: nothing to stamp.
  void SetAllAuxiliaryWords(int32_t) override {}
  [[nodiscard]] ValueIteratorRef CreateIteratorImplementation() const override;
  [[nodiscard]] int32_t CheckFlattenedForm() const override {
    return value_ != nullptr ? CheckValueForSending(*value_, GetTypeName()) : 0;
  }

  [[nodiscard]] uint32_t TypeCode() const override { return kSingleValueSetTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override;
  void Flatten(uint8_t* buffer) const override;
  /// Always -1: the value belongs to someone else.
  [[nodiscard]] int32_t Unflatten(const uint8_t*, uint32_t) override { return -1; }

 private:
  const ControlPointValue* value_;
  uint32_t count_;
};

}  // namespace msgkit
