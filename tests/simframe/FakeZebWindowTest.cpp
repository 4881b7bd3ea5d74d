// FakeZebWindowTest.cpp — the server window in process on a free instance with its real daemons: tabs and command lines, status and memory lines, the public switch, projects, closing and settings.
#include "simframe/FakeZebWindow.h"

#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Rect.h"
#include "simframe/CuedDaemonControlWidget.h"
#include "simframe/DaemonControlWidget.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "simframe/SimframeWindowMain.h"
#include "simframe/WindowTestSupport.h"
#include "simframe/ZebTCPComdDaemonControlWidget.h"
#include "platform/PrivateFolder.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "zebcpxd/InstanceReadyMarker.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using msgkit::CuedDaemonControlWidget;
using msgkit::DaemonControlWidget;
using msgkit::FakeZebWindow;
using msgkit::String;
using msgkit::ZebTCPComdDaemonControlWidget;
using msgkit_test::WaitUntilTrue;
using simframe_window_test::BoxAnswerer;

// The local address a TCP listener on `port` is bound to ("127.0.0.1", "0.0.0.0"), from
// /proc/net/tcp; empty when nothing listens there.
std::string ListenerAddress(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state != "0A") continue;  // LISTEN
    const size_t colon = local.find(':');
    if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
    in_addr address{};
    address.s_addr = uint32_t(std::stoul(local.substr(0, colon), nullptr, 16));
    return inet_ntoa(address);
  }
  return "";
}

// Runs a program to its end; its exit code (-1 when it could not run or timed out).
int RunPeer(const QString& program, const QStringList& args, QByteArray* output = nullptr) {
  QProcess peer;
  peer.start(program, args);
  if (!peer.waitForFinished(60000)) return -1;
  if (output != nullptr) *output = peer.readAllStandardOutput();
  return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
}

// A TCP listener on 127.0.0.1 that never accepts: to a probe it looks like a running daemon.
class IdleListener {
 public:
  explicit IdleListener(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    const int one = 1;
    (void)setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    open_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd_, 4) == 0;
  }
  ~IdleListener() {
    if (fd_ >= 0) close(fd_);
  }
  IdleListener(const IdleListener&) = delete;
  IdleListener& operator=(const IdleListener&) = delete;
  [[nodiscard]] bool IsOpen() const { return open_; }

 private:
  int fd_;
  bool open_ = false;
};

class FakeZebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)msgkit_test::TestApplication();
    ASSERT_NE(reservation_.Instance(), 0u);
    instance_ = reservation_.Instance();
    ports_ = msgkit::PortsForInstance(instance_);
  }
  void TearDown() override {
    if (window_ == nullptr) return;
    window_->ShutDownNow();
    (void)WaitUntilTrue([this] { return AllStopped(); });
    window_.reset();
  }
  void OpenWindow() {
    window_.reset(msgkit::MakeSimframeWindow("Simframe", instance_,
                                             String(simframe_window_test::SimframeProgram().c_str()), String("Simframe")));
    window_->show();
  }
  // The cue server has said that the simulator holds its project: every daemon answers.
  bool WaitUntilReady() {
    const String marker = msgkit::InstanceReadyMarkerPath(instance_);
    return WaitUntilTrue([&] { return msgkit::ReadInstanceReadyMarker(marker) != 0; });
  }
  bool AllStopped() const {
    for (DaemonControlWidget* tab : window_->Tabs()) {
      if (tab->IsDaemonRunning() || tab->HasZombies()) return false;
    }
    return true;
  }
  CuedDaemonControlWidget* ProjectTab() const { return static_cast<CuedDaemonControlWidget*>(window_->Tabs()[0]); }
  ZebTCPComdDaemonControlWidget* LinkTab() const {
    return static_cast<ZebTCPComdDaemonControlWidget*>(window_->Tabs()[3]);
  }

  cued_process_test::ScopedRuntimeFolder runtime_;
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance();
  uint32_t instance_ = 0;
  msgkit::InstancePorts ports_;
  std::unique_ptr<FakeZebWindow> window_;
};

