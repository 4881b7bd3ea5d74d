// DynamicsUnitTest.cpp — an EQ column's dynamics units: modes by ratio and dynamics type, the hold and range cells, the ratio cell and the unit's channel link.
#include "windows/mixing/DynamicsModeButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "windows/mixing/DynamicsHoldTextWidget.h"
#include "windows/mixing/EQColumn.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/EnableLinkButton.h"
#include "windows/mixing/ExtrasFrame.h"
#include "windows/mixing/MakeupGainLabelWidget.h"
#include "windows/mixing/RatioTextWidget.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// Inputs 0..7, each with dynamics units 0 and 1; 0 and 1 have the second dynamics type;
// link groups 0..3 and 4..7.
ControlPointValue InputsWithDynamics() {
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 7))), 0);
  DoubleMappingRef units(new DoubleMapping);
  // Pairs each of the inputs 0..7 with units 0 and 1, so all eight channels have both units
  // whatever their dynamics type.
  EXPECT_EQ(units->PutValue(IndexRangeSet(IndexRange(0, 7)), IndexRangeSet(IndexRange(0, 1))), 0);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kDynamics), units), 0);
  // This list alone separates the two kinds of channel in the tests below: inputs 0 and 1 are on
  // it, and input 2 serves as the one that is not.
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, kDynamics, kType), IndexRangeSet(IndexRange(0, 1))),
            0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, kLink, 0), IndexRangeSet(IndexRange(0, 3))), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, kLink, 1), IndexRangeSet(IndexRange(4, 7))), 0);
  return ControlPointValue(config);
}

// Returns -1 for every keyed request and never calls the subscriber, so no keyed values arrive
// behind a test's back. All other calls behave as in RecordingGateway.
class UnansweredKeysGateway : public testkit::RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// Channel and unit are the last two components, in that order. The tests compare this address with
// what the widgets subscribe to and write, so swapping them would break both checks.
ControlPointAddress DynamicsRatioAt(int16_t channel, int16_t unit) {
  return ControlPointAddress(kInput, kDynamics, kRatio, channel, unit);
}

// Shows a real EQView over eight inputs on a recording gateway. Tests push values into the widgets
// with Deliver and read the widgets' state, or clear the recorded calls, press something and
// inspect the "Set" calls that result.
class DynamicsUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a running application object, so this comes before the view is created. A
    // failed assertion here ends SetUp.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The configuration is known to the gateway before the view exists, so the view can build its
    // columns from it without a later update.
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), InputsWithDynamics());
    view = std::make_unique<EQView>(kInput, &gateway, &gateway);
    MessageRef noSettings = ObtainMessageFromPool(0);
    ASSERT_TRUE(noSettings);
    view->RestoreState(*noSettings);
    view->resize(3000, 900);
    view->show();
    // The strips appear through the event loop rather than inside show(), so SetUp waits up to 5
    // seconds for all eight. The tests index columns directly and rely on this.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == 8; }, 5000));
  }

  [[nodiscard]] ExtrasFrame* Unit(uint32_t column, int32_t unit) const {
    return view->GetColumn(column)->GetDynamicsFrame(unit);
  }
  // Gate, Expander, Compressor, Limiter of a unit.
  [[nodiscard]] QList<DynamicsModeButton*> Modes(uint32_t column, int32_t unit) const {
    // Tests pick buttons by position in this list (0 Gate to 3 Limiter), so the order in which a
    // unit creates its buttons matters to them.
    return Unit(column, unit)->findChildren<DynamicsModeButton*>();
  }
  // Hands `value` to every control of the unit bound to `address`, as the gateway would.
  void Deliver(uint32_t column, int32_t unit, const ControlPointAddress& address, const ControlPointValue& value) {
    // Several widgets of one unit share the ratio address, so every descendant is visited. The
    // cast skips widgets that subscribe to nothing. The value goes straight to the widgets, so no
    // "Set" call comes from the delivery itself.
    for (QWidget* widget : Unit(column, unit)->findChildren<QWidget*>()) {
      auto* subscriber = dynamic_cast<SingleAddressSubscriber*>(widget);
      if (subscriber != nullptr && subscriber->GetSubscribedAddress() == address) {
        subscriber->ControlPointValueUpdated(address, value);
      }
    }
  }
  // Joins the captions of all checked buttons, each followed by a space. Comparing with "Gate "
  // therefore also proves that no second mode is checked, since that would give "Gate Expander ".
  [[nodiscard]] std::string CheckedModes(uint32_t column, int32_t unit) const {
    std::string out;
    for (const DynamicsModeButton* button : Modes(column, unit)) {
      if (button->GetNormalizedValue().GetBool(false)) out += button->text().toStdString() + " ";
    }
    return out;
  }

  UnansweredKeysGateway gateway;
  // Declared after the gateway it points to, so it is destroyed first and its widgets never
  // outlive the gateway they use.
  std::unique_ptr<EQView> view;
};

