// DisplayNormalizerForCategoryTest.cpp — the display normalizer of every category: texts, typed values and shared instances.
#include "util/DisplayNormalizerForCategory.h"

#include "DisplayNormalizerTestSupport.h"
#include "ValueShorthands.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "msgkit/util/Point.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using normtest::B;
using normtest::I;
using normtest::S;
using testkit::Float;
using testkit::Int64;
using testkit::Shown;
using testkit::Typed;
using testkit::Unset;

ControlPointValue P(float x, float y) { return ControlPointValue(Point(x, y)); }

// Passes 5 as the time code format, which decides how category 29 is written. The tests
// dereference the returned temporary handle and keep the reference; that works because the
// instances are shared and outlive the handle.
ControlPointValueNormalizerRef ForCategory(int32_t category, bool rawEntry = false) {
  return GetDisplayNormalizerForCategory(category, 5, rawEntry);
}

struct CategoryRow {
  int32_t category;
  ControlPointValue raw;
  const char* shown;
  const char* typed;
  ControlPointValue read;
};

// One value shown and one text typed per category (without raw entry, 30 fps); texts and
// values as the category's format, range and words give them.
const CategoryRow kCategoryRows[] = {
    {1, I(7), "7", "12", I(12)},
    {2, I(250), "250ms", "200000", I(100000)},
    {3, B(true), "true", "TRUE", B(true)},
    {4, Float(-0.5f), "L50", "R50", Float(0.5f)},
    {5, Float(2.0f), "2.00", "300", Float(200.0f)},
    {6, Float(0.707f), "0.71", "0.1", Float(0.5f)},
    {7, Float(1000.0f), "1000Hz", "10", Float(20.0f)},
    {8, Float(50.0f), "50%", "20000", Float(10000.0f)},
    {9, Float(-45.5f), "-45.50", "400", Float(360.0f)},
    {10, I(3), "3", "-5", I(-1)},
    {11, Float(4.5f), "+4.5", "25", Float(-20.0f)},
    {12, Float(-6.0f), "-6.0dB", "6", Float(-6.0f)},
    {13, P(1.5f, -2.0f), "1.5, -2", "1,2", P(1.0f, 2.0f)},
    {14, Float(12.5f), "12.50", "-20000", Float(-10000.0f)},
    {15, Float(0.25f), "25.00%", "50", Float(0.5f)},
    {16, S("abc"), "abc", " xyz ", S("xyz")},
    {17, Float(1.5f), "1.50s", "2000", Float(1000.0f)},
    {18, Float(50.0f), "50.00%", "150", Float(100.0f)},
    {19, Float(2.0f), "2.00s", "0.1", Float(0.2f)},
    {20, Float(0.8f), "0.80", "1", Float(0.99f)},
    {21, Float(5.0f), "5.00", "1", Float(2.0f)},
    {22, I(48), "1.00000", "1", I(48)},
    {23, I(component::kInput), "Input", "input", I(component::kInput)},
    {24, Float(12.5f), "12.5ms", "2000", Float(1360.0f)},
    {25, I(0), "1", "600", I(512)},
    {26, Float(10.0f), "+10dB", "20", Float(16.0f)},
    {27, Float(-1.0f), "Infinite", "Off", Float(-1.0f)},
    {29, Int64(48000), "00:00:01:00.00", "5", Int64(240000)},
    {30, I(0), "Low", "mid", I(1)},
    {31, I(2), "true", "off", I(1)},
    {32, Float(-0.25f), "A25", "B20", Float(0.2f)},
    {33, I(8), "Paramt", "lop", I(3)},
    {34, I(13), "2.16ms", "0", I(2)},
    {35, I(2 * 256 + 3), "4.2", "4.2", I(515)},
    {36, I(2), "Play", "play", I(2)},
    {37, I(-100), "-100ms", "-600", I(-512)},
    {40, I(1), "Run", "RESTART", I(2)},
    {41, Float(20.0f), "20.0ms", "5", Float(10.6f)},
    {42, Float(12.0f), "12.0dB", "60", Float(-60.0f)},
    {43, I(167772167), "10.0.0.7", "10 0 0 7", I(167772167)},
    {44, I(13), "2.16ms", "0", I(0)},
    {45, Float(1.0f), "0.0dB", "-90", Float(0.0f)},
};