TEST_F(FakeZebWindowTest, RunsEveryDaemonOfTheInstanceAndStopsThemAtTheClose) {
  OpenWindow();
  QStringList titles;
  for (int i = 0; i < window_->TabWidget()->count(); ++i) titles << window_->TabWidget()->tabText(i);
  EXPECT_EQ(titles, QStringList({"Project Database", "Mixer Control", "DSP Simulator", "HSB Simulator", "Tactora",
                                 "Web Server"}));
  EXPECT_EQ(window_->StatusLabel()->text(), "Status: 5 of 6 Daemons Running");
  EXPECT_EQ(window_->windowTitle(), "Simframe (PRIVATE)");

  const QString key = QString("shmem=Simframe-%1").arg(instance_);
  auto port = [](uint16_t p) { return QString::number(p); };
  const QString link = "host=127.0.0.1:" + port(ports_.frameLink);
  struct Case {
    int tab;
    QString args;
  };
  // The words startall runs each role with, and the instance's key: a web server without
  // the key looked for the hub of instance 0.
  const Case cases[] = {
      {0, "cued nice " + link + " ravozo=127.0.0.1:" + port(ports_.ravozo) + " port=" + port(ports_.cued) +
              " httpport=" + port(ports_.cuedHtmlLog) + " discoveryport=" + port(ports_.cued) + " " + key},
      {1, "ravozo mean " + link + " port=" + port(ports_.ravozo) + " oscport=" + port(ports_.osc) +
              " udpport=" + port(ports_.udp) + " cuedport=" + port(ports_.cued) + " " + key},
      {2, "zarudoduvo mean " + link + " " + key},
      {3, "zebtcpcomd mean master port=" + port(ports_.frameLink) + " " + key},
      {5, "filewebserve nice httpport=" + port(ports_.webServer) + " " + key},
  };
  for (const Case& c : cases) {
    const QStringList lines = window_->Tabs()[size_t(c.tab)]->LogLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "--- Args: " + c.args);
  }
  EXPECT_FALSE(window_->Tabs()[4]->IsDaemonRunning());

  // Each answers: the cue server (which has the simulator's word through the hub), the
  // mixer daemon, the web server.
  ASSERT_TRUE(WaitUntilReady());
  const QString peer = QString(SONAVO_SOURCE_DIR) + "/tests/cued/cued_client.py";
  EXPECT_EQ(RunPeer(SONAVO_PYTHON3, {peer, "ping", port(ports_.cued)}), 0);
  QByteArray page;
  EXPECT_EQ(RunPeer("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}",
                             "http://127.0.0.1:" + port(ports_.webServer) + "/status?2,5"}, &page), 0);
  EXPECT_EQ(page, "200");
  EXPECT_EQ(ListenerAddress(ports_.webServer), "127.0.0.1");
  for (const char* status : {"/status?all", "/smallstatus"}) {
    SCOPED_TRACE(status);
    ASSERT_EQ(RunPeer("curl", {"-s", "http://127.0.0.1:" + port(ports_.webServer) + status}, &page), 0);
    EXPECT_FALSE(page.contains("couldn't connect to zebtcpcomd")) << page.toStdString();
  }

  window_->DetailsBox()->setChecked(true);
  const QRegularExpression ram(
      "^RAM Usage: zarudoduvo:\\d+\\.\\dM, tkd:\\d+\\.\\dM, cued:\\d+\\.\\dM, ravozo:\\d+\\.\\dM, "
      "zebtcpcomd:\\d+\\.\\dM  Total: \\d+\\.\\dM$");
  ASSERT_TRUE(WaitUntilTrue([&] { return ram.match(window_->statusBar()->currentMessage()).hasMatch(); }))
      << window_->statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(window_->StatusLabel()->text().startsWith("Status: 5 of 6 Daemons Running   ("));

  // A launch marker starts the stopped console daemon.
  LinkTab()->AppendOutput(QString("^!LaunchCookie!^"));
  EXPECT_EQ(window_->StatusLabel()->text().left(30), "Status: All Daemons Running   ");
  QStringList tkd = window_->Tabs()[4]->LogLines();
  EXPECT_TRUE(tkd.last().endsWith(" fakemodules=" + QString::number(instance_)));

  // No GUI client: the close asks nothing and stops everything.
  window_->close();
  ASSERT_TRUE(WaitUntilTrue([&] { return AllStopped(); }));
  EXPECT_FALSE(window_->isVisible());
  for (DaemonControlWidget* tab : window_->Tabs()) {
    EXPECT_TRUE(tab->LogLines().filter(QRegularExpression("^--- Daemon (Exited|Killed) \\(exit code")).size() == 1)
        << tab->LogLines().join("\n").toStdString();
  }
}