TEST_F(DynamicsUnitTest, RatioChecksTheModeOfTheChannelsDynamicsType) {
  struct Row {
    const char* name;
    uint32_t column;  // input 0 is listed, input 2 is not
    float ratio;
    const char* checked;
    const char* caption;
  };
  // On a listed channel the limits 0.1 and 10 belong to the outer modes, Gate and Limiter, and 1
  // already belongs to Compressor. An unlisted channel splits only at 1. Floats near 0.1 lie about
  // 7e-9 apart, so 0.1000001f is a distinct value just past the gate.
  const Row rows[] = {
      {"listed: 0.1 is a gate", 0, 0.1f, "Gate ", "Range"},
      {"listed: 0 is a gate", 0, 0.0f, "Gate ", "Range"},
      {"listed: just above 0.1 expands", 0, 0.1000001f, "Expander ", "Makeup Gain"},
      {"listed: 1 compresses", 0, 1.0f, "Compressor ", "Makeup Gain"},
      {"listed: 10 limits", 0, 10.0f, "Limiter ", "Makeup Gain"},
      {"listed: 100 limits", 0, 100.0f, "Limiter ", "Makeup Gain"},
      {"not listed: 0.05 expands", 2, 0.05f, "Expander ", "Makeup Gain"},
      {"not listed: 10 compresses", 2, 10.0f, "Compressor ", "Makeup Gain"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Successive rows reuse the same widgets, so each row also checks that the previous mode is
    // cleared: going from 0 to 0.1000001 must uncheck Gate and turn the caption from Range back to
    // Makeup Gain.
    Deliver(row.column, 0, DynamicsRatioAt(int16_t(row.column), 0), ControlPointValue(row.ratio));
    EXPECT_EQ(CheckedModes(row.column, 0), row.checked);
    auto* caption = Unit(row.column, 0)->findChild<MakeupGainLabelWidget*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text().toStdString(), row.caption);
  }
}

TEST_F(DynamicsUnitTest, ChannelsWithoutTheSecondTypeHaveNoGateLimiterOrHold) {
  struct Row {
    const char* name;
    uint32_t column;
    bool listed;
  };
  for (const Row& row : {Row{"listed", 0, true}, Row{"not listed", 2, false}}) {
    SCOPED_TRACE(row.name);
    // Unit 1 is used on purpose: an address that dropped its unit index would still look right for
    // unit 0.
    const QList<DynamicsModeButton*> modes = Modes(row.column, 1);
    ASSERT_EQ(modes.size(), 4);
    // A default-constructed address stands for a button bound to nothing.
    const ControlPointAddress none;
    EXPECT_EQ(modes[0]->GetSubscribedAddress() == none, !row.listed);  // Gate
    EXPECT_EQ(modes[1]->GetSubscribedAddress(), DynamicsRatioAt(int16_t(row.column), 1));
    EXPECT_EQ(modes[2]->GetSubscribedAddress(), DynamicsRatioAt(int16_t(row.column), 1));
    EXPECT_EQ(modes[3]->GetSubscribedAddress() == none, !row.listed);  // Limiter
    auto* hold = Unit(row.column, 1)->findChild<DynamicsHoldTextWidget*>();
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->GetSubscribedAddress(), ControlPointAddress(kInput, kDynamics, kHold, int16_t(row.column), 1));
    // The hold cell keeps its address on both kinds of channel; only its enabled state tells them
    // apart.
    EXPECT_EQ(hold->IsEnabled(), row.listed);
  }
}

