// EQDisplayWidgetTest.cpp — the EQ graph's subscriptions, pixels, handle drags, tool tip, labels and user traces.
#include "windows/mixing/EQDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/IPageController.h"
#include "windows/mixing/EQResponseCurve.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// At this size the gain range of +20 to -20 dB takes 100 rows, 2.5 per dB with 0 dB at y = 50, and
// the ten octaves from 20 Hz take 200 columns, 20 each. The pixel numbers in the tests below
// follow from this.
constexpr int kW = 200;
constexpr int kH = 100;

// Both ends of a pair are included: {0, 4} means 0, 1, 2, 3, 4. The check is an EXPECT because
// ASSERT can only be used in functions that return void.
IndexRangeSet Indices(std::initializer_list<std::pair<int16_t, int16_t>> ranges) {
  IndexRangeSet set;
  for (const auto& [first, last] : ranges) EXPECT_EQ(set.AppendRange(IndexRange(first, last)), 0);
  return set;
}

// Input channels 0..7 have the bands `bands`.
ControlPointValue EQConfig(const IndexRangeSet& bands) {
  DoubleMappingRef mapping(new DoubleMapping);
  // Only channels 0 to 7 get bands here, so a test that shows another channel would have to widen
  // this range.
  EXPECT_EQ(mapping->PutValue(Indices({{0, 7}}), bands), 0);
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kEQ), mapping), 0);
  return ControlPointValue(config);
}

// The parts can be read back by index, which the permits functions below rely on: a[2] is the
// kind, a[3] the channel and a[4] the band number.
ControlPointAddress Band(int16_t kind, int16_t channel, int16_t band) {
  return ControlPointAddress(kInput, kEQ, kind, channel, band);
}

/// Pages over a fixed channel list, for the linked drags.
class ListPages : public IPageController {
 public:
  // Subscribers are not kept, so nobody is told when the list changes; a test has to fill it
  // before it drags.
  void AddPageSubscriber(IPageChangeSubscriber*) override {}
  void RemovePageSubscriber(IPageChangeSubscriber*) override {}
  // Hands out a pointer to the member itself, so the pages object must outlive the graph that was
  // given it.
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool) const override { return &list; }
  Queue<int32_t> list;
};

class EQDisplayWidgetTest : public ::testing::Test {
 protected:
  // Widgets cannot be created without an application object. A fatal failure in SetUp also keeps
  // the test body from running.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Band `band` of `channel` enabled as `type` at `hz`, `db`, `q`; the channel's EQ on.
  void KnowBand(int16_t channel, int16_t band, int32_t type, float hz, float db, float q) {
    // Switches on the EQ of the whole channel, not just the band. A test that wants it off has to
    // overwrite this value afterwards, and one that reuses the gateway keeps it on.
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kEnable, channel), ControlPointValue(true));
    gateway.SetKnownValue(Band(kBandEnable, channel, band), ControlPointValue(true));
    gateway.SetKnownValue(Band(kType, channel, band), ControlPointValue(type));
    gateway.SetKnownValue(Band(kLevel, channel, band), ControlPointValue(db));
    gateway.SetKnownValue(Band(kFrequency, channel, band), ControlPointValue(hz));
    gateway.SetKnownValue(Band(kQ, channel, band), ControlPointValue(q));
  }

  std::unique_ptr<EQDisplayWidget> MakeGraph(const IndexRangeSet& bands, int16_t channel,
                                             IPageController* link = nullptr) {
    // The configuration has to be known before the graph exists, since the constructor subscribes
    // to it and SetChannel takes the band list from it.
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), EQConfig(bands));
    auto graph = std::make_unique<EQDisplayWidget>(&gateway, link, QColor(Qt::cyan));
    graph->resize(kW, kH);
    graph->SetChannel(kInput, channel);
    // Drops the calls made while setting up, so that a test counts only what its own actions
    // cause.
    gateway.calls.clear();
    return graph;
  }

  // `button` is the one that caused the event and `buttons` those held after it. A move therefore
  // has no causing button but still has the held one, and a release has the reverse.
  static void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, buttons, modifiers);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and its effects can be checked on return.
    QApplication::sendEvent(&w, &event);
  }
  // Makes a single move between press and release, so a drag that writes two values shows up as
  // exactly two Set calls rather than a series.
  static void Drag(QWidget& w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(w, QEvent::MouseButtonPress, from, button, button, modifiers);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
    Mouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
  }

  // Every address written, with its value, in order.
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> Writes() const {
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> out;
    // One Set call may carry several addresses with their values at the same index. They are
    // flattened here, so the number of writes can exceed the number of calls.
    for (const GatewayCall& call : gateway.CallsOf("Set")) {
      for (size_t i = 0; i < call.addresses.size(); ++i) out.emplace_back(call.addresses[i], call.values[i]);
    }
    return out;
  }

  // Between table rows: no calls, every write permitted (known values stay; rows use
  // their own bands or channels).
  void ResetGateway() {
    gateway.calls.clear();
    gateway.permits = [](const ControlPointAddress&) { return true; };
  }

  RecordingGateway gateway;
};

