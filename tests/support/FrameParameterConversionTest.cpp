// FrameParameterConversionTest.cpp — control points to frame parameters and back, row by row.
#include "support/FrameParameterConversion.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ValueTestSupport.h"
#include "support/FrameAddressTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace msgkit {
namespace {

using frametest::Cp;
using frametest::Frame;
using testkit::Make;

// The value rules, each with one value and its frame encoding worked out by hand; the
// row test sends the first and expects the second, then the reverse.
enum class P {
  // The rules from kInt to kMessage pass a value through with its type unchanged, while the rest
  // of the enumerators, kSame apart, turn the control point's value into an int32 for the frame.
  kInt, kInt64, kString, kMessage, kOn, kOff, kTaper, kMeter, kX10, kX50, kX100, kX500, kX1000,
  kPan, kEqGain, kHalfHz, kIndexOrNone, kIndexPlus1, kTicksPlus1, kTicksPlus3, kFractionPlus3,
  // kSame is not a conversion. It stands in TableRow::reverseRule for "read the report with the
  // row's own rule", so it must not be given as a row's forward rule, where it would yield an
  // empty Probe.
  kFractionPlus1, kX10000, kOffset10000, kOffset2048, kBipolar, kPercent, kPoint, kEffect, kSame,
};

// One pair serves both directions, so it must be exact both ways: value has to encode to frame,
// and frame has to decode to value. A number that loses precision on the way, such as 2.54 under a
// rule that multiplies by ten, would pass going out and differ coming back.
struct Probe {
  ControlPointValue value;
  ControlPointValue frame;
};

// Gives the pair for a rule, built afresh on each call. A new rule needs an enumerator, a case
// here and at least one row in kTable. There is no default case, so a compiler that warns about
// unhandled enumerators can point at a forgotten one.
Probe ProbeFor(P rule) {
  const auto F = [](float v) { return ControlPointValue(v); };
  const auto I = [](int32_t v) { return ControlPointValue(v); };
  switch (rule) {
    case P::kInt: return {I(7), I(7)};
    // The number is above the int32 limit of 2147483647 on purpose. A path that cut it to 32 bits
    // would give 705032704 and fail the comparison.
    case P::kInt64: return {ControlPointValue(int64_t(5000000000)), ControlPointValue(int64_t(5000000000))};
    case P::kString: return {ControlPointValue("Stage left"), ControlPointValue("Stage left")};
    // The braces are needed because the case declares a variable. Both sides are built from one
    // message taken once from the pool, so the comparison does not depend on how two separately
    // obtained messages compare.
    case P::kMessage: {
      const MessageRef message = GetMessageFromPool(1234);
      return {ControlPointValue(message), ControlPointValue(message)};
    }
    case P::kOn: return {ControlPointValue(true), I(1)};
    // The inverted switch: true is sent as 0. Together with kOn this catches a row that has the
    // wrong sense, as the same input must give the opposite number.
    case P::kOff: return {ControlPointValue(true), I(0)};
    case P::kTaper: return {F(0.0f), I(760)};
    // A pair of its own is needed because the dynamics meter rows mix the two rules: "Input
    // Dynamics Meter 3 5" sends 0.0 by kTaper and expects 760, then reads a report of 70 by kMeter
    // and expects -20.0.
    case P::kMeter: return {F(-20.0f), I(70)};
    case P::kX10: return {F(2.5f), I(25)};
    case P::kX50: return {F(1.5f), I(75)};
    case P::kX100: return {F(0.75f), I(75)};
    case P::kX500: return {F(0.5f), I(250)};
    case P::kX1000: return {F(1.25f), I(1250)};
    case P::kPan: return {F(0.5f), I(945)};
    case P::kEqGain: return {F(6.0f), I(260)};
    // The frame counts in steps of two, so the number is halved on the way out (1000 to 500) and
    // doubled on the way back.
    case P::kHalfHz: return {F(1000.0f), I(500)};
    case P::kIndexOrNone: return {I(7), I(7)};
    // The frame's numbers are one higher than the control point's, so index 4 travels as 5 and
    // index 0 would travel as 1.
    case P::kIndexPlus1: return {I(4), I(5)};
    case P::kTicksPlus1: return {I(10), I(95)};   // 93.75 rounds to 94
    // The same rounded 94 as in the case above, with 3 added instead of 1. Coming back, the offset
    // has to be taken off and the rounding undone, so that 97 reads as exactly 10 again.
    case P::kTicksPlus3: return {I(10), I(97)};
    // The fraction is scaled by 10000 before the offset is added: 0.5 becomes 5000, then 5003. The
    // next case does the same with an offset of 1, so 0.25 becomes 2500, then 2501. Adding the
    // offset before scaling would give quite different numbers.
    case P::kFractionPlus3: return {F(0.5f), I(5003)};
    case P::kFractionPlus1: return {F(0.25f), I(2501)};
    case P::kX10000: return {F(0.5f), I(5000)};
    // The offset is added in the value's own units, then the sum is scaled: (1.5 + 10000) * 10000
    // = 100015000. The result is large but still fits an int32.
    case P::kOffset10000: return {F(1.5f), I(100015000)};
    // The same shape as the case above with 2048 in both places: (1.5 + 2048) * 2048 = 4197376.
    case P::kOffset2048: return {F(1.5f), I(4197376)};
    // The pair fits (0.5 + 1) * 5000 = 7500. Plain scaling by 10000 would give 5000, so this rule
    // cannot be swapped for kX10000.
    case P::kBipolar: return {F(0.5f), I(7500)};
    case P::kPercent: return {F(0.25f), I(25)};
    // Both coordinates share one int32, x in the upper 16 bits and y in the lower. Each is 32000
    // plus 32 times the coordinate: 1.0 gives 32032 and 2.0 gives 32064. Using different
    // coordinates makes swapped halves show, and 32032 is below 32768, so the shift does not reach
    // the sign bit.
    case P::kPoint: return {ControlPointValue(Point(1.0f, 2.0f)), I((32032 << 16) | 32064)};
    // The control point side holds a name code and the frame side a small number of its own, so
    // this is a lookup and not arithmetic.
    case P::kEffect: return {I(component::kReverb), I(1)};
    case P::kSame: break;
  }
  // Reached for kSame only. The row test replaces kSame by the row's own rule before it calls
  // here, so no row is compared with this empty pair.
  return {};
}

// The last three members have defaults, so a row whose two directions agree gives just the first
// four. The rows are filled in by position: a member added or moved here shifts the meaning of the
// columns, and a reverseCategory cannot be given without a reverseRule before it.
struct TableRow {
  const char* controlPoint;
  // The numbers stand in the frame's order, which need not be the control point's. "Input EQ Level
  // 3 5" is "0 62 5 3", with the two indexes exchanged, while "Input Isolate 3 5" is "0 97 3 5".
  const char* frame;
  P rule;
  // The number expected in the category output of both conversions, unless reverseCategory
  // overrides it for the way back.
  int32_t category;
  // Set by the three dynamics meter rows, which are sent by one rule and read by another.
  P reverseRule = P::kSame;            // the rule that reads the frame's report
  // Needed by "Ambra Type 3", which gives category 23 on the way out and 1 on the way back.
  int32_t reverseCategory = -1;        // -1: the same category
  // Needed by "TimeCode 3": its frame address "6 5 3" comes back as plain "TimeCode", without the
  // index.
  const char* reverseControlPoint = nullptr;  // null: the same control point
};

// Every row, n = 3 and m = 5 so that swapped indexes show.
// clang-format off
const TableRow kTable[] = {
  {"Input Level 3", "0 14 3", P::kTaper, 12},
  {"Output Level 3", "0 38 3", P::kTaper, 12},
  {"Aux Level 3", "0 45 3", P::kTaper, 12},
  {"Bus Level 3", "0 30 3", P::kTaper, 12},
  {"VGroup Level 3", "0 83 3", P::kTaper, 12},
  {"Input Trim 3", "0 112 3", P::kTaper, 12},
  {"Output Trim 3", "0 115 3", P::kTaper, 12},
  {"Aux Trim 3", "0 116 3", P::kTaper, 12},
  {"Bus Trim 3", "0 114 3", P::kTaper, 12},
  {"VGroup Trim 3", "0 6 3", P::kTaper, 12},
  {"Input Mute 3", "0 8 3", P::kOn, 3},
  {"Output Mute 3", "0 35 3", P::kOn, 3},
  {"Aux Mute 3", "0 42 3", P::kOn, 3},
  {"Bus Mute 3", "0 27 3", P::kOn, 3},
  {"VGroup Mute 3", "0 86 3", P::kOn, 3},
  {"Input Solo 3", "0 9 3", P::kOn, 3},
  {"Output Solo 3", "0 36 3", P::kOn, 3},
  {"Aux Solo 3", "0 43 3", P::kOn, 3},
  {"Bus Solo 3", "0 28 3", P::kOn, 3},
  {"VGroup Solo 3", "0 7 3", P::kOn, 3},
  {"Input Invert 3", "0 10 3", P::kOn, 3},
  {"Output Invert 3", "0 37 3", P::kOn, 3},
  {"Aux Invert 3", "0 44 3", P::kOn, 3},
  {"Bus Invert 3", "0 29 3", P::kOn, 3},
  {"VGroup Invert 3", "0 87 3", P::kOn, 3},
  {"Input Pan 3", "0 11 3", P::kPan, 4},
  {"Input Delay 3", "0 17 3", P::kX10, 24},
  {"Output Delay 3", "0 41 3", P::kX10, 24},
  {"Aux Delay 3", "0 48 3", P::kX10, 24},
  {"Input Delay Enable 3", "6 38 3", P::kOn, 3},
  {"Output Delay Enable 3", "6 39 3", P::kOn, 3},
  {"Aux Delay Enable 3", "6 40 3", P::kOn, 3},
  {"Input Meter 3", "1 14 3", P::kMeter, 12},
  {"Output Meter 3", "1 38 3", P::kMeter, 12},
  {"Aux Meter 3", "1 45 3", P::kMeter, 12},
  {"Input Clip 3", "2 14 3", P::kOn, 3},
  {"Output Clip 3", "2 38 3", P::kOn, 3},
  {"Aux Clip 3", "2 45 3", P::kOn, 3},
  {"Input Label 3", "0 1 3 3", P::kString, 16},
  {"Output Label 3", "0 1 7 3", P::kString, 16},
  {"Aux Label 3", "0 1 8 3", P::kString, 16},
  {"Bus Label 3", "0 1 5 3", P::kString, 16},
  {"VGroup Label 3", "0 1 12 3", P::kString, 16},
  {"Input Active Channel Set 3", "6 35 14 3", P::kString, 16},
  {"Output Active Channel Set 3", "6 35 38 3", P::kString, 16},
  {"Aux Active Channel Set 3", "6 35 45 3", P::kString, 16},
  {"Bus Active Channel Set 3", "6 35 30 3", P::kString, 16},
  {"Input Assign Enable 3 5", "0 51 5 3", P::kOn, 3},
  {"Input Assign Index 3 5", "0 52 5 3", P::kInt, 25},
  {"Input Aux EffectPre 3 5", "0 56 5 3", P::kOn, 3},
  {"Input Aux Level 3 5", "0 57 5 3", P::kTaper, 12},
  {"Input Aux Pan 3 5", "0 127 3 5", P::kPan, 4},
  {"Input Channel Active 3", "6 36 14 3", P::kOn, 3},
  {"Output Channel Active 3", "6 36 38 3", P::kOn, 3},
  {"Aux Channel Active 3", "6 36 45 3", P::kOn, 3},
  {"Bus Channel Active 3", "6 36 30 3", P::kOn, 3},
  {"Input Channel Enable 3", "6 12 3", P::kOn, 3},
  {"Input Dynamics AttackTime 3 5", "0 21 5 3", P::kInt, 34},
  {"Output Dynamics AttackTime 3 5", "0 54 5 3", P::kInt, 34},
  {"Aux Dynamics AttackTime 3 5", "0 118 5 3", P::kInt, 34},
  {"Input Dynamics BandEnable 3 5", "0 18 5 3", P::kOn, 3},
  {"Output Dynamics BandEnable 3 5", "0 25 5 3", P::kOn, 3},
  {"Aux Dynamics BandEnable 3 5", "0 98 5 3", P::kOn, 3},
  {"Input Dynamics Hold 3 5", "6 30 5 3", P::kInt, 44},
  {"Output Dynamics Hold 3 5", "6 31 5 3", P::kInt, 44},
  {"Aux Dynamics Hold 3 5", "6 32 5 3", P::kInt, 44},
  {"Input Dynamics Level 3 5", "0 24 5 3", P::kTaper, 42},
  {"Output Dynamics Level 3 5", "0 89 5 3", P::kTaper, 42},
  {"Aux Dynamics Level 3 5", "0 121 5 3", P::kTaper, 42},
  {"Input Dynamics Link Channel 3 5", "6 41 3 5", P::kIndexPlus1, 25},
  {"Output Dynamics Link Channel 3 5", "6 42 3 5", P::kIndexPlus1, 25},
  {"Aux Dynamics Link Channel 3 5", "6 43 3 5", P::kIndexPlus1, 25},
  {"Input Dynamics Link Enable 3 5", "6 44 3 5", P::kOn, 3},
  {"Output Dynamics Link Enable 3 5", "6 45 3 5", P::kOn, 3},
  {"Aux Dynamics Link Enable 3 5", "6 46 3 5", P::kOn, 3},
  {"Input Dynamics Meter 3 5", "1 23 3 5", P::kTaper, 12, P::kMeter},
  {"Output Dynamics Meter 3 5", "1 59 3 5", P::kTaper, 12, P::kMeter},
  {"Aux Dynamics Meter 3 5", "1 120 3 5", P::kTaper, 12, P::kMeter},
  {"Input Dynamics Ratio 3 5", "0 23 5 3", P::kX10, 5},
  {"Output Dynamics Ratio 3 5", "0 59 5 3", P::kX10, 5},
  {"Aux Dynamics Ratio 3 5", "0 120 5 3", P::kX10, 5},
  {"Input Dynamics ReleaseTime 3 5", "0 22 5 3", P::kInt, 34},
  {"Output Dynamics ReleaseTime 3 5", "0 58 5 3", P::kInt, 34},
  {"Aux Dynamics ReleaseTime 3 5", "0 119 5 3", P::kInt, 34},
  {"Input Dynamics Threshold 3 5", "0 20 5 3", P::kTaper, 12},
  {"Output Dynamics Threshold 3 5", "0 53 5 3", P::kTaper, 12},
  {"Aux Dynamics Threshold 3 5", "0 113 5 3", P::kTaper, 12},
  {"Input Dynamics Type 3 5", "0 19 5 3", P::kInt, 1},
  {"Output Dynamics Type 3 5", "0 26 5 3", P::kInt, 1},
  {"Aux Dynamics Type 3 5", "0 99 5 3", P::kInt, 1},
  {"Input EQ BandEnable 3 5", "0 109 5 3", P::kOff, 3},
  {"Output EQ BandEnable 3 5", "0 110 5 3", P::kOff, 3},
  {"Aux EQ BandEnable 3 5", "0 111 5 3", P::kOff, 3},
  {"Input EQ Enable 3", "0 106 3", P::kOff, 3},
  {"Output EQ Enable 3", "0 107 3", P::kOff, 3},
  {"Aux EQ Enable 3", "0 108 3", P::kOff, 3},
  {"Input EQ Frequency 3 5", "0 63 5 3", P::kHalfHz, 7},
  {"Output EQ Frequency 3 5", "0 67 5 3", P::kHalfHz, 7},
  {"Aux EQ Frequency 3 5", "0 71 5 3", P::kHalfHz, 7},
  {"Input EQ Label 3 5", "6 47 5 3", P::kString, 16},
  {"Output EQ Label 3 5", "6 48 5 3", P::kString, 16},
  {"Aux EQ Label 3 5", "6 49 5 3", P::kString, 16},
  {"Input EQ Level 3 5", "0 62 5 3", P::kEqGain, 11},
  {"Output EQ Level 3 5", "0 66 5 3", P::kEqGain, 11},
  {"Aux EQ Level 3 5", "0 70 5 3", P::kEqGain, 11},
  {"Input EQ Q 3 5", "0 64 5 3", P::kX100, 6},
  {"Output EQ Q 3 5", "0 68 5 3", P::kX100, 6},
  {"Aux EQ Q 3 5", "0 72 5 3", P::kX100, 6},
  {"Input EQ Status 3", "6 20 3", P::kInt, 1},
  {"Output EQ Status 3", "6 21 3", P::kInt, 1},
  {"Aux EQ Status 3", "6 22 3", P::kInt, 1},
  {"Input EQ Type 3 5", "0 61 5 3", P::kInt, 33},
  {"Output EQ Type 3 5", "0 65 5 3", P::kInt, 33},
  {"Aux EQ Type 3 5", "0 69 5 3", P::kInt, 33},
  {"Input Isolate 3 5", "0 97 3 5", P::kInt, 31},
  {"Output Isolate 3 5", "0 103 3 5", P::kInt, 31},
  {"Aux Isolate 3 5", "0 105 3 5", P::kInt, 31},
  {"Bus Isolate 3 5", "0 101 3 5", P::kInt, 31},
  {"VGroup Isolate 3 5", "0 123 3 5", P::kInt, 31},
  {"Input Listen Enable 3 5", "0 124 3 5", P::kOn, 3},
  {"Output Listen Enable 3 5", "0 125 3 5", P::kOn, 3},
  {"Aux Listen Enable 3 5", "0 126 3 5", P::kOn, 3},
  {"VGroup Listen Enable 3 5", "6 0 3 5", P::kOn, 3},
  {"Input Listen Hold", "6 1", P::kOn, 3},
  {"VGroup Listen Hold", "6 37", P::kOn, 3},
  {"Bus Output Level 3 5", "0 55 3 5", P::kTaper, 12},
  {"Bus Panoscape B 3", "3 15 3 1", P::kIndexPlus1, 10},
  {"Bus Panoscape A 3", "3 15 3", P::kIndexPlus1, 10},
  {"Input Patch 3", "6 23 3", P::kIndexPlus1, 25},
  {"Output Patch 3", "6 24 3", P::kIndexPlus1, 25},
  {"Aux Patch 3", "6 25 3", P::kIndexPlus1, 25},
  {"Bus Position 3", "3 1 3", P::kPoint, 13},
  {"Bus Trajectory Divergence 3", "3 12 3", P::kX10000, 15},
  {"Bus Trajectory Duration 3", "3 4 3", P::kTicksPlus3, 1},
  {"Bus Trajectory Enable 3", "3 14 3", P::kOn, 3},
  {"Bus Trajectory Hold 3", "3 16 3", P::kOn, 3},
  {"Bus Trajectory ID 3", "3 2 3", P::kIndexPlus1, 10},
  {"Bus Trajectory Isolate 3", "3 17 3", P::kInt, 31},
  {"Bus Trajectory Level 3", "3 13 3", P::kX10000, 45},
  {"Bus Trajectory Offset X 3", "3 9 3 0", P::kOffset10000, 14},
  {"Bus Trajectory Offset Y 3", "3 9 3 1", P::kOffset10000, 14},
  {"Bus Trajectory Offset Z 3", "3 9 3 2", P::kOffset10000, 14},
  {"Bus Trajectory Pan 3", "3 11 3", P::kBipolar, 32},
  {"Bus Trajectory Position 3", "3 6 3", P::kTicksPlus1, 1},
  {"Bus Trajectory PositionPercent 3", "3 5 3", P::kFractionPlus1, 15},
  {"Bus Trajectory Rate 3", "3 10 3", P::kX100, 8},
  {"Bus Trajectory Repetitions 3", "3 3 3", P::kFractionPlus3, 14},
  {"Bus Trajectory Rotation 3", "3 7 3", P::kOffset10000, 9},
  {"Bus Trajectory Scale X 3", "3 8 3 0", P::kOffset10000, 14},
  {"Bus Trajectory Scale Y 3", "3 8 3 1", P::kOffset10000, 14},
  {"Bus Trajectory Scale Z 3", "3 8 3 2", P::kOffset10000, 14},
  {"Input VGroup 3 5", "0 88 3 5", P::kIndexPlus1, 25},
  {"Output VGroup 3 5", "0 91 3 5", P::kIndexPlus1, 25},
  {"Aux VGroup 3 5", "0 92 3 5", P::kIndexPlus1, 25},
  {"Bus VGroup 3 5", "0 90 3 5", P::kIndexPlus1, 25},
  {"Ambra Channel Attenuation 3 5", "4 19 3 5", P::kTaper, 12},
  {"Ambra Channel Delay 3 5", "4 15 3 5", P::kInt, 1},
  {"Ambra Channel EarlyReflection Delay 3 5", "4 13 3 5", P::kInt, 22},
  {"Ambra Channel EarlyReflection Level 3 5", "4 21 3 5", P::kTaper, 12},
  {"Ambra Channel Input 3 5", "4 14 3 5", P::kIndexPlus1, 25},
  {"Ambra Channel Mute 3 5", "4 22 3 5", P::kOn, 3},
  {"Ambra Channel VGroup 3 5", "4 23 3 5", P::kIndexPlus1, 25},
  {"Ambra Channel VGroup 3 5 1", "4 24 3 5", P::kIndexPlus1, 25},
  {"Ambra EarlyReflection Attenuation 3", "4 12 3", P::kX100, 18},
  {"Ambra EarlyReflection Frequency 3", "4 11 3", P::kHalfHz, 7},
  {"Ambra EarlyReflection Input Config 3", "4 9 3", P::kInt, 1},
  {"Ambra EarlyReflection Output Config 3", "4 10 3", P::kInt, 1},
  {"Ambra Label 3", "0 1 21 3", P::kString, 16},
  {"Ambra Reverb Channel Count 3", "4 25 3", P::kInt, 1},
  {"Ambra Reverb Damping Frequency 3 5", "4 7 3 5", P::kHalfHz, 7},
  {"Ambra Reverb Damping Level 3 5", "4 8 3 5", P::kX100, 18},
  {"Ambra Reverb Damping Type 3 5", "4 20 3 5", P::kInt, 30},
  {"Ambra Reverb DeltaMax 3 5", "4 5 3 5", P::kX1000, 20},
  {"Ambra Reverb Duration 3", "4 3 3", P::kX1000, 19},
  {"Ambra Reverb Input Config 3", "4 2 3", P::kInt, 1},
  {"Ambra Reverb Level 3", "4 4 3", P::kX100, 18},
  {"Ambra Reverb ShapeFactor 3 5", "4 6 3 5", P::kX500, 21},
  {"Ambra Type 3", "4 1 3", P::kEffect, 23, P::kSame, 1},
  {"Analog Aux Scale 3", "6 9 3", P::kOffset2048, 26},
  {"Analog Input Phantom Enable 3", "6 17 3", P::kOn, 3},
  {"Analog Input Scale 3", "6 7 3", P::kOffset2048, 26},
  {"Analog Output Scale 3", "6 8 3", P::kOffset2048, 26},
  {"Automation Active Cue ID 3", "0 117 19 3", P::kIndexOrNone, 10},
  {"Automation Active CueEntry ID 3", "0 117 17 3", P::kIndexOrNone, 10},
  {"Automation Active CueEntry Index 3", "0 117 0 3", P::kIndexOrNone, 10},
  {"Automation Active CueList ID 3", "0 117 16 3", P::kIndexOrNone, 10},
  {"Automation Active CueList Size 3", "0 117 2 3", P::kIndexOrNone, 10},
  {"Automation Active Duration 3", "6 16 3", P::kInt, 1},
  {"Automation Active Subcue ID 3", "0 117 20 3", P::kIndexOrNone, 10},
  {"Automation Enable 3", "6 10 3", P::kOff, 3},
  {"Automation Next Cue ID 3", "0 117 21 3", P::kIndexOrNone, 10},
  {"Automation Next CueEntry ID 3", "0 117 18 3", P::kIndexOrNone, 10},
  {"Automation Next CueEntry Index 3", "0 117 1 3", P::kIndexOrNone, 10},
  {"Automation Status CueEntry ID 3", "0 117 22 3", P::kIndexOrNone, 10},
  {"Automation TickPeriod 3", "0 117 14 3", P::kInt, 2},
  {"Automation TimeCode Enable 3", "6 27 3", P::kOn, 3},
  {"DSP Checksum 3", "6 15 3", P::kInt, 1},
  {"DSP Status Label 3", "6 11 3", P::kString, 16},
  {"DSP Track Count 3", "6 33 3", P::kInt, 1},
  {"Frame Drive Count 3 5", "5 9 3 5", P::kInt64, 38},
  {"Frame Drive Size 3 5", "5 8 3 5", P::kInt64, 38},
  {"Frame Drive Status 3 5", "5 7 3 5", P::kString, 16},
  {"Frame Link 3 5", "6 13 3 5", P::kInt, 1},
  {"Frame LowLevel Input 3 5", "6 50 3 5", P::kOn, 3},
  {"Frame LowLevel Output 3 5", "6 51 3 5", P::kOn, 3},
  {"Frame LowLevel Voltage 3 5", "6 34 3 5", P::kX50, 14},
  {"Maximum Automation TickTime 3", "0 117 13 3", P::kInt, 2},
  {"Minimum Automation TickTime 3", "0 117 11 3", P::kInt, 2},
  {"Panoscape TimeCode Enable", "6 28", P::kOn, 3},
  {"Reelix Channel Count 3 5", "5 16 3 5", P::kInt, 1},
  {"Reelix Channel Deck 3 5", "5 15 3 5", P::kInt, 1},
  {"Reelix DSP 3", "5 19 3", P::kPercent, 15},
  {"Reelix Deck Duration 3 5", "5 3 3 5", P::kInt64, 29},
  {"Reelix Deck Hold 3 5", "5 25 3 5", P::kOn, 3},
  {"Reelix Deck Isolate 3 5", "5 17 3 5", P::kOn, 3},
  {"Reelix Deck Label 3 5", "5 10 3 5", P::kString, 16},
  {"Reelix Deck Media 3 5", "5 1 3 5", P::kMessage, 28},
  {"Reelix Deck Position 3 5", "5 4 3 5", P::kInt64, 29},
  {"Reelix Deck Status 3 5", "5 2 3 5", P::kInt, 36},
  {"Reelix Maximum Memory 3", "5 14 3", P::kInt, 1},
  {"Reelix Media Path 3", "5 0 3", P::kString, 16},
  {"Reelix Media Track Path Set 3", "5 27 3", P::kMessage, 28},
  {"Reelix Media Track Path ShapeFactor 3", "5 28 3", P::kMessage, 28},
  {"Reelix Memory 3", "5 13 3", P::kInt, 1},
  {"Reelix Recording Path 3", "5 20 3", P::kString, 16},
  {"Reelix ShapeFactor Status 3", "5 24 3", P::kInt, 1},
  {"Reelix TimeCode Enable 3", "5 22 3", P::kOn, 3},
  {"Reelix Track Count 3 5", "5 11 3 5", P::kInt, 1},
  {"Reelix Track Duration 3 5", "5 5 3 5", P::kInt64, 29},
  {"Reelix Track Label 3 5", "5 6 3 5", P::kString, 16},
  {"Reelix Track Loopback 3 5", "5 21 3 5", P::kInt64, 29},
  {"Reelix Track Media Status 3", "5 30 3", P::kMessage, 28},
  {"Reelix Track Path Label 3", "5 29 3", P::kMessage, 28},
  {"Reelix Track Path Media 3 5", "5 12 3 5", P::kString, 16},
  {"Reelix Track ShapeFactor 3 5", "5 23 3 5", P::kMessage, 28},
  {"Set Bus Trajectory Duration 3", "7 4 3", P::kTicksPlus3, 1},
  {"Set Bus Trajectory Position 3", "7 6 3", P::kTicksPlus1, 1},
  {"Set Bus Trajectory PositionPercent 3", "7 5 3", P::kFractionPlus1, 15},
  {"Set Bus Trajectory Repetitions 3", "7 3 3", P::kFractionPlus3, 14},
  {"System Aux Mute", "6 6", P::kOn, 3},
  {"System Isolate 3 5", "6 2 3 5", P::kInt, 31},
  {"System Level", "0 2", P::kTaper, 12},
  {"System LowLevel FadeTime", "6 18", P::kX10, 41},
  {"System LowLevel Meter Server", "6 29", P::kString, 16},
  {"System Mute", "6 3", P::kOn, 3},
  {"System TimeCode Enable", "6 26", P::kOn, 3},
  {"System Trim", "0 5", P::kTaper, 12},
  {"System Unknown", "6 14", P::kInt, 1},
  {"TimeCode 3", "6 5 3", P::kInt, 1, P::kSame, -1, "TimeCode"},
  {"Master Reelix Deck Isolate 3", "5 18 3", P::kOn, 3},
  {"Master Reelix Deck Hold 3", "5 26 3", P::kOn, 3},
};
// clang-format on

TEST(FrameParameterConversionTest, TrajectoryRatesReadInPercentOfNormalSpeed) {
  // One report and the percentage it must be read as. The frame's number is divided by 100, so
  // 5000 reads as 50.0, and the way back has to multiply by 100 again.
  struct Row {
    const char* name;
    int32_t frame;  // ten-thousandths of normal speed, as the frame reports them
    float percent;
  };
  // The rows include zero and a rate a hundred times normal speed. These percentages are whole
  // numbers that a float holds exactly, so the comparisons need no tolerance.
  const Row rows[] = {{"normal speed", 10000, 100.0f}, {"half speed", 5000, 50.0f},
                      {"stopped", 0, 0.0f},            {"the fastest", 1000000, 10000.0f}};
  // Built once, as it is both the address expected from the first conversion and the input of the
  // second.
  const ControlPointAddress rate = Cp("Bus Trajectory Rate 2");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlPointValue wire(row.frame);
    ControlPointAddress address;
    ControlPointValue value;
    int32_t category = -1;
    // Success is any result from 0 up, not just 0. This is an ASSERT because the second half of
    // the loop uses the value written here; a failure ends the test rather than comparing an unset
    // value.
    ASSERT_GE(ConvertFrameToControlPoint(Frame("3 10 2"), address, &wire, &value, &category), 0);
    EXPECT_EQ(address, rate);
    EXPECT_EQ(value, ControlPointValue(row.percent));
    ControlPointAddress frame;
    ControlPointValue back;
    // The value just decoded goes back in, not row.percent, so this checks a true round trip:
    // 10000 becomes 100.0 and must become 10000 again.
    ASSERT_GE(ConvertControlPointToFrame(rate, frame, &value, &back, &category), 0);
    EXPECT_EQ(back, wire);
  }
}

