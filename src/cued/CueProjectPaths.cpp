// CueProjectPaths.cpp — text helpers on project node paths and object names.
#include "cued/CueProjectPaths.h"

#include "msgkit/regex/PathMatcher.h"

#include <cinttypes>
#include <cstdio>

namespace msgkit {

namespace {

// Tried in this order: a word that contains another (subcues, cuelists) comes first.
struct FolderDisplayName {
  const char* folder;
  const char* display;
};
constexpr FolderDisplayName kFolderDisplayNames[] = {
    {"csets", "Index Set"},  {"kmaps", "Key Mapping"}, {"sfiles", "Support File"}, {"psets", "Control Point Set"},
    {"stypes", "Subcue Type"}, {"maps", "Panoscape"},  {"traj", "Trajectory"},     {"cuelists", "Cue List"},
    {"subcues", "Subcue"},   {"cues", "Cue"},
};

constexpr const char* kProjectPrefix = "svproj/default/";
// Largest count a name may carry and still be counted up without overflow.
constexpr uint64_t kMaxNameNumber = (uint64_t{1} << 62);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `text` [begin, end) as decimal; false when it is empty or too large.
bool ParseDigits(const char* text, uint32_t begin, uint32_t end, uint64_t& out) {
  if (begin >= end) return false;
  uint64_t value = 0;
  for (uint32_t i = begin; i < end; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > kMaxNameNumber) return false;
  }
  out = value;
  return true;
}

}  // namespace

String NodePathToDisplayName(const String& path) {
  const int32_t at = path.FindLast(kProjectPrefix);
  String text = at >= 0 ? path.Substring(static_cast<uint32_t>(at) + 15) : path;
  (void)text.ReplaceCharacter('/', ' ');
  for (const FolderDisplayName& entry : kFolderDisplayNames) {
    if (text.FindText(entry.folder) >= 0) {
      (void)text.ReplaceOccurrences(entry.folder, entry.display);  // out of memory: the words stay
      break;
    }
  }
  return text;
}

String ObjectNodePathOf(const String& path) {
  int32_t slash = -1;
  for (int32_t i = 0; i < 4; ++i) {
    slash = path.IndexOfChar('/', static_cast<uint32_t>(slash + 1));
    if (slash < 0) return path;
  }
  return path.GetRange(0, static_cast<uint32_t>(slash));
}

void FirstUniqueNameCandidate(const String& name, String& stem, uint64_t& next) {
  const char* text = name.Cstr();
  const uint32_t length = name.Length();
  uint32_t digitsStart = length;
  while (digitsStart > 0 && IsDigit(text[digitsStart - 1])) --digitsStart;
  uint64_t number = 0;
  if (digitsStart < length) {
    if (digitsStart == 0 && ParseDigits(text, 0, length, number)) {
      stem = String();
      next = number + 1;
      return;
    }
    if (digitsStart > 0 && text[digitsStart - 1] == '#' && ParseDigits(text, digitsStart, length, number)) {
      stem = name.GetRange(0, digitsStart);
      next = number + 1;
      return;
    }
  }
  stem = name + " #";
  next = 2;
}

uint64_t TrailingNumberOf(const String& name, uint64_t fallback) {
  const char* text = name.Cstr();
  uint32_t start = name.Length();
  while (start > 0 && IsDigit(text[start - 1])) --start;
  uint64_t number = 0;
  return ParseDigits(text, start, name.Length(), number) ? number : fallback;
}

String PathBelowProjectRoot(const String& fullPath) {
  const char* rest = SkipPathClauses(3, fullPath.Cstr());  // past "/<host>/<session>/"
  if (rest == nullptr) return String();
  const String below(rest);
  return below.StartsWith("svproj/") ? below.Substring(7) : String();
}

}  // namespace msgkit
