// BusAssignsViewTest.cpp — assign buttons follow the configured assign slots and buses, bind the channel's slots and chain, and the Edit button.
#include "windows/mixing/BusAssignsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvAssignableButtonWidget.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QMouseEvent>
#include <QToolButton>

#include <optional>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Assign 0..assignLast and Bus 0..busLast; a last of -1 leaves that kind out, -2 gives it no ranges.
ControlPointValue AssignsConfig(int16_t assignLast, int16_t busLast) {
  ConfigRef config(new Config);
  // Both kinds take the same path, so a configuration may hold either one, both or neither.
  for (auto [kind, last] : {std::pair{kAssign, assignLast}, std::pair{kBus, busLast}}) {
    // Leaving the mapping out differs from storing an empty one: -1 skips the kind here, while -2
    // passes on and stores a set without ranges.
    if (last == -1) continue;
    IndexRangeSet set;
    if (last >= 0) EXPECT_EQ(set.AppendRange(IndexRange(0, last)), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kind), set), 0);
  }
  return ControlPointValue(config);
}

// Each test makes its own view, and the gateway outlives it because a fixture member is destroyed
// after the test body's locals.
class BusAssignsViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  void Configure(BusAssignsView& view, int16_t assignLast, int16_t busLast) {
    // Hands the configuration straight to the view's subscriber callback, so the buttons can be
    // checked right after the call without waiting for the gateway.
    view.ControlPointValueUpdated(FrameConfigAddress(), AssignsConfig(assignLast, busLast));
  }
  RecordingGateway gateway;
};

TEST_F(BusAssignsViewTest, MakesOneButtonPerAssignSlotTwoPerRow) {
  BusAssignsView view(false, &gateway, nullptr);
  EXPECT_EQ(view.objectName(), QStringLiteral("assigns"));
  Configure(view, 5, 15);
  // The configuration gives last indices, not counts: slots 0 to 5 make six buttons and buses 0 to
  // 15 make sixteen choices.
  ASSERT_EQ(view.GetNumAssignButtons(), 6u);
  for (uint32_t n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    OrvAssignableButtonWidget* button = view.GetAssignButton(n);
    EXPECT_EQ(button->GetChoiceCount(), 16);
    // The position starts at -1 because getItemPosition leaves its outputs alone for an item that
    // is not in the grid, and a button that was never laid out must not pass as row 0.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    view.GetGrid()->getItemPosition(view.GetGrid()->indexOf(button), &row, &column, &rowSpan, &columnSpan);
    // Slots fill the rows from left to right: slot 5 is in row 2, column 1.
    EXPECT_EQ(row, int(n / 2));
    EXPECT_EQ(column, int(n % 2));
  }
}

TEST_F(BusAssignsViewTest, FollowsTheConfiguredSlotAndBusCounts) {
  struct Row {
    const char* name;
    int16_t assignLast;
    int16_t busLast;
    uint32_t buttons;
    int32_t choices;
  };
  // Each row is applied after the one before it, on the same view.
  const Row rows[] = {
      {"six slots, sixteen buses", 5, 15, 6, 16},
      {"fewer slots remove the last buttons", 3, 7, 4, 8},
      {"more slots add buttons again", 4, 7, 5, 8},
      {"an assign set without ranges", -2, 7, 0, 0},
      {"no assign set", -1, 7, 0, 0},
      {"slots but no buses", 1, -1, 2, 0},
  };
  BusAssignsView view(false, &gateway, nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Configure(view, row.assignLast, row.busLast);
    // An assert, because the loop below would otherwise ask for buttons that do not exist.
    ASSERT_EQ(view.GetNumAssignButtons(), row.buttons);
    // Buttons that stay from the row before are checked as well: going from 16 to 8 buses must
    // shorten the choices of the kept slots 0 to 3.
    for (uint32_t n = 0; n < row.buttons; ++n) EXPECT_EQ(view.GetAssignButton(n)->GetChoiceCount(), row.choices);
  }
}

TEST_F(BusAssignsViewTest, IgnoresValuesThatAreNoConfiguration) {
  BusAssignsView view(false, &gateway, nullptr);
  Configure(view, 3, 3);
  // The address is right but the value is no configuration.
  view.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(int32_t(1)));
  // The value is a configuration but the address is not the configuration's. Were it accepted, one
  // button would remain instead of four.
  view.ControlPointValueUpdated(ControlPointAddress(kInput, kAssign), AssignsConfig(0, 0));
  EXPECT_EQ(view.GetNumAssignButtons(), 4u);
}

TEST_F(BusAssignsViewTest, SubscribesTheConfigurationAndBuildsFromAKnownOne) {
  // The value is known before the view exists, and Configure() is not called, so the three buttons
  // can come only from the view's own subscription.
  gateway.SetKnownValue(FrameConfigAddress(), AssignsConfig(2, 3));
  BusAssignsView view(false, &gateway, nullptr);
  EXPECT_EQ(view.GetNumAssignButtons(), 3u);
}