// Each row is run forward from its control point and then backward from its frame address. The
// backward half starts from the table's text and not from the forward result, so an error in one
// direction neither hides nor causes one in the other. EXPECT is used throughout, so one bad row
// does not stop the rows after it.
TEST(FrameParameterConversionTest, ConvertsEveryTableRowBothWays) {
  for (const TableRow& row : kTable) {
    // The checks below are shared by every row, so a failure's line number alone would not tell
    // which row it belongs to.
    SCOPED_TRACE(row.controlPoint);
    const ControlPointAddress controlPoint = Cp(row.controlPoint);
    const ControlPointAddress frame = Frame(row.frame);

    const Probe there = ProbeFor(row.rule);
    ControlPointAddress gotFrame;
    ControlPointValue gotFrameValue;
    // No row has category -1, so a conversion that leaves the output unwritten fails the
    // comparison.
    int32_t category = -1;
    EXPECT_GE(ConvertControlPointToFrame(controlPoint, gotFrame, &there.value, &gotFrameValue, &category), 0);
    EXPECT_EQ(gotFrame, frame);
    EXPECT_EQ(category, row.category);
    EXPECT_EQ(gotFrameValue, there.frame);

    // Picks the probe for the frame's report. For "Input Dynamics Meter 3 5" it is kMeter's, so 70
    // goes in and -20.0 is expected; a row that leaves reverseRule at kSame reuses the probe of
    // its forward rule.
    const Probe back = ProbeFor(row.reverseRule == P::kSame ? row.rule : row.reverseRule);
    ControlPointAddress gotControlPoint;
    ControlPointValue gotValue;
    // Without this reset the number left by the forward call would satisfy the check below even if
    // the reverse wrote nothing.
    category = -1;
    EXPECT_GE(ConvertFrameToControlPoint(frame, gotControlPoint, &back.frame, &gotValue, &category), 0);
    EXPECT_EQ(gotControlPoint, row.reverseControlPoint ? Cp(row.reverseControlPoint) : controlPoint);
    // A negative reverseCategory means the forward category is expected again, so a row cannot use
    // this column to ask for a negative one.
    EXPECT_EQ(category, row.reverseCategory < 0 ? row.category : row.reverseCategory);
    EXPECT_EQ(gotValue, back.value);
  }
}