// A port of the instance answering means another copy runs: the launch is asked about
// (Help explains, then asks again), and a cancel ends the program with exit code 5.
TEST_F(FakeZebWindowTest, ALaunchBesideARunningInstanceIsAskedAboutAndCancelledWithExitCodeFive) {
  {
    const BoxAnswerer cancel(QMessageBox::Cancel);
    EXPECT_EQ(msgkit::CheckForRunningInstance("Simframe", instance_), 0);  // nothing answers: no question
    EXPECT_EQ(cancel.Count(), 0);
  }
  const IdleListener cued(ports_.cued);
  ASSERT_TRUE(cued.IsOpen());
  {
    const BoxAnswerer answers(QStringList({"Help", "Okay", "Cancel"}));
    EXPECT_EQ(msgkit::CheckForRunningInstance("Simframe", instance_), 5);
    ASSERT_EQ(answers.All().size(), 3);
    EXPECT_EQ(answers.All()[0].title, "Simframe warning");
    EXPECT_TRUE(answers.All()[0].text.startsWith(
        QString("It appears that an instance of Simframe with ID %1 is already running on your system!").arg(instance_)))
        << answers.All()[0].text.toStdString();
    EXPECT_EQ(answers.All()[1].title, "Simframe info");
    EXPECT_EQ(answers.All()[2].title, "Simframe warning");
  }
  {
    const BoxAnswerer launch(QStringList({"Launch Simframe anyway"}));
    EXPECT_EQ(msgkit::CheckForRunningInstance("Simframe", instance_), 0);
    EXPECT_EQ(launch.Count(), 1);
  }
}

// A frame link client's reset-and-relaunch: the hub kills the master daemons and, two
// seconds later, prints the launch marker; the window then starts every stopped daemon,
// the console daemon among them, and the marker never shows in the log.
TEST_F(FakeZebWindowTest, TheHubsLaunchMarkerStartsEveryStoppedDaemon) {
  OpenWindow();
  ASSERT_TRUE(WaitUntilReady());
  DaemonControlWidget* tkd = window_->Tabs()[4];
  ASSERT_FALSE(tkd->IsDaemonRunning());
  auto starts = [](DaemonControlWidget* tab) { return tab->LogLines().filter(QRegularExpression("^--- Daemon Started at ")).size(); };
  ASSERT_EQ(starts(ProjectTab()), 1);

  EXPECT_EQ(RunPeer(SONAVO_PYTHON3, {QString(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py", "--port",
                                     QString::number(ports_.frameLink), "--type", "1", "--send", "1f7e303f0e"}),
            0);
  ASSERT_TRUE(WaitUntilTrue([&] { return tkd->IsDaemonRunning(); })) << LinkTab()->LogLines().join("\n").toStdString();
  EXPECT_TRUE(tkd->LogLines().filter("--- Args: ").last().endsWith(" fakemodules=" + QString::number(instance_)));
  ASSERT_TRUE(WaitUntilTrue([&] { return starts(ProjectTab()) == 2 && ProjectTab()->IsDaemonRunning(); }))
      << ProjectTab()->LogLines().join("\n").toStdString();
  EXPECT_TRUE(window_->StatusLabel()->text().startsWith("Status: All Daemons Running"));
  EXPECT_TRUE(LinkTab()->LogLines().filter("LaunchCookie").isEmpty()) << LinkTab()->LogLines().join("\n").toStdString();
  EXPECT_EQ(starts(LinkTab()), 1);  // the hub itself ran on
}

TEST_F(FakeZebWindowTest, ThePublicSwitchRestartsTheDaemonsWithPublic) {
  OpenWindow();
  ASSERT_TRUE(WaitUntilReady());
  ASSERT_EQ(ListenerAddress(ports_.webServer), "127.0.0.1");
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    LinkTab()->RemoteBox()->click();
    EXPECT_EQ(yes.Last().title, "System Reset Warning");
  }
  EXPECT_EQ(window_->windowTitle(), "Simframe (PUBLIC)");
  ASSERT_TRUE(WaitUntilTrue([&] { return ListenerAddress(ports_.webServer) == "0.0.0.0"; }));
  for (DaemonControlWidget* tab : window_->Tabs()) {
    if (tab->GetDaemonKind() == 3) continue;  // never started
    ASSERT_TRUE(WaitUntilTrue([&] { return tab->IsDaemonRunning() && tab->IsRunningPublic(); }));
    EXPECT_TRUE(tab->LogLines().filter("--- Args: ").last().contains(" public")) << tab->LogLines().last().toStdString();
  }
  // The saved mode holds from the first start of the next window.
  window_->ShutDownNow();
  ASSERT_TRUE(WaitUntilTrue([&] { return AllStopped(); }));
  window_.reset();
  OpenWindow();
  EXPECT_TRUE(window_->IsPublic());
  EXPECT_TRUE(window_->Tabs()[0]->LogLines()[1].endsWith(" public shmem=Simframe-" + QString::number(instance_)));
  EXPECT_EQ(window_->windowTitle(), "Simframe (PUBLIC)");
}

