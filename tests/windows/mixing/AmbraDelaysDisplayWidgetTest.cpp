// AmbraDelaysDisplayWidgetTest.cpp — the early-reflection delays graph: subscriptions, axes, points, drags, tool tip.
#include "windows/mixing/AmbraDelaysDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Checks the early-reflection delays graph at three points: the values it subscribes to, the
// picture and axes it makes of them, and the writes a mouse drag sends. Values reach the graph
// from the gateway's known values or by direct ControlPointValueUpdated calls, and
// ControlPointValueUpdatesDone then closes the batch. A tap needs both a delay and a level before
// it is drawn or can be picked. Most tests make the graph through MakeGraph, so known values must
// be set before that call.
constexpr int kDelaysW = 200;
// With the default axes of 4800 samples and 10 dB, a 200 by 100 graph has 24 samples per pixel
// across and 0.1 dB per pixel down. The expected numbers below rest on this.
constexpr int kDelaysH = 100;
constexpr int16_t kDelaysUnit = 2;

// Component 3 is the kind, 4 the unit and 5 the tap; the drag test's permission check reads
// component 3.
ControlPointAddress TapCp(int16_t kind, int16_t unit, int16_t tap) {
  ControlPointAddress a(kAmbra, kChannel, kEarlyReflection, kind, unit);
  a.SetComponent(5, tap);
  return a;
}

class AmbraDelaysDisplayWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  void KnowTap(int16_t tap, int32_t delay, float level) {
    gateway.SetKnownValue(TapCp(kDelay, kDelaysUnit, tap), ControlPointValue(delay));
    gateway.SetKnownValue(TapCp(kLevel, kDelaysUnit, tap), ControlPointValue(level));
  }

  // Taps 8..15 of unit 2.
  std::unique_ptr<AmbraDelaysDisplayWidget> MakeGraph(int width = kDelaysW, RecordingGateway* own = nullptr) {
    // The first 8 is the first tap and the second the number of taps. A test may pass its own
    // gateway, which must outlive the graph.
    auto graph = std::make_unique<AmbraDelaysDisplayWidget>(8, 8, own != nullptr ? own : &gateway, nullptr);
    graph->resize(width, kDelaysH);
    graph->SetPageIndices(kDelaysUnit, 0, 0);
    graph->show();
    graph->ControlPointValueUpdatesDone();
    return graph;
  }

  // The press is a left one; buttons sets what the move event reports as held, so a middle button
  // can join during the drag. Nothing is released, so the drag is still open on return.
  void Drag(AmbraDelaysDisplayWidget& graph, QPoint from, QPoint to, Qt::MouseButtons buttons = Qt::LeftButton) {
    QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&graph, &move);
  }

  // Compares colours exactly, so a pixel blended with its surroundings does not count.
  static int32_t CountColor(const QImage& image, const QColor& color) {
    int32_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return n;
  }

  RecordingGateway gateway;
};

