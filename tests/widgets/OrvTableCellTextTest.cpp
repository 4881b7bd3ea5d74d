// OrvTableCellTextTest.cpp — typed two-state cells, number cells, the text match modes and selection tree replies.
#include "widgets/OrvTableCellText.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// The result is 0 for the first word, 1 for the second and -1 for neither. Any prefix counts
// whatever its case, so "DIS" reads as disabled, but text longer than the word, such as
// "disabledx", does not. Empty text is a prefix of both words and gives 0, the first state.
TEST(OrvTableCellTextTest, TwoStateCellReadsPrefixesAndRefusesOtherText) {
  struct Case {
    const char* text;
    int32_t enabled;  // against "disabled"/"enabled"
    int32_t locked;   // against "locked"/"unlocked"
  };
  // Each text is parsed against both word pairs, so a text that fits one pair also checks that the
  // other refuses it. Leading blanks are not trimmed here, unlike in number cells.
  const Case cases[] = {
      {"", 0, 0},          {"d", 0, -1},        {"DIS", 0, -1},     {"disabled", 0, -1},
      {"e", 1, -1},        {"Enabled", 1, -1},  {"l", -1, 0},       {"Locked", -1, 0},
      {"u", -1, 1},        {"unlocked", -1, 1}, {"x", -1, -1},      {"disabledx", -1, -1},
      {" d", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTwoStateCellText(QString::fromUtf8(c.text), "Disabled", "Enabled"), c.enabled);
    EXPECT_EQ(ParseTwoStateCellText(QString::fromUtf8(c.text), "Locked", "Unlocked"), c.locked);
  }
}

// Text after the number is ignored, so "7abc" gives 7. There is no sign handling: "-3" gives -1
// because that is the integer failure value, while the floating-point parser reports failure as
// 0.0, which a caller cannot tell from a typed 0. A leading point is accepted there, as ".5"
// shows.
TEST(OrvTableCellTextTest, NumberCellsTrimAndNeedALeadingDigit) {
  EXPECT_EQ(ParseCellInt(" \t42\r\n"), 42);
  EXPECT_EQ(ParseCellInt("7abc"), 7);
  EXPECT_EQ(ParseCellInt("-3"), -1);
  EXPECT_EQ(ParseCellInt("x1"), -1);
  EXPECT_EQ(ParseCellInt("   "), -1);
  EXPECT_DOUBLE_EQ(ParseCellDouble("\t.5 "), 0.5);
  EXPECT_DOUBLE_EQ(ParseCellDouble("2.25dB"), 2.25);
  EXPECT_DOUBLE_EQ(ParseCellDouble("-1"), 0.0);
  EXPECT_DOUBLE_EQ(ParseCellDouble(""), 0.0);
}

TEST(OrvTableCellTextTest, WildcardMatchesWholeCellIgnoringCase) {
  struct Case {
    const char* cell;
    const char* pattern;
    bool matches;
  };
  // A star may match nothing and also crosses slashes, and an unclosed bracket stands for itself.
  // Some cases need the star to be retried: in "abcabd" the first "ab" leaves text over after
  // "ab?", so the star must stretch to "abc" before "abd" fits the rest.
  const Case cases[] = {
      {"Alpha", "a*a", true},         {"Alphas", "a*a", false},       {"aa", "a*a", true},
      {"a", "a*a", false},            {"Cue 12", "cue ??", true},     {"Cue 1", "cue ??", false},
      {"a/b/c", "a*c", true},         {"a/b", "a?b", true},           {"dir/file", "*/FILE", true},
      {"Bx", "[abc]x", true},         {"dx", "[abc]x", false},        {"dx", "[!abc]x", true},
      {"bx", "[^abc]x", false},       {"M", "[a-z]", true},           {"5", "[a-z]", false},
      {"]", "[]]", true},             {"[x", "[x", true},             {"x", "[x", false},
      {"", "*", true},                {"", "", true},                 {"a", "", false},
      {"abcabd", "*ab?", true},       {"mississippi", "*sip*", true}, {"mississippi", "m*iss*z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " ~ " + c.pattern);
    EXPECT_EQ(WildcardMatchesCell(QString::fromUtf8(c.cell), QString::fromUtf8(c.pattern)), c.matches);
  }
}

// Only the four text modes can match. The equality case uses the cell's own text in lower case and
// still must give false, so a caller cannot use this function for comparison modes.
TEST(OrvTableCellTextTest, TextModesIgnoreCaseAndOthersNeverMatch) {
  const QString cell = "Opening Fanfare";
  struct Case {
    TableMatchMode mode;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {TableMatchMode::kContaining, "fan", true},    {TableMatchMode::kContaining, "xyz", false},
      {TableMatchMode::kStartingWith, "OPEN", true}, {TableMatchMode::kStartingWith, "fan", false},
      {TableMatchMode::kEndingWith, "FARE", true},   {TableMatchMode::kEndingWith, "open", false},
      {TableMatchMode::kMatching, "o*e", true},      {TableMatchMode::kMatching, "o*n", false},
      {TableMatchMode::kEqualTo, "opening fanfare", false},
      {TableMatchMode::kLessThan, "z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // The mode is passed as a plain integer, so values outside the enumeration can reach the
    // function and have to be handled.
    EXPECT_EQ(CellTextMatches(static_cast<int32_t>(c.mode), cell, QString::fromUtf8(c.pattern)), c.matches);
  }
  // The cell does start with "open", so it is the unknown mode 9 alone that makes this false.
  EXPECT_FALSE(CellTextMatches(9, cell, "open"));
  EXPECT_EQ(GetTableMatchModeText(6), "Matching");
  // 7 and -1 lie just outside the named modes on either side and must give the placeholder text
  // instead of reading past the names.
  EXPECT_EQ(GetTableMatchModeText(7), "???");
  EXPECT_EQ(GetTableMatchModeText(-1), "???");
}

// The mode is the number after the last underscore, and 0 when there is none. A node id must
// follow the base path directly, with at most one "I" before the digits: "I23" gives 23, "II23"
// gives -1.
TEST(OrvTableCellTextTest, SelectionTreeRepliesGiveModeAndIds) {
  EXPECT_EQ(ParseTreeSelectionMode("CE_DSO_2"), 2);
  EXPECT_EQ(ParseTreeSelectionMode("CE_DSO_0"), 0);
  EXPECT_EQ(ParseTreeSelectionMode("CE_DSO"), 0);

  const QString base = "default/cues/";
  EXPECT_EQ(ParseTreeSelectionNodeId("default/cues/17", base), 17);
  EXPECT_EQ(ParseTreeSelectionNodeId("default/cues/I23", base), 23);
  EXPECT_EQ(ParseTreeSelectionNodeId("default/cues/II23", base), -1);
  EXPECT_EQ(ParseTreeSelectionNodeId("default/psets/17", base), -1);
  EXPECT_EQ(ParseTreeSelectionNodeId("default/cues/", base), -1);
}

}  // namespace
}  // namespace msgkit
