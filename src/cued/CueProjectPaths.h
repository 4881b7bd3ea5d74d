// CueProjectPaths.h — text helpers on project node paths and object names.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Ids of project objects run from 0 to this value minus one.
constexpr uint32_t kCueProjectIdCount = 16383;

/// The words log lines use for a node path: the part after the last "svproj/default/"
/// (the whole path when there is none), "/" turned into blanks and the first folder word
/// found, in the fixed order csets … cuelists, subcues, cues, given its display name
/// ("svproj/default/subcues/12" gives "Subcue 12").
[[nodiscard]] String NodePathToDisplayName(const String& path);

/// The path of the project object that holds a node: the text before the fourth "/",
/// or the whole path when it has fewer ("svproj/default/subcues/12/scd" gives
/// "svproj/default/subcues/12").
[[nodiscard]] String ObjectNodePathOf(const String& path);

/// The first candidate of a unique name: "Mix" becomes "Mix #2", "Mix #2" "Mix #3",
/// "Mix5" "Mix5 #2" and a name of digits only, "12", "13". `next` is the number the
/// candidate carries, `stem` the text before it, so that further candidates are
/// stem + (next + 1) and so on. A number too large to count up is treated as text.
void FirstUniqueNameCandidate(const String& name, String& stem, uint64_t& next);

/// The decimal number at the end of `name`; `fallback` when it ends in no digit or the
/// digits do not fit 63 bits.
[[nodiscard]] uint64_t TrailingNumberOf(const String& name, uint64_t fallback);

/// Reads a text of 1 to 9 decimal digits and nothing else (what object names mostly are)
/// into `out`, without a library call; false for any other text, which the caller reads
/// its own way. Inline: every stored edit reads its node's id.
[[nodiscard]] inline bool ReadPlainDecimal(const char* text, uint32_t& out) {
  uint32_t value = 0;
  uint32_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    if (i == 9) return false;
    value = value * 10 + uint32_t(text[i] - '0');
  }
  if (i == 0 || text[i] != '\0') return false;
  out = value;
  return true;
}

/// The text after "svproj/" of a full node path ("/<host>/<session>/svproj/…"), empty
/// when the path holds no "svproj/" clause there.
[[nodiscard]] String PathBelowProjectRoot(const String& fullPath);

}  // namespace msgkit
