// StringMatcher.cpp — wildcard conversion, numeric ranges and guarded POSIX regex compilation.
#include "msgkit/regex/StringMatcher.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

std::atomic<uint32_t> maxPatternLength{kDefaultMaxPatternLength};

// Saturating arithmetic for the expansion estimate: anything past the limit is refused,
// so the exact size beyond it never matters.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// Index just past the bracket expression that starts at e[i] == '['; the end of the
// text when it is unterminated (regcomp then refuses it).
size_t SkipBracketExpression(const char* e, size_t i) {
  size_t k = i + 1;
  if (e[k] == '^') ++k;
  if (e[k] == ']') ++k;  // a leading ']' is a member, not the end
  while (e[k] != '\0' && e[k] != ']') {
    const char delimiter = e[k + 1];
    if (e[k] == '[' && (delimiter == ':' || delimiter == '=' || delimiter == '.')) {
      k += 2;
      while (e[k] != '\0' && !(e[k] == delimiter && e[k + 1] == ']')) ++k;
      if (e[k] == '\0') return k;
      k += 2;
    } else {
      ++k;
    }
  }
  return e[k] == ']' ? k + 1 : k;
}

// Reads "m}", "m,}", "m,n}" or ",n}" after a '{' at e[i]. Returns false when this is no
// interval; otherwise the least count and the number of copies the library makes of
// the operand (the upper bound, or the lower one plus a starred copy when open).
bool ParseInterval(const char* e, size_t i, size_t* end, uint64_t* least, uint64_t* copies) {
  size_t k = i + 1;
  uint64_t low = 0;
  uint64_t high = 0;
  bool hasLow = false;
  bool hasHigh = false;
  for (; isdigit(static_cast<unsigned char>(e[k])); ++k, hasLow = true) {
    low = SaturatingAdd(SaturatingMultiply(low, 10), uint64_t(e[k] - '0'));
  }
  const bool hasComma = e[k] == ',';
  if (hasComma) {
    for (++k; isdigit(static_cast<unsigned char>(e[k])); ++k, hasHigh = true) {
      high = SaturatingAdd(SaturatingMultiply(high, 10), uint64_t(e[k] - '0'));
    }
  }
  if (e[k] != '}' || (!hasLow && !hasHigh)) return false;
  *end = k + 1;
  *least = low;
  uint64_t count = low;
  if (hasComma) count = hasHigh ? (high > low ? high : low) : SaturatingAdd(low, 1);
  *copies = count == 0 ? 1 : count;
  return true;
}

constexpr uint32_t kMaxGroupDepth = 256;

// What the regex library's compile time depends on, tracked per group while scanning.
struct CostFrame {
  uint64_t positions = 0;       // automaton positions of the group so far
  uint64_t lastPositions = 0;   // positions of the last atom (what a quantifier repeats)
  bool hasLast = false;         // an atom follows the start or the last '|'
  bool lastNullable = false;    // the last atom can match the empty text
  uint32_t lastDepth = 0;       // quantifiers nested in the last atom (a* is 1, (a*)+ is 2)
  bool prefixNullable = true;   // the atoms of this alternative before the last can all match ""
  bool anyAltNullable = false;  // a finished alternative can match ""
  uint32_t maxDepth = 0;        // deepest quantifier nesting in the group

  void AddAtom(uint64_t weight, bool nullable, uint32_t depth) {
    if (hasLast) prefixNullable = prefixNullable && lastNullable;
    positions = SaturatingAdd(positions, weight);
    lastPositions = weight;
    hasLast = true;
    lastNullable = nullable;
    lastDepth = depth;
    if (depth > maxDepth) maxDepth = depth;
  }
  bool AlternativeNullable() const { return prefixNullable && (!hasLast || lastNullable); }
};