// Shared by two tables with opposite meanings: in kToFrameCases from is a control point and to a
// frame address, in kFromFrameCases it is the other way round. The strings are parsed by Cp or
// Frame accordingly, so a row put in the wrong table is read by the wrong parser.
struct AddressCase {
  const char* name;
  const char* from;
  const char* to;  // null: no equivalent (-1)
};

// Control points whose frame address follows from the special rules rather than a row.
const AddressCase kToFrameCases[] = {
  {"BandBeforeChannelInEqRows", "Input EQ Level 2 4", "0 62 4 2"},
  {"AxisYIsComponentThree", "Bus Trajectory Scale Y 7", "3 8 7 1"},
  {"AxisXLeavesComponentThreeZero", "Bus Trajectory Scale X 7", "3 8 7"},
  {"PanoscapeBSetsFlag", "Bus Panoscape B 3", "3 15 3 1"},
  {"PanoscapeAClearsFlag", "Bus Panoscape A 3", "3 15 3"},
  {"PanoscapeAnyOtherNameClearsFlag", "Bus Panoscape Level 3", "3 15 3"},
  {"PanoscapeIndexInNamePlace", "Bus Panoscape 7 3", "3 15 3"},
  {"AmbraVGroupSixthPlaceAnyNonZero", "Ambra Channel VGroup 3 5 Mute", "4 24 3 5"},
  {"AmbraVGroupSixthPlaceZero", "Ambra Channel VGroup 3 5 0", "4 23 3 5"},
  {"EarlyReflectionConfigOfAnyName", "Ambra EarlyReflection Level Config 3", "4 10 3"},
  {"EarlyReflectionAttenuationBeforeConfig", "Ambra EarlyReflection Attenuation Config", "4 12 -95"},
  {"TimeCodeCopiesSecondPlace", "TimeCode 9 4", "6 5 9"},
  {"TimeCodeCopiesNameAsItIs", "TimeCode Level", "6 5 -94"},
  {"NamedPlaceBeforeIndexPlace", "Input Delay Enable 3", "6 38 3"},
  {"NameInIndexPlaceIsCopied", "Input Delay Mute", "0 17 -91"},
  {"LaterComponentsNotExamined", "Input Level 5 9 Mute", "0 14 5"},
  {"AbsentIndexIsZero", "Input Level", "0 14"},
  {"MasterOfLevel", "Master Input Level 5", "6 4 0 14 5"},
  {"MasterOfMaster", "Master Master Input Level 5", "6 4 6 4 0 14 5"},
  {"MasterPastEightComponentsDropsTail", "Master Master Master Input Level 5", "6 4 6 4 6 4 0 14"},
  {"MasterOfSetGroup", "Master Set Bus Trajectory Duration 2", "6 4 7 4 2"},
  {"MasterOfPanoscape", "Master Bus Panoscape B 3", "6 4 3 15 3 1"},
  {"MasterReelixDeckHold", "Master Reelix Deck Hold 2", "5 26 2"},
  {"MasterOfMasterReelix", "Master Master Reelix Deck Isolate 2", "6 4 5 18 2"},
  // Each row is an address without a frame equivalent.
  {"AverageModifier", "Average Input Level 5", nullptr},
  {"PhantomWithoutAnalog", "Input Phantom 5", nullptr},
  {"EmptyAddress", "", nullptr},
  {"IndexFirst", "5 14 3", nullptr},
  {"KindAlone", "Input", nullptr},
  {"NameMissing", "Input Dynamics 3 2", nullptr},
  {"NoPanOnOutputs", "Output Pan 3", nullptr},
  {"NoDelayOnVGroups", "VGroup Delay 3", nullptr},
  {"NoMeterOnBuses", "Bus Meter 3", nullptr},
  {"TrajectoryOnlyOnBuses", "Input Trajectory Level 3", nullptr},
  {"WaitTimeModifier", "WaitTime Input Level 1", nullptr},
  {"FadeTimeModifier", "FadeTime Input Level 1", nullptr},
  {"ConfigFirst", "Config 1", nullptr},
  {"LevelFirst", "Level 5", nullptr},
  {"SetOfInput", "Set Input Level 1", nullptr},
  {"EarlyReflectionWithoutConfig", "Ambra EarlyReflection Input 3", nullptr},
  {"OtherMasterReelix", "Master Reelix Deck Label 1 2", nullptr},
  {"MasterOfNothing", "Master", nullptr},
  {"MasterOfMasterOfNothing", "Master Master", nullptr},
  {"MasterOfUnknown", "Master Average Input Level 5", nullptr},
  {"ReportedOnlyAxisUnknown", "Bus Trajectory Scale Unknown 3", nullptr},
  {"ReportedOnlyOffsetUnknown", "Bus Trajectory Offset Unknown 3", nullptr},
  {"ReportedOnlyKindUnknown", "Unknown Active Channel Set 3", nullptr},
  {"ReportedOnlyChannelActive", "Unknown Channel Active 3", nullptr},
};