class DisplayNormalizerForCategoryTest : public testkit::WithFrameTranslator {};

TEST_F(DisplayNormalizerForCategoryTest, EachCategoryShowsAndReadsItsValues) {
  for (const CategoryRow& row : kCategoryRows) {
    SCOPED_TRACE("category " + std::to_string(row.category));
    const ControlPointValueNormalizerRef normalizer = ForCategory(row.category);
    ASSERT_TRUE(normalizer);
    // The handle must not take part in reference counting, since the normalizer behind it is
    // shared by all callers.
    EXPECT_FALSE(normalizer.IsCounting());
    EXPECT_EQ(Shown(*normalizer, row.raw), row.shown);
    const ControlPointValue read = Typed(*normalizer, row.typed);
    // The type is checked on its own so that a failure tells a wrong type from a wrong number.
    EXPECT_EQ(read.GetType(), row.read.GetType());
    EXPECT_EQ(read, row.read);
  }
}

TEST_F(DisplayNormalizerForCategoryTest, CategoriesWithoutANormalizerGiveNull) {
  // 28, 38 and 39 are gaps inside the range, 0 and 46 lie just outside it, and the int32 limits
  // catch a lookup that would index or wrap with the raw number.
  for (int32_t category : {0, 28, 38, 39, 46, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(category);
    EXPECT_FALSE(ForCategory(category));
    EXPECT_FALSE(ForCategory(category, true));
  }
}

// An unset value must show as a real empty string; Shown would return "<unset>" if the normalizer
// passed unset through. Categories such as 4, 11 and 45 are left out of the list because this rule
// is not checked for them.
TEST_F(DisplayNormalizerForCategoryTest, MapsShowUnsetAsEmptyAndReadEmptyAsUnset) {
  const int32_t mapped[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26, 27,
                            30, 31, 34, 35, 36, 37, 40, 41, 42, 43, 44};
  for (int32_t category : mapped) {
    SCOPED_TRACE(category);
    EXPECT_EQ(Shown(*ForCategory(category), Unset()), "");
    EXPECT_EQ(Typed(*ForCategory(category), "").GetType(), kValueTypeUnset);
  }
}

TEST_F(DisplayNormalizerForCategoryTest, OnOffMatchesWordsInAnyCase) {
  const IControlPointValueNormalizer& onOff = *ForCategory(3);
  EXPECT_EQ(Shown(onOff, B(false)), "false");
  EXPECT_EQ(Shown(onOff, I(1)), "<unset>");  // an int32, not a bool
  for (const char* text : {"t", "T", "1", "true", "True"}) EXPECT_EQ(Typed(onOff, text), B(true)) << text;
  for (const char* text : {"f", "0", "FALSE"}) EXPECT_EQ(Typed(onOff, text), B(false)) << text;
  // A word outside the map reads as unset, not as false.
  EXPECT_EQ(Typed(onOff, "yes").GetType(), kValueTypeUnset);
}

// The int32 0 is the single value with its own word, so -3 shows "true". In reverse, any text but
// "false" gives 1, which is why the table reads "off" as 1.
TEST_F(DisplayNormalizerForCategoryTest, IsolateNamesOnlyZero) {
  const IControlPointValueNormalizer& isolate = *ForCategory(31);
  EXPECT_EQ(Shown(isolate, I(0)), "false");
  EXPECT_EQ(Shown(isolate, I(-3)), "true");
  EXPECT_EQ(Typed(isolate, "FALSE"), I(0));
  EXPECT_EQ(Typed(isolate, "anything"), I(1));
}

// These maps have no default entry: number 4 and the word "Rewind" have no partner and give unset
// instead of a nearby choice.
TEST_F(DisplayNormalizerForCategoryTest, WordMapsWithoutFallback) {
  EXPECT_EQ(Shown(*ForCategory(36), I(4)), "<unset>");
  EXPECT_EQ(Shown(*ForCategory(36), I(3)), "Record");
  EXPECT_EQ(Typed(*ForCategory(36), "Pause"), I(1));
  EXPECT_EQ(Typed(*ForCategory(36), "Rewind").GetType(), kValueTypeUnset);
  EXPECT_EQ(Shown(*ForCategory(40), I(2)), "Restart");
  EXPECT_EQ(Shown(*ForCategory(30), I(1)), "Mid");
  EXPECT_EQ(Typed(*ForCategory(30), "LOW"), I(0));
}

// Without raw entry an unsigned number is taken as a cut, so "6" reads as -6, and a plus sign is
// needed for gain. Gain is then limited, "+20" to 10 here and "+60" to 50 in category 42. Raw
// entry takes the number as typed, with neither the sign change nor these limits.
TEST_F(DisplayNormalizerForCategoryTest, LevelsFollowTheCutConventionUnlessRawEntry) {
  const IControlPointValueNormalizer& level = *ForCategory(12);
  EXPECT_EQ(Shown(level, Float(-90.0f)), "-inf");
  EXPECT_EQ(Typed(level, "+6"), Float(6.0f));
  EXPECT_EQ(Typed(level, "+20"), Float(10.0f));
  // "inf" reads as -90, the value that shows as "-inf", so the text survives a round trip.
  EXPECT_EQ(Typed(level, "inf"), Float(-90.0f));
  const IControlPointValueNormalizer& raw = *ForCategory(12, true);
  EXPECT_EQ(Typed(raw, "6"), Float(6.0f));
  EXPECT_EQ(Typed(raw, "+20"), Float(20.0f));
  EXPECT_EQ(Typed(*ForCategory(42, true), "60"), Float(60.0f));
  EXPECT_EQ(Typed(*ForCategory(42), "+60"), Float(50.0f));
}

TEST_F(DisplayNormalizerForCategoryTest, RawEntryHasItsOwnInstanceOnlyWhereItMatters) {
  for (int32_t category : {12, 42, 45}) {
    SCOPED_TRACE(category);
    // These three categories read typed text differently under raw entry, so one instance cannot
    // serve both modes. Repeated calls in the same mode must still return the same pointer.
    EXPECT_NE(ForCategory(category, false).GetItem(), ForCategory(category, true).GetItem());
    EXPECT_EQ(ForCategory(category, true).GetItem(), ForCategory(category, true).GetItem());
    EXPECT_EQ(ForCategory(category, false).GetItem(), ForCategory(category, false).GetItem());
  }
  for (int32_t category : {1, 7, 24, 31}) {
    SCOPED_TRACE(category);
    // Where the flag changes nothing, both modes share a single instance.
    EXPECT_EQ(ForCategory(category, false).GetItem(), ForCategory(category, true).GetItem());
  }
}

TEST_F(DisplayNormalizerForCategoryTest, SampleTimesUseTheLimitedTimeCodeFormat) {
  EXPECT_EQ(GetDisplayNormalizerForCategory(29, 0, false).GetItem(), GetSampleSMPTEDisplayNormalizer(0).GetItem());
  // Formats outside the range, 9 as well as -1, fall back to 6; a negative one does not become 0.
  EXPECT_EQ(GetDisplayNormalizerForCategory(29, 9, false).GetItem(), GetSampleSMPTEDisplayNormalizer(6).GetItem());
  EXPECT_EQ(GetDisplayNormalizerForCategory(29, -1, false).GetItem(), GetSampleSMPTEDisplayNormalizer(6).GetItem());
  // Format 0 writes decimal seconds instead of frames: 48000 samples are one second.
  EXPECT_EQ(Shown(*GetDisplayNormalizerForCategory(29, 0, false), Int64(48000)), "00:00:01.00000");
}

// Display runs amplitude to dB in stage 0, then dB to text in stage 1; typing runs the stages
// backwards. So 0.5 becomes -6 dB and then "-6.0dB", while "-120" ends at amplitude 0 and "+3" at
// 1.
TEST_F(DisplayNormalizerForCategoryTest, TrajectoryLevelsChainTheInverseCurveAndLevelText) {
  const IControlPointValueNormalizer& trajectory = *ForCategory(45);
  EXPECT_EQ(Shown(trajectory, Float(0.0f)), "-inf");
  EXPECT_EQ(Shown(trajectory, Float(0.5f)), "-6.0dB");  // the amplitude curve: half is -6 dB
  EXPECT_EQ(Typed(trajectory, "-120"), Float(0.0f));
  EXPECT_EQ(Typed(trajectory, "+3"), Float(1.0f));
  EXPECT_EQ(Typed(trajectory, "x"), Float(1.0f));  // the maximum, 0 dB
  const ControlPointValue halfway = Typed(trajectory, "6");  // a cut: -6 dB
  ASSERT_EQ(halfway.GetType(), kValueTypeFloat);
  // 10^(-6/20) is about 0.501, not exactly 0.5, hence the tolerance.
  EXPECT_NEAR(halfway.GetFloat(), 0.5f, 0.002f);
  EXPECT_EQ(Typed(*ForCategory(45, true), "+3"), Float(1.0f));  // the curve still ends at 1.0

  // The cast gives null if the category is not a chain of stages, so both pointers are asserted
  // before their stages are read.
  auto* cut = dynamic_cast<MultiStageControlPointValueNormalizer*>(ForCategory(45, false).GetItem());
  auto* raw = dynamic_cast<MultiStageControlPointValueNormalizer*>(ForCategory(45, true).GetItem());
  ASSERT_NE(cut, nullptr);
  ASSERT_NE(raw, nullptr);
  ASSERT_EQ(cut->GetNumStages(), 2u);
  EXPECT_EQ(cut->GetStage(0).GetItem(), raw->GetStage(0).GetItem());  // one shared inverse curve
  // The text stage has to differ, because that is where raw entry changes how a typed number is
  // read.
  EXPECT_NE(cut->GetStage(1).GetItem(), raw->GetStage(1).GetItem());
}

// Category 25 shows the number plus one, so -1 shows "0" and a typed "1" reads as 0. Category 15
// divides by 100 and then limits: "150" is 1.5, cut to 1.
TEST_F(DisplayNormalizerForCategoryTest, ScaledAndShiftedStringCategories) {
  EXPECT_EQ(Shown(*ForCategory(25), I(-1)), "0");
  EXPECT_EQ(Typed(*ForCategory(25), "1"), I(0));
  EXPECT_EQ(Typed(*ForCategory(15), "150"), Float(1.0f));
  EXPECT_EQ(Shown(*ForCategory(7), I(1000)), "");  // not the format's type
}

TEST_F(DisplayNormalizerForCategoryTest, TextIsCutAt255Characters) {
  // 300 characters are well past the limit, so the expected 255 can only come from the cut.
  const std::string longText(300, 'x');
  EXPECT_EQ(Shown(*ForCategory(16), ControlPointValue(longText.c_str())), std::string(255, 'x'));
}

// HandleTypedText changes the edit text in place and returns 0 when it accepts the input, -1 when
// it refuses. Category 34 takes a decimal point, category 12 refuses one after "1", and category 4
// puts an "L" before a digit typed into an empty field.
TEST_F(DisplayNormalizerForCategoryTest, EditingGoesThroughTheMapToItsFallback) {
  String edit("1");
  EXPECT_EQ(ForCategory(34)->HandleTypedText(edit, String(".")), 0);
  EXPECT_STREQ(edit.Cstr(), "1.");
  String pan("");
  EXPECT_EQ(ForCategory(4)->HandleTypedText(pan, String("7")), 0);
  EXPECT_STREQ(pan.Cstr(), "L7");
  String level("1");
  EXPECT_EQ(ForCategory(12)->HandleTypedText(level, String(".")), -1);
}

TEST_F(DisplayNormalizerForCategoryTest, SharedInstancesSurviveCountingCopies) {
  // A counting handle made from a shared instance by mistake must not free it.
  const ControlPointValueNormalizerRef shared = ForCategory(7);
  { const ControlPointValueNormalizerRef counted(shared.GetItem(), true); }
  // The inner block has already ended the counting handle, so a count that dropped to zero and
  // deleted the instance would show up in this lookup.
  EXPECT_EQ(Shown(*ForCategory(7), Float(1000.0f)), "1000Hz");
}

}  // namespace
}  // namespace msgkit
