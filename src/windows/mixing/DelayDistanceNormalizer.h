// DelayDistanceNormalizer.h — shows a delay as the distance sound travels in it, and reads such a distance back.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// Delay in ms (float) to a distance text ("%.02f", metres or feet, at 343.4 m/s) and
/// back. A delay that is not a float, or negative, shows as 0. A text is a number with
/// an optional unit, "m", "ft" (or "'") or "ms", in any case and spacing; without one it
/// is in the cell's unit. A text that is empty, not a string or negative reads as 0 ms;
/// one that is no number or has another unit reads as no value (unset), so nothing is
/// sent. Category -1. Shared read-only once built.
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
