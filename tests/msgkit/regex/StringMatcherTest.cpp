// StringMatcherTest.cpp — wildcard, range, negation and escape tables; fail-closed refusals.
#include "msgkit/regex/StringMatcher.h"

#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Compiles patterns into StringMatcher and checks which texts they accept, in a simple wildcard
// mode and in a raw regular expression mode chosen by a flag. Most tests are tables: a row's
// pattern is compiled into a fresh matcher, then matched, with the row named in the failure trace.
// Compiling returns 0 or -1, and a refused pattern must leave a matcher that accepts nothing.
// Later tests reuse one matcher to show that a new pattern replaces the old state, and cover the
// free functions that escape, unescape and classify pattern characters. The pattern length limit
// and the console log level live outside the matcher, so tests that change them put them back.
struct MatchRow {
  const char* pattern;
  const char* text;
  bool matches;
};

// A pattern that does not compile ends this helper at the ASSERT, so the rows after it go
// unchecked, while a wrong match result is recorded and the loop goes on.
void ExpectMatches(const MatchRow* rows, size_t count, bool isSimple) {
  for (size_t i = 0; i < count; ++i) {
    const MatchRow& row = rows[i];
    SCOPED_TRACE(std::string("pattern '") + row.pattern + "' text '" + row.text + "'");
    StringMatcher matcher;
    ASSERT_EQ(matcher.CompilePattern(row.pattern, isSimple), 0);
    EXPECT_EQ(matcher.MatchesText(row.text), row.matches);
  }
}

// Quiet the refusal lines that the fail-closed tests provoke on purpose.
class QuietLog {
 public:
  // The old level is read in the initialiser list, before the body changes it. Declare the object
  // ahead of the calls it should silence, as it works until the end of its scope.
  QuietLog() : level_(ConsoleLogLevel()) { (void)ChangeConsoleLogLevel(kLogNone); }
  ~QuietLog() { (void)ChangeConsoleLogLevel(level_); }

 private:
  int32_t level_;
};

// Simple patterns are anchored at both ends, so "a*b" refuses "abc" for its trailing "c". A comma
// separates alternatives that are anchored one by one: "x,y*" takes "x" or a text starting with
// "y", but "xy" fits neither.
TEST(StringMatcherTest, WildcardPatternsMatchWholeTexts) {
  const MatchRow rows[] = {
      {"*", "", true},
      {"*", "anything at all", true},
      {"a*b", "ab", true},
      {"a*b", "axyb", true},
      {"a*b", "abc", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"x,y*", "x", true},
      {"x,y*", "y", true},
      {"x,y*", "yes", true},
      {"x,y*", "xy", false},
      {"a.b", "a.b", true},
      {"a.b", "aXb", false},  // the full stop is literal
      {"svproj", "svproj", true},
      {"svproj", "svproj2", false},
      {"svproj", "xsvproj", false},
      {"", "", true},
      {"", "a", false},
      {"[ab]c", "bc", true},  // brackets pass through to the expression
      {"[ab]c", "cc", false},
      {"<1-5", "<1-5", true},  // no closing '>': a wildcard pattern
      {"<1-5", "3", false},
      {"a~b", "a~b", true},  // '~' negates only in front
  };
  ExpectMatches(rows, std::size(rows), true);
}

// The number is read from the front of the text and compared with both bounds, inclusive. "3abc"
// reads as 3 and lies within 1 to 5, while "x3", "-3" and the empty text have no leading digit and
// fail. A missing lower bound is 0 and a missing upper bound means no limit. A huge number must
// not wrap round, or the 23-digit text could fall below 10.
TEST(StringMatcherTest, NumericRangesReadLeadingDigits) {
  const MatchRow rows[] = {
      {"<1-5>", "1", true},
      {"<1-5>", "5", true},
      {"<1-5>", "3abc", true},  // characters after the digits are ignored
      {"<1-5>", "0", false},
      {"<1-5>", "6", false},
      {"<1-5>", "", false},
      {"<1-5>", "x3", false},
      {"<1-5>", "-3", false},
      {"<10->", "10", true},
      {"<10->", "4000000000", true},
      {"<10->", "99999999999999999999999", true},  // past 64 bits: still above 10
      {"<10->", "9", false},
      {"<-7>", "0", true},
      {"<-7>", "7", true},
      {"<-7>", "8", false},
      {"<3-->", "0", false},  // range 3 to 0: nothing
      {"<3-->", "3", false},
      {"<3-->", "2", false},
      {"<0-4294967295>", "4294967295", true},
      {"<5-4294967296>", "4294967296", true},  // bound saturates: unbounded above
      {"<->", "12345", true},
      {"< 2-+4>", "3", true},  // blanks and a sign before a bound are allowed
      {"<4294967295->", "4294967295", true},
      {"<4294967295->", "4294967294", false},
  };
  ExpectMatches(rows, std::size(rows), true);
}

