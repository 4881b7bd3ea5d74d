// ZebConfigGlobals.h — the configuration's four global counts: parsing, clamping, defaults.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

class Message;

enum class ZebGlobalCount : uint8_t { kVGroups = 0, kBuses = 1, kPlayers = 2, kAssigns = 3 };

/// The count written back for `value`, compared unsigned (a negative value counts as
/// large): VGroups and buses at most 256, players 1-127, assigns at most 16.
[[nodiscard]] int32_t ClampGlobalCount(ZebGlobalCount which, int32_t value);
/// The decimal number at the start of `text` (0 for no digits), as a count field reads it.
[[nodiscard]] int32_t ParseGlobalCount(const QString& text);
/// The count of "numvgroups", "numbuses", "numplayers" or "numassigns" in `config`, clamped;
/// 32, 32, 1 and 16 when absent or not an int32.
[[nodiscard]] int32_t ReadGlobalCount(const Message& config, ZebGlobalCount which);
[[nodiscard]] const char* GetGlobalCountFieldName(ZebGlobalCount which);

}  // namespace msgkit
