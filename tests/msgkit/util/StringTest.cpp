// StringTest.cpp — String storage, editing, searching, comparing, hashing and flattening.
#include "msgkit/util/String.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::LogCapture;

// The flattened form of a String, as bytes.
std::vector<uint8_t> StringBytes(const String& s) {
  // Flatten is given no size, so the buffer must already have FlattenedSize bytes, which includes
  // the closing zero: "hi" needs 3.
  std::vector<uint8_t> bytes(s.FlattenedSize());
  s.Flatten(bytes.data());
  return bytes;
}

TEST(StringTest, NullEmptyAndDefaultStringsAreEmpty) {
  const String fromNull(nullptr);
  const String fromEmpty("");
  const String byDefault;
  for (const String* s : {&fromNull, &fromEmpty, &byDefault}) {
    EXPECT_EQ(s->Length(), 0u);
    EXPECT_STREQ(s->Cstr(), "");
    EXPECT_EQ(s->FlattenedSize(), 1u);
    // The braces make a vector holding a single zero byte; with parentheses it would be a vector
    // of no bytes.
    EXPECT_EQ(StringBytes(*s), std::vector<uint8_t>{0});
    EXPECT_EQ(s->HashCode(), 0u);
  }
  EXPECT_TRUE(fromNull == byDefault);
  EXPECT_TRUE(fromEmpty == "");
}

TEST(StringTest, ConstructionStopsAtZeroOrMaximumLength) {
  // With a character pointer the number is a maximum length, while with a String, as below, a
  // single number is the position to start from.
  EXPECT_STREQ(String("abcdef", 3).Cstr(), "abc");
  EXPECT_STREQ(String("ab\0cd", 5).Cstr(), "ab");
  EXPECT_EQ(String("abc", 0).Length(), 0u);
  const String source("hello world");
  EXPECT_STREQ(String(source, 6).Cstr(), "world");
  // The range runs from the first position up to, not including, the second: positions 2 and 3 of
  // "hello world" are "ll". An end past the text is clipped to its length, and a start beyond the
  // end gives an empty String.
  EXPECT_STREQ(String(source, 2, 4).Cstr(), "ll");
  EXPECT_STREQ(String(source, 4, 99).Cstr(), "o world");
  EXPECT_EQ(String(source, 9, 3).Length(), 0u);
}

// AllocatedSize counts the terminator, so 8 bytes hold 7 characters and 12 hold 11. The exact
// figures pin the growth policy: changing it means changing them.
TEST(StringTest, ShortTextsStayInlineAndGrowthDoubles) {
  String s("abcdefg");  // 7 characters fill the inline buffer
  EXPECT_EQ(s.AllocatedSize(), 8u);
  ASSERT_EQ(s.AppendChar('h'), 0);  // asks for 9 bytes, gets twice that
  EXPECT_EQ(s.AllocatedSize(), 18u);
  EXPECT_STREQ(s.Cstr(), "abcdefgh");

  String fresh;
  ASSERT_EQ(fresh.AssignChars("hello world"), 0);  // 11 characters, no buffer yet: exact
  EXPECT_EQ(fresh.AllocatedSize(), 12u);

  ASSERT_EQ(fresh.AssignChars("x"), 0);  // buffers never shrink
  EXPECT_EQ(fresh.AllocatedSize(), 12u);
  EXPECT_STREQ(fresh.Cstr(), "x");
  ASSERT_EQ(fresh.AssignChars("yz!", 2), 0);  // short enough to sit inline, but the block stays
  EXPECT_EQ(fresh.AllocatedSize(), 12u);
  EXPECT_STREQ(fresh.Cstr(), "yz");
}

TEST(StringTest, AppendingItselfOrItsOwnCharactersIsSafe) {
  String shortText("ab");
  // The text grows over its own terminator, so the length to copy has to be known before the first
  // byte is written. The result needs 5 bytes and stays inline.
  ASSERT_EQ(shortText.AppendString(shortText), 0);
  EXPECT_STREQ(shortText.Cstr(), "abab");

  // Long enough that the append moves the text to a new block mid-copy.
  String longText("0123456789abcdef");
  // The 32 characters need 33 bytes, more than the block has. The old block is also the source, so
  // its characters must be copied before it is given up.
  ASSERT_EQ(longText.AppendString(longText), 0);
  EXPECT_STREQ(longText.Cstr(), "0123456789abcdef0123456789abcdef");

  String tail("abcdefg");
  // The result needs 7 + 3 + 1 = 11 bytes and leaves the inline buffer, while the argument still
  // points into that buffer.
  ASSERT_EQ(tail.AppendChars(tail.Cstr() + 4), 0);  // "efg" from its own inline buffer
  EXPECT_STREQ(tail.Cstr(), "abcdefgefg");

  String inlineText("abcdefg");
  // Source positions 2 to 4 and destination positions 0 to 2 overlap at 2, so the copy has to cope
  // with overlapping bytes.
  ASSERT_EQ(inlineText.AssignChars(inlineText.Cstr() + 2, 3), 0);  // from its own inline buffer
  EXPECT_STREQ(inlineText.Cstr(), "cde");
  // The 7 is only a maximum: the copy ends at the terminator after "cde" and does not pick up what
  // is left of the older, longer text.
  ASSERT_EQ(inlineText.AssignChars(inlineText.Cstr(), 7), 0);  // onto itself
  EXPECT_STREQ(inlineText.Cstr(), "cde");

  String assigned("hello world");
  // Source and destination are the same heap block; "world" moves to its front. The next assign
  // then takes positions 1 and 2 of that text, "or".
  ASSERT_EQ(assigned.AssignChars(assigned.Cstr() + 6), 0);
  EXPECT_STREQ(assigned.Cstr(), "world");
  ASSERT_EQ(assigned.AssignSubstring(assigned, 1, 3), 0);
  EXPECT_STREQ(assigned.Cstr(), "or");
}