// Decides whether regcomp can build `e` (extended syntax) in bounded time and memory;
// null when it can, else the reason for the log. The library copies an operand once per
// count of a bounded repetition ("x{m,n}", and "x+" as "xx*"), and its closure
// computation grows exponentially when such a copied operand can match the empty text
// or nests quantifiers: "((.*)*){30}" or "(a|){5000}" run for minutes and take
// gigabytes. So repetitions by "+" or "{}" are refused over operands that can match ""
// or already nest two quantifiers, and the copies of the whole expression are capped.
const char* CheckExpressionCost(const char* e) {
  CostFrame frames[kMaxGroupDepth + 1];
  uint32_t depth = 0;
  size_t i = 0;
  while (e[i] != '\0') {
    CostFrame& f = frames[depth];
    const char c = e[i];
    size_t end = 0;
    uint64_t least = 0;
    uint64_t copies = 0;
    bool repeat = false;  // '+' or an interval applies to the last atom
    switch (c) {
      case '\\': {
        // GNU word and buffer anchors are zero-width; other escapes are one character.
        const char next = e[i + 1];
        f.AddAtom(1, next != '\0' && strchr("bB<>`'", next) != nullptr, 0);
        i += next != '\0' ? 2 : 1;
        continue;
      }
      case '[':
        f.AddAtom(1, false, 0);
        i = SkipBracketExpression(e, i);
        continue;
      case '^':
      case '$':
        f.AddAtom(1, true, 0);
        ++i;
        continue;
      case '(':
        if (depth == kMaxGroupDepth) return "groups nested too deeply";
        frames[++depth] = CostFrame();
        ++i;
        continue;
      case ')':
        if (depth > 0) {
          const CostFrame inner = frames[depth--];
          frames[depth].AddAtom(SaturatingAdd(inner.positions, 1),
                                inner.anyAltNullable || inner.AlternativeNullable(),
                                inner.maxDepth);
        } else {
          f.AddAtom(1, false, 0);
        }
        ++i;
        continue;
      case '|':
        f.anyAltNullable = f.anyAltNullable || f.AlternativeNullable();
        f.prefixNullable = true;
        f.hasLast = false;
        ++i;
        continue;
      case '*':
      case '?':
        ++i;
        if (!f.hasLast) continue;
        f.lastNullable = true;
        ++f.lastDepth;
        if (f.lastDepth > f.maxDepth) f.maxDepth = f.lastDepth;
        continue;
      case '+':
        repeat = true;
        least = 1;
        copies = 2;
        end = i + 1;
        break;
      case '{':
        repeat = ParseInterval(e, i, &end, &least, &copies);
        if (!repeat) {
          f.AddAtom(1, false, 0);
          ++i;
          continue;
        }
        break;
      default:
        f.AddAtom(1, false, 0);
        ++i;
        continue;
    }
    // A repetition ('+' or an interval) of the last atom.
    i = end;
    if (!f.hasLast) continue;
    if (f.lastNullable) return "a repetition of something that can match the empty text";
    if (f.lastDepth >= 2) return "a repetition of nested repetitions";
    const uint64_t repeated = SaturatingMultiply(f.lastPositions, copies);
    f.positions = SaturatingAdd(f.positions - f.lastPositions, repeated);
    f.lastPositions = repeated;
    f.lastNullable = least == 0;
    ++f.lastDepth;
    if (f.lastDepth > f.maxDepth) f.maxDepth = f.lastDepth;
    if (f.positions > kMaxPatternExpansion) return "repetitions that expand too far";
  }
  uint64_t total = 0;
  for (uint32_t d = 0; d <= depth; ++d) total = SaturatingAdd(total, frames[d].positions);
  if (total > kMaxPatternExpansion) return "repetitions that expand too far";
  return nullptr;
}

// A backslash followed by 1-9 is a back-reference, whose matching cost grows
// exponentially with the text. Escapes are read in pairs; inside a bracket expression the
// library takes a backslash literally, which can only make this scan refuse more.
bool HasBackReference(const char* e) {
  for (size_t i = 0; e[i] != '\0'; ++i) {
    if (e[i] != '\\') continue;
    if (e[i + 1] >= '1' && e[i + 1] <= '9') return true;
    if (e[i + 1] == '\0') break;
    ++i;
  }
  return false;
}

