// KeyMappingTexts.h — the process-wide key-name table and the text forms of a key mapping's fields.
#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace msgkit {

/// Modifier bits of a mapping (Qt's keyboard-modifier values).
constexpr int32_t kKeyMappingShift = 0x02000000;
constexpr int32_t kKeyMappingControl = 0x04000000;
constexpr int32_t kKeyMappingAlt = 0x08000000;
constexpr int32_t kKeyMappingWindows = 0x10000000;

/// The 162 (code, translated name) pairs in table order, "Unmapped" (0) first; built on
/// first use and kept until exit. GUI thread only.
[[nodiscard]] const std::vector<std::pair<int32_t, QString>>& GetKeyNameTable();
/// The table's name of `code`, else "Unknown".
[[nodiscard]] QString KeyCodeToName(int32_t code);
/// The code of the first name equal to the trimmed text, ignoring case; 0 (Unmapped) for none.
[[nodiscard]] int32_t KeyNameToCode(const QString& text);

/// "Shift", "Control", "Alt" or "Windows" for one bit; "???" for anything else.
[[nodiscard]] QString ModifierName(int32_t bit);
/// The set bits' names in the order Shift, Control, Alt, Windows joined by "-"; empty for none.
[[nodiscard]] QString ModifiersToText(int32_t modifiers);
/// Every modifier whose whole name the text contains, in any case and order.
[[nodiscard]] int32_t TextToModifiers(const QString& text);
[[nodiscard]] QString ActionToText(int32_t action);
/// 1 (update) when the text contains "update" in any case, else 0 (recall).
[[nodiscard]] int32_t TextToAction(const QString& text);
[[nodiscard]] QString TargetTypeToText(int32_t type);
/// 0 (subcue) when the text contains "subcue" in any case, else 1 (cue).
[[nodiscard]] int32_t TextToTargetType(const QString& text);
/// Empty for a negative id, else its decimal number.
[[nodiscard]] QString TargetIdToText(int32_t id);
/// -1 for a blank text, else its leading decimal number (0 without digits).
[[nodiscard]] int32_t TextToTargetId(const QString& text);
/// The non-zero addresses dotted, ascending as unsigned numbers, joined by ","; "Any" for none.
[[nodiscard]] QString ClientIPsToText(const std::vector<uint32_t>& addresses);
/// Appends the non-zero dotted addresses of the text (split at commas, blanks and tabs) in text order.
void TextToClientIPs(const QString& text, std::vector<uint32_t>& out);

}  // namespace msgkit