TEST(StringMatcherTest, RangeBoundsAreRecorded) {
  StringMatcher matcher;
  ASSERT_EQ(matcher.CompilePattern("<10->", true), 0);
  EXPECT_EQ(matcher.RangeMin(), 10u);
  EXPECT_EQ(matcher.RangeMax(), 0xFFFFFFFFu);
  ASSERT_EQ(matcher.CompilePattern("<3-->", true), 0);
  EXPECT_EQ(matcher.RangeMin(), 3u);
  EXPECT_EQ(matcher.RangeMax(), 0u);
  ASSERT_EQ(matcher.CompilePattern("abc", true), 0);
  // A plain pattern sets the lower bound to the largest 32-bit value, so the 3 of the previous
  // compile does not survive. The same number is also a legal lower bound, as "<4294967295->"
  // shows.
  EXPECT_EQ(matcher.RangeMin(), 0xFFFFFFFFu);
}

// The tilde is taken off first, and the rest is read as a pattern of its own whose result is
// inverted. "~<1-5>" accepts "abc" because a text without leading digits is outside the range. In
// "~\<1-5>" the backslash still makes the "<" literal, so "3" is accepted and "<1-5>" is not.
TEST(StringMatcherTest, LeadingTildeNegates) {
  const MatchRow rows[] = {
      {"~foo", "bar", true},       {"~foo", "", true},
      {"~foo", "foo", false},      {"~<1-5>", "abc", true},
      {"~<1-5>", "6", true},       {"~<1-5>", "3", false},
      {"~a*", "banana", true},     {"~a*", "apple", false},
      {"~\\<1-5>", "<1-5>", false}, {"~\\<1-5>", "3", true},
  };
  ExpectMatches(rows, std::size(rows), true);
}

// The C++ literals double each backslash: "a\\\\b" is the pattern a\\b, which matches the text
// a\b. An escaped comma no longer separates alternatives, so "x\,y" does not accept "x" alone.
TEST(StringMatcherTest, BackslashEscapesNextCharacter) {
  const MatchRow rows[] = {
      {"\\<1-5>", "<1-5>", true},  // a literal range text
      {"\\<1-5>", "3", false},
      {"ab\\", "ab\\", true},  // a trailing backslash stands for itself
      {"ab\\", "ab", false},
      {"a\\*b", "a*b", true},
      {"a\\*b", "axb", false},
      {"a\\?", "a?", true},
      {"a\\?", "ab", false},
      {"x\\,y", "x,y", true},
      {"x\\,y", "x", false},
      {"\\~a\\*b", "~a*b", true},
      {"a\\\\b", "a\\b", true},
  };
  ExpectMatches(rows, std::size(rows), true);
}

// Here the pattern is searched for anywhere in the text unless it anchors itself. "~an" therefore
// looks for a literal tilde, which "banana" does not contain.
TEST(StringMatcherTest, RegularExpressionModeTakesPatternUnchanged) {
  const MatchRow rows[] = {
      {"^a.c$", "abc", true},
      {"^a.c$", "abcd", false},
      {"an", "banana", true},  // not anchored
      {"~an", "banana", false},  // no negation in this mode
      {"<1-5>", "<1-5>", true},   // no ranges either
      {"<1-5>", "3", false},
      {"a*", "", true},
  };
  ExpectMatches(rows, std::size(rows), false);
}

