// DaemonControlWidgetTest.cpp — the daemon tabs: output lines, start and stop markers, SIGTERM then kill, exit reports of their own child, the tabs' switches.
#include "simframe/DaemonControlWidget.h"

#include "msgkit/system/SetupSystem.h"
#include "simframe/CuedDaemonControlWidget.h"
#include "simframe/WindowTestSupport.h"
#include "support/ChildScenario.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

using msgkit::BasicDaemonControlWidget;
using msgkit::String;
using msgkit_test::WaitUntilTrue;
using simframe_window_test::BoxAnswerer;

// Drives the daemon tabs with real child processes and reads the outcome from their log lines,
// labels and buttons. The Python interpreter stands in for the daemon program, and the tab's
// argument text names the script and the mode it plays. TestApplication is called before a tab is
// built, since widgets need an application object. Markers written by a start or stop are there as
// soon as the call returns, while child output and exit reports need the event loop and are waited
// for. A stopped child counts as a zombie until its end has been reported, even if a new child is
// already running.
std::string ChildScript() { return std::string(SONAVO_SOURCE_DIR) + "/tests/simframe/tab_child.py"; }

// A tab whose daemon is the stand-in script in `mode`.
std::unique_ptr<BasicDaemonControlWidget> ScriptTab(const char* mode) {
  (void)msgkit_test::TestApplication();
  // The tab splits this text into arguments, so the interpreter receives the script path first and
  // the mode second.
  auto tab = std::make_unique<BasicDaemonControlWidget>(String((ChildScript() + " " + mode).c_str()), 4, nullptr);
  tab->SetProgramPath(SONAVO_PYTHON3);
  return tab;
}

bool HasLine(const QStringList& lines, const QString& wanted) { return lines.contains(wanted); }

int CountStartingWith(const QStringList& lines, const QString& prefix) {
  // Used for lines with a changing end, such as a time or a process id, where HasLine would need
  // the full text.
  int count = 0;
  for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
  return count;
}

TEST(DaemonControlWidgetTest, LinesShowWholeOnceWithoutLineEndsAndTheRestAtTheKill) {
  auto tab = ScriptTab("lines");
  // Both buttons are off while the log is empty; the start markers below are enough to turn Clear
  // on.
  EXPECT_FALSE(tab->ClearButton()->isEnabled());
  EXPECT_FALSE(tab->ScrollButton()->isEnabled());
  tab->StartDaemonRequested();
  EXPECT_EQ(tab->StatusLabel()->text(), "Status: Running");
  EXPECT_FALSE(tab->RestartButton()->isEnabled());
  EXPECT_TRUE(tab->KillButton()->isEnabled());
  const QStringList started = tab->LogLines();
  // No wait is needed: the start itself writes both markers, ahead of anything the child prints.
  ASSERT_EQ(started.size(), 2);
  EXPECT_TRUE(started[0].startsWith("--- Daemon Started at "));
  EXPECT_EQ(started[1], QString::fromStdString("--- Args: " + ChildScript() + " lines"));
  EXPECT_TRUE(tab->ClearButton()->isEnabled());

  ASSERT_TRUE(WaitUntilTrue([&] { return HasLine(tab->LogLines(), "split"); }));
  QStringList lines = tab->LogLines();
  EXPECT_EQ(lines.mid(2), QStringList({"a", "b", "split"}));  // CR LF gone, the split line once
  // Gives the unfinished line time to arrive, so that its absence shows it is being held back and
  // not merely late.
  QTest::qWait(200);
  EXPECT_FALSE(HasLine(tab->LogLines(), "tail"));  // no line end yet

  tab->KillButton()->click();
  lines = tab->LogLines();
  // Read straight after the click, without running events. The held text must come before the kill
  // marker, hence the last line but one.
  EXPECT_EQ(lines[lines.size() - 2], "tail");  // flushed by the kill
  EXPECT_TRUE(lines.last().startsWith("--- Daemon Killed at "));
  EXPECT_EQ(tab->StatusLabel()->text(), "Status: Not Running");
  EXPECT_TRUE(tab->RestartButton()->isEnabled());
  EXPECT_FALSE(tab->KillButton()->isEnabled());
  // SIGTERM: the script ends normally and its report is logged, though it is no longer current.
  ASSERT_TRUE(WaitUntilTrue([&] { return HasLine(tab->LogLines(), "--- Daemon Exited (exit code 0)"); }));
  // The exit report also takes the stopped child off the zombie list.
  EXPECT_FALSE(tab->HasZombies());

  tab->ClearButton()->click();
  EXPECT_TRUE(tab->LogLines().isEmpty());
  EXPECT_FALSE(tab->ClearButton()->isEnabled());
}

