// LinearFloatControlPointValueNormalizer.h — the numeric normalizer whose position is linear in the raw value.
#pragma once

#include "controlpoints/FloatControlPointValueNormalizer.h"

namespace msgkit {

/// Maps the raw range straight onto the normalized range, clamping both ends. Views
/// that own one may call SetRange again when their extent changes.
class LinearFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer {
 public:
  LinearFloatControlPointValueNormalizer() = default;
  LinearFloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                         float normalizedMinimum, float normalizedMaximum)
      : FloatControlPointValueNormalizer(minimum, maximum, normalizedMinimum, normalizedMaximum) {}

  [[nodiscard]] float ShapeFraction(float t) const override { return t; }
  [[nodiscard]] float UnshapeFraction(float u) const override { return u; }
};

}  // namespace msgkit
