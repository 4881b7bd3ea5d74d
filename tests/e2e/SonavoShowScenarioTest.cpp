// SonavoShowScenarioTest.cpp — a show run by a person from the windows alone: Simframe's window starts the instance, Sonavo's windows configure, program and play it, an independent mixer client checks the values.
#include "e2e/SonavoShowScenarioSupport.h"

#include <signal.h>

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

TEST_F(SonavoShowScenarioTest, StartThenConfigureShowsTheStripsAndAFaderLevelHolds) {
  StartSimframe();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(simframe_->StatusLabel()->text().startsWith("Status: 5 of 6 Daemons Running"))
      << simframe_->StatusLabel()->text().toStdString();
  Shot(simframe_.get(), 1, "start");

  ConfigureFrame();
  ASSERT_FALSE(HasFatalFailure());
  MastersWindow* inputs = OpenInputs();
  ASSERT_NE(inputs, nullptr);
  // The template's analog input card brings eight inputs: the pager counts them, and
  // its "+" shows one more strip a press.
  OrvPagerWidget* pager = inputs->GetView()->GetPagerWidget(false);
  ASSERT_NE(pager, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return pager->GetNumCells() == 8; })) << pager->GetNumCells();
  QToolButton* plus = nullptr;
  for (QToolButton* button : inputs->GetView()->findChildren<QToolButton*>()) {
    if (button->text() == "+" && button->isVisible()) plus = button;
  }
  ASSERT_NE(plus, nullptr);
  for (uint32_t shown = pager->GetNumVisibleCells(); shown < 8; ++shown) {
    // QTest's synthetic press does not reach the pager's buttons offscreen; the
    // button's own click is what a press ends in.
    plus->click();
    ASSERT_TRUE(WaitForGui([&] { return pager->GetNumVisibleCells() == shown + 1; }))
        << pager->GetNumVisibleCells() << " max " << pager->GetMaxVisibleCells() << " enabled " << plus->isEnabled();
  }
  const bool eight = WaitForGui([&] { return inputs->GetView()->GetNumStrips() == 8; });
  Shot(inputs, 3, "inputs");
  ASSERT_TRUE(eight) << inputs->GetView()->GetNumStrips() << " strips, pager shows " << pager->GetNumVisibleCells();

  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());
  DragFirstFaderTo(inputs, 0.25);
  ASSERT_FALSE(HasFatalFailure());
  auto* fader = dynamic_cast<OrvFaderWidget*>(inputs->GetView()->GetColumn(0)->FindCell("fader"));
  ASSERT_NE(fader, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return watcher.Has() && watcher.Last() > 0.5f; }))
      << "last level heard " << watcher.Last() << " of " << watcher.HeardValues().size() << "; fader "
      << fader->width() << "x" << fader->height() << ", thumb at " << fader->GetThumbPosition(fader->height())
      << "\n" << TabLogs();
  // It holds: a second client made afterwards hears the same level from the frame.
  IndependentLevelWatcher later(ports_.ravozo);
  ASSERT_TRUE(later.Subscribe());
  EXPECT_TRUE(later.WaitForLevel(watcher.Last())) << later.Last() << " vs " << watcher.Last();
  Shot(inputs, 4, "fader");
}


// The show programmed from the windows and played from the transport: three cues
// captured from the Inputs window's input 1 stand in the cue list in order, and each
// GO brings an independent mixer client the level that cue captured.
TEST_F(SonavoShowScenarioTest, ProgramThenPlayGivesEachCuesCapturedLevel) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));

  CueListWindow* list = OpenCueList();
  ASSERT_NE(list, nullptr);
  const bool three = WaitForGui([&] { return CueNames(list).size() == 3; });
  Shot(list, 5, "cuelist");
  ASSERT_TRUE(three) << CueNames(list).join(",").toStdString() << " of list " << list->GetChooser()->currentText().toStdString();
  EXPECT_EQ(CueNames(list), QStringList({"Intro", "Verse", "Outro"}));

  // The subcue library lists the captured mixer-settings subcues, of the two types.
  auto* library = Open<SubcueLibraryWindow>(MakeTypeCode("ovw8"));
  ASSERT_NE(library, nullptr);
  library->resize(900, 400);
  QAbstractItemModel* subcues = library->GetSubcueTable()->model();
  ASSERT_TRUE(WaitForGui([&] { return subcues->rowCount() >= 3; })) << subcues->rowCount();
  QStringList types;
  for (int row = 0; row < subcues->rowCount(); ++row) {
    types << subcues->index(row, SubcueLibraryTableWidget::kColumnType).data().toString();
  }
  types.removeDuplicates();
  types.sort();
  EXPECT_EQ(types, QStringList({"Input Levels", "Input Mutes"}));
  Shot(library, 6, "subcues");

  // Input 1 somewhere none of the cues has it, so each GO shows.
  DragFirstFaderTo(inputs, 0.9);
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(levels, 7));
}

