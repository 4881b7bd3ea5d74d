// ChannelLabelTextWidgetTest.cpp — the label cell's position subscription, kept position and tool tip.
#include "widgets/ChannelLabelTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Both tests drive one label cell against a recording gateway that supplies known values and logs
// every call. The first takes the cell through its life: address set while hidden, shown, values
// pushed in during a mouse press, tool tip read, hidden again. The second has the gateway refuse
// and checks that the cell stops at the first refusal. Known values go in before the cell is
// shown, because the text and position are checked straight after.
const ControlPointAddress kLabel3(kInput, kLabel, 3);
const ControlPointAddress kPosition3(kInput, kChannel, kPosition, 3);

TEST(ChannelLabelTextWidgetTest, FollowsThePositionBesideTheLabel) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  EXPECT_EQ(MakeChannelPositionAddress(kLabel3), kPosition3);
  RecordingGateway gateway;
  gateway.SetKnownValue(kLabel3, ControlPointValue("Vox"));
  // Card 1, frame 0, slot 1, channel 3, most significant byte first.
  const int32_t position = (1 << 24) | (0 << 16) | (1 << 8) | 3;
  // The packed value is 0x01000103, or 16777475. It differs from the 7 pushed in later, so the two
  // position checks cannot be confused.
  gateway.SetKnownValue(kPosition3, ControlPointValue(position));
  ChannelLabelTextWidget cell(true, &gateway, nullptr, nullptr);
  EXPECT_EQ(cell.GetToolTipText(QPoint()), QString());  // nothing subscribed
  cell.SetBaseAddress(kLabel3);
  cell.show();
  const auto subscribed = gateway.CallsOf("Subscribe");
  // Setting the address on a hidden cell subscribes to nothing; both subscriptions come with
  // show(). The position goes first, which is what lets a refusal there stop the label.
  ASSERT_EQ(subscribed.size(), 2u);
  EXPECT_EQ(subscribed[0].addresses[0], kPosition3);
  EXPECT_EQ(subscribed[1].addresses[0], kLabel3);
  EXPECT_EQ(cell.GetDisplayText(), QStringLiteral("Vox"));
  EXPECT_EQ(cell.GetPositionValue(), ControlPointValue(position));

  // A press keeps echoes of the label out, not the position.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&cell, &press);
  cell.ControlPointValueUpdated(kPosition3, ControlPointValue(int32_t(7)));
  cell.ControlPointValueUpdated(kLabel3, ControlPointValue("Kick"));
  // Both updates arrive while the button is down. The position moves to 7 at once, but "Kick" is
  // kept out and the cell still reads "Vox".
  EXPECT_EQ(cell.GetPositionValue(), ControlPointValue(int32_t(7)));
  EXPECT_EQ(cell.GetDisplayText(), QStringLiteral("Vox"));
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&cell, &release);

  const QString tip = cell.GetToolTipText(QPoint());
  // The label line goes (the cell shows it); the position follows the address.
  EXPECT_FALSE(tip.contains(QStringLiteral("Vox"))) << tip.toStdString();
  ASSERT_EQ(tip.count(QLatin1Char('\n')), 1) << tip.toStdString();
  // The kept position is now 7, so its frame byte is 0, and the tip counts frames from one: "Frame
  // 1".
  EXPECT_TRUE(tip.section(QLatin1Char('\n'), 1).startsWith(QStringLiteral("Frame 1"))) << tip.toStdString();

  cell.hide();
  // Hiding empties the kept position instead of leaving the last 7 behind.
  EXPECT_EQ(cell.GetPositionValue().GetType(), kValueTypeUnset);
  const auto removed = gateway.CallsOf("Unsubscribe");
  ASSERT_FALSE(removed.empty());
  EXPECT_EQ(removed[0].addresses[0], kPosition3);
}

TEST(ChannelLabelTextWidgetTest, RefusedPositionSubscriptionFailsTheLabel) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  RecordingGateway gateway;
  gateway.subscribeResult = -1;
  ChannelLabelTextWidget cell(true, &gateway, nullptr, nullptr);
  // SubscribeAddress is called directly because its result is what matters here: the gateway's -1
  // has to come back to the caller.
  EXPECT_EQ(cell.SubscribeAddress(kLabel3), -1);
  ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);  // the label was never asked for
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses[0], kPosition3);
}

}  // namespace
}  // namespace msgkit
