// RangeNormalizer.cpp — turns a float into true or false by testing it against a range.
#include "windows/mixing/RangeNormalizer.h"

namespace msgkit {

ControlPointValue RangeNormalizer::Normalize(const ControlPointValue& raw) const {
  if (raw.GetType() != kValueTypeFloat) return ControlPointValue(false);
  const float v = raw.GetFloat();
  const bool aboveLow = lowInclusive_ ? low_ <= v : low_ < v;
  const bool belowHigh = highInclusive_ ? v <= high_ : v < high_;
  return ControlPointValue(aboveLow && belowHigh);
}

}  // namespace msgkit
