// SystemStatusWindowProcessTest.cpp — the system status window's playback-unit rows on the mixer daemon and a fake frame playing the units.
#include "windows/mixing/SystemStatusView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "widgets/MixerChainTestSupport.h"
#include "windows/mixing/LoadMeter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include <functional>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// The colour at a bar's left end, where its caption never reaches.
QColor UnitBarColor(QWidget* bar) {
  const QImage image = bar->grab().toImage();
  return image.pixelColor(1, image.height() / 2);
}

class SystemStatusWindowProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The fake frame plays the frame's playback units as device 64 (64 + frame 0).
    run = std::make_unique<msgkit_test::MixerChain>(std::vector<std::string>{"--unit", "0"});
    ASSERT_TRUE(run->Started()) << run->Output();
    msgkit_test::MixerCard inputs;
    inputs.rows = {{{0}, {1}, {2}, {3}}, {{4}, {5}, {6}, {7}}};
    std::vector<msgkit_test::MixerCard> cards{inputs};
    for (int32_t unit : {0, 1}) {
      msgkit_test::MixerCard card;
      card.cardType = 17;
      card.tapxid = unit;
      card.rows = {{{2 * unit}, {2 * unit + 1}}};
      cards.push_back(card);
    }
    ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::MixerConfig(cards, 2, 1, 1)), 0);
  }
  void TearDown() override {
    if (!run) return;
    const std::string output = run->DaemonOutput();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
  // The daemon subscribed `frameAddress` at the unit (alone or in a block).
  bool UnitWatches(const std::string& frameAddress) {
    return WaitUntilTrue([&] {
      const std::string output = run->Output();
      const size_t at = output.find("SUB 64 ");
      return at != std::string::npos && output.find(frameAddress, at) < output.find('\n', at);
    });
  }
  // The daemon takes a unit off line 20 s after its last answer: twice the usual wait.
  static bool WaitLong(const std::function<bool()>& condition) {
    return WaitUntilTrue(condition) || WaitUntilTrue(condition);
  }

  testkit::FrameTranslatorScope translator;
  std::unique_ptr<msgkit_test::MixerChain> run;
};

TEST_F(SystemStatusWindowProcessTest, UnitRowsShowWhatTheUnitsReportWhileTheyAnswer) {
  SystemStatusView units(kReelix, &run->chain, &run->chain, nullptr);
  units.RestoreState(Message());
  units.SetClock([] { return uint64_t(1000); });
  units.resize(600, 300);
  units.show();
  // One row per configured unit, titled by its one-based number.
  ASSERT_TRUE(WaitUntilTrue([&] { return units.GetNumStrips() == 2; })) << units.GetNumStrips() << run->Output();
  struct Row {
    const char* name;
    uint32_t row;
    const char* title;
    const char* cpu;
    const char* ram;
  };
  const Row rows[] = {
      {"unit 1", 0, "RL1", "Zeb-CPX CPU Load: 45%", "RAM Usage: 25%"},
      {"unit 2", 1, "RL2", "Zeb-CPX CPU Load: 105%", "RAM Usage: 90%"},
  };
  // Reelix DSP n is the unit's 5.19.n, Reelix Memory n its 5.13.n, the maximum 5.14.n.
  ASSERT_TRUE(UnitWatches("5.19.1.0")) << run->Output();
  ASSERT_TRUE(run->FrameOrder("report 5.19.0=45 5.13.0=250 5.14.0=1000 5.19.1=105 5.13.1=900 5.14.1=1000"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SystemStatusRow* strip = units.GetRow(row.row);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetTitle()->text().toStdString(), row.title);
    auto* cpu = strip->findChild<LoadMeter*>(QStringLiteral("cpu"));
    auto* ram = strip->findChild<LoadMeter*>(QStringLiteral("ram"));
    ASSERT_TRUE(cpu != nullptr && ram != nullptr);
    EXPECT_TRUE(WaitUntilTrue([&] { return cpu->text() == QLatin1String(row.cpu); }))
        << cpu->text().toStdString() << run->Output();
    EXPECT_TRUE(WaitUntilTrue([&] { return ram->text() == QLatin1String(row.ram); })) << ram->text().toStdString();
    // The daemon says the unit answers its polls: the row's contents are enabled.
    EXPECT_TRUE(WaitUntilTrue([&] { return strip->GetBackground()->isEnabled(); }));
  }
  // 1.05 of the unit's CPU is past its yellow threshold, 0.45 below it.
  EXPECT_EQ(UnitBarColor(units.GetRow(0)->findChild<LoadMeter*>(QStringLiteral("cpu"))), QColor(0, 255, 0));
  EXPECT_EQ(UnitBarColor(units.GetRow(1)->findChild<LoadMeter*>(QStringLiteral("cpu"))), QColor(255, 255, 0));

  // A unit that stops answering greys its rows; the titles stay.
  ASSERT_TRUE(run->FrameOrder("silence 64"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SystemStatusRow* strip = units.GetRow(row.row);
    EXPECT_TRUE(WaitLong([&] { return !strip->GetBackground()->isEnabled(); })) << run->Output();
    EXPECT_TRUE(strip->GetTitle()->isEnabled());
  }
}

}  // namespace
}  // namespace msgkit
