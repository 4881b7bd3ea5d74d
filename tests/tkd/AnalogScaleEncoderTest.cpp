// AnalogScaleEncoderTest.cpp — the preamplifier gain encoder: held-only turns, the configuration's step plans and the pause that drops counts.
#include "tkd/AnalogScaleEncoder.h"

#include "tkd/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using tktest::ChannelPage;

class AnalogScaleEncoderTest : public tktest::EditorTest {
 protected:
  static constexpr uint16_t kId = 0x1340;
  void SetUp() override {
    tktest::EditorTest::SetUp();
    // Inputs 0-3 and 10-13 have three positions, 4-9 fine steps, the rest no preamplifier.
    ConfigRef config(new Config());
    IndexRangeSet positions(IndexRange(0, 3));
    ASSERT_EQ(positions.AppendRange(IndexRange(10, 13)), 0);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAnalog, cp::kInput), positions), 0);
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAnalog, cp::kAnalog, cp::kInput),
                                       IndexRangeSet(IndexRange(4, 9))),
              0);
    values_.SetKnownValue(ControlPointAddress(cp::kSystem, cp::kConfig), ControlPointValue(config));
    encoder_ = logic_->Make<AnalogScaleEncoder>(kId);
    ASSERT_NE(encoder_, nullptr);
    // The -1 components are filled from the main view's page, so after Edit(4) the encoder works
    // on Scale(4).
    BindToPageSource(*encoder_, ControlPointAddress(cp::kAnalog, -1, cp::kScale, -1), &logic_->GetMainView(),
                     ControlPointValueNormalizerRef());
  }
  static ControlPointAddress Scale(int16_t channel) {
    return ControlPointAddress(cp::kAnalog, cp::kInput, cp::kScale, channel);
  }
  void Edit(int16_t channel) { logic_->GetMainView().PageChanged(ChannelPage(cp::kInput, channel)); }
  // Step events 10 ms apart, as a quick turn gives them.
  void Turn(int32_t events, int32_t direction) {
    for (int32_t i = 0; i < events; ++i) {
      // The clock moves before the event, so the first event also comes 10 ms after whatever
      // preceded the turn. Gaps this short keep the counts adding up.
      tktest::fakeNowMicros += 10000;
      encoder_->ButtonEvent(kButtonEventTurn, direction, nullptr);
    }
  }
  // The fallback of -999 lies far below the lowest gain used here, -57, so an unset value can't
  // pass for a real gain.
  float Gain() const { return encoder_->GetRawValue().GetFloat(-999.0f); }

  AnalogScaleEncoder* encoder_ = nullptr;
};

