// BorderLayoutTest.cpp — edge stacking, the centre's share, sizes computed on add, and the margin as spacing.
#include "widgets/BorderLayout.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace msgkit {
namespace {

QWidget* Child(QWidget& host, int w, int h) {
  auto* child = new QWidget(&host);
  child->setFixedSize(w, h);  // size hint and minimum size
  child->setMaximumSize(1000, 1000);
  return child;
}

TEST(BorderLayoutTest, PlacesEdgesInwardsAndTheCentreInTheRest) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  QWidget host;
  auto* layout = new BorderLayout(&host, 4, -1);  // spacing: the margin
  EXPECT_EQ(layout->spacing(), 4);
  EXPECT_EQ(layout->sizeHint(), QSize(0, 0));
  QWidget* top = Child(host, 10, 20);
  QWidget* bottom1 = Child(host, 10, 10);
  QWidget* bottom2 = Child(host, 10, 12);
  QWidget* left = Child(host, 30, 10);
  QWidget* right1 = Child(host, 15, 10);
  QWidget* right2 = Child(host, 25, 10);
  QWidget* firstCentre = Child(host, 50, 50);
  QWidget* centre = Child(host, 40, 40);
  layout->AddWidget(top, BorderLayout::kTop);
  layout->AddWidget(bottom1, BorderLayout::kBottom);
  layout->AddWidget(bottom2, BorderLayout::kBottom);
  layout->AddWidget(left, BorderLayout::kLeft);
  layout->AddWidget(right1, BorderLayout::kRight);
  layout->AddWidget(right2, BorderLayout::kRight);
  layout->AddWidget(firstCentre, BorderLayout::kCenter);
  const QRect untouched = firstCentre->geometry();
  layout->AddWidget(centre, BorderLayout::kCenter);
  // Widths of left, right and centre items; heights of top, bottom and centre items.
  EXPECT_EQ(layout->sizeHint(), QSize(30 + 15 + 25 + 50 + 40 + 8, 20 + 10 + 12 + 50 + 40 + 8));

  layout->setGeometry(QRect(0, 0, 208, 208));  // inner 200 × 200
  EXPECT_EQ(top->geometry(), QRect(4, 4, 200, 20));
  EXPECT_EQ(bottom1->geometry(), QRect(4, 4 + 200 - 10, 200, 10));       // against the bottom edge
  EXPECT_EQ(bottom2->geometry(), QRect(4, 4 + 200 - 26, 200, 12));       // stacked above it
  const int north = 24, south = 14 + 16, centreHeight = 200 - north - south;
  EXPECT_EQ(left->geometry(), QRect(4, 4 + north, 30, centreHeight));
  EXPECT_EQ(right1->geometry(), QRect(4 + 200 - 15, 4 + north, 15, centreHeight));
  EXPECT_EQ(right2->geometry(), QRect(4 + 200 - 44, 4 + north, 25, centreHeight));
  EXPECT_EQ(centre->geometry(), QRect(4 + 34, 4 + north, 200 - 34 - 48, centreHeight));
  EXPECT_EQ(firstCentre->geometry(), untouched);  // only the last centre item is placed

  const QSize hint = layout->sizeHint();
  delete layout->takeAt(0);
  EXPECT_EQ(layout->sizeHint(), hint);
  EXPECT_EQ(layout->takeAt(99), nullptr);
  layout->addItem(new BorderWidgetItem(Child(host, 7, 7)));  // the toolkit's add: left
  EXPECT_EQ(layout->sizeHint().width(), 30 + 15 + 25 + 50 + 40 + 7 + 8);
}

}  // namespace
}  // namespace msgkit