// Checks addresses and categories only, with both value pointers null. The Master rows show the
// length limit: each Master becomes the two components "6 4", so three of them take six of the
// eight places, "0 14" fills the last two and the index 5 is dropped.
TEST(FrameParameterConversionTest, ConvertsSpecialAddressesToFrame) {
  for (const AddressCase& c : kToFrameCases) {
    SCOPED_TRACE(c.name);
    // Filling all eight places with 99 makes two errors visible: on success, a place that should
    // have been cleared still holds 99; on refusal, any write at all differs from the copy kept
    // below.
    ControlPointAddress frame = Make({99, 99, 99, 99, 99, 99, 99, 99});
    const ControlPointAddress untouched = frame;
    // A marker that no row uses as its category, and different from the -1 that the function
    // returns, so the two cannot be confused.
    int32_t category = -7;
    const int32_t result = ConvertControlPointToFrame(Cp(c.from), frame, nullptr, nullptr, &category);
    if (c.to == nullptr) {
      // A refusal must leave both outputs as they were, so a caller can keep using the address it
      // passed in. Checking the result alone would miss a partial write made before the match
      // failed.
      EXPECT_EQ(result, -1);
      EXPECT_EQ(frame, untouched);
      EXPECT_EQ(category, -7);
    } else {
      EXPECT_GE(result, 0);
      EXPECT_EQ(frame, Frame(c.to));
      // AddressCase does not give a category, so this only shows that one was written.
      EXPECT_NE(category, -7);
    }
  }
}