TEST(DaemonControlWidgetTest, ADaemonEndingByItselfLogsItsExitAndStops) {
  (void)msgkit_test::TestApplication();
  // The text splits at the space into "-c" and "exit(3)", a one-line Python program that ends with
  // code 3. It has no space of its own and so stays a single argument.
  BasicDaemonControlWidget tab(String("-c exit(3)"), 4, nullptr);
  tab.SetProgramPath(SONAVO_PYTHON3);
  tab.StartDaemonRequested();
  ASSERT_TRUE(WaitUntilTrue([&] { return !tab.IsDaemonRunning(); }));
  const QStringList lines = tab.LogLines();
  ASSERT_GE(lines.size(), 2);
  // Here the exit report comes before the kill marker, because the exit causes the stop. After a
  // click on Kill the order is the reverse.
  EXPECT_EQ(lines[lines.size() - 2], "--- Daemon Exited (exit code 3)");
  EXPECT_TRUE(lines.last().startsWith("--- Daemon Killed at "));
}

// A stopped child that takes 1.5 s to end reports then; the child started meanwhile runs on.
TEST(DaemonControlWidgetTest, ALateExitReportDoesNotStopTheNextChild) {
  auto tab = ScriptTab("slowterm");
  tab->StartDaemonRequested();
  // The "up " line shows that the script's own code is running before the tab stops it.
  ASSERT_TRUE(WaitUntilTrue([&] { return CountStartingWith(tab->LogLines(), "up ") == 1; }));
  QProcess* first = tab->CurrentProcess();
  // Noted while the child runs, because QProcess gives 0 as the process id once the process has
  // ended.
  const qint64 firstPid = first->processId();
  tab->StopDaemonRequested();
  EXPECT_TRUE(tab->HasZombies());
  tab->StartDaemonRequested();  // at once, before the first has ended
  ASSERT_TRUE(tab->IsDaemonRunning());
  const qint64 secondPid = tab->CurrentProcess()->processId();
  // The first child is still alive at this moment, so the system cannot have given its id to the
  // second.
  EXPECT_NE(firstPid, secondPid);
  // This report belongs to the first child. Taken for the current one, it would mark the tab as
  // stopped and lose track of the running second child.
  ASSERT_TRUE(WaitUntilTrue([&] { return HasLine(tab->LogLines(), "--- Daemon Exited (exit code 1)"); }));
  EXPECT_TRUE(tab->IsDaemonRunning());
  EXPECT_EQ(tab->CurrentProcess()->processId(), secondPid);
  // Signal 0 delivers nothing and only checks that the process exists, so this asks the system
  // rather than the tab.
  EXPECT_EQ(kill(pid_t(secondPid), 0), 0);
  EXPECT_EQ(tab->StatusLabel()->text(), "Status: Running");
}

