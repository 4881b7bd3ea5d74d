// FrameValueRulesTest.cpp — the value encodings of frame parameters, their defaults, rounding and limits.
#include "support/FrameParameterConversion.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ValueTestSupport.h"
#include "support/FrameAddressTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

namespace msgkit {
namespace {

using frametest::Cp;
using frametest::Frame;
using testkit::Make;

// These one-letter makers pin the stored type as well as the number, because the conversion picks
// its result by type. On the taper row F(10.0f) is a level and encodes to 1000, while I(3) is a
// wrong type and gives 736, the code of -1 dB.
ControlPointValue F(float v) { return ControlPointValue(v); }
ControlPointValue I(int32_t v) { return ControlPointValue(v); }
ControlPointValue B(bool v) { return ControlPointValue(v); }
// A plain 5 would become a 32-bit value, so 64-bit rows need their own maker; the drive-size row
// treats I(5) as a wrong type and expects L(0).
ControlPointValue L(int64_t v) { return ControlPointValue(v); }
ControlPointValue S(const char* v) { return ControlPointValue(v); }
ControlPointValue Pt(float x, float z) { return ControlPointValue(Point(x, z)); }
// Plays three parts: a wrong-typed input when encoding, the expected "no value" when decoding, and
// a filler in the refusal table, whose loop doesn't read the expected column.
ControlPointValue Unset() { return ControlPointValue(); }

// NaN compares false with every bound, so a range check that looks for values too low or too high
// lets it through. The refusal rows need it for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The sign matters: on the taper, minus infinity lies below the floor and encodes to 0, while plus
// infinity has no code and is refused. On the meter row minus infinity is refused too, as no floor
// applies there.
constexpr float kInf = std::numeric_limits<float>::infinity();

// One row shape serves encoding, refusal and decoding; the loop that reads the table decides the
// direction, so a row can't be moved between tables without changing its address form.
struct ValueCase {
  const char* name;
  const char* address;  // the row: a control point going there, a frame address coming back
  ControlPointValue in;
  ControlPointValue expected;
};

// Expected encodings are worked by hand from the rules; the single-precision rows were
// checked with Python's struct float32 round trip (the double result differs there).
TEST(FrameValueRulesTest, EncodesValuesForTheFrame) {
  // The taper has 24 steps per dB above -10 dB, 12 down to -40, 6 down to -60, then 1: -25 dB is
  // 520 - 15 * 12 = 340 and -75 dB is 40 - 15 = 25, but -90 dB drops straight to 0. Pan is (v + 1)
  // * 630, EQ gain (v + 20) * 10, the meter v + 90. Halves round away from zero, so -90.5 gives
  // -1. A point packs (v + 1000) * 32 with the fraction cut, x in the high half and z in the low:
  // (1, 2) becomes 32032 and 32064.
  const ValueCase cases[] = {
    {"TaperZero", "Input Level 5", F(0.0f), I(760)},
    {"TaperTop", "Input Level 5", F(10.0f), I(1000)},
    {"TaperBelowFloor", "Input Level 5", F(-100.0f), I(0)},
    {"TaperBreakMinus10", "Input Level 5", F(-10.0f), I(520)},
    {"TaperBreakMinus40", "Input Level 5", F(-40.0f), I(160)},
    {"TaperBreakMinus60", "Input Level 5", F(-60.0f), I(40)},
    {"TaperBreakMinus90", "Input Level 5", F(-90.0f), I(0)},
    {"TaperSecondSegment", "Input Level 5", F(-25.0f), I(340)},
    {"TaperThirdSegment", "Input Level 5", F(-50.0f), I(100)},
    {"TaperFourthSegment", "Input Level 5", F(-75.0f), I(25)},
    {"TaperFraction", "Input Level 5", F(-0.1f), I(758)},
    {"TaperOddValue", "Input Level 5", F(-33.3f), I(240)},
    {"TaperAboveTopNotClamped", "Input Level 5", F(20.0f), I(1240)},
    {"TaperMinusInfinityIsFloor", "Input Level 5", F(-kInf), I(0)},
    {"TaperOtherTypeIsMinus1dB", "Input Level 5", I(3), I(736)},
    {"DynamicsLevelTaper", "Input Dynamics Level 2 3", F(6.5f), I(916)},
    {"PanLeft", "Input Pan 3", F(-1.0f), I(0)},
    {"PanCentre", "Input Pan 3", F(0.0f), I(630)},
    {"PanRight", "Input Pan 3", F(1.0f), I(1260)},
    {"PanSinglePrecision", "Input Pan 3", F(-0.55f), I(284)},  // 283 in double
    {"PanOtherType", "Input Pan 3", Unset(), I(0)},
    {"EqGainPlus6", "Input EQ Level 2 4", F(6.0f), I(260)},
    {"EqGainSinglePrecision", "Input EQ Level 2 4", F(-29.65f), I(-97)},  // -96 in double
    {"EqGainOtherType", "Input EQ Level 2 4", S("x"), I(190)},
    {"X10SinglePrecision", "Input Delay 1", F(0.35f), I(4)},  // 3 in double
    {"X10HalfAwayFromZero", "Input Delay 1", F(2.25f), I(23)},
    {"X10NegativeHalfAwayFromZero", "Input Delay 1", F(-2.25f), I(-23)},
    {"X10OtherType", "Input Delay 1", I(4), I(-10)},
    {"X50", "Frame LowLevel Voltage 1 1", F(1.5f), I(75)},
    {"X50OtherType", "Frame LowLevel Voltage 1 1", Unset(), I(-50)},
    {"X100OtherType", "Input EQ Q 1 1", Unset(), I(-100)},
    {"X500OtherType", "Ambra Reverb ShapeFactor 1 1", Unset(), I(-500)},
    {"X1000OtherType", "Ambra Reverb Duration 1", Unset(), I(-1000)},
    {"MeterPlus90", "Input Meter 1", F(-20.0f), I(70)},
    {"MeterHalfAwayFromZero", "Input Meter 1", F(-90.5f), I(-1)},
    {"MeterOtherType", "Input Meter 1", Unset(), I(89)},
    {"HalfHz", "Input EQ Frequency 1 1", F(1000.0f), I(500)},
    {"HalfHzOddTruncates", "Input EQ Frequency 1 1", F(1001.0f), I(500)},
    {"HalfHzRoundsFirst", "Input EQ Frequency 1 1", F(99.5f), I(50)},
    {"HalfHzNegativeTowardZero", "Input EQ Frequency 1 1", F(-3.0f), I(-1)},
    {"HalfHzOtherType", "Input EQ Frequency 1 1", Unset(), I(0)},
    {"IndexOrNoneNegative", "Automation Active Cue ID 1", I(-5), I(16383)},
    {"IndexOrNoneZero", "Automation Active Cue ID 1", I(0), I(0)},
    {"IndexOrNoneIndex", "Automation Active Cue ID 1", I(7), I(7)},
    {"IndexOrNoneOtherType", "Automation Active Cue ID 1", F(3.0f), I(16383)},
    {"IndexPlus1", "Input Patch 1", I(4), I(5)},
    {"IndexPlus1Zero", "Input Patch 1", I(0), I(1)},
    {"IndexPlus1MinusOne", "Input Patch 1", I(-1), I(0)},
    {"IndexPlus1Negative", "Input Patch 1", I(-7), I(0)},
    {"IndexPlus1OtherType", "Input Patch 1", S("3"), I(1)},
    {"TicksPlus1", "Bus Trajectory Position 1", I(10), I(95)},
    {"TicksPlus1Zero", "Bus Trajectory Position 1", I(0), I(1)},
    {"TicksPlus1Negative", "Bus Trajectory Position 1", I(-1), I(0)},
    {"TicksPlus1OtherType", "Bus Trajectory Position 1", F(2.0f), I(1)},
    {"TicksPlus3Zero", "Set Bus Trajectory Duration 2", I(0), I(1)},
    {"TicksPlus3MinusTwo", "Set Bus Trajectory Duration 2", I(-2), I(2)},
    {"TicksPlus3Ten", "Set Bus Trajectory Duration 2", I(10), I(97)},
    {"TicksPlus3MinusOne", "Set Bus Trajectory Duration 2", I(-1), I(0)},
    {"TicksPlus3MinusThree", "Set Bus Trajectory Duration 2", I(-3), I(0)},
    {"TicksPlus3OtherType", "Set Bus Trajectory Duration 2", Unset(), I(1)},
    {"FractionPlus3", "Bus Trajectory Repetitions 1", F(0.5f), I(5003)},
    {"FractionPlus3Zero", "Bus Trajectory Repetitions 1", F(0.0f), I(1)},
    {"FractionPlus3MinusTwo", "Bus Trajectory Repetitions 1", F(-2.0f), I(2)},
    {"FractionPlus3BelowMinusTwo", "Bus Trajectory Repetitions 1", F(-5.0f), I(2)},
    {"FractionPlus3BetweenMinusTwoAndZero", "Bus Trajectory Repetitions 1", F(-1.0f), I(0)},
    {"FractionPlus3OtherType", "Bus Trajectory Repetitions 1", I(1), I(0)},
    {"FractionPlus1", "Bus Trajectory PositionPercent 1", F(0.25f), I(2501)},
    {"FractionPlus1Zero", "Bus Trajectory PositionPercent 1", F(0.0f), I(1)},
    {"FractionPlus1Negative", "Bus Trajectory PositionPercent 1", F(-0.5f), I(0)},
    {"FractionPlus1OtherType", "Bus Trajectory PositionPercent 1", I(1), I(0)},
    {"X10000", "Bus Trajectory Level 1", F(0.5f), I(5000)},
    {"X10000NegativeIsZero", "Bus Trajectory Level 1", F(-3.0f), I(0)},
    {"X10000OtherType", "Bus Trajectory Level 1", I(1), I(0)},
    {"Offset10000", "Bus Trajectory Scale X 1", F(1.5f), I(100015000)},
    {"Offset10000FarNegativeIsZero", "Bus Trajectory Scale X 1", F(-20000.0f), I(0)},
    {"Offset10000OtherType", "Bus Trajectory Scale X 1", Unset(), I(99990000)},
    {"Offset2048", "Analog Input Scale 1", F(1.5f), I(4197376)},
    {"Offset2048OtherType", "Analog Input Scale 1", Unset(), I(4192256)},
    {"BipolarHalf", "Bus Trajectory Pan 1", F(0.5f), I(7500)},
    {"BipolarLeft", "Bus Trajectory Pan 1", F(-1.0f), I(0)},
    {"BipolarRight", "Bus Trajectory Pan 1", F(1.0f), I(10000)},
    {"BipolarBelowLeft", "Bus Trajectory Pan 1", F(-3.0f), I(0)},
    {"BipolarOtherTypeIsCentre", "Bus Trajectory Pan 1", Unset(), I(5000)},
    {"Percent", "Reelix DSP 1", F(0.25f), I(25)},
    {"PercentSinglePrecision", "Reelix DSP 1", F(0.005f), I(1)},  // 0 in double
    {"PercentNegativeIsZero", "Reelix DSP 1", F(-0.3f), I(0)},
    {"PercentOtherType", "Reelix DSP 1", Unset(), I(0)},
    {"Point", "Bus Position 1", Pt(1.0f, 2.0f), I((32032 << 16) | 32064)},
    {"PointTruncates", "Bus Position 1", Pt(0.01f, -0.01f), I((32000 << 16) | 31999)},
    {"PointLowestCorner", "Bus Position 1", Pt(-1000.0f, -1000.0f), I(0)},
    {"PointOtherTypeIsOrigin", "Bus Position 1", F(1.0f), I((32000 << 16) | 32000)},
    {"EffectReverb", "Ambra Type 1", I(component::kReverb), I(1)},
    {"EffectEarlyReflection", "Ambra Type 1", I(component::kEarlyReflection), I(2)},
    {"EffectOtherName", "Ambra Type 1", I(component::kInput), I(0)},
    {"EffectOtherType", "Ambra Type 1", F(-78.0f), I(0)},
    {"On", "Input Mute 1", B(true), I(1)},
    {"OnFalse", "Input Mute 1", B(false), I(0)},
    {"OnOtherType", "Input Mute 1", I(1), I(0)},
    {"Off", "Input EQ Enable 1", B(true), I(0)},
    {"OffFalse", "Input EQ Enable 1", B(false), I(1)},
    {"OffOtherType", "Input EQ Enable 1", I(0), I(1)},
    {"Int", "Input Assign Index 1 1", I(9), I(9)},
    {"IntOtherType", "Input Assign Index 1 1", F(9.0f), I(0)},
    {"Int64", "Frame Drive Size 1 1", L(5000000000), L(5000000000)},
    {"Int64OtherType", "Frame Drive Size 1 1", I(5), L(0)},
    {"String", "Input Label 1", S("Kick drum left"), S("Kick drum left")},
    {"StringOtherType", "Input Label 1", I(4), S("")},
    {"MessageOtherType", "Reelix Deck Media 1 1", I(4), ControlPointValue(MessageRef())},
    {"MasterOn", "Master Input Level 5", B(true), I(1)},
    {"MasterOtherType", "Master Input Level 5", F(0.0f), I(0)},
  };
  // A wrong input type isn't an error in these rows; it gets a default. Several float rules take
  // it as -1.0, so X10 gives -10, the meter -1 + 90 = 89 and Offset2048 (2048 - 1) * 2048 =
  // 4192256. Others differ: the bipolar pan falls to its centre, 5000, and the plus-one index to
  // 1, the code of index 0. Changing a shared default therefore moves many expectations at once.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControlPointAddress frame;
    // Preset to a number that is no row's expected result, so a conversion that succeeds without
    // writing its output still fails the comparison.
    ControlPointValue out(int32_t(-12345));
    // Success is any result from 0 up, and the category pointer may be null when the caller
    // doesn't want it.
    EXPECT_GE(ConvertControlPointToFrame(Cp(c.address), frame, &c.in, &out, nullptr), 0);
    EXPECT_EQ(out, c.expected);
  }
}

// A message travels as a reference: the same object must come out on both sides, so the item
// pointers are compared and not the contents.
TEST(FrameValueRulesTest, PassesMessageReferencesThrough) {
  const MessageRef media = GetMessageFromPool(7);
  const ControlPointValue in(media);
  ControlPointValue out;
  ControlPointAddress frame;
  // Asserted, not merely expected, because the way back below uses the frame address and value
  // this call writes.
  ASSERT_GE(ConvertControlPointToFrame(Cp("Reelix Deck Media 1 2"), frame, &in, &out, nullptr), 0);
  EXPECT_EQ(out.GetMessage().GetItem(), media.GetItem());
  ControlPointValue back;
  ControlPointAddress controlPoint;
  // Feeding the first call's outputs straight back shows that the two directions agree on the
  // address as well as the value.
  ASSERT_GE(ConvertFrameToControlPoint(frame, controlPoint, &out, &back, nullptr), 0);
  EXPECT_EQ(back.GetMessage().GetItem(), media.GetItem());
}

// Each row is a value the frame's int32 (or 16-bit point halves) cannot carry; the
// conversion refuses it and leaves every output as it was.
TEST(FrameValueRulesTest, RefusesValuesWithoutFrameEncoding) {
  // The limit applies to the encoded number, not the input: 3e8 * 10 passes 2147483647, and so
  // does 5e9 even after halving to 2.5e9. Offset10000 fails at (300000 + 10000) * 10000 = 3.1e9,
  // and the plus-one index at the largest int32, where adding 1 would overflow. Point halves hold
  // 0 to 65535: x = 2000 needs 3000 * 32 = 96000, and z = -1001 gives -32. Finite values slightly
  // out of a control's usual range still encode, as 20 dB does to 1240 in the table of accepted
  // values.
  const ValueCase cases[] = {
    {"TaperNaN", "Input Level 5", F(kNaN), Unset()},
    {"TaperPlusInfinity", "Input Level 5", F(kInf), Unset()},
    {"TaperHuge", "Input Level 5", F(1e30f), Unset()},
    {"PanNaN", "Input Pan 3", F(kNaN), Unset()},
    {"PanHuge", "Input Pan 3", F(1e10f), Unset()},
    {"X10Infinity", "Input Delay 1", F(kInf), Unset()},
    {"X10BeyondInt32", "Input Delay 1", F(3e8f), Unset()},
    {"MeterMinusInfinity", "Input Meter 1", F(-kInf), Unset()},
    {"EqGainMinusInfinity", "Input EQ Level 1 1", F(-kInf), Unset()},
    {"HalfHzBeyondInt32", "Input EQ Frequency 1 1", F(5e9f), Unset()},
    {"IndexPlus1Overflow", "Input Patch 1", I(std::numeric_limits<int32_t>::max()), Unset()},
    {"TicksPlus1Overflow", "Bus Trajectory Position 1", I(300000000), Unset()},
    {"TicksPlus3Overflow", "Set Bus Trajectory Duration 1", I(std::numeric_limits<int32_t>::max()), Unset()},
    {"FractionPlus1Overflow", "Bus Trajectory PositionPercent 1", F(1e6f), Unset()},
    {"FractionPlus3NaN", "Bus Trajectory Repetitions 1", F(kNaN), Unset()},
    {"X10000Infinity", "Bus Trajectory Level 1", F(kInf), Unset()},
    {"Offset10000Overflow", "Bus Trajectory Scale X 1", F(300000.0f), Unset()},
    {"Offset2048NaN", "Analog Input Scale 1", F(kNaN), Unset()},
    {"BipolarNaN", "Bus Trajectory Pan 1", F(kNaN), Unset()},
    {"PercentNaN", "Reelix DSP 1", F(kNaN), Unset()},
    {"PointXTooFar", "Bus Position 1", Pt(2000.0f, 0.0f), Unset()},
    {"PointZBelowRange", "Bus Position 1", Pt(0.0f, -1001.0f), Unset()},
    {"PointNaN", "Bus Position 1", Pt(kNaN, 0.0f), Unset()},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The three outputs start with distinctive contents, so a refusal that clears them, or writes
    // the address before it finds the value bad, is caught as surely as one that stores a wrong
    // result.
    ControlPointAddress frame = Make({9, 9, 9});
    ControlPointValue out(int32_t(-12345));
    int32_t category = -7;
    // A refusal is exactly -1, and all three output pointers are passed so that none can be
    // changed unnoticed.
    EXPECT_EQ(ConvertControlPointToFrame(Cp(c.address), frame, &c.in, &out, &category), -1);
    EXPECT_EQ(frame, Make({9, 9, 9}));
    EXPECT_EQ(out, I(-12345));
    EXPECT_EQ(category, -7);
  }
}

// Decoding isn't a strict inverse. The input level clamps 1100 to 10 dB though 20 dB encodes to
// 1240, while the dynamics level reads 1240 as 20 dB again. A repetitions value of -2 encodes to
// 2, but 2 reads back as (2 - 3) / 10000, about -0.0001.
TEST(FrameValueRulesTest, DecodesFrameReports) {
  // A taper code is undone within its segment: 333 is (333 - 520) / 12 - 10, about -25.58 dB. On
  // the taper, int64 and master rows an int32 -1 means "no value" and gives unset, yet -5 on the
  // taper is just below the floor and reads -90. The plus-one index refuses no code, but the
  // smallest int32 has nothing below it and becomes unset. Point halves are read unsigned: -2 is
  // 65535 and 65534, so x is 65535 / 32 - 1000 = 1047.96875. Expected floats carry the
  // single-precision result, hence their long digits.
  const ValueCase cases[] = {
    {"TaperZero", "0 14 5", I(760), F(0.0f)},
    {"TaperTop", "0 14 5", I(1000), F(10.0f)},
    {"TaperAboveTopClamped", "0 14 5", I(1100), F(10.0f)},
    {"TaperSinglePrecision", "0 14 5", I(761), F(0.04166603088378906f)},  // 0.0416667 in double
    {"TaperNearTop", "0 14 5", I(999), F(9.958333969116211f)},
    {"TaperSecondSegment", "0 14 5", I(333), F(-25.58333015441894f)},
    {"TaperMinus1dB", "0 14 5", I(736), F(-1.0f)},
    {"TaperBreakMinus10", "0 14 5", I(520), F(-10.0f)},
    {"TaperBreakMinus40", "0 14 5", I(160), F(-40.0f)},
    {"TaperBreakMinus60", "0 14 5", I(40), F(-60.0f)},
    {"TaperFourthSegment", "0 14 5", I(25), F(-75.0f)},
    {"TaperFloor", "0 14 5", I(0), F(-90.0f)},
    {"TaperBelowFloor", "0 14 5", I(-5), F(-90.0f)},
    {"TaperNoValue", "0 14 5", I(-1), Unset()},
    {"TaperOtherTypeCountsAsZero", "0 14 5", F(760.0f), F(-90.0f)},
    {"DynamicsLevelNotClamped", "0 24 3 2", I(1100), F(14.166666030883789f)},
    {"DynamicsLevelFarAboveTop", "0 24 3 2", I(1240), F(20.0f)},
    {"DynamicsMeterReadsMeterSteps", "1 23 3 5", I(760), F(670.0f)},
    {"Meter", "1 14 3", I(70), F(-20.0f)},
    {"IndexOrNoneNone", "0 117 19 1", I(16383), I(-1)},
    {"IndexOrNoneUnknown", "0 117 19 1", I(16382), Unset()},
    {"IndexOrNoneIndex", "0 117 19 1", I(7), I(7)},
    {"IndexOrNoneZero", "0 117 19 1", I(0), I(0)},
    {"IndexPlus1", "6 23 1", I(5), I(4)},
    {"IndexPlus1Zero", "6 23 1", I(0), I(-1)},
    {"IndexPlus1NoInt32Below", "6 23 1", I(std::numeric_limits<int32_t>::min()), Unset()},
    {"TicksPlus1", "3 6 1", I(95), I(10)},
    {"TicksPlus1One", "3 6 1", I(1), I(0)},
    {"TicksPlus1Zero", "3 6 1", I(0), I(-1)},
    {"TicksPlus1Negative", "3 6 1", I(-7), I(-1)},
    {"TicksPlus3Zero", "3 4 1", I(0), I(-1)},
    {"TicksPlus3One", "3 4 1", I(1), I(0)},
    {"TicksPlus3Two", "3 4 1", I(2), I(0)},
    {"TicksPlus3", "3 4 1", I(97), I(10)},
    {"FractionPlus3Zero", "3 3 1", I(0), F(-1.0f)},
    {"FractionPlus3One", "3 3 1", I(1), F(0.0f)},
    {"FractionPlus3", "3 3 1", I(5003), F(0.5f)},
    {"FractionPlus3Two", "3 3 1", I(2), F(-9.999999747378752e-05f)},
    {"FractionPlus1Zero", "3 5 1", I(0), F(-1.0f)},
    {"FractionPlus1One", "3 5 1", I(1), F(0.0f)},
    {"FractionPlus1", "3 5 1", I(2501), F(0.25f)},
    {"PanHalf", "0 11 1", I(945), F(0.5f)},
    {"PanNearLeft", "0 11 1", I(1), F(-0.9984126687049866f)},
    {"PanLeft", "0 11 1", I(0), F(-1.0f)},
    {"EqGain", "0 62 1 1", I(261), F(6.099999904632568f)},
    {"EqGainZero", "0 62 1 1", I(0), F(-20.0f)},
    {"HalfHz", "0 63 1 1", I(500), F(1000.0f)},
    {"X10", "0 17 1", I(1), F(0.1f)},
    {"X50", "6 34 1 1", I(75), F(1.5f)},
    {"X100", "0 64 1 1", I(75), F(0.75f)},
    {"X500", "4 6 1 1", I(250), F(0.5f)},
    {"X1000", "4 3 1", I(1250), F(1.25f)},
    {"X10000", "3 12 1", I(5000), F(0.5f)},
    {"Offset10000", "3 9 1 0", I(100015000), F(1.5f)},
    {"Offset2048", "6 7 1", I(7), F(-2047.99658203125f)},
    {"Bipolar", "3 11 1", I(7501), F(0.5001999735832214f)},
    {"Percent", "5 19 1", I(25), F(0.25f)},
    {"Point", "3 1 1", I((32032 << 16) | 32064), Pt(1.0f, 2.0f)},
    {"PointZero", "3 1 1", I(0), Pt(-1000.0f, -1000.0f)},
    {"PointHighBitsUnsigned", "3 1 1", I(-2), Pt(1047.96875f, 1047.9375f)},
    {"EffectReverb", "4 1 1", I(1), I(component::kReverb)},
    {"EffectEarlyReflection", "4 1 1", I(2), I(component::kEarlyReflection)},
    {"EffectOther", "4 1 1", I(5), I(-1)},
    {"On", "0 8 1", I(5), B(true)},
    {"OnZero", "0 8 1", I(0), B(false)},
    {"OffZero", "0 106 1", I(0), B(true)},
    {"OffNonZero", "0 106 1", I(3), B(false)},
    {"OffOtherTypeCountsAsZero", "0 106 1", F(3.0f), B(true)},
    {"String", "0 1 3 1", S("Kick"), S("Kick")},
    {"StringOtherType", "0 1 3 1", I(4), S("")},
    {"Int64", "5 8 1 1", L(-5000000000), L(-5000000000)},
    {"Int64OtherType", "5 8 1 1", I(5), L(0)},
    {"Int64NoValue", "5 8 1 1", I(-1), Unset()},
    {"Int", "6 13 1 1", I(-7), I(-7)},
    {"MasterOn", "6 4 0 14 5", I(1), B(true)},
    {"MasterOff", "6 4 0 14 5", I(0), B(false)},
    {"MasterAnyNonZero", "6 4 0 14 5", I(760), B(true)},
    {"MasterNoValue", "6 4 0 14 5", I(-1), Unset()},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ControlPointAddress controlPoint;
    ControlPointValue out(int32_t(-12345));
    // Unset results still count as success: an unknown code such as 16382 on the cue row resolves
    // its address and returns 0 or more, with the missing value shown in the output alone.
    EXPECT_GE(ConvertFrameToControlPoint(Frame(c.address), controlPoint, &c.in, &out, nullptr), 0);
    EXPECT_EQ(out, c.expected);
  }
}

// The category must not depend on a value being present, so both value pointers are null here.
TEST(FrameValueRulesTest, WritesCategoriesWithTheValues) {
  struct CategoryCase {
    // A 6 4 prefix wraps another frame address: 6 4 4 1 1 is the master switch for 4 1 1. The two
    // rows side by side show the category changing from 1 to 3 when the prefix is added.
    const char* frame;
    int32_t category;
  };
  // Reported categories of the rows whose reverse departs: Ambra Type reads as a
  // plain number; a Master switch is on/off whatever it governs.
  const CategoryCase cases[] = {{"4 1 1", 1}, {"6 4 4 1 1", 3}, {"0 24 3 2", 42}, {"1 23 3 5", 12}, {"7 13 3", 45}};
  for (const CategoryCase& c : cases) {
    SCOPED_TRACE(c.frame);
    ControlPointAddress controlPoint;
    // Starts at -1, which no row expects, so a category left unwritten is noticed.
    int32_t category = -1;
    EXPECT_GE(ConvertFrameToControlPoint(Frame(c.frame), controlPoint, nullptr, nullptr, &category), 0);
    EXPECT_EQ(category, c.category);
  }
}

// Running out of memory differs from refusing a value: the frame address stays as it was, but the
// output value ends up unset and doesn't keep its old 3.
TEST(FrameValueRulesTest, StringCopyOutOfMemoryFailsWithUnsetValue) {
  // The text must outgrow the string's inline buffer; a shorter label could be copied without an
  // allocation and the injected failure would never strike. It is built here, before the failure
  // is armed.
  const ControlPointValue label("A label longer than the inline buffer");
  ControlPointValue out(int32_t(3));
  ControlPointAddress frame = Make({9});
  // Parsed ahead of the guard, so that the single injected failure falls inside the conversion and
  // not in building its arguments.
  const ControlPointAddress address = Cp("Input Label 1");
  // Registered before the failure is armed, since keeping lines needs memory of its own. By
  // default it keeps critical lines, the level of the out-of-memory report checked at the end.
  msgkit_test::LogCapture log;
  {
    // The inner block ends the injection before the checks below, which may allocate themselves.
    msgkit_test::FailureGuard failNextAllocation(1);
    EXPECT_EQ(ConvertControlPointToFrame(address, frame, &label, &out, nullptr), -1);
  }
  EXPECT_EQ(out.GetType(), kValueTypeUnset);
  EXPECT_EQ(frame, Make({9}));
  EXPECT_FALSE(log.lines.empty());
}

}  // namespace
}  // namespace msgkit