TEST_F(FakeZebWindowTest, ProjectsAreSavedToFilesAndOpenedFromThem) {
  OpenWindow();
  ASSERT_TRUE(WaitUntilReady());
  CuedDaemonControlWidget* tab = ProjectTab();
  EXPECT_EQ(tab->OperationLabel()->text(), "Ready");
  msgkit_test::ScopedTemporaryFolder files("sf-projects");
  const QString base = QString::fromStdString(files.Path() + "/show");
  const QString saved = base + ".quilProject";
  {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->SaveProject({base});
    EXPECT_TRUE(tab->OperationLabel()->text().startsWith("Saving Project"));
    EXPECT_FALSE(tab->SaveButton()->isEnabled());
    EXPECT_TRUE(tab->CancelButton()->isEnabled());
    ASSERT_TRUE(WaitUntilTrue([&] { return tab->OperationLabel()->text() == "Ready"; }));
    EXPECT_FALSE(ok.Last().seen) << ok.Last().text.toStdString();
  }
  msgkit::Message file;
  ASSERT_EQ(msgkit::LoadMessageFromFile(saved.toLocal8Bit().constData(), file), 0);
  EXPECT_EQ(file.what, msgkit::kProjectFileCode);
  msgkit::MessageRef project;
  ASSERT_EQ(file.ReadMessage("project", project), 0);
  EXPECT_EQ(project->what, msgkit::kProjectLoadCode);

  {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->LoadProject({saved});
    EXPECT_TRUE(tab->OperationLabel()->text().startsWith("Loading Project"));
    ASSERT_TRUE(WaitUntilTrue([&] { return tab->OperationLabel()->text() == "Ready"; }));
    EXPECT_FALSE(ok.Last().seen) << ok.Last().text.toStdString();
  }

  // Outside files: not a project, or not a message at all.
  msgkit::Message other(0x61626364);
  const QString notProject = QString::fromStdString(files.Path() + "/other.quilProject");
  ASSERT_EQ(msgkit::SaveMessageToFile(notProject.toLocal8Bit().constData(), other, 9), 0);
  const QString garbage = QString::fromStdString(files.Path() + "/garbage.quilProject");
  std::ofstream(garbage.toStdString()) << "not a message";
  // A project without an object tree: sent, it would have left the server with nothing.
  msgkit::Message treeless(msgkit::kProjectFileCode);
  ASSERT_EQ(treeless.AppendMessage("project", msgkit::GetMessageFromPool(msgkit::kProjectLoadCode)), 0);
  const QString noTree = QString::fromStdString(files.Path() + "/notree.quilProject");
  ASSERT_EQ(msgkit::SaveMessageToFile(noTree.toLocal8Bit().constData(), treeless, 9), 0);
  for (const QString& path : {notProject, garbage, noTree}) {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->LoadProject({path});
    EXPECT_EQ(ok.Last().title, "Simframe Error");
    EXPECT_EQ(ok.Last().text, "Error reading project file " + path);
    EXPECT_EQ(tab->OperationLabel()->text(), "Ready");
  }

  {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->SaveProject({base + "2"});
    tab->CancelButton()->click();
    EXPECT_EQ(tab->OperationLabel()->text(), "Ready");
    QTest::qWait(300);
    EXPECT_FALSE(ok.Last().seen);
  }

  // Policies that deny loading and saving hold for clients, not for the operator's window.
  QByteArray verdict;
  ASSERT_EQ(RunPeer(SONAVO_PYTHON3, {QString(SONAVO_SOURCE_DIR) + "/tests/simframe/window_clients.py", "deny_project",
                                     QString::number(ports_.cued)}, &verdict), 0);
  EXPECT_EQ(verdict.trimmed(), "REFUSED");
  {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->SaveProject({base + "4"});
    ASSERT_TRUE(WaitUntilTrue([&] { return tab->OperationLabel()->text() == "Ready"; }));
    EXPECT_FALSE(ok.Last().seen) << ok.Last().text.toStdString();
    tab->LoadProject({base + "4.quilProject"});
    ASSERT_TRUE(WaitUntilTrue([&] { return tab->OperationLabel()->text() == "Ready"; }));
    EXPECT_FALSE(ok.Last().seen) << ok.Last().text.toStdString();
  }
  EXPECT_TRUE(QFile::exists(base + "4.quilProject"));

  // An unusable operator token: the tab says so and sends nothing.
  char folder[4096];
  ASSERT_EQ(platform::PrivateInstanceFolder(instance_, folder, sizeof(folder)), 0);
  ASSERT_EQ(chmod((std::string(folder) + "/operator.token").c_str(), 0644), 0);
  {
    const BoxAnswerer ok(QMessageBox::Ok);
    tab->SaveProject({base + "3"});
    EXPECT_TRUE(ok.Last().text.contains("operator token of instance " + QString::number(instance_)))
        << ok.Last().text.toStdString();
    EXPECT_EQ(tab->OperationLabel()->text(), "Ready");
  }
  EXPECT_FALSE(QFile::exists(base + "3.quilProject"));

  // With the daemon stopped both buttons are off and the label is empty.
  tab->StopDaemonRequested();
  EXPECT_FALSE(tab->OpenButton()->isEnabled());
  EXPECT_FALSE(tab->SaveButton()->isEnabled());
  EXPECT_TRUE(tab->OperationLabel()->text().isEmpty());
}