TEST_F(DynamicsUnitTest, ModeButtonWritesItsRatioAndTheCheckedOneIgnoresPresses) {
  // Puts the unit into Expander first, so exactly one button is checked and the last row has
  // something to ignore.
  Deliver(0, 1, DynamicsRatioAt(0, 1), ControlPointValue(0.5f));
  ASSERT_EQ(CheckedModes(0, 1), "Expander ");
  const QList<DynamicsModeButton*> modes = Modes(0, 1);
  struct Row {
    const char* name;
    int index;
    float written;  // < 0: nothing written
  };
  const Row rows[] = {{"Gate", 0, 0.1f},
                      {"Compressor", 2, 1.0f},
                      {"Limiter", 3, 10.0f},
                      {"Expander, already checked", 1, -1.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.calls.clear();
    // A click only writes; the checked mode changes when an update is delivered. No update is
    // delivered between rows, so Expander is still checked when the last row presses it.
    QTest::mouseClick(modes[row.index], Qt::LeftButton);
    const std::vector<testkit::GatewayCall> sets = gateway.CallsOf("Set");
    if (row.written < 0) {
      EXPECT_TRUE(sets.empty());
      continue;
    }
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].addresses.size(), 1u);
    EXPECT_EQ(sets[0].addresses[0], DynamicsRatioAt(0, 1));
    EXPECT_EQ(sets[0].values[0], ControlPointValue(row.written));
  }
}

TEST_F(DynamicsUnitTest, RatioCellDragsOnOneSideOfUnity) {
  auto* ratio = Unit(2, 0)->findChild<RatioTextWidget*>();
  ASSERT_NE(ratio, nullptr);
  struct Row {
    const char* name;
    float value;
    float low, high, steps;
    bool orange;
  };
  // Below 1 the range ends at 1, and above 1 it starts there, so a drag cannot turn an expander
  // into a compressor. Exactly 1 spans both sides, 0.1 to 20. The wider ranges get 2000 drag steps
  // instead of 100.
  const Row rows[] = {
      {"expanding", 0.5f, 0.1f, 1.0f, 100.0f, true},
      {"unity goes either way", 1.0f, 0.1f, 20.0f, 2000.0f, false},
      {"compressing", 4.0f, 1.0f, 20.0f, 2000.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Deliver(2, 0, DynamicsRatioAt(2, 0), ControlPointValue(row.value));
    // The range depends on the value just delivered, so the normalizer is fetched again for each
    // row and not kept from the one before.
    ASSERT_NE(ratio->GetValueNormalizer(), nullptr);
    EXPECT_FLOAT_EQ(ratio->GetValueNormalizer()->GetMinimumAsFloat(), row.low);
    EXPECT_FLOAT_EQ(ratio->GetValueNormalizer()->GetMaximumAsFloat(), row.high);
    EXPECT_FLOAT_EQ(ratio->GetDragSteps(), row.steps);
    QColor fill, background;
    ratio->GetColors(fill, background);
    // The orange background marks expanding ratios only; unity already counts as not expanding.
    EXPECT_EQ(background == QColor(255, 192, 96), row.orange);
  }
}

TEST_F(DynamicsUnitTest, LinkButtonFollowsItsUnitsPartner) {
  auto* link = Unit(1, 1)->findChild<EnableLinkButton*>();
  ASSERT_NE(link, nullptr);
  ControlPointAddress enable(kInput, kDynamics, kLink, kEnable, 1);
  // The constructor fills components 0 to 4, ending with channel 1, and the unit goes into
  // component 5.
  enable.SetComponent(5, 1);
  ControlPointAddress partner(kInput, kDynamics, kLink, kChannel, 1);
  partner.SetComponent(5, 1);
  EXPECT_EQ(link->GetSubscribedAddress(), enable);
  EXPECT_EQ(link->GetPartnerAddress(), partner);

  link->ControlPointValueUpdated(partner, ControlPointValue(int32_t(4)));
  link->ControlPointValueUpdated(enable, ControlPointValue(true));
  // The partner is a zero-based channel while the caption counts from one: 4 shows as 5. The
  // number stays visible when the link is off.
  EXPECT_EQ(link->text().toStdString(), "LINKED TO 5");
  link->ControlPointValueUpdated(enable, ControlPointValue(false));
  EXPECT_EQ(link->text().toStdString(), "Unlinked (5)");

  gateway.calls.clear();
  // The last argument is the chosen entry, written as the partner channel. Only the partner
  // address is written, so choosing a partner does not switch the link on or off.
  link->PopupMenuResultChosen(0, 0, 2);
  const std::vector<testkit::GatewayCall> sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].addresses.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], partner);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t(2)));
}

}  // namespace
}  // namespace msgkit
