// MetersWindowProcessTest.cpp — meters and system status rows on the mixer daemon: levels, Mute and Isolate, status text and link lights that a frame reports reach the widgets and their pixels.
#include "windows/mixing/MetersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLabelWidgets.h"
#include "windows/mixing/LoadMeter.h"
#include "windows/mixing/MetersView.h"
#include "windows/mixing/SystemStatusView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// Eight inputs in two rows.
msgkit_test::MixerCard MeterInputsCard() {
  msgkit_test::MixerCard card;
  card.rows = {{{0}, {1}, {2}, {3}}, {{4}, {5}, {6}, {7}}};
  return card;
}

class MetersWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    run = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(run->Started()) << run->Output();
    msgkit_test::MixerCard auxes;
    auxes.cardType = 13;
    auxes.rows = {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, {{0, 0}, {1, 0}}};
    msgkit_test::MixerCard unit;
    unit.cardType = 17;
    unit.tapxid = 0;
    unit.rows = {{{0}, {1}}};
    ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::MixerConfig({MeterInputsCard(), auxes, unit}, 2, 1, 1)),
              0);
  }
  void TearDown() override {
    if (!run) return;
    const std::string output = run->DaemonOutput();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
  // Waits until the daemon has asked the frame for `frameAddress` (the widget subscribed
  // it), alone or as the first of a block.
  bool FrameWatches(const std::string& frameAddress) {
    return WaitUntilTrue([&] {
      const std::string output = run->Output();
      for (const char* end : {"\n", " ", "-"}) {
        if (output.find(" " + frameAddress + end) != std::string::npos) return true;
      }
      return false;
    });
  }

  testkit::FrameTranslatorScope translator;
  std::unique_ptr<msgkit_test::MixerChain> run;
};

// The colour of a widget's pixel, as painted.
QColor PixelOf(QWidget* widget, int x, int y) { return widget->grab().toImage().pixelColor(x, y); }

TEST_F(MetersWindowProcessTest, FrameLevelsLightTheMetersAndTheHeldPeakText) {
  MetersView view(ControlPointAddress(kInput), &run->chain, &run->chain, nullptr);
  view.RestoreState(Message());
  // Without channel labels: a labelled meter stays grey until its label is known, and
  // this frame names no channel.
  view.SetDisplayFlags(true, true, true, true, false, false);
  view.SetClock([] { return uint64_t(1000); });  // updates wait for the daemon's answers
  view.resize(900, 500);
  view.show();
  ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() == 8; })) << view.GetNumStrips() << run->Output();
  // Input Meter n is the frame's 1.14.n; the frame reports level + 90 dB.
  ASSERT_TRUE(FrameWatches("1.14.0.0")) << run->Output();
  ASSERT_TRUE(run->FrameOrder("report 1.14.3=80 1.14.5=30"));
  struct Row {
    const char* name;
    uint32_t column;
    float level;
    const char* peak;
  };
  const Row rows[] = {{"input 4 at -10 dB", 3, -10.0f, "-10"}, {"input 6 at -60 dB", 5, -60.0f, "-60"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LabelledDecibelsMeterWidget* meter = view.GetColumn(row.column)->GetMeter();
    ASSERT_TRUE(WaitUntilTrue([&] {
      return meter->GetRawValue().GetType() == kValueTypeFloat && meter->GetRawValue().GetFloat() == row.level;
    })) << run->Output();
    EXPECT_TRUE(WaitUntilTrue([&] { return view.GetColumn(row.column)->GetPeakLabel()->text() == row.peak; }))
        << view.GetColumn(row.column)->GetPeakLabel()->text().toStdString();
    // Lit at its foot, unlike a meter the frame has said nothing about.
    const QColor lit = PixelOf(meter, meter->width() / 2, meter->height() - 2);
    const QColor unknown = PixelOf(view.GetColumn(0)->GetMeter(), meter->width() / 2, meter->height() - 2);
    EXPECT_NE(lit.rgb(), unknown.rgb());
  }
  EXPECT_EQ(view.GetColumn(0)->GetPeakLabel()->text().toStdString(), "");
}

TEST_F(MetersWindowProcessTest, TabletColumnsTakeMuteAndIsolateFromTheFrame) {
  MetersView view(ControlPointAddress(kAux), &run->chain, &run->chain, nullptr);
  view.RestoreState(Message());
  view.SetDisplayFlags(true, true, true, false, true, true);
  view.SetClock([] { return uint64_t(1000); });
  view.resize(600, 500);
  view.show();
  ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() == 4; })) << view.GetNumStrips() << run->Output();
  // Aux Mute n is the frame's 0.42.n, Aux Isolate n the frame's 0.105.n.
  ASSERT_TRUE(FrameWatches("0.105.0.0")) << run->Output();
  ASSERT_TRUE(run->FrameOrder("report 0.42.1=1 0.105.2.0=2 0.42.3=1 0.105.3.0=1"));
  struct Row {
    const char* name;
    uint32_t column;
    QColor margin;
  };
  const Row rows[] = {{"neither", 0, QColor(Qt::black)},
                      {"muted", 1, QColor(Qt::red)},
                      {"isolated", 2, QColor(Qt::yellow)},
                      {"muted and isolated", 3, QColor(Qt::white)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MetersColumn* column = view.GetColumn(row.column);
    EXPECT_TRUE(WaitUntilTrue([&] { return PixelOf(column, 1, column->height() / 2).rgb() == row.margin.rgb(); }))
        << PixelOf(column, 1, column->height() / 2).name().toStdString() << run->Output();
  }
}

TEST_F(MetersWindowProcessTest, StatusRowsShowWhatTheFrameReports) {
  SystemStatusView frames(kFrame, &run->chain, &run->chain, nullptr);
  frames.RestoreState(Message());
  frames.SetClock([] { return uint64_t(1000); });
  frames.resize(900, 300);
  frames.show();
  ASSERT_TRUE(WaitUntilTrue([&] { return frames.GetNumStrips() > 0; })) << frames.GetNumStrips() << run->Output();
  SystemStatusRow* frame = frames.GetRow(0);
  // DSP Status Label 0 is the frame's 6.11.0, Frame Link 0 m its 6.13.0.m, DSP Checksum 0 its 6.15.0.
  ASSERT_TRUE(FrameWatches("6.13.0.0")) << run->Output();
  ASSERT_TRUE(run->FrameOrder("report 6.11.0=tBOOT 6.13.0.0=1 6.13.0.1=2"));
  auto* status = frame->findChild<OrvLabelWidget*>(QStringLiteral("dspstatus"));
  auto* prev = frame->findChild<LinkMeter*>(QStringLiteral("prev"));
  auto* next = frame->findChild<LinkMeter*>(QStringLiteral("next"));
  ASSERT_TRUE(status != nullptr && prev != nullptr && next != nullptr);
  EXPECT_TRUE(WaitUntilTrue([&] { return status->text() == QLatin1String("BOOT"); })) << run->Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return PixelOf(prev, 1, prev->height() / 2).rgb() == QColor(255, 0, 0).rgb(); }));
  EXPECT_TRUE(WaitUntilTrue([&] { return PixelOf(next, 1, next->height() / 2).rgb() == QColor(0, 255, 0).rgb(); }));
  // A text the frame sends later replaces the first.
  ASSERT_TRUE(run->FrameOrder("report 6.11.0=tRUN"));
  EXPECT_TRUE(WaitUntilTrue([&] { return status->text() == QLatin1String("RUN"); })) << run->Output();
}

}  // namespace
}  // namespace msgkit