TEST_F(FakeZebWindowTest, TheCloseAsksWhileClientsAreConnectedAndSettingsComeBack) {
  OpenWindow();
  ASSERT_TRUE(WaitUntilReady());
  QProcess clients;
  clients.start(SONAVO_PYTHON3, {QString(SONAVO_SOURCE_DIR) + "/tests/simframe/window_clients.py", "one_unsaved",
                                 QString::number(ports_.cued)});
  ASSERT_TRUE(WaitUntilTrue([&] {
    return clients.canReadLine() || clients.state() == QProcess::NotRunning;
  }));
  ASSERT_EQ(clients.readLine().trimmed(), "READY") << clients.readAllStandardError().toStdString();

  window_->DetailsBox()->setChecked(true);
  window_->TabWidget()->setCurrentIndex(2);
  QTest::qWait(50);
  {
    const BoxAnswerer cancel(QMessageBox::Cancel);
    window_->close();
    ASSERT_TRUE(WaitUntilTrue([&] { return cancel.Last().seen; }));
    EXPECT_EQ(cancel.Last().title, "Simframe Warning");
    EXPECT_TRUE(cancel.Last().text.startsWith(
        "There is a currently connected client that hasn't saved the latest database changes!"))
        << cancel.Last().text.toStdString() << clients.readAllStandardError().toStdString();
  }
  EXPECT_FALSE(window_->IsClosing());
  EXPECT_TRUE(window_->StatusLabel()->text().startsWith("Status: 5 of 6 Daemons Running"));
  for (DaemonControlWidget* tab : window_->Tabs()) EXPECT_EQ(tab->IsDaemonRunning(), tab->GetDaemonKind() != 3);
  {
    const BoxAnswerer yes(QMessageBox::Yes);
    window_->close();  // asks afresh
    ASSERT_TRUE(WaitUntilTrue([&] { return yes.Last().seen; }));
    EXPECT_TRUE(yes.Last().text.startsWith("There is a currently connected client that hasn't saved")) << yes.Last().text.toStdString();
    ASSERT_TRUE(WaitUntilTrue([&] { return AllStopped(); }));
  }
  clients.closeWriteChannel();
  clients.waitForFinished(10000);
  const int width = window_->width();
  window_.reset();

  msgkit::Message settings;
  ASSERT_EQ(msgkit::LoadMessageFromRegistry("simframe", settings), 0);
  int32_t savedWidth = 0, tab = 0;
  bool details = false;
  ASSERT_EQ(settings.ReadInt32("width", savedWidth), 0);
  ASSERT_EQ(settings.ReadInt32("tab", tab), 0);
  ASSERT_EQ(settings.ReadBool("details", details), 0);
  EXPECT_EQ(savedWidth, width);
  EXPECT_EQ(tab, 2);
  EXPECT_TRUE(details);
  EXPECT_EQ(settings.CountFieldItems("pane"), 6u);
  FakeZebWindow again("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
  EXPECT_TRUE(again.DetailsBox()->isChecked());
}

TEST_F(FakeZebWindowTest, ShownDetailsKeepTheWindowWithinTheScreen) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  struct Row {
    const char* name;
    QSize remembered;  // empty: the first details pane
    QPoint at;         // where the window stands before the details show, from the free area's corner
  };
  const Row rows[] = {
      {"a size remembered on a larger screen", QSize(available.width() * 3, available.height() * 3), QPoint(0, 0)},
      {"the first details pane near the far corner", QSize(),
       QPoint(available.width() - 120, available.height() - 60)},
      {"a fitting size placed past the bottom", available.size() / 2, QPoint(10, available.height() - 30)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit::Message settings;
    if (!row.remembered.isEmpty()) {
      ASSERT_EQ(settings.AppendInt32("width", row.remembered.width()), 0);
      ASSERT_EQ(settings.AppendInt32("height", row.remembered.height()), 0);
      ASSERT_EQ(settings.AppendInt32("tab", 0), 0);
      ASSERT_EQ(settings.AppendBool("details", false), 0);
    }
    ASSERT_EQ(msgkit::SaveMessageToRegistry("simframe", settings), 0);
    window_.reset(msgkit::MakeSimframeWindow("Simframe", instance_, String("/bin/false"), String("Simframe")));
    window_->move(available.topLeft() + row.at);
    window_->show();
    window_->DetailsBox()->setChecked(true);
    ASSERT_TRUE(WaitUntilTrue([&] { return window_->statusBar()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(available.contains(window_->frameGeometry()))
        << window_->frameGeometry().x() << "," << window_->frameGeometry().y() << " "
        << window_->frameGeometry().width() << "x" << window_->frameGeometry().height();
    ASSERT_TRUE(WaitUntilTrue([this] { return AllStopped(); }));
    window_->ShutDownNow();
    window_.reset();
  }
}

// The window role takes the program's style: in the operator's dark scheme the unchecked
// "Show Details" box still stands out of the window (it had no visible outline).
TEST_F(FakeZebWindowTest, TheDetailsBoxStandsOutInTheDarkScheme) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const zebcpxd_test::ScopedInstanceKey areas(msgkit::InstanceKey(instance_).Cstr());
  msgkit::Message prefs;
  ASSERT_EQ(prefs.AppendBool("dark_enabled", true), 0);
  ASSERT_EQ(msgkit::SaveMessageToRegistry("prefs", prefs), 0);
  const QString style = QApplication::style()->name();
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));  // a new application's own
  msgkit::ApplySimframeWindowLook(qApp);
  {
    FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
    window.show();
    QCheckBox* box = window.DetailsBox();
    ASSERT_FALSE(box->isChecked());
    const QImage image = box->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ASSERT_FALSE(indicator.isEmpty());
    const QColor ground = box->palette().color(QPalette::Window);
    double best = 1.0;  // the strongest contrast along the indicator's middle row: its edge
    const int y = indicator.center().y() * image.height() / box->height();
    for (int x = indicator.left(); x <= indicator.right(); ++x) {
      best = std::max(best, msgkit_test::ContrastRatio(image.pixelColor(x * image.width() / box->width(), y), ground));
    }
    EXPECT_GE(best, 3.0);
  }
  msgkit::ApplyColorScheme(false);
  QApplication::setStyle(QStyleFactory::create(style));
}

// A window manager frames a window some time after it is shown: a resize in between sends
// the saved frame corner as the client's and the title bar comes up above the screen. The
// remembered details size is the window's before its first showing.
TEST_F(FakeZebWindowTest, RememberedDetailsSizeHoldsBeforeTheFirstShowing) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const zebcpxd_test::ScopedInstanceKey areas(msgkit::InstanceKey(instance_).Cstr());
  const QSize remembered(640, 420);
  msgkit::Message settings;
  ASSERT_EQ(settings.AppendInt32("width", remembered.width()), 0);
  ASSERT_EQ(settings.AppendInt32("height", remembered.height()), 0);
  ASSERT_EQ(settings.AppendInt32("tab", 0), 0);
  ASSERT_EQ(settings.AppendBool("details", true), 0);
  ASSERT_EQ(msgkit::SaveMessageToRegistry("simframe", settings), 0);

  // The size the window has as it is shown.
  struct ShowSpy : QObject {
    QSize atShow;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Show) atShow = static_cast<QWidget*>(watched)->size();
      return false;
    }
  } spy;
  FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
  window.installEventFilter(&spy);
  window.show();
  EXPECT_EQ(spy.atShow, remembered);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.size(), remembered);  // nothing resizes it after the showing
}