// Frame addresses that the reverse reads by its departures from the table.
const AddressCase kFromFrameCases[] = {
  {"AxisBeyondZ", "3 8 7 5", "Bus Trajectory Scale Unknown 7"},
  {"OffsetAxisBeyondZ", "3 9 7 3", "Bus Trajectory Offset Unknown 7"},
  {"PanoscapeAnyNonZeroFlag", "3 15 3 9", "Bus Panoscape B 3"},
  {"SetGroupLevelAsBusGroup", "7 13 3", "Bus Trajectory Level 3"},
  {"SetGroupPositionAsBusGroup", "7 1 3", "Bus Position 3"},
  {"SetGroupAxis", "7 8 3 1", "Bus Trajectory Scale Y 3"},
  {"SetGroupPanoscape", "7 15 3 1", "Bus Panoscape B 3"},
  {"SetGroupOwnParameter", "7 4 3", "Set Bus Trajectory Duration 3"},
  {"ChannelSetOfUnknownKind", "6 35 99 3", "Unknown Active Channel Set 3"},
  {"ChannelActiveOfUnknownKind", "6 36 7 3", "Unknown Channel Active 3"},
  {"TimeCodeIndexNotGivenBack", "6 5 9", "TimeCode"},
  {"LaterComponentsNotExamined", "0 14 5 9 9", "Input Level 5"},
  {"MasterOfLevel", "6 4 0 14 5", "Master Input Level 5"},
  {"MasterOfAnyReelixRow", "6 4 5 17 1 2", "Master Reelix Deck Isolate 1 2"},
  {"MasterOfSetGroupAlias", "6 4 7 13 3", "Master Bus Trajectory Level 3"},
  {"MasterNested", "6 4 6 4 6 4 0 14", "Master Master Master Input Level"},
  {"MasterPastEightComponentsDropsLast", "6 4 6 4 6 4 4 24", "Master Master Master Ambra Channel VGroup 0 0"},
  // Each row is a frame address without a control point.
  {"GroupEight", "8 0", nullptr},
  {"GroupZeroParameterZero", "0 0", nullptr},
  {"NegativeGroup", "-1 14 3", nullptr},
  {"ParameterBeyondTable", "0 128 3", nullptr},
  {"NegativeParameter", "0 -5 3", nullptr},
  {"HugeGroup", "32767 1", nullptr},
  {"SetGroupAliasWithoutRow", "7 0 3", nullptr},
  {"SetGroupAliasBeyondRows", "7 18 3", nullptr},
  {"MasterOfNothing", "6 4", nullptr},
  {"MasterOfUnknownGroup", "6 4 8 1", nullptr},
  {"UnusedSwitch", "6 19 1", nullptr},
  {"UnusedMeter", "1 0 1", nullptr},
  {"UnusedClip", "2 23 1", nullptr},
  {"LabelOfUnknownKind", "0 1 4 1", nullptr},
  {"AutomationSlotWithoutRow", "0 117 3 1", nullptr},
};