// A matcher that was never compiled refuses even the empty text, unlike one compiled from the
// empty pattern.
TEST(StringMatcherTest, EmptyMatcherMatchesNothing) {
  StringMatcher matcher;
  EXPECT_FALSE(matcher.MatchesText(""));
  EXPECT_FALSE(matcher.MatchesText("x"));
  EXPECT_FALSE(matcher.MatchesText(nullptr));
  EXPECT_FALSE(matcher.MatchesOnlyItself());
}

TEST(StringMatcherTest, NullTextReadsAsEmpty) {
  StringMatcher matcher("*", true);
  EXPECT_TRUE(matcher.MatchesText(nullptr));
}

// Serves both the refusal and the acceptance table. The pattern is a std::string because some rows
// are built from the length limit, and the short name stands in for it in the trace.
struct RefusedRow {
  const char* name;
  std::string pattern;
  bool isSimple;
};

// Each pattern must be refused, and the matcher must then match nothing, even when the
// pattern was negated ("~" in front would otherwise turn a failure into "everything").
TEST(StringMatcherTest, RefusedPatternsMatchNothing) {
  QuietLog quiet;
  // Both size and nesting count. "a{10001}" is refused for a single count, while
  // "((a{10}){10}){10}" stands for only 1000 copies but has three levels of counted repetition. In
  // "OverLongNegated" the tilde takes the pattern one character past the limit, so it counts
  // towards the length, and a range is held to that limit too.
  const RefusedRow rows[] = {
      {"UnbalancedParenthesisRegex", "a(", false},
      {"UnbalancedBracketSimple", "a[b", true},
      {"NegatedUncompilable", "~a[b", true},
      {"BackReferenceRegex", "(a)\\1", false},
      {"BackReferenceSimple", "(a)\\1", true},
      {"NegatedBackReference", "~(a)\\1", true},
      {"OverLongSimple", std::string(kDefaultMaxPatternLength + 1, 'a'), true},
      {"OverLongNegated", "~" + std::string(kDefaultMaxPatternLength, 'a'), true},
      {"OverLongRange", "<1-" + std::string(kDefaultMaxPatternLength, '5') + ">", true},
      // Each of these runs regcomp for seconds to minutes, or into gigabytes.
      {"NestedRepetitionBlowUp", "((a{255}){255}){255}", false},
      {"NestedRepetitionSimple", "((a{1000}){1000})", true},
      {"PlusOfLargeRepetition", "((a{400}){400})+", false},
      {"RepeatedNestedStars", "((.*)*){30}", false},
      {"RepeatedStackedStars", "(a**){30}", false},
      {"RepeatedEmptyAlternative", "(a|){5000}", false},
      {"RepeatedEmptyGroup", "(){5000}", false},
      {"RepeatedAnchor", "(^){1000}", false},
      {"RepeatedWordBoundary", "(\\b){1000}", false},
      {"StackedPlusOfStar", "(.*)++++++++++++", false},
      {"StackedPlus", "a++++++++++++++++", false},
      {"ThirdLevelRepetition", "((a{10}){10}){10}", false},
      {"OneRepetitionTooMany", "a{10001}", false},
      {"StarsInSimplePattern", "x/((*)*){30}", true},
  };
  for (const RefusedRow& row : rows) {
    SCOPED_TRACE(row.name);
    StringMatcher matcher;
    EXPECT_EQ(matcher.CompilePattern(row.pattern.c_str(), row.isSimple), -1);
    // The texts are chosen to expose a leak: "aa" fits "(a)\1", "3" fits the over-long range, and
    // "xyz" would be accepted if a failed negated pattern were still inverted.
    EXPECT_FALSE(matcher.MatchesText(""));
    EXPECT_FALSE(matcher.MatchesText("a"));
    EXPECT_FALSE(matcher.MatchesText("aa"));
    EXPECT_FALSE(matcher.MatchesText("3"));
    EXPECT_FALSE(matcher.MatchesText("xyz"));
    EXPECT_FALSE(matcher.MatchesOnlyItself());
  }
}

