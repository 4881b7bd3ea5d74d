// StringMatcherFuzz.cpp — outside pattern texts compiled and matched; escaping round trips.
#include "support/FuzzSetup.h"
#include "msgkit/regex/PathMatcher.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/String.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {


// Texts are node names: a few KiB at most. Longer ones only slow the search down.
constexpr size_t kMaxTextBytes = 4096;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// Input: one mode byte, the pattern up to the first zero byte, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool isSimple = (data[0] & 1) == 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const size_t restSize = size - 1;
  const size_t patternSize = strnlen(rest, restSize);
  const std::string pattern(rest, patternSize);
  std::string text;
  if (patternSize < restSize) {
    const size_t textSize = restSize - patternSize - 1;
    text.assign(rest + patternSize + 1, textSize < kMaxTextBytes ? textSize : kMaxTextBytes);
  }
  const std::string clean(text.c_str());  // up to a zero byte, as a String would hold it

  msgkit::StringMatcher matcher;
  const bool compiled = matcher.CompilePattern(pattern.c_str(), isSimple) == 0;
  const bool whole = matcher.MatchesText(clean.c_str());
  // Matching in place over a length agrees with matching the terminated text.
  if (matcher.MatchesText(clean.c_str(), uint32_t(clean.size())) != whole) abort();
  if (!compiled && whole) abort();  // a refused pattern matches nothing
  if (isSimple && matcher.MatchesOnlyItself() && whole != (clean == pattern)) abort();

  // Escaping a name makes a pattern that matches exactly that name, and removing the
  // escapes gives the name back.
  const std::string name = pattern.size() <= 300 ? pattern : pattern.substr(0, 300);
  msgkit::String escaped(name.c_str());
  if (msgkit::EscapePatternCharacters(escaped) != 0) return 0;
  msgkit::StringMatcher literal;
  if (literal.CompilePattern(escaped, true) == 0 && !literal.MatchesText(name.c_str())) abort();
  if (msgkit::RemovePatternEscapes(escaped) != 0) return 0;
  if (name != escaped.Cstr()) abort();

  msgkit::String insensitive(name.c_str());
  (void)msgkit::MakePatternCaseInsensitive(insensitive);

  // The same text as a path pattern and as a path.
  msgkit::PathMatcher paths;
  if (paths.AddPathPattern(pattern.c_str(), msgkit::ConstQueryFilterRef()) == 0) {
    (void)paths.TestPath(clean.c_str(), nullptr, nullptr);
  }
  (void)msgkit::CountPathClauses(clean.c_str());
  (void)msgkit::PathClauseString(2, clean.c_str());
  return 0;
}
