// MultiStageControlPointValueNormalizerTest.cpp — stage order in both directions, empty chains and null stages.
#include "util/MultiStageControlPointValueNormalizer.h"

#include "ValueShorthands.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/LogarithmicFloatControlPointValueNormalizer.h"
#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using normtest::F;

// The limited level fader of a console: the level law, then the part of the travel
// between -20 dB (0.3872) and +6 dB (0.8848) stretched over the whole control.
class LevelThenLinearTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here keeps the test body from running, so the tests can use the chain
  // without checking that both stages are in it.
  void SetUp() override {
    Ref<LogarithmicFloatControlPointValueNormalizer> level(
        NewObject<LogarithmicFloatControlPointValueNormalizer>(80.0f, F(-90.0f), F(10.0f), 0.0f, 1.0f));
    ASSERT_TRUE(level);
    level->SetDecimals(3);
    ASSERT_EQ(chain_.AddStage(level), 0);
    // Both ends are read from the same object that serves as the first stage, so the second
    // stage's input range is in positions of the level curve, not in dB.
    const float low = level->Normalize(F(-20.0f)).GetFloat();
    const float high = level->Normalize(F(6.0f)).GetFloat();
    Ref<LinearFloatControlPointValueNormalizer> stretch(
        NewObject<LinearFloatControlPointValueNormalizer>(F(low), F(high), 0.0f, 1.0f));
    ASSERT_TRUE(stretch);
    // Adding order is processing order: the stage added first runs first in Normalize and last in
    // Denormalize, so swapping the two AddStage calls would feed dB values to the stretch.
    ASSERT_EQ(chain_.AddStage(stretch), 0);
  }
  MultiStageControlPointValueNormalizer chain_;
};

TEST_F(LevelThenLinearTest, NormalizeAppliesTheLevelCurveFirst) {
  EXPECT_NEAR(chain_.Normalize(F(-20.0f)).GetFloat(), 0.0f, 0.0001f);
  EXPECT_NEAR(chain_.Normalize(F(6.0f)).GetFloat(), 1.0f, 0.0001f);
  // The level law puts -10 dB at about 0.5362, and (0.5362 - 0.3872) / (0.8848 - 0.3872) gives
  // 0.2995.
  EXPECT_NEAR(chain_.Normalize(F(-10.0f)).GetFloat(), 0.2995f, 0.0001f);
  EXPECT_EQ(chain_.Normalize(F(-60.0f)).GetFloat(), 0.0f);  // clamped by the second stage
}

TEST_F(LevelThenLinearTest, DenormalizeUndoesTheLinearStageFirst) {
  EXPECT_NEAR(chain_.Denormalize(F(0.2995f)).GetFloat(), -10.0f, 0.002f);
  EXPECT_EQ(chain_.Denormalize(F(0.0f)), F(-20.0f));
  EXPECT_EQ(chain_.Denormalize(F(1.0f)), F(6.0f));
  // An unset result passes on as unset.
  EXPECT_EQ(chain_.Denormalize(ControlPointValue("0.5")).GetType(), kValueTypeUnset);
}

TEST(MultiStageControlPointValueNormalizerTest, EmptyChainAndNullStagesPassValuesThrough) {
  MultiStageControlPointValueNormalizer chain;
  // With no stage to look at the type, even a string value comes back unchanged.
  EXPECT_EQ(chain.Normalize(ControlPointValue("x")), ControlPointValue("x"));
  EXPECT_EQ(chain.Denormalize(F(0.5f)), F(0.5f));
  // A null stage is accepted and counted, yet values pass it by unchanged in place of failing.
  ASSERT_EQ(chain.AddStage(ControlPointValueNormalizerRef()), 0);
  EXPECT_EQ(chain.GetNumStages(), 1u);
  EXPECT_EQ(chain.Normalize(F(2.0f)), F(2.0f));
}

TEST(MultiStageControlPointValueNormalizerTest, StagesAddedAreHeldUntilTheChainGoes) {
  Ref<LinearFloatControlPointValueNormalizer> stage(
      NewObject<LinearFloatControlPointValueNormalizer>(F(0.0f), F(10.0f), 0.0f, 1.0f));
  ASSERT_TRUE(stage);
  {
    MultiStageControlPointValueNormalizer chain;
    ASSERT_EQ(chain.AddStage(stage), 0);
    // One reference is the local one and the other belongs to the chain, which lets go of it when
    // the inner scope ends.
    EXPECT_EQ(stage->GetRefCount(), 2);
  }
  EXPECT_EQ(stage->GetRefCount(), 1);
}

}  // namespace
}  // namespace msgkit
