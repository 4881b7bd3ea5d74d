// LoadBalanceDialogTest.cpp — the load balancer run on configuration windows built in the test:
// Accept, Cancel, an unmeasured start, a configuration replaced under a run, and the event
// loop kept responsive while it searches.
#include "windows/config/LoadBalanceDialog.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace msgkit {
namespace {

class LoadBalanceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-balance", "HOME"), 0);  // HOME comes back when the folder goes
    window_ = OpenWindow();
  }
  void TearDown() override {
    window_.reset();
  }
  std::unique_ptr<ZebConfigWindow> OpenWindow() {
    auto window = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    return window;
  }
  /// `everyStep`: looks after each pass of the event loop, which runs at most one of the
  /// dialog's timed steps; otherwise a look may come only after several steps.
  static bool RunEventsUntil(const std::function<bool()>& condition, int seconds = 60, bool everyStep = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (everyStep) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      }
    }
    return true;
  }
  // Frames 1 to `frames` on the primary template, the contents-changed flag clear.
  static void BuildFrames(ZebConfigWindow& window, int32_t frames) {
    for (int32_t index = 0; index < frames; ++index) {
      window.GetFrameList()->item(index)->setCheckState(Qt::Checked);
      auto* frame = dynamic_cast<ZebFrame*>(window.GetFrameListItem(index)->GetPage());
      ASSERT_NE(frame, nullptr);
      frame->ApplyTemplate(1);
    }
    QCoreApplication::processEvents();
    window.UnsetContentsChanged();
  }
  std::string Genes() {
    String genes;
    window_->AppendExecuteOnCodes(genes);
    return genes.Cstr();
  }
  LoadBalanceDialog* StartRun(uint32_t seed) {
    window_->GetCommandAction(ZebConfigCommand::kLoadBalance)->trigger();
    LoadBalanceDialog* dialog = window_->GetLoadBalanceDialog();
    if (dialog == nullptr) return nullptr;
    dialog->SetRandomSeed(seed);
    dialog->Start();  // again, now with the seed
    return dialog;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
};

TEST_F(LoadBalanceDialogTest, AcceptAppliesTheBestAndCancelRestoresTheStart) {
  BuildFrames(*window_, 2);
  const std::string start = Genes();
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "Accept" : "Cancel");
    window_->ApplyExecuteOnCodes(String(start.c_str()), false);
    window_->UnsetContentsChanged();
    LoadBalanceDialog* dialog = StartRun(7);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_GT(dialog->width(), dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 100);
    EXPECT_FALSE(dialog->GetAcceptButton()->isEnabled());
    EXPECT_TRUE(dialog->GetStatusLabel()->text().startsWith(QStringLiteral("Setting up")));
    EXPECT_EQ(std::string(dialog->GetBaseline().genes.Cstr()), start);
    ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetAcceptButton()->isEnabled(); }));
    EXPECT_TRUE(dialog->GetStatusLabel()->text().startsWith(QStringLiteral("Load Balancing")));
    EXPECT_LT(dialog->GetBest().cost, dialog->GetBaseline().cost);
    EXPECT_TRUE(dialog->GetFitnessChangeLabel()->text().startsWith(QLatin1Char('+')))
        << dialog->GetFitnessChangeLabel()->text().toStdString();
    const std::string best = dialog->GetBest().genes.Cstr();
    (accept ? dialog->GetAcceptButton() : dialog->GetCancelButton())->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsRunning());
    EXPECT_EQ(Genes(), accept ? best : start);
    EXPECT_EQ(window_->IsContentsChanged(), accept);
    // No step of the ended run touches the rows afterwards.
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(RunEventsUntil([&] { return waited.elapsed() > 200; }));
    EXPECT_EQ(Genes(), accept ? best : start);
  }
}

