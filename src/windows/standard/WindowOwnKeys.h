// WindowOwnKeys.h — the keys that windows of the program use for themselves, which a key mapping on them takes first.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

/// What the program's windows do with `key` pressed with exactly `modifiers` (Qt's Shift,
/// Control, Alt and Meta bits), translated, the uses joined by "; "; empty when no window
/// takes that key for itself. A key mapping on such a key is dispatched before the window
/// sees the key, so the mapping replaces that use. GUI thread only (translation).
[[nodiscard]] QString DescribeWindowOwnKeyUse(int32_t key, uint32_t modifiers);

}  // namespace msgkit
