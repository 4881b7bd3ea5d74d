// AmbraDisplayWidgetTest.cpp — the Ambra reverb loop model, its curve against scipy, and the reverb-time graph widget.
#include "windows/mixing/AmbraDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "support/PythonPeer.h"
#include "util/IPageController.h"
#include "windows/mixing/AmbraReverbModel.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// Tests the reverb-time graph from the inside out: first the filter model, then the pixel mappings
// and the drawing condition, then the widget that joins them. AmbraReverbFilter turns a parameter
// set into a loop delay, a loop gain and coefficients, and reads a reverb time back at a
// frequency. The widget fills such a parameter set from nine subscribed values, draws the
// resulting curve and turns drags into gateway writes. The model's curve is compared with scipy in
// a separate Python process, so the widget tests need only coarse pixel tolerances.
constexpr float kAmbraInf = std::numeric_limits<float>::infinity();
constexpr float kAmbraNaN = std::numeric_limits<float>::quiet_NaN();

// The damping fields keep the defaults of the struct, so a row built with this alone is about the
// loop and not the shelves.
AmbraReverbParameters Reverb(float t, float d, float s) {
  AmbraReverbParameters p;
  p.reverbTime = t;
  p.deltaMax = d;
  p.shapeFactor = s;
  return p;
}

// Takes the set by value and returns the changed copy, so that it can wrap Reverb inside a table
// row. Index 1 is the mid/low point and index 0 the high one; type[0] is left alone.
AmbraReverbParameters WithDamping(AmbraReverbParameters p, int32_t type1, float f1, float l1, float f0, float l0) {
  p.type[1] = type1;
  p.freq[1] = f1;
  p.level[1] = l1;
  p.freq[0] = f0;
  p.level[0] = l0;
  return p;
}

// radians per sample at `hz`
float RadiansAt(float hz) { return hz / 48000.0f * 6.2831854820251465f; }