// SIGTERM first; a child that ignores it is killed 2 s later.
TEST(DaemonControlWidgetTest, AStopThatIsIgnoredEndsInAKill) {
  auto tab = ScriptTab("ignoreterm");
  // Attached before the stop, so that no signal can be missed and the final count covers the whole
  // course.
  QSignalSpy gone(tab.get(), &msgkit::DaemonControlWidget::ZombiesGone);
  tab->StartDaemonRequested();
  ASSERT_TRUE(WaitUntilTrue([&] { return CountStartingWith(tab->LogLines(), "up ") == 1; }));
  tab->StopDaemonRequested();
  // One second is half of the grace time, so the child must still be there, having ignored
  // SIGTERM.
  QTest::qWait(1000);
  EXPECT_TRUE(tab->HasZombies());  // still in its grace time
  // On Unix, QProcess reports a death by signal with the signal's number as the exit code, and 9
  // is SIGKILL. The wording "Killed" instead of "Exited" marks the same difference.
  ASSERT_TRUE(WaitUntilTrue([&] { return HasLine(tab->LogLines(), "--- Daemon Killed (exit code 9)"); }));
  EXPECT_FALSE(tab->HasZombies());
  EXPECT_EQ(gone.count(), 1);
}

// The restart after a kill waits for the stopped child, so the two never overlap.
TEST(DaemonControlWidgetTest, ARestartAfterAKillStartsOnceTheOldChildHasEnded) {
  auto tab = ScriptTab("slowterm");
  tab->StartDaemonRequested();
  ASSERT_TRUE(WaitUntilTrue([&] { return CountStartingWith(tab->LogLines(), "up ") == 1; }));
  // This one call both stops the child and brings about the later start; the test makes no second
  // request.
  tab->SetDaemonRunning(false, true, true);
  ASSERT_TRUE(WaitUntilTrue([&] { return tab->IsDaemonRunning(); }));
  const QStringList lines = tab->LogLines();
  const qsizetype exited = lines.indexOf("--- Daemon Exited (exit code 1)");
  ASSERT_GE(exited, 0);
  // The slice begins at the exit report and leaves out the marker of the first start. Finding one
  // marker in it means the new child was started after the old one had ended, and only once.
  EXPECT_EQ(CountStartingWith(lines.mid(exited), "--- Daemon Started at "), 1);
}

// The window's process dying (here: a child process holding a tab) takes its daemons along.
MSGKIT_CHILD_SCENARIO(TabHolderDies) {
  const msgkit::CompleteSetupSystem setup;
  (void)msgkit_test::TestApplication();
  BasicDaemonControlWidget tab(String((ChildScript() + " idle").c_str()), 4, nullptr);
  tab.SetProgramPath(SONAVO_PYTHON3);
  tab.StartDaemonRequested();
  // Returning 1 makes the parent test fail at its exit code check instead of searching for a
  // process id that was never printed.
  if (!WaitUntilTrue([&] { return CountStartingWith(tab.LogLines(), "up ") == 1; })) return 1;
  printf("daemon pid %lld\n", static_cast<long long>(tab.CurrentProcess()->processId()));
  // _exit does not flush stdio buffers, so without this the process id could be lost when output
  // goes to a pipe or file. It also skips the tab's destructor, which leaves the daemon running at
  // that moment.
  fflush(stdout);
  _exit(0);  // no stop: as if it crashed
}

TEST(DaemonControlWidgetTest, DaemonsEndWhenTheWindowProcessDies) {
  const msgkit_test::ChildResult result = msgkit_test::RunChildScenario("TabHolderDies");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const size_t at = result.output.find("daemon pid ");
  ASSERT_NE(at, std::string::npos) << result.output;
  // The 11 is the length of "daemon pid ", so "daemon pid 4321" yields 4321; atoll stops at the
  // line end.
  const pid_t daemon = pid_t(atoll(result.output.c_str() + at + 11));
  // Guards the calls below: kill with process id 0 addresses the test's own process group and
  // would succeed, so the daemon would seem to live on.
  ASSERT_GT(daemon, 0);
  // The daemon is not a child of this process and cannot be waited for, so its existence is polled
  // with signal 0, for 30 seconds at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (kill(daemon, 0) == 0 && std::chrono::steady_clock::now() < deadline) QTest::qWait(20);
  // A nonzero result means that the process id can no longer be signalled, which is the expected
  // end.
  EXPECT_NE(kill(daemon, 0), 0);
}