// A measured assign takes exactly the characters given, never looking past them for a
// terminator, whatever the String held before and wherever the characters are.
TEST(StringTest, MeasuredAssignTakesExactlyTheCharactersGiven) {
  // There is no zero byte in this array. The rows take 14 of its 15 characters, so an 'X' in the
  // result would mean one character too many.
  const char unterminated[] = {'d', 'e', 'f', 'a', 'u', 'l', 't', '/', 'c', 'u', 'e', 's', '/', '1', 'X'};
  const struct {
    const char* name;
    const char* before;
    const char* text;  // null: the String's own text
    uint32_t offset;
    uint32_t length;
    const char* after;
  } rows[] = {
      {"NothingIntoEmpty", "", "abc", 0, 0, ""},
      {"ShortIntoLong", "svproj/default/cues/1/0", "abcdefgh", 0, 3, "abc"},
      {"LongIntoShort", "ab", unterminated, 0, 14, "default/cues/1"},
      {"LongIntoLong", "0123456789abcdefghij", unterminated, 0, 14, "default/cues/1"},
      {"FromItsOwnInlineBytes", "abcdefg", nullptr, 2, 3, "cde"},
      {"FromItsOwnBlock", "svproj/default/cues/1/0", nullptr, 7, 16, "default/cues/1/0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    String s(row.before);
    // Worked out after s is built, because a null text stands for the String's own characters. In
    // the last row offset 7 skips "svproj/" and the 16 characters left are moved within the block
    // they already occupy.
    const char* text = (row.text != nullptr ? row.text : s.Cstr()) + row.offset;
    ASSERT_EQ(s.AssignMeasuredChars(text, row.length), 0);
    EXPECT_STREQ(s.Cstr(), row.after);
    EXPECT_EQ(s.Length(), strlen(row.after));
    // The hash is compared with that of a freshly built String, so characters left over from the
    // earlier text must not count.
    EXPECT_EQ(s.HashCode(), String(row.after).HashCode());
  }
}

TEST(StringTest, PrependsInPlaceWhereThereIsRoom) {
  struct Row {
    const char* name;
    const char* text;
    const char* prefix;
    const char* joined;
  };
  // The rows differ in where the result fits. "cdab" needs 5 bytes and stays inline, while
  // "efghabcd" needs 9 and must move to a heap block. In the last row the prefix is longer than
  // the text it pushes up.
  const Row rows[] = {
      {"OntoEmpty", "", "svproj/", "svproj/"},
      {"NothingBefore", "abc", "", "abc"},
      {"WithinTheInlineBytes", "ab", "cd", "cdab"},
      {"OutOfTheInlineBytes", "abcd", "efgh", "efghabcd"},
      {"LongerThanTheText", "x", "0123456789abcdef", "0123456789abcdefx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    String s(row.text);
    ASSERT_EQ(s.PrependChars(row.prefix), 0);
    EXPECT_STREQ(s.Cstr(), row.joined);
    EXPECT_EQ(s.Length(), strlen(row.joined));
  }

  // A buffer that held a longer text takes the prefix without a new block.
  String refilled("svproj/default/cues/1/0");
  ASSERT_EQ(refilled.AssignChars("default/cues/1/0"), 0);
  // Read after the assign and before the prepend, so the comparison below covers the prepend
  // alone.
  const char* block = refilled.Cstr();
  ASSERT_EQ(refilled.PrependChars("svproj/"), 0);
  EXPECT_STREQ(refilled.Cstr(), "svproj/default/cues/1/0");
  EXPECT_EQ(refilled.Cstr(), block);

  // Its own characters as the prefix.
  String own("abcdefghijklmnop");
  // The prefix is the very text that has to move up to make room, and the 33 bytes needed also
  // force a new block.
  ASSERT_EQ(own.PrependChars(own), 0);
  EXPECT_STREQ(own.Cstr(), "abcdefghijklmnopabcdefghijklmnop");

  LogCapture log;
  String full("short");
  // A countdown of 1 makes the next allocation fail, and 0 switches the failing off. The prefix is
  // too long for the inline buffer, so the prepend has to allocate and meets the failure.
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(full.PrependChars("a prefix that needs a heap block "), -1);
  SetAllocationFailureCountdown(0);
  EXPECT_STREQ(full.Cstr(), "short");
  EXPECT_EQ(log.lines.size(), 1u);  // the failure is logged once
}

// Dropping a prefix again leaves the rest in the same buffer, terminated, and measured.
TEST(StringTest, RemovesFirstCharsInPlace) {
  const struct {
    const char* name;
    const char* text;
    uint32_t count;
    const char* rest;
  } rows[] = {
      {"None", "abc", 0, "abc"},
      {"WithinTheInlineBytes", "abcdef", 2, "cdef"},
      {"FromAHeapBlock", "svproj/default/cues/1/0", 7, "default/cues/1/0"},
      {"AllOfThem", "abc", 3, ""},
      {"MoreThanThereAre", "abc", 9, ""},
      {"OfAnEmptyText", "", 1, ""},
  };
  // A count larger than the text removes what there is: taking 9 characters from "abc" leaves an
  // empty String, not a wrapped-around length.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    String s(row.text);
    const char* block = s.Cstr();
    s.RemoveFirstChars(row.count);
    EXPECT_STREQ(s.Cstr(), row.rest);
    EXPECT_EQ(s.Length(), strlen(row.rest));
    // The buffer still has its old size and may hold old bytes past the new end; equality with a
    // freshly built String shows that they are ignored.
    EXPECT_TRUE(s == String(row.rest));
    // The characters shift down inside their buffer, so its address must not change. The row that
    // starts empty has no stored text to keep in place.
    if (row.text[0] != '\0') EXPECT_EQ(s.Cstr(), block);
  }
}

TEST(StringTest, AppendsNumbersAndWords) {
  String s;
  ASSERT_EQ(s.AppendInteger(-42), 0);
  ASSERT_EQ(s.AppendChar(' '), 0);
  // Floats are appended with two decimals, so 3.14159 becomes "3.14".
  ASSERT_EQ(s.AppendFloat(3.14159f), 0);
  ASSERT_EQ(s.AppendChar(' '), 0);
  ASSERT_EQ(s.AppendBool(true), 0);
  ASSERT_EQ(s.AppendBool(false), 0);
  // Null counts as an empty text: nothing is added and the call still succeeds.
  ASSERT_EQ(s.AppendChars(nullptr), 0);
  EXPECT_STREQ(s.Cstr(), "-42 3.14 truefalse");
  // A zero byte always ends the text, so appending one changes nothing.
  ASSERT_EQ(s.AppendChar('\0'), 0);
  EXPECT_EQ(s.Length(), strlen("-42 3.14 truefalse"));
}

struct FillCase {
  const char* name;
  const char* text;
  const char* value;
  const char* expected;
};

// Which placeholder is filled depends on its number, not its position: "%2 then %1" gives "%2 then
// a". Every occurrence of that number is replaced, and the match is purely textual, so filling %1
// also changes the start of %10 and leaves "x0". With several arguments the calls are chained,
// each filling the lowest number still left, as the first two rows show.
TEST(StringTest, FillArgumentFillsTheLowestPlaceholder) {
  const FillCase kCases[] = {
      {"FirstOfTwo", "Connecting to %1%2", "host", "Connecting to host%2"},
      {"SecondAfterFirst", "Connecting to host%2", ":5", "Connecting to host:5"},
      {"NoPlaceholder", "plain text", "x", "plain text"},
      {"PrefixOfLargerNumber", "%1 and %10", "x", "x and x0"},
      {"LowestNotFirst", "%2 then %1", "a", "%2 then a"},
      {"EveryOccurrence", "%3-%3", "z", "z-z"},
      {"PercentWithoutDigit", "100% %1", "v", "100% v"},
      {"TrailingPercent", "50%", "v", "50%"},
      {"LeadingZeroNeverMatches", "%01", "v", "%01"},
      {"HugeNumberSaturates", "%99999999999999999999999 %7", "v", "%99999999999999999999999 v"},
      {"EmptyValue", "[%1]", "", "[]"},
      {"EmptyText", "", "v", ""},
  };
  for (const FillCase& row : kCases) {
    // In the row with the huge number, an overflowing parse could wrap to something below 7 and
    // pick the wrong placeholder. Saturating keeps it the larger one, so %7 is filled.
    SCOPED_TRACE(row.name);
    // FillArgument returns a new String, and a further call scans that whole result. A value that
    // itself contains something like "%1" would therefore be taken for a placeholder by the next
    // call.
    EXPECT_STREQ(String(row.text).FillArgument(row.value).Cstr(), row.expected);
    EXPECT_STREQ(String(row.text).FillArgument(String(row.value)).Cstr(), row.expected);
  }
}

TEST(StringTest, FillArgumentPrintsNumbersWithTheirFormats) {
  const String text("<%1>");
  EXPECT_STREQ(text.FillArgument(int32_t(-5)).Cstr(), "<-5>");
  EXPECT_STREQ(text.FillArgument(int32_t(-5), "%li").Cstr(), "<-5>");  // long is 64-bit here
  // 4000000000 is above the largest int32, 2147483647, so printing it as a signed 32-bit number
  // would give a negative one.
  EXPECT_STREQ(text.FillArgument(uint32_t(4000000000u)).Cstr(), "<4000000000>");
  EXPECT_STREQ(text.FillArgument(int64_t(-9000000000)).Cstr(), "<-9000000000>");
  EXPECT_STREQ(text.FillArgument(uint64_t(18446744073709551615u)).Cstr(),
               "<18446744073709551615>");
  // The 8-bit types must print as numbers; taken as characters, -1 and 200 would come out as
  // single bytes.
  EXPECT_STREQ(text.FillArgument(int8_t(-1)).Cstr(), "<-1>");
  EXPECT_STREQ(text.FillArgument(uint8_t(200)).Cstr(), "<200>");
  EXPECT_STREQ(text.FillArgument(int16_t(-300)).Cstr(), "<-300>");
  EXPECT_STREQ(text.FillArgument(uint16_t(65535)).Cstr(), "<65535>");
  EXPECT_STREQ(text.FillArgument(2.5).Cstr(), "<2.500000>");
  EXPECT_STREQ(text.FillArgument(2.5, "%.1f").Cstr(), "<2.5>");
  EXPECT_STREQ(text.FillArgument(int32_t(42), "%05li").Cstr(), "<00042>");
  EXPECT_STREQ(text.FillArgument(int32_t(255), "0x%lX").Cstr(), "<0xFF>");
  // A doubled percent sign is plain text and not a second conversion, so this format still has
  // exactly one and is accepted.
  EXPECT_STREQ(text.FillArgument(int32_t(7), "%li%%").Cstr(), "<7%>");
  // As C promotes it: an int8 of -1 printed unsigned is the int's bit pattern.
  EXPECT_STREQ(text.FillArgument(int8_t(-1), "%u").Cstr(), "<4294967295>");
}

TEST(StringTest, FillArgumentFallsBackOnUnusableFormats) {
  // Each format would read an argument that was never passed, or the wrong kind.
  // Widths and precisions past three digits would have the C library allocate for them
  // (gigabytes for "%.4444000000g"), whatever the text keeps.
  const char* const kBadFormats[] = {"%s", "%li %li", "%*li", "%n", "%f", "no conversion",
                                     "%", nullptr, "%2147483647li", "%.99999li"};
  const String text("<%1>");
  // A refused format gives the result of the default one, and the caller is told nothing. "%*li"
  // is refused because the star takes its width from an extra argument, and "no conversion"
  // because the value would not appear at all.
  for (const char* format : kBadFormats) {
    SCOPED_TRACE(format != nullptr ? format : "null");
    EXPECT_STREQ(text.FillArgument(int32_t(12), format).Cstr(), "<12>");
  }
  EXPECT_STREQ(text.FillArgument(1.0, "%d").Cstr(), "<1.000000>");
  // The whole format is dropped, width included: keeping the 21 would have padded the result with
  // blanks.
  EXPECT_STREQ(text.FillArgument(0.5, "% 21.4444000000g").Cstr(), "<0.500000>");
  // The result "0.500" is already 5 characters wide, so the width adds no blanks.
  EXPECT_STREQ(text.FillArgument(0.5, "%5.3f").Cstr(), "<0.500>");  // three digits are fine
}

// The count is the number of replacements made, or -1 when the call is refused or fails.
struct ReplaceCase {
  const char* name;
  const char* text;
  const char* search;
  const char* replacement;
  int32_t count;
  const char* expected;
};

TEST(StringTest, ReplaceOccurrencesReplacesNonOverlappingMatches) {
  const ReplaceCase kCases[] = {
      {"ShorterReplacement", "aaaa", "aa", "b", 2, "bb"},
      {"LongerReplacement", "aXa", "a", "aa", 2, "aaXaa"},
      {"EmptySearchRefused", "abc", "", "x", -1, "abc"},
      {"SameTextCountsOnly", "abab", "ab", "ab", 2, "abab"},
      {"NothingFoundLonger", "abc", "x", "yyy", 0, "abc"},
      {"NothingFoundShorter", "abc", "xy", "z", 0, "abc"},
      {"RemoveAll", "abab", "ab", "", 2, ""},
      {"EqualLength", "a.b.c", ".", "/", 2, "a/b/c"},
      {"OverlapNotCounted", "aaa", "aa", "X", 1, "Xa"},
      {"GrowsPastInline", "%1%1%1", "%1", "value", 3, "valuevaluevalue"},
  };
  // Matching runs from the left and goes on after each match: in "aaa" the match at 0 leaves a
  // single 'a', giving "Xa" and a count of 1. Inserted text is not searched again, or replacing
  // "a" by "aa" would not end. In the growing row the length goes from 6 to 6 + 3 * (5 - 2) = 15,
  // which no longer fits inline.
  for (const ReplaceCase& row : kCases) {
    SCOPED_TRACE(row.name);
    String s(row.text);
    EXPECT_EQ(s.ReplaceOccurrences(row.search, row.replacement), row.count);
    EXPECT_STREQ(s.Cstr(), row.expected);
    EXPECT_EQ(s.Length(), strlen(row.expected));
  }
}

TEST(StringTest, ReplaceOccurrencesWithItselfAsArgument) {
  String s("abc");
  // The search text is the very text being overwritten, so its characters and length must not be
  // read back from the changed String.
  EXPECT_EQ(s.ReplaceOccurrences(s, "xyzw"), 1);
  EXPECT_STREQ(s.Cstr(), "xyzw");
  String t("ab");
  // The replacement has to be the old text "ab": the 'a' before the match stays and "ab" takes the
  // place of 'b', giving "aab".
  EXPECT_EQ(t.ReplaceOccurrences("b", t), 1);
  EXPECT_STREQ(t.Cstr(), "aab");
}

TEST(StringTest, OutOfMemoryIsAStatusAndKeepsTheText) {
  LogCapture log;
  String s("short");
  // The injected failure strikes once and then disarms itself, so it is set again before each call
  // that should fail. The call must really allocate: here 5 + 20 characters do not fit inline.
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(s.AppendChars(" and now much longer"), -1);
  EXPECT_STREQ(s.Cstr(), "short");
  // Fatal, because the next line reads the first entry and must not do so on an empty list.
  ASSERT_EQ(log.lines.size(), 1u);
  // Searching backwards from position 0 can match only there, so this tests the beginning of the
  // line and leaves the rest open.
  EXPECT_EQ(log.lines[0].rfind("ERROR--OUT OF MEMORY!  (", 0), 0u) << log.lines[0];

  SetAllocationFailureCountdown(1);
  EXPECT_EQ(s.AssignChars("a text that needs a heap block"), -1);
  EXPECT_STREQ(s.Cstr(), "short");

  SetAllocationFailureCountdown(1);
  // The same -1 is also the answer to an empty search text, so the result alone does not tell the
  // two causes apart.
  EXPECT_EQ(s.ReplaceOccurrences("o", "ooooooooooooooooo"), -1);
  EXPECT_STREQ(s.Cstr(), "short");

  String big("0123456789");
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(big.EnsureCapacity(100), -1);
  EXPECT_STREQ(big.Cstr(), "0123456789");
  EXPECT_EQ(big.AllocatedSize(), 11u);

  // Copies that cannot get a buffer come back empty.
  SetAllocationFailureCountdown(1);
  // These methods return a String and have no status to give, so an empty result is the sign of
  // failure. A caller can't tell it from a text that is really empty.
  EXPECT_EQ(big.AppendedCopy("abc").Length(), 0u);
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(big.FillArgument("x").Length(), 0u);
  SetAllocationFailureCountdown(0);
  // One line for each of the calls above that failed: append, assign, replace, capacity, copy and
  // fill.
  EXPECT_EQ(log.lines.size(), 6u);  // each failure logged once
}

struct SearchCase {
  const char* name;
  int32_t actual;
  int32_t expected;
};

TEST(StringTest, SearchesReturnPositionsOrMinusOne) {
  const String abc("abc");
  const String abcabc("abcabc");
  const String empty;
  // The searches from the end read their start in opposite ways. For LastIndexOfChar it is a lower
  // bound: the last 'a' of "abcabc" is at 3, so starting at 4 finds nothing. FindLastFrom looks
  // backwards from it: "bc" from 3 finds position 1, not 4. An empty needle is found at the last
  // character, 2 in "abc", whatever the start, and an empty text gives -1.
  const SearchCase kCases[] = {
      {"IndexOfCharFirst", abcabc.IndexOfChar('b'), 1},
      {"IndexOfCharFromStart", abcabc.IndexOfChar('b', 2), 4},
      {"IndexOfCharStartPastEnd", abcabc.IndexOfChar('a', 6), -1},
      {"IndexOfCharAbsent", abc.IndexOfChar('z'), -1},
      {"LastIndexOfChar", abcabc.LastIndexOfChar('a'), 3},
      {"LastIndexOfCharBeforeStart", abcabc.LastIndexOfChar('a', 4), -1},
      {"LastIndexOfCharStartPastEnd", abc.LastIndexOfChar('a', 3), -1},
      {"FindText", abcabc.FindText("ca"), 2},
      {"FindTextFromStart", abcabc.FindText("bc", 2), 4},
      {"FindTextEmptyAtStart", abcabc.FindText("", 3), 3},
      {"FindTextStartPastEnd", abc.FindText("", 3), -1},
      {"FindTextInEmpty", empty.FindText(""), -1},
      {"FindTextAbsent", abc.FindText("abd"), -1},
      {"FindTextString", abcabc.FindText(String("cab")), 2},
      {"FindLastFromEmptyNeedle", abc.FindLastFrom("", 0), 2},
      {"FindLastFromEmptyNeedleLargeStart", abc.FindLastFrom("", 100), 2},
      {"FindLastFromEmptyOnEmpty", empty.FindLastFrom("", 0), -1},
      {"FindLastFromStart", abcabc.FindLastFrom("bc", 3), 1},
      {"FindLastFromNoRoomAfterStart", abcabc.FindLastFrom("bc", 5), 4},
      {"FindLastFromStartPastEnd", abcabc.FindLastFrom("a", 6), -1},
      {"FindLastFromNeedlePastEnd", abc.FindLastFrom("cd", 2), -1},
      {"FindLastLonger", abc.FindLast("abcd"), -1},
      {"FindLast", abcabc.FindLast("abc"), 3},
      {"FindLastTextFound", abcabc.FindLastText("bc"), 4},
      {"FindLastTextLonger", abcabc.FindLastText("abcabcd"), -1},
      {"FindLastTextNull", abc.FindLastText(nullptr), 2},
      {"CountCharacter", int32_t(abcabc.CountCharacter('c')), 2},
      {"CountOccurrencesNonOverlapping", int32_t(String("aaaa").CountOccurrences("aa")), 2},
      {"CountOccurrencesEmpty", int32_t(abc.CountOccurrences("")), 0},
      {"IndexOfIgnoreCase", String("xYz").IndexOfIgnoreCase('y'), 1},
      {"IndexOfIgnoreCaseEmpty", empty.IndexOfIgnoreCase('a'), -1},
      {"FindTextIgnoreCase", String("Hello World").FindTextIgnoreCase("WORLD"), 6},
      {"FindTextIgnoreCaseAbsent", String("Hello").FindTextIgnoreCase("helloo"), -1},
  };
  // The searches have all run by now, while the table was being filled, so a crash in one of them
  // would come without a row name.
  for (const SearchCase& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.actual, row.expected);
  }
}

