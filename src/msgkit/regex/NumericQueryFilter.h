// NumericQueryFilter.h — the filters that compare one number, point or rectangle field ("qfl2" to "qfl:").
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Operators of the numeric filters: the field value compared with the filter's value.
enum class NumericOp : uint8_t {
  kEqualTo = 0,
  kLessThan = 1,
  kGreaterThan = 2,
  kLessThanOrEqualTo = 3,
  kGreaterThanOrEqualTo = 4,
  kNotEqualTo = 5,
};

/// Per value type: the filter's type code and the field type it reads and archives.
template <class T>
struct NumericQueryFilterTraits;
template <>
struct NumericQueryFilterTraits<bool> {
  static constexpr uint32_t kFilterCode = kBoolQueryFilterCode;
  static constexpr uint32_t kFieldType = kBoolTypeCode;
};
template <>
struct NumericQueryFilterTraits<double> {
  static constexpr uint32_t kFilterCode = kDoubleQueryFilterCode;
  static constexpr uint32_t kFieldType = kDoubleTypeCode;
};
template <>
struct NumericQueryFilterTraits<float> {
  static constexpr uint32_t kFilterCode = kFloatQueryFilterCode;
  static constexpr uint32_t kFieldType = kFloatTypeCode;
};
template <>
struct NumericQueryFilterTraits<int64_t> {
  static constexpr uint32_t kFilterCode = kInt64QueryFilterCode;
  static constexpr uint32_t kFieldType = kInt64TypeCode;
};
template <>
struct NumericQueryFilterTraits<int32_t> {
  static constexpr uint32_t kFilterCode = kInt32QueryFilterCode;
  static constexpr uint32_t kFieldType = kInt32TypeCode;
};
template <>
struct NumericQueryFilterTraits<int16_t> {
  static constexpr uint32_t kFilterCode = kInt16QueryFilterCode;
  static constexpr uint32_t kFieldType = kInt16TypeCode;
};
template <>
struct NumericQueryFilterTraits<int8_t> {
  static constexpr uint32_t kFilterCode = kInt8QueryFilterCode;
  static constexpr uint32_t kFieldType = kInt8TypeCode;
};
template <>
struct NumericQueryFilterTraits<Point> {
  static constexpr uint32_t kFilterCode = kPointQueryFilterCode;
  static constexpr uint32_t kFieldType = kPointTypeCode;
};
template <>
struct NumericQueryFilterTraits<Rect> {
  static constexpr uint32_t kFilterCode = kRectQueryFilterCode;
  static constexpr uint32_t kFieldType = kRectTypeCode;
};

/// "qfl2" to "qfl:": compares the value at `index` of a field of T's type with a fixed
/// value. Integers compare signed, bools as bytes, floats by IEEE rules (only "differs"
/// holds for NaN); points and rectangles compare their coordinates in order (x, y, or
/// left, top, right, bottom), the first unequal one deciding.
template <class T>
class NumericQueryFilter : public ValueQueryFilter {
 public:
  NumericQueryFilter() : value_() {}
  NumericQueryFilter(const String& fieldName, uint8_t op, const T& value, uint32_t index = 0)
      : ValueQueryFilter(fieldName, index), value_(value), op_(op) {}

  [[nodiscard]] int32_t StoreIntoMessage(Message& archive) const override;
  [[nodiscard]] int32_t LoadFromMessage(const Message& archive) override;
  [[nodiscard]] uint32_t GetTypeCode() const override {
    return NumericQueryFilterTraits<T>::kFilterCode;
  }
  [[nodiscard]] bool TestMessage(const Message& payload, const DataNode* node) const override;

  [[nodiscard]] const T& Value() const { return value_; }
  [[nodiscard]] uint8_t Op() const { return op_; }

 private:
  T value_;
  uint8_t op_ = 0;
};

using BoolQueryFilter = NumericQueryFilter<bool>;
using DoubleQueryFilter = NumericQueryFilter<double>;
using FloatQueryFilter = NumericQueryFilter<float>;
using Int64QueryFilter = NumericQueryFilter<int64_t>;
using Int32QueryFilter = NumericQueryFilter<int32_t>;
using Int16QueryFilter = NumericQueryFilter<int16_t>;
using Int8QueryFilter = NumericQueryFilter<int8_t>;
using PointQueryFilter = NumericQueryFilter<Point>;
using RectQueryFilter = NumericQueryFilter<Rect>;

extern template class NumericQueryFilter<bool>;
extern template class NumericQueryFilter<double>;
extern template class NumericQueryFilter<float>;
extern template class NumericQueryFilter<int64_t>;
extern template class NumericQueryFilter<int32_t>;
extern template class NumericQueryFilter<int16_t>;
extern template class NumericQueryFilter<int8_t>;
extern template class NumericQueryFilter<Point>;
extern template class NumericQueryFilter<Rect>;

}  // namespace msgkit
