// EnableLinkButtonTest.cpp — the link button's face by link state and partner, its archive, and the Q cell's tool tip.
#include "windows/mixing/EnableLinkButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/Config.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvPopupMenu.h"
#include "windows/mixing/BandwidthTextWidget.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// The button under test is bound to kLink, input channel 4. The partner sits at the same address
// with kChannel in the channel's place, so it does not depend on the channel the button is bound
// to: the menu test moves the button to channels 0 and 7 and still seeds kPartner.
const ControlPointAddress kLink(kInput, kEQ, kEnable, 4, 0);
const ControlPointAddress kPartner(kInput, kEQ, kEnable, kChannel, 0);

// Input link groups 0 = {0, 1}, 1 = {3, 4, 6}; channel 7 is in none.
ControlPointValue LinkGroups() {
  // The checks here are EXPECT and not ASSERT, since a fatal googletest assertion needs a function
  // that returns void and this one returns a value.
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, component::kLink, 0), IndexRangeSet(IndexRange(0, 1))), 0);
  IndexRangeSet second(IndexRange(3, 4));
  // The group has a gap, so it takes two ranges: 3..4 and then 6..6. Channel 5 is left out, which
  // is why the menu for channel 4 goes straight from "Link to Channel 5" to "Link to Channel 7".
  EXPECT_EQ(second.AppendRange(IndexRange(6, 6)), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kInput, component::kLink, 1), second), 0);
  return ControlPointValue(config);
}

// One menu action flattened into plain values. The defaulted comparison covers all four fields, so
// comparing two vectors checks order, text, id, enabled and checked state at once.
struct MenuItem {
  std::string text;
  int id;
  bool enabled;
  bool checked;
  bool operator==(const MenuItem&) const = default;
};

// Keeps the actions in menu order. A separator becomes the fixed item "-" with id 0, so its
// position is compared along with the real entries.
std::vector<MenuItem> ItemsOf(const OrvPopupMenu& menu) {
  std::vector<MenuItem> items;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      items.push_back({"-", 0, true, false});
      continue;
    }
    items.push_back({action->text().toStdString(), menu.GetIdForAction(action), action->isEnabled(),
                     action->isChecked()});
  }
  return items;
}

// The partner values the button wrote to kPartner, in order.
std::vector<ControlPointValue> PartnerWrites(const RecordingGateway& gateway) {
  // One Set call may carry several addresses, each with its value at the same index, so both lists
  // are walked together. Writes to other addresses, such as the button's own link state, are
  // dropped.
  std::vector<ControlPointValue> writes;
  for (const auto& call : gateway.CallsOf("Set")) {
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      if (call.addresses[i] == kPartner) writes.push_back(call.values[i]);
    }
  }
  return writes;
}

class EnableLinkButtonTest : public ::testing::Test {
 protected:
  // Widgets cannot be created without a Qt application. A fatal failure in SetUp makes googletest
  // skip the test body, so no button is built without one.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // The buttons hold a pointer to this gateway. They are locals of the test bodies and so are
  // destroyed before the fixture, and googletest makes a new fixture, with an empty call log, for
  // each test.
  RecordingGateway gateway;
};

// Both values are known to the gateway before the button is bound and shown, so the face is
// checked as it first appears and not after a later update.
TEST_F(EnableLinkButtonTest, FaceShowsLinkStateAndPartner) {
  struct Row {
    const char* name;
    ControlPointValue link;
    ControlPointValue partner;
    const char* text;
    QColor checkedColor;
  };
  // The partner is stored from 0 and shown from 1, so 4 reads as "5". A partner of -1 or of the
  // wrong type counts as none: the text is then the bare "Unlinked" even when the link state is
  // true, and a checked button turns from green to yellow.
  const Row rows[] = {
      {"linked to 4", ControlPointValue(true), ControlPointValue(int32_t(4)), "LINKED TO 5", QColor(Qt::green)},
      {"unlinked with partner", ControlPointValue(false), ControlPointValue(int32_t(4)), "Unlinked (5)",
       QColor(Qt::green)},
      {"linked without partner", ControlPointValue(true), ControlPointValue(int32_t(-1)), "Unlinked",
       QColor(Qt::yellow)},
      {"no bool, partner not an int", ControlPointValue(), ControlPointValue(1.0f), "Unlinked", QColor(Qt::yellow)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.SetKnownValue(kLink, row.link);
    gateway.SetKnownValue(kPartner, row.partner);
    EnableLinkButton button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(kLink);
    button.show();
    EXPECT_EQ(button.text(), row.text);
    // The colour is compared only when the button comes out checked. For an unchecked row just the
    // text is tested.
    if (button.isChecked()) EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::Button), row.checkedColor);
  }
}