struct CopyCase {
  const char* name;
  // Held by value, because many rows are built from temporary Strings that are gone once the table
  // is complete.
  String actual;
  const char* expected;
};

TEST(StringTest, CopiesLeaveTheSourceAndClipRanges) {
  const String path("dir/sub/file");
  const String abc("abc");
  // GetRangeBeforeText searches from its start position: from 4 the slash at 3 is passed over and
  // the one at 7 ends the range. SubstringAfterLast returns the whole text if the marker is
  // absent. An empty or null marker counts as found at the last character, so "abc" gives "c". In
  // PaddedCopy, false pads on the left: 5 - 2 = 3 zeros before "42".
  const CopyCase kCases[] = {
      {"Substring", path.Substring(4), "sub/file"},
      {"SubstringPastEnd", path.Substring(40), ""},
      {"GetRange", path.GetRange(4, 7), "sub"},
      {"GetRangeClipped", path.GetRange(8, 100), "file"},
      {"GetRangeInverted", path.GetRange(5, 2), ""},
      {"GetRangeBeforeText", path.GetRangeBeforeText(4, "/"), "sub"},
      {"GetRangeBeforeTextAbsent", path.GetRangeBeforeText(8, "/"), "file"},
      {"AfterLastMarker", path.SubstringAfterLast("/"), "file"},
      {"AfterLastNoMarker", String("file").SubstringAfterLast("/"), "file"},
      {"AfterLastEmptyMarker", abc.SubstringAfterLast(""), "c"},
      {"AfterLastNullMarker", abc.SubstringAfterLast(nullptr), "c"},
      {"AfterLastOnEmpty", String().SubstringAfterLast(""), ""},
      {"AfterLastLongerMarker", abc.SubstringAfterLast("abcd"), "abc"},
      {"AfterLastAtEnd", String("a/").SubstringAfterLast("/"), ""},
      {"LowerCase", String("MiXeD 1\xC4").LowerCaseCopy(), "mixed 1\xC4"},
      {"UpperCase", String("MiXeD 1\xE4").UpperCaseCopy(), "MIXED 1\xE4"},
      {"TrimAllBlank", String(" \t\r\n").TrimmedCopy(), ""},
      {"TrimFormFeedsKept", String("\fa\f").TrimmedCopy(), "\fa\f"},
      {"TrimBothEnds", String("\t a b \r\n").TrimmedCopy(), "a b"},
      {"PadLeft", String("42").PaddedCopy(5, false, '0'), "00042"},
      {"PadRight", String("42").PaddedCopy(5, true, '0'), "42000"},
      {"PadLongEnough", String("123456").PaddedCopy(5, false, '0'), "123456"},
      {"PadDefaultBlank", String("x").PaddedCopy(3), "  x"},
      {"Prepended", abc.PrependedCopy("-", 3), "---abc"},
      {"Appended", abc.AppendedCopy("xy", 2), "abcxyxy"},
      {"AppendedZeroTimes", abc.AppendedCopy("xy", 0), "abc"},
      {"PlusText", abc + "def", "abcdef"},
      {"PlusString", abc + String("def"), "abcdef"},
      {"PlusChar", abc + 'd', "abcd"},
      {"PlusNull", abc + static_cast<const char*>(nullptr), "abc"},
  };
  for (const CopyCase& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.actual.Cstr(), row.expected);
    EXPECT_EQ(row.actual.Length(), strlen(row.expected));
  }
  // Most rows were cut from this one String, so a method that edited its source would show here.
  EXPECT_STREQ(path.Cstr(), "dir/sub/file");
}

