// CueProjectPathsTest.cpp — display names, object paths and unique-name candidates, against documented examples.
#include "cued/CueProjectPaths.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Every row holds string literals, so the pointers stay valid for the whole run, and results are
// compared by content and not by address.
struct TextRow {
  const char* input;
  const char* expected;
};

TEST(CueProjectPathsTest, DisplayNamesUseTheFirstFolderWordFound) {
  // "subcues" contains "cues", so the longer word has to win: a match on "cues" alone would give
  // "subCue 12". What follows the number is kept ("I7"), "notes" has neither known word nor number
  // and stays as it is, and "a/b" only has its slash turned into a space.
  const TextRow rows[] = {
      {"svproj/default/cues/5", "Cue 5"},
      {"svproj/default/subcues/12", "Subcue 12"},  // not "subCue 12"
      {"svproj/default/cuelists/3/I7", "Cue List 3 I7"},
      {"svproj/default/maps/2", "Panoscape 2"},
      {"svproj/default/psets/4", "Control Point Set 4"},
      {"svproj/default/notes", "notes"},
      {"a/b", "a b"},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_STREQ(NodePathToDisplayName(String(row.input)).Cstr(), row.expected);
  }
}

TEST(CueProjectPathsTest, ObjectPathEndsBeforeTheFourthSlash) {
  // The first row has four slashes, so "/scd" is cut off and four parts remain. Paths with fewer
  // slashes come back whole, even when they are too short to name an object.
  const TextRow rows[] = {
      {"svproj/default/subcues/12/scd", "svproj/default/subcues/12"},
      {"svproj/default/cues/5", "svproj/default/cues/5"},
      {"svproj/default", "svproj/default"},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_STREQ(ObjectNodePathOf(String(row.input)).Cstr(), row.expected);
  }
}

TEST(CueProjectPathsTest, FirstUniqueNameCandidateCountsTheTrailingNumber) {
  const TextRow rows[] = {
      {"Mix", "Mix #2"},
      {"Mix #2", "Mix #3"},
      {"Mix5", "Mix5 #2"},
      {"12", "13"},
      // Too large to count up: treated as plain text.
      {"99999999999999999999999", "99999999999999999999999 #2"},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.input);
    String stem;
    uint64_t next = 0;
    FirstUniqueNameCandidate(String(row.input), stem, next);
    // The candidate comes in two parts, so a caller can try the next name by counting up the
    // number alone. "Mix #2" gives the stem "Mix #" and the number 3, joined here to "Mix #3".
    EXPECT_EQ(std::string(stem.Cstr()) + std::to_string(next), row.expected);
  }
}

TEST(CueProjectPathsTest, PlainDecimalReadsOnlyDigitsThatFitNineCharacters) {
  struct DecimalRow {
    const char* text;
    bool read;
    uint32_t value;
  };
  // Nine digits reach at most 999,999,999, which fits a uint32_t without an overflow check.
  // "1000000000" would fit as well, but it has ten characters and is refused by length.
  const DecimalRow rows[] = {
      {"0", true, 0},
      {"7", true, 7},
      {"007", true, 7},  // as a decimal read gives it
      {"16382", true, 16382},
      {"999999999", true, 999999999},
      // Left to the caller's own read: these mean something else there, or nothing.
      {"1000000000", false, 0},
      {"", false, 0},
      {"I3", false, 0},
      {"3x", false, 0},
      {" 3", false, 0},
      {"+3", false, 0},
      {"-3", false, 0},
      {"3/", false, 0},
  };
  for (const DecimalRow& row : rows) {
    SCOPED_TRACE(row.text);
    // No row expects 12345, so any write to the output by a refused read shows up below.
    uint32_t value = 12345;
    EXPECT_EQ(ReadPlainDecimal(row.text, value), row.read);
    EXPECT_EQ(value, row.read ? row.value : 12345u);  // untouched when not read
  }
}

}  // namespace
}  // namespace msgkit
