// AnalogScaleEncoderNormalizerTest.cpp — the three-step and fine analog scales, nearest entries and rounding of positions.
#include "tkd/AnalogScaleEncoderNormalizer.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

TEST(AnalogScaleEncoderNormalizerTest, MapsValuesToNearestEntryAndBack) {
  const AnalogScaleEncoderNormalizer steps(1);
  const AnalogScaleEncoderNormalizer fine(2);
  EXPECT_EQ(fine.GetCount(), 75u);
  struct Case {
    const AnalogScaleEncoderNormalizer* scale;
    float value;
    float position;
  };
  // A position is the entry's index over the last index. With the steps 6, 16 and 26, the value
  // 16.0 is index 1 of 0 to 2 and gives 0.5; among the 75 fine entries 11.0 is index 68 and gives
  // 68/74.
  const Case cases[] = {
      {&steps, 16.0f, 0.5f}, {&steps, 11.0f, 0.0f} /* tie goes low */, {&steps, 11.1f, 0.5f},
      {&steps, -80.0f, 0.0f}, {&steps, 40.0f, 1.0f}, {&fine, 11.0f, 68.0f / 74.0f}, {&fine, 20.0f, 73.0f / 74.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FLOAT_EQ(c.scale->Normalize(ControlPointValue(c.value)).GetFloat(), c.position);
  }
  EXPECT_EQ(fine.NearestIndex(11.0f), 68u);
  EXPECT_FLOAT_EQ(steps.Denormalize(ControlPointValue(0.5f)).GetFloat(), 16.0f);
  // 0.25 times the last index 2 is 0.5, which rounds to index 1, the entry 16.
  EXPECT_FLOAT_EQ(steps.Denormalize(ControlPointValue(0.25f)).GetFloat(), 16.0f);  // half away from zero
  // Positions outside 0 to 1 are held at the ends: 7.0 gives the top entry, -1.0 the lowest.
  EXPECT_FLOAT_EQ(steps.Denormalize(ControlPointValue(7.0f)).GetFloat(), 26.0f);
  EXPECT_FLOAT_EQ(steps.Denormalize(ControlPointValue(-1.0f)).GetFloat(), 6.0f);
  EXPECT_FLOAT_EQ(steps.Denormalize(ControlPointValue(true)).GetFloat(), 6.0f);  // no float: position 0
  EXPECT_FLOAT_EQ(fine.Denormalize(ControlPointValue(1.0f)).GetFloat(), 26.0f);
}

TEST(AnalogScaleEncoderNormalizerTest, SharesOneInstancePerMode) {
  EXPECT_EQ(GetAnalogScaleEncoderNormalizer(1), GetAnalogScaleEncoderNormalizer(1));
  EXPECT_NE(GetAnalogScaleEncoderNormalizer(1), GetAnalogScaleEncoderNormalizer(2));
  // The modes just outside 1 and 2 give an empty reference, so a caller has to test the result
  // before using it.
  EXPECT_FALSE(GetAnalogScaleEncoderNormalizer(0));
  EXPECT_FALSE(GetAnalogScaleEncoderNormalizer(3));
}

}  // namespace
}  // namespace msgkit