TEST_F(BusAssignsViewTest, SlotsBindTheChannelsEnableIndexAndBusLabel) {
  // Slot 1 of channel 7 is assigned to bus index 9, which the button shows as "10" and which
  // decides whose label it subscribes to.
  gateway.SetKnownValue(ControlPointAddress(kInput, kAssign, kIndex, 7, 1), ControlPointValue(int32_t(9)));
  BusAssignsView view(false, &gateway, nullptr);
  view.PageChanged(7, 0, 0);  // channel 7, before the buttons exist
  Configure(view, 5, 15);
  view.show();
  for (int16_t n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    OrvAssignableButtonWidget* button = view.GetAssignButton(uint32_t(n));
    // A button has separate subscriptions: its own address is the slot's enable, and an inner
    // subscriber follows the slot's bus index. Both carry channel 7, although the page was set
    // before there were buttons.
    EXPECT_EQ(button->GetSubscribedAddress(), ControlPointAddress(kInput, kAssign, kEnable, 7, n));
    EXPECT_EQ(button->GetIndexSubscriber().GetSubscribedAddress(), ControlPointAddress(kInput, kAssign, kIndex, 7, n));
  }
  EXPECT_EQ(view.GetAssignButton(1)->text(), QStringLiteral("10"));
  EXPECT_EQ(view.GetAssignButton(1)->GetLabelSubscriber().GetSubscribedAddress(),
            ControlPointAddress(kBus, kLabel, 9));
}

TEST_F(BusAssignsViewTest, ButtonsFormOneRippleChain) {
  BusAssignsView view(false, &gateway, nullptr);
  view.PageChanged(2, 0, 0);
  Configure(view, 3, 7);
  view.show();
  // Drops the calls made while the view was set up, so the record below holds the ripple alone.
  gateway.calls.clear();
  // The argument counts from one, so 7 stands for bus index 6. The following slots take the next
  // bus each, and after index 7, the last of eight, the count wraps to 0. Slot 0 lies before the
  // start and gets no write.
  view.GetAssignButton(1)->RippleSelected(7);  // slots 1, 2, 3 get buses 6, 7, 0
  std::vector<ControlPointAddress> addresses;
  std::vector<int32_t> indices;
  // Each slot is written by its own call with one address and one value, hence the index 0 on both
  // lists.
  for (const auto& call : gateway.CallsOf("Set")) {
    addresses.push_back(call.addresses[0]);
    indices.push_back(call.values[0].GetInt32(-9));
  }
  EXPECT_EQ(indices, (std::vector<int32_t>{6, 7, 0}));
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[2], ControlPointAddress(kInput, kAssign, kIndex, 2, 3));
}

TEST_F(BusAssignsViewTest, ButtonsUseTheSchemesStateColours) {
  struct Row {
    const char* name;
    bool dark;
    QColor unchecked;
  };
  const Row rows[] = {{"light scheme", false, QColor(205, 205, 255)}, {"dark scheme", true, QColor(132, 132, 165)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scheme is applied before the view is made, so the buttons take their colours from it as
    // they are created.
    ApplyColorScheme(row.dark);
    BusAssignsView view(false, &gateway, nullptr);
    Configure(view, 0, 3);
    EXPECT_EQ(view.GetAssignButton(0)->palette().color(QPalette::Active, QPalette::Button), row.unchecked);
  }
  // The scheme belongs to the whole application, so the light one is put back for the tests that
  // follow.
  ApplyColorScheme(false);
}

TEST_F(BusAssignsViewTest, EditButtonOpensMenusOnAnyClickAndTurnsYellow) {
  // The first constructor argument asks for the Edit button, which takes the top grid row and
  // moves the slots down by one.
  BusAssignsView view(true, &gateway, nullptr);
  view.PageChanged(0, 0, 0);
  ASSERT_NE(view.GetEditButton(), nullptr);
  Configure(view, 1, 3);
  int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
  view.GetGrid()->getItemPosition(view.GetGrid()->indexOf(view.GetAssignButton(0)), &row, &column, &rowSpan,
                                  &columnSpan);
  EXPECT_EQ(row, 1);  // under the Edit button
  view.GetEditButton()->setChecked(true);
  EXPECT_EQ(view.GetEditButton()->palette().color(QPalette::Active, QPalette::Button), QColor(Qt::yellow));
  // Going from two slots to four creates slots 2 and 3 while Edit is checked; slots 0 and 1
  // existed before. The loop below expects the same behaviour from both kinds.
  Configure(view, 3, 3);  // buttons made while editing start in the edit state
  view.show();
  for (uint32_t n = 0; n < view.GetNumAssignButtons(); ++n) {
    SCOPED_TRACE(n);
    OrvAssignableButtonWidget* button = view.GetAssignButton(n);
    // A plain left press without modifiers, which in the edit state has to open the number menu.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    EXPECT_NE(button->GetNumberMenu(), nullptr);
  }
  view.GetEditButton()->setChecked(false);
  // Only the loss of yellow is checked, since the colour the button returns to depends on the
  // scheme.
  EXPECT_NE(view.GetEditButton()->palette().color(QPalette::Active, QPalette::Button), QColor(Qt::yellow));
}

}  // namespace
}  // namespace msgkit