// These rows sit just inside the refusals above, and only the compile result is checked. The
// length limit is inclusive. "(a{50}){50}" makes 2500 copies in two levels and passes, and nested
// stars pass when no counted repetition surrounds them. In "[\\]1" the backslashes belong to the
// bracket, so the 1 after it is no back-reference.
TEST(StringMatcherTest, AcceptsPatternsWithinTheLimits) {
  const RefusedRow rows[] = {
      {"ExactlyMaxLength", std::string(kDefaultMaxPatternLength, 'a'), true},
      {"EscapedDigit", "a\\0", false},  // "\0" is no back-reference
      {"BackslashInsideBracketThenDigit", "[\\\\]1", false},
      {"ModerateRepetition", "(a{50}){50}", false},
      {"LargeSingleRepetition", "a{9000}", false},
      {"DottedQuad", "^([0-9]+\\.){3}[0-9]+$", false},
      {"PlusOfPlus", "(ab+)+c", false},
      {"StackedStars", "a**********", false},
      {"NestedStars", "((((a*)*)*)*)", false},
      {"OptionalAfterRepetition", "(ab){2,5}?", false},
      {"BracesInSimplePattern", "cue{2}", true},
  };
  for (const RefusedRow& row : rows) {
    SCOPED_TRACE(row.name);
    StringMatcher matcher;
    EXPECT_EQ(matcher.CompilePattern(row.pattern.c_str(), row.isSimple), 0);
  }
}

TEST(StringMatcherTest, PatternLengthLimitIsSettable) {
  QuietLog quiet;
  const std::string pattern(2000, 'a');
  StringMatcher matcher;
  EXPECT_EQ(matcher.CompilePattern(pattern.c_str(), true), -1);
  // The limit is read at compile time, so the existing matcher now accepts the 2000 characters it
  // has just refused.
  SetMaxPatternLength(4096);
  EXPECT_EQ(matcher.CompilePattern(pattern.c_str(), true), 0);
  EXPECT_TRUE(matcher.MatchesText(pattern.c_str()));
  SetMaxPatternLength(8);
  EXPECT_EQ(matcher.CompilePattern("123456789", true), -1);
  // The checks before this are EXPECTs, which do not leave the test on failure, so the reset is
  // reached and later tests see the default limit.
  SetMaxPatternLength(0);  // back to the default
  EXPECT_EQ(MaxPatternLength(), kDefaultMaxPatternLength);
  EXPECT_EQ(matcher.CompilePattern("123456789", true), 0);
}

TEST(StringMatcherTest, RecompilingReplacesPatternFlagsAndRange) {
  StringMatcher matcher;
  ASSERT_EQ(matcher.CompilePattern("~<1-5>", true), 0);
  EXPECT_TRUE(matcher.IsNegated());
  ASSERT_EQ(matcher.CompilePattern("abc", true), 0);
  // Needed beside the two matches below: a leftover "~<1-5>" would also accept "abc" and refuse
  // "3".
  EXPECT_FALSE(matcher.IsNegated());
  EXPECT_TRUE(matcher.MatchesText("abc"));
  EXPECT_FALSE(matcher.MatchesText("3"));
  EXPECT_STREQ(matcher.PatternText().Cstr(), "abc");

  // After a refusal the previous expression is gone too.
  EXPECT_EQ(matcher.CompilePattern("a(", false), -1);
  EXPECT_FALSE(matcher.MatchesText("abc"));
  // The refused text is still stored, so PatternText() does not tell whether the pattern compiled.
  EXPECT_STREQ(matcher.PatternText().Cstr(), "a(");
}

