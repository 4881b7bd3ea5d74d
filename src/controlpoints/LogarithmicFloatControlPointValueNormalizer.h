// LogarithmicFloatControlPointValueNormalizer.h — the level-law normalizer: position linear in 10^(value / k).
#pragma once

#include "controlpoints/FloatControlPointValueNormalizer.h"

namespace msgkit {

/// For values in decibels the position follows the amplitude (k = 20) or its fourth
/// root (k = 80, the fader and meter law). The curve constants come from the range
/// given to the constructor; a later SetRange does not recompute them.
class LogarithmicFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer {
 public:
  LogarithmicFloatControlPointValueNormalizer(float k, const ControlPointValue& minimum,
                                              const ControlPointValue& maximum, float normalizedMinimum,
                                              float normalizedMaximum);

  [[nodiscard]] float ShapeFraction(float t) const override;
  [[nodiscard]] float UnshapeFraction(float u) const override;

  /// 10^(x / k).
  [[nodiscard]] float ScaledPow10(float x) const;
  /// k * log10(p) for p > 0, else 0.0.
  [[nodiscard]] float ScaledLog10(float p) const;

  [[nodiscard]] float GetCurveConstant() const { return k_; }

 private:
  float ln10_;
  float k_;
  float pMin_;
  float pMax_;
};

}  // namespace msgkit