// Once hidden, a window manager hands the client back at its frame's corner, so the window's
// position moves by the title bar: the saved place is the one the window had while shown.
TEST_F(FakeZebWindowTest, TheSavedPlaceIsWhereTheWindowWasShown) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const zebcpxd_test::ScopedInstanceKey areas(msgkit::InstanceKey(instance_).Cstr());
  const QPoint shown = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(60, 40);
  {
    FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
    window.move(shown);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.ShutDownNow();
    window.move(shown + QPoint(1, 20));  // what the window manager does as the window goes
  }
  msgkit::Message settings;
  ASSERT_EQ(msgkit::LoadMessageFromRegistry("simframe", settings), 0);
  msgkit::Rect saved;
  ASSERT_EQ(settings.ReadRect("geometry", 0, saved), 0);
  EXPECT_EQ(QPoint(int(saved.Left()), int(saved.Top())), shown);
}

// A place saved on a larger screen can leave the window's first row past the edge of this
// one, "Show Details" out of reach: the strip comes up within the screen; a place on the
// screen is kept.
TEST_F(FakeZebWindowTest, TheSavedPlaceComesUpWithinTheScreen) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const zebcpxd_test::ScopedInstanceKey areas(msgkit::InstanceKey(instance_).Cstr());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QPoint saved;  // the frame's corner, from the free area's
    bool kept;
  } kCases[] = {
      {"past the bottom edge", QPoint(100, area.height() - 12), false},
      {"past the right edge", QPoint(area.width() - 40, 100), false},
      {"on the screen", QPoint(100, 100), true},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const QPoint corner = area.topLeft() + row.saved;
    msgkit::Message settings;
    ASSERT_EQ(settings.AppendRect("geometry", msgkit::Rect(float(corner.x()), float(corner.y()), float(corner.x() + 313),
                                                           float(corner.y() + 30))),
              0);
    ASSERT_EQ(settings.AppendInt32("width", 900), 0);
    ASSERT_EQ(settings.AppendInt32("height", 560), 0);
    ASSERT_EQ(settings.AppendInt32("tab", 0), 0);
    ASSERT_EQ(settings.AppendBool("details", false), 0);
    ASSERT_EQ(msgkit::SaveMessageToRegistry("simframe", settings), 0);
    FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The frame's size is known once the window is framed: it fits again then.
    EXPECT_TRUE(WaitUntilTrue([&] { return area.contains(window.frameGeometry()); }))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " " << window.frameGeometry().width()
        << "x" << window.frameGeometry().height();
    if (row.kept) EXPECT_EQ(window.frameGeometry().topLeft(), corner);
    window.ShutDownNow();
  }
}