// True promises that the pattern accepts its own text and nothing else, but false promises
// nothing. "a-b" gives false merely because "-" counts as special, and "a<b>" gives true because
// "<" is special only in front.
TEST(StringMatcherTest, MatchesOnlyItselfForPlainNames) {
  struct Row {
    const char* pattern;
    bool onlyItself;
  };
  const Row rows[] = {
      {"default", true}, {"a.b", true},    {"my cue #3", true}, {"a<b>", true},
      {"a*", false},     {"~a", false},    {"<1-5>", false},    {"a-b", false},
      {"x,y", false},    {"\\<1-5>", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    StringMatcher matcher;
    ASSERT_EQ(matcher.CompilePattern(row.pattern, true), 0);
    EXPECT_EQ(matcher.MatchesOnlyItself(), row.onlyItself);
    if (row.onlyItself) {
      EXPECT_TRUE(matcher.MatchesText(row.pattern));
    }
  }
}

// A path clause is matched where it lies in the whole path: only `length` characters count.
TEST(StringMatcherTest, ClausesMatchInPlaceByTheirLength) {
  struct Row {
    const char* pattern;
    const char* text;
    uint32_t length;
    bool matches;
  };
  // The match must cover exactly `length` characters. With length 5 the text is "svpro", which is
  // too short for "svproj", and with 7 it is "svprojx", which is too long. Length 0 is an empty
  // text whatever follows in memory. The row with bytes of no character set requires that "*" does
  // not depend on valid multibyte text.
  const Row rows[] = {
      {"svproj", "svproj/default", 6, true},
      {"svproj", "svproj/default", 5, false},   // a prefix of the name
      {"svproj", "svprojx/default", 7, false},  // the name plus one
      {"svproj", "SVPROJ", 6, false},           // case counts
      {"", "a/b", 0, true},
      {"", "a/b", 1, false},
      {"*", "a/b", 0, true},
      {"*", "\xC3\x28\xFF/b", 3, true},  // bytes of no character set
      {"~*", "abc", 3, false},
      {"a*", "ab/c", 1, true},
      {"a*", "ba/c", 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("pattern '") + row.pattern + "' length " + std::to_string(row.length));
    StringMatcher matcher;
    ASSERT_EQ(matcher.CompilePattern(row.pattern, true), 0);
    EXPECT_EQ(matcher.MatchesText(row.text, row.length), row.matches);
  }
}

TEST(StringMatcherTest, SpecialCharactersDependOnPosition) {
  const char always[] = "$()*+,-:=?[]\\^{}|";
  for (const char* p = always; *p != '\0'; ++p) {
    SCOPED_TRACE(std::string(1, *p));
    EXPECT_TRUE(IsPatternSpecialCharacter(*p, true));
    EXPECT_TRUE(IsPatternSpecialCharacter(*p, false));
  }
  // These two have a meaning only as the first character, where they open a range or negate, so
  // the second argument decides.
  for (char c : {'<', '~'}) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_TRUE(IsPatternSpecialCharacter(c, true));
    EXPECT_FALSE(IsPatternSpecialCharacter(c, false));
  }
  for (char c : {'.', '!', '#', '>', 'a', 'Z', '0', ' ', '/', '\x7f', '\x80', '\xff'}) {
    // Where char is signed, '\x80' would print as -128; going through unsigned char gives 128.
    SCOPED_TRACE(int(static_cast<unsigned char>(c)));
    EXPECT_FALSE(IsPatternSpecialCharacter(c, true));
    EXPECT_FALSE(IsPatternSpecialCharacter(c, false));
  }
  EXPECT_FALSE(ContainsWildcardCharacters("a.b"));
  EXPECT_FALSE(ContainsWildcardCharacters("a<b~"));
  EXPECT_TRUE(ContainsWildcardCharacters("<b"));
  EXPECT_TRUE(ContainsWildcardCharacters("~b"));
  EXPECT_TRUE(ContainsWildcardCharacters("ab*"));
  EXPECT_FALSE(ContainsWildcardCharacters(""));
  EXPECT_FALSE(ContainsWildcardCharacters(nullptr));
}

