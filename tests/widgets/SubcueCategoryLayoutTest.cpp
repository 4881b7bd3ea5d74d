// SubcueCategoryLayoutTest.cpp — category panels at full height and the width their button columns need.
#include "widgets/SubcueCategoryLayout.h"

#include "qtsupport/GuiTestSupport.h"
#include "widgets/FlowLayout.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace msgkit {
namespace {

// A panel whose column flow layout (margin 0, spacing 0, gap 5) holds `buttons` 20 × 10 buttons.
QWidget* Panel(QWidget* strip, int buttons, FlowLayout*& flow, bool columns = true) {
  auto* panel = new QWidget(strip);
  flow = new FlowLayout(columns, false, panel);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(0);
  flow->lineGap = 5;
  flow->minimumSizeEnabled = false;  // the strip, not the panel, decides its size
  for (int i = 0; i < buttons; ++i) {
    auto* button = new QWidget(panel);
    button->setMinimumSize(20, 10);
    flow->addWidget(button);
  }
  return panel;
}

TEST(SubcueCategoryLayoutTest, PanelsTakeTheHeightAndTheWidthTheirColumnsNeed) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  QWidget strip;
  auto* layout = new SubcueCategoryLayout(&strip);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(4);
  EXPECT_EQ(layout->minimumSize(), QSize(6, 6));  // empty: 2m by 2m

  FlowLayout* flows[4];
  QWidget* six = Panel(&strip, 6, flows[0]);
  QWidget* hidden = Panel(&strip, 2, flows[1]);
  QWidget* rows = Panel(&strip, 2, flows[2], false);
  QWidget* two = Panel(&strip, 2, flows[3]);
  layout->AddWidget(0, six, flows[0]);
  layout->AddWidget(1, hidden, flows[1]);
  layout->AddWidget(2, rows, flows[2]);
  layout->AddWidget(3, two, flows[3]);
  hidden->hide();

  layout->setGeometry(QRect(0, 0, 500, 36));  // inner height 30: three buttons per column
  EXPECT_EQ(six->geometry(), QRect(3, 3, 20 + 5 + 20, 30));
  EXPECT_EQ(rows->geometry().x(), 3 + 45 + 4);  // hidden takes no room
  EXPECT_LE(rows->geometry().width(), 0);       // row mode: -1, no room either
  EXPECT_EQ(two->geometry(), QRect(3 + 45 + 4, 3, 20, 30));

  layout->setGeometry(QRect(0, 0, 500, 26));  // two per column: wider, never taller
  EXPECT_EQ(six->geometry(), QRect(3, 3, 20 + 5 + 20 + 5 + 20, 20));
}

}  // namespace
}  // namespace msgkit
