// EnableLinkButtonTest.cpp — the link button's face by link state and partner, its archive, and the Q cell's tool tip.
#include "windows/EnableLinkButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "windows/BandwidthTextWidget.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kLink(kInput, kEQ, kEnable, 4, 0);
// Same control point family as the link, with kChannel in place of the channel number: its value
// is the partner's channel, counted from 0, or -1 for none.
const ControlPointAddress kPartner(kInput, kEQ, kEnable, kChannel, 0);

class EnableLinkButtonTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(EnableLinkButtonTest, FaceShowsLinkStateAndPartner) {
  struct Row {
    const char* name;
    ControlPointValue link;
    ControlPointValue partner;
    const char* text;
    QColor checkedColor;
  };
  // The face shows the partner counted from 1, so value 4 reads "LINKED TO 5". Without a usable
  // partner it reads "Unlinked" even when the link is on, and a partner of the wrong type, here a
  // float, is treated like none.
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
    // Both values are known to the gateway before the button exists, so it has to pick them up by
    // itself when it gets its address and is shown.
    gateway.SetKnownValue(kLink, row.link);
    gateway.SetKnownValue(kPartner, row.partner);
    EnableLinkButton button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(kLink);
    button.show();
    EXPECT_EQ(button.text(), row.text);
    // The colour belongs to the checked state only, so rows that leave the button unchecked do not
    // compare it.
    if (button.isChecked()) EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::Button), row.checkedColor);
  }
}

TEST_F(EnableLinkButtonTest, ArchivesThePartnerOnlyWhenThereIsOne) {
  gateway.SetKnownValue(kLink, ControlPointValue(true));
  EnableLinkButton button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(kLink);
  button.show();
  Message without;
  ASSERT_EQ(button.SaveToMessage(without, 0), 0);
  EXPECT_FALSE(without.HasField("linkchan"));

  // The partner arrives as a later update, so the same button goes from leaving "linkchan" out of
  // its archive to writing it.
  button.ControlPointValueUpdated(kPartner, ControlPointValue(int32_t(6)));
  Message with;
  ASSERT_EQ(button.SaveToMessage(with, 0), 0);
  int32_t partner = -1;
  ASSERT_EQ(with.ReadInt32("linkchan", partner), 0);
  EXPECT_EQ(partner, 6);

  // Restoring sends the archived partner to the partner control point.
  gateway.calls.clear();
  (void)button.RestoreFromMessage(with, 0);
  // A Set call carries parallel lists of addresses and values, and the link's own value may be
  // restored too. The partner is therefore searched for in all calls, with address and value at
  // the same index.
  bool sent = false;
  for (const auto& call : gateway.CallsOf("Set")) {
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      if (call.addresses[i] == kPartner && call.values[i] == ControlPointValue(int32_t(6))) sent = true;
    }
  }
  EXPECT_TRUE(sent);
}

TEST_F(EnableLinkButtonTest, QCellToolTipAddsTheBandwidth) {
  const ControlPointAddress q(kInput, kEQ, kQ, 4, 0);
  struct Row {
    ControlPointValue value;
    const char* suffix;  // null: no bandwidth
  };
  // The figures fit x + sqrt(x² - 1) with x = 1 + 1 / (2Q²). For Q = 1.414, x is 1.25 and the
  // result 1.25 + 0.75 = 2; for Q = 0.7071, x is 2 and the result 3.73. A Q of zero or below, or a
  // value that is not a float, gets no bandwidth.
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
    if (row.suffix != nullptr) {
      EXPECT_TRUE(tip.endsWith(row.suffix)) << tip.toStdString();
    } else {
      EXPECT_FALSE(tip.contains("Bandwidth")) << tip.toStdString();
    }
  }
}

}  // namespace
}  // namespace msgkit