// A null list selects the built-in special characters with their position rule, while a given list
// replaces them: "/ " escapes slashes and blanks, and an empty list escapes nothing. Removing the
// escapes must restore the input.
TEST(StringMatcherTest, EscapingAndRemovingEscapes) {
  struct Row {
    const char* input;
    const char* charsToEscape;
    const char* escaped;
  };
  const Row rows[] = {
      {"~a*b", nullptr, "\\~a\\*b"},
      {"a~b<", nullptr, "a~b<"},  // only the first character's '<' and '~' are special
      {"<1-5>", nullptr, "\\<1\\-5>"},
      {"a.b", nullptr, "a.b"},
      {"a\\b", nullptr, "a\\\\b"},
      {"a/b c", "/ ", "a\\/b\\ c"},
      {"a*b", "", "a*b"},
      {"", nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    String text(row.input);
    ASSERT_EQ(EscapePatternCharacters(text, row.charsToEscape), 0);
    EXPECT_STREQ(text.Cstr(), row.escaped);
    ASSERT_EQ(RemovePatternEscapes(text), 0);
    EXPECT_STREQ(text.Cstr(), row.input);
  }
  // Escapes are removed in pairs from the left: a\\\* becomes a\*, since the first pair yields a
  // backslash and the second a star.
  String doubled("a\\\\\\*");
  ASSERT_EQ(RemovePatternEscapes(doubled), 0);
  EXPECT_STREQ(doubled.Cstr(), "a\\*");
  // A lone trailing backslash is dropped here, whereas the matcher takes it as a literal
  // character.
  String trailing("ab\\");
  ASSERT_EQ(RemovePatternEscapes(trailing), 0);
  EXPECT_STREQ(trailing.Cstr(), "ab");
}

TEST(StringMatcherTest, EscapedNameMatchesOnlyItself) {
  const char* names[] = {"~weird*name?", "<1-5>", "a,b", "x[y]z", "back\\slash"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    String pattern(name);
    ASSERT_EQ(EscapePatternCharacters(pattern), 0);
    StringMatcher matcher;
    ASSERT_EQ(matcher.CompilePattern(pattern, true), 0);
    EXPECT_TRUE(matcher.MatchesText(name));
    // Without escaping, "<1-5>" would accept "1" as a number in range and "a,b" would accept "a"
    // as its first alternative.
    EXPECT_FALSE(matcher.MatchesText("1"));
    EXPECT_FALSE(matcher.MatchesText("a"));
  }
}

// Each letter becomes a bracket of both cases with its own case first, and the result tells
// whether a letter was replaced.
TEST(StringMatcherTest, CaseInsensitiveForm) {
  struct Row {
    const char* input;
    const char* output;
    bool changed;
  };
  const Row rows[] = {
      {"ab1", "[aA][bB]1", true},
      {"12", "12", false},
      {"", "", false},
      {"Z*", "[Zz]*", true},
      {"[a]", "[[aA]]", true},  // letters inside brackets are converted too
      {"\\n", "\\[nN]", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    String text(row.input);
    EXPECT_EQ(MakePatternCaseInsensitive(text), row.changed);
    EXPECT_STREQ(text.Cstr(), row.output);
  }
  // The pattern becomes "[cC][uU][eE]*". Simple mode passes brackets through and the star stays a
  // wildcard, so "CUE 12" fits, while "Clue" fails at its second letter.
  String pattern("cue*");
  ASSERT_TRUE(MakePatternCaseInsensitive(pattern));
  StringMatcher matcher;
  ASSERT_EQ(matcher.CompilePattern(pattern, true), 0);
  EXPECT_TRUE(matcher.MatchesText("CUE 12"));
  EXPECT_TRUE(matcher.MatchesText("Cue"));
  EXPECT_FALSE(matcher.MatchesText("Clue"));
}

TEST(StringMatcherTest, PooledMatcherKeepsLastPatternUntilRecompiled) {
  // Kept only to compare addresses. It is not dereferenced after the inner scope has given up its
  // reference.
  StringMatcher* first = nullptr;
  {
    StringMatcherRef ref = ObtainStringMatcher();
    ASSERT_TRUE(ref.IsValid());
    ASSERT_EQ(ref->CompilePattern("a*", true), 0);
    first = ref.GetItem();
  }
  StringMatcherRef again = ObtainStringMatcher();
  ASSERT_TRUE(again.IsValid());
  // The pool may hand out a different object, so the old pattern is checked only when the same one
  // comes back. A user of a pooled matcher must compile before matching, or the previous user's
  // pattern may still answer.
  if (again.GetItem() == first) {
    EXPECT_TRUE(again->MatchesText("abc"));
  }
  ASSERT_EQ(again->CompilePattern("b", true), 0);
  EXPECT_FALSE(again->MatchesText("abc"));
  EXPECT_TRUE(again->MatchesText("b"));
}

}  // namespace
}  // namespace msgkit