TEST(StringTest, InPlaceEditsRemoveReverseAndReplaceCharacters) {
  String s("a.b.c");
  EXPECT_EQ(s.ReplaceCharacter('.', '/'), 2u);
  EXPECT_STREQ(s.Cstr(), "a/b/c");
  // Replacing a character by itself counts as no change, even though the text has two slashes.
  EXPECT_EQ(s.ReplaceCharacter('/', '/'), 0u);
  EXPECT_EQ(s.ReplaceCharacter('/', '\0'), 0u);  // would cut the text short
  EXPECT_EQ(String().ReplaceCharacter('a', 'b'), 0u);

  s.RemoveLastOccurrence('/');
  EXPECT_STREQ(s.Cstr(), "a/bc");
  s -= 'z';
  EXPECT_STREQ(s.Cstr(), "a/bc");

  String t("one two one two");
  // Only the last match goes, and the blank before it stays, so 12 characters are left.
  t -= String("two");
  EXPECT_STREQ(t.Cstr(), "one two one ");
  t.RemoveLastOccurrence("absent");
  EXPECT_STREQ(t.Cstr(), "one two one ");
  // A needle longer than the 12 characters held is treated as absent, like any other text that is
  // not found.
  t.RemoveLastOccurrence("a much longer text than t holds");
  EXPECT_STREQ(t.Cstr(), "one two one ");
  t -= String("one two one ");
  EXPECT_EQ(t.Length(), 0u);

  String r("abcd");
  // The call edits r and also returns it, which is what lets Cstr follow directly.
  EXPECT_STREQ(r.ReverseInPlace().Cstr(), "dcba");
  EXPECT_EQ(String().ReverseInPlace().Length(), 0u);
}