TEST(DaemonControlWidgetTest, TheDemoBoxRestartsTheMixerWithFakeMetersOnlyWhenConfirmed) {
  (void)msgkit_test::TestApplication();
  msgkit::RavozoDaemonControlWidget tab(String((ChildScript() + " idle").c_str()), nullptr);
  tab.SetProgramPath(SONAVO_PYTHON3);
  tab.StartDaemonRequested();
  {
    // The answerer must exist before the click, because the question is asked while the click is
    // being handled. The block ends its life before the next one, with another answer, takes over.
    const BoxAnswerer cancel(QMessageBox::Cancel);
    tab.DemoBox()->click();
    EXPECT_TRUE(cancel.Last().seen);
    EXPECT_EQ(cancel.Last().title, "System Reset Warning");
  }
  // Refusing puts the box back to unchecked, and the start count below shows that the running
  // child was left alone.
  EXPECT_FALSE(tab.DemoBox()->isChecked());
  EXPECT_EQ(CountStartingWith(tab.LogLines(), "--- Daemon Started at "), 1);
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    tab.DemoBox()->click();
  }
  EXPECT_TRUE(tab.DemoBox()->isChecked());
  // The restart is not finished when the click returns, so the second start marker is waited for.
  ASSERT_TRUE(WaitUntilTrue([&] { return CountStartingWith(tab.LogLines(), "--- Daemon Started at ") == 2; }));
  // The argument line is the last thing a start writes; it shows the extra word added after the
  // tab's own arguments.
  EXPECT_TRUE(tab.LogLines().last().endsWith(" idle fakemeters"));
}

TEST(DaemonControlWidgetTest, SoftwareModulesAreAskedForOnlyInTheirMode) {
  (void)msgkit_test::TestApplication();
  // The first constructor argument returns in the argument list as the number after
  // "fakemodules=".
  msgkit::TactoraDaemonControlWidget tab(7, String("tkd mean"), nullptr);
  QStringList args;
  tab.GetArguments(args);
  EXPECT_EQ(args, QStringList({"tkd", "mean", "fakemodules=7"}));
  tab.ModeBox()->setCurrentIndex(1);
  tab.ConnectModeChanged();  // stopped: no question
  // Emptied so that the comparison sees only what the second call puts in.
  args.clear();
  tab.GetArguments(args);
  EXPECT_EQ(args, QStringList({"tkd", "mean"}));
}

TEST(DaemonControlWidgetTest, PublicModeGoesBeforeTheInstanceKey) {
  (void)msgkit_test::TestApplication();
  // The text mixes a comma, two spaces and a tab as separators. The expected list has four entries
  // and no empty one, so a run of separators counts as a single break.
  BasicDaemonControlWidget withKey(String("cued,nice  port=1\tshmem=Simframe-4"), 2, nullptr);
  BasicDaemonControlWidget withoutKey(String("filewebserve httpport=8480"), -1, nullptr);
  EXPECT_EQ(withKey.BuildStartArguments(), QStringList({"cued", "nice", "port=1", "shmem=Simframe-4"}));
  // The source is a function set after the first check; the same tab then builds a different list
  // without being created anew.
  withKey.SetPublicModeSource([] { return true; });
  withoutKey.SetPublicModeSource([] { return true; });
  EXPECT_EQ(withKey.BuildStartArguments(), QStringList({"cued", "nice", "port=1", "public", "shmem=Simframe-4"}));
  // This tab has no shmem argument to stay ahead of, so "public" simply goes last.
  EXPECT_EQ(withoutKey.BuildStartArguments(), QStringList({"filewebserve", "httpport=8480", "public"}));
}