TEST_F(AmbraDelaysDisplayWidgetTest, SubscribesEveryShownTapsLevelThenDelayOfThePagedUnit) {
  auto graph = MakeGraph();
  const std::vector<GatewayCall> subscribes = gateway.CallsOf("Subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  std::vector<ControlPointAddress> want;
  // The order is part of the check: eight levels for taps 8 to 15, then the eight delays, in a
  // single call.
  for (int16_t kind : {kLevel, kDelay}) {
    for (int16_t t = 8; t < 16; ++t) want.push_back(TapCp(kind, kDelaysUnit, t));
  }
  EXPECT_EQ(subscribes[0].addresses, want);

  graph->ControlPointValueUpdated(TapCp(kDelay, 3, 9), ControlPointValue(int32_t(30000)));  // another unit
  // This address has the right unit but belongs to the reverb, not to a channel tap, so it must be
  // ignored like the one above.
  graph->ControlPointValueUpdated(ControlPointAddress(kAmbra, kReverb, kDelay, kDelaysUnit), ControlPointValue(int32_t(9)));
  graph->ControlPointValueUpdatesDone();
  // Had the other unit's 30000 been taken, the axis would have widened to it.
  EXPECT_EQ(graph->GetMaxDelay(), 4800);
  EXPECT_EQ(graph->GetTapValue(kDelay, 9), nullptr);
}

TEST_F(AmbraDelaysDisplayWidgetTest, AxesWidenToHoldTheTapsWithinTheirLimits) {
  struct Row {
    const char* name;
    int32_t delay;
    float level;
    int32_t maxDelay;
    float minLevel, maxLevel;
    bool horizontal, vertical;
  };
  // An axis leaves its default only as far as the tap needs and stops at a limit: -95 dB gives a
  // minimum of -90, and 25 dB a maximum of 10. A signal is expected just for the axis that moved.
  const Row rows[] = {
      {"InsideDefaults", 2400, -5.0f, 4800, -10.0f, 0.0f, false, false},
      {"LongDelayWidens", 30000, -5.0f, 30000, -10.0f, 0.0f, true, false},
      {"QuietTapStopsAtMinus90", 100, -95.0f, 4800, -90.0f, 0.0f, false, true},
      {"LoudTapStopsAtPlus10", 100, 25.0f, 4800, -10.0f, 10.0f, false, true},
      {"HugeDelayStopsAtAxisLimit", 2000000000, 0.0f, 32784000, -10.0f, 0.0f, true, false},
      {"NegativeDelayKeepsTheDefault", -500, -1.0f, 4800, -10.0f, 0.0f, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows use the same tap, so each row's values replace those of the row before.
    KnowTap(12, row.delay, row.level);
    // Built by hand because the spies must be connected before the page is set and values come in.
    auto fresh = std::make_unique<AmbraDelaysDisplayWidget>(8, 8, &gateway, nullptr);
    QSignalSpy freshHorizontal(fresh.get(), &AmbraDelaysDisplayWidget::HorizontalAxisChanged);
    QSignalSpy freshVertical(fresh.get(), &AmbraDelaysDisplayWidget::VerticalAxisChanged);
    QSignalSpy freshState(fresh.get(), &AmbraDelaysDisplayWidget::DelaysStateChanged);
    fresh->resize(kDelaysW, kDelaysH);
    fresh->SetPageIndices(kDelaysUnit, 0, 0);
    fresh->show();
    fresh->ControlPointValueUpdatesDone();
    EXPECT_EQ(fresh->GetMaxDelay(), row.maxDelay);
    EXPECT_EQ(fresh->GetMinLevel(), row.minLevel);
    EXPECT_EQ(fresh->GetMaxLevel(), row.maxLevel);
    EXPECT_EQ(freshHorizontal.count(), row.horizontal ? 1 : 0);
    EXPECT_EQ(freshVertical.count(), row.vertical ? 1 : 0);
    EXPECT_EQ(freshState.count(), 1);
  }
}

// width × maxDelay passes 2^31 from 66 pixels on at the widest axis.
TEST_F(AmbraDelaysDisplayWidgetTest, PixelMappingHoldsTheWidestAxisIn64Bits) {
  // The delay lies exactly on the axis limit, so the axis takes this value without being cut.
  KnowTap(8, 32784000, 0.0f);
  auto graph = MakeGraph(1000);
  ASSERT_EQ(graph->GetMaxDelay(), 32784000);
  // 30000000 × 1000 / 32784000 is 915.08. The product of 3e10 would not fit in 32 bits.
  EXPECT_EQ(graph->XForDelay(30000000), 915);
  EXPECT_EQ(graph->XForDelay(32784000), 1000);
  EXPECT_EQ(graph->DelayForX(500), 16392000);
  EXPECT_EQ(graph->DelayForX(1000), 32784000);
}

TEST_F(AmbraDelaysDisplayWidgetTest, NoValuesDrawsOnlyTheGridAndCompleteTapsDrawPoints) {
  auto empty = MakeGraph();
  EXPECT_EQ(empty->GetMaxDelay(), 4800);
  EXPECT_EQ(empty->GetMinLevel(), -10.0f);
  EXPECT_EQ(empty->GetMaxLevel(), 0.0f);
  // Points and labels use the contrasting text colour, so a count of zero also shows that the grid
  // is drawn in another one.
  const QColor point = GetContrastingTextColor(GetWidgetBackgroundColor(empty.get()));
  EXPECT_EQ(CountColor(empty->grab().toImage(), point), 0);

  gateway.SetKnownValue(TapCp(kLevel, kDelaysUnit, 9), ControlPointValue(-5.0f));  // no delay: not drawn
  auto incomplete = MakeGraph();
  EXPECT_EQ(CountColor(incomplete->grab().toImage(), point), 0);

  // 2400 of 4800 samples and -5 dB on a scale from -10 to 0 put the point in the exact middle of
  // the graph.
  KnowTap(10, 2400, -5.0f);
  auto drawn = MakeGraph();
  const QImage image = drawn->grab().toImage();
  EXPECT_EQ(image.pixelColor(kDelaysW / 2, kDelaysH / 2), point);
  EXPECT_GT(CountColor(image, point), 8);  // the point and its label "11"
}

// The first shown tap knows only its level: the nearest complete tap is picked instead.
TEST_F(AmbraDelaysDisplayWidgetTest, PressPicksTheNearestCompleteTap) {
  gateway.SetKnownValue(TapCp(kLevel, kDelaysUnit, 8), ControlPointValue(-5.0f));
  // Tap 9 lies near (166, 90) and tap 10 at (100, 50). The press at (0, 50) is 100 pixels from tap
  // 10 and about 171 from tap 9.
  KnowTap(9, 4000, -9.0f);
  KnowTap(10, 2400, -5.0f);
  auto graph = MakeGraph();
  QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, kDelaysH / 2));
  EXPECT_EQ(graph->GetDragTap(), 10);
  QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, kDelaysH / 2));
  EXPECT_EQ(graph->GetDragTap(), -1);
  // From (199, 99) tap 9 is about 34 pixels away and tap 10 about 110, so the pick changes.
  QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(kDelaysW - 1, kDelaysH - 1));
  EXPECT_EQ(graph->GetDragTap(), 9);
}

