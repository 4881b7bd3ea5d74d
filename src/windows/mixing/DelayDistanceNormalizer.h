// DelayDistanceNormalizer.h — shows a delay as the distance sound travels in it, and reads such a distance back.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// Delay in ms (float) to a distance text ("%.02f", metres or feet, at 343.4 m/s) and
/// back. A delay that is not a float, or negative, shows as 0; a text that is empty,
/// not a string or negative reads as 0 ms. Category -1. Shared read-only once built.
class DelayDistanceNormalizer : public IControlPointValueNormalizer {
 public:
  explicit DelayDistanceNormalizer(bool metric) : metric_(metric) {}

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
  [[nodiscard]] bool IsMetric() const { return metric_; }

 private:
  bool metric_;
};

}  // namespace msgkit
