// SveditorModule.h — the sveditor Python module that script templates import to reach their editor.
#pragma once

#include <cstdint>

namespace msgkit {

/// Puts "sveditor" into the interpreter's table of built-in modules. Must run before
/// the interpreter starts; later calls do nothing. -1 when the table refuses it.
[[nodiscard]] int32_t RegisterSveditorModule();

}  // namespace msgkit
