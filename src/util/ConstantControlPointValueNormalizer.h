// ConstantControlPointValueNormalizer.h — a normalizer that answers every conversion with a fixed value.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// Normalize always gives the display constant and Denormalize the raw constant,
/// whatever the input: the fallback of a map that names a few values and shows every
/// other one alike (an isolate shown "true" for any non-zero state). Immutable.
class ConstantControlPointValueNormalizer : public IControlPointValueNormalizer {
 public:
  ConstantControlPointValueNormalizer(const ControlPointValue& rawConstant, const ControlPointValue& displayConstant)
      : rawConstant_(rawConstant), displayConstant_(displayConstant) {}

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue&) const override { return displayConstant_; }
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue&) const override { return rawConstant_; }

 private:
  ControlPointValue rawConstant_;
  ControlPointValue displayConstant_;
};

}  // namespace msgkit
