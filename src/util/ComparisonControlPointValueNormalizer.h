// ComparisonControlPointValueNormalizer.h — shows whether a value passes a comparison with a reference value.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"

#include <cstdint>

namespace msgkit {

// Comparison codes: Normalize(v) is true when v ... the reference value.
constexpr uint32_t kCompareEqual = 0;
constexpr uint32_t kCompareLess = 1;
constexpr uint32_t kCompareLessOrEqual = 2;
constexpr uint32_t kCompareGreater = 3;
constexpr uint32_t kCompareGreaterOrEqual = 4;
constexpr uint32_t kCompareNotEqual = 5;

/// Turns any value into a flag that says whether it compares to the reference value as
/// the code asks (equality and order of ControlPointValue, so values of different types
/// are unequal and order by type code); any other code never passes. A true flag
/// denormalizes to the true value, anything else to the false value.
class ComparisonControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  /// True value bool true, false value bool false.
  ComparisonControlPointValueNormalizer(const ControlPointValue& reference, uint32_t code);

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  void SetTrueValue(const ControlPointValue& value) { trueValue_ = value; }
  void SetFalseValue(const ControlPointValue& value) { falseValue_ = value; }
  [[nodiscard]] const ControlPointValue& GetReferenceValue() const { return reference_; }
  [[nodiscard]] uint32_t GetComparisonCode() const { return code_; }

 private:
  ControlPointValue reference_;
  ControlPointValue trueValue_;
  ControlPointValue falseValue_;
  uint32_t code_;
};

}  // namespace msgkit