TEST(StringTest, PrefixAndSuffixTests) {
  const String s("QuickStart");
  EXPECT_TRUE(s.StartsWith("Quick"));
  EXPECT_TRUE(s.StartsWith(""));
  EXPECT_FALSE(s.StartsWith("quick"));
  EXPECT_TRUE(s.StartsWithChar('Q'));
  // The first byte of an empty text is its terminator, which does not count as a character, so
  // even a zero byte does not match.
  EXPECT_FALSE(String().StartsWithChar('\0'));
  EXPECT_TRUE(s.EndsWith("Start"));
  EXPECT_TRUE(s.EndsWith(String("t")));
  // The suffix is one character longer than the text; it must be rejected by length, before any
  // byte in front of the text is compared.
  EXPECT_FALSE(s.EndsWith("xQuickStart"));
  EXPECT_TRUE(s.EndsWithCharacter('t'));
  EXPECT_FALSE(String().EndsWithCharacter('\0'));

  EXPECT_TRUE(s.StartsWithIgnoreCase("quick"));
  EXPECT_FALSE(String("Qu").StartsWithIgnoreCase("quick"));
  EXPECT_TRUE(String().StartsWithIgnoreCase(""));
  EXPECT_TRUE(s.EndsWithIgnoreCase("START"));
  EXPECT_FALSE(s.EndsWithIgnoreCase("xquickstart"));
}