TEST_F(EQDisplayWidgetTest, SubscribesTheConfiguredBandsLastFirstInOneBatch) {
  struct Row {
    const char* name;
    IndexRangeSet bands;
    std::vector<int16_t> list;
  };
  const Row rows[] = {
      {"bands 0..4", Indices({{0, 4}}), {0, 1, 2, 3, 4}},
      {"bands 1..5", Indices({{1, 5}}), {1, 2, 3, 4, 5}},
      {"list with gaps", Indices({{0, 0}, {2, 2}, {5, 6}}), {0, 2, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingGateway fresh;
    fresh.SetKnownValue(ControlPointAddress(kSystem, kConfig), EQConfig(row.bands));
    EQDisplayWidget graph(&fresh, nullptr, Qt::cyan);
    // Fatal, because the next line reads element 0.
    ASSERT_FALSE(fresh.CallsOf("Subscribe").empty());
    EXPECT_TRUE(fresh.CallsOf("Subscribe")[0].addresses[0] == ControlPointAddress(kSystem, kConfig));
    // Forgets the configuration subscription, so the single Subscribe expected below can only come
    // from SetChannel.
    fresh.calls.clear();
    graph.SetChannel(kInput, 3);
    EXPECT_EQ(graph.GetBandList(), row.list);
    const std::vector<GatewayCall> subs = fresh.CallsOf("Subscribe");
    ASSERT_EQ(subs.size(), 1u);
    // Depth 1 means that the call was made inside one open batch.
    EXPECT_EQ(subs[0].batchDepth, 1);
    // The channel's own enable comes first, then five values for each band: bands 0 to 4 make 1 +
    // 5 · 5 = 26 addresses, starting with those of band 4.
    std::vector<ControlPointAddress> want{ControlPointAddress(kInput, kEQ, kEnable, 3)};
    // Counts down with an unsigned index: the test runs before the decrement takes effect, so a
    // list of 4 visits 3, 2, 1, 0 and an empty list visits nothing. A condition of p >= 0 would
    // never become false.
    for (size_t p = row.list.size(); p-- > 0;) {
      for (int16_t kind : {kBandEnable, kType, kLevel, kFrequency, kQ}) want.push_back(Band(kind, 3, row.list[p]));
    }
    EXPECT_EQ(subs[0].addresses, want);
    // A second channel drops the first one's subscription.
    fresh.calls.clear();
    graph.SetChannel(kInput, 4);
    ASSERT_EQ(fresh.CallsOf("Unsubscribe").size(), 1u);
    // The same addresses in the same order as were subscribed, so nothing of channel 3 stays
    // behind.
    EXPECT_EQ(fresh.CallsOf("Unsubscribe")[0].addresses, want);
  }
}

// Section -1 detaches the graph: the old channel is unsubscribed in one call and nothing takes its
// place.
TEST_F(EQDisplayWidgetTest, SectionMinusOneSubscribesNothing) {
  auto graph = MakeGraph(Indices({{0, 4}}), 2);
  graph->SetChannel(-1, 0);
  EXPECT_EQ(gateway.CallsOf("Unsubscribe").size(), 1u);
  EXPECT_TRUE(gateway.CallsOf("Subscribe").empty());
}

// Colours of the pinned palette are not assumed: white is what the curve and the
// handles use, and nothing else in the graph is white.
int TopWhiteRow(const QImage& image, int x) {
  // Searches from the top, so for a two-pixel line it finds the upper row, one above the curve's
  // own y. A column without white gives -1.
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixelColor(x, y) == QColor(Qt::white)) return y;
  }
  return -1;
}

TEST_F(EQDisplayWidgetTest, EQOffDrawsTheFlatCentreLineOnlyAndSelectsNothing) {
  KnowBand(3, 0, 8, 1000.0f, 12.0f, 1.0f);
  // Has to follow KnowBand, which switches the channel's EQ on.
  gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kEnable, 3), ControlPointValue(false));
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  const QImage image = graph->grab().toImage();
  // The band would peak near column 113 (log2(1000 / 20) = 5.64 octaves of 20 pixels), so column
  // 112 would leave the centre line if the band still counted.
  for (int x : {5, 60, 112, 190}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(TopWhiteRow(image, x), kH / 2 - 1);  // a 2-pixel line about y = 50
  }
  // Presses where the handle would be if the EQ were on, at y = 50 - 12 · 2.5 = 20. With no handle
  // there, the drag must write nothing.
  Drag(*graph, QPoint(FrequencyToX(1000.0f, kW), GainToY(12.0f, kH)), QPoint(10, 10));
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(graph->FindNearestBand(FrequencyToX(1000.0f, kW), GainToY(12.0f, kH)), -1);
}

// 6 dB of the 40 dB range is 0.15 of the height: 15 of 100 rows, so the peak belongs at about y =
// 35.
TEST_F(EQDisplayWidgetTest, ParametricPeakIsFifteenHundredthsOfTheHeightAboveCentre) {
  KnowBand(3, 0, 8, 1000.0f, 6.0f, 1.0f);
  gateway.permits = [](const ControlPointAddress&) { return false; };  // grey handle: only the curve is white
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  const QImage image = graph->grab().toImage();
  int top = kH;
  for (int x = 0; x < kW; ++x) {
    const int y = TopWhiteRow(image, x);
    // The smallest y over all columns is the peak; columns without white return -1 and would
    // otherwise win the minimum.
    if (y >= 0) top = std::min(top, y);
  }
  EXPECT_NEAR(top, kH / 2 - 0.15 * kH, 1.0);
  // Far from the peak the curve is back at 0 dB.
  EXPECT_NEAR(TopWhiteRow(image, 2), kH / 2 - 1, 1);
}

TEST_F(EQDisplayWidgetTest, GridFollowsTheSizeAndTheBackgroundColour) {
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  const QImage before = graph->grab().toImage();
  // Kept to compare with the same pixel after the colour change: a grid line with a fixed colour
  // would not differ.
  const QColor grid = before.pixelColor(0, GainToY(10.0f, kH));  // the +10 dB line
  const QColor blue(0, 0, 200);
  SetWidgetColors(graph.get(), &blue);
  QImage image = graph->grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 5), blue);
  EXPECT_NE(image.pixelColor(0, GainToY(10.0f, kH)), grid);  // blended with the new background
  // Twice the height moves the +10 dB line from y = 25 to y = 50. The checks below look for it
  // there and for the background in the rows that were added at the bottom.
  graph->resize(kW, 2 * kH);
  image = graph->grab().toImage();
  EXPECT_EQ(image.height(), 2 * kH);
  EXPECT_EQ(image.pixelColor(5, 2 * kH - 3), blue);
  EXPECT_NE(image.pixelColor(5, GainToY(10.0f, 2 * kH)), blue);  // the line moved with the height
}

