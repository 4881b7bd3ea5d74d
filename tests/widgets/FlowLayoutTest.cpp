// FlowLayoutTest.cpp — wrapping rows, column counts, balanced heights, width for height and the minimum size.
#include "widgets/FlowLayout.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QLayoutItem>

#include <vector>

namespace msgkit {
namespace {

// An item of one fixed size that remembers where it was put.
class FixedItem : public QLayoutItem {
 public:
  FixedItem(int w, int h) : size_(w, h) {}
  [[nodiscard]] QSize sizeHint() const override { return size_; }
  [[nodiscard]] QSize minimumSize() const override { return size_; }
  [[nodiscard]] QSize maximumSize() const override { return size_; }
  [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
  void setGeometry(const QRect& rect) override { placed = rect; }
  [[nodiscard]] QRect geometry() const override { return placed; }
  [[nodiscard]] bool isEmpty() const override { return false; }
  QRect placed;

 private:
  QSize size_;
};

struct Built {
  FlowLayout* layout;
  std::vector<FixedItem*> items;
};

// Margin m and spacing s, the given item sizes.
Built Build(QWidget& host, bool columns, bool heightForWidth, int m, int s, const std::vector<QSize>& sizes) {
  Built b{new FlowLayout(columns, heightForWidth, &host), {}};
  b.layout->setContentsMargins(m, m, m, m);
  b.layout->setSpacing(s);
  for (const QSize& size : sizes) {
    b.items.push_back(new FixedItem(size.width(), size.height()));
    b.layout->addItem(b.items.back());
  }
  return b;
}

class FlowLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(FlowLayoutTest, RowsWrapAndZeroWidthItemsTakeNoRoom) {
  QWidget host;
  Built b = Build(host, false, false, 0, 4, {{50, 10}, {0, 8}, {30, 12}, {30, 10}});
  b.layout->setGeometry(QRect(0, 0, 40, 200));  // narrower than the first item
  EXPECT_EQ(b.items[0]->placed.topLeft(), QPoint(0, 0));
  EXPECT_EQ(b.items[1]->placed.topLeft(), QPoint(0, 10));  // a new row; no width, no spacing
  EXPECT_EQ(b.items[2]->placed.topLeft(), QPoint(0, 10));
  EXPECT_EQ(b.items[3]->placed.topLeft(), QPoint(0, 22));
  EXPECT_EQ(b.layout->heightForWidth(40), 32);
  EXPECT_EQ(b.layout->WidthForHeight(100), -1);
  EXPECT_TRUE(b.layout->hasHeightForWidth());
}

TEST_F(FlowLayoutTest, ColumnHeightForWidth) {
  struct Case {
    const char* name;
    std::vector<QSize> sizes;
    int width;
    int height;
  };
  // m = 2, s = 3, gap 0. T = 2m + heights + s × (n − 1).
  const Case cases[] = {
      {"OneColumnIsTheStackPlusTen", {{20, 10}, {20, 10}, {20, 10}}, 30, 4 + 30 + 6 + 10},
      // Two columns: items 0,1 | 2; the balance keeps it; first column 2m + 10 + s + 10.
      {"ThreeEqualItemsInTwoColumns", {{20, 10}, {20, 10}, {20, 10}}, 45, 4 + 10 + 3 + 10 + 10},
      {"ZeroWidthItemsGiveNoColumns", {{0, 10}, {0, 10}}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget host;
    Built b = Build(host, true, true, 2, 3, c.sizes);
    EXPECT_EQ(b.layout->heightForWidth(c.width), c.height);
  }
  QWidget host;
  Built plain = Build(host, true, false, 2, 3, {{20, 10}});
  EXPECT_EQ(plain.layout->heightForWidth(100), -1);
  EXPECT_FALSE(plain.layout->hasHeightForWidth());
}

TEST_F(FlowLayoutTest, ColumnsFillDownThenRightAndReportTheirWidth) {
  QWidget host;
  Built b = Build(host, true, false, 2, 3, {{20, 10}, {30, 10}, {25, 10}});
  b.layout->lineGap = 5;
  EXPECT_EQ(b.layout->WidthForHeight(1000), 2 + 30);  // all in one column: m + widest
  b.layout->setGeometry(QRect(0, 0, 200, 30));  // room for two items per column
  EXPECT_EQ(b.items[0]->placed, QRect(2, 2, 30, 10));
  EXPECT_EQ(b.items[1]->placed, QRect(2, 15, 30, 10));
  EXPECT_EQ(b.items[2]->placed, QRect(2 + 30 + 5, 2, 25, 10));
}

TEST_F(FlowLayoutTest, MinimumSizeAndItemAccess) {
  QWidget host;
  Built b = Build(host, true, false, 1, 2, {{10, 10}, {10, 10}, {10, 10}, {10, 10}});
  // Grids of k = 4..1 items per column: 2 × 2 (22 × 24) is the most square.
  EXPECT_EQ(b.layout->minimumSize(), QSize(1 + 10 + 10 + 1, 1 + 10 + 2 + 10 + 1));
  EXPECT_EQ(b.layout->sizeHint(), b.layout->minimumSize());
  b.layout->minimumSizeEnabled = false;
  EXPECT_EQ(b.layout->minimumSize(), QSize(0, 0));

  EXPECT_EQ(b.layout->itemAt(4), nullptr);
  EXPECT_EQ(b.layout->itemAt(-1), nullptr);
  EXPECT_EQ(b.layout->takeAt(9), nullptr);
  EXPECT_EQ(b.layout->count(), 4);
  QLayoutItem* taken = b.layout->takeAt(0);
  EXPECT_EQ(taken, b.items[0]);
  delete taken;
  EXPECT_EQ(b.layout->count(), 3);
  auto* first = new FixedItem(5, 5);
  b.layout->InsertItem(0, first);
  EXPECT_EQ(b.layout->itemAt(0), first);
}

}  // namespace
}  // namespace msgkit
