// TaperTest.cpp — the three fader tapers against their documented anchor points.
#include "zeb9/casl/Taper.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit::engine;

// GetTaper takes no context, so the tapers are shared, and BuildTapers has to succeed again before
// each test. A failure here keeps the test body from running.
class TaperTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(BuildTapers()); }
};

TEST_F(TaperTest, StandardTaperHitsItsSegmentCorners) {
  const Taper* standard = GetTaper(kTaperStandard);
  struct Case {
    float position;
    float decibels;
  };
  const Case cases[] = {{0, -100.0f}, {40, -60.0f}, {160, -40.0f}, {520, -10.0f}, {760, 0.0f}, {1000, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(standard->PositionToDecibels(c.position), c.decibels, 1e-3);
    EXPECT_NEAR(standard->DecibelsToPosition(c.decibels), c.position, 1e-2);
  }
  // The last segment continues beyond 1000 at 24 positions per dB: 10 + 1000 / 24 = 51.67 dB.
  EXPECT_NEAR(standard->PositionToDecibels(2000.0f), 51.67f, 0.01);
  EXPECT_NEAR(standard->DecibelsToPosition(standard->PositionToDecibels(520.0f)), 520.0f, 1e-2);
  EXPECT_NEAR(standard->GainAt(760.0f), 1.0f, 1e-6);
  // Position 0 is true silence, not the 0.00001 that -100 dB would give.
  EXPECT_EQ(standard->GainAt(0.0f), 0.0f);
}

TEST_F(TaperTest, PositionByDecibelsTablesCarryTheFloatAccumulation) {
  // The 2000th 0.05 dB step accumulated in float lands a little above 0 dB.
  EXPECT_EQ(GetTaper(kTaperStandard)->PositionAtIndex(0), 0.0f);
  // An excess of 0.04 positions is about 0.0017 dB at 24 positions per dB.
  EXPECT_NEAR(GetTaper(kTaperStandard)->PositionAtIndex(2000), 760.04f, 0.01);
  // Index 2199 stands for -100 + 2199 × 0.05 = 9.95 dB, thus 760 + 9.95 × 24 = 998.8 plus the same
  // drift.
  EXPECT_NEAR(GetTaper(kTaperStandard)->PositionAtIndex(2199), 998.84f, 0.01);
  EXPECT_EQ(GetTaper(kTaperCustom)->PositionAtIndex(2000), 760.0f);
  EXPECT_EQ(GetTaper(kTaperCustom)->PositionAtIndex(1000), 28.0f);
  EXPECT_EQ(GetTaper(kTaperCustom)->PositionAtIndex(0), 0.0f);
}

TEST_F(TaperTest, LinearAndCustomTapersKeepTheirAnchors) {
  const Taper* linear = GetTaper(kTaperLinear);
  EXPECT_NEAR(linear->PositionToDecibels(1000.0f), 10.0f, 1e-4);
  // Gain is proportional to position and 1000 is +10 dB, so -6 dB lies at 1000 × 10^(-16/20) =
  // 158.5.
  EXPECT_NEAR(linear->DecibelsToPosition(-6.0f), 158.5f, 0.05);
  EXPECT_EQ(linear->PositionToDecibels(0.0f), -100.0f);
  const Taper* custom = GetTaper(kTaperCustom);
  EXPECT_EQ(custom->GainAt(0.0f), 0.0f);
  EXPECT_NEAR(custom->GainAt(1.0f), 0.000092f, 1e-7);
  EXPECT_NEAR(custom->GainAt(100.0f), 0.028168f, 1e-6);
  EXPECT_NEAR(custom->GainAt(500.0f), 0.478851f, 1e-6);
  EXPECT_EQ(custom->GainAt(760.0f), 1.0f);
  EXPECT_NEAR(custom->GainAt(999.0f), 3.1622f, 1e-4);
  // Past its range the custom taper falls silent, whereas the standard one keeps rising.
  EXPECT_EQ(custom->GainAt(1500.0f), 0.0f);
}

TEST_F(TaperTest, ConvertsPositionsBetweenTapersThroughDecibels) {
  // With equal tapers the position is only clamped to 0..2000; 760.5 keeps its fraction.
  EXPECT_EQ(ConvertTaperPosition(2500.0f, kTaperStandard, kTaperStandard), 2000.0f);
  EXPECT_EQ(ConvertTaperPosition(-3.0f, kTaperStandard, kTaperStandard), 0.0f);
  EXPECT_EQ(ConvertTaperPosition(760.5f, kTaperStandard, kTaperStandard), 760.5f);
  // 0 dB on the standard taper is position 316 on the linear one.
  EXPECT_NEAR(ConvertTaperPosition(760.0f, kTaperStandard, kTaperLinear), 316.2f, 0.5);
  EXPECT_EQ(ConvertTaperPosition(0.0f, kTaperStandard, kTaperLinear), GetTaper(kTaperLinear)->PositionAtIndex(0));
}

TEST_F(TaperTest, SquareRootLookupApproximatesItsRange) {
  // The argument is in thousandths: 1000 gives √1 = 1 and 40 gives √0.04 = 0.2.
  EXPECT_NEAR(SquareRootLookup(1000.0f), 1.0f, 0.01);
  EXPECT_EQ(SquareRootLookup(100000.0f), 10.0f);
  EXPECT_EQ(SquareRootLookup(0.0005f), 0.0f);
  // Negative input yields 0, not the NaN of a real square root.
  EXPECT_EQ(SquareRootLookup(-4.0f), 0.0f);
  EXPECT_NEAR(SquareRootLookup(40.0f), 0.2f, 0.01);
}

}  // namespace
