// AxisLabelsWidgetTest.cpp — label layout: thinning, clamping at the ends, axes, margins, sizes.
#include "widgets/AxisLabelsWidget.h"

#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QMouseEvent>

namespace msgkit {
namespace {

// Eleven labels "0".."-100" evenly over a vertical axis 1; remembers the length asked.
class EvenLabels : public ILabelInfoProvider {
 public:
  explicit EvenLabels(QWidget* widget) : ILabelInfoProvider(widget) {}
  // A return of -1 means there is no such label, both for another axis and beyond index 10.
  // Multiplying before dividing keeps the spacing exact where it can be: index 3 of length 200
  // gives 60. Index 10 lands on `length` itself, just past the last pixel.
  int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                           int32_t& position) const override {
    if (axis != 1 || index > 10) return -1;
    lastLength = length;
    text = QString::number(-10 * index);
    position = index * length / 10;
    return 0;
  }
  // Mutable because the const callback records it; it changes only when a label is returned.
  mutable int32_t lastLength = -1;
};

class AxisLabelsWidgetTest : public ::testing::Test {
 protected:
  // Qt needs an application object before the first QWidget is created.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(AxisLabelsWidgetTest, ShortAxisThinsOverlappingLabelsTallOneShowsAll) {
  QWidget meter;
  EvenLabels labels(&meter);
  AxisLabelsWidget strip(&labels, false, 1, nullptr);
  const int labelHeight = QFontMetrics(strip.font()).height() + 4;

  // Twenty-two label heights over ten gaps leave 2.2 per label, so nothing has to be dropped.
  strip.resize(30, 11 * labelHeight * 2);
  meter.resize(10, strip.height());
  EXPECT_EQ(strip.ComputeLabelRects().size(), 11u);

  // Five label heights over ten gaps leave half a height per label, so neighbours would overlap
  // and some must go.
  strip.resize(30, 5 * labelHeight);
  meter.resize(10, strip.height());
  const auto rects = strip.ComputeLabelRects();
  ASSERT_GE(rects.size(), 2u);
  EXPECT_LT(rects.size(), 11u);
  for (size_t i = 1; i < rects.size(); ++i) EXPECT_FALSE(rects[i].first.intersects(rects[i - 1].first));
  // The top label is moved inside instead of clipped; the bottom one too.
  EXPECT_EQ(rects.front().first.top(), 0);
  EXPECT_EQ(rects.front().second, QStringLiteral("0"));
  EXPECT_LE(rects.back().first.bottom(), strip.height() - 1);
}

TEST_F(AxisLabelsWidgetTest, OtherAxisYieldsNothingAndNoProviderMeasuresZero) {
  QWidget meter;
  EvenLabels labels(&meter);
  // The provider answers for axis 1 only, so this strip on axis 0 has no labels and no width to
  // measure.
  AxisLabelsWidget horizontal(&labels, true, 0, nullptr);
  horizontal.resize(200, 20);
  EXPECT_TRUE(horizontal.ComputeLabelRects().empty());
  EXPECT_EQ(horizontal.GetWidestLabel(), 0);

  AxisLabelsWidget empty(nullptr, false, 1, nullptr);
  EXPECT_EQ(empty.GetWidestLabel(), 0);
  // Two pixels are added to the measured text, here of width 0; the same two appear in
  // minimumWidth and in the horizontal strip's height.
  EXPECT_EQ(empty.sizeHint(), QSize(2, 0));
  empty.SetLabelProvider(&labels);
  const int widest = QFontMetrics(empty.font()).horizontalAdvance(QStringLiteral("-100"));
  EXPECT_EQ(empty.GetWidestLabel(), widest);
  EXPECT_EQ(empty.minimumWidth(), widest + 2);
  EXPECT_EQ(horizontal.sizeHint(), QSize(0, QFontMetrics(horizontal.font()).height() + 2));
}

TEST_F(AxisLabelsWidgetTest, PositionsFollowTheProviderAndMarginsShortenTheAxis) {
  QWidget window;
  auto* strip = new AxisLabelsWidget(nullptr, false, 1, &window);
  auto* header = new QWidget(&window);
  auto* meter = new QWidget(&window);
  EvenLabels labels(meter);
  strip->setGeometry(0, 0, 30, 230);
  header->setGeometry(40, 0, 10, 30);
  meter->setGeometry(40, 30, 10, 200);
  window.resize(60, 230);
  // The header is passed as the margin widget: its 30 px come off the strip's 230, which leaves
  // the meter's 200.
  auto* withMargin = new AxisLabelsWidget(&labels, false, 1, &window, header);
  withMargin->setGeometry(0, 0, 30, 230);
  window.show();

  QString text;
  int32_t position = 0;
  ASSERT_EQ(labels.GetLabelInfo(strip, 1, 0, 200, text, position), 0);
  // The provider reported 0 in the meter's coordinates; GetLabelInfo converts that to the strip's.
  EXPECT_EQ(position, 30);  // the meter sits 30 px lower than the strip

  (void)withMargin->ComputeLabelRects();
  EXPECT_EQ(labels.lastLength, 200);
  header->hide();
  (void)withMargin->ComputeLabelRects();
  // A hidden header takes no margin, so the full height is asked for on the next layout.
  EXPECT_EQ(labels.lastLength, 230);

  QSignalSpy clicked(withMargin, &AxisLabelsWidget::Clicked);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers before it returns, so the signal can be counted at once without running an
  // event loop.
  QCoreApplication::sendEvent(withMargin, &press);
  EXPECT_EQ(clicked.count(), 1);
  (void)withMargin->grab();  // paints without a fault
}

}  // namespace
}  // namespace msgkit
