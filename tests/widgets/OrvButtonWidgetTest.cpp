// OrvButtonWidgetTest.cpp — middle clicks, arrow keys, disabled presses and value drags of the bound button; toggles and page-label buttons.
#include "widgets/OrvButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "WidgetTestSupport.h"
#include "widgets/OrvPageLabelToggleButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Sends synthetic Qt events to bound buttons and compares their state with the values the gateway
// recorded. User actions on a toggle flip it and write the new state, while values that arrive
// through ControlPointValueUpdated change only what is shown. A right press on a toggle starts a
// drag, which the drag recorder captures. The page label chooses between its context menu and a
// drag by where the press lands and how wide the button is, and it underlines and reddens its
// number while the channel is patched.
const ControlPointAddress kMuteAddress(kInput, component::kMute, 4);

class OrvButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Delivers a press with no matching release and returns whether it was accepted. Whatever a test
  // sees afterwards was therefore caused by the press alone.
  static bool Press(QWidget& widget, Qt::MouseButton button, QPoint at = QPoint(3, 3)) {
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), widget.mapToGlobal(QPointF(at)), button, button,
                      Qt::NoModifier);
    // Qt events start out accepted, and a disabled QWidget drops mouse presses without touching
    // the flag. Without this line such a press would be reported as taken.
    event.setAccepted(false);
    QCoreApplication::sendEvent(&widget, &event);
    return event.isAccepted();
  }
  // Joins the values of all recorded Set calls in call order. Nothing is cleared in between, so
  // the result covers everything sent since the test began.
  std::vector<ControlPointValue> Sent() const {
    std::vector<ControlPointValue> sent;
    for (const auto& call : gateway.CallsOf("Set")) sent.insert(sent.end(), call.values.begin(), call.values.end());
    return sent;
  }

  RecordingGateway gateway;
  msgkit_test::DragRecorder drags;
};

TEST_F(OrvButtonWidgetTest, MiddleClickIsOneInstantClick) {
  gateway.SetKnownValue(kMuteAddress, ControlPointValue(false));
  OrvButtonWidget plain(QStringLiteral("Go"), &gateway, nullptr, nullptr);
  plain.SetBaseAddress(kMuteAddress);
  plain.show();
  QSignalSpy clicked(&plain, &QAbstractButton::clicked);
  QSignalSpy pressed(&plain, &QAbstractButton::pressed);
  // No release follows, so the click must come from the press itself. The pressed signal stays
  // silent and the button does not remain down.
  EXPECT_TRUE(Press(plain, Qt::MiddleButton));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_FALSE(clicked.at(0).at(0).toBool());
  EXPECT_EQ(pressed.count(), 0);
  EXPECT_FALSE(plain.isDown());
  EXPECT_TRUE(Sent().empty());  // a plain button writes nothing

  OrvToggleButtonWidget toggle(QStringLiteral("Mute"), &gateway, nullptr, nullptr);
  toggle.SetBaseAddress(kMuteAddress);
  toggle.show();
  // The known value is false, so the click turns the toggle on and sends true. That is the only
  // value in Sent(), because the plain button before it wrote none.
  EXPECT_TRUE(Press(toggle, Qt::MiddleButton));
  EXPECT_TRUE(toggle.isChecked());
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], ControlPointValue(true));
}

TEST_F(OrvButtonWidgetTest, ArrowKeysReachTheParentAndDisabledButtonsTakeNothing) {
  QWidget parent;
  OrvToggleButtonWidget toggle(QStringLiteral("Mute"), &gateway, nullptr, &parent);
  toggle.SetBaseAddress(kMuteAddress);
  parent.show();
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&toggle, &event);
    // The parent is a plain QWidget, which ignores keys too, so an event that the toggle passes on
    // comes back unaccepted.
    EXPECT_FALSE(event.isAccepted()) << key;
  }

  gateway.permits = [](const ControlPointAddress&) { return false; };
  // Replacing the predicate does not notify the toggle. This call makes it check its permission
  // again, and from then on it must ignore the space key and both mouse buttons.
  toggle.AccessPoliciesChanged();
  QTest::keyClick(&toggle, Qt::Key_Space);
  EXPECT_FALSE(Press(toggle, Qt::LeftButton));
  EXPECT_FALSE(Press(toggle, Qt::RightButton));
  EXPECT_FALSE(toggle.isChecked());
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(msgkit_test::DragRecorder::Last(), nullptr);
}

