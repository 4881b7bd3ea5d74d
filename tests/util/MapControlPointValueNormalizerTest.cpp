// MapControlPointValueNormalizerTest.cpp — mapped words, case folding, fallback and failed insertions.
#include "util/MapControlPointValueNormalizer.h"

#include "ValueShorthands.h"
#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"
#include "util/StringControlPointValueNormalizer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace msgkit {
namespace {

using normtest::I;
using normtest::S;

// A normalizer that answers typed text, so forwarding is visible.
class TypingNormalizer : public IControlPointValueNormalizer {
 public:
  ControlPointValue Normalize(const ControlPointValue&) const override { return ControlPointValue(); }
  ControlPointValue Denormalize(const ControlPointValue&) const override { return ControlPointValue(); }
  int32_t HandleTypedText(String& editText, const String& typedText) const override {
    // The "<" marks text built by this override, so plain appending by anyone else would look
    // different.
    editText = (editText + "<") + typedText;
    return 0;
  }
};

TEST(MapControlPointValueNormalizerTest, WithoutExactMatchTextMatchesAnyCase) {
  // With false, the text is folded to upper case for the lookup key only, and the typed text is
  // folded the same way. "off" has no key and no fallback, so it gives unset.
  MapControlPointValueNormalizer map(false);
  ASSERT_EQ(map.AddMapping(I(1), S("on")), 0);
  const struct {
    const char* typed;
    ControlPointValue raw;
  } rows[] = {{"ON", I(1)}, {"On", I(1)}, {"on", I(1)}, {"off", ControlPointValue()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(map.Denormalize(S(row.typed)), row.raw);
  }
  // The value is kept in a variable so that the character pointer taken from it stays valid in the
  // next line.
  const ControlPointValue shown = map.Normalize(I(1));
  EXPECT_STREQ(shown.GetString(), "on");  // as added, not its upper-case key
}

TEST(MapControlPointValueNormalizerTest, ExactMatchSendsOtherCasesToTheFallback) {
  MapControlPointValueNormalizer bare(true);
  ASSERT_EQ(bare.AddMapping(I(1), S("on")), 0);
  EXPECT_EQ(bare.Denormalize(S("ON")).GetType(), kValueTypeUnset);
  EXPECT_EQ(bare.Denormalize(S("on")), I(1));

  // This fallback reads integers and gives 0 for text without a number. A result of 0 therefore
  // proves that "ON" missed the mapping, which would have given 1.
  const ControlPointValueNormalizerRef fallback(NewObject<StringControlPointValueNormalizer>(String("%d")));
  ASSERT_TRUE(fallback);
  // This constructor takes the fallback and a first mapping together, so no separate insertion is
  // needed.
  MapControlPointValueNormalizer withFallback(fallback, I(1), S("on"), true);
  EXPECT_EQ(withFallback.Denormalize(S("ON")), I(0));  // the fallback parsed it as a number
  EXPECT_EQ(withFallback.Denormalize(S(" 17")), I(17));
}

TEST(MapControlPointValueNormalizerTest, UnmappedValuesShowTheFallbackNumber) {
  const ControlPointValueNormalizerRef number(NewObject<StringControlPointValueNormalizer>(String("%.1fms")));
  ASSERT_TRUE(number);
  // The map is asked first in both directions, and only a miss reaches the fallback. 0.0 shows as
  // "Off" instead of "0.0ms", while 12.5 and "3.5ms" go through the format.
  MapControlPointValueNormalizer map(number, false);
  ASSERT_EQ(map.AddMapping(ControlPointValue(0.0f), S("Off")), 0);
  EXPECT_STREQ(map.Normalize(ControlPointValue(0.0f)).GetString(), "Off");
  EXPECT_STREQ(map.Normalize(ControlPointValue(12.5f)).GetString(), "12.5ms");
  EXPECT_EQ(map.Denormalize(S("OFF")), ControlPointValue(0.0f));
  EXPECT_EQ(map.Denormalize(S("3.5ms")), ControlPointValue(3.5f));
  // Without a fallback an unmapped value has no form.
  const MapControlPointValueNormalizer bare(false);
  EXPECT_EQ(bare.Normalize(I(2)).GetType(), kValueTypeUnset);
}

// The two directions have separate tables. The second call replaces the forward entry for 2 but
// only adds a reverse one, so both names still read as 2. The mapping count follows the forward
// table and stays 1.
TEST(MapControlPointValueNormalizerTest, RemappingKeepsTheOldReverseEntry) {
  MapControlPointValueNormalizer map(false);
  ASSERT_EQ(map.AddMapping(I(2), S("Mode A")), 0);
  ASSERT_EQ(map.AddMapping(I(2), S("Mode B")), 0);
  EXPECT_STREQ(map.Normalize(I(2)).GetString(), "Mode B");
  EXPECT_EQ(map.Denormalize(S("mode a")), I(2));
  EXPECT_EQ(map.Denormalize(S("MODE B")), I(2));
  EXPECT_EQ(map.GetNumMappings(), 1u);
}

TEST(MapControlPointValueNormalizerTest, TypedTextGoesToTheFallback) {
  const ControlPointValueNormalizerRef typing(NewObject<TypingNormalizer>());
  ASSERT_TRUE(typing);
  const MapControlPointValueNormalizer map(typing, false);
  String edit("12");
  EXPECT_EQ(map.HandleTypedText(edit, String("3")), 0);
  EXPECT_EQ(edit, "12<3");
  const MapControlPointValueNormalizer bare(false);
  // Without a fallback the answer is -1 and the edit text is untouched, which leaves the keystroke
  // to the caller.
  EXPECT_EQ(bare.HandleTypedText(edit, String("4")), -1);
  EXPECT_EQ(edit, "12<3");
}

TEST(MapControlPointValueNormalizerTest, FailedReverseInsertionLeavesBothTablesAsTheyWere) {
  msgkit_test::LogCapture capture;
  {
    // The forward put allocates the first entry array, the reverse put the second.
    MapControlPointValueNormalizer fresh(true);
    // Counting starts here, so the forward entry is already stored when the reverse one fails. It
    // has to be taken out again, or the value would show a text that cannot be read back.
    msgkit_test::FailureGuard failSecond(2);
    EXPECT_EQ(fresh.AddMapping(I(1), S("one")), -1);
    EXPECT_EQ(fresh.Normalize(I(1)).GetType(), kValueTypeUnset);
    EXPECT_EQ(fresh.GetNumMappings(), 0u);
  }
  {
    // Seven mappings fill both tables; remapping raw 0 replaces its forward entry in
    // place, and the new user form's reverse entry needs a bigger table.
    MapControlPointValueNormalizer full(true);
    const char* users[] = {"u0", "u1", "u2", "u3", "u4", "u5", "u6"};
    for (int32_t i = 0; i < 7; ++i) ASSERT_EQ(full.AddMapping(I(i), S(users[i])), 0);
    // Armed only after the tables are filled, so the allocations made by the loop do not use up
    // the failure.
    msgkit_test::FailureGuard failNext(1);
    EXPECT_EQ(full.AddMapping(I(0), S("new")), -1);
    // Removing the forward entry would not be enough here, since it replaced an older one; the
    // previous text has to be put back.
    EXPECT_STREQ(full.Normalize(I(0)).GetString(), "u0");  // restored, not dropped
    EXPECT_EQ(full.Denormalize(S("new")).GetType(), kValueTypeUnset);
  }
  // Each failed insertion logs exactly one line, and the successful ones log nothing.
  EXPECT_EQ(capture.lines.size(), 2u);
}

}  // namespace
}  // namespace msgkit