// Follows the partner through both directions of the archive: no field without a partner, the
// index itself with one, and a write to the partner control point on restore.
TEST_F(EnableLinkButtonTest, ArchivesThePartnerOnlyWhenThereIsOne) {
  gateway.SetKnownValue(kLink, ControlPointValue(true));
  EnableLinkButton button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(kLink);
  button.show();
  Message without;
  ASSERT_EQ(button.SaveToMessage(without, 0), 0);
  // Without a partner the field is left out of the message; no -1 is stored in its place.
  EXPECT_FALSE(without.HasField("linkchan"));

  // The update is handed straight to the button as if the gateway had delivered it, so the partner
  // can change without a new binding.
  button.ControlPointValueUpdated(kPartner, ControlPointValue(int32_t(6)));
  Message with;
  ASSERT_EQ(button.SaveToMessage(with, 0), 0);
  int32_t partner = -1;
  ASSERT_EQ(with.ReadInt32("linkchan", partner), 0);
  EXPECT_EQ(partner, 6);

  // Restoring onto another partner sends the archived one to the partner control point.
  button.ControlPointValueUpdated(kPartner, ControlPointValue(int32_t(2)));
  // Showing and binding the button have already used the gateway. Clearing the log here leaves
  // just what the restore sends.
  gateway.calls.clear();
  (void)button.RestoreFromMessage(with, 0);
  // The button now holds partner 2 and the archive holds 6, so a write of 6 to kPartner must come
  // from the restore. Other writes in the same calls are allowed.
  bool sent = false;
  for (const auto& call : gateway.CallsOf("Set")) {
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      if (call.addresses[i] == kPartner && call.values[i] == ControlPointValue(int32_t(6))) sent = true;
    }
  }
  EXPECT_TRUE(sent);
}

// The archive is taken from the button itself, so the archived and the current partner are both 6.
// The restore has to notice that and send no partner write.
TEST_F(EnableLinkButtonTest, RestoringTheCurrentPartnerWritesNothing) {
  gateway.SetKnownValue(kPartner, ControlPointValue(int32_t(6)));
  EnableLinkButton button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(kLink);
  button.show();
  Message archive;
  ASSERT_EQ(button.SaveToMessage(archive, 0), 0);
  gateway.calls.clear();
  (void)button.RestoreFromMessage(archive, 0);
  EXPECT_TRUE(PartnerWrites(gateway).empty());
}

// Item ids are channel indexes from 0 while the texts count from 1: "Link to Channel 7" has id 6.
// The own channel is listed but disabled, and the check mark follows the partner value.
TEST_F(EnableLinkButtonTest, RightButtonOffersTheChannelsOfTheOwnLinkGroup) {
  struct Row {
    const char* name;
    int16_t channel;
    int32_t partner;
    std::vector<MenuItem> items;
  };
  // Unlink has the id -2 and is checked when the partner is -1. Channel 4 gets the second group,
  // channel 0 the first. Channel 7 belongs to no group, so its menu ends after the separator.
  const Row rows[] = {
      {"channel 4 linked to 6: own channel disabled, partner checked",
       4,
       6,
       {{"Unlink", -2, true, false},
        {"-", 0, true, false},
        {"Link to Channel 4", 3, true, false},
        {"Link to Channel 5", 4, false, false},
        {"Link to Channel 7", 6, true, true}}},
      {"channel 0 unlinked: Unlink checked",
       0,
       -1,
       {{"Unlink", -2, true, true},
        {"-", 0, true, false},
        {"Link to Channel 1", 0, false, false},
        {"Link to Channel 2", 1, true, false}}},
      {"channel 7 in no group: only Unlink", 7, -1, {{"Unlink", -2, true, true}, {"-", 0, true, false}}},
  };
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), LinkGroups());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.SetKnownValue(kPartner, ControlPointValue(row.partner));
    EnableLinkButton button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(ControlPointAddress(kInput, kEQ, kEnable, row.channel, 0));
    button.show();
    // Cleared just before the press, so that the later check for Set calls sees nothing from
    // binding or showing.
    gateway.calls.clear();
    QTest::mousePress(&button, Qt::RightButton);
    ASSERT_NE(button.GetLinkMenu(), nullptr);
    EXPECT_EQ(ItemsOf(*button.GetLinkMenu()), row.items);
    EXPECT_TRUE(gateway.CallsOf("Set").empty()) << "the press starts no value drag or toggle";
    // The menu is closed before the button goes out of scope, so no popup stays open to catch the
    // next row's mouse press.
    button.GetLinkMenu()->close();
  }
}

