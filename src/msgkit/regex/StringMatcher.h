// StringMatcher.h — wildcard and regular-expression matching of one text against one pattern.
#pragma once

#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <regex.h>

#include <cstdint>

namespace msgkit {

/// Longest pattern (in characters, before conversion) that a matcher compiles by default.
constexpr uint32_t kDefaultMaxPatternLength = 1024;
/// Most automaton positions that the repetitions ("{m,n}", "+") of one expression may
/// expand to; far beyond it the regex library takes seconds and gigabytes to compile.
constexpr uint64_t kMaxPatternExpansion = 10000;

/// Sets the process-wide pattern length limit (characters); 0 restores the default.
void SetMaxPatternLength(uint32_t maxLength);
[[nodiscard]] uint32_t MaxPatternLength();

/// Decides whether a text matches one pattern: a simple wildcard pattern ("*", "?",
/// "x,y" alternatives, a leading "~" negation, a decimal range "<1-5>", "\" escapes),
/// converted to an extended POSIX expression, or a regular expression taken unchanged.
/// Owned through `Ref`, usually from `SharedStringMatcherPool`; one thread at a time.
/// Fails closed: a pattern that is too long, holds a back-reference, repeats in a way
/// that makes the regex library's compile time explode, or does not compile is refused
/// (-1), and the matcher then matches nothing, negated or not.
class StringMatcher : public RefCountable {
 public:
  /// Empty: every test is false.
  StringMatcher() = default;
  /// Compiles `pattern` at once; a refused pattern leaves a matcher that matches nothing.
  StringMatcher(const String& pattern, bool isSimple);
  StringMatcher(const StringMatcher&) = delete;
  StringMatcher& operator=(const StringMatcher&) = delete;
  ~StringMatcher() override;

  /// Replaces the pattern (simple wildcard form, or a regular expression when `isSimple`
  /// is false). 0, or -1 when the pattern is refused: longer than `MaxPatternLength`,
  /// holding a back-reference, repeating ("+", "{m,n}") an operand that can match the
  /// empty text or nests quantifiers, expanding past kMaxPatternExpansion, not
  /// compiling, or out of memory. After -1 the matcher matches nothing.
  [[nodiscard]] int32_t CompilePattern(const String& pattern, bool isSimple = true);

  /// True when `text` (null reads as "") matches. A regex library error counts as no
  /// match, also for a negated pattern.
  [[nodiscard]] bool MatchesText(const char* text) const;
  /// The same for the `length` characters at `text`, which need no terminating zero
  /// (a path clause tested in place).
  [[nodiscard]] bool MatchesText(const char* text, uint32_t length) const;

  /// The pattern exactly as it was last passed in, a leading "~" included.
  [[nodiscard]] const String& PatternText() const { return pattern_; }

  /// True when a simple-mode matcher accepts exactly the one text equal to its pattern
  /// (no special character, no negation, no range), so callers may look that name up.
  /// False for a matcher whose last compilation was refused.
  [[nodiscard]] bool MatchesOnlyItself() const {
    return (compiled_ || literal_) && !hasSpecialChars_ && !negate_ && rangeMin_ == kNoRange;
  }

  /// True when the pattern began with "~" (simple mode).
  [[nodiscard]] bool IsNegated() const { return negate_; }
  /// Bounds of a numeric range pattern; both 0xFFFFFFFF when it is none (an upper bound
  /// of 0xFFFFFFFF alone means unbounded).
  [[nodiscard]] uint32_t RangeMin() const { return rangeMin_; }
  [[nodiscard]] uint32_t RangeMax() const { return rangeMax_; }

  static constexpr uint32_t kNoRange = 0xFFFFFFFFu;

 private:
  void FreeExpression();
  [[nodiscard]] int32_t CompileExpression(const char* expression);
  [[nodiscard]] bool MatchesRange(const char* text, uint32_t length) const;

  bool compiled_ = false;
  bool negate_ = false;
  bool hasSpecialChars_ = false;
  bool isRange_ = false;  // rangeMin_ may legitimately be 0xFFFFFFFF ("<4294967295->")
  bool literal_ = false;     // a plain name, compared as it is
  bool matchesAll_ = false;  // "*"
  String pattern_;
  regex_t expression_{};
  uint32_t rangeMin_ = kNoRange;
  uint32_t rangeMax_ = kNoRange;
};

using StringMatcherRef = Ref<StringMatcher>;

/// The process-wide pool of matchers (at most 100 kept). A recycled matcher keeps its
/// last pattern: callers compile every matcher they obtain.
ObjectPool<StringMatcher>& SharedStringMatcherPool();
/// A matcher from the shared pool in a counting reference; empty on out of memory (logged).
[[nodiscard]] StringMatcherRef ObtainStringMatcher();

/// True for the characters that give a simple pattern its meaning: $ ( ) * + , - : = ?
/// [ ] \ ^ { } | always; < and ~ only as the first character of a text.
[[nodiscard]] bool IsPatternSpecialCharacter(char c, bool isFirstCharInString);
/// True when some character of `text` is special in its position.
[[nodiscard]] bool ContainsWildcardCharacters(const char* text);
/// Puts a backslash before every character of `charsToEscape`, or, when it is null,
/// before every special character. 0, or -1 on out of memory (text unchanged).
[[nodiscard]] int32_t EscapePatternCharacters(String& text, const char* charsToEscape = nullptr);
/// Drops every backslash that is not itself escaped ("\\*" becomes "*", "\\\\" becomes
/// "\\"). 0, or -1 on out of memory (text unchanged).
[[nodiscard]] int32_t RemovePatternEscapes(String& text);
/// Replaces every ASCII letter by a bracket of both cases, the letter first ("[aA]").
/// True when the text was changed; false when it held no letter or memory ran out.
bool MakePatternCaseInsensitive(String& text);

}  // namespace msgkit