// The same scheme in the other direction. Group 7 falls back to group 3 where it has no row of its
// own: "7 13 3" reads as "Bus Trajectory Level 3", but "7 4 3" keeps its own "Set Bus Trajectory
// Duration 3". The fallback needs a row to land on, so "7 18 3" is refused.
TEST(FrameParameterConversionTest, ConvertsSpecialFrameAddressesToControlPoints) {
  for (const AddressCase& c : kFromFrameCases) {
    SCOPED_TRACE(c.name);
    // The 99s must be gone after a success and intact after a refusal, so leftovers and partial
    // writes both show. In "MasterPastEightComponentsDropsLast" three Masters, three names and two
    // zero indexes fill the eight places, and the non-zero sixth component of that VGroup row no
    // longer fits.
    ControlPointAddress controlPoint = Make({99, 99, 99, 99, 99, 99, 99, 99});
    const ControlPointAddress untouched = controlPoint;
    int32_t category = -7;
    const int32_t result = ConvertFrameToControlPoint(Frame(c.from), controlPoint, nullptr, nullptr, &category);
    if (c.to == nullptr) {
      EXPECT_EQ(result, -1);
      // A nested refusal counts too: for "6 4 8 1" the leading "6 4" is a known prefix, yet
      // nothing of it may be left in the output when the inner address has no control point.
      EXPECT_EQ(controlPoint, untouched);
      EXPECT_EQ(category, -7);
    } else {
      EXPECT_GE(result, 0);
      EXPECT_EQ(controlPoint, Cp(c.to));
    }
  }
}