// The gateway holds no configuration here, so the groups are unknown. The press must then leave
// the menu pointer null, and code that uses GetLinkMenu has to allow for that.
TEST_F(EnableLinkButtonTest, WithoutAConfigurationTheRightButtonOpensNoMenu) {
  EnableLinkButton button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(kLink);
  button.show();
  QTest::mousePress(&button, Qt::RightButton);
  EXPECT_EQ(button.GetLinkMenu(), nullptr);
}

TEST_F(EnableLinkButtonTest, MenuChoiceWritesThePartner) {
  struct Row {
    const char* name;
    int id;
    std::vector<ControlPointValue> writes;
  };
  // The id -1 and the value -1 mean different things. Id -2 is Unlink and writes the value -1; id
  // -1 reports a menu closed without a choice and writes nothing.
  const Row rows[] = {
      {"link to channel 7", 6, {ControlPointValue(int32_t(6))}},
      {"unlink", -2, {ControlPointValue(int32_t(-1))}},
      {"dismissed", -1, {}},
  };
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), LinkGroups());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EnableLinkButton button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(kLink);
    button.show();
    QTest::mousePress(&button, Qt::RightButton);
    OrvPopupMenu* menu = button.GetLinkMenu();
    ASSERT_NE(menu, nullptr);
    gateway.calls.clear();
    if (row.id == -1) {
      // A dismissal has no action to trigger, so its result is passed to the handler directly.
      button.PopupMenuResultChosen(0, 0, -1);
    } else {
      ASSERT_NE(menu->GetActionForId(row.id), nullptr);
      menu->GetActionForId(row.id)->trigger();
      menu->close();  // an item triggered while the menu is open answers when it hides
    }
    EXPECT_EQ(PartnerWrites(gateway), row.writes);
  }
}

// A policy that denies the partner address stops both the menu's and a restored
// layout's partner writes, though the button's own address may be written.
TEST_F(EnableLinkButtonTest, DeniedPartnerAddressIsNotWritten) {
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), LinkGroups());
  // The partner starts at 3, so the values tried below (6, -1 and 6 again) would each be a change.
  // An empty write log therefore comes from the policy and not from the rule that an unchanged
  // partner is not sent.
  gateway.SetKnownValue(kPartner, ControlPointValue(int32_t(3)));
  // Denies kPartner and permits every other address, the button's own included.
  gateway.permits = [](const ControlPointAddress& address) { return !(address == kPartner); };
  EnableLinkButton button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(kLink);
  button.show();
  QTest::mousePress(&button, Qt::RightButton);
  OrvPopupMenu* menu = button.GetLinkMenu();
  ASSERT_NE(menu, nullptr);
  gateway.calls.clear();
  ASSERT_NE(menu->GetActionForId(6), nullptr);
  menu->GetActionForId(6)->trigger();
  menu->close();
  // Unlink is tried as well, through the result handler, so both kinds of menu choice meet the
  // denied address.
  button.PopupMenuResultChosen(0, 0, -2);
  Message archive;
  ASSERT_EQ(archive.AppendInt32("linkchan", 6), 0);
  (void)button.RestoreFromMessage(archive, 0);
  EXPECT_TRUE(PartnerWrites(gateway).empty());
}

TEST_F(EnableLinkButtonTest, QCellToolTipAddsTheBandwidth) {
  const ControlPointAddress q(kInput, kEQ, kQ, 4, 0);
  struct Row {
    ControlPointValue value;
    const char* suffix;  // null: no bandwidth
  };
  // The expected numbers agree with the ratio of upper to lower band edge, (x + sqrt(x*x + 1))
  // squared with x = 1 / (2Q). For Q = 2, x is 0.25, the sum is 1.2808 and its square 1.64. Zero,
  // negative and non-float values get no bandwidth at all.
  const Row rows[] = {
      {ControlPointValue(1.414f), " (Bandwidth=2)"},
      {ControlPointValue(0.7071f), " (Bandwidth=3.73)"},
      {ControlPointValue(2.0f), " (Bandwidth=1.64)"},
      {ControlPointValue(-1.0f), nullptr},
      {ControlPointValue(0.0f), nullptr},
      {ControlPointValue(int32_t(2)), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.ToDebugString().Cstr());
    gateway.SetKnownValue(q, row.value);
    BandwidthTextWidget cell(&gateway, nullptr, nullptr);
    cell.SetBaseAddress(q);
    cell.show();
    const QString tip = cell.GetToolTipText(QPoint(1, 1));
    // Only the end of the tip is compared, so the text before the suffix may change freely. For
    // the null rows the word must not appear anywhere in the tip.
    if (row.suffix != nullptr) {
      EXPECT_TRUE(tip.endsWith(row.suffix)) << tip.toStdString();
    } else {
      EXPECT_FALSE(tip.contains("Bandwidth")) << tip.toStdString();
    }
  }
}

}  // namespace
}  // namespace msgkit
