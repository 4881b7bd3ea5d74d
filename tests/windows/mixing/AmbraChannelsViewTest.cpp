// AmbraChannelsViewTest.cpp — an Ambra unit's channel strips: which channels, input labels, diffusion highlight.
#include "windows/mixing/AmbraChannelsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/SimplePageController.h"
#include "widgets/OrvTextWidget.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Ambra units 0..1 and 3..9 with channels 0..15, unit 2 with channels 0..7; VGroups 0..5.
ControlPointValue AmbraChannelsConfig() {
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAmbra), IndexRangeSet(IndexRange(0, 9))), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kVGroup), IndexRangeSet(IndexRange(0, 5))), 0);
  DoubleMappingRef channels(new DoubleMapping);
  // Unit 2 is left out here because it gets its own, shorter channel range below.
  IndexRangeSet full;
  EXPECT_EQ(full.AppendRange(IndexRange(0, 1)), 0);
  EXPECT_EQ(full.AppendRange(IndexRange(3, 9)), 0);
  EXPECT_EQ(channels->PutValue(full, IndexRangeSet(IndexRange(0, 15))), 0);
  // Having half the channels of the other units lets a test see a unit change in the number of
  // strips.
  EXPECT_EQ(channels->PutValue(IndexRangeSet(IndexRange(2, 2)), IndexRangeSet(IndexRange(0, 7))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kAmbra, kChannel), channels), 0);
  return ControlPointValue(config);
}

// Keyed requests fail at once, so the view never waits for a mixer's answer.
class AmbraChannelsGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// The address names a unit but no channel, so all strips of a unit watch the same count.
ControlPointAddress DiffusionCount(int16_t unit) { return ControlPointAddress(kAmbra, kReverb, kChannel, kCount, unit); }

// Each test fills the gateway with known values first and then calls Open(), which builds the
// view, picks the unit and waits for its strips. Tests that loop over rows destroy the view before
// the next row, while the gateway keeps its values until they are overwritten.
class AmbraChannelsViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  void Open(bool reverb, int16_t first, int32_t count, int16_t unit, uint32_t strips) {
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), AmbraChannelsConfig());
    // The reverb tests pass -1 and 0 for first and count and get all channels of the unit; the
    // zone tests pass 8 and 8 and get channels 8 to 15.
    view = std::make_unique<AmbraChannelsView>(reverb, first, count, ControlPointValueNormalizerRef(), nullptr,
                                               &gateway, &gateway, &column);
    // The unit reaches the view through the page controller, not through its constructor.
    column.PageChanged(unit, 0, 0);
    view->resize(900, 900);
    view->show();
    // Strips may appear only once the event loop has run, hence the wait. A failure here leaves
    // Open() but not the calling test, which goes on with too few strips.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == strips; }, 5000)) << view->GetNumStrips();
  }

  // Null if the strip is not an AmbraChannel.
  [[nodiscard]] AmbraChannel* Strip(uint32_t i) const { return qobject_cast<AmbraChannel*>(view->GetStrip(i)); }

  // The view holds pointers to the gateway and the column, so it is declared last and destroyed
  // first.
  AmbraChannelsGateway gateway;
  SimplePageController column;
  std::unique_ptr<AmbraChannelsView> view;
};

TEST_F(AmbraChannelsViewTest, LastDiffusionCountChannelsOfTheReverbViewAreHighlighted) {
  struct Row {
    const char* name;
    int32_t count;
    int32_t firstHighlighted;  // 16: none
  };
  // The first highlighted strip is 16 minus the count: a count of 4 lights strips 12 to 15, and 0
  // gives 16, past the last strip.
  const Row rows[] = {{"Four", 4, 12}, {"None", 0, 16}, {"All", 16, 0}, {"OtherType", -1, 16}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.count >= 0) {
      gateway.SetKnownValue(DiffusionCount(4), ControlPointValue(row.count));
    } else {
      gateway.SetKnownValue(DiffusionCount(4), ControlPointValue(3.0f));  // not an int32: counts as 0
    }
    Open(true, -1, 0, 4, 16);
    for (uint32_t c = 0; c < 16; ++c) {
      SCOPED_TRACE(c);
      AmbraChannel* strip = Strip(c);
      ASSERT_NE(strip, nullptr);
      const bool want = int32_t(c) >= row.firstHighlighted;
      EXPECT_EQ(strip->IsDiffusionHighlighted(), want);
      EXPECT_EQ(strip->GetDiffusionAddress(), DiffusionCount(4));
      const QColor base = strip->GetInputCell()->GetBaseColor();
      // The highlight must show in the input cell's base colour and in the number label's
      // background, not just in the strip's flag.
      EXPECT_EQ(base == AmbraHighlightColor(), want);
      auto* number = qobject_cast<QLabel*>(strip->GetHighlightList().front());
      ASSERT_NE(number, nullptr);
      EXPECT_EQ(number->text().toStdString(), std::to_string(c + 1) + ".");
      EXPECT_EQ(number->palette().color(number->backgroundRole()) == AmbraHighlightColor(), want);
    }
    view.reset();
  }
}

