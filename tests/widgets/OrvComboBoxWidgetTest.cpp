// OrvComboBoxWidgetTest.cpp — the bound combo box shows the item of the value and sends chosen items.
#include "widgets/OrvComboBoxWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kBandType(kInput, kType, 2);

class OrvComboBoxWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
  msgkit_test::DragRecorder drags;
};

TEST_F(OrvComboBoxWidgetTest, ShowsTheLastItemOfTheValueAndSendsChoices) {
  // The gateway must know the value before the box gets its address, so that the box has an item
  // to show as soon as it is bound.
  gateway.SetKnownValue(kBandType, ControlPointValue(int32_t(1)));
  OrvComboBoxWidget box(QStringLiteral("type"), &gateway, nullptr, nullptr);
  // The result is a status, not an index: the third item returns 0 as well.
  ASSERT_EQ(box.AddItem(QStringLiteral("Bell"), ControlPointValue(int32_t(1)), QStringLiteral("peaking")), 0);
  ASSERT_EQ(box.AddItem(QStringLiteral("Shelf"), ControlPointValue(int32_t(2)), QString()), 0);
  ASSERT_EQ(box.AddItem(QStringLiteral("Bell 2"), ControlPointValue(int32_t(1)), QString()), 0);
  EXPECT_EQ(box.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("peaking"));
  EXPECT_FALSE(box.itemData(1, Qt::ToolTipRole).isValid());
  EXPECT_GE(box.font().pixelSize(), 12);
  box.SetBaseAddress(kBandType);
  box.show();
  EXPECT_EQ(box.currentIndex(), 2);  // equal values: the later item

  box.ControlPointValueUpdated(kBandType, ControlPointValue(int32_t(7)));
  EXPECT_EQ(box.currentIndex(), -1);  // no item carries 7
  // Qt emits activated for a user's choice and not for setCurrentIndex, so emitting it by hand
  // plays the user. Row 1 carries 2, and that value, not the row, is what must reach the gateway.
  Q_EMIT box.activated(1);
  const auto sets = gateway.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].values[0], ControlPointValue(int32_t(2)));
  Q_EMIT box.activated(1);  // unchanged, no modifier: not sent again
  EXPECT_EQ(gateway.CallsOf("Set").size(), 1u);
}

TEST_F(OrvComboBoxWidgetTest, DisabledBoxPassesPressesOnWithoutADrag) {
  // Refused before the address is set, so the box is already disabled when it is first shown.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  OrvComboBoxWidget box(QStringLiteral("type"), &gateway, nullptr, nullptr);
  ASSERT_EQ(box.AddItem(QStringLiteral("Bell"), ControlPointValue(int32_t(1)), QString()), 0);
  box.SetBaseAddress(kBandType);
  box.show();
  EXPECT_FALSE(box.isEnabled());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  press.setAccepted(true);
  QCoreApplication::sendEvent(&box, &press);
  EXPECT_EQ(msgkit_test::DragRecorder::Last(), nullptr);

  gateway.permits = [](const ControlPointAddress&) { return true; };
  // Swapping the function tells the widget nothing. This call makes it ask again and enable
  // itself.
  box.AccessPoliciesChanged();
  QMouseEvent again(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&box, &again);
  // The same right press now starts a drag, which shows that the null above came from the disabled
  // state and not from an unsuitable event.
  EXPECT_NE(msgkit_test::DragRecorder::Last(), nullptr);
}

}  // namespace
}  // namespace msgkit