TEST(AmbraReverbFilterTest, LoopDelayIsThePrimeAboveTheDelayProduct) {
  struct Row {
    const char* name;
    AmbraReverbParameters p;
    bool valid;
    float loopDelay;
  };
  // For T 1 the rows fit a loop of 48000 × S × -log10(D) / 3 samples. D 0.1 gives 16000, and the
  // next prime is 16001. With S 2.1 it is 33600, beyond the largest loop, while D 1 or more leaves
  // nothing to delay and gives one sample.
  const Row rows[] = {
      {"DeltaTenthGivesNextPrimeAbove16000", Reverb(1.0f, 0.1f, 1.0f), true, 16001.0f},
      {"DeltaOneGivesOneSample", Reverb(1.0f, 1.0f, 1.0f), true, 1.0f},
      {"DeltaAboveOneGivesOneSample", Reverb(2.0f, 3.0f, 5.0f), true, 1.0f},
      {"DeltaZeroReadsAsLogOne", Reverb(1.0f, 0.0f, 1.0f), true, 1.0f},
      {"ShapeFactorPushesTheLoopPastTheTable", Reverb(1.0f, 0.1f, 2.1f), false, 0.0f},
      {"TimeZeroClearsButKeepsTheDelay", Reverb(0.0f, 0.1f, 1.0f), false, 1.0f},
      {"ShapeZeroClears", Reverb(1.0f, 0.5f, 0.0f), false, 1.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AmbraReverbFilter filter;
    filter.Update(row.p);
    EXPECT_EQ(filter.IsValid(), row.valid);
    // A wanted delay of 0 on an invalid row means that the delay is not compared. The rows cleared
    // by a zero time or shape still have to report 1.
    if (row.valid || row.loopDelay > 0.0f) EXPECT_EQ(filter.LoopDelay(), row.loopDelay);
  }
  AmbraReverbFilter filter;
  filter.Update(Reverb(1.0f, 0.1f, 1.0f));
  // The gain of one pass makes the level fall by 60 dB in the reverb time: with T 1 s and 16001
  // samples it is 10 to the power -1.00006, a little under 0.1.
  EXPECT_FLOAT_EQ(filter.LoopGain(), std::pow(10.0f, -3.0f * 16001.0f / 48000.0f));
}

// A loop of 32749 samples or more has no prime above it; absurd and hostile values clear
// the filter before any conversion to an unsigned sample count.
TEST(AmbraReverbFilterTest, ParametersWithoutAFiniteLoopClearTheFilter) {
  struct Row {
    const char* name;
    AmbraReverbParameters p;
  };
  // 3e38 is still a finite float, so these rows catch a product that grows too large, apart from
  // inputs that are infinite or NaN already. Infinite delta with zero time is the case of infinity
  // times zero, which gives NaN.
  const Row rows[] = {
      {"DeltaThousandthNeeds48000Samples", Reverb(1.0f, 0.001f, 1.0f)},
      {"InfiniteTime", Reverb(kAmbraInf, 0.1f, 1.0f)},
      {"NaNTime", Reverb(kAmbraNaN, 0.1f, 1.0f)},
      {"HugeTime", Reverb(3e38f, 0.1f, 1.0f)},
      {"HugeShape", Reverb(1.0f, 0.1f, 3e38f)},
      {"InfiniteShape", Reverb(1.0f, 0.1f, kAmbraInf)},
      {"NaNDelta", Reverb(1.0f, kAmbraNaN, 1.0f)},
      {"InfiniteDeltaTimesZeroTime", Reverb(0.0f, kAmbraInf, 1.0f)},
      {"NaNDampingLevel", WithDamping(Reverb(1.0f, 0.5f, 1.0f), 0, 200.0f, kAmbraNaN, 4000.0f, 10.0f)},
      {"InfiniteDampingFrequency", WithDamping(Reverb(1.0f, 0.5f, 1.0f), 0, kAmbraInf, 10.0f, 4000.0f, 10.0f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AmbraReverbFilter filter;
    filter.Update(Reverb(1.0f, 0.5f, 1.0f));  // valid first, so the clearing shows
    ASSERT_TRUE(filter.IsValid());
    filter.Update(row.p);
    EXPECT_FALSE(filter.IsValid());
    // A cleared filter must hold zeros and not the coefficients of the valid update before it, and
    // its reverb time reads as 0 instead of the result of a division.
    EXPECT_EQ(filter.A1(), 0.0f);
    EXPECT_EQ(filter.A2(), 0.0f);
    EXPECT_EQ(filter.B0(), 0.0f);
    EXPECT_EQ(filter.B1(), 0.0f);
    EXPECT_EQ(filter.B2(), 0.0f);
    EXPECT_EQ(filter.ReverbTimeAt(RadiansAt(1000.0f)), 0.0f);
  }
}

// Compares the pole with (1 - sin w) / cos w on both sides of 12 kHz, where it changes sign.
TEST(AmbraReverbFilterTest, ShelfPoleIsTheFirstOrderShelfPoleAndZeroAtTwelveKilohertz) {
  const float corners[] = {20.0f, 100.0f, 1000.0f, 5000.0f, 11000.0f, 13000.0f, 20000.0f};
  for (float f : corners) {
    SCOPED_TRACE(f);
    const double w = double(f) / 48000.0 * 2.0 * M_PI;
    EXPECT_NEAR(AmbraReverbFilter::ShelfPole(f), (1.0 - std::sin(w)) / std::cos(w), 2e-4);
  }
  // At 12 kHz w is a quarter turn and the formula becomes 0 / 0. The limit there is 0, and the
  // function must return exactly that in a small range around it as well.
  for (float f : {11990.0f, 12000.0f, 12010.0f}) EXPECT_EQ(AmbraReverbFilter::ShelfPole(f), 0.0f) << f;
}

// N = 1 makes the loop gain per sample tiny, so the band times show at DC exactly.
TEST(AmbraReverbFilterTest, FullDampingLevelShortensTheBandToATenThousandthOfASecond) {
  struct Row {
    const char* name;
    float level;
  };
  // 150 must behave like 100: a level above full damping is cut to 100 and does not lead to a
  // negative time.
  const Row rows[] = {{"Hundred", 100.0f}, {"AboveHundred", 150.0f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AmbraReverbFilter filter;
    filter.Update(WithDamping(Reverb(1.0f, 1.0f, 1.0f), 0, 500.0f, row.level, 5000.0f, 0.0f));
    ASSERT_TRUE(filter.IsValid());
    // Damping by 100 % would leave a time of zero, so the band is held at 0.0001 s. Frequency 0
    // lies below the 500 Hz corner, inside the damped band.
    EXPECT_NEAR(filter.ReverbTimeAt(0.0f), 0.0001f, 1e-6f);
  }
}

// The curve's three bands against scipy.signal.freqz on the same coefficients, and
// against the times the parameters ask for: T1 below the mid/low corner with a low
// shelf (T between the corners), or T between the corners with a mid shelf (T below).
TEST(AmbraReverbFilterTest, BandTimesMatchScipyAndTheParameters) {
  struct Row {
    const char* name;
    AmbraReverbParameters p;
    float below, between, above;  // wanted seconds
  };
  // A level is the percentage taken off T. In LowShelf 50 % of 2 s leaves 1 s below 200 Hz and 75
  // % leaves 0.5 s above 4 kHz. MidShelf applies its 25 % between the corners, 2 × 0.75 = 1.5 s,
  // and keeps 2 s below.
  const Row rows[] = {
      {"LowShelf", WithDamping(Reverb(2.0f, 0.5f, 1.0f), 0, 200.0f, 50.0f, 4000.0f, 75.0f), 1.0f, 2.0f, 0.5f},
      {"MidShelf", WithDamping(Reverb(2.0f, 0.5f, 1.0f), 1, 200.0f, 25.0f, 4000.0f, 75.0f), 2.0f, 1.5f, 0.5f},
      {"LongLoop", WithDamping(Reverb(4.0f, 0.5f, 1.5f), 0, 300.0f, 20.0f, 3000.0f, 50.0f), 3.2f, 4.0f, 2.0f},
      {"MidShelfNoLow", WithDamping(Reverb(1.0f, 0.8f, 2.0f), 1, 100.0f, 10.0f, 6000.0f, 40.0f), 1.0f, 0.9f, 0.6f},
  };
  // One frequency for each band, kept well away from the corners, because a first-order shelf
  // approaches its end value slowly.
  const float hz[] = {20.0f, 900.0f, 20000.0f};
  std::ostringstream request;
  std::vector<AmbraReverbFilter> filters;
  for (const Row& row : rows) {
    AmbraReverbFilter filter;
    filter.Update(row.p);
    ASSERT_TRUE(filter.IsValid()) << row.name;
    // The filters are kept in row order, since the answers are matched to them by position.
    filters.push_back(filter);
    // Nine significant digits carry a float through text unchanged; the stream's default of six
    // would add an error of its own to the comparison.
    request.precision(9);
    // One request is the word, five coefficients, the loop gain, the loop delay and then the
    // frequencies, closed by a semicolon. The peer script reads by position, so this order must
    // change in both places together.
    request << "reverb " << filter.B0() << ' ' << filter.B1() << ' ' << filter.B2() << ' ' << filter.A1() << ' '
            << filter.A2() << ' ' << filter.LoopGain() << ' ' << filter.LoopDelay();
    for (float f : hz) request << ' ' << f;
    request << ';';
  }
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/windows/mixing/ambra_curves_peer.py",
                               request.str(), 0);
  ASSERT_TRUE(peer.Started());
  ASSERT_TRUE(peer.WaitForLine("DONE") || peer.Output().find("NOSCIPY") != std::string::npos) << peer.Output();
  // The exit status is checked before the skip, so a script that fails is reported as a failure
  // even when it has printed NOSCIPY.
  ASSERT_EQ(peer.Finish(), 0) << peer.Output();
  if (peer.Output().find("NOSCIPY") != std::string::npos) GTEST_SKIP() << "scipy is not installed";
  std::istringstream lines(peer.Output());
  std::string word;
  size_t k = 0;
  int32_t i = 0;
  float seconds = 0.0f;
  // Reads answers of the form word, frequency index, seconds, and stops at the first line that
  // does not begin with reverb. The answers come in request order, so k / 3 is the row.
  while (lines >> word && word == "reverb" && lines >> i >> seconds) {
    const Row& row = rows[k / 3];
    SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(hz[i]) + " Hz");
    const float ours = filters[k / 3].ReverbTimeAt(RadiansAt(hz[i]));
    // Our time and scipy's come from the same coefficients and must agree within 0.1 %. The wanted
    // time below is a design value, which the shelves meet within 6 %.
    EXPECT_NEAR(ours, seconds, 1e-3f * seconds);
    const float want = i == 0 ? row.below : (i == 1 ? row.between : row.above);
    EXPECT_NEAR(seconds, want, 0.06f * want);
    ++k;
  }
  // Expects 4 × 3 = 12 answers. Without this count, output that ends early would pass with few
  // comparisons or none.
  EXPECT_EQ(k, std::size(rows) * std::size(hz)) << peer.Output();
}

TEST(AmbraReverbModelTest, PixelMappingsHoldTheirLimits) {
  // The scale is logarithmic, ten octaves from 20 Hz over the width. 640 Hz is five octaves up and
  // so falls in the middle, at 450 of 900.
  EXPECT_EQ(AmbraFrequencyToX(640.0f, 900), 450);
  EXPECT_EQ(AmbraFrequencyToX(20.0f, 900), 0);
  EXPECT_EQ(AmbraFrequencyToX(0.0f, 900), 0);
  EXPECT_EQ(AmbraFrequencyToX(kAmbraNaN, 900), 0);
  // The result stays on the last pixel, 899, however high the frequency is.
  EXPECT_EQ(AmbraFrequencyToX(1e30f, 900), 899);
  // Ten octaves above 20 Hz would be 20480 Hz, but the way back stops at 20000, the highest
  // frequency a drag can give.
  EXPECT_EQ(AmbraXToFrequency(900, 900), 20000.0f);
  EXPECT_EQ(AmbraXToFrequency(-5, 900), 20.0f);
  // A width of one pixel has no span to divide by and gives the lowest frequency.
  EXPECT_EQ(AmbraXToFrequency(3, 1), 20.0f);
  EXPECT_EQ(AmbraTimeToY(1.0f, 2.0f, 100), 50);
  // A top of zero would mean dividing by zero; the mapping answers with the top row.
  EXPECT_EQ(AmbraTimeToY(1.0f, 0.0f, 100), 0);
  struct Row {
    const char* name;
    int32_t y;
    float top, want;
  };
  // The time is top × (1 - y / height), held between 0.2 and 10 s. At y -200 this is 4 × 3 = 12 s,
  // cut to 10; at the bottom edge it is 0, raised to 0.2.
  const Row times[] = {
      {"HalfHeightHalves", 50, 4.0f, 2.0f},   {"TopIsTheTop", 0, 4.0f, 4.0f},
      {"BelowBottomStaysAtFloor", 100, 4.0f, 0.2f}, {"FarAboveStaysAtTen", -200, 4.0f, 10.0f},
      {"NaNTopGivesFloor", 0, kAmbraNaN, 0.2f},
  };
  for (const Row& row : times) {
    SCOPED_TRACE(row.name);
    EXPECT_FLOAT_EQ(AmbraYToReverbTime(row.y, 100, row.top), row.want);
  }
  EXPECT_EQ(AmbraYToPercent(150, 100), 100.0f);
  EXPECT_EQ(AmbraYToPercent(-1, 100), 0.0f);
  // A graph without height gives 0 % and does not divide by it.
  EXPECT_EQ(AmbraYToPercent(5, 0), 0.0f);
}

TEST(AmbraReverbModelTest, CurveIsDrawnOnlyForOrderedCornersAndAShorterMidShelf) {
  struct Row {
    const char* name;
    int32_t type1;
    float f1, l1, f0, l0;
    bool drawn;
  };
  // The mid/low corner must lie strictly below the high one. A mid shelf must also have a strictly
  // smaller level than the high point, so equality fails in both rules. A low shelf has no rule on
  // levels: 80 against 10 is drawn.
  const Row rows[] = {
      {"LowShelfOrdered", 0, 200.0f, 80.0f, 4000.0f, 10.0f, true},
      {"MidShelfShorter", 1, 200.0f, 10.0f, 4000.0f, 50.0f, true},
      {"MidShelfEqualLevels", 1, 200.0f, 50.0f, 4000.0f, 50.0f, false},
      {"MidShelfLonger", 1, 200.0f, 60.0f, 4000.0f, 50.0f, false},
      {"EqualCorners", 0, 4000.0f, 10.0f, 4000.0f, 50.0f, false},
      {"CornersSwapped", 0, 5000.0f, 10.0f, 4000.0f, 50.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AmbraReverbCurveDrawable(WithDamping(Reverb(1, 0.5f, 1), row.type1, row.f1, row.l1, row.f0, row.l0)),
              row.drawn);
  }
}

// Pages over a fixed unit list, for the linked drags.
class AmbraUnitPages : public IPageController {
 public:
  // The unit list does not change while a graph is open and the tests set the page directly, so
  // there is nothing to tell a subscriber.
  void AddPageSubscriber(IPageChangeSubscriber*) override {}
  void RemovePageSubscriber(IPageChangeSubscriber*) override {}
  // Hands out a pointer to the member itself, so the pages object has to outlive the graph that
  // reads it.
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool) const override { return &list; }
  Queue<int32_t> list;
};

ControlPointAddress ReverbCp(int16_t kind, int16_t unit) { return ControlPointAddress(kAmbra, kReverb, kind, unit); }
// Point 1 is the mid/low damping point and point 0 the high one, as in the parameter arrays.
ControlPointAddress DampingCp(int16_t kind, int16_t unit, int16_t point) {
  ControlPointAddress a(kAmbra, kReverb, kDamping, kind, unit);
  a.SetComponent(5, point);
  return a;
}

class AmbraDisplayWidgetTest : public ::testing::Test {
 protected:
  static constexpr int kW = 300;
  static constexpr int kH = 200;

  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The shown unit 2 sits among others, so a linked drag has units to reach on both sides.
    for (int32_t u : {1, 2, 3, 4}) ASSERT_EQ(pages.list.AppendItem(u), 0);
  }

  // Unit 2 with T, D 0.5, S 1 and the damping points given.
  void Know(float t, int32_t type1, float f1, float l1, float f0, float l0) {
    gateway.SetKnownValue(ReverbCp(kDuration, 2), ControlPointValue(t));
    gateway.SetKnownValue(ReverbCp(kDeltaMax, 2), ControlPointValue(0.5f));
    gateway.SetKnownValue(ReverbCp(kShapeFactor, 2), ControlPointValue(1.0f));
    gateway.SetKnownValue(DampingCp(kType, 2, 1), ControlPointValue(type1));
    gateway.SetKnownValue(DampingCp(kFrequency, 2, 1), ControlPointValue(f1));
    gateway.SetKnownValue(DampingCp(kLevel, 2, 1), ControlPointValue(l1));
    // Type 1 for the high point is the same in every test; the rows vary the type of point 1.
    gateway.SetKnownValue(DampingCp(kType, 2, 0), ControlPointValue(int32_t(1)));
    gateway.SetKnownValue(DampingCp(kFrequency, 2, 0), ControlPointValue(f0));
    gateway.SetKnownValue(DampingCp(kLevel, 2, 0), ControlPointValue(l0));
  }

  // Values must be known before this call. The page is set before the graph is shown, and the
  // closing call ends the batch so that the parameters are ready to read.
  std::unique_ptr<AmbraDisplayWidget> MakeGraph() {
    auto graph = std::make_unique<AmbraDisplayWidget>(&gateway, &pages);
    graph->resize(kW, kH);
    graph->SetPageIndices(2, 0, 0);
    graph->show();
    graph->ControlPointValueUpdatesDone();
    return graph;
  }

  static int32_t CountPixels(const QImage& image, const QColor& color) {
    int32_t n = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color ? 1 : 0;
    }
    return n;
  }

  RecordingGateway gateway;
  AmbraUnitPages pages;
};