constexpr uint32_t kUsageAreaBytes = 4 + 4 * 6;  // the total, then one word per daemon kind
constexpr size_t kMixerSlotOffset = 8;

// Another holder of the instance's usage area lock, as a daemon stopped (SIGSTOP) while
// it opens or removes the area would be: a thread keeps the lock until told to let go,
// 20 s at most (a fail-safe, so a waiting window ends the test instead of hanging it).
class UsageAreaLockHolder {
 public:
  UsageAreaLockHolder(const std::string& key, uint32_t mixerBytes) {
    thread_ = std::thread([this, key, mixerBytes] {
      msgkit::SharedMemoryArea area;
      if (area.Open(key.c_str(), kUsageAreaBytes, true) != 0) return;
      memcpy(area.AreaPointer() + kMixerSlotOffset, &mixerBytes, sizeof(mixerBytes));
      std::unique_lock<std::mutex> lock(mutex_);
      held_ = true;
      changed_.notify_all();
      heldToTheEnd_ = !changed_.wait_for(lock, std::chrono::seconds(20), [this] { return letGo_; });
    });
  }
  ~UsageAreaLockHolder() { (void)LetGo(); }
  UsageAreaLockHolder(const UsageAreaLockHolder&) = delete;
  UsageAreaLockHolder& operator=(const UsageAreaLockHolder&) = delete;

