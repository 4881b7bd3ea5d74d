// OrvCheckBoxWidgetTest.cpp — the bound check box, its indicator colours, and value exchange with buttons.
#include "widgets/OrvCheckBoxWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "WidgetTestSupport.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvToggleButtonWidget.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Checks that a bound check box and its separate indicator widget follow both incoming values and
// clicks, and that only clicks are written to the gateway. It then starts real right-button drags
// from a toggle and a fader and asks the box whether it would take what they carry.
const ControlPointAddress kLoop(kInput, kEnable, 1);

TEST(OrvCheckBoxWidgetTest, IndicatorFollowsValuesAndClicksAtOnce) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  RecordingGateway gateway;
  OrvCheckBoxWidget box(QStringLiteral("Loop"), &gateway, nullptr, nullptr);
  QWidget indicator;
  // The first colour stands for checked, the second for unchecked. The indicator is painted at
  // once, before the box has an address or is shown.
  box.SetIndicator(QColor(Qt::green), QColor(Qt::darkRed), &indicator);
  EXPECT_EQ(indicator.palette().color(QPalette::Window), QColor(Qt::darkRed));
  box.SetBaseAddress(kLoop);
  box.show();
  box.ControlPointValueUpdated(kLoop, ControlPointValue(true));
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(indicator.palette().color(QPalette::Window), QColor(Qt::green));
  box.click();
  EXPECT_EQ(indicator.palette().color(QPalette::Window), QColor(Qt::darkRed));
  // A single Set shows that the earlier incoming true was not echoed. Only the click, which
  // unchecked the box, sent false.
  ASSERT_EQ(gateway.CallsOf("Set").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Set")[0].values[0], ControlPointValue(false));
  box.ControlPointValueUpdated(kLoop, ControlPointValue("on"));  // not a bool
  EXPECT_FALSE(box.isChecked());
}

TEST(OrvCheckBoxWidgetTest, TakesButtonValuesButNotFaderValues) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::DragRecorder drags;
  RecordingGateway gateway;
  gateway.SetKnownValue(kLoop, ControlPointValue(true));
  gateway.SetKnownValue(ControlPointAddress(kInput, kLevel, 1), ControlPointValue(0.5f));
  OrvCheckBoxWidget box(QStringLiteral("Loop"), &gateway, nullptr, nullptr);
  // The box sits on channel 2 and both drag sources on channel 1, so a drop is not accepted merely
  // because the addresses match.
  box.SetBaseAddress(ControlPointAddress(kInput, kEnable, 2));
  box.show();

  OrvToggleButtonWidget toggle(QStringLiteral("Mute"), &gateway, nullptr, nullptr);
  toggle.SetBaseAddress(kLoop);
  toggle.show();
  OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
  fader.SetBaseAddress(ControlPointAddress(kInput, kLevel, 1));
  fader.show();
  struct Case {
    QWidget* source;
    bool accepted;
  };
  for (const Case c : {Case{&toggle, true}, Case{&fader, false}}) {
    // Clears the previous source's drag, so the assertion below proves that this press started
    // one.
    msgkit_test::DragRecorder::Last().reset();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(c.source, &press);
    ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
    // Only the decision to accept is tested. Nothing is dropped, so the box keeps its value.
    EXPECT_EQ(CanAcceptDrop(&box, msgkit_test::DragRecorder::Last().get()), c.accepted);
  }
}

}  // namespace
}  // namespace msgkit
