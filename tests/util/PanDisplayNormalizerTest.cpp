// PanDisplayNormalizerTest.cpp — pan and balance texts, typed positions and side switching while editing.
#include "util/PanDisplayNormalizer.h"

#include "DisplayNormalizerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using testkit::ExpectReads;
using testkit::ExpectShows;
using testkit::Float;
using testkit::Unset;

// The value times 100 is rounded before the side is chosen, so -0.4 becomes 0 and shows the centre
// text without a side. Halves go away from zero, which turns -0.5 into L1. A huge negative value
// stops at the lowest int32, whose size, 2147483648, no longer fits an int32 once the sign is
// dropped.
TEST(PanDisplayNormalizerTest, ShowsWholePercentagesPerSide) {
  ExpectShows(*GetPanDisplayNormalizer(), {
                                              {"NearCentreRoundsToC", Float(-0.004f), "C"},
                                              {"HalfLeft", Float(-0.5f), "L50"},
                                              {"AlmostRight", Float(0.996f), "R100"},
                                              {"HalfPercentRoundsAway", Float(-0.005f), "L1"},
                                              {"Right", Float(0.3f), "R30"},
                                              {"BeyondRange", Float(-1e30f), "L2147483648"},
                                              {"NotFloat", ControlPointValue(int32_t(1)), "<unset>"},
                                          });
  ExpectShows(*GetABDisplayNormalizer(), {{"A", Float(-0.25f), "A25"}, {"B", Float(1.0f), "B100"}, {"C", Float(0.0f), "C"}});
}

TEST(PanDisplayNormalizerTest, ReadsTypedPositions) {
  // A number without a side counts as left, so "50" is -0.5 and only R or a plus makes it
  // positive. Positions beyond 100 stop at full left or right, text without a number reads as 0,
  // and blank text gives no value at all.
  ExpectReads(*GetPanDisplayNormalizer(), {
                                              {"R50", Float(0.5f)},
                                              {"L50", Float(-0.5f)},
                                              {"50", Float(-0.5f)},
                                              {"+50", Float(0.5f)},
                                              {"r 50", Float(0.5f)},
                                              {"C", Float(-0.0f)},
                                              {"abc", Float(0.0f)},
                                              {"R250", Float(1.0f)},
                                              {"L1e9", Float(-1.0f)},
                                              {" \t", Unset()},
                                              {"", Unset()},
                                          });
  ExpectReads(*GetABDisplayNormalizer(), {{"b 20", Float(0.2f)}, {"A20", Float(-0.2f)}});
}

TEST(PanDisplayNormalizerTest, TypingSwitchesSidesAndStartsOnTheLeft) {
  const IControlPointValueNormalizer& pan = *GetPanDisplayNormalizer();
  // A result of 0 means the keystroke is dealt with and the edit text is final; -1 leaves the text
  // alone for the widget to handle.
  struct Row { const char* edit; const char* typed; int32_t result; const char* after; };
  const Row rows[] = {
      {"", "7", 0, "L7"},        // a first digit starts on the left
      {"L7", "R", 0, "R7"},
      {"R25", "-", 0, "L25"},
      {"C", "+", 0, "R"},        // no number: the side alone
      {"L25", "r", 0, "R25"},    // side texts ignore case
      {"R25", "c", 0, "C"},
      {"C", "5", 0, "L5"},       // the centre text is dropped and the digit starts over
      {"R25", ".", 0, "R25"},    // swallowed
      {"R25", "5", -1, "R25"},   // the widget appends digits itself
      {"CC", "x", -1, "CC"},     // left unchanged when nothing takes the keystroke
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.edit) + " + " + row.typed);
    String edit(row.edit);
    // The edit text is changed in place, so each row needs a fresh copy.
    EXPECT_EQ(pan.HandleTypedText(edit, String(row.typed)), row.result);
    EXPECT_STREQ(edit.Cstr(), row.after);
  }
}

TEST(PanDisplayNormalizerTest, EmptySideTextsNeverLoop) {
  // An empty text is found in every string at every position, so code that strips side texts until
  // none is left would never finish on one.
  const PanDisplayNormalizer bare(String(""), String(""), String(""));
  String edit("5");
  EXPECT_EQ(bare.HandleTypedText(edit, String("x")), -1);
  // Without side texts a number still falls on the left.
  EXPECT_EQ(testkit::Typed(bare, "50"), Float(-0.5f));
}

TEST(PanDisplayNormalizerTest, SharedInstancesAreNonCounting) {
  const ControlPointValueNormalizerRef pan = GetPanDisplayNormalizer();
  ASSERT_TRUE(pan);
  // Copies of such a reference leave the object's count alone, since the shared instance does not
  // live by counting.
  EXPECT_FALSE(pan.IsCounting());
  EXPECT_EQ(pan.GetItem(), GetPanDisplayNormalizer().GetItem());
  EXPECT_NE(pan.GetItem(), GetABDisplayNormalizer().GetItem());
  EXPECT_EQ(pan->GetCategory(), -1);
}

}  // namespace
}  // namespace msgkit
