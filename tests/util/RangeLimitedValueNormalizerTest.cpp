// RangeLimitedValueNormalizerTest.cpp — limited console controls per category: linear, level and integer rules.
#include "util/RangeLimitedValueNormalizer.h"

#include "ValueShorthands.h"
#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "support/LogCapture.h"
#include "util/MultiStageControlPointValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace msgkit {
namespace {

using normtest::F;
using normtest::I;

// Limits are passed with this offset added, so kLimitOffset - 50 stands for a limit of -50.
constexpr int32_t kLimitOffset = kRangeLimitOffset;
using FloatRef = Ref<FloatControlPointValueNormalizer>;

TEST(RangeLimitedValueNormalizerTest, NarrowingLimitsGiveANewLinearRange) {
  // Each category has its own unit for limits. Frequency counts in hundredths, so 10000 means
  // 100.0; categories 15 and 32 also divide by 100, category 20 by 10000, and 8, 9 and 22 take the
  // number as it is. Ends outside the category's own range are pulled in: 1000 would be 10.0 but
  // becomes 20.0, and 40000 becomes 32767.
  const struct {
    const char* name;
    int32_t category;
    int32_t lower;
    int32_t upper;
    ControlPointValue minimum;
    ControlPointValue maximum;
  } rows[] = {
      {"FrequencyHundredToTwoThousand", 7, kLimitOffset + 10000, kLimitOffset + 200000, F(100.0f), F(2000.0f)},
      {"FrequencyLowEndClampedTo20", 7, kLimitOffset + 1000, kLimitOffset + 200000, F(20.0f), F(2000.0f)},
      {"Category8AlwaysRebuilt", 8, kLimitOffset + 0, kLimitOffset + 10000, F(0.0f), F(10000.0f)},
      {"PanHalfWidth", 32, kLimitOffset - 50, kLimitOffset + 50, F(-0.5f), F(0.5f)},
      {"Category9UpperOnly", 9, kLimitOffset - 360, kLimitOffset + 90, F(-360.0f), F(90.0f)},
      {"Category20", 20, kLimitOffset + 8000, kLimitOffset + 9900, F(0.8f), F(0.99f)},
      {"Category15Percent", 15, kLimitOffset + 10, kLimitOffset + 100, F(0.1f), F(1.0f)},
      {"IntegerHundredTo1100", 22, kLimitOffset + 100, kLimitOffset + 1100, I(100), I(1100)},
      {"IntegerUpperClamped", 22, kLimitOffset + 100, kLimitOffset + 40000, I(100), I(32767)},
      {"IntegerLowerClamped", 22, kLimitOffset - 5, kLimitOffset + 10, I(0), I(10)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlPointValueNormalizerRef limited =
        GetRangeLimitedValueNormalizer(row.category, true, row.lower, row.upper, false);
    // The range getters need the concrete type. The assertion stops the whole test, with the rows
    // still to come, before a null is used.
    const FloatRef linear(limited);
    ASSERT_TRUE(linear);
    // A narrowed range gets an object of its own that lives by its references, unlike the shared
    // normalizers.
    EXPECT_TRUE(limited.IsCounting());
    EXPECT_EQ(linear->GetMinimum(), row.minimum);
    // The type is checked on its own so that category 22 keeps integer ends while the others have
    // float ends.
    EXPECT_EQ(linear->GetMinimum().GetType(), row.minimum.GetType());
    EXPECT_EQ(linear->GetMaximum(), row.maximum);
    EXPECT_TRUE(linear->IsCategory(-1));
    EXPECT_EQ(linear->GetDecimals(), kNoDecimalRounding);
  }
}

TEST(RangeLimitedValueNormalizerTest, LimitedFrequencyMovesLinearly) {
  const ControlPointValueNormalizerRef limited =
      GetRangeLimitedValueNormalizer(7, true, kLimitOffset + 10000, kLimitOffset + 200000, false);
  ASSERT_TRUE(limited);
  // (1050 - 100) / (2000 - 100) is exactly one half, so the middle of the control is the middle of
  // the limits.
  EXPECT_EQ(limited->Normalize(F(1050.0f)), F(0.5f));
  EXPECT_EQ(limited->Normalize(F(5000.0f)), F(1.0f));
}

TEST(RangeLimitedValueNormalizerTest, LimitsThatDoNotNarrowGiveTheSharedNormalizer) {
  // Two reasons lead to the shared object: the limited flag is false, in which case the limits are
  // ignored even if they would narrow, or the limits cover the full range. For frequency, 2000000
  // is 20000.0 and the lower 0 is pulled up to 20.0, which leaves nothing to narrow.
  const struct {
    const char* name;
    int32_t category;
    bool limited;
    int32_t lower;
    int32_t upper;
    ControlPointValueNormalizerRef expected;
  } rows[] = {
      {"FrequencyFullRange", 7, true, kLimitOffset + 0, kLimitOffset + 2000000, GetFrequencyNormalizer()},
      {"FrequencyUnlimited", 7, false, kLimitOffset + 10000, kLimitOffset + 20000, GetFrequencyNormalizer()},
      {"Category8Unlimited", 8, false, 0, 0, GetCategory8Normalizer()},
      {"Category9Unlimited", 9, false, 0, 0, GetCategory9Normalizer()},
      {"LevelUnlimited", 12, false, 0, 0, GetFaderLevelNormalizer()},
      {"LevelAtOrBeyondTheSpan", 12, true, kLimitOffset - 90, kLimitOffset + 100, GetFaderLevelNormalizer()},
      {"Category14Unlimited", 14, false, 0, 0, GetCategory14Normalizer()},
      {"Category15Unlimited", 15, false, 0, 0, GetCategory15Normalizer(false)},
      {"Category18Unlimited", 18, false, 0, 0, GetCategory18Normalizer()},
      {"Category19Unlimited", 19, false, 0, 0, GetCategory19Normalizer()},
      {"Category20Unlimited", 20, false, 0, 0, GetCategory20Normalizer()},
      {"Category21Unlimited", 21, false, 0, 0, GetCategory21Normalizer()},
      {"IntegerUnlimited", 22, false, 0, 0, GetCategory22Normalizer()},
      {"IntegerFullRange", 22, true, kLimitOffset, kLimitOffset + 32767, GetCategory22Normalizer()},
      {"PanUnlimited", 32, false, 0, 0, GetPanNormalizer()},
      {"PanFullRange", 32, true, kLimitOffset - 100, kLimitOffset + 100, GetPanNormalizer()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlPointValueNormalizerRef got = GetRangeLimitedValueNormalizer(row.category, row.limited, row.lower,
                                                                              row.upper, false);
    // Comparing addresses proves that the shared object itself came back, not one that merely acts
    // like it.
    EXPECT_EQ(got.GetItem(), row.expected.GetItem());
    EXPECT_FALSE(got.IsCounting());
  }
  // The last argument picks between two shared instances for category 15.
  EXPECT_EQ(GetRangeLimitedValueNormalizer(15, false, 0, 0, true).GetItem(), GetCategory15Normalizer(true).GetItem());
}

TEST(RangeLimitedValueNormalizerTest, CategoriesWithoutARuleGiveNull) {
  // Null is the answer with and without limits, so callers have to test the result for a category
  // that may have no rule.
  for (int32_t category : {-1, 0, 3, 4, 11, 24, 31, 42, 45}) {
    SCOPED_TRACE(category);
    EXPECT_FALSE(GetRangeLimitedValueNormalizer(category, true, kLimitOffset - 10, kLimitOffset + 10, false));
    EXPECT_FALSE(GetRangeLimitedValueNormalizer(category, false, 0, 0, false));
  }
}

TEST(RangeLimitedValueNormalizerTest, LimitedLevelKeepsTheFaderLaw) {
  const ControlPointValueNormalizerRef limited =
      GetRangeLimitedValueNormalizer(12, true, kLimitOffset - 20, kLimitOffset + 6, false);
  const Ref<MultiStageControlPointValueNormalizer> chain(limited);
  ASSERT_TRUE(chain);
  EXPECT_EQ(chain->GetNumStages(), 2u);
  // The first stage is the shared fader law itself; only the stretch after it belongs to these
  // limits.
  EXPECT_EQ(chain->GetStage(0).GetItem(), GetFaderLevelNormalizer().GetItem());
  EXPECT_NEAR(limited->Normalize(F(-20.0f)).GetFloat(), 0.0f, 0.0001f);
  EXPECT_NEAR(limited->Normalize(F(6.0f)).GetFloat(), 1.0f, 0.0001f);
  EXPECT_NEAR(limited->Normalize(F(-10.0f)).GetFloat(), 0.2995f, 0.0001f);
  // -40 dB lies below the lower limit of -20 dB and stops at the bottom of the control.
  EXPECT_EQ(limited->Normalize(F(-40.0f)).GetFloat(), 0.0f);
  EXPECT_NEAR(limited->Denormalize(F(0.2995f)).GetFloat(), -10.0f, 0.002f);
}

TEST(RangeLimitedValueNormalizerTest, ExtremeLimitsDoNotOverflow) {
  // Configuration may hold any int32; subtracting the offset must not wrap.
  const FloatRef pan(GetRangeLimitedValueNormalizer(32, true, INT32_MIN, INT32_MAX, false));
  ASSERT_TRUE(pan);
  EXPECT_EQ(pan->GetMinimum(), F(-1.0f));
  // Each end is clamped on its own and the two are not swapped, so limits in the wrong order give
  // a range running from 32767 down to 0.
  const FloatRef integer(GetRangeLimitedValueNormalizer(22, true, INT32_MAX, INT32_MIN, false));
  ASSERT_TRUE(integer);
  EXPECT_EQ(integer->GetMinimum(), I(32767));
  EXPECT_EQ(integer->GetMaximum(), I(0));
  const ControlPointValueNormalizerRef level = GetRangeLimitedValueNormalizer(12, true, INT32_MIN, INT32_MAX, false);
  ASSERT_TRUE(level);
  // Limits this wide leave the fader law as it is, with 0 dB at 0.7350.
  EXPECT_NEAR(level->Normalize(F(0.0f)).GetFloat(), 0.7350f, 0.0001f);
}

TEST(RangeLimitedValueNormalizerTest, ZeroScaleReturnsTheBase) {
  const ControlPointValueNormalizerRef base = GetPanNormalizer();
  // With a scale of 0 no usable range can be worked out from the limits -50 and 50, so the base
  // comes back untouched.
  const ControlPointValueNormalizerRef limited =
      MakeRangeLimitedLinearNormalizer(true, -100, 100, 0.0f, kLimitOffset - 50, true, base, kLimitOffset + 50);
  EXPECT_EQ(limited.GetItem(), base.GetItem());
}

TEST(RangeLimitedValueNormalizerTest, OutOfMemoryGivesNullOrTheLevelStageAlone) {
  // The capture has to be in place before the first failure, because the line count at the end
  // covers all three blocks.
  msgkit_test::LogCapture capture;
  {
    // The guard's number says which allocation in its scope fails, so this test depends on the
    // order in which the code allocates.
    msgkit_test::FailureGuard failNext(1);
    EXPECT_FALSE(GetRangeLimitedValueNormalizer(7, true, kLimitOffset + 10000, kLimitOffset + 200000, false));
  }
  {
    // For a level the first allocation is the chain, and without it there is nothing to return.
    msgkit_test::FailureGuard failNext(1);
    EXPECT_FALSE(GetRangeLimitedValueNormalizer(12, true, kLimitOffset - 20, kLimitOffset + 6, false));
  }
  // The chain comes first (its queue holds two stages inline); the second allocation is the stretch stage.
  {
    msgkit_test::FailureGuard failSecond(2);
    const Ref<MultiStageControlPointValueNormalizer> chain(
        GetRangeLimitedValueNormalizer(12, true, kLimitOffset - 20, kLimitOffset + 6, false));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetNumStages(), 1u);
    // 0.7350 is the plain fader position of 0 dB; with the stretch in place it would be about
    // 0.699. The control still works, but over its full travel.
    EXPECT_NEAR(chain->Normalize(F(0.0f)).GetFloat(), 0.7350f, 0.0001f);
  }
  // Each of the three failed allocations logs one line.
  EXPECT_EQ(capture.lines.size(), 3u);
}

}  // namespace
}  // namespace msgkit