TEST_F(OrvButtonWidgetTest, RightPressDragsTheValueAsAButton) {
  gateway.SetKnownValue(kMuteAddress, ControlPointValue(true));
  OrvToggleButtonWidget toggle(QStringLiteral("Mute"), &gateway, nullptr, nullptr);
  toggle.SetBaseAddress(kMuteAddress);
  toggle.show();
  EXPECT_TRUE(Press(toggle, Qt::RightButton));
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  EXPECT_EQ(std::string(toggle.GetArchiveKey().Cstr()), "s3");
}

TEST_F(OrvButtonWidgetTest, ToggleFollowsValuesWithoutEchoAndShowsItsLabelsAndColours) {
  // The first text is shown while unchecked, the second while checked.
  OrvToggleButtonWidget toggle(QStringLiteral("OFF"), QStringLiteral("ON"), &gateway, nullptr, nullptr);
  toggle.SetBaseAddress(kMuteAddress);
  toggle.show();
  EXPECT_EQ(toggle.text(), QStringLiteral("OFF"));
  toggle.ControlPointValueUpdated(kMuteAddress, ControlPointValue(true));
  EXPECT_TRUE(toggle.isChecked());
  EXPECT_EQ(toggle.text(), QStringLiteral("ON"));
  toggle.ControlPointValueUpdated(kMuteAddress, ControlPointValue(int32_t(1)));  // not a bool: unchecked
  EXPECT_FALSE(toggle.isChecked());
  EXPECT_TRUE(Sent().empty());  // values from the mixer never go back

  // The integer above left the toggle unchecked. Checking it again lets the first colour show, and
  // makes the later click() switch it off and send false.
  toggle.ControlPointValueUpdated(kMuteAddress, ControlPointValue(true));
  // The checked colour comes first, the unchecked colour second.
  toggle.SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  EXPECT_EQ(toggle.palette().color(QPalette::Button), QColor(Qt::green));
  toggle.click();
  EXPECT_EQ(toggle.palette().color(QPalette::Button), GetDefaultButtonColor());
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], ControlPointValue(false));

  // With a single label the text must survive a change of state.
  OrvToggleButtonWidget single(QStringLiteral("Solo"), &gateway, nullptr, nullptr);
  single.click();
  EXPECT_EQ(single.text(), QStringLiteral("Solo"));
}

