// RangeNormalizer.h — turns a float into true or false by testing it against a range.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// A float tested against a range (each limit inclusive or not) gives a bool: for
/// indicator lights. Any other value is false; Denormalize always gives the default.
class RangeNormalizer : public IControlPointValueNormalizer {
 public:
  RangeNormalizer(float defaultValue, float low, float high, bool lowInclusive, bool highInclusive)
      : defaultValue_(defaultValue), low_(low), high_(high), lowInclusive_(lowInclusive), highInclusive_(highInclusive) {}

  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue&) const override {
    return ControlPointValue(defaultValue_);
  }

 private:
  float defaultValue_;
  float low_;
  float high_;
  bool lowInclusive_;
  bool highInclusive_;
};

}  // namespace msgkit
