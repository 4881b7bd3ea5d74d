// OSCPatternMatch.cpp — OSC 1.0 address patterns, compiled once and matched without exponential backtracking.
#include "osc/OSCPatternMatch.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

#include <cstring>

namespace msgkit {

namespace {

thread_local uint64_t patternMatchSteps = 0;

// Scratch of the list matcher, kept per thread so a lookup allocates only when a
// longer name or pattern than before comes along.
struct ListMatchScratch {
  Queue<uint64_t> visited;   // one bit per (token, name position)
  Queue<uint32_t> pending;   // (token << 16 | position) states still to try
};
thread_local ListMatchScratch listScratch;

}  // namespace

bool OSCIsPattern(const char* text) {
  return text != nullptr && strpbrk(text, "*?[]{}") != nullptr;
}

void OSCCompiledPattern::Add(TokenKind kind, uint8_t literal, uint32_t begin, uint32_t end,
                             OSCPatternFault::Kind fault) {
  tokens_[count_++] = Token{kind, literal, fault, uint16_t(begin), uint16_t(end)};
  if (kind != kStar && kind != kList) ++minNameLength_;
  if (count_ == 1 && kind == kLiteral) firstLiteral_ = literal;
}

OSCCompiledPattern::OSCCompiledPattern(const char* pattern) : pattern_(pattern != nullptr ? pattern : "") {
  const char* p = pattern_;
  const size_t length = strlen(p);
  if (length > kMaxOSCPatternLength) {
    tooLong_ = true;
    Add(kDead, 0, 0, 0, OSCPatternFault::kTooLong);
    return;
  }
  // Each token takes at least one pattern character, so count_ never passes the length.
  for (uint32_t i = 0; i < length;) {
    const char c = p[i];
    if (c == '?') {
      Add(kAny);
      ++i;
    } else if (c == '*') {
      if (count_ == 0 || tokens_[count_ - 1].kind != kStar) Add(kStar);  // "**" is "*"
      ++i;
    } else if (c == '[') {
      uint32_t members = i + 1;
      const bool negated = p[members] == '!';
      if (negated) ++members;
      const char* close = members < length ? strchr(p + members, ']') : nullptr;
      if (close == nullptr) {
        Add(kDead, 0, i, 0, OSCPatternFault::kUnterminatedBracket);
        return;  // nothing after a token that never matches is ever looked at
      }
      const uint32_t closeAt = uint32_t(close - p);
      Add(negated ? kNegatedSet : kSet, 0, members, closeAt);
      i = closeAt + 1;
    } else if (c == '{') {
      const char* close = strchr(p + i + 1, '}');
      if (close == nullptr) {
        Add(kDead, 0, i, 0, OSCPatternFault::kUnterminatedBrace);
        return;
      }
      const uint32_t closeAt = uint32_t(close - p);
      Add(kList, 0, i + 1, closeAt);
      hasList_ = true;
      i = closeAt + 1;
    } else if (c == '\\') {
      if (i + 1 >= length) {
        Add(kDead, 0, i, 0, OSCPatternFault::kNone);  // a trailing backslash: no match, no warning
        return;
      }
      Add(kLiteral, uint8_t(p[i + 1]));
      i += 2;
    } else if (c == ']' || c == '}') {
      Add(kDead, 0, i, 0, OSCPatternFault::kSpurious);
      return;
    } else {
      Add(kLiteral, uint8_t(c));
      ++i;
    }
  }
}

bool OSCCompiledPattern::MatchesOne(const Token& token, uint8_t c, OSCPatternFault* fault) const {
  switch (token.kind) {
    case kLiteral:
      return token.literal == c;
    case kAny:
      return true;
    case kSet:
    case kNegatedSet: {
      // A '-' between two members joins them into a range (codes compared as signed
      // bytes); a '-' first or last is a member itself.
      bool found = false;
      for (uint32_t k = token.begin; k < token.end && !found;) {
        ++patternMatchSteps;
        if (k + 2 < token.end && pattern_[k + 1] == '-') {
          const int8_t low = int8_t(pattern_[k]);
          const int8_t high = int8_t(pattern_[k + 2]);
          found = int8_t(c) >= low && int8_t(c) <= high;
          k += 3;
        } else {
          found = uint8_t(pattern_[k]) == c;
          ++k;
        }
      }
      return token.kind == kSet ? found : !found;
    }
    case kDead:
      if (fault != nullptr && fault->kind == OSCPatternFault::kNone && token.fault != OSCPatternFault::kNone) {
        fault->kind = token.fault;
        fault->text = pattern_ + token.begin;
      }
      return false;
    case kStar:
    case kList:
      break;
  }
  return false;
}

// Every token takes exactly one character except '*', so the classic scan with one
// backtrack point (the last '*' seen) is exact: a later '*' can absorb whatever an
// earlier one could, so retrying earlier stars never finds more.
bool OSCCompiledPattern::MatchSingleCharacterTokens(const char* name, uint32_t length, OSCPatternFault* fault) const {
  uint32_t pi = 0;
  uint32_t ti = 0;
  uint32_t starToken = 0;
  uint32_t starName = 0;
  bool haveStar = false;
  while (ti < length) {
    ++patternMatchSteps;
    if (pi < count_ && tokens_[pi].kind == kStar) {
      if (pi + 1 == count_) return true;  // a closing '*' takes whatever is left
      haveStar = true;
      starToken = pi++;
      starName = ti;
    } else if (pi < count_ && MatchesOne(tokens_[pi], uint8_t(name[ti]), fault)) {
      ++pi;
      ++ti;
    } else if (haveStar) {
      pi = starToken + 1;
      ti = ++starName;
    } else {
      return false;
    }
  }
  while (pi < count_ && tokens_[pi].kind == kStar) ++pi;
  return pi == count_;
}

// Lists take alternatives of different lengths, so the single backtrack point is not
// enough; each (token, name position) state is tried at most once instead, which keeps
// the work to the number of states.
bool OSCCompiledPattern::MatchWithLists(const char* name, uint32_t length, OSCPatternFault* fault) const {
  if (length > 0xFFFF) return false;  // no OSC address is that long
  const uint64_t columns = uint64_t(length) + 1;
  const uint64_t bits = (uint64_t(count_) + 1) * columns;
  ListMatchScratch& scratch = listScratch;
  const uint32_t words = uint32_t((bits + 63) / 64);
  if (scratch.visited.EnsureCapacity(words, true) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  for (uint32_t w = 0; w < words; ++w) scratch.visited[w] = 0;
  scratch.pending.RemoveAllItems();
  // Tokens from here to the end are all stars: they match the empty rest of a name.
  uint32_t onlyStarsFrom = count_;
  while (onlyStarsFrom > 0 && tokens_[onlyStarsFrom - 1].kind == kStar) --onlyStarsFrom;

  auto push = [&](uint32_t token, uint32_t position) -> bool {
    const uint64_t bit = uint64_t(token) * columns + position;
    if ((scratch.visited[uint32_t(bit / 64)] >> (bit % 64)) & 1) return true;
    if (scratch.pending.AppendItem((token << 16) | position) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return false;
    }
    return true;
  };
  if (!push(0, 0)) return false;
  while (scratch.pending.HasItems()) {
    uint32_t state = 0;
    (void)scratch.pending.RemoveLastItem(state);  // not empty: cannot fail
    const uint32_t k = state >> 16;
    const uint32_t j = state & 0xFFFF;
    const uint64_t bit = uint64_t(k) * columns + j;
    uint64_t& word = scratch.visited[uint32_t(bit / 64)];
    if ((word >> (bit % 64)) & 1) continue;
    word |= uint64_t(1) << (bit % 64);
    ++patternMatchSteps;
    if (k == count_) {
      if (j == length) return true;
      continue;
    }
    if (j == length) {
      if (k >= onlyStarsFrom) return true;
      continue;
    }
    const Token& token = tokens_[k];
    bool ok = true;
    if (token.kind == kStar) {
      ok = push(k, j + 1) && push(k + 1, j);  // the shorter run is tried first
    } else if (token.kind == kList) {
      // Alternatives are literal and may be empty; pushed last to first so that the
      // first alternative is tried first.
      uint32_t altEnd = token.end;
      while (ok) {
        uint32_t altBegin = altEnd;
        while (altBegin > token.begin && pattern_[altBegin - 1] != ',') --altBegin;
        const uint32_t altLength = altEnd - altBegin;
        patternMatchSteps += altLength + 1;
        if (altLength <= length - j && memcmp(name + j, pattern_ + altBegin, altLength) == 0) {
          ok = push(k + 1, j + altLength);
        }
        if (altBegin == token.begin) break;
        altEnd = altBegin - 1;  // the ',' before this alternative
      }
    } else if (MatchesOne(token, uint8_t(name[j]), fault)) {
      ok = push(k + 1, j + 1);
    }
    if (!ok) return false;
  }
  return false;
}

bool OSCCompiledPattern::Matches(const char* name, OSCPatternFault* fault) const {
  const char* text = name != nullptr ? name : "";
  const size_t length = strlen(text);
  if (length > 0xFFFF) return false;
  return Matches(text, uint32_t(length), fault);
}

bool OSCCompiledPattern::MatchName(const char* name, uint32_t length, OSCPatternFault* fault) const {
  if (tooLong_) {
    if (fault != nullptr && fault->kind == OSCPatternFault::kNone) {
      fault->kind = OSCPatternFault::kTooLong;
      fault->text = pattern_;
    }
    return false;
  }
  if (length > 0xFFFF) return false;
  return hasList_ ? MatchWithLists(name, length, fault) : MatchSingleCharacterTokens(name, length, fault);
}

bool OSCPatternMatch(const char* pattern, const char* name) {
  const OSCCompiledPattern compiled(pattern);
  OSCPatternFault fault;
  const bool matched = compiled.Matches(name, &fault);
  LogOSCPatternFault(fault);
  return matched;
}

void LogOSCPatternFault(const OSCPatternFault& fault) {
  const char* from = fault.text != nullptr ? fault.text : "";
  // The pattern is a sender's text: escaped, it stays one line.
  switch (fault.kind) {
    case OSCPatternFault::kNone:
      return;
    case OSCPatternFault::kSpurious:
      (void)WriteLogLine(kLogWarning, "Spurious %c in pattern \".../%s/...\"\n", *from, EscapeLogText(from).Cstr());
      return;
    case OSCPatternFault::kUnterminatedBracket:
      (void)WriteLogLine(kLogWarning, "Unterminated [ in pattern \".../%s/...\"\n", EscapeLogText(from).Cstr());
      return;
    case OSCPatternFault::kUnterminatedBrace:
      (void)WriteLogLine(kLogWarning, "Unterminated { in pattern \".../%s/...\"\n", EscapeLogText(from).Cstr());
      return;
    case OSCPatternFault::kTooLong:
      (void)WriteLogLine(kLogWarning, "Pattern of %u characters refused (limit %u)\n", unsigned(strlen(from)),
                         unsigned(kMaxOSCPatternLength));
      return;
    case OSCPatternFault::kInvalidAddress:
      (void)WriteLogLine(kLogError, "Invalid address: \"%s\" does not begin with /\n", EscapeLogText(from).Cstr());
      return;
  }
}

uint64_t GetOSCPatternMatchSteps() { return patternMatchSteps; }

void ResetOSCPatternMatchSteps() { patternMatchSteps = 0; }

}  // namespace msgkit
