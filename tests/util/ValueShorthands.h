// ValueShorthands.h — one-letter control-point values for the rows of the normalizer tests.
#pragma once

#include "controlpoints/ControlPointValue.h"

#include <cstdint>

namespace msgkit::normtest {

// Short enough that a row of raw, shown and typed values fits on one line.
inline ControlPointValue F(float v) { return ControlPointValue(v); }
inline ControlPointValue I(int32_t v) { return ControlPointValue(v); }
inline ControlPointValue B(bool v) { return ControlPointValue(v); }
inline ControlPointValue L(int64_t v) { return ControlPointValue(v); }
inline ControlPointValue S(const char* v) { return ControlPointValue(v); }

}  // namespace msgkit::normtest