// Components below the name codes (-128) are neither names nor indexes.
TEST(FrameParameterConversionTest, RefusesComponentsOutsideTheNameCodes) {
  // The out-of-range component stands in the first place, in the second, behind two Master
  // prefixes, and in every place. The third case makes sure that the address inside a Master is
  // held to the same rule as a plain one.
  const ControlPointAddress cases[] = {
    Make({-200, component::kLevel, 5}),
    Make({component::kInput, -4190, 5}),
    Make({component::kMaster, component::kMaster, component::kInput, -4190, 5}),
    Make({-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768}),
  };
  for (const ControlPointAddress& address : cases) {
    // These cases have no names, so the address itself is printed to identify a failure.
    SCOPED_TRACE(::testing::PrintToString(address));
    ControlPointAddress frame;
    // The value pointers and the category pointer are null together here, so the refusal has to
    // work without any of the optional outputs.
    EXPECT_EQ(ConvertControlPointToFrame(address, frame, nullptr, nullptr, nullptr), -1);
  }
  // A copied index place takes any component, as it does every name.
  ControlPointAddress frame;
  // The place after TimeCode is copied without being looked up, so -4190 arrives unchanged behind
  // "6 5". This is the same behaviour that turns "TimeCode Level" into "6 5 -94".
  ASSERT_GE(ConvertControlPointToFrame(Make({component::kTimeCode, -4190}), frame, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(frame, Make({6, 5, -4190}));
}

// A Master address takes its category and value rule from the Master prefix and only its address
// from the inner row. On its own "Input EQ Level" has category 11 and sends 6.0 as 260; behind
// Master it has category 3 and sends true as 1.
TEST(FrameParameterConversionTest, MasterSwitchesAreOnRowsOfCategoryThree) {
  ControlPointAddress frame;
  ControlPointValue frameValue;
  int32_t category = -1;
  const ControlPointValue on(true);
  // An ASSERT, since the second half of the test feeds the resulting frame address back in.
  ASSERT_GE(ConvertControlPointToFrame(Cp("Master Input EQ Level 2 4"), frame, &on, &frameValue, &category), 0);
  // The inner address is still converted by its own row behind the "6 4" prefix, including the
  // exchange of its indexes: 2 4 becomes 4 2.
  EXPECT_EQ(frame, Frame("6 4 0 62 4 2"));
  EXPECT_EQ(category, 3);
  EXPECT_EQ(frameValue, ControlPointValue(int32_t(1)));

  // The inner row's rule is not used coming back either: any non-zero report is on.
  ControlPointAddress controlPoint;
  ControlPointValue value;
  // 260 is the report that the inner row alone would read as 6.0, so if its rule were applied here
  // the result would be that float and not true.
  const ControlPointValue report(int32_t(260));
  ASSERT_GE(ConvertFrameToControlPoint(frame, controlPoint, &report, &value, &category), 0);
  EXPECT_EQ(controlPoint, Cp("Master Input EQ Level 2 4"));
  EXPECT_EQ(category, 3);
  EXPECT_EQ(value, ControlPointValue(true));
}

// The value pointers work as a pair: with either one null the address is still converted and the
// value step is skipped. Each direction is called twice, once with each pointer missing.
TEST(FrameParameterConversionTest, WritesNoValueUnlessBothValuePointersAreGiven) {
  const ControlPointValue level(0.0f);
  // -3 is a marker that differs from the 760 which level 0.0 would encode to, so a stray write
  // cannot go unnoticed.
  ControlPointValue frameValue(int32_t(-3));
  ControlPointAddress frame;
  ASSERT_GE(ConvertControlPointToFrame(Cp("Input Level 5"), frame, &level, nullptr, nullptr), 0);
  // With no input value there is nothing to encode, so the output must keep its marker and not be
  // reset to an empty value or zero.
  ASSERT_GE(ConvertControlPointToFrame(Cp("Input Level 5"), frame, nullptr, &frameValue, nullptr), 0);
  EXPECT_EQ(frame, Frame("0 14 5"));
  EXPECT_EQ(frameValue, ControlPointValue(int32_t(-3)));

  // 760 is a valid report for this row and would decode to 0.0, so the marker can only survive
  // because the value step was skipped, not because the report was refused.
  const ControlPointValue report(int32_t(760));
  ControlPointValue value(int32_t(-3));
  ControlPointAddress controlPoint;
  ASSERT_GE(ConvertFrameToControlPoint(frame, controlPoint, &report, nullptr, nullptr), 0);
  ASSERT_GE(ConvertFrameToControlPoint(frame, controlPoint, nullptr, &value, nullptr), 0);
  EXPECT_EQ(controlPoint, Cp("Input Level 5"));
  EXPECT_EQ(value, ControlPointValue(int32_t(-3)));
}

// The int32 shortcut must give what the value encoding gives on every row, for values
// of every type and those that have no encoding (NaN, out of range): the same int32,
// "not an int32" exactly where the frame takes another type, and the same refusals.
TEST(FrameParameterConversionTest, Int32EncodingAgreesWithTheValueEncoding) {
  // One message serves all rows. It stands for a value that has no numeric reading but that the
  // message rows pass through.
  MessageRef message = GetMessageFromPool(MakeTypeCode("medi"));
  // INT32_MAX and INT32_MIN lie at the edge for rules that add an offset or scale: adding 1 to
  // INT32_MAX does not fit an int32. The int64 value 1 << 40 would become 0 if simply cut to 32
  // bits. No expected results are listed, because the value encoding supplies them for each row.
  const ControlPointValue inputs[] = {
      ControlPointValue(int32_t(0)),     ControlPointValue(int32_t(7)),       ControlPointValue(int32_t(-1)),
      ControlPointValue(INT32_MAX),      ControlPointValue(INT32_MIN),        ControlPointValue(0.5f),
      ControlPointValue(-3.25f),         ControlPointValue(1e30f),            ControlPointValue(std::nanf("")),
      ControlPointValue(true),           ControlPointValue(int64_t(1) << 40), ControlPointValue("7"),
      ControlPointValue(),               ControlPointValue(message)};
  for (const TableRow& row : kTable) {
    SCOPED_TRACE(row.controlPoint);
    FrameParameterMatch match;
    // The row is looked up once and both encoders get the same match, so a difference between them
    // can only come from the encoding. Without a match the loop below would have nothing valid to
    // work on, hence the ASSERT.
    ASSERT_GE(FindFrameParameter(Cp(row.controlPoint), match), 0);
    // Counts by index so that the trace can print a position, starting at 0, for inputs that have
    // no name.
    for (size_t k = 0; k < std::size(inputs); ++k) {
      SCOPED_TRACE(k);
      ControlPointValue frameValue;
      // The two encoders report differently. This one returns 0 for success and anything else for
      // a refusal; the int32 one returns 1 when it wrote a number, 0 when the frame takes another
      // type and -1 for a refusal.
      const int32_t asValue = EncodeFrameParameterValue(match, inputs[k], frameValue);
      int32_t frameInt = 0;
      const int32_t asInt32 = EncodeFrameParameterInt32(match, inputs[k], frameInt);
      if (asValue != 0) {
        // A refusal must be told apart from "not an int32": a caller that got 0 here could go on
        // to the value encoding for something that has none.
        EXPECT_EQ(asInt32, -1);
      } else if (frameValue.GetType() == kValueTypeInt32) {
        // The return code is not enough, as both encoders must also give the same number. On a
        // kX100 row, for example, 0.5 has to be 50 from each.
        EXPECT_EQ(asInt32, 1);
        EXPECT_EQ(frameInt, frameValue.GetInt32());
      } else {
        // Reached on rows such as the label and message ones, where the frame's value is not an
        // int32. frameInt carries no result in this case, so it is not compared.
        EXPECT_EQ(asInt32, 0);
      }
    }
  }
}

// Input and output are the same objects here, so a conversion has to read what it needs before it
// writes. Going back from "0 62 4 2", the name Level belongs in the third place, which still holds
// the 4 that must end up in the fifth; writing the name first would lose it.
TEST(FrameParameterConversionTest, ConvertsInPlace) {
  ControlPointAddress address = Cp("Input EQ Level 2 4");
  ControlPointValue value(6.0f);
  int32_t category = -1;
  ASSERT_GE(ConvertControlPointToFrame(address, address, &value, &value, &category), 0);
  EXPECT_EQ(address, Frame("0 62 4 2"));
  // The same object changes type as well as number, from the float 6.0 to the int32 260.
  EXPECT_EQ(value, ControlPointValue(int32_t(260)));
  // Starts from the address and value that the first call left behind, so both must be complete
  // and correct before this can succeed.
  ASSERT_GE(ConvertFrameToControlPoint(address, address, &value, &value, &category), 0);
  EXPECT_EQ(address, Cp("Input EQ Level 2 4"));
  EXPECT_EQ(value, ControlPointValue(6.0f));
  EXPECT_EQ(category, 11);

  // Text passes through unchanged, so source and target are the same string in the same object.
  // Clearing the target before copying would leave it empty, which a numeric value would not
  // reveal.
  ControlPointValue text("Vocal");
  address = Cp("Input Label 3");
  ASSERT_GE(ConvertControlPointToFrame(address, address, &text, &text, nullptr), 0);
  EXPECT_EQ(text, ControlPointValue("Vocal"));
}

}  // namespace
}  // namespace msgkit
