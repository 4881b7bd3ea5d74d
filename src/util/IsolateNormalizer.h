// IsolateNormalizer.h — shows an integer isolate state as an on/off flag.
#pragma once

#include "controlpoints/IControlPointValueNormalizer.h"

namespace msgkit {

/// The mixer holds an isolate state as an int32; its button shows true for any state
/// above 0. A true flag sets state 1, anything else state 0.
class IsolateNormalizer : public IControlPointValueNormalizer {
 public:
  IsolateNormalizer() = default;

  /// Bool true for an int32 above 0; false for every other value.
  [[nodiscard]] ControlPointValue Normalize(const ControlPointValue& raw) const override;
  /// Int32 1 for bool true; int32 0 for every other value.
  [[nodiscard]] ControlPointValue Denormalize(const ControlPointValue& userForm) const override;
};

}  // namespace msgkit
