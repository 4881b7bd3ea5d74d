// OrvTableCellText.h — parsing of typed cell texts and the text match modes of database-object tables.
#pragma once

#include <QString>

#include <cstdint>

namespace msgkit {

/// The match modes of a table's select operation, in the order its dialog lists them.
enum class TableMatchMode : int32_t {
  kEqualTo = 0,
  kContaining = 1,
  kLessThan = 2,
  kGreaterThan = 3,
  kStartingWith = 4,
  kEndingWith = 5,
  kMatching = 6,
};
constexpr int32_t kNumTableMatchModes = 7;

/// The translated title of a match mode; "???" for another index.
[[nodiscard]] QString GetTableMatchModeText(int32_t mode);

/// atoi of the text trimmed of blanks, tabs and line ends when it begins with a digit,
/// else -1.
[[nodiscard]] int32_t ParseCellInt(const QString& text);
/// atof of the trimmed text when it begins with a digit or '.', else 0.
[[nodiscard]] double ParseCellDouble(const QString& text);

/// Reads a typed two-state cell ("Enabled"/"Disabled", "Unlocked"/"Locked"): 0 when the
/// lower-cased text begins `offWord` (an empty text included), 1 when it begins
/// `onWord`, -1 for any other text, which must change nothing.
[[nodiscard]] int32_t ParseTwoStateCellText(const QString& text, const QString& offWord,
                                            const QString& onWord);

/// Whether all of `cell` matches the wildcard `pattern`, ignoring case: "*" any run of
/// characters, "?" one character, "[...]" one of a set ("[!...]" or "[^...]" none of
/// it, ranges "a-z", a leading "]" literal). "/" is a character like any other; an
/// unclosed "[" is literal.
[[nodiscard]] bool WildcardMatchesCell(const QString& cell, const QString& pattern);

/// The text match modes (Containing, Starting With, Ending With, Matching), ignoring
/// case; false for the other modes.
[[nodiscard]] bool CellTextMatches(int32_t mode, const QString& cell, const QString& pattern);

/// The select mode of a server-side selection tree id ("<name>_<mode>"): atol from the
/// first digit, 0 when there is none.
[[nodiscard]] int32_t ParseTreeSelectionMode(const QString& treeId);

/// The object id of a node named in a selection tree reply: `nodePath` must begin with
/// `base`; the rest, one leading "I" skipped (index tables), read as a decimal number.
/// -1 when the path is outside `base` or holds no number.
[[nodiscard]] int32_t ParseTreeSelectionNodeId(const QString& nodePath, const QString& base);

}  // namespace msgkit