TEST_F(LoadBalanceDialogTest, UnmeasuredStartIsReplacedByTheFirstBest) {
  BuildFrames(*window_, 2);
  std::string invalid = Genes();
  invalid[0] = char('A' + 40);  // a DSP ID nobody claims
  window_->ApplyExecuteOnCodes(String(invalid.c_str()), false);
  ASSERT_TRUE(window_->HasRowsOnMissingDSPs());
  LoadBalanceDialog* dialog = StartRun(11);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetBaseline().cost, 0xFFFFFFFFu);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetAcceptButton()->isEnabled(); }));
  EXPECT_EQ(dialog->GetFitnessChangeLabel()->text().toStdString().substr(0, 1), "+");
  const std::string first = dialog->GetBaseline().genes.Cstr();
  EXPECT_NE(first, invalid);
  dialog->GetCancelButton()->click();
  EXPECT_EQ(Genes(), first);
  EXPECT_FALSE(window_->HasRowsOnMissingDSPs());
}

TEST_F(LoadBalanceDialogTest, ConfigurationReplacedDuringARunEndsItApplyingNothing) {
  BuildFrames(*window_, 3);
  Message oneFrame;
  {
    auto source = OpenWindow();
    BuildFrames(*source, 1);
    ASSERT_EQ(source->SaveConfig(oneFrame, nullptr), 0);
  }
  LoadBalanceDialog* dialog = StartRun(3);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetGeneration() >= 0; }));
  window_->RestoreConfig(oneFrame, true);
  EXPECT_FALSE(dialog->IsRunning());
  EXPECT_FALSE(dialog->isVisible());
  const std::string restored = Genes();
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(RunEventsUntil([&] { return waited.elapsed() > 300; }));
  EXPECT_EQ(Genes(), restored);
  EXPECT_EQ(window_->GetPages().size(), 1);
}

TEST_F(LoadBalanceDialogTest, ThirtyOneIdleGenerationsStartAgainAroundTheBest) {
  BuildFrames(*window_, 1);
  LoadBalanceDialog* dialog = StartRun(13);
  ASSERT_NE(dialog, nullptr);
  int32_t idleBefore = -1;
  int32_t generation = -1;
  uint32_t bestCost = 0;
  // The generation before the restart lasts one step: each step is looked at.
  ASSERT_TRUE(RunEventsUntil(
      [&] {
        if (generation >= 0 && dialog->GetGeneration() == -1) return true;
        generation = dialog->GetGeneration();
        idleBefore = generation - dialog->GetLastImprovingGeneration();
        bestCost = dialog->GetBest().cost;
        return false;
      },
      60, true));
  EXPECT_EQ(idleBefore, 31);
  EXPECT_TRUE(dialog->GetStatusLabel()->text().startsWith(QStringLiteral("Setting up")));
  EXPECT_TRUE(dialog->GetGenerationLabel()->text().isEmpty());
  // The new population starts from the best: its first individual is the best unchanged.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetGeneration() >= 1; }));
  EXPECT_LE(dialog->GetBest().cost, bestCost);
  dialog->GetCancelButton()->click();
}

TEST_F(LoadBalanceDialogTest, StepsLeaveTheEventLoopResponsiveOnThirtyTwoFrames) {
  BuildFrames(*window_, 32);
  LoadBalanceDialog* dialog = StartRun(5);
  ASSERT_NE(dialog, nullptr);
  // A 1 ms timer beside the run records how late it fires.
  QElapsedTimer clock;
  clock.start();
  int64_t last = 0;
  int64_t worst = 0;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const int64_t now = clock.elapsed();
    if (last != 0) worst = std::max(worst, now - last);
    last = now;
  });
  // Setting up 32 frames takes over a minute of a shared core in the sanitizer build, and
  // close to two on two cores shared with the rest of the suite.
  ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetGeneration() >= 0; }, 200));
  probe.start();
  const int32_t generation = dialog->GetGeneration();
  ASSERT_TRUE(RunEventsUntil([&] { return dialog->GetGeneration() > generation; }));
  probe.stop();
  // The breeding slices keep within 100 ms; ASan and a loaded machine get a wide margin.
  EXPECT_LT(worst, 2000) << "worst lateness " << worst << " ms";
  dialog->GetCancelButton()->click();
  EXPECT_FALSE(dialog->IsRunning());
}

}  // namespace
}  // namespace msgkit