  [[nodiscard]] bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
  }
  // Lets go; true when the lock was held to the fail-safe's end (someone waited for it).
  [[nodiscard]] bool LetGo() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      letGo_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return heldToTheEnd_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool letGo_ = false;
  bool heldToTheEnd_ = false;
  std::thread thread_;
};

// A daemon stopped while it holds the instance's usage area must not freeze the window:
// the read-out takes no lock, so the words show as they are.
TEST_F(FakeZebWindowTest, TheMemoryReadOutNeverWaitsForTheUsageAreaLock) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const std::string key = msgkit::InstanceKey(instance_).Cstr();
  const zebcpxd_test::ScopedInstanceKey areas(key);
  FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
  window.show();
  ASSERT_TRUE(zebcpxd_test::WriteWords(key, kUsageAreaBytes, kMixerSlotOffset, {2u << 20}));
  window.CheckMemory();
  const QString before = window.statusBar()->currentMessage();
  ASSERT_TRUE(before.contains("ravozo:2.0M")) << before.toStdString();

  UsageAreaLockHolder holder(key, 5u << 20);
  ASSERT_TRUE(holder.WaitHeld()) << "the holder opened nothing";
  window.CheckMemory();
  const QString during = window.statusBar()->currentMessage();
  EXPECT_FALSE(holder.LetGo()) << "the read-out waited for the lock";
  EXPECT_TRUE(during.contains("ravozo:5.0M")) << during.toStdString();
}

// A window opened while the area's lock is held does not wait for it either: the
// read-out opens the area at a later tick.
TEST_F(FakeZebWindowTest, AWindowOpensWhileTheUsageAreaLockIsHeld) {
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("simframe-window", "HOME"), 0);
  const std::string key = msgkit::InstanceKey(instance_).Cstr();
  const zebcpxd_test::ScopedInstanceKey areas(key);
  UsageAreaLockHolder holder(key, 3u << 20);
  ASSERT_TRUE(holder.WaitHeld()) << "the holder opened nothing";
  FakeZebWindow window("Simframe", msgkit::InstanceKey(instance_), String("/bin/false"), instance_);
  window.show();
  window.CheckMemory();
  EXPECT_FALSE(holder.LetGo()) << "the window waited for the lock";
  window.CheckMemory();
  EXPECT_TRUE(window.statusBar()->currentMessage().contains("ravozo:3.0M"))
      << window.statusBar()->currentMessage().toStdString();
}

}  // namespace
