// IsolateNormalizer.cpp — isolate state to flag and back.
#include "util/IsolateNormalizer.h"

namespace msgkit {

ControlPointValue IsolateNormalizer::Normalize(const ControlPointValue& raw) const {
  return ControlPointValue(raw.GetType() == kValueTypeInt32 && raw.GetInt32() > 0);
}

ControlPointValue IsolateNormalizer::Denormalize(const ControlPointValue& userForm) const {
  return ControlPointValue(static_cast<int32_t>(userForm.GetBool(false) ? 1 : 0));
}

}  // namespace msgkit
