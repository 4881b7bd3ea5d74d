// LogarithmicFloatControlPointValueNormalizer.cpp — the 10^(value / k) curve and its inverse.
#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"

#include <cmath>

namespace msgkit {

LogarithmicFloatControlPointValueNormalizer::LogarithmicFloatControlPointValueNormalizer(
    float k, const ControlPointValue& minimum, const ControlPointValue& maximum, float normalizedMinimum,
    float normalizedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedMinimum, normalizedMaximum),
      ln10_(static_cast<float>(std::log(10.0))),
      k_(k),
      pMin_(ScaledPow10(GetMinimumAsFloat())),
      pMax_(ScaledPow10(GetMaximumAsFloat())) {}

float LogarithmicFloatControlPointValueNormalizer::ScaledPow10(float x) const {
  const float exponent = x / k_;
  return static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
}

float LogarithmicFloatControlPointValueNormalizer::ScaledLog10(float p) const {
  if (!(p > 0.0f)) return 0.0f;
  const float lnP = static_cast<float>(std::log(static_cast<double>(p)));
  const float scaled = k_ * lnP;
  return scaled / ln10_;
}

float LogarithmicFloatControlPointValueNormalizer::ShapeFraction(float t) const {
  if (pMin_ == pMax_) return 0.0f;
  const float low = GetMinimumAsFloat();
  const float span = GetMaximumAsFloat() - low;
  const float value = low + span * t;
  const float p = ScaledPow10(value);
  return (p - pMin_) / (pMax_ - pMin_);
}

float LogarithmicFloatControlPointValueNormalizer::UnshapeFraction(float u) const {
  const float low = GetMinimumAsFloat();
  const float high = GetMaximumAsFloat();
  if (low == high) return 0.0f;
  const float p = pMin_ + (pMax_ - pMin_) * u;
  const float value = ScaledLog10(p);
  return (value - low) / (high - low);
}

}  // namespace msgkit
