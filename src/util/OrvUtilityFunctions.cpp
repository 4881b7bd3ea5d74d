// OrvUtilityFunctions.cpp — profile lines, folders, letter tags, numbered names and counts tables.
#include "util/OrvUtilityFunctions.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "platform/PrivateFolder.h"
#include "util/DisplayNormalizerInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace msgkit {

namespace {

// Independent helpers around three process-wide atomics: a logging switch, a reference time and an
// instance number. StartDebugTimer should run before the timed lines, whose elapsed time is
// otherwise counted from 1970. The support-file paths are built anew from the instance number on
// each call, so a later SetSupportFilesInstance moves the paths returned after it. The path
// helpers report failure as an empty String, which callers must test before using it. The
// remaining functions convert names, tags and counts to and from text and keep no state.
std::atomic<int32_t> debugLoggingEnabled{0};
std::atomic<uint64_t> debugReferenceMicros{0};
std::atomic<uint32_t> supportFilesInstance{0};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Without blanks, tabs, carriage returns and line feeds at either end.
String TrimBlanks(const String& text, uint32_t end) {
  const char* s = text.Cstr();
  uint32_t begin = 0;
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  // The end is exclusive, and a caller may pass one short of the length to cut a tail first; an
  // all-blank text meets at begin == end and gives an empty String.
  return String(text, begin, end);
}

// The leading decimal digits of a token; 0 without any. Saturates instead of wrapping.
uint32_t LeadingNumber(const char* text, uint32_t length) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < length && display_internal::IsDigit(text[i]); ++i) {
    value = value * 10 + uint64_t(text[i] - '0');
    // Checked after each digit, so value is at most 4294967295 before the next multiply and cannot
    // overflow 64 bits; "4294967296" gives 4294967295.
    if (value > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

void SetDebugLoggingEnabled(int32_t enabled) { debugLoggingEnabled.store(enabled, std::memory_order_relaxed); }

uint64_t StartDebugTimer() {
  const uint64_t now = CurrentWallTimeMicros(kTimeZoneUtc);
  debugReferenceMicros.store(now, std::memory_order_relaxed);
  return now;
}

void LogTimedDebugMessage(const char* format, ...) {
  // Tested before the clock is read, so a disabled call costs one atomic load.
  if (debugLoggingEnabled.load(std::memory_order_relaxed) == 0) return;
  const uint64_t elapsedMillis =
      (CurrentWallTimeMicros(kTimeZoneUtc) - debugReferenceMicros.load(std::memory_order_relaxed)) / 1000;
  printf("@ %llums: ", static_cast<unsigned long long>(elapsedMillis));
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
}

void SetSupportFilesInstance(uint32_t instance) { supportFilesInstance.store(instance, std::memory_order_relaxed); }

String GetSupportFilesFolder() {
  // Support files and inline scripts are written by the server and run from here, so
  // the folder lives where no other user can plant or replace files.
  char folder[4096];
  const uint32_t instance = supportFilesInstance.load(std::memory_order_relaxed);
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    (void)WriteLogLine(kLogError, "GetSupportFilesFolder: no private folder for instance %u: %s\n", instance,
                       strerror(errno));
    return String();
  }
  String path(folder);
  if (path.AppendChars("/supportfiles/") != 0) return String();  // logged by String
  return path;
}

String GetSupportFilePath(const String& name) {
  if (name.Length() == 0) return String();
  // Names come from project data and the network: one plain name, never a path. The
  // backslash was the designed separator, so it is refused too.
  if (!platform::IsPlainFileName(name.Cstr()) || name.IndexOfChar('\\') >= 0) {
    (void)WriteLogLine(kLogError, "GetSupportFilePath: refusing support file name [%s]\n", name.Cstr());
    return String();
  }
  String path = GetSupportFilesFolder();
  // An empty folder must stop here: appending the name to it would give a path relative to the
  // current directory.
  if (path.Length() == 0 || path.AppendString(name) != 0) return String();
  return path;
}

String GetSupportFileMirrorPath(const String& name) {
  if (name.Length() == 0) return String();
  String relative;
  const char* text = name.Cstr();
  // Leading separators and a colon anywhere are refused before splitting; the loop below then
  // checks each component.
  bool refused = text[0] == '\\' || text[0] == '/' || strchr(text, ':') != nullptr;
  // Cuts the name at either separator and rejoins with "/": "a\b/c.txt" passes through "a" and
  // "a/b" to "a/b/c.txt". A trailing separator leaves an empty last component, which is refused.
  for (const char* start = text; !refused;) {
    const char* end = start;
    while (*end != '\0' && *end != '\\' && *end != '/') ++end;
    const String part = String(start).GetRange(0, static_cast<uint32_t>(end - start));
    refused = !platform::IsPlainFileName(part.Cstr());
    if (!refused && ((relative.Length() > 0 && relative.AppendChar('/') != 0) || relative.AppendString(part) != 0)) {
      return String();  // logged by String
    }
    if (*end == '\0') break;
    start = end + 1;
  }
  if (refused) {
    (void)WriteLogLine(kLogError, "GetSupportFileMirrorPath: refusing support file name [%s]\n", text);
    return String();
  }
  // Reached only when each component has passed, so the relative part cannot climb out of the
  // folder it is appended to.
  String path = GetSupportFilesFolder();
  if (path.Length() == 0 || path.AppendString(relative) != 0) return String();
  return path;
}

String GetTemplatesFolder() {
  String folder;
  // The current folder is looked up only when the executable's folder cannot be had.
  if (LookupStandardFolder(kFolderExecutable, folder) != 0 && LookupStandardFolder(kFolderCurrent, folder) != 0) {
    folder = "./";
  }
  if (!folder.EndsWithCharacter('/')) (void)folder.AppendChar('/');
  // A failed append leaves an unusable path; String has logged it.
  (void)folder.AppendChars("templates/");
  return folder;
}

String EncodeUint32AsLetters(uint32_t value) {
  char letters[9];
  for (uint32_t byte = 0; byte < 4; ++byte) {
    // For 0x12345678 the first byte is 0x78: low half 8 gives "I", high half 7 gives "H".
    const uint32_t bits = (value >> (8 * byte)) & 0xFF;
    letters[2 * byte] = char('A' + (bits & 0x0F));
    letters[2 * byte + 1] = char('A' + (bits >> 4));
  }
  letters[8] = '\0';
  return String(letters);
}

uint32_t DecodeUint32FromLetters(const String& text) {
  if (text.Length() < 8) return 0;
  const char* s = text.Cstr();
  uint32_t value = 0;
  for (uint32_t byte = 0; byte < 4; ++byte) {
    // The cast wraps characters below "A" instead of going negative: "0" gives 239. The 0xFF mask
    // below then keeps such values from spilling into the next byte.
    const uint32_t low = uint8_t(s[2 * byte] - 'A');
    const uint32_t high = uint8_t(s[2 * byte + 1] - 'A');
    value |= (((high << 4) | low) & 0xFF) << (8 * byte);
  }
  return value;
}

String MakeNumberedName(const String& name, uint32_t minimum) {
  String trimmed = TrimBlanks(name, name.Length());
  // The minimum is a floor: "Cue" has old number 0, so next is 1 and a minimum of 2 wins. A blank
  // name skips the block and becomes " #" plus the minimum.
  uint32_t number = minimum;
  if (trimmed.Length() > 0) {
    uint32_t digitsStart = trimmed.Length();
    while (digitsStart > 0 && display_internal::IsDigit(trimmed.Cstr()[digitsStart - 1])) --digitsStart;
    const uint32_t old = LeadingNumber(trimmed.Cstr() + digitsStart, trimmed.Length() - digitsStart);
    // Holds at the largest value, since adding one would wrap to 0 and fall back to the minimum.
    const uint32_t next = old == std::numeric_limits<uint32_t>::max() ? old : old + 1;
    if (next > number) number = next;
    trimmed = String(trimmed, 0, digitsStart);
  }
  String result = trimmed;
  // "Cue #5" has been cut to "Cue #" and keeps its mark, while "Cue5" has been cut to "Cue" and
  // gains one.
  if (!result.EndsWith(" #")) (void)result.AppendChars(" #");
  char digits[16];
  snprintf(digits, sizeof(digits), "%lu", static_cast<unsigned long>(number));
  (void)result.AppendChars(digits);
  return result;  // an append that ran out of memory has been logged
}

String StripIndexListSuffix(const String& name) {
  if (!name.EndsWithCharacter(')')) return name;
  const char* s = name.Cstr();
  uint32_t i = name.Length() - 1;  // the ")"
  // Walks left over index characters. In "Inputs (1-8,12)" i goes from 14 to 8, where s[7] is the
  // "("; "Inputs (A)" stops at the letter and is returned unchanged.
  while (i > 0) {
    const char c = s[i - 1];
    if (!(display_internal::IsDigit(c) || c == ',' || c == '*' || c == '-')) break;
    --i;
  }
  // The zero test must come first, as it guards the read of s[i - 1].
  if (i == 0 || s[i - 1] != '(') return name;
  return TrimBlanks(name, i - 1);
}

String CountsTableToString(const Hashtable<uint32_t, uint32_t>& table) {
  String text;
  for (uint32_t k = 0; k < table.GetNumItems(); ++k) {
    const auto* entry = table.GetEntryAt(k);
    // The longest entry, two ten-digit numbers with "," and ":", takes 22 characters and the
    // terminator.
    char item[32];
    snprintf(item, sizeof(item), ",%lu:%lu", static_cast<unsigned long>(entry->GetKey()),
             static_cast<unsigned long>(entry->GetValue()));
    if (text.AppendChars(item) != 0) {
      break;  // logged by String
    }
  }
  return text;
}

void AddCountsFromString(const String& text, Hashtable<uint32_t, uint32_t>& table) {
  if (!text.StartsWithChar(',')) return;
  const char* s = text.Cstr();
  const uint32_t length = text.Length();
  bool haveKey = false;
  uint32_t key = 0;
  uint32_t i = 0;
  // Both separators are treated alike; tokens simply alternate between key and count. ",3:2,7:1"
  // adds 2 under key 3 and 1 under key 7.
  while (i < length) {
    if (s[i] == ':' || s[i] == ',') {
      ++i;
      continue;  // empty tokens are skipped
    }
    uint32_t end = i;
    while (end < length && s[end] != ':' && s[end] != ',') ++end;
    const uint32_t number = LeadingNumber(s + i, end - i);
    i = end;
    if (!haveKey) {
      key = number;
      haveKey = true;
      continue;
    }
    haveKey = false;
    // A new key starts at 0, so adding works the same for new and existing entries, and a key
    // repeated in the text accumulates.
    uint32_t* count = table.GetOrPut(key, 0);
    if (count == nullptr) return;  // the table has logged
    *count += number;
  }
}

float* ComplexDivide(float result[2], float a, float b, float c, float d) {
  // Multiplies by the divisor's conjugate and divides by its squared magnitude: (1 + 2i) / (3 +
  // 4i) has g = 1/25 and gives 0.44 + 0.08i.
  const float g = 1.0f / (c * c + d * d);
  result[0] = (c * a + d * b) * g;
  result[1] = (c * b - d * a) * g;
  return result;
}

}  // namespace msgkit
