// AmbraERDampingDisplayWidgetTest.cpp — the early-reflection damping graph: subscriptions, curve against scipy, handle.
#include "windows/mixing/AmbraERDampingDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/PythonPeer.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::GatewayCall;
using testkit::RecordingGateway;

// The pixel figures in these tests follow from this size: over a width of 400, 640 Hz lies at x
// 200, and over a height of 90 the 45 dB scale gives 2 pixels per dB, so -22.5 dB lies at y 45.
constexpr int kDampingW = 400;
constexpr int kDampingH = 90;

// The kind is component 2 of the address, which is where the permission lambda in the handle test
// reads it back.
ControlPointAddress ErCp(int16_t kind, int16_t unit) { return ControlPointAddress(kAmbra, kEarlyReflection, kind, unit); }

// The gateway is a member, while each graph is a local of the test body, so the graph is destroyed
// before the gateway it points to.
class AmbraERDampingDisplayWidgetTest : public ::testing::Test {
 protected:
  // Qt widgets need a living application object. A failed ASSERT in SetUp also keeps the test body
  // from running, so no widget is built without one.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Both values are known to the gateway before SetUnit subscribes to them, so the graph can be
  // read and grabbed straight away. The first test expects SetUnit's batch to be the gateway's
  // only calls, so seeding, constructing and resizing must record none.
  std::unique_ptr<AmbraERDampingDisplayWidget> MakeGraph(float corner, float attenuation) {
    gateway.SetKnownValue(ErCp(kFrequency, 3), ControlPointValue(corner));
    gateway.SetKnownValue(ErCp(kAttenuation, 3), ControlPointValue(attenuation));
    auto graph = std::make_unique<AmbraERDampingDisplayWidget>(&gateway, 0);
    graph->resize(kDampingW, kDampingH);
    graph->SetUnit(3);
    return graph;
  }

  // Both ranges include their ends and are clamped to the image, so a caller may pass the full
  // width or height as the upper bound. Only exact white counts; a blended edge pixel does not.
  static int32_t WhiteIn(const QImage& image, int x0, int x1, int y0, int y1) {
    int32_t n = 0;
    for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y) {
      for (int x = std::max(0, x0); x <= std::min(image.width() - 1, x1); ++x) {
        n += image.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
      }
    }
    return n;
  }

  RecordingGateway gateway;
};

TEST_F(AmbraERDampingDisplayWidgetTest, UnitChangesMoveTheTwoAddressesInOneBatch) {
  auto graph = MakeGraph(1000.0f, 20.0f);
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "Subscribe", "EndBatch"}));
  EXPECT_TRUE(gateway.calls[1].addresses.empty());  // nothing held yet: an empty set
  EXPECT_EQ(gateway.calls[2].addresses, (std::vector<ControlPointAddress>{ErCp(kFrequency, 3), ErCp(kAttenuation, 3)}));
  ASSERT_NE(graph->GetValue(kAttenuation), nullptr);

  // Clearing the record makes the indexes below start again at the next BeginBatch; calls[1] is
  // then the Unsubscribe.
  gateway.calls.clear();
  // A negative unit means no unit: the two held addresses are given up, no Subscribe follows and
  // the stored values are dropped, so neither curve nor handle is drawn.
  graph->SetUnit(-1);
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "EndBatch"}));
  EXPECT_EQ(gateway.calls[1].addresses, (std::vector<ControlPointAddress>{ErCp(kFrequency, 3), ErCp(kAttenuation, 3)}));
  EXPECT_EQ(graph->GetValue(kAttenuation), nullptr);
  EXPECT_EQ(WhiteIn(graph->grab().toImage(), 0, kDampingW, 0, kDampingH), 0);  // the grid alone
}