TEST_F(AmbraDelaysDisplayWidgetTest, DragWritesTheTapWithinItsLimitsAndOnlyWhatMayBeWritten) {
  struct Row {
    const char* name;
    QPoint to;
    Qt::MouseButtons buttons;
    bool refuseDelay;
    bool delayCached;
    std::vector<ControlPointAddress> written;
    int32_t delay;
    float level;
  };
  const QPoint tap(kDelaysW / 2, kDelaysH / 2);  // tap 10 at 2400 samples, -5 dB
  // Moved goes 50 pixels right and 25 up: 2400 + 50 × 24 = 3600 samples and -5 + 2.5 = -2.5 dB.
  // The far rows run well past the graph's edge, and the written value stops at the tap's limit,
  // which for delays is 32767 and not the axis limit.
  const Row rows[] = {
      {"Moved", tap + QPoint(kDelaysW / 4, -kDelaysH / 4), Qt::LeftButton, false, true,
       {TapCp(kDelay, kDelaysUnit, 10), TapCp(kLevel, kDelaysUnit, 10)}, 3600, -2.5f},
      {"FarRightStopsAt32767", tap + QPoint(40 * kDelaysW, 0), Qt::LeftButton, false, true,
       {TapCp(kDelay, kDelaysUnit, 10), TapCp(kLevel, kDelaysUnit, 10)}, 32767, -5.0f},
      {"FarLeftStopsAtZero", tap + QPoint(-4 * kDelaysW, 0), Qt::LeftButton, false, true,
       {TapCp(kDelay, kDelaysUnit, 10), TapCp(kLevel, kDelaysUnit, 10)}, 0, -5.0f},
      {"FarAboveStopsAt10dB", tap + QPoint(0, -40 * kDelaysH), Qt::LeftButton, false, true,
       {TapCp(kDelay, kDelaysUnit, 10), TapCp(kLevel, kDelaysUnit, 10)}, 2400, 10.0f},
      {"FarBelowStopsAtMinus90", tap + QPoint(0, 40 * kDelaysH), Qt::LeftButton, false, true,
       {TapCp(kDelay, kDelaysUnit, 10), TapCp(kLevel, kDelaysUnit, 10)}, 2400, -90.0f},
      {"RefusedDelayLeftOut", tap, Qt::LeftButton, true, true, {TapCp(kLevel, kDelaysUnit, 10)}, 0, -5.0f},
      {"MiddleButtonOnlyCached", tap, Qt::LeftButton | Qt::MiddleButton, false, false,
       {TapCp(kLevel, kDelaysUnit, 10)}, 0, -5.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingGateway fresh;  // no cached values from earlier rows
    fresh.SetKnownValue(TapCp(kLevel, kDelaysUnit, 10), ControlPointValue(-5.0f));
    // Refuses the delay address in the one row that asks for it, so the level must be written
    // alone.
    fresh.permits = [&](const ControlPointAddress& a) { return !(row.refuseDelay && a[3] == kDelay); };
    auto graph = MakeGraph(kDelaysW, &fresh);
    // The graph gets the delay directly while the gateway does not know it. The tap can then be
    // picked, yet its delay counts as uncached for the middle-button row.
    graph->ControlPointValueUpdated(TapCp(kDelay, kDelaysUnit, 10), ControlPointValue(int32_t(2400)));
    graph->ControlPointValueUpdatesDone();
    if (row.delayCached) fresh.SetKnownValue(TapCp(kDelay, kDelaysUnit, 10), ControlPointValue(int32_t(2400)));
    Drag(*graph, tap, row.to, row.buttons);
    const std::vector<GatewayCall> sets = fresh.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].addresses, row.written);
    EXPECT_EQ(sets[0].subscriber, nullptr);
    EXPECT_EQ(sets[0].flags, 0);
    // The level is last in both shapes of the call, with the delay before it or alone. The delay
    // column of the two level-only rows is not compared.
    const size_t levelAt = row.written.size() - 1;
    if (row.written.size() == 2) EXPECT_EQ(sets[0].values[0].GetInt32(-1), row.delay);
    EXPECT_FLOAT_EQ(sets[0].values[levelAt].GetFloat(), row.level);
  }
}