TEST_F(OrvButtonWidgetTest, PageLabelShowsTheChannelAndOpensItsMenuOnTheNumber) {
  // Channels are zero-based and shown plus one: 0 reads "1" and 11 reads "12".
  for (int16_t channel : {int16_t(0), int16_t(11)}) {
    OrvPageLabelToggleButtonWidget label(kInput, 2, &gateway, nullptr, nullptr);
    label.SetBaseAddress(ControlPointAddress(kInput, kSelect, channel));
    EXPECT_EQ(label.text(), QString());  // hidden: no address yet
    label.show();
    EXPECT_EQ(label.text(), QString::number(channel + 1));
  }

  struct Case {
    const char* name;
    int width;
    int offset;  // left of the centre, in pixels past half the text width
    bool menu;
  };
  // The same distance of 9 pixels beside the number opens the menu on a 40 pixel button but drags
  // on a 20 pixel one. On the number itself the narrow button opens the menu too.
  const Case cases[] = {
      {"WideButtonWidensTheTarget", 40, 9, true},
      {"NarrowButtonDrags", 20, 9, false},
      {"OnTheNumber", 20, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last drag outlives an iteration. Clearing it ensures that the check for a drag below
    // sees this press and not an earlier one.
    msgkit_test::DragRecorder::Last().reset();
    OrvPageLabelToggleButtonWidget label(kInput, 2, &gateway, nullptr, nullptr);
    label.SetBaseAddress(ControlPointAddress(kInput, kSelect, 3));
    label.resize(c.width, 20);
    label.show();
    QSignalSpy menu(&label, &OrvPageLabelToggleButtonWidget::PageLabelContextMenuRequested);
    const int t = GetCachedTextWidth(label.fontMetrics(), label.text());
    // Starts at the centre, goes left by half the text width and then by the offset. If the text
    // were 8 pixels wide, the 40 pixel button would be pressed at 20 - 4 - 9 = 7. For offset 0 the
    // half width is added back, so the press lands on the centre, 10 on a 20 pixel button.
    Press(label, Qt::RightButton, QPoint(c.width / 2 - t / 2 - c.offset + (c.offset == 0 ? t / 2 : 0), 10));
    EXPECT_EQ(menu.count(), c.menu ? 1 : 0);
    if (c.menu) {
      // The signal carries the zero-based channel, although the label reads "4".
      EXPECT_EQ(menu.at(0).at(0).toUInt(), 3u);
      EXPECT_FALSE(menu.at(0).at(1).toBool());
      EXPECT_EQ(menu.at(0).at(2).value<int16_t>(), kInput);
    } else {
      EXPECT_NE(msgkit_test::DragRecorder::Last(), nullptr);
    }
  }
}

TEST_F(OrvButtonWidgetTest, PatchedChannelNumberIsUnderlinedAndRed) {
  // Patch values come from a gateway of their own, separate from the one that serves the select
  // address. The patch is known before show(), so the label must pick it up when it subscribes.
  RecordingGateway patches;
  patches.SetKnownValue(ControlPointAddress(kInput, kPatch, 5), ControlPointValue(int32_t(2)));
  OrvPatchablePageLabelToggleButtonWidget label(kInput, 2, &patches, &gateway, nullptr, nullptr);
  QWidget indicator;
  label.SetPatchIndicatorWidget(&indicator);
  label.SetStateColors(QColor(Qt::green), GetDefaultButtonColor());
  label.SetBaseAddress(ControlPointAddress(kInput, kSelect, 5));
  label.show();
  EXPECT_EQ(label.GetPatchSubscriber().GetSubscribedAddress(), ControlPointAddress(kInput, kPatch, 5));
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_EQ(indicator.palette().color(QPalette::Window), QColor(Qt::red));

  // Both a negative number and an empty value mean that the channel is not patched.
  for (const ControlPointValue& unpatched : {ControlPointValue(int32_t(-1)), ControlPointValue()}) {
    // Patches the channel again in each round, so that the value after it has a mark to remove.
    label.GetPatchSubscriber().ControlPointValueUpdated(ControlPointAddress(kInput, kPatch, 5), ControlPointValue(int32_t(2)));
    label.GetPatchSubscriber().ControlPointValueUpdated(ControlPointAddress(kInput, kPatch, 5), unpatched);
    EXPECT_FALSE(label.font().underline());
    EXPECT_NE(label.palette().color(QPalette::ButtonText), QColor(Qt::red));
    // The indicator is switched off by no longer filling its background, so its palette colour is
    // not checked here.
    EXPECT_FALSE(indicator.autoFillBackground());
  }
  // The patch subscription lasts only while the label is visible. Hiding it resets the subscribed
  // address to the default one.
  label.hide();
  EXPECT_EQ(label.GetPatchSubscriber().GetSubscribedAddress(), ControlPointAddress());
}

}  // namespace
}  // namespace msgkit