struct OrderCase {
  const char* name;
  String a;
  String b;
  int32_t expected;  // CompareStrings(a, b)
};

// Bytes are compared as unsigned: 0x80 is 128 and sorts after 'z', which is 122. As signed
// characters it would be -128 and sort first.
TEST(StringTest, OrderIsByteWiseWithUnsignedBytes) {
  const OrderCase kCases[] = {
      {"LastByteDiffers", "abc", "abd", -1},
      {"LongerSortsAfterPrefix", "abc", "ab", 1},
      {"EmptyEqualsNoBuffer", "", String(), 0},
      {"HighByteAfterAscii", "\x80", "z", 1},
      {"Equal", "same", "same", 0},
      {"CaseMatters", "B", "a", -1},
  };
  for (const OrderCase& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CompareStrings(&row.a, &row.b, nullptr), row.expected);
    // Swapping the arguments must exactly negate the result, or a sort built on this comparison
    // would contradict itself.
    EXPECT_EQ(CompareStrings(&row.b, &row.a, nullptr), -row.expected);
    EXPECT_EQ(row.a < row.b, row.expected < 0);
    EXPECT_EQ(row.a > row.b, row.expected > 0);
    EXPECT_EQ(row.a == row.b, row.expected == 0);
    const int32_t chars = row.a.CompareChars(row.b.Cstr());
    // For CompareChars only the sign matters, so the result is reduced to -1, 0 or 1 before it is
    // compared with the row.
    EXPECT_EQ((chars > 0) - (chars < 0), row.expected);
    const char* pa = row.a.Cstr();
    const char* pb = row.b.Cstr();
    // The comparison takes the addresses of the text pointers, not the pointers themselves, hence
    // the two local variables.
    const int32_t texts = CompareTextPointers(&pa, &pb, nullptr);
    EXPECT_EQ((texts > 0) - (texts < 0), row.expected);
  }
  const String self("x");
  // Both orderings must be strict: the standard sort and ordered containers require that nothing
  // is less than itself.
  EXPECT_FALSE(self < self);
  EXPECT_FALSE(self > self);
  EXPECT_TRUE(self == self);
  const char* nullText = nullptr;
  const char* emptyText = "";
  EXPECT_EQ(CompareTextPointers(&nullText, &emptyText, nullptr), 0);
}