// A bound of a range pattern: leading blanks and a sign, then decimal digits. A negative
// number reads as 0 and one past 32 bits as 0xFFFFFFFF, rather than wrapping around.
uint32_t ParseRangeBound(const char* s) {
  while (isspace(static_cast<unsigned char>(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  uint64_t value = 0;
  for (; isdigit(static_cast<unsigned char>(*s)); ++s) {
    value = value * 10 + uint64_t(*s - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  if (negative) return 0;
  return uint32_t(value);
}

// Writes "^(" + converted pattern + ")$" into `out`, which holds 2 * length + 5 bytes.
void ConvertSimplePattern(const char* t, char* out) {
  char* o = out;
  *o++ = '^';
  *o++ = '(';
  bool escaped = false;
  for (; *t != '\0'; ++t) {
    const char c = *t;
    if (escaped) {
      *o++ = c;
      escaped = false;
      continue;
    }
    switch (c) {
      case '*':
        *o++ = '.';
        *o++ = '*';
        break;
      case '?':
        *o++ = '.';
        break;
      case ',':
        *o++ = '|';
        break;
      case '.':
        *o++ = '\\';
        *o++ = '.';
        break;
      case '\\':
        *o++ = '\\';
        escaped = true;
        break;
      default:
        *o++ = c;
        break;
    }
  }
  if (escaped) *o++ = '\\';  // a lone trailing backslash stands for itself
  *o++ = ')';
  *o++ = '$';
  *o = '\0';
}

}  // namespace

void SetMaxPatternLength(uint32_t maxLength) {
  maxPatternLength.store(maxLength == 0 ? kDefaultMaxPatternLength : maxLength,
                         std::memory_order_relaxed);
}

uint32_t MaxPatternLength() { return maxPatternLength.load(std::memory_order_relaxed); }

StringMatcher::StringMatcher(const String& pattern, bool isSimple) {
  // The status is for callers that compile explicitly; a refused pattern matches nothing.
  (void)CompilePattern(pattern, isSimple);
}

StringMatcher::~StringMatcher() { FreeExpression(); }

void StringMatcher::FreeExpression() {
  if (!compiled_) return;
  regfree(&expression_);
  compiled_ = false;
}

int32_t StringMatcher::CompilePattern(const String& pattern, bool isSimple) {
  FreeExpression();
  negate_ = false;
  isRange_ = false;
  literal_ = false;
  matchesAll_ = false;
  rangeMin_ = kNoRange;
  rangeMax_ = kNoRange;
  hasSpecialChars_ = ContainsWildcardCharacters(pattern.Cstr());
  if (pattern_.AssignChars(pattern.Cstr(), pattern.Length()) != 0) return -1;

  const uint32_t limit = MaxPatternLength();
  if (pattern_.Length() > limit) {
    WriteLogLine(kLogError, "StringMatcher: refused a pattern of %u characters (limit %u)\n",
                 pattern_.Length(), limit);
    return -1;
  }

  if (!isSimple) return CompileExpression(pattern_.Cstr());

  const char* t = pattern_.Cstr();
  if (*t == '~') {
    negate_ = true;
    ++t;
  }
  const size_t length = strlen(t);
  if (length > 0 && t[0] == '<' && t[length - 1] == '>') {
    const char* hyphen = strchr(t + 1, '-');
    if (hyphen != nullptr) {
      isRange_ = true;
      rangeMin_ = t[1] == '-' ? 0 : ParseRangeBound(t + 1);
      if (hyphen[1] == '>') {
        rangeMax_ = kNoRange;
      } else if (hyphen[1] == '-') {
        rangeMax_ = 0;
      } else {
        rangeMax_ = ParseRangeBound(hyphen + 1);
      }
      return 0;
    }
  }
  if (t[0] == '\\' && t[1] == '<') ++t;  // "\<1-5>" is the literal text "<1-5>"
  // The commonest patterns, a plain name and "*", need no expression: compiling one
  // for every routed message and subscription walk cost more than the walk itself.
  if (!hasSpecialChars_) {
    literal_ = true;
    return 0;
  }
  if (!negate_ && t[0] == '*' && t[1] == '\0') {
    matchesAll_ = true;
    return 0;
  }

  std::unique_ptr<char[]> converted(NewArray<char>(2 * length + 5));
  if (converted == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    negate_ = false;
    return -1;
  }
  ConvertSimplePattern(t, converted.get());
  if (CompileExpression(converted.get()) != 0) {
    negate_ = false;  // a refused negation must not turn into "matches everything"
    return -1;
  }
  return 0;
}

int32_t StringMatcher::CompileExpression(const char* expression) {
  if (HasBackReference(expression)) {
    WriteLogLine(kLogError, "StringMatcher: refused a pattern with a back-reference\n");
    return -1;
  }
  const char* costReason = CheckExpressionCost(expression);
  if (costReason != nullptr) {
    WriteLogLine(kLogError, "StringMatcher: refused a pattern with %s\n", costReason);
    return -1;
  }
  if (regcomp(&expression_, expression, REG_EXTENDED | REG_NOSUB) != 0) return -1;
  compiled_ = true;
  return 0;
}

bool StringMatcher::MatchesRange(const char* text, uint32_t length) const {
  if (length == 0 || !isdigit(static_cast<unsigned char>(*text))) return false;
  // Read past 32 bits without wrapping: such a number lies above every finite bound.
  uint64_t value = 0;
  for (uint32_t i = 0; i < length && isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = SaturatingAdd(SaturatingMultiply(value, 10), uint64_t(text[i] - '0'));
  }
  const uint64_t high = rangeMax_ == kNoRange ? UINT64_MAX : rangeMax_;
  return value >= rangeMin_ && value <= high;
}

bool StringMatcher::MatchesText(const char* text) const {
  if (text == nullptr) text = "";
  return MatchesText(text, uint32_t(strnlen(text, UINT32_MAX)));
}

bool StringMatcher::MatchesText(const char* text, uint32_t length) const {
  if (text == nullptr) {
    text = "";
    length = 0;
  }
  bool matched = false;
  if (literal_) {
    matched = length == pattern_.Length() && memcmp(text, pattern_.Cstr(), length) == 0;
  } else if (matchesAll_) {
    matched = true;
  } else if (isRange_) {
    matched = MatchesRange(text, length);
  } else if (compiled_) {
    // REG_STARTEND bounds the text by pmatch[0], so a clause is matched in place.
    regmatch_t bounds[1];
    bounds[0].rm_so = 0;
    bounds[0].rm_eo = regoff_t(length);
    const int rc = regexec(&expression_, text, 1, bounds, REG_STARTEND);
    if (rc != 0 && rc != REG_NOMATCH) return false;  // a library error never matches
    matched = rc == 0;
  } else {
    return false;
  }
  return matched != negate_;
}

ObjectPool<StringMatcher>& SharedStringMatcherPool() {
  static ObjectPool<StringMatcher> pool(100);
  return pool;
}

StringMatcherRef ObtainStringMatcher() { return StringMatcherRef(SharedStringMatcherPool().ObtainObject()); }

bool IsPatternSpecialCharacter(char c, bool isFirstCharInString) {
  switch (c) {
    case '$': case '(': case ')': case '*': case '+': case ',': case '-': case ':':
    case '=': case '?': case '[': case ']': case '\\': case '^': case '{': case '}':
    case '|':
      return true;
    case '<':
    case '~':
      return isFirstCharInString;
    default:
      return false;
  }
}

bool ContainsWildcardCharacters(const char* text) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsPatternSpecialCharacter(*p, p == text)) return true;
  }
  return false;
}

int32_t EscapePatternCharacters(String& text, const char* charsToEscape) {
  const char* in = text.Cstr();
  String escaped;
  if (text.Length() > (UINT32_MAX - 1) / 2 || escaped.EnsureCapacity(2 * text.Length() + 1) != 0) {
    return -1;
  }
  for (const char* p = in; *p != '\0'; ++p) {
    const bool escape = charsToEscape != nullptr ? strchr(charsToEscape, *p) != nullptr
                                                 : IsPatternSpecialCharacter(*p, p == in);
    // Capacity was reserved above, so these appends cannot fail.
    if (escape) (void)escaped.AppendChar('\\');
    (void)escaped.AppendChar(*p);
  }
  text.SwapContents(escaped);
  return 0;
}

int32_t RemovePatternEscapes(String& text) {
  String plain;
  if (plain.EnsureCapacity(text.Length() + 1) != 0) return -1;
  bool escaped = false;
  for (const char* p = text.Cstr(); *p != '\0'; ++p) {
    if (*p == '\\' && !escaped) {
      escaped = true;
      continue;
    }
    escaped = false;
    (void)plain.AppendChar(*p);  // capacity reserved above
  }
  text.SwapContents(plain);
  return 0;
}

bool MakePatternCaseInsensitive(String& text) {
  String result;
  if (text.Length() > (UINT32_MAX - 1) / 4 || result.EnsureCapacity(4 * text.Length() + 1) != 0) {
    return false;
  }
  bool changed = false;
  for (const char* p = text.Cstr(); *p != '\0'; ++p) {
    const char c = *p;
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    if (!upper && !lower) {
      (void)result.AppendChar(c);  // capacity reserved above
      continue;
    }
    const char other = upper ? char(c - 'A' + 'a') : char(c - 'a' + 'A');
    (void)result.AppendChar('[');
    (void)result.AppendChar(c);
    (void)result.AppendChar(other);
    (void)result.AppendChar(']');
    changed = true;
  }
  if (changed) text.SwapContents(result);
  return changed;
}

}  // namespace msgkit
