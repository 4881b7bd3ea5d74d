// FloatControlPointValueNormalizerTest.cpp — worked values of the linear, level, frequency and table-lookup laws.
#include "controlpoints/FloatControlPointValueNormalizer.h"

#include "controlpoints/ExponentialFloatControlPointValueNormalizer.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"
#include "controlpoints/TableLookupFloatControlPointValueNormalizer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace msgkit {
namespace {

// These four helpers fix the type of a value at the call site. The normalizers treat float, int32,
// int64 and bool differently, so the type is part of what a test checks.
ControlPointValue F(float v) { return ControlPointValue(v); }
ControlPointValue I(int32_t v) { return ControlPointValue(v); }
ControlPointValue L(int64_t v) { return ControlPointValue(v); }
ControlPointValue B(bool v) { return ControlPointValue(v); }

// The position a float normalizer gives, or NaN when the result is not a float.
float Position(const IControlPointValueNormalizer& n, const ControlPointValue& raw) {
  // NaN fails equality and tolerance checks alike, so a result of the wrong type shows up as a
  // failed comparison without a separate type check.
  const ControlPointValue p = n.Normalize(raw);
  return p.GetType() == kValueTypeFloat ? p.GetFloat() : std::numeric_limits<float>::quiet_NaN();
}

// Worked values are quoted to four decimals: the result must round to them.
constexpr float kFourDigits = 0.00005f;

// Read in both directions: some tests feed raw and expect position, others feed position and
// expect raw. The raw value comes first in either case.
struct PositionRow {
  const char* name;
  float raw;
  float position;
};

class FaderLevelTest : public ::testing::Test {
 protected:
  // The two differ only in their maximum, 10 for the fader and 0 for the meter. Each test gets a
  // fresh fixture, so one that changes the range or decimals does not affect the others.
  FaderLevelTest() : fader_(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f), meter_(80.0f, F(-90.0f), F(0.0f), 0.0f, 1.0f) {
    fader_.SetDecimals(3);
  }
  LogarithmicFloatControlPointValueNormalizer fader_;
  LogarithmicFloatControlPointValueNormalizer meter_;
};

TEST_F(FaderLevelTest, NormalizesDecibelsOnTheFaderLaw) {
  const PositionRow rows[] = {
      {"BelowRangeClamps", -120.0f, 0.0f}, {"Minimum", -90.0f, 0.0f},  {"Minus60", -60.0f, 0.0817f},
      {"Minus20", -20.0f, 0.3872f},        {"Minus10", -10.0f, 0.5363f}, {"Minus6", -6.0f, 0.6090f},
      {"Unity", 0.0f, 0.7350f},            {"Plus6", 6.0f, 0.8848f},     {"Maximum", 10.0f, 1.0f},
      {"AboveRangeClamps", 20.0f, 1.0f},
  };
  for (const PositionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The curve is linear in 10^(dB/80). For 0 dB that is 1, between 0.0750 at -90 and 1.3335 at
    // 10, so the position is (1 - 0.0750) / (1.3335 - 0.0750) = 0.7350.
    EXPECT_NEAR(Position(fader_, F(row.raw)), row.position, kFourDigits);
  }
}

TEST_F(FaderLevelTest, DenormalizesPositionsRoundedToThreeDecimals) {
  const PositionRow rows[] = {{"Half", -12.182f, 0.5f}, {"Quarter", -32.748f, 0.25f}, {"ThreeQuarters", 0.65f, 0.75f}};
  for (const PositionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The way back, for 0.5: halfway between 0.0750 and 1.3335 lies 0.7043, and 80 * log10(0.7043)
    // is about -12.182.
    const ControlPointValue value = fader_.Denormalize(F(row.position));
    ASSERT_EQ(value.GetType(), kValueTypeFloat);
    EXPECT_EQ(value.GetFloat(), row.raw);  // rounded to n / 1000 exactly
  }
}

TEST_F(FaderLevelTest, MeterLawHasItsOwnCurve) {
  const PositionRow rows[] = {{"Minus40", -40.0f, 0.2608f}, {"Minus20", -20.0f, 0.5269f}, {"Minus6", -6.0f, 0.8285f}};
  for (const PositionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // With its top at 0 dB the scale ends at 1 instead of 1.3335, so -20 dB gives (0.5623 -
    // 0.0750) / (1 - 0.0750) = 0.5269, where the fader gives 0.3872.
    EXPECT_NEAR(Position(meter_, F(row.raw)), row.position, kFourDigits);
  }
}

TEST_F(FaderLevelTest, ConstantsStayThoseOfTheConstructorRange) {
  // A new range moves the ends only: the curve still tops out at 10^(10/80), so the new
  // maximum of 0 dB sits where it sat on the full fader.
  ASSERT_EQ(fader_.SetRange(F(-90.0f), F(0.0f), 0.0f, 1.0f), 0);
  EXPECT_NEAR(Position(fader_, F(0.0f)), 0.7350f, kFourDigits);
  // ScaledPow10 computes 10^(-80/80) = 0.1 and ScaledLog10 undoes it, still with the 80 from the
  // constructor after the range has changed.
  EXPECT_FLOAT_EQ(fader_.ScaledPow10(-80.0f), 0.1f);
  EXPECT_FLOAT_EQ(fader_.ScaledLog10(0.1f), -80.0f);
  // Zero and negative numbers have no logarithm; the result is a plain 0, not an infinity or NaN
  // that would spread through later arithmetic.
  EXPECT_EQ(fader_.ScaledLog10(0.0f), 0.0f);
  EXPECT_EQ(fader_.ScaledLog10(-1.0f), 0.0f);
}

TEST(ExponentialFloatControlPointValueNormalizerTest, MapsFrequenciesWithoutClamping) {
  const ExponentialFloatControlPointValueNormalizer frequency(F(20.0f), F(20000.0f), 0.0f, 1.0f);
  const PositionRow rows[] = {
      {"TenfoldMinimum", 200.0f, 0.3333f}, {"OneKilohertz", 1000.0f, 0.5663f}, {"TwoKilohertz", 2000.0f, 0.6667f},
      {"BelowMinimum", 10.0f, -0.1003f},   {"Minimum", 20.0f, 0.0f},           {"Maximum", 20000.0f, 1.0f},
      {"ZeroGivesZero", 0.0f, 0.0f},       {"NegativeGivesZero", -5.0f, 0.0f},
  };
  for (const PositionRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The position is log(raw / 20) / log(1000): 200 gives 1/3, and 10 gives log10(0.5) / 3 =
    // -0.1003, below the range. Zero and negative input land on 0, the same position as the
    // minimum.
    EXPECT_NEAR(Position(frequency, F(row.raw)), row.position, kFourDigits);
  }
  EXPECT_GT(Position(frequency, F(40000.0f)), 1.0f);
  // The middle position is the geometric mean of the ends, 20 * sqrt(1000) = 632.46, not their
  // average of about 10010.
  EXPECT_NEAR(frequency.Denormalize(F(0.5f)).GetFloat(), 632.46f, 0.005f);
  // A position above 1 goes on along the curve to about 39905, which is why the tolerance is wider
  // here.
  EXPECT_NEAR(frequency.Denormalize(F(1.1f)).GetFloat(), 20000.0f * std::pow(1000.0f, 0.1f), 1.0f);
}

TEST(ExponentialFloatControlPointValueNormalizerTest, ConvertsOnlyFloatsAndAlwaysGivesFloats) {
  const ExponentialFloatControlPointValueNormalizer frequency(I(20), I(20000), 0.0f, 1.0f);
  // The int32 ends were accepted for the range, yet a value to be converted must itself be a
  // float. The linear normalizer is more lenient and takes other numeric types.
  EXPECT_EQ(frequency.Normalize(I(1000)).GetType(), kValueTypeUnset);
  EXPECT_EQ(frequency.Denormalize(I(1)).GetType(), kValueTypeUnset);
  const ControlPointValue raw = frequency.Denormalize(F(0.5f));
  ASSERT_EQ(raw.GetType(), kValueTypeFloat);  // not rounded to the int32 minimum's type
  EXPECT_NEAR(raw.GetFloat(), 632.46f, 0.005f);
}

TEST(LinearFloatControlPointValueNormalizerTest, BoolRangeTurnsTrueOnlyAboveTheMiddle) {
  const LinearFloatControlPointValueNormalizer flag(B(false), B(true), 0.0f, 1.0f);
  // The bool ends count as 0 and 1, so the two values land exactly on the ends of the position
  // range.
  EXPECT_EQ(Position(flag, B(true)), 1.0f);
  EXPECT_EQ(Position(flag, B(false)), 0.0f);
  EXPECT_EQ(flag.Denormalize(F(0.5f)), B(false));  // a tie is false
  EXPECT_EQ(flag.Denormalize(F(0.50001f)), B(true));
  EXPECT_EQ(flag.Denormalize(F(0.2f)), B(false));
}

TEST(LinearFloatControlPointValueNormalizerTest, IntegersRoundHalfAwayFromZero) {
  const LinearFloatControlPointValueNormalizer wide(I(0), I(32767), 0.0f, 1.0f);
  EXPECT_EQ(wide.Denormalize(F(0.5f)), I(16384));  // 16383.5

  const LinearFloatControlPointValueNormalizer centred(I(-10), I(10), 0.0f, 1.0f);
  // On -10 to 10, position 0.625 is 2.5, 0.375 is -2.5 and 0.52 is about 0.4. Adding a half and
  // rounding down would turn -2.5 into -2, so the negative side needs its own row. Both tie
  // positions are exact in binary, so these are real ties.
  const struct {
    const char* name;
    float position;
    int32_t raw;
  } rows[] = {{"PlusHalfUp", 0.625f, 3}, {"MinusHalfDown", 0.375f, -3}, {"BelowHalfTowardZero", 0.52f, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(centred.Denormalize(F(row.position)), I(row.raw));
  }
  const LinearFloatControlPointValueNormalizer longRange(L(-10), L(10), 0.0f, 1.0f);
  // The int64 path must follow the same rounding rule as int32: -2.5 becomes -3.
  EXPECT_EQ(longRange.Denormalize(F(0.375f)), L(-3));
}

TEST(LinearFloatControlPointValueNormalizerTest, IntegerBeyondItsTypeSaturates) {
  // The int32 maximum as a float is 2^31, one past what an int32 holds.
  const LinearFloatControlPointValueNormalizer full(I(0), I(INT32_MAX), 0.0f, 1.0f);
  // Converting a float beyond the int32 range is undefined in C++, so the limit has to be applied
  // before the cast.
  EXPECT_EQ(full.Denormalize(F(1.0f)), I(INT32_MAX));
  // The int64 maximum has the same problem, since as a float it becomes 2^63. The minimum, -2^63,
  // is exact and needs no correction.
  const LinearFloatControlPointValueNormalizer fullLong(L(INT64_MIN), L(INT64_MAX), 0.0f, 1.0f);
  EXPECT_EQ(fullLong.Denormalize(F(1.0f)), L(INT64_MAX));
  EXPECT_EQ(fullLong.Denormalize(F(0.0f)), L(INT64_MIN));
}

TEST(LinearFloatControlPointValueNormalizerTest, ClampsBothDirections) {
  const LinearFloatControlPointValueNormalizer eq(F(-20.0f), F(20.0f), 0.0f, 1.0f);
  EXPECT_EQ(Position(eq, F(-25.0f)), 0.0f);
  EXPECT_EQ(Position(eq, F(25.0f)), 1.0f);
  // (10 - -20) / 40 = 0.75, which a float holds exactly, so an equality check is enough.
  EXPECT_EQ(Position(eq, F(10.0f)), 0.75f);
  EXPECT_EQ(eq.Denormalize(F(1.5f)), F(20.0f));
  EXPECT_EQ(eq.Denormalize(F(-0.5f)), F(-20.0f));
  // NaN is neither below the minimum nor above the maximum in a plain comparison, yet it must come
  // out as the lower position and not as NaN.
  EXPECT_EQ(Position(eq, F(std::numeric_limits<float>::quiet_NaN())), 0.0f);

  // Positions need not run from 0 to 1. Here raw 5 is half way and gives 2 + 0.5 * 2 = 3, position
  // 3.5 is a fraction of 0.75 and gives 7.5, and position 1 is clamped up to 2.
  const LinearFloatControlPointValueNormalizer offsetRange(F(0.0f), F(10.0f), 2.0f, 4.0f);
  EXPECT_EQ(Position(offsetRange, F(5.0f)), 3.0f);
  EXPECT_EQ(offsetRange.Denormalize(F(3.5f)), F(7.5f));
  EXPECT_EQ(offsetRange.Denormalize(F(1.0f)), F(0.0f));
}

TEST(LinearFloatControlPointValueNormalizerTest, EqualEndsGiveOneEndOrTheOther) {
  // With no distance between the ends there is nothing to divide by. Values at or above the common
  // end give the upper position, values below it the lower one.
  const LinearFloatControlPointValueNormalizer point(F(5.0f), F(5.0f), 0.2f, 0.8f);
  EXPECT_EQ(Position(point, F(5.0f)), 0.8f);
  EXPECT_EQ(Position(point, F(7.0f)), 0.8f);
  EXPECT_EQ(Position(point, F(4.9f)), 0.2f);
  // The same rule in the other direction, with the two positions equal instead of the two raw
  // ends.
  const LinearFloatControlPointValueNormalizer flat(F(0.0f), F(10.0f), 0.5f, 0.5f);
  EXPECT_EQ(flat.Denormalize(F(0.5f)), F(10.0f));
  EXPECT_EQ(flat.Denormalize(F(0.4f)), F(0.0f));
}

TEST(LinearFloatControlPointValueNormalizerTest, UnconvertibleValuesGiveUnset) {
  const LinearFloatControlPointValueNormalizer eq(F(-20.0f), F(20.0f), 0.0f, 1.0f);
  // Text is not parsed, even when it looks like a number.
  EXPECT_EQ(eq.Normalize(ControlPointValue("12")).GetType(), kValueTypeUnset);
  EXPECT_EQ(eq.Normalize(ControlPointValue()).GetType(), kValueTypeUnset);
  // Positions are always floats, so an int32 is refused here although Normalize accepts one as a
  // raw value.
  EXPECT_EQ(eq.Denormalize(I(1)).GetType(), kValueTypeUnset);
  // Other numeric types convert through their float value.
  EXPECT_EQ(Position(eq, I(10)), 0.75f);
  EXPECT_EQ(Position(eq, L(10)), 0.75f);

  // A range of text can be constructed without an error; it only shows when a conversion gives an
  // unset value.
  const LinearFloatControlPointValueNormalizer textRange(ControlPointValue("a"), ControlPointValue("z"), 0.0f, 1.0f);
  EXPECT_EQ(textRange.Denormalize(F(0.5f)).GetType(), kValueTypeUnset);
}

TEST(LinearFloatControlPointValueNormalizerTest, SetRangeReportsAnUnconvertibleMaximum) {
  LinearFloatControlPointValueNormalizer n;
  EXPECT_EQ(n.SetRange(F(2.0f), ControlPointValue("x"), 0.0f, 1.0f), -1);
  // The failed call is not undone: its minimum of 2 has been taken while the maximum reads 1. A
  // caller that gets -1 must set the range again before using it.
  EXPECT_EQ(n.GetMinimumAsFloat(), 2.0f);
  EXPECT_EQ(n.GetMaximumAsFloat(), 1.0f);
  EXPECT_EQ(n.SetRange(B(false), B(true), 0.0f, 1.0f), 0);
  EXPECT_EQ(n.GetMinimumAsFloat(), 0.0f);
  EXPECT_EQ(n.GetMaximumAsFloat(), 1.0f);
}

TEST(LinearFloatControlPointValueNormalizerTest, DecimalsRoundTheDenormalizedValue) {
  LinearFloatControlPointValueNormalizer eq(F(-20.0f), F(20.0f), 0.0f, 1.0f);
  // Computed once and reused below, because the number of decimals affects only the way back from
  // position to raw value.
  const ControlPointValue position = eq.Normalize(F(-12.18234f));
  EXPECT_NEAR(eq.Denormalize(position).GetFloat(), -12.18234f, 0.00001f);  // 20: as computed
  eq.SetDecimals(3);
  EXPECT_EQ(eq.Denormalize(position), F(-12.182f));
  // Zero decimals means whole numbers, which is different from no rounding at all.
  eq.SetDecimals(0);
  EXPECT_EQ(eq.Denormalize(position), F(-12.0f));
  // A count beyond the supported range is not kept as given but reads back as the constant for no
  // rounding.
  eq.SetDecimals(25);
  EXPECT_EQ(eq.GetDecimals(), kNoDecimalRounding);
  EXPECT_NEAR(eq.Denormalize(position).GetFloat(), -12.18234f, 0.00001f);
  // Ten decimals of a large value overflow any int32 on the way: still rounded sanely.
  LinearFloatControlPointValueNormalizer big(F(0.0f), F(30000.0f), 0.0f, 1.0f);
  // 30000 scaled by 10^10 is 3 * 10^14, far beyond an int32, so the scaled value has to stay in
  // floating point.
  big.SetDecimals(10);
  EXPECT_NEAR(big.Denormalize(F(1.0f)).GetFloat(), 30000.0f, 0.01f);
}

TEST(LinearFloatControlPointValueNormalizerTest, QuantumSnapsBeforeNormalizing) {
  LinearFloatControlPointValueNormalizer halves(F(0.0f), F(10.0f), 0.0f, 1.0f);
  halves.SetQuantum(F(0.5f));
  // A float quantum snaps to the nearest multiple: 2.3 / 0.5 = 4.6 goes to 5 and gives 2.5, while
  // 2.2 / 0.5 = 4.4 goes to 4 and gives 2.0.
  EXPECT_EQ(Position(halves, F(2.3f)), 0.25f);
  EXPECT_EQ(Position(halves, F(2.2f)), 0.2f);
  // A value the range cannot convert comes back snapped, unchanged by arithmetic.
  EXPECT_EQ(halves.Normalize(ControlPointValue("text")), ControlPointValue("text"));

  LinearFloatControlPointValueNormalizer fives(I(0), I(100), 0.0f, 1.0f);
  // Unlike the float quantum this one does not pick the nearest multiple: 14 drops to 10 although
  // 15 is closer.
  fives.SetQuantum(I(5));
  EXPECT_FLOAT_EQ(Position(fives, I(14)), 0.1f);  // integer division truncates: 14 / 5 * 5 = 10
}

TEST(LinearFloatControlPointValueNormalizerTest, ZeroQuantumNeverDivides) {
  const struct {
    const char* name;
    ControlPointValue quantum;
  } rows[] = {{"Int32Zero", I(0)}, {"Int64Zero", L(0)}, {"FloatZero", F(0.0f)}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LinearFloatControlPointValueNormalizer n(I(0), I(100), 0.0f, 1.0f);
    // A zero quantum of any type means no snapping. Each is tried against int32, int64 and float
    // input, since the integer cases would otherwise divide by zero, which is undefined in C++.
    n.SetQuantum(row.quantum);
    EXPECT_FLOAT_EQ(Position(n, I(7)), 0.07f);
    EXPECT_FLOAT_EQ(Position(n, L(7)), 0.07f);
    EXPECT_FLOAT_EQ(Position(n, F(7.0f)), 0.07f);
  }
}

TEST(LinearFloatControlPointValueNormalizerTest, StepDefaultsFollowTheRangeType) {
  const struct {
    const char* name;
    ControlPointValue minimum;
    ControlPointValue maximum;
    ControlPointValue step;
  } rows[] = {
      {"FloatHundredth", F(-20.0f), F(20.0f), F(0.4f)}, {"Int32Falling", I(10), I(0), I(-1)},
      {"Int32Rising", I(0), I(10), I(1)},               {"Int32Flat", I(3), I(3), I(0)},
      {"Int32MixedSide", I(5), F(9.0f), I(-1)},         {"Int64Rising", L(0), L(5), L(1)},
      {"BoolHasNone", B(false), B(true), ControlPointValue()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const LinearFloatControlPointValueNormalizer n(row.minimum, row.maximum, 0.0f, 1.0f);
    // A float range steps by a hundredth of its span, 40 / 100 = 0.4. Integer ranges step by one
    // towards the maximum, or by 0 when both ends are equal. An int32 minimum with a float maximum
    // gives -1 even though 9 is above 5.
    EXPECT_EQ(n.GetStep(), row.step);
    // The type is checked by itself, so that a step of the right size but another numeric type
    // also fails.
    EXPECT_EQ(n.GetStep().GetType(), row.step.GetType());
  }
  LinearFloatControlPointValueNormalizer set(F(0.0f), F(1.0f), 0.0f, 1.0f);
  set.SetStep(F(0.25f));
  EXPECT_EQ(set.GetStep(), F(0.25f));
}

TEST(LinearFloatControlPointValueNormalizerTest, DefaultValueIsTheMiddleUnlessSet) {
  LinearFloatControlPointValueNormalizer n(I(0), I(32767), 0.0f, 1.0f);
  // The middle is taken by position: 0.5 of 32767 is 16383.5, which rounds away from zero to
  // 16384.
  EXPECT_EQ(n.GetDefaultValue(), I(16384));
  n.SetDefaultValue(I(32767));
  EXPECT_EQ(n.GetDefaultValue(), I(32767));
  const LogarithmicFloatControlPointValueNormalizer fader(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f);
  // On a curved law the middle position is not the middle of the raw range: 0.5 gives about -12.18
  // dB, whereas half way between -90 and 10 would be -40.
  EXPECT_NEAR(fader.GetDefaultValue().GetFloat(), -12.182f, 0.001f);
}

TEST(LinearFloatControlPointValueNormalizerTest, CategoryAndTypedTextFollowTheInterface) {
  LinearFloatControlPointValueNormalizer n;
  // A new normalizer belongs to category -1. Setting another one replaces it, so only one category
  // matches at a time.
  EXPECT_TRUE(n.IsCategory(-1));
  n.SetCategory(12);
  EXPECT_TRUE(n.IsCategory(12));
  EXPECT_FALSE(n.IsCategory(-1));
  String edit("1");
  // The default is to decline typed text with -1 and leave the edit string untouched.
  EXPECT_EQ(n.HandleTypedText(edit, String("2")), -1);
  EXPECT_EQ(edit, "1");
}

TEST(TableLookupFloatControlPointValueNormalizerTest, TruncatesToTheSampleAtOrBelow) {
  const LinearFloatControlPointValueNormalizer source(F(0.0f), F(8.0f), 0.0f, 1.0f);
  const TableLookupFloatControlPointValueNormalizer table(source, 4);
  // Four steps put the samples at 0, 0.25, 0.5, 0.75 and 1. The fraction 0.3 * 4 = 1.2 is cut to
  // sample 1, with no interpolation, and on this linear source sample 1 is 0.25 itself.
  EXPECT_EQ(table.ShapeFraction(0.3f), 0.25f);
  EXPECT_EQ(table.ShapeFraction(0.49f), 0.25f);
  EXPECT_EQ(table.ShapeFraction(1.0f), 1.0f);
  EXPECT_EQ(table.UnshapeFraction(0.99f), 0.75f);
  // Raw 3.9 of 8 is a fraction of 0.4875, which drops to the sample at 0.25.
  EXPECT_EQ(Position(table, F(3.9f)), 0.25f);
  EXPECT_EQ(table.Denormalize(F(0.6f)), F(4.0f));
  // Fractions handed in directly are kept inside the table.
  EXPECT_EQ(table.ShapeFraction(7.0f), 1.0f);
  EXPECT_EQ(table.ShapeFraction(-3.0f), 0.0f);
  // NaN cannot be turned into a table index, so it has to be caught before the cast and counts as
  // 0.
  EXPECT_EQ(table.ShapeFraction(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(TableLookupFloatControlPointValueNormalizerTest, SamplesALevelCurveAndLeavesItsExtras) {
  LogarithmicFloatControlPointValueNormalizer fader(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f);
  // Category, decimals and quantum get values other than the defaults, so the checks below can
  // tell that the table did not take them over.
  fader.SetCategory(12);
  fader.SetDecimals(3);
  fader.SetQuantum(F(1.0f));
  fader.SetStep(F(1.0f));
  const TableLookupFloatControlPointValueNormalizer table(fader, 100);
  // 0 dB is a raw fraction of 0.9, sample 90 exactly.
  EXPECT_NEAR(Position(table, F(0.0f)), 0.7350f, kFourDigits);
  EXPECT_TRUE(table.IsCategory(-1));
  EXPECT_EQ(table.GetDecimals(), kNoDecimalRounding);
  EXPECT_EQ(table.GetQuantum().GetType(), kValueTypeUnset);
  // For this range 1.0 is also the default step, a hundredth of the span from -90 to 10.
  EXPECT_EQ(table.GetStep(), F(1.0f));
  EXPECT_EQ(table.GetMaximum(), F(10.0f));
}

TEST(TableLookupFloatControlPointValueNormalizerTest, WithoutMemoryKeepsNoTableAndGivesZero) {
  const LinearFloatControlPointValueNormalizer source(F(0.0f), F(8.0f), 0.0f, 1.0f);
  msgkit_test::LogCapture capture;
  // Armed only after the source and the log capture exist, so the forced failure hits the
  // allocation made for the table.
  msgkit_test::FailureGuard failNext(1);
  const TableLookupFloatControlPointValueNormalizer table(source, 4);
  EXPECT_FALSE(table.HasTable());
  EXPECT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(table.ShapeFraction(0.5f), 0.0f);
  // Without samples every fraction is 0, so even the top position gives the raw minimum. The
  // object stays usable, and HasTable is how a caller finds out.
  EXPECT_EQ(table.Denormalize(F(1.0f)), F(0.0f));
}

TEST(TableLookupFloatControlPointValueNormalizerTest, SizeZeroIsTakenAsOne) {
  const LinearFloatControlPointValueNormalizer source(F(0.0f), F(8.0f), 0.0f, 1.0f);
  const TableLookupFloatControlPointValueNormalizer table(source, 0);
  // At least one step is needed to divide the range. The samples are then just the two ends, and
  // everything below 1 is cut down to the first.
  EXPECT_EQ(table.GetTableSize(), 1u);
  EXPECT_EQ(table.ShapeFraction(0.7f), 0.0f);
  EXPECT_EQ(table.ShapeFraction(1.0f), 1.0f);
}

}  // namespace
}  // namespace msgkit