// Texts of every length up to a few words, each held inline, in a buffer of its size or
// in a larger one with other bytes past its end: equal ones compare equal, and one byte
// changed anywhere makes them differ.
TEST(StringTest, EqualityLooksAtEveryByteAndNothingPastTheEnd) {
  const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  for (uint32_t length = 0; length <= 40; ++length) {
    SCOPED_TRACE(length);
    const std::string text = base.substr(0, length);
    const String fitted(text.c_str());
    // Built from all 46 characters and then shortened, so the larger buffer still has old
    // characters beyond the new terminator. fitted has only its own text: inline up to 7
    // characters, in a heap block from 8 on.
    String wide(base.c_str());
    ASSERT_EQ(wide.AssignMeasuredChars(text.data(), length), 0);
    EXPECT_TRUE(fitted == wide);
    EXPECT_TRUE(wide == fitted);
    for (uint32_t at = 0; at < length; ++at) {
      std::string changed = text;
      // Flipping this bit changes the byte and can't make it zero, since the base text has no
      // blank (0x20). The changed text therefore keeps its length, and only its content can tell
      // the two apart.
      changed[at] = static_cast<char>(changed[at] ^ 0x20);
      const String other(changed.c_str());
      EXPECT_FALSE(other == fitted) << "byte " << at;
      EXPECT_FALSE(wide == other) << "byte " << at;
    }
    // A text that is a prefix one character short must differ too, which a comparison over the
    // shorter length alone would miss.
    if (length > 0) EXPECT_FALSE(String(text.c_str(), length - 1) == wide);
  }
}

TEST(StringTest, IgnoreCaseComparisonsLowerAsciiOnly) {
  EXPECT_TRUE(String("HeLLo").EqualsIgnoreCase("hello"));
  EXPECT_FALSE(String("hello").EqualsIgnoreCase("hello "));
  EXPECT_FALSE(String("\xC4").EqualsIgnoreCase("\xE4"));  // not ASCII: left alone
  EXPECT_EQ(String("ABC").CompareIgnoreCase("abc"), 0);
  EXPECT_LT(String("abc").CompareIgnoreCase("ABD"), 0);
  EXPECT_GT(String("abc").CompareIgnoreCase("AB"), 0);
  // '_' (0x5F) lies between the upper- and lower-case letters: lowering decides.
  EXPECT_GT(String("a").CompareIgnoreCase("_"), 0);
  // Lowered, 'A' is 0x61 and sorts after '_'. Had the comparison raised the letters instead, 0x41
  // would sort before it.
  EXPECT_GT(String("A").CompareIgnoreCase("_"), 0);
}

TEST(StringTest, HashMatchesTheReferenceValues) {
  // Values from an independent Python implementation of the same shift-and-fold hash.
  const struct {
    // Each step shifts the hash left by four bits and adds the next byte, unsigned: "ab" is 97 *
    // 16 + 98 = 1650. Bits reaching the top four are folded back lower down and cleared. Six 0xFF
    // bytes reach 0x10FFFFEF; its top bit group, moved down 24 places, is 0x10, and combining it
    // by exclusive or gives 0x00FFFFFF, or 16777215.
    const char* text;
    uint32_t hash;
  } kCases[] = {
      {"", 0u},
      {"a", 97u},
      {"ab", 1650u},
      {"abcde", 6785445u},
      {"\xFF\xFF\xFF\xFF\xFF", 17825775u},
      {"\xFF\xFF\xFF\xFF\xFF\xFF", 16777215u},  // the sixth byte is the first to fold
      {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 255u},
      {"abcdefg", 126462887u},
      {"abcdefgh", 144358056u},
      {"Hello, world", 177364020u},
      {"\xFF\xFE\x80", 69472u},
      {"The quick brown fox jumps over the lazy dog", 69733463u},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    // The terminated text, the String and the counted text must give one value, so that a key
    // hashed in one form is found in another.
    EXPECT_EQ(CalculateStringHash(row.text), row.hash);
    EXPECT_EQ(String(row.text).HashCode(), row.hash);
    EXPECT_EQ(CalculateStringHash(row.text, uint32_t(strlen(row.text))), row.hash);
  }
  EXPECT_EQ(CalculateStringHash(nullptr), 0u);
}

