// StringTokenizer.h — splits a text into tokens at any of a set of separator characters.
#pragma once

#include <cstdint>

namespace msgkit {

/// Hands out the tokens of a text one by one, as pointers into a private copy of the
/// text (the caller's text is never changed); tokens stay valid while the tokenizer
/// lives. Runs of separators count as one, and an empty token is never returned.
/// Made on the stack and used by one thread. When its one allocation fails (logged),
/// the tokenizer behaves as if the text held no tokens.
class StringTokenizer {
 public:
  /// Null `text` or `separators` are taken as empty texts.
  StringTokenizer(const char* text, const char* separators);
  ~StringTokenizer();
  StringTokenizer(const StringTokenizer&) = delete;
  StringTokenizer& operator=(const StringTokenizer&) = delete;

  /// The next token, or null when none is left.
  [[nodiscard]] const char* GetNextToken();
  /// The rest of the text after any separators, uncut; null when nothing is left.
  [[nodiscard]] const char* Remainder();

 private:
  [[nodiscard]] bool IsSeparator(char c) const;
  void SkipSeparators();

  bool ownsCopy_ = true;         // the tokenizer allocated separators_ and frees it
  char* separators_ = nullptr;   // start of the one allocation: separators, then the text
  char* next_ = nullptr;         // where the next scan starts, inside the text copy
};

}  // namespace msgkit