// The graph tells the toolkit it paints opaquely (no background fill first), so a repaint
// must cover every pixel itself: whatever was there before, with the EQ on or off, at
// every size it may be given, must not show through.
TEST_F(EQDisplayWidgetTest, RepaintCoversEveryPixelOfTheGraph) {
  struct Row {
    const char* name;
    bool eqOn;
    QSize size;
  };
  // The row with the EQ off has to stay first: KnowBand switches the channel's EQ on in the shared
  // gateway and nothing here switches it off again.
  const Row rows[] = {
      {"EQOffDefaultSize", false, QSize(kW, kH)},
      {"EQOnDefaultSize", true, QSize(kW, kH)},
      {"EQOnOddSize", true, QSize(333, 77)},
      {"EQOnTiny", true, QSize(3, 2)},
  };
  // A colour the graph does not use itself, so any pixel still showing it was never painted.
  const QColor stale(255, 0, 255);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.eqOn) KnowBand(3, 0, 8, 1000.0f, 6.0f, 1.0f);
    auto graph = MakeGraph(Indices({{0, 0}}), 3);
    graph->resize(row.size);
    EXPECT_TRUE(graph->testAttribute(Qt::WA_OpaquePaintEvent));
    QImage image(row.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(stale);
    // The default flags would have the toolkit draw the window background first, which would hide
    // pixels the graph leaves out; empty flags turn that off.
    graph->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());  // no background fill
    int32_t staleLeft = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) staleLeft += image.pixelColor(x, y) == stale ? 1 : 0;
    }
    EXPECT_EQ(staleLeft, 0);
  }
}

