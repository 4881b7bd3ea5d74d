// ExponentialFloatControlPointValueNormalizer.cpp — the unclamped logarithmic position law of frequency controls.
#include "controlpoints/ExponentialFloatControlPointValueNormalizer.h"

#include <cmath>

namespace msgkit {

// Solves position = ln(raw) / ln(base) + offset so that both ends of the range fit. For 20 to
// 20000 mapped to 0 to 1, the ratio is 1000 and the span 1, so base_ is 1000 and offset_ is 0 -
// 2.996 / 6.908 = -0.434.
ExponentialFloatControlPointValueNormalizer::ExponentialFloatControlPointValueNormalizer(
    const ControlPointValue& minimum, const ControlPointValue& maximum, float normalizedMinimum,
    float normalizedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedMinimum, normalizedMaximum) {
  const float minF = GetMinimumAsFloat();
  const float ratio = GetMaximumAsFloat() / minF;
  const float lnRatio = static_cast<float>(std::log(static_cast<double>(ratio)));
  const float span = normalizedMaximum - normalizedMinimum;
  base_ = static_cast<float>(std::exp(static_cast<double>(lnRatio / span)));
  // Taken from the stored base_, already rounded to float, so Normalize divides by the log of the
  // same base that Denormalize raises.
  lnBase_ = std::log(base_);
  const float lnMinimum = static_cast<float>(std::log(static_cast<double>(minF)));
  offset_ = normalizedMinimum - lnMinimum / lnBase_;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::Normalize(const ControlPointValue& raw) const {
  ControlPointValue result;
  if (raw.GetType() != kValueTypeFloat) return result;
  const float value = raw.GetFloat();
  // Written as a negated comparison so that NaN also ends here, before the logarithm.
  if (!(value > 0.0f)) {
    result.SetFloat(0.0f);
    return result;
  }
  const float lnValue = static_cast<float>(std::log(static_cast<double>(value)));
  result.SetFloat(static_cast<float>(lnValue / lnBase_ + offset_));
  return result;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::Denormalize(const ControlPointValue& userForm) const {
  ControlPointValue result;
  if (userForm.GetType() != kValueTypeFloat) return result;
  // Inverse of Normalize: with the constants above, position 1 gives 1000^1.434 = 20000, and
  // position 2 gives 20000000, beyond the maximum.
  result.SetFloat(static_cast<float>(std::pow(base_, static_cast<double>(userForm.GetFloat()) - offset_)));
  return result;
}

}  // namespace msgkit