TEST_F(AmbraERDampingDisplayWidgetTest, PointCountAndScaleEnds) {
  struct Row {
    int32_t width, points;
  };
  // One point per two pixels, held within 20 to 600: width 30 would give 15 and is raised to 20,
  // 41 rounds down to 20, and 2000 would give 1000 and is cut to 600.
  for (const Row& row : {Row{30, 20}, Row{41, 20}, Row{400, 200}, Row{1200, 600}, Row{2000, 600}}) {
    EXPECT_EQ(AmbraERDampingDisplayWidget::NumCurvePoints(row.width), row.points) << row.width;
  }
  EXPECT_FLOAT_EQ(AmbraERDampingDisplayWidget::AttenuationToDecibels(0.0f), 0.0f);
  // The scale is not linear: 100 gives -90 dB, yet the tooltip test reads -22.5 dB for 50, a
  // quarter of that.
  EXPECT_FLOAT_EQ(AmbraERDampingDisplayWidget::AttenuationToDecibels(100.0f), -90.0f);
  // The frequency axis is logarithmic, ten octaves from 20 Hz to 20480 Hz; 640 Hz is five
  // doublings of 20 and so falls in the middle.
  EXPECT_EQ(AmbraERDampingDisplayWidget::XForFrequency(640.0f, kDampingW), kDampingW / 2);
  // Zero has no logarithm, so it has to be caught and put at the left edge.
  EXPECT_EQ(AmbraERDampingDisplayWidget::XForFrequency(0.0f, kDampingW), 0);
  EXPECT_EQ(AmbraERDampingDisplayWidget::YForDecibels(-45.0f, kDampingH), kDampingH);
  std::vector<float> heights;
  AmbraERDampingDisplayWidget::CurveHeights(640.0f, 0.0f, 200, kDampingH, heights);
  for (float y : heights) EXPECT_NEAR(y, 0.0f, 1e-3f);  // flat at 0 dB
  // Heights are not clipped to the graph: the scale ends at -45 dB, so -90 dB comes out at 180 for
  // a height of 90.
  AmbraERDampingDisplayWidget::CurveHeights(640.0f, 100.0f, 200, kDampingH, heights);
  EXPECT_NEAR(heights.front(), 0.0f, 0.5f);  // five octaves below the corner
  EXPECT_NEAR(heights.back(), 2.0f * kDampingH, 0.5f);  // -90 dB: twice the -45 dB height
}

TEST_F(AmbraERDampingDisplayWidgetTest, CurveIsWithinOnePixelOfScipyForTheQ0707HighShelf) {
  struct Row {
    float corner, attenuation;
  };
  const Row rows[] = {{640.0f, 0.0f}, {640.0f, 30.0f}, {1000.0f, 60.0f}, {100.0f, 100.0f}, {8000.0f, 85.0f}, {40.0f, 10.0f}};
  constexpr int32_t kPoints = 300;
  // 450 pixels for 45 dB make 10 pixels per dB, so the tolerance of one pixel below equals 0.1 dB.
  constexpr int32_t kHeight = 450;
  std::ostringstream request;
  // Nine significant digits carry a float across as text without loss; the default six could hand
  // the peer a slightly different shelf.
  request.precision(9);
  for (const Row& row : rows) {
    request << "shelf " << row.corner << ' ' << AmbraERDampingDisplayWidget::AttenuationToDecibels(row.attenuation)
            << ' ' << kPoints << ' ' << kHeight << ';';
  }
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/windows/mixing/ambra_curves_peer.py",
                               request.str(), 0);
  ASSERT_TRUE(peer.Started());
  // Either outcome ends the wait. The exit code is checked before the skip, so a peer that crashes
  // fails the test even when scipy is absent.
  ASSERT_TRUE(peer.WaitForLine("DONE") || peer.Output().find("NOSCIPY") != std::string::npos) << peer.Output();
  ASSERT_EQ(peer.Finish(), 0) << peer.Output();
  if (peer.Output().find("NOSCIPY") != std::string::npos) GTEST_SKIP() << "scipy is not installed";
  std::istringstream lines(peer.Output());
  std::vector<float> ours;
  std::string word;
  int32_t i = 0;
  float want = 0.0f;
  size_t k = 0;
  // Reading stops at the first word other than "shelf", which is how the closing DONE line ends
  // the loop.
  while (lines >> word && word == "shelf" && lines >> i >> want) {
    // Answers carry a point index but no row, so they must come in request order: k 299 is the
    // last point of row 0 and k 300 the first of row 1.
    const Row& row = rows[k / kPoints];
    // Our curve is computed once per row, at its first point, and replaces the previous one.
    if (i == 0) AmbraERDampingDisplayWidget::CurveHeights(row.corner, row.attenuation, kPoints, kHeight, ours);
    SCOPED_TRACE(std::to_string(row.corner) + " Hz, " + std::to_string(row.attenuation) + " % at point " +
                 std::to_string(i));
    EXPECT_NEAR(ours[size_t(i)], want, 1.0f);
    ++k;
  }
  // Without this count, empty or truncated output would pass: 6 rows of 300 points must give 1800
  // comparisons.
  EXPECT_EQ(k, std::size(rows) * kPoints) << peer.Output();
}

