// ExponentialFloatControlPointValueNormalizer.h — the frequency-law normalizer: each doubling moves the position equally.
#pragma once

#include "controlpoints/FloatControlPointValueNormalizer.h"

namespace msgkit {

/// Position = ln(raw) / ln(b) + offset, chosen so that the minimum and maximum land on
/// the normalized ends. Unlike the other kinds it does not clamp: values outside the
/// range give positions outside the normalized range and back. Only float values
/// convert, and `Denormalize` always gives a float without decimal rounding. Needs a
/// minimum above 0.0 and a maximum different from it; the constants are computed once.
class ExponentialFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer {
 public:
  ExponentialFloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                              float normalizedMinimum, float normalizedMaximum);

  /// A float raw value above 0 to its position; 0.0 for raw <= 0; unset for other types.
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  /// A float position to b^(position - offset); unset for other types.
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;

  // Never used: Normalize and Denormalize above replace the fraction path.
  [[nodiscard]] float ShapeFraction(float t) const override { return t; }
  [[nodiscard]] float UnshapeFraction(float u) const override { return u; }

 private:
  double base_ = 0.0;
  double offset_ = 0.0;
  double lnBase_ = 0.0;
};

}  // namespace msgkit
