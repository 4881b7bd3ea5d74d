// OrvColorPaneTest.cpp — named colours, sliders and fields in step, signals only for user changes, and Cancel.
#include "widgets/OrvColorPane.h"

#include "qtsupport/GuiTestSupport.h"
#include "widgets/OrvLineEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace msgkit {
namespace {

TEST(OrvColorPaneTest, UserChangesEmitAndKeepEveryControlInStep) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  OrvColorPane pane(true, QStringLiteral("TEXT"), QColor(Qt::green), nullptr);
  QSignalSpy changed(&pane, &OrvColorPane::ColorChanged);
  EXPECT_EQ(pane.GetListIndex(), 4);  // "Green", after "Other"
  pane.SetColor(QColor(1, 2, 3));  // the program's own change
  EXPECT_EQ(pane.GetListIndex(), 0);
  EXPECT_EQ(changed.count(), 0);

  pane.MenuItemChosen(0);  // "Other" does nothing
  EXPECT_EQ(changed.count(), 0);
  pane.MenuItemChosen(14);  // "Black"
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(0, 0, 0));

  // Sliders to (255, 192, 96): the list shows "Orange".
  QList<QSlider*> sliders = pane.findChildren<QSlider*>();
  ASSERT_EQ(sliders.size(), 3);
  changed.clear();
  sliders[0]->setValue(255);
  sliders[1]->setValue(192);
  sliders[2]->setValue(96);
  EXPECT_EQ(pane.GetColor(), QColor(255, 192, 96));
  EXPECT_EQ(pane.GetListIndex(), 9);
  EXPECT_EQ(changed.count(), 3);  // one per user move

  // A typed value emits once; the slider follows without another signal.
  QList<OrvLineEdit*> fields = pane.findChildren<OrvLineEdit*>();
  ASSERT_EQ(fields.size(), 3);
  changed.clear();
  fields[2]->setText(QString());
  QTest::keyClicks(fields[2], QStringLiteral("40"));
  QTest::keyClick(fields[2], Qt::Key_Return);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(pane.GetColor(), QColor(255, 192, 40));
  EXPECT_EQ(sliders[2]->value(), 40);
}

TEST(OrvColorPaneTest, CancelReturnsToTheSavedColourAndEmitsItOnce) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  OrvColorPane pane(true, QStringLiteral("TEXT"), QColor(10, 20, 30), nullptr);
  pane.SaveColor();
  pane.show();
  pane.MenuItemChosen(3);
  pane.MenuItemChosen(5);
  QSignalSpy changed(&pane, &OrvColorPane::ColorChanged);
  pane.Cancel();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(10, 20, 30));
  EXPECT_FALSE(pane.isVisible());
}

}  // namespace
}  // namespace msgkit
