// MatrixPanTest.cpp — the inputs × aux-pairs panner: bounds, ramps in tenths of a second, finish and cancel by id.
#include "zeb9/casl/MatrixPan.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit::engine;

TEST(MatrixPanTest, MatrixWithoutOutputsHasNoCrosspoints) {
  // No outputs still yields a usable object; it only has no crosspoints to read or set.
  std::unique_ptr<MatrixPan> matrix = MatrixPan::Create(4, 0);
  ASSERT_NE(matrix, nullptr);
  // A value no pan can have, so a failed read that writes anyway is noticed.
  float value = -7.0f;
  matrix->SetPoint(0, 0, 100.0f);
  EXPECT_FALSE(matrix->GetPoint(0, 0, &value));
  EXPECT_EQ(value, -7.0f);
  matrix->AdvanceRamps(10);
  std::unique_ptr<MatrixPan> empty = MatrixPan::Create(0, 3);
  empty->AdvanceRamps(10);
}

TEST(MatrixPanTest, OutOfRangeCrosspointsReadFalseAndChangeNothing) {
  std::unique_ptr<MatrixPan> matrix = MatrixPan::Create(2, 3);
  float value = -7.0f;
  EXPECT_FALSE(matrix->GetPoint(0, 3, &value));
  EXPECT_FALSE(matrix->GetPoint(2, 0, &value));
  EXPECT_EQ(value, -7.0f);
  // Input 1, output 2 is the last valid crosspoint of a 2 x 3 matrix and starts in the centre.
  ASSERT_TRUE(matrix->GetPoint(1, 2, &value));
  EXPECT_NEAR(value, 630.0f, 1e-3);
  // Sets the input's whole row, so output 0 reads it too.
  matrix->SetInput(1, 0.0f);
  ASSERT_TRUE(matrix->GetPoint(1, 0, &value));
  EXPECT_NEAR(value, 0.0f, 1e-3);
}

TEST(MatrixPanTest, RampsCountTenthsOfSecondsAndEndByIdTogether) {
  std::unique_ptr<MatrixPan> matrix = MatrixPan::Create(2, 2);
  // One second is 93 ticks (not 9375: the times are tenths of a second like the faders').
  matrix->RampPoint(0, 0, 1260.0f, 0, 10, 5);
  matrix->RampPoint(1, 1, 0.0f, 0, 10, 6);
  matrix->AdvanceRamps(93);
  float value = 0.0f;
  ASSERT_TRUE(matrix->GetPoint(0, 0, &value));
  EXPECT_NEAR(value, 1260.0f, 1e-3);
  matrix->RampPoint(0, 1, 1260.0f, 0, 10, 5);
  matrix->RampPoint(1, 0, 0.0f, 0, 10, 6);
  matrix->AdvanceRamps(10);
  // Finishing jumps id 5 to its target; cancelling leaves id 6 where it is, 10 of 93 ticks on the
  // way from 630 to 0, about 562.
  matrix->FinishRamps(5);
  matrix->CancelRamps(6);
  ASSERT_TRUE(matrix->GetPoint(0, 1, &value));
  EXPECT_NEAR(value, 1260.0f, 1e-3);
  float frozen = 0.0f;
  ASSERT_TRUE(matrix->GetPoint(1, 0, &frozen));
  EXPECT_GT(frozen, 0.0f);
  EXPECT_LT(frozen, 630.0f);
  // Long enough to end the cancelled ramp if it were still running.
  matrix->AdvanceRamps(100);
  ASSERT_TRUE(matrix->GetPoint(1, 0, &value));
  EXPECT_EQ(value, frozen);
  float left = 0.0f;
  float right = 0.0f;
  matrix->Gains(0, 0, &left, &right);
  // Crosspoint (0, 0) was ramped hard right, so its right gain is full.
  EXPECT_NEAR(right, 1.0f, 1e-6);
}

}  // namespace