TEST_F(AmbraChannelsViewTest, HiddenStripsHoldNoDiffusionSubscription) {
  gateway.SetKnownValue(DiffusionCount(4), ControlPointValue(int32_t(2)));
  Open(true, -1, 0, 4, 16);
  AmbraChannel* strip = Strip(15);
  ASSERT_TRUE(strip->IsDiffusionHighlighted());
  // Drops the calls recorded while the view opened, so the counts below cover only hiding and
  // showing.
  gateway.calls.clear();
  strip->hide();
  EXPECT_EQ(strip->GetDiffusionAddress(), ControlPointAddress());
  // The strip's cells unsubscribe too while hidden: count the diffusion address alone.
  const auto calls = [&](const char* op) {
    int32_t n = 0;
    for (const GatewayCall& call : gateway.CallsOf(op)) {
      // Matches only calls whose address list is exactly this one address; a call that bundled it
      // with others would not be counted.
      n += call.addresses == std::vector<ControlPointAddress>{DiffusionCount(4)} ? 1 : 0;
    }
    return n;
  };
  EXPECT_EQ(calls("Unsubscribe"), 1);
  EXPECT_EQ(calls("Subscribe"), 0);
  strip->show();
  EXPECT_EQ(strip->GetDiffusionAddress(), DiffusionCount(4));
  EXPECT_EQ(calls("Subscribe"), 1);
  // The count was not set again, so showing the strip has to bring back the highlight from the
  // value already known.
  EXPECT_TRUE(strip->IsDiffusionHighlighted());
}

TEST_F(AmbraChannelsViewTest, ZoneViewListsItsChannelsWithoutDiffusionWatch) {
  Open(false, 8, 8, 3, 8);
  // Strip positions start at 0 but channels at 8, so strip 0 is channel 8 and strip 7 is channel
  // 15.
  for (uint32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Strip(i)->GetChannel(), int16_t(8 + i));
    EXPECT_EQ(Strip(i)->GetDiffusionAddress(), ControlPointAddress());
    EXPECT_EQ(Strip(i)->GetInputCell()->GetSubscribedAddress(),
              ControlPointAddress(kAmbra, kChannel, kInput, 3, int16_t(8 + i)));
  }
}

TEST_F(AmbraChannelsViewTest, UnitChangeRebuildsTheReverbViewForThatUnitsChannels) {
  Open(true, -1, 0, 4, 16);
  // The same view stays open and must drop from 16 strips to the 8 of unit 2.
  column.PageChanged(2, 0, 0);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == 8; }, 5000)) << view->GetNumStrips();
  EXPECT_EQ(Strip(7)->GetInputCell()->GetSubscribedAddress(), ControlPointAddress(kAmbra, kChannel, kInput, 2, 7));
}

TEST_F(AmbraChannelsViewTest, InputCellPointsItsLabelCellAtTheInputsLabel) {
  struct Row {
    const char* name;
    ControlPointValue input;
    ControlPointAddress label;
  };
  // An int32 input selects that input's label, -1 clears the label address, and a float is read as
  // 0 and so selects the label of input 0.
  const Row rows[] = {
      {"InputFive", ControlPointValue(int32_t(5)), ControlPointAddress(kInput, kLabel, 5)},
      {"NoInput", ControlPointValue(int32_t(-1)), ControlPointAddress()},
      {"NotAnIndexReadsAsInputZero", ControlPointValue(1.5f), ControlPointAddress(kInput, kLabel, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.SetKnownValue(ControlPointAddress(kAmbra, kChannel, kInput, 3, 9), row.input);
    gateway.SetKnownValue(ControlPointAddress(kInput, kLabel, 5), ControlPointValue("Vox"));
    Open(false, 8, 8, 3, 8);
    // Strip 1 of a view starting at channel 8 is channel 9, the one whose input was set above.
    AmbraChannel* strip = Strip(1);
    EXPECT_EQ(strip->GetInputLabelCell()->GetSubscribedAddress(), row.label);
    if (row.label == ControlPointAddress(kInput, kLabel, 5)) {
      EXPECT_EQ(strip->GetInputLabelCell()->GetDisplayText().toStdString(), "Vox");
    }
    view.reset();
  }
}

}  // namespace
}  // namespace msgkit