// The graph joins curve points that lie on one straight line into one segment, to draw
// fewer; the pixels must stay those of a line through every point. Steep narrow bands give
// long steady slopes and turns at every step; the reference is drawn point by point.
TEST_F(EQDisplayWidgetTest, JoinedCurveSegmentsLightTheSamePixelsAsEveryPoint) {
  struct Row {
    const char* name;
    int32_t type;
    float hz, db, q;
  };
  const Row rows[] = {
      {"NarrowBoost", 8, 1000.0f, 15.0f, 6.0f},
      {"WideCut", 8, 400.0f, -12.0f, 0.5f},
      {"HighPass", 4, 2000.0f, 0.0f, 0.7f},
      {"LowShelf", 9, 150.0f, 9.0f, 0.7f},
  };
  constexpr int kWide = 600;
  constexpr int kTall = 300;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KnowBand(3, 0, row.type, row.hz, row.db, row.q);
    auto graph = MakeGraph(Indices({{0, 0}}), 3);
    graph->resize(kWide, kTall);
    // Leaves the magnitude as the only curve, since the reference below draws no phase.
    graph->SetShowPhase(false);
    const QImage drawn = graph->grab().toImage();

    const int32_t n = NumResponsePoints(kWide);
    std::vector<float[2]> curve(static_cast<size_t>(n));
    // Starts each point at (1, 0), gain one and no phase, which is the neutral value for the
    // multiplication that follows. Zeros would stay zero whatever the band.
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    // The parameters go in as type, gain, frequency, Q, which is not the order of Row's fields.
    // Both middle values are floats, so swapping them would still compile.
    MultiplyBandResponse({row.type, row.db, row.hz, row.q}, n, curve.data());
    QPolygon points;
    for (int32_t i = 0; i < n; ++i) {
      // Dividing by n - 1 puts the first point at x = 0 and the last at x = 600, one past the last
      // column, so the line runs out through the right edge.
      points << QPoint(i * kWide / (n - 1), TruncateToPixel(ResponseToY(curve[i][0], curve[i][1], kTall).magnitude));
    }
    QImage reference(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    // The black ground need not match the graph's background, because the comparison only asks
    // whether a pixel is white.
    reference.fill(Qt::black);
    {
      QPainter painter(&reference);
      painter.setPen(QPen(Qt::white, 1));
      painter.drawPolyline(points.translated(0, -1));
      painter.drawPolyline(points);
    }
    // The band's handle and label sit on the curve: leave their columns out.
    const int handleX = FrequencyToX(row.hz, kWide);
    int32_t differing = 0;
    for (int y = 0; y < kTall; ++y) {
      for (int x = 0; x < kWide; ++x) {
        if (std::abs(x - handleX) <= 20) continue;
        const bool white = drawn.pixelColor(x, y) == QColor(Qt::white);
        const bool wanted = reference.pixelColor(x, y) == QColor(Qt::white);
        // The counter is reached only where the two images disagree, and it goes on after the
        // third report, so the total covers the whole image.
        if (white != wanted && differing++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " white " << white;
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

// The curves' pixels are computed and filled rather than stroked: with eight bands, the
// phase under the magnitude, at two sizes and on a light and a dark background, each
// must light exactly the pixels the toolkit's 2-pixel polylines through the points do.
TEST_F(EQDisplayWidgetTest, CurvesLightTheSamePixelsAsStrokedPolylines) {
  // Inside this test Band names this struct and hides the address helper of the same name.
  struct Band {
    int32_t type;
    float hz, db, q;
  };
  const Band bands[] = {{4, 40.0f, 0.0f, 0.7f},   {9, 120.0f, 3.0f, 0.7f},  {8, 300.0f, -4.0f, 2.0f},
                        {8, 1000.0f, 6.0f, 1.0f}, {8, 2500.0f, -3.0f, 4.0f}, {8, 6000.0f, 2.0f, 1.5f},
                        {10, 10000.0f, 4.0f, 0.7f}, {3, 18000.0f, 0.0f, 0.7f}};
  struct Row {
    const char* name;
    QSize size;
    QColor background;  // invalid: the pinned palette
  };
  const Row rows[] = {
      {"WideLight", QSize(600, 300), QColor()},
      {"WideDark", QSize(600, 300), QColor(30, 30, 30)},
      {"OddLight", QSize(333, 177), QColor()},
      {"OddDark", QSize(333, 177), QColor(30, 30, 30)},
  };
  // Has to be the colour MakeGraph passes to the graph, or no phase pixel would be recognised in
  // the drawn image.
  const QColor phase(Qt::cyan);
  // The bands stay known in the fixture's gateway, so one setup serves the graphs of all rows.
  for (int16_t b = 0; b < 8; ++b) KnowBand(3, b, bands[b].type, bands[b].hz, bands[b].db, bands[b].q);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto graph = MakeGraph(Indices({{0, 7}}), 3);
    if (row.background.isValid()) SetWidgetColors(graph.get(), &row.background);
    graph->resize(row.size);
    graph->SetShowPhase(true);
    const QImage drawn = graph->grab().toImage();
    const int w = row.size.width();
    const int h = row.size.height();

    const int32_t n = NumResponsePoints(w);
    std::vector<float[2]> curve(static_cast<size_t>(n));
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    // Multiplies the last band first, the order in which the graph subscribes them. Float products
    // depend on their order in the last bits, and truncation to a pixel can turn such a difference
    // into another row.
    for (int b = 7; b >= 0; --b) {
      MultiplyBandResponse({bands[b].type, bands[b].db, bands[b].hz, bands[b].q}, n, curve.data());
    }
    QPolygon magnitude;
    QPolygon phaseLine;
    for (int32_t i = 0; i < n; ++i) {
      const ResponseY y = ResponseToY(curve[i][0], curve[i][1], h);
      magnitude << QPoint(i * w / (n - 1), TruncateToPixel(y.magnitude));
      phaseLine << QPoint(i * w / (n - 1), TruncateToPixel(y.phase));
    }
    QImage reference(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::black);
    {
      QPainter painter(&reference);
      // The phase goes first so that the magnitude covers it where they cross; the other way round
      // the crossings would compare as differences.
      for (const auto& [line, color] : {std::pair(phaseLine, phase), std::pair(magnitude, QColor(Qt::white))}) {
        painter.setPen(QPen(color, 1));
        painter.drawPolyline(line.translated(0, -1));
        painter.drawPolyline(line);
      }
    }
    // Handles and labels sit on or near the curves: leave their columns out.
    std::vector<int> handles;
    for (const Band& band : bands) handles.push_back(FrequencyToX(band.hz, w));
    // Sorts a pixel into magnitude (1), phase (2) or anything else (0). Grid and background both
    // become 0, so drawings on light and dark grounds can be compared with the black reference.
    const auto curveColour = [&](const QImage& image, int x, int y) {
      const QColor c = image.pixelColor(x, y);
      return c == QColor(Qt::white) ? 1 : c == phase ? 2 : 0;
    };
    int32_t differing = 0;
    // Counts the reference's curve pixels that were really compared, so the test cannot pass
    // because the skipped columns left nothing over. At width 333 the eight handles take at most
    // 200 columns, and the remaining 133 hold about four lit pixels each where the curves are
    // apart, some 532.
    int32_t lit = 0;
    for (int x = 0; x < w; ++x) {
      // Leaves out 12 columns on either side of each handle, 25 in all.
      if (std::any_of(handles.begin(), handles.end(), [x](int hx) { return std::abs(x - hx) <= 12; })) continue;
      for (int y = 0; y < h; ++y) {
        const int wanted = curveColour(reference, x, y);
        lit += wanted != 0 ? 1 : 0;
        if (curveColour(drawn, x, y) != wanted && differing++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, w);  // both curves are there to compare
  }
}

// Through a scaling painter (a high-density screen) the curve is stroked: it must still
// light the pixels of the toolkit's scaled 2-pixel polyline through every point.
TEST_F(EQDisplayWidgetTest, ScaledPaintingStrokesTheCurve) {
  KnowBand(3, 0, 8, 1000.0f, 12.0f, 3.0f);
  auto graph = MakeGraph(Indices({{0, 0}}), 3);
  graph->SetShowPhase(false);
  constexpr int kScale = 2;
  QImage drawn(kW * kScale, kH * kScale, QImage::Format_ARGB32_Premultiplied);
  // With a ratio of 2 the 400 by 200 device pixels act as a 200 by 100 surface, so the graph
  // paints in its usual coordinates and the painter does the scaling. It has to be set before
  // painting starts.
  drawn.setDevicePixelRatio(kScale);
  drawn.fill(Qt::black);
  graph->render(&drawn);

  const int32_t n = NumResponsePoints(kW);
  std::vector<float[2]> curve(static_cast<size_t>(n));
  for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
  MultiplyBandResponse({8, 12.0f, 1000.0f, 3.0f}, n, curve.data());
  QPolygon points;
  for (int32_t i = 0; i < n; ++i) {
    points << QPoint(i * kW / (n - 1), TruncateToPixel(ResponseToY(curve[i][0], curve[i][1], kH).magnitude));
  }
  QImage reference(drawn.size(), QImage::Format_ARGB32_Premultiplied);
  reference.setDevicePixelRatio(kScale);
  reference.fill(Qt::black);
  {
    QPainter painter(&reference);
    painter.setPen(QPen(Qt::white, 1));
    // The shift is one logical row, which is two device rows here, so the two copies touch without
    // a gap.
    painter.drawPolyline(points.translated(0, -1));
    painter.drawPolyline(points);
  }
  // Scaled by hand, because the loop below walks device pixels while FrequencyToX answers in
  // logical ones.
  const int handleX = FrequencyToX(1000.0f, kW) * kScale;
  int32_t differing = 0;
  int32_t lit = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      if (std::abs(x - handleX) <= 12 * kScale) continue;
      const bool wanted = reference.pixelColor(x, y) == QColor(Qt::white);
      lit += wanted ? 1 : 0;
      if ((drawn.pixelColor(x, y) == QColor(Qt::white)) != wanted && differing++ < 3) {
        ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  // About 351 of the 400 device columns remain beside the handle, with four lit rows each on a
  // level line, so roughly 1400 pixels against the 800 asked for.
  EXPECT_GT(lit, 2 * kW * kScale);  // two device rows per logical one
}

// The curves are written straight into the target image: painted at an offset with
// only part of the graph asked for (its top left placed at the offset), nothing outside
// that part may change, and inside it the pixels are those of the whole graph.
TEST_F(EQDisplayWidgetTest, PartialRepaintAtAnOffsetChangesOnlyItsOwnPixels) {
  // One steep boost near column 78 and one steep cut near column 145 keep the curves moving up and
  // down close to the borders of the parts below.
  KnowBand(3, 0, 8, 300.0f, 15.0f, 4.0f);
  KnowBand(3, 1, 8, 3000.0f, -15.0f, 4.0f);
  auto graph = MakeGraph(Indices({{0, 1}}), 3);
  graph->SetShowPhase(true);
  // Brought to the format of the target image, so both sides are read in the same way.
  const QImage whole = graph->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  struct Row {
    const char* name;
    QRegion part;
  };
  const Row rows[] = {
      {"LeftHalf", QRegion(0, 0, kW / 2, kH)},
      {"Inner", QRegion(60, 30, 80, 40)},
      {"RightStrip", QRegion(150, 0, 30, kH)},
  };
  const QPoint offset(7, 5);
  const QColor stale(255, 0, 255);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // With 20 spare pixels each way the shifted graph ends at 207 by 105 inside an image of 220 by
    // 120. A write that strays on any side therefore lands on a stale pixel and is noticed.
    QImage image(kW + 20, kH + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(stale);
    graph->render(&image, offset, row.part, QWidget::RenderFlags());
    int32_t wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // For the inner part, which starts at (60, 30), image pixel (7, 5) maps to graph pixel
        // (60, 30) and (86, 44) to (139, 69), the last one inside. Pixel (6, 5) maps to (59, 30)
        // and must stay stale.
        const QPoint at = QPoint(x, y) - offset + row.part.boundingRect().topLeft();  // as the toolkit places it
        // The whole graph is read only for points inside the part, so the index never leaves that
        // image.
        const QRgb wanted = row.part.contains(at) ? whole.pixel(at) : stale.rgba();
        if (image.pixel(x, y) != wanted && wrong++ < 3) {
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << image.pixel(x, y) << " not " << wanted;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The band asks for +12 dB, yet the curve must stay on the centre line. Columns 30 and 170 are
// well away from the handle near column 113, so the white found there belongs to the curve.
TEST_F(EQDisplayWidgetTest, ConstantSkirtBandDrawsAFlatCurveAndFlatPhase) {
  KnowBand(3, 0, 5, 1000.0f, 12.0f, 1.0f);
  auto graph = MakeGraph(Indices({{0, 0}}), 3);
  graph->SetShowPhase(true);
  const QImage image = graph->grab().toImage();
  EXPECT_EQ(TopWhiteRow(image, 30), kH / 2 - 1);
  EXPECT_EQ(TopWhiteRow(image, 170), kH / 2 - 1);
}

TEST_F(EQDisplayWidgetTest, HandlesUseTheBandNumberAtTheirPosition) {
  // Band 1 (position 0, label "1") may not be written; with the position used as the
  // band number its handle would be white, and a drag would write band 0.
  struct Row {
    const char* name;
    IndexRangeSet bands;
    int16_t band;
  };
  const Row rows[] = {
      {"bands 1..5", Indices({{1, 5}}), 1},
      {"gaps", Indices({{0, 0}, {3, 3}, {6, 6}}), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetGateway();
    KnowBand(3, row.band, 8, 1000.0f, 6.0f, 1.0f);
    // Refuses just the band under test. In the second row band 3 is at position 1, so a graph that
    // asked with the position would be allowed to write and would draw a white handle.
    gateway.permits = [band = row.band](const ControlPointAddress& a) { return a[4] != band; };
    auto graph = MakeGraph(row.bands, 3);
    const int x = FrequencyToX(1000.0f, kW);
    const int y = GainToY(6.0f, kH);
    // A pixel inside the handle, beside its centre; light grey marks a band that may not be
    // written.
    EXPECT_EQ(graph->grab().toImage().pixelColor(x - 2, y + 1), QColor(Qt::lightGray));

    // Lifts the refusal before the drag, so the addresses written show which band number the
    // handle carries.
    gateway.permits = [](const ControlPointAddress&) { return true; };
    Drag(*graph, QPoint(x, y), QPoint(x + 20, y + 10));
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The frequency is written before the level, each in a Set call of its own.
    EXPECT_TRUE(writes[0].first == Band(kFrequency, 3, row.band));
    EXPECT_TRUE(writes[1].first == Band(kLevel, 3, row.band));
  }
}

TEST_F(EQDisplayWidgetTest, HandleLabelsStayWhollyInsideTheGraphAtEitherEdge) {
  // A type that draws nothing keeps the curve flat wherever the band sits; channel 4's
  // band has no frequency, so its graph is the same without the handle and its label.
  const auto knowBandWithoutFrequency = [&](int16_t band, float db) {
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kEnable, 4), ControlPointValue(true));
    gateway.SetKnownValue(Band(kBandEnable, 4, band), ControlPointValue(true));
    gateway.SetKnownValue(Band(kType, 4, band), ControlPointValue(int32_t(0)));
    gateway.SetKnownValue(Band(kLevel, 4, band), ControlPointValue(db));
    gateway.SetKnownValue(Band(kQ, 4, band), ControlPointValue(1.0f));
  };
  // Pixels of the label drawn on channel 3: those that differ from channel 4's graph,
  // outside the rows of the handle.
  const auto labelPixels = [&](int16_t band, float hz, float db) {
    // All ten bands go off on both channels before KnowBand and its counterpart switch the wanted
    // one on again. Values stay in the gateway between calls, so an earlier band would otherwise
    // still be drawn.
    for (int16_t other = 0; other < 10; ++other) {  // only this row's band is drawn
      for (int16_t channel : {3, 4}) {
        gateway.SetKnownValue(Band(kBandEnable, channel, other), ControlPointValue(false));
      }
    }
    KnowBand(3, band, 0, hz, db, 1.0f);
    // Takes the same gain as channel 3, so that the frequency is the only thing that sets the two
    // graphs apart.
    knowBandWithoutFrequency(band, db);
    const QImage with = MakeGraph(Indices({{0, 9}}), 3)->grab().toImage();
    const QImage without = MakeGraph(Indices({{0, 9}}), 4)->grab().toImage();
    const int handleY = GainToY(db, kH);
    int count = 0;
    for (int y = 0; y < kH; ++y) {
      // Skips the four rows of the handle, handleY - 2 to handleY + 1, because near an edge the
      // handle itself may be cut and would change the count.
      if (y >= handleY - 2 && y <= handleY + 1) continue;
      for (int x = 0; x < kW; ++x) count += with.pixel(x, y) != without.pixel(x, y);
    }
    return count;
  };
  struct Row {
    const char* name;
    int16_t band;  // the label reads its position plus one
    float hz;
    float db;
  };
  // 24000 Hz is about 10.2 octaves above 20 Hz, more than the ten the graph spans, so its handle
  // belongs beyond the right edge. Band 9 gives the label "10".
  const Row rows[] = {
      {"20 kHz, label above", 0, 20000.0f, 6.0f},
      {"20 kHz, label below", 0, 20000.0f, -6.0f},
      {"past the top of the range", 0, 24000.0f, 6.0f},
      {"20 Hz, label above", 0, 20.0f, 6.0f},
      {"20 Hz, label below", 0, 20.0f, -6.0f},
      {"two digits at 20 kHz", 9, 20000.0f, 6.0f},
      {"two digits at 20 Hz", 9, 20.0f, -6.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetGateway();
    // At 1000 Hz the label is far from both edges, so its pixel count serves as the measure: a
    // label cut off at an edge would have fewer.
    const int whole = labelPixels(row.band, 1000.0f, row.db);
    // Without this, a graph that draws no labels at all would pass with zero equal to zero.
    ASSERT_GT(whole, 0);
    EXPECT_EQ(labelPixels(row.band, row.hz, row.db), whole);
  }
}

TEST_F(EQDisplayWidgetTest, DragsStayWithinTheFrequencyAndGainRange) {
  struct Row {
    const char* name;
    QPoint to;
    float hz;
    float db;
  };
  const int x = FrequencyToX(1000.0f, kW);
  const int y = GainToY(0.0f, kH);
  // A 0 in hz or db means that the value is not checked in that row. The scale itself runs to
  // 20480 Hz, so the right-edge row also shows that a drag stops earlier, at 20000 Hz.
  const Row rows[] = {
      {"past the left edge", {-50, y}, 20.0f, 0.0f},
      {"past the right edge", {kW + 50, y}, 20000.0f, 0.0f},
      {"above the top", {x, -40}, 0.0f, 20.0f},
      {"below the bottom", {x, kH + 40}, 0.0f, -20.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetGateway();
    // Sets the band back to 1000 Hz and 0 dB, so that each row's press at (x, y) meets the handle.
    KnowBand(3, 0, 8, 1000.0f, 0.0f, 1.0f);
    auto graph = MakeGraph(Indices({{0, 4}}), 3);
    Drag(*graph, QPoint(x, y), row.to);
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);
    if (row.hz != 0.0f) EXPECT_FLOAT_EQ(writes[0].second.GetFloat(), row.hz);
    if (row.db != 0.0f) EXPECT_FLOAT_EQ(writes[1].second.GetFloat(), row.db);
    // The graph names itself in the Set call as the subscriber to leave out.
    EXPECT_EQ(gateway.CallsOf("Set")[0].subscriber, graph.get());  // not echoed to itself
  }
}

TEST_F(EQDisplayWidgetTest, ModifierDragsReachLinkedChannelsThatMayBeWritten) {
  struct Row {
    const char* name;
    int16_t channel;
    Qt::KeyboardModifiers modifiers;
    int16_t refused;  // a channel whose values may not be written; -1 none
    std::vector<int16_t> written;
  };
  // Shift pairs an even position with the one after it and an odd one with the one before, and the
  // dragged channel is written first. Ctrl takes the channels in list order, wherever the drag
  // began.
  const Row rows[] = {
      {"shift on 3 pairs with 2", 3, Qt::ShiftModifier, -1, {3, 2}},
      {"shift on 2 pairs with 3", 2, Qt::ShiftModifier, -1, {2, 3}},
      {"shift on 4 has no position 5", 4, Qt::ShiftModifier, -1, {4}},
      {"ctrl reaches every listed channel", 1, Qt::ControlModifier, -1, {0, 1, 2, 3, 4}},
      {"refused channel left out", 1, Qt::ControlModifier, 2, {0, 1, 3, 4}},
      {"no modifier: own channel", 1, Qt::NoModifier, -1, {1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetGateway();
    ListPages pages;
    // Fills positions 0 to 4 with the channels of the same number, so position 5, the partner of
    // 4, does not exist.
    for (int32_t c = 0; c <= 4; ++c) ASSERT_EQ(pages.list.AppendItem(c), 0);
    // Only the dragged channel gets values. Channel 0 has none in any row and is still written in
    // the Ctrl rows.
    KnowBand(row.channel, 0, 8, 1000.0f, 0.0f, 1.0f);
    auto graph = MakeGraph(Indices({{0, 4}}), row.channel, &pages);
    // Judges by the channel in a[3]. No channel is -1, so that value refuses nothing.
    gateway.permits = [refused = row.refused](const ControlPointAddress& a) { return a[3] != refused; };
    const QPoint at(FrequencyToX(1000.0f, kW), GainToY(0.0f, kH));
    Drag(*graph, at, at + QPoint(10, 10), Qt::LeftButton, row.modifiers);
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    // One call for all frequencies and one for all levels, however many channels are linked.
    ASSERT_EQ(sets.size(), 2u);
    std::vector<int16_t> frequencies;
    std::vector<int16_t> levels;
    for (const ControlPointAddress& a : sets[0].addresses) {
      EXPECT_EQ(a[2], kFrequency);
      frequencies.push_back(a[3]);
    }
    for (const ControlPointAddress& a : sets[1].addresses) {
      EXPECT_EQ(a[2], kLevel);
      levels.push_back(a[3]);
    }
    EXPECT_EQ(frequencies, row.written);
    EXPECT_EQ(levels, row.written);
  }
}

TEST_F(EQDisplayWidgetTest, RightDragSetsQThroughTheExponentialLaw) {
  // Q = 0.5 · 200^p over p = 0..1. From Q 1 (p = ln 2 / ln 200 = 0.1308) a move 20 px to
  // the left on a 200-px graph adds 20 / 100: p = 0.3308, Q = 0.5 · 200^0.3308 = 2.887.
  KnowBand(3, 0, 8, 1000.0f, 0.0f, 1.0f);
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  const QPoint at(FrequencyToX(1000.0f, kW), GainToY(0.0f, kH));
  Drag(*graph, at, at - QPoint(20, 0), Qt::RightButton);
  auto writes = Writes();
  ASSERT_EQ(writes.size(), 2u);
  // A right drag writes Q where a left drag writes the frequency; the level follows in both.
  EXPECT_TRUE(writes[0].first == Band(kQ, 3, 0));
  EXPECT_NEAR(writes[0].second.GetFloat(), 2.887f, 0.01f);
  EXPECT_TRUE(writes[1].first == Band(kLevel, 3, 0));

  // Without a cached Q the drag starts below the range: the first move right gives 0.5.
  ResetGateway();
  KnowBand(3, 0, 8, 1000.0f, 0.0f, 1.0f);
  auto noQ = MakeGraph(Indices({{0, 4}}), 3);
  // Text in place of a number takes the cached Q away from this graph only; the gateway still
  // knows Q as 1.
  noQ->ControlPointValueUpdated(Band(kQ, 3, 0), ControlPointValue("x"));
  Drag(*noQ, at, at + QPoint(5, 0), Qt::RightButton);
  writes = Writes();
  ASSERT_FALSE(writes.empty());
  // 0.5 is the lower end of the law, p = 0.
  EXPECT_FLOAT_EQ(writes[0].second.GetFloat(), 0.5f);
}

QString ToolTipAt(EQDisplayWidget& graph, QPoint at) {
  // The event needs the position twice, within the widget and on the screen.
  QHelpEvent help(QEvent::ToolTip, at, graph.mapToGlobal(at));
  QApplication::sendEvent(&graph, &help);
  return QToolTip::text();
}

TEST_F(EQDisplayWidgetTest, ToolTipReadsFrequencyGainAndPhase) {
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  graph->show();
  EXPECT_EQ(ToolTipAt(*graph, QPoint(0, kH / 2)), "20Hz, 0.0dB");
  // Column 100 is five octaves up, 20 · 2^5 = 640 Hz, and row 0 is the top of the gain range.
  EXPECT_EQ(ToolTipAt(*graph, QPoint(kW / 2, 0)), "640Hz, 20.0dB");
  graph->SetShowPhase(true);
  // The phase runs from +180 to -180 degrees over the same 100 rows, so row 25 reads 180 - 90 = 90
  // degrees as well as 10 dB.
  EXPECT_EQ(ToolTipAt(*graph, QPoint(0, kH / 4)), "20Hz, 10.0dB, 90.0deg");
  // The tool tip belongs to the whole application, so it would otherwise still be up when the next
  // test starts.
  QToolTip::hideText();
}

TEST_F(EQDisplayWidgetTest, AxisLabelsReadOctavesDecibelsAndDegrees) {
  auto graph = MakeGraph(Indices({{0, 4}}), 3);
  const auto labels = [&](int32_t axis, int32_t length) {
    std::vector<std::pair<QString, int32_t>> out;
    QString text;
    int32_t position = 0;
    // A result other than 0 marks the end of an axis, so the loop needs no count; an unknown axis
    // gives an empty list at once.
    for (int32_t i = 0; graph->GetLabelInfoImpl(axis, i, length, text, position) == 0; ++i) {
      out.emplace_back(text, position);
    }
    return out;
  };
  // Each label doubles the frequency, 60 pixels per octave at length 600. From 1000 Hz on the text
  // is in thousands with one decimal, so 1280 reads "1.3K".
  const std::vector<std::pair<QString, int32_t>> frequency{
      {"20", 0},     {"40", 60},    {"80", 120},   {"160", 180},  {"320", 240},  {"640", 300},
      {"1.3K", 360}, {"2.6K", 420}, {"5.1K", 480}, {"10.2K", 540}, {"20.5K", 600}};
  EXPECT_EQ(labels(0, 600), frequency);
  // Steps of 5 dB over a range of 40 give eight gaps of 200 / 8 = 25 pixels and nine labels, from
  // the top down.
  const std::vector<std::pair<QString, int32_t>> gain{{"+20", 0},  {"+15", 25},  {"+10", 50},
                                                      {"+5", 75},  {"0", 100},   {"-5", 125},
                                                      {"-10", 150}, {"-15", 175}, {"-20", 200}};
  EXPECT_EQ(labels(1, 200), gain);
  const auto phase = labels(2, 200);
  ASSERT_EQ(phase.size(), 9u);
  EXPECT_EQ(phase[0].first, "+180");
  // Nine phase labels stand 45 degrees apart, so the fourth reads 180 - 3 · 45 = 45.
  EXPECT_EQ(phase[3].first, "+45");
  EXPECT_EQ(phase[8], std::make_pair(QString("-180"), 200));
  EXPECT_TRUE(labels(3, 200).empty());
}

class EQDisplayWidgetTraceTest : public EQDisplayWidgetTest {
 protected:
  std::string Write(const char* name, const char* text) {
    const std::string path = dir.filePath(name).toStdString();
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // graph opens the file.
    std::ofstream(path) << text;
    return path;
  }
  // Builds the message a graph expects: an outer message with one "equt_sub" per trace, which
  // holds the enabled flag, the directory, the file name and any extra numbers.
  MessageRef Traces(const char* file, std::initializer_list<std::pair<const char*, int32_t>> ints = {},
                    bool enabled = true) {
    MessageRef sub = GetMessageFromPool();
    EXPECT_EQ(sub->AppendBool("tv_en", enabled), 0);
    EXPECT_EQ(sub->AppendString("tv_dir", String(dir.path().toUtf8().constData())), 0);
    EXPECT_EQ(sub->AppendString("tv_file", String(file)), 0);
    for (const auto& [name, value] : ints) EXPECT_EQ(sub->AppendInt32(name, value), 0);
    MessageRef traces = GetMessageFromPool();
    EXPECT_EQ(traces->AppendMessage("equt_sub", sub), 0);
    return traces;
  }
  // The directory and its files are removed when the fixture goes, so each test starts with an
  // empty one.
  QTemporaryDir dir;
};

TEST_F(EQDisplayWidgetTraceTest, ChannelMarkerOpensTheChannelsOwnFileFirst) {
  Write("room5.csv", "1000,-3.5;word # c\n");
  Write("room%CHAN%.csv", "20,1\n40,2\n");
  Write("hall%chan%.csv", "20,7\n40,7\n");
  struct Row {
    const char* name;
    const char* file;
    int16_t channel;
    float firstY;
  };
  // The marker stands for the channel plus one: channel 4 opens room5.csv. For channels 2 and 6
  // there is no room3.csv or hall7.csv, so the file whose name really contains the marker is read.
  // The last row also has a leading slash, which must still be looked up in the given directory.
  const Row rows[] = {
      {"channel 4 reads file 5", "room%CHAN%.csv", 4, -3.5f},
      {"no file 3: the unchanged name", "room%CHAN%.csv", 2, 1.0f},
      {"lower-case marker", "/hall%chan%.csv", 6, 7.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto graph = MakeGraph(Indices({{0, 4}}), row.channel);
    graph->SetUserTracesMessage(Traces(row.file));
    ASSERT_EQ(graph->GetUserTraces().size(), 1u);
    EXPECT_FLOAT_EQ(graph->GetUserTraces()[0].points[0].y, row.firstY);
  }
  // A channel change reads the files again.
  auto graph = MakeGraph(Indices({{0, 4}}), 2);
  graph->SetUserTracesMessage(Traces("room%CHAN%.csv"));
  // Going from channel 2 to 4 moves from the unchanged name, whose first x is 20, to room5.csv,
  // whose first x is 1000, without a new message being set.
  graph->SetChannel(kInput, 4);
  ASSERT_EQ(graph->GetUserTraces().size(), 1u);
  EXPECT_FLOAT_EQ(graph->GetUserTraces()[0].points[0].x, 1000.0f);
}

TEST_F(EQDisplayWidgetTraceTest, SkipsDisabledIncompleteAndUnreadableTraces) {
  Write("a.csv", "20,1\n40,2\n");
  auto graph = MakeGraph(Indices({{0, 4}}), 2);
  graph->SetUserTracesMessage(Traces("a.csv", {}, false));
  EXPECT_TRUE(graph->GetUserTraces().empty());
  graph->SetUserTracesMessage(Traces("missing.csv"));
  EXPECT_TRUE(graph->GetUserTraces().empty());
  // This message has the flag and the directory but no "tv_file", so there is nothing to open.
  MessageRef noFile = GetMessageFromPool();
  MessageRef sub = GetMessageFromPool();
  ASSERT_EQ(sub->AppendBool("tv_en", true), 0);
  ASSERT_EQ(sub->AppendString("tv_dir", String("/tmp")), 0);
  ASSERT_EQ(noFile->AppendMessage("equt_sub", sub), 0);
  graph->SetUserTracesMessage(noFile);
  EXPECT_TRUE(graph->GetUserTraces().empty());
  // A device named by a layout is refused at once instead of being read forever.
  MessageRef device = GetMessageFromPool();
  MessageRef zero = GetMessageFromPool();
  ASSERT_EQ(zero->AppendBool("tv_en", true), 0);
  ASSERT_EQ(zero->AppendString("tv_dir", String("/dev")), 0);
  ASSERT_EQ(zero->AppendString("tv_file", String("zero")), 0);
  ASSERT_EQ(device->AppendMessage("equt_sub", zero), 0);
  graph->SetUserTracesMessage(device);
  EXPECT_TRUE(graph->GetUserTraces().empty());
  // Hidden traces are not loaded; showing them loads them.
  graph->SetUserTracesMessage(Traces("a.csv"));
  // Hiding also empties the list that was loaded a moment before, which is why showing has to read
  // the file again.
  graph->SetUserTracesShown(false);
  EXPECT_TRUE(graph->GetUserTraces().empty());
  graph->SetUserTracesShown(true);
  EXPECT_EQ(graph->GetUserTraces().size(), 1u);
}

TEST_F(EQDisplayWidgetTraceTest, TraceColourAlphaDrawsHalfTransparent) {
  // A flat trace at +8 dB (between grid lines) across the graph; the EQ is off, so no
  // curve covers it.
  Write("flat.csv", "20,8\n20480,8\n");
  // 8 dB above the centre is 20 rows, so the trace lies at y = 30, between the grid lines at 25
  // (+10 dB) and 37.5 (+5 dB).
  const int y = GainToY(8.0f, kH);
  // Octave lines fall on multiples of 20 here, so the nearest is at 40.
  const int x = 35;  // away from the octave lines
  struct Row {
    const char* name;
    std::initializer_list<std::pair<const char*, int32_t>> ints;
    int alpha;
  };
  // The top byte of the colour is its alpha, 0x80 = 128. The cast is there because the message
  // stores signed 32-bit numbers and this value does not fit as a positive one.
  const Row rows[] = {
      {"alpha 128 red", {{"tv_color", int32_t(0x80FF0000u)}}, 128},
      {"missing colour: opaque red", {}, 255},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto graph = MakeGraph(Indices({{0, 4}}), 2);
    // Taken three rows above the trace, at y = 27, and before the trace is set, so it is plain
    // background with neither a grid line nor the trace in it.
    const QColor background = graph->grab().toImage().pixelColor(x, y - 3);
    graph->SetUserTracesMessage(Traces("flat.csv", row.ints));
    ASSERT_EQ(graph->GetUserTraces().size(), 1u);
    const QColor drawn = graph->grab().toImage().pixelColor(x, y);
    // Ordinary alpha blending per channel: 255 at alpha 128 over 100 gives (255 · 128 + 100 · 127)
    // / 255 = 177. The tolerance of 2 below allows for the painter's own rounding.
    const auto blend = [&](int over, int under) { return (over * row.alpha + under * (255 - row.alpha)) / 255; };
    EXPECT_NEAR(drawn.red(), blend(255, background.red()), 2);
    EXPECT_NEAR(drawn.green(), blend(0, background.green()), 2);
    EXPECT_NEAR(drawn.blue(), blend(0, background.blue()), 2);
  }
}

}  // namespace
}  // namespace msgkit