TEST_F(AmbraDisplayWidgetTest, SubscribesTheUnitsNineReverbAddressesInOneSet) {
  Know(2.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);
  auto graph = MakeGraph();
  const std::vector<GatewayCall> subscribes = gateway.CallsOf("Subscribe");
  ASSERT_EQ(subscribes.size(), 1u);
  // The order is checked too: the three loop values, then frequency, level and type of the high
  // point, then the same for the mid/low point.
  const std::vector<ControlPointAddress> want = {
      ReverbCp(kDuration, 2),       ReverbCp(kDeltaMax, 2),    ReverbCp(kShapeFactor, 2),
      DampingCp(kFrequency, 2, 0),  DampingCp(kLevel, 2, 0),   DampingCp(kType, 2, 0),
      DampingCp(kFrequency, 2, 1),  DampingCp(kLevel, 2, 1),   DampingCp(kType, 2, 1),
  };
  EXPECT_EQ(subscribes[0].addresses, want);
  EXPECT_EQ(graph->GetParameters().reverbTime, 2.0f);
  EXPECT_EQ(graph->GetParameters().type[1], 0);
  EXPECT_EQ(graph->GetParameters().freq[0], 4000.0f);
  EXPECT_TRUE(graph->GetFilter().IsValid());

  graph->SetPageIndices(3, 0, 0);  // a unit change moves the whole set
  // The old unit's nine addresses must be given back in one call, or the graph would go on
  // receiving values of a unit it no longer shows.
  ASSERT_EQ(gateway.CallsOf("Unsubscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Unsubscribe")[0].addresses, want);
  EXPECT_EQ(gateway.CallsOf("Subscribe").back().addresses[0], ReverbCp(kDuration, 3));
}

