// StringTokenizerTest.cpp — splitting texts at separator characters.
#include "msgkit/util/StringTokenizer.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Every token of `text`, in order.
std::vector<std::string> Tokens(const char* text, const char* separators) {
  std::vector<std::string> tokens;
  StringTokenizer tokenizer(text, separators);
  // The returned pointer is the only end signal: nullptr means no more tokens, so an empty text
  // runs the loop zero times.
  for (const char* t = tokenizer.GetNextToken(); t != nullptr; t = tokenizer.GetNextToken()) {
    tokens.emplace_back(t);
  }
  // Used up: it stays used up.
  EXPECT_EQ(tokenizer.GetNextToken(), nullptr);
  EXPECT_EQ(tokenizer.Remainder(), nullptr);
  return tokens;
}

// One row of the table test; text and separators may be nullptr, which the last two rows use.
struct TokenCase {
  const char* name;
  const char* text;
  const char* separators;
  std::vector<std::string> expected;
};

TEST(StringTokenizerTest, SplitsAtRunsOfSeparators) {
  const TokenCase kCases[] = {
      {"RunCountsAsOne", "a,,b", ",", {"a", "b"}},
      {"LeadingAndTrailing", ",a,", ",", {"a"}},
      {"SeparatorsOnly", ",,,", ",", {}},
      {"EmptyText", "", ",", {}},
      {"Whitespace", "  one\ttwo\r\n", " \t\r\n", {"one", "two"}},
      {"NoSeparatorsOneToken", "a b,c", "", {"a b,c"}},
      {"SeveralSeparators", "key=value;x=1", "=;", {"key", "value", "x", "1"}},
      {"NullTextIsEmpty", nullptr, ",", {}},
      {"NullSeparatorsIsEmpty", "a,b", nullptr, {"a,b"}},
  };
  for (const TokenCase& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Tokens(row.text, row.separators), row.expected);
  }
}

TEST(StringTokenizerTest, RemainderSkipsSeparatorsAndKeepsTheRestWhole) {
  StringTokenizer tokenizer("x  y z", " ");
  EXPECT_STREQ(tokenizer.GetNextToken(), "x");
  // The second blank of "x  y z" is skipped, and the call consumes nothing, since the next token
  // is still "y".
  EXPECT_STREQ(tokenizer.Remainder(), "y z");
  EXPECT_STREQ(tokenizer.GetNextToken(), "y");
  EXPECT_STREQ(tokenizer.GetNextToken(), "z");
  EXPECT_EQ(tokenizer.Remainder(), nullptr);

  // With nothing but separators left, the remainder is nullptr and not an empty string.
  StringTokenizer trailing("a,,,", ",");
  EXPECT_STREQ(trailing.GetNextToken(), "a");
  EXPECT_EQ(trailing.Remainder(), nullptr);
}

TEST(StringTokenizerTest, LeavesTheCallersTextUnchanged) {
  // A writable array, so a tokenizer that cut the caller's text in place would show up in the
  // final comparison.
  char text[] = "a,b,c";
  {
    StringTokenizer tokenizer(text, ",");
    const char* first = tokenizer.GetNextToken();
    EXPECT_STREQ(first, "a");
    EXPECT_NE(first, text);  // a token points into the tokenizer's own copy
    EXPECT_STREQ(tokenizer.GetNextToken(), "b");
    EXPECT_STREQ(first, "a");  // earlier tokens stay valid
  }
  EXPECT_STREQ(text, "a,b,c");
}

using msgkit_test::LogCapture;

TEST(StringTokenizerTest, OutOfMemoryLogsAndYieldsNoTokens) {
  LogCapture log;
  // The countdown is armed just before the constructor and back at 0 right after it, so the
  // failure hits the tokenizer's setup and none of the checks.
  SetAllocationFailureCountdown(1);
  StringTokenizer tokenizer("a b c", " ");
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(tokenizer.GetNextToken(), nullptr);
  EXPECT_EQ(tokenizer.Remainder(), nullptr);
  // This has to be an ASSERT, because the next line indexes the first entry. That line compares
  // the whole text, including the path and number in it.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "ERROR--OUT OF MEMORY!  (..\\..\\msgkit\\util/StringTokenizer:38)");
}

}  // namespace
}  // namespace msgkit
