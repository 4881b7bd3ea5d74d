// OrvUtilityFunctions.h — shared helpers: timed profile lines, support and template folders, letter tags, names, counts.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Switches the timed profile lines on (non-zero) or off; off at start. The flag is
/// written by the GUI thread and only read elsewhere, without a lock.
void SetDebugLoggingEnabled(int32_t enabled);
/// Makes now (wall clock, µs since 1970 UTC) the reference time of the timed lines and
/// returns it.
uint64_t StartDebugTimer();
/// While enabled, prints "@ <ms since the reference time>ms: " and the formatted
/// message (which brings its own line end) to standard output; otherwise nothing.
void LogTimedDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The instance whose support-files folder GetSupportFilesFolder names; 0 at start.
/// Set once at start-up by a program that runs as another instance.
void SetSupportFilesInstance(uint32_t instance);
/// The folder where the server keeps the project's support files and inline scripts:
/// "supportfiles/" inside this user's private folder of the instance (mode 0700,
/// owner checked, made when missing). The empty text (logged) when no private folder
/// can be had.
[[nodiscard]] String GetSupportFilesFolder();
/// The path of the support file `name` in that folder. Only a plain file name is taken:
/// an empty name, ".", "..", or one holding "/" or "\" gives the empty text (logged
/// unless empty), as does a missing folder, so no path can leave the folder.
[[nodiscard]] String GetSupportFilePath(const String& name);
/// Where the support file `name` is mirrored: its folders, separated by "\" or "/",
/// below the support-files folder, joined with "/". The empty text (logged unless the
/// name is empty) for a name that would leave the folder: absolute, naming a drive, or
/// holding an empty, "." or ".." component; and when the folder cannot be had.
[[nodiscard]] String GetSupportFileMirrorPath(const String& name);
/// The script templates' folder: "templates/" in the executable's folder, else in the
/// current folder, else "./templates/". Always ends with "templates/".
[[nodiscard]] String GetTemplatesFolder();

/// Eight capital letters "A" to "P": per byte from the least significant, "A" plus its
/// low four bits, then "A" plus its high four bits (0x12345678 gives IHGFEDCB).
[[nodiscard]] String EncodeUint32AsLetters(uint32_t value);
/// The inverse, read from the first eight characters; 0 for a text of fewer than eight.
/// Other letters are decoded by the same arithmetic.
[[nodiscard]] uint32_t DecodeUint32FromLetters(const String& text);

/// A name for a copy: the trimmed name without its trailing number, " #" when it does
/// not end so, and the old number plus one, at least `minimum` ("Cue #5" gives
/// "Cue #6", "Cue" gives "Cue #2" with minimum 2).
[[nodiscard]] String MakeNumberedName(const String& name, uint32_t minimum);
/// The name without a trailing index list in parentheses ("Inputs (1-8,12)" gives
/// "Inputs"), trimmed; other names unchanged.
[[nodiscard]] String StripIndexListSuffix(const String& name);

/// ",key:count" per entry in table order; "" for an empty table.
[[nodiscard]] String CountsTableToString(const Hashtable<uint32_t, uint32_t>& table);
/// Adds the counts of a text written by CountsTableToString to `table` (missing keys
/// start at 0). A text that does not start with "," adds nothing; a last key without a
/// count is ignored. Running out of memory leaves the remaining counts out (logged).
void AddCountsFromString(const String& text, Hashtable<uint32_t, uint32_t>& table);

/// (a + b·i) / (c + d·i) into result[0] (real) and result[1] (imaginary); returns
/// `result`. A zero divisor gives infinite or NaN parts.
float* ComplexDivide(float result[2], float a, float b, float c, float d);

}  // namespace msgkit