// With three positions it takes ten events to move one place: 20 events from 6 give 26, and 30
// from 26 stay there. An unset start ends where a start of 6 does. On the fine plan one event
// moves by 1, so 10 and three events give 13, and 9.5 first rounds to 10 and then steps to 11.
// Between 16 and 26 that plan also needs ten events.
TEST_F(AnalogScaleEncoderTest, StepsFollowTheChannelsPlan) {
  struct Row {
    const char* name;
    int16_t channel;
    ControlPointValue start;
    int32_t plan;
    int32_t events;  // signed: the direction
    float gain;      // afterwards; -999 for still unset
  };
  // Rows run in order on one encoder: an unset start comes first, before any value is held.
  const Row rows[] = {
      {"ThreePositionsFromUnset", 12, ControlPointValue(), 1, 10, 16.0f},
      {"ThreePositionsTenUp", 0, ControlPointValue(6.0f), 1, 10, 16.0f},
      {"ThreePositionsTwentyUp", 1, ControlPointValue(6.0f), 1, 20, 26.0f},
      {"ThreePositionsStayAtTheTop", 2, ControlPointValue(26.0f), 1, 30, 26.0f},
      {"ThreePositionsTenDown", 3, ControlPointValue(16.0f), 1, -10, 6.0f},
      {"ThreePositionsFromNoNumber", 10, ControlPointValue(int32_t{5}), 1, 10, 16.0f},
      {"FineThreeUp", 4, ControlPointValue(10.0f), 2, 3, 13.0f},
      {"FineRoundsHalvesAway", 5, ControlPointValue(9.5f), 2, 1, 11.0f},
      {"CoarseUpFromTheFineTop", 6, ControlPointValue(16.0f), 2, 10, 26.0f},
      {"CoarseDownToTheFineTop", 7, ControlPointValue(26.0f), 2, -10, 16.0f},
      {"CoarseTopStays", 8, ControlPointValue(26.0f), 2, 10, 26.0f},
      {"FineBottomStays", 9, ControlPointValue(-57.0f), 2, -3, -57.0f},
      {"NoPreamplifier", 20, ControlPointValue(6.0f), 0, 25, 6.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.start.GetType() != kValueTypeUnset) values_.SetKnownValue(Scale(row.channel), row.start);
    Edit(row.channel);
    // The plan is checked before any turn, because the change of page alone has to choose it.
    EXPECT_EQ(encoder_->GetStepPlan(), row.plan);
    // A second is longer than the pause that drops counts, so no row inherits events from the row
    // before.
    tktest::fakeNowMicros += 1000000;
    encoder_->ButtonEvent(kButtonEventPress, 1, nullptr);
    // The row's sign becomes the direction and its size the number of events: -10 is ten events of
    // -1.
    Turn(row.events < 0 ? -row.events : row.events, row.events < 0 ? -1 : 1);
    encoder_->ButtonEvent(kButtonEventPress, -1, nullptr);
    EXPECT_EQ(Gain(), row.gain);
  }
}

TEST_F(AnalogScaleEncoderTest, APauseOfMoreThanAQuarterSecondDropsTheCounts) {
  values_.SetKnownValue(Scale(0), ControlPointValue(6.0f));
  Edit(0);
  encoder_->ButtonEvent(kButtonEventPress, 1, nullptr);
  Turn(9, 1);
  // Turn adds its own 10 ms before the next event, so the gap the encoder sees is 270 ms.
  tktest::fakeNowMicros += 260000;
  Turn(9, 1);
  // Eighteen events have come by now, enough for a step if they were added together; the gain
  // still at 6 shows that the first nine no longer count.
  EXPECT_EQ(Gain(), 6.0f);
  Turn(1, 1);  // the tenth since the pause
  EXPECT_EQ(Gain(), 16.0f);
}

TEST_F(AnalogScaleEncoderTest, TheModulesPushMustBeHeldWhileTurning) {
  values_.SetKnownValue(Scale(4), ControlPointValue(10.0f));
  Edit(4);
  // Clears the calls made while binding and changing the page, so that Sets() holds only what the
  // turns cause.
  values_.calls.clear();
  Input(4, kId, {8});  // two step events (four detents each), not held
  EXPECT_TRUE(Sets().empty());
  tktest::fakeNowMicros += 1000000;
  Input(3, kId, {1});
  Input(4, kId, {8});
  // Both step events arrive in one input and lead to a single set of 12, not to 11 followed by 12.
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses[0], Scale(4));
  EXPECT_EQ(Sets()[0].values[0], ControlPointValue(12.0f));
  // After the release the same turn must add no call, so the count stays at one and the gain at
  // 12.
  Input(3, kId, {0});
  Input(4, kId, {8});
  EXPECT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Gain(), 12.0f);
}

TEST_F(AnalogScaleEncoderTest, ANewConfigurationChoosesThePlanAgain) {
  Edit(4);
  EXPECT_EQ(encoder_->GetStepPlan(), AnalogScaleEncoder::kPlanFine);
  // An integer in place of a configuration leaves the channel without a plan. The page is not
  // changed again, so the update itself must trigger the new choice.
  encoder_->ControlPointValueUpdated(ControlPointAddress(cp::kSystem, cp::kConfig), ControlPointValue(int32_t{1}));
  EXPECT_EQ(encoder_->GetStepPlan(), AnalogScaleEncoder::kPlanNone);
}

}  // namespace