TEST(StringTest, HashOfEveryLengthMatchesTheByteAtATimeHash) {
  // The counted hash runs four bytes to a round: every remainder and fold position, with
  // high bytes that carry out of the top and low ones that do not.
  for (const uint8_t seed : {uint8_t{0x01}, uint8_t{0x7F}, uint8_t{0xFF}}) {
    std::string text;
    for (uint32_t length = 0; length <= 70; ++length) {
      SCOPED_TRACE(testing::Message() << "seed " << int(seed) << ", length " << length);
      // The zero-terminated form serves as the reference for the counted one.
      EXPECT_EQ(CalculateStringHash(text.c_str(), length), CalculateStringHash(text.c_str()));
      // The text grows by one byte a round, which keeps its size equal to length. The bytes are
      // 0xFF, 0xFE and 0xFD in turn, or lie between 1 and 255: seed 0x7F at length 0 gives 889 %
      // 255 + 1 = 125. None is zero, as that would end the terminated form early and make the two
      // hashes differ.
      text.push_back(char(seed == 0xFF ? 0xFF - length % 3 : (seed * (length + 7)) % 255 + 1));
    }
  }
}

TEST(StringTest, FlattensToCharactersAndOneZero) {
  const String s("hi");
  EXPECT_EQ(StringBytes(s), (std::vector<uint8_t>{'h', 'i', 0}));
  EXPECT_FALSE(s.HasFixedSize());
  EXPECT_EQ(s.TypeCode(), 0x43535452u);  // "CSTR"
  EXPECT_TRUE(s.TakesTypeCode(0x43535452u));
  EXPECT_TRUE(s.TakesTypeCode(0x52415754u));  // "RAWT"
  EXPECT_FALSE(s.TakesTypeCode(0x4D534747u));  // "MSGG"
}

struct UnflattenCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* expected;
};

TEST(StringTest, UnflattenTakesBytesUpToTheFirstZero) {
  const UnflattenCase kCases[] = {
      {"StopsAtZero", {'a', 'b', 0, 'c'}, "ab"},
      {"NoTerminatorTakesAll", {'a', 'b', 'c'}, "abc"},
      {"LeadingZeroIsEmpty", {0, 'x'}, ""},
      {"NoBytesIsEmpty", {}, ""},
  };
  for (const UnflattenCase& row : kCases) {
    SCOPED_TRACE(row.name);
    // Starts with a longer text, so that any of it surviving shows up, above all in the rows that
    // must end up empty.
    String s("previous text");
    // The bytes need no terminator, so the count is the only bound on reading. In the row without
    // bytes data() may be null, and the call must still succeed and clear the text.
    EXPECT_EQ(s.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), 0);
    EXPECT_STREQ(s.Cstr(), row.expected);
    EXPECT_EQ(s.Length(), strlen(row.expected));
  }
}

struct SwapCase {
  const char* name;
  const char* a;
  const char* b;
};

TEST(StringTest, SwapContentsExchangesTextsInEveryStorageMix) {
  const SwapCase kCases[] = {
      {"InlineInline", "abc", "wxyz12"},
      {"InlineHeap", "abc", "a text long enough for the heap"},
      {"HeapHeap", "first long heap text", "second long heap text"},
      {"NoBufferInline", nullptr, "abc"},
      {"NoBufferHeap", nullptr, "a text long enough for the heap"},
  };
  for (const SwapCase& row : kCases) {
    SCOPED_TRACE(row.name);
    String a(row.a);
    String b(row.b);
    a.SwapContents(b);
    EXPECT_STREQ(a.Cstr(), row.b);
    EXPECT_STREQ(b.Cstr(), row.a != nullptr ? row.a : "");
    // Swapping back from the other side runs each storage mix in mirrored order as well, with the
    // heap text now in the String the call is made on.
    b.SwapContents(a);
    EXPECT_STREQ(b.Cstr(), row.b);
    EXPECT_STREQ(a.Cstr(), row.a != nullptr ? row.a : "");
    // Both still own usable buffers afterwards.
    ASSERT_EQ(a.AppendChars("+"), 0);
    ASSERT_EQ(b.AppendChars("+"), 0);
  }
  String self("self");
  // Both sides are the same object here, so an exchange that emptied one side first would lose the
  // text.
  self.SwapContents(self);
  EXPECT_STREQ(self.Cstr(), "self");
}

TEST(StringTest, CopiesAndMovesAreIndependentValues) {
  String original("a text long enough for the heap");
  String copy(original);
  // The copy has its own block, so the character added here must not appear in original.
  ASSERT_EQ(copy.AppendChar('!'), 0);
  EXPECT_STREQ(original.Cstr(), "a text long enough for the heap");

  String moved(std::move(copy));
  EXPECT_STREQ(moved.Cstr(), "a text long enough for the heap!");
  String shortMoved(String("tiny"));
  EXPECT_STREQ(shortMoved.Cstr(), "tiny");

  String target("old");
  // The target holds a short inline text and takes over a long one, so its kind of storage changes
  // with the assignment.
  target = std::move(moved);
  EXPECT_STREQ(target.Cstr(), "a text long enough for the heap!");
  target = "assigned";
  EXPECT_STREQ(target.Cstr(), "assigned");
  const String& self = target;
  // Clearing the target before reading the source would lose the text, as both are the same
  // object.
  target = self;  // self-assignment keeps the text
  EXPECT_STREQ(target.Cstr(), "assigned");
  target = static_cast<const char*>(nullptr);
  EXPECT_EQ(target.Length(), 0u);
}

TEST(StringTest, EmptyStringIsOneSharedEmptyValue) {
  // Equal addresses show that the function returns a reference to one lasting object and does not
  // build a new String for each call.
  EXPECT_EQ(&EmptyString(), &EmptyString());
  EXPECT_EQ(EmptyString().Length(), 0u);
  EXPECT_STREQ(EmptyString().Cstr(), "");
}

}  // namespace
}  // namespace msgkit