TEST_F(AmbraERDampingDisplayWidgetTest, NoAttenuationDrawsAFlatLineAtTheTop) {
  auto graph = MakeGraph(640.0f, 0.0f);
  const QImage image = graph->grab().toImage();
  // The columns keep away from x 200, where the handle of a 640 Hz corner is drawn and would add
  // white pixels of its own.
  for (int x : {10, kDampingW / 4, kDampingW * 3 / 4}) {
    SCOPED_TRACE(x);
    EXPECT_GT(WhiteIn(image, x, x, 0, 1), 0);
    EXPECT_EQ(WhiteIn(image, x, x, 3, kDampingH), 0);
  }
}

TEST_F(AmbraERDampingDisplayWidgetTest, HandleIsWhiteRedWhilePressedAndGreyWhenNotPermitted) {
  struct Row {
    const char* name;
    bool permitFrequency, permitAttenuation, press;
    QColor color;
  };
  // One permitted address is enough for a white handle. Missing permission outranks the press: the
  // last row stays grey although IsPressed is true.
  const Row rows[] = {
      {"Permitted", true, true, false, Qt::white},
      {"OnlyAttenuationPermitted", false, true, false, Qt::white},
      {"Pressed", true, true, true, Qt::red},
      {"NotPermitted", false, false, false, Qt::lightGray},
      {"NotPermittedPressed", false, false, true, Qt::lightGray},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.permits = [&](const ControlPointAddress& a) {
      return a[2] == kFrequency ? row.permitFrequency : row.permitAttenuation;
    };
    auto graph = MakeGraph(640.0f, 50.0f);
    // The press lands at (5, 5), far from the handle, so pressing anywhere on the graph counts.
    if (row.press) QTest::mousePress(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(graph->IsPressed(), row.press);
    // The handle's centre is x 200, y 45; the pixel sampled lies one left and one up from it,
    // inside the handle.
    const int32_t y = AmbraERDampingDisplayWidget::YForDecibels(
        AmbraERDampingDisplayWidget::AttenuationToDecibels(50.0f), kDampingH);
    EXPECT_EQ(graph->grab().toImage().pixelColor(kDampingW / 2 - 1, y - 1), row.color);
    if (row.press) QTest::mouseRelease(graph.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(graph->IsPressed());
  }
}

TEST_F(AmbraERDampingDisplayWidgetTest, ToolTipAndLabelsReadFrequencyAndDecibels) {
  auto graph = MakeGraph(640.0f, 50.0f);
  const QPoint at(kDampingW / 2, kDampingH / 2);
  // Sending the help event directly avoids waiting for Qt's hover delay.
  QHelpEvent help(QEvent::ToolTip, at, graph->mapToGlobal(at));
  QApplication::sendEvent(graph.get(), &help);
  EXPECT_EQ(QToolTip::text(), "640Hz, -22.5dB");
  struct Row {
    int32_t axis, index;
    const char* text;
    int32_t position;
  };
  // Over a length of 900, each octave takes 90 pixels, so index 6 is 1280 Hz, shown as "1.3K", at
  // 540. The decibel axis has 20 pixels per dB, which puts -5 at 100 and -45 at 900.
  const Row rows[] = {{0, 0, "20", 0}, {0, 5, "640", 450}, {0, 6, "1.3K", 540}, {0, 10, "20.5K", 900},
                      {1, 0, "0", 0},  {1, 1, "-5", 100},  {1, 8, "-45", 900}};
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
  // An index past an axis's last label returns -1, which tells the caller where the labels end.
  EXPECT_EQ(graph->GetLabelInfoImpl(1, 9, 900, text, position), -1);
  EXPECT_EQ(graph->GetLabelInfoImpl(0, 11, 900, text, position), -1);
}

}  // namespace
}  // namespace msgkit