TEST_F(AmbraDisplayWidgetTest, CurveAndMidBandTextOnlyWhenTheDampingPointsAllowIt) {
  struct Row {
    const char* name;
    int32_t type1;
    float f1, l1, f0, l0;
    bool curve;
  };
  const Row rows[] = {
      {"LowShelf", 0, 200.0f, 50.0f, 4000.0f, 75.0f, true},
      {"MidShelfShorter", 1, 200.0f, 25.0f, 4000.0f, 75.0f, true},
      {"MidShelfEqual", 1, 200.0f, 75.0f, 4000.0f, 75.0f, false},
      {"CornersSwapped", 0, 4000.0f, 50.0f, 200.0f, 75.0f, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Know(2.0f, row.type1, row.f1, row.l1, row.f0, row.l0);
    auto graph = MakeGraph();
    const QImage image = graph->grab().toImage();
    // A curve crosses the whole width, so it has far more than 150 blue pixels; comparing the
    // result with the flag tests the rows without a curve in the same line.
    EXPECT_EQ(CountPixels(image, QColor(Qt::blue)) > kW / 2, row.curve);
    // Grid and both markers are drawn either way: the red mid/low marker crosses the graph.
    EXPECT_GE(CountPixels(image, QColor(Qt::red)), kW);
  }
}

// Pure blue on the dark scheme's near-black base could not be seen.
TEST_F(AmbraDisplayWidgetTest, CurveStaysReadableInBothColourSchemes) {
  struct Row {
    const char* name;
    bool dark;
    QColor curve;
  };
  const Row rows[] = {{"Light", false, QColor(Qt::blue)}, {"Dark", true, QColor(110, 150, 255)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The colour scheme belongs to the application, not to the graph, and is set before the graph
    // is built and painted.
    ApplyColorScheme(row.dark);
    Know(2.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);
    auto graph = MakeGraph();
    const QImage image = graph->grab().toImage();
    EXPECT_GT(CountPixels(image, row.curve), kW / 2);
    // The ratio is taken against the base colour of the active palette, so it has to be read while
    // the row's scheme is still in force.
    EXPECT_GE(msgkit_test::ContrastRatio(row.curve, QApplication::palette().color(QPalette::Base)), 3.0);
  }
  // Goes back to the light scheme, because the neighbouring tests look for pure blue, which the
  // dark scheme does not use.
  ApplyColorScheme(false);
}

TEST_F(AmbraDisplayWidgetTest, CurveReadsTheBandTimesAtTheirHeights) {
  Know(2.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);  // 1 s below 200 Hz, 2 s between, 0.5 s above 4 kHz
  auto graph = MakeGraph();
  const QImage image = graph->grab().toImage();
  // Returns the topmost blue row in a pixel column, or -1 where the curve is absent.
  const auto blueRow = [&](int x) {
    for (int y = 0; y < kH; ++y) {
      if (image.pixelColor(x, y) == QColor(Qt::blue)) return y;
    }
    return -1;
  };
  // top = 2 s: 1 s at half height, 2 s at the top row, 0.5 s at three quarters. First-order
  // shelves reach their bands only far from the corners: 10 % of the band time (the
  // precision is checked against scipy above).
  const auto tolerance = [](float seconds) { return 0.1f * seconds / 2.0f * kH + 1.0f; };
  // Half of 200 is row 100, and the tolerance is 0.1 × 1 / 2 × 200 + 1 = 11 rows. For 2 s it is 21
  // rows and for 0.5 s it is 6.
  EXPECT_NEAR(blueRow(2), kH / 2, tolerance(1.0f));
  EXPECT_NEAR(blueRow(AmbraFrequencyToX(900.0f, kW)), 0, tolerance(2.0f));
  EXPECT_NEAR(blueRow(kW - 2), kH * 3 / 4, tolerance(0.5f));
}

TEST_F(AmbraDisplayWidgetTest, AxisLabelsNameFrequenciesAndTenthsOfSeconds) {
  Know(2.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);
  auto graph = MakeGraph();
  struct Row {
    int32_t axis, index;
    const char* text;
    int32_t position;
  };
  // Frequency labels double from 20: index 6 is 1280, shown as 1.3K, and index 10 is moved in to
  // pixel 899. Time labels go in tenths up to 1.0 s at index 10 and then in halves, so index 28 is
  // 1 + 18 × 0.5 = 10 s. With a 2 s top that lies at 900 × (1 - 5) = -3600, off the graph.
  const Row rows[] = {
      {0, 0, "20", 0}, {0, 5, "640", 450}, {0, 6, "1.3K", 540}, {0, 10, "20.5K", 899},
      {1, 0, "0.0s", 900}, {1, 10, "1.0s", 450}, {1, 11, "1.5s", 225}, {1, 12, "2.0s", 0}, {1, 28, "10.0s", -3600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    QString text;
    int32_t position = 0;
    ASSERT_EQ(graph->GetLabelInfoImpl(row.axis, row.index, 900, text, position), 0);
    EXPECT_EQ(text.toStdString(), row.text);
    EXPECT_EQ(position, row.position);
  }
  QString text;
  int32_t position = 0;
  // Tries the first index after the end on each axis, a negative index and an axis that does not
  // exist; each must be refused.
  for (auto [axis, index] : {std::pair{0, 11}, {0, -1}, {1, 29}, {2, 0}}) {
    EXPECT_EQ(graph->GetLabelInfoImpl(axis, index, 900, text, position), -1) << axis << " " << index;
  }
}

TEST_F(AmbraDisplayWidgetTest, RightDragScalesTheReverbTimeWithinItsRange) {
  struct Row {
    const char* name;
    int32_t dy;  // mouse movement, pixels down
    float written;
  };
  // The new time is 4 × (1 + dy / 200): 100 pixels up give 2 s and 200 down give 8 s. 400 down
  // would give 12 s and stop at 10, and 200 up would give 0 and stop at 0.2.
  const Row rows[] = {
      {"UpHalfHeightHalves", -kH / 2, 2.0f},
      {"DownFullHeightDoubles", kH, 8.0f},
      {"FarDownStopsAtTen", 2 * kH, 10.0f},
      {"FullHeightUpStopsAtFloor", -kH, 0.2f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Sets T back to 4 s for every row, as the factor applies to the time known when the drag
    // begins.
    Know(4.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);
    auto graph = MakeGraph();
    gateway.calls.clear();
    const QPoint start(kW / 2, kH / 2);
    QTest::mousePress(graph.get(), Qt::RightButton, Qt::NoModifier, start);
    // Written by hand so that the event says which button is held; a move reports NoButton as its
    // own button and the held ones separately.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, row.dy)), QPointF(start + QPoint(0, row.dy)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(graph.get(), &move);
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].addresses, std::vector<ControlPointAddress>{ReverbCp(kDuration, 2)});
    EXPECT_FLOAT_EQ(sets[0].values[0].GetFloat(), row.written);
    EXPECT_EQ(sets[0].subscriber, nullptr);
  }
}

// Ctrl reaches every paged unit, Shift the unit's pair partner; refused and (with the
// middle button) uncached addresses are left out.
TEST_F(AmbraDisplayWidgetTest, LeftDragMovesTheNearerDampingPointOnTheLinkedUnits) {
  struct Row {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButtons buttons;
    bool refuseUnitThree;
    std::vector<int16_t> units;
  };
  // Ctrl follows the order of the page list, while Shift names the dragged unit first and then its
  // partner, here 1 for unit 2. In the middle-button row the gateway knows values for unit 2
  // alone, so the other units drop out.
  const Row rows[] = {
      {"Alone", Qt::NoModifier, Qt::LeftButton, false, {2}},
      {"CtrlAllUnits", Qt::ControlModifier, Qt::LeftButton, false, {1, 2, 3, 4}},
      {"ShiftPairPartner", Qt::ShiftModifier, Qt::LeftButton, false, {2, 1}},
      {"RefusedUnitLeftOut", Qt::ControlModifier, Qt::LeftButton, true, {1, 2, 4}},
      {"MiddleButtonOnlyCached", Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton, false, {2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Know(2.0f, 0, 200.0f, 50.0f, 4000.0f, 75.0f);
    // Component 4 of the address is the unit. The function is replaced in every row before a graph
    // is made, because it refers to that row.
    gateway.permits = [&](const ControlPointAddress& a) { return !(row.refuseUnitThree && a[4] == 3); };
    auto graph = MakeGraph();
    gateway.calls.clear();
    // Next to the high-band crossing (4 kHz, 75 %): point 0 is dragged.
    const QPoint start(AmbraFrequencyToX(4000.0f, kW) + 2, kH * 3 / 4 + 1);
    QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, start);
    // 50 pixels up on a height of 200 are 25 %, which takes the level from 75 to 50. The press was
    // slightly off the point, and that offset must not enter the result.
    const QPoint to = start + QPoint(0, -kH / 4);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, row.buttons, row.modifiers);
    QApplication::sendEvent(graph.get(), &move);
    const std::vector<GatewayCall> sets = gateway.CallsOf("Set");
    ASSERT_EQ(sets.size(), 1u);
    std::vector<ControlPointAddress> want;
    for (int16_t u : row.units) {
      want.push_back(DampingCp(kFrequency, u, 0));
      want.push_back(DampingCp(kLevel, u, 0));
    }
    EXPECT_EQ(sets[0].addresses, want);
    // The drag works in whole pixels, so the frequency is not exactly 4000 Hz afterwards. The
    // expected value takes the same way to a pixel and back.
    EXPECT_FLOAT_EQ(sets[0].values[0].GetFloat(), AmbraXToFrequency(AmbraFrequencyToX(4000.0f, kW), kW));
    EXPECT_FLOAT_EQ(sets[0].values[1].GetFloat(), 50.0f);
  }
}

}  // namespace
}  // namespace msgkit