// sendEvent returns after the widget has handled the event. The tool tip text is shared by the
// whole application, so it is read at once.
QString DelaysToolTipAt(AmbraDelaysDisplayWidget& graph, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, graph.mapToGlobal(at));
  QApplication::sendEvent(&graph, &help);
  return QToolTip::text();
}

TEST_F(AmbraDelaysDisplayWidgetTest, ToolTipAndAxisLabelsReadMillisecondsAndDecibels) {
  auto graph = MakeGraph();
  EXPECT_EQ(DelaysToolTipAt(*graph, QPoint(0, kDelaysH)), "0ms -10.0dB");
  // 20 pixels × 24 samples are 480 samples, which is 10 ms at 48 kHz; 35 pixels down are -3.5 dB.
  EXPECT_EQ(DelaysToolTipAt(*graph, QPoint(20, 35)), "10ms -3.5dB");
  struct Row {
    int32_t axis, index;
    const char* text;
    int32_t position;
  };
  // The length passed is 480 pixels, so 10 ms lands at 480 × 480 / 4800 = 48 and one decibel takes
  // 48 pixels. Positions may lie outside the length: 10 dB is above the top at -480.
  const Row rows[] = {
      {0, 0, "0ms", 0},          {0, 1, "10ms", 48},      {0, 10, "100ms", 480},
      {0, 18, "600ms", 2880},    {1, 0, "10dB", -480},    {1, 2, "0dB", 0},
      {1, 4, "-10dB", 480},      {1, 12, "-80dB", 3840},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    QString text;
    int32_t position = 0;
    ASSERT_EQ(graph->GetLabelInfoImpl(row.axis, row.index, 480, text, position), 0);
    EXPECT_EQ(text.toStdString(), row.text);
    EXPECT_EQ(position, row.position);
  }
  QString text;
  int32_t position = 0;
  // 19 and 13 are the first indices past the last labels, 18 and 12; a negative index and a third
  // axis fail the same way.
  for (auto [axis, index] : {std::pair{0, 19}, {0, -1}, {1, 13}, {2, 0}}) {
    EXPECT_EQ(graph->GetLabelInfoImpl(axis, index, 480, text, position), -1) << axis << " " << index;
  }
}

}  // namespace
}  // namespace msgkit
