// OSCPatternMatch.h — OSC 1.0 address patterns, compiled once and matched without exponential backtracking.
#pragma once

#include <cstdint>

namespace msgkit {

/// Longest pattern the matcher accepts; a longer one matches nothing (fail closed).
constexpr uint32_t kMaxOSCPatternLength = 1024;

/// A fault met while matching: a character that can never match, reached with name
/// characters left (`text` is the pattern from it on), a pattern over the length limit,
/// or an address without its leading '/' (`text` is the pattern or the address).
struct OSCPatternFault {
  enum Kind : uint8_t { kNone, kSpurious, kUnterminatedBracket, kUnterminatedBrace, kTooLong, kInvalidAddress };
  Kind kind = kNone;
  const char* text = nullptr;
};

/// Whether `text` holds any of * ? [ ] { }.
[[nodiscard]] bool OSCIsPattern(const char* text);

/// One pattern (without its leading '/') in matching form. '*' runs collapse to one;
/// '?', sets and escaped characters take one character; lists take one of their
/// alternatives. A ']' or '}' outside a set or list, a set or list without its end, and
/// a trailing backslash can never match, so the pattern stops there. A stack object
/// used by one thread; the pattern text must outlive it.
class OSCCompiledPattern {
 public:
  explicit OSCCompiledPattern(const char* pattern);
  OSCCompiledPattern(const OSCCompiledPattern&) = delete;
  OSCCompiledPattern& operator=(const OSCCompiledPattern&) = delete;

  /// Whether the whole `name` matches the whole pattern. The first fault reached is
  /// stored in `*fault` when given (an earlier one is kept). Work is bounded by
  /// (pattern length + 1) × (name length + 1) steps; a pattern with lists needs that
  /// many bits of scratch, and running out of memory is no match (logged).
  [[nodiscard]] bool Matches(const char* name, OSCPatternFault* fault) const;
  /// The same for a name of `length` characters known to the caller. Inline, so that a
  /// walk over many names turns most of them away by their first character.
  [[nodiscard]] bool Matches(const char* name, uint32_t length, OSCPatternFault* fault) const {
    // Shorter than the one-character tokens, the name never reaches the last of them
    // (nor a fault); a leading literal that differs fails before anything else is read.
    if (!tooLong_ && (length < minNameLength_ || (firstLiteral_ >= 0 && uint8_t(name[0]) != firstLiteral_))) {
      return false;
    }
    return MatchName(name, length, fault);
  }
  [[nodiscard]] const char* GetPattern() const { return pattern_; }
  [[nodiscard]] bool IsTooLong() const { return tooLong_; }

 private:
  enum TokenKind : uint8_t { kLiteral, kAny, kStar, kSet, kNegatedSet, kList, kDead };
  struct Token {
    TokenKind kind;
    uint8_t literal;          // kLiteral
    OSCPatternFault::Kind fault;  // kDead: what to report (kNone for a trailing backslash)
    uint16_t begin;           // kSet, kList: first member character; kDead: fault position
    uint16_t end;             // kSet, kList: the closing ']' or '}'
  };

  [[nodiscard]] bool MatchName(const char* name, uint32_t length, OSCPatternFault* fault) const;
  [[nodiscard]] bool MatchesOne(const Token& token, uint8_t c, OSCPatternFault* fault) const;
  [[nodiscard]] bool MatchSingleCharacterTokens(const char* name, uint32_t length, OSCPatternFault* fault) const;
  [[nodiscard]] bool MatchWithLists(const char* name, uint32_t length, OSCPatternFault* fault) const;
  void Add(TokenKind kind, uint8_t literal = 0, uint32_t begin = 0, uint32_t end = 0,
           OSCPatternFault::Kind fault = OSCPatternFault::kNone);

  const char* pattern_;
  Token tokens_[kMaxOSCPatternLength + 1];
  uint32_t count_ = 0;
  uint32_t minNameLength_ = 0;  // characters the tokens other than '*' and lists take
  int32_t firstLiteral_ = -1;   // the first token's character when it is a literal
  bool hasList_ = false;
  bool tooLong_ = false;
};

/// Whether the whole `name` matches the whole `pattern`; a fault reached is logged at
/// the warning level (once per call).
[[nodiscard]] bool OSCPatternMatch(const char* pattern, const char* name);

/// Logs the line of `fault` (nothing for kNone): an invalid address at the error level,
/// the others at the warning level.
void LogOSCPatternFault(const OSCPatternFault& fault);

/// Matcher steps taken on this thread since the last reset, for complexity checks.
[[nodiscard]] uint64_t GetOSCPatternMatchSteps();
void ResetOSCPatternMatchSteps();

}  // namespace msgkit
