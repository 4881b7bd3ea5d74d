// AmbraZonesTest.cpp — early-reflection zone layouts from the matrix types, and the unit channels' input choice.
#include "windows/mixing/AmbraZones.h"

#include "controlpoints/IndexRangeSet.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Turns pairs of matrix types into a zone count and a choice number, turns a choice back into its
// pair, and maps a control position from 0 to 1 to an input number. The first two tests run one
// mapping in opposite directions, and the second feeds each pair it gets through the first one's
// function again. A pair that matches no layout gives one zone and choice 3, and choice 3 itself
// writes no pair. The last test steps through a configured input set, with "no input" at position
// 0.
TEST(AmbraZonesTest, MatrixTypesGiveTheZoneCountAndTheChoiceShown) {
  struct Row {
    const char* name;
    ControlPointValue in, out;
    int32_t zones, choice;
  };
  const ControlPointValue unset;
  const Row rows[] = {
      {"OneZone", ControlPointValue(int32_t(4)), ControlPointValue(int32_t(0)), 1, 0},
      {"FullInputsOtherOutputs", ControlPointValue(int32_t(4)), ControlPointValue(int32_t(2)), 1, 3},
      {"TwoZones", ControlPointValue(int32_t(5)), ControlPointValue(int32_t(2)), 2, 1},
      {"ZonedInputsFullOutputs", ControlPointValue(int32_t(5)), ControlPointValue(int32_t(0)), 1, 3},
      {"FourZones", ControlPointValue(int32_t(13)), ControlPointValue(int32_t(4)), 4, 2},
      {"FourZoneInputsEightZoneOutputs", ControlPointValue(int32_t(13)), ControlPointValue(int32_t(2)), 1, 3},
      {"ERDelays1To16", ControlPointValue(int32_t(6)), ControlPointValue(int32_t(0)), 1, 3},
      {"Unknown", unset, unset, 1, 3},
      {"NotAnInt", ControlPointValue(4.0f), ControlPointValue(int32_t(0)), 1, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ERZoneLayout layout = ERZoneLayoutFor(row.in, row.out);
    EXPECT_EQ(layout.zones, row.zones);
    EXPECT_EQ(layout.choice, row.choice);
  }
}

TEST(AmbraZonesTest, ZoneChoicesWriteTheirMatrixTypesAndCustomWritesNothing) {
  struct Row {
    int32_t choice;
    bool writes;
    int32_t in, out;
  };
  for (const Row& row : {Row{0, true, 4, 0}, Row{1, true, 5, 2}, Row{2, true, 13, 4}, Row{3, false, -7, -7},
                         Row{-1, false, -7, -7}, Row{4, false, -7, -7}}) {
    SCOPED_TRACE(row.choice);
    // -7 marks the outputs as untouched, so a refused choice such as -1 or 4 must leave both
    // variables exactly as they were.
    int32_t in = -7, out = -7;
    EXPECT_EQ(ERZoneMatrices(row.choice, in, out), row.writes);
    EXPECT_EQ(in, row.in);
    EXPECT_EQ(out, row.out);
    if (row.writes) EXPECT_EQ(ERZoneLayoutFor(ControlPointValue(in), ControlPointValue(out)).choice, row.choice);
  }
}

TEST(AmbraZonesTest, InputChoiceStepsThroughNoInputAndTheConfiguredInputs) {
  IndexRangeSet inputs;
  // The higher range goes in first, yet the steps below are expected in ascending order: 0 to 3,
  // then 8.
  ASSERT_EQ(inputs.AppendRange(IndexRange(8, 8)), 0);
  ASSERT_EQ(inputs.AppendRange(IndexRange(0, 3)), 0);
  AmbraInputNormalizer normalizer;
  normalizer.SetInputs(&inputs);
  const int32_t want[] = {-1, 0, 1, 2, 3, 8};  // positions -1 .. 4
  for (int32_t p = -1; p <= 4; ++p) {
    SCOPED_TRACE(p);
    // Six steps have five gaps between them, so "no input" is 0.0, input 0 is 0.2 and input 8, the
    // sixth step, is 1.0.
    const float position = float(p + 1) / 5.0f;
    // The fallback -99 is no step, so a result that holds no int32 cannot pass for "no input",
    // which is -1.
    EXPECT_EQ(normalizer.Denormalize(ControlPointValue(position)).GetInt32(-99), want[p + 1]);
    EXPECT_FLOAT_EQ(normalizer.Normalize(ControlPointValue(want[p + 1])).GetFloat(-1.0f), position);
  }
  // An input that is not configured, and a value of another type, show like no input.
  EXPECT_FLOAT_EQ(normalizer.Normalize(ControlPointValue(int32_t(5))).GetFloat(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(normalizer.Normalize(ControlPointValue(2.0f)).GetFloat(-1.0f), 0.2f);  // reads as input 0

  AmbraInputNormalizer none;  // without a configuration only "no input" is offered
  EXPECT_EQ(none.Denormalize(ControlPointValue(1.0f)).GetInt32(-99), -1);
  EXPECT_EQ(none.Denormalize(ControlPointValue(0.0f)).GetInt32(-99), -1);
}

}  // namespace
}  // namespace msgkit