// Restart: Sonavo quits, the Simframe window is closed (which stops every daemon) and
// opened again; the show comes back with the instance and the same three GOs give the
// same levels.
TEST_F(SonavoShowScenarioTest, AfterARestartOfEverythingTheSameGosGiveTheSameLevels) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  CueListWindow* list = OpenCueList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return CueNames(list).size() == 3; })) << CueNames(list).join(",").toStdString();
  QuitSonavo();
  // The cue server may still count Sonavo as connected: Simframe then asks, and the
  // operator means to close it.
  AnswerModalBoxes("connected client", QMessageBox::Yes);
  simframe_->close();
  ASSERT_TRUE(WaitForGui([&] { return AllStopped(); }, 30000)) << TabLogs();
  simframe_.reset();

  ASSERT_NO_FATAL_FAILURE(StartSimframe());
  Shot(simframe_.get(), 30, "restarted");
  inputs = OpenInputs();
  ASSERT_NE(inputs, nullptr);
  DragFirstFaderTo(inputs, 0.9);
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(levels, 31));
}


// Faults during the show: after a GO the daemon of Simframe tab `tab` dies by SIGKILL.
// Simframe's tab says so at once and one press of Restart Daemon brings it back; the
// transport window shows the loss in its status bar and reconnects by itself; the next GO
// plays the next cue of the list, not its first.
class SonavoShowFaultTest : public SonavoShowScenarioTest {
 protected:
  void KillRestartAndGo(int tab, const char* step) {
    MastersWindow* inputs = nullptr;
    std::vector<float> levels;
    ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
    DragFirstFaderTo(inputs, 0.9);
    TransportWindow* transport = OpenTransport();
    ASSERT_NE(transport, nullptr);
    TransportRow* row = transport->GetView()->GetRow(0);
    {
      IndependentLevelWatcher watcher(ports_.ravozo);
      ASSERT_TRUE(watcher.Subscribe());
      ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[0]));
    }
    ASSERT_NO_FATAL_FAILURE(KillAndRestartDaemon(tab, 20, step));
    ASSERT_NO_FATAL_FAILURE(ExpectLossAndReconnect(transport));
    IndependentLevelWatcher watcher(ports_.ravozo);
    ASSERT_TRUE(watcher.Subscribe());
    // The daemon back learns the frame's values: a new client hears the first cue's level.
    ASSERT_TRUE(watcher.WaitForLevel(levels[0])) << "heard " << watcher.Last() << ", the frame holds " << levels[0];
    ASSERT_TRUE(WaitForGui([&] { return row->GetGoButton()->isEnabled(); }));
    ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[1]));
    EXPECT_TRUE(WaitForGui([&] { return row->GetActiveDisplay()->text().contains(kShow[1].name); }))
        << row->GetActiveDisplay()->text().toStdString();
    Shot(transport, 21, (std::string("go-after-") + step).c_str());
  }
};

TEST_F(SonavoShowFaultTest, AfterTheHubIsKilledAndRestartedTheNextGoPlaysTheNextCue) {
  KillRestartAndGo(3, "hub-killed");
}

TEST_F(SonavoShowFaultTest, AfterTheMixerDaemonIsKilledAndRestartedTheNextGoPlaysTheNextCue) {
  KillRestartAndGo(1, "ravozo-killed");
}

// The cue server stopped with SIGSTOP for 10 s during the show: the window's download
// arrow says the automation daemon is not responding (and the Simframe tab still says it
// runs); after SIGCONT the arrow says the server responds again, on the same connection.
TEST_F(SonavoShowScenarioTest, ACueServerStoppedForTenSecondsIsShownAndRecovers) {
  ASSERT_NO_FATAL_FAILURE(StartSimframe());
  auto* transport = Open<TransportWindow>(MakeTypeCode("ovwD"));
  ASSERT_NE(transport, nullptr);
  QLabel* download = transport->GetActivityIndicator(2);
  ASSERT_NE(download, nullptr);
  DaemonControlWidget* cued = simframe_->Tabs()[0];
  const pid_t pid = pid_t(cued->CurrentProcess()->processId());
  ASSERT_GT(pid, 0);
  struct Resume {  // the server runs on whatever the test did
    pid_t pid;
    ~Resume() { (void)kill(pid, SIGCONT); }
  } resume{pid};
  const int64_t stoppedAt = frame_link_test::NowMillis();
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  EXPECT_TRUE(WaitForGui([&] { return download->toolTip() == "Download: Automation daemon is not responding!"; }))
      << download->toolTip().toStdString();
  Shot(transport, 40, "cued-stopped");
  EXPECT_EQ(cued->StatusLabel()->text(), "Status: Running");
  // The rest of the ten seconds, stopped.
  (void)WaitForGui([&] { return frame_link_test::NowMillis() - stoppedAt >= 10000; }, 11000);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_TRUE(WaitForGui([&] { return download->toolTip() == "Download: Server is responding normally"; }))
      << download->toolTip().toStdString();
  EXPECT_TRUE(transport->IsAutomationConnected());
  Shot(transport, 41, "cued-resumed");
}

}  // namespace
}  // namespace msgkit
