// ComparisonControlPointValueNormalizer.cpp — the six comparisons of a value with the reference value.
#include "util/ComparisonControlPointValueNormalizer.h"

namespace msgkit {

ComparisonControlPointValueNormalizer::ComparisonControlPointValueNormalizer(const ControlPointValue& reference,
                                                                             uint32_t code)
    : reference_(reference), trueValue_(true), falseValue_(false), code_(code) {}

ControlPointValue ComparisonControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  bool passes = false;
  switch (code_) {
    case kCompareEqual: passes = raw == reference_; break;
    case kCompareLess: passes = raw < reference_; break;
    // Expressed as "not greater", so it passes whenever > fails: with reference 5, a raw 5 gives
    // !(5 > 5), which is true.
    case kCompareLessOrEqual: passes = !(raw > reference_); break;
    case kCompareGreater: passes = raw > reference_; break;
    case kCompareGreaterOrEqual: passes = !(raw < reference_); break;
    case kCompareNotEqual: passes = raw != reference_; break;
    default: break;
  }
  return ControlPointValue(passes);
}

// Uses neither the reference nor the code, so a round trip does not restore the input: with
// "greater than 5", 7 shows true, and true reads back as the true value.
ControlPointValue ComparisonControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  return userForm.GetBool(false) ? trueValue_ : falseValue_;
}

}  // namespace msgkit