// A cue server that answers the ping but never sends the project, or that hangs up after
// the request: each operation ends with its error box, and nothing is written.
TEST(DaemonControlWidgetTest, AProjectOperationTheServerLeavesUnansweredEndsInItsErrorBox) {
  (void)msgkit_test::TestApplication();
  const cued_process_test::ScopedRuntimeFolder runtime;  // the operator token of the login
  const msgkit_test::ScopedTemporaryFolder files("sf-tab-projects");
  const QString saved = QString::fromStdString(files.Path() + "/show.quilProject");
  const QString loadable = QString::fromStdString(files.Path() + "/load.quilProject");
  // The smallest project the tab sends: an object tree of one node with data.
  msgkit::Message file(msgkit::kProjectFileCode);
  // The parts are nested from the outside in as project, kids, title and data. The references are
  // put together first, and the finished tree is added to the file message last.
  msgkit::MessageRef project = msgkit::GetMessageFromPool(msgkit::kProjectLoadCode);
  msgkit::MessageRef node = msgkit::GetMessageFromPool();
  msgkit::MessageRef kids = msgkit::GetMessageFromPool();
  ASSERT_EQ(node->AppendMessage("data", msgkit::GetMessageFromPool()), 0);
  ASSERT_EQ(kids->AppendMessage("title", node), 0);
  ASSERT_EQ(project->AppendMessage("kids", kids), 0);
  ASSERT_EQ(file.AppendMessage("project", project), 0);
  ASSERT_EQ(msgkit::SaveMessageToFile(loadable.toLocal8Bit().constData(), file, 9), 0);
  const struct {
    const char* name;
    const char* peerMode;
    bool save;
    const char* box;
  } cases[] = {
      {"SaveAnsweredOnlyByThePong", "pong", true, "There was an error saving the Project"},
      {"SaveCutOffAfterTheRequest", "hangup", true, "There was an error saving the Project"},
      {"LoadCutOffBeforeThePong", "hangup", false, "There was an error loading the Project"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess peer;
    peer.start(SONAVO_PYTHON3, {QString(SONAVO_SOURCE_DIR) + "/tests/simframe/project_peer.py", c.peerMode});
    // Also ends when the script has stopped, so that a script failing at its start is reported at
    // once with its error text and not after the full deadline.
    ASSERT_TRUE(WaitUntilTrue([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }));
    const QByteArray portLine = peer.readLine().trimmed();
    ASSERT_TRUE(portLine.startsWith("PORT ")) << peer.readAllStandardError().toStdString();
    // Drops the five characters of "PORT ", so "PORT 40123" gives 40123. The peer chooses the
    // port, and the tab is then built with it.
    const uint16_t port = uint16_t(portLine.mid(5).toUInt());

    msgkit::CuedDaemonControlWidget tab(String((ChildScript() + " idle").c_str()), port, 1, nullptr);
    tab.SetProgramPath(SONAVO_PYTHON3);
    tab.StartDaemonRequested();
    // In place before the operation starts, since the error box can appear as soon as events run.
    // It lives to the end of the pass and counts all boxes until then.
    const BoxAnswerer ok(QMessageBox::Ok);
    if (c.save) {
      tab.SaveProject({saved});
    } else {
      tab.LoadProject({loadable});
    }
    // Checked before any events run, so the operation cannot have failed yet and the label must
    // show it under way.
    EXPECT_FALSE(tab.OperationLabel()->text() == "Ready");  // sent: the operation runs
    ASSERT_TRUE(WaitUntilTrue([&] { return ok.Last().seen; }));
    EXPECT_EQ(ok.Last().title, "Simframe Error");
    EXPECT_EQ(ok.Last().text, c.box);
    EXPECT_EQ(ok.Count(), 1);
    // After the error the tab must be usable again: the label is back to "Ready" and saving is
    // enabled.
    EXPECT_EQ(tab.OperationLabel()->text(), "Ready");
    EXPECT_TRUE(tab.SaveButton()->isEnabled());
    // The save path must stay free even after a failed save, so not even a partial file may be
    // left there.
    EXPECT_FALSE(QFile::exists(saved));
    // The peer has to end by itself with code 0, which shows that its side of the exchange went as
    // scripted.
    EXPECT_TRUE(WaitUntilTrue([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    tab.StopDaemonRequested();
  }
}

}  // namespace
