// FakeModuleConsoleTest.cpp — software modules with a real console daemon: every type identifies and gets its logic's output, a transport module's GO reaches the mixer (stand-in and real daemon), and the daemon launches a module itself once the frame names its type.
#include "simframe/FakeTransporter.h"

#include "e2e/SimframeInstanceSupport.h"
#include "simframe/FakeEditor.h"
#include "simframe/FakeFaderPack.h"
#include "simframe/FakeMeterModule.h"
#include "simframe/ModuleLayoutTestSupport.h"
#include "support/TKUDPSession.h"
#include "tkd/ConsoleProcessTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kTransporterAddress = 0x0A000105;  // 10.0.1.5
constexpr uint8_t kTransporterType = 2;
constexpr uint8_t kTransporterHost = 5;
constexpr int kConsoleWaitMillis = 20000;

const std::string kRecordingFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
const std::string kOperatorMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";

// The other modules of the test that shows every type, at 10.0.1.11, .12 and .17.
constexpr uint32_t kMeterAddress = 0x0A00010B;
constexpr uint32_t kFaderPackAddress = 0x0A00010C;
constexpr uint32_t kEditorAddress = 0x0A000111;

std::vector<uint16_t> ModulePortsOfTheTests(uint32_t instance) {
  std::vector<uint16_t> ports;
  for (const uint32_t address : {kTransporterAddress, kMeterAddress, kFaderPackAddress, kEditorAddress}) {
    ports.push_back(TKUDPSession::GetModulePort(int32_t(instance), address));
  }
  return ports;
}

// The daemon's NUL-separated argument vector of process `pid`, or empty.
std::vector<std::string> CommandLineOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; std::getline(file, word, '\0');) words.push_back(word);
  return words;
}

// The process whose arguments begin with `words`, or 0.
pid_t FindProcess(const std::vector<std::string>& words) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  for (dirent* entry = readdir(proc); entry != nullptr && found == 0; entry = readdir(proc)) {
    const pid_t pid = pid_t(atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::vector<std::string> command = CommandLineOf(pid);
    if (command.size() >= words.size() && std::equal(words.begin(), words.end(), command.begin())) found = pid;
  }
  closedir(proc);
  return found;
}

// What the descriptors of `pid` point at ("socket:[123]", "pipe:[45]", paths).
std::set<std::string> DescriptorTargets(pid_t pid) {
  std::set<std::string> targets;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return targets;
  for (dirent* entry = readdir(fds); entry != nullptr; entry = readdir(fds)) {
    char target[256];
    const ssize_t n = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
    if (n > 0) targets.insert(std::string(target, size_t(n)));
  }
  closedir(fds);
  return targets;
}

// Ends a module the daemon launched for the test: it outlives the daemon, as a window
// the operator keeps. Found by the arguments the daemon gives it, also when the test
// stopped before it looked.
class LaunchedProcess {
 public:
  explicit LaunchedProcess(std::vector<std::string> words) : words_(std::move(words)) {}
  ~LaunchedProcess() {
    const pid_t pid = pid_ > 0 ? pid_ : FindProcess(words_);
    if (pid > 0) (void)kill(pid, SIGTERM);
  }
  [[nodiscard]] pid_t Find() { return pid_ = FindProcess(words_); }

 private:
  std::vector<std::string> words_;
  pid_t pid_ = 0;
};

// The hub, mixer and cue stand-ins and a console daemon whose software modules belong to
// a reserved instance, so that the transport module's port at 10.0.1.5 is ours.
class FakeModuleConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)msgkit_test::TestApplication();
    ASSERT_NE(reservation_.Instance(), 0u) << "no free instance";
    using frame_link_test::ProcessRun;
    hubPort_ = frame_link_test::ServerPort();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "zebtcpcomd",
                                                                 "port=" + std::to_string(hubPort_), "shmem=" + key_.Text()});
    ASSERT_TRUE(hub_->Started());
    cued_ = std::make_unique<tkd_test::PeerProcess>(
        tkd_test::kDaemonStandIn, std::vector<std::string>{"cued", "--port", std::to_string(frame_link_test::ServerPort())});
    cuedPort_ = cued_->LineAfter("LISTENING ");
    ASSERT_FALSE(cuedPort_.empty()) << cued_->Output();
    if (withMixerDaemon_) {
      ASSERT_NO_FATAL_FAILURE(StartMixerDaemon());
      return;
    }
    mixer_ = std::make_unique<tkd_test::PeerProcess>(
        tkd_test::kDaemonStandIn, std::vector<std::string>{"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
    mixerPort_ = mixer_->LineAfter("LISTENING ");
    ASSERT_FALSE(mixerPort_.empty()) << mixer_->Output();
  }
  // The real mixer daemon on the hub, with a frame that records the frame commands it hears.
  void StartMixerDaemon() {
    // The frame connects once: it must find the hub listening.
    ASSERT_TRUE(frame_link_test::SysexPeer::Connect(hubPort_).IsOpen()) << hub_->Output();
    frame_ = std::make_unique<tkd_test::PeerProcess>(kRecordingFrame,
                                                     std::vector<std::string>{"--port", std::to_string(hubPort_), "--record"});
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output() << hub_->Output();
    const uint16_t port = frame_link_test::ServerPort();
    mixerPort_ = std::to_string(port);
    ravozo_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_), "port=" + mixerPort_,
        "catchsignals", "disableosc", "shmem=" + mixerKey_.Text()});
    ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
  }
  void StartTkd() {
    tkd_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "tkd", "host=127.0.0.1:" + std::to_string(hubPort_),
        "udpport=" + std::to_string(frame_link_test::ServerPort()), "mixerdport=" + mixerPort_,
        "cuedport=" + cuedPort_, "fakemodules=" + std::to_string(reservation_.Instance()), "shmem=" + key_.Text()});
    ASSERT_TRUE(tkd_->Started());
    ASSERT_TRUE(WaitWithEvents([&]() { return tkd_->Count("Control Session") > 0; })) << tkd_->Output();
  }
  void TearDown() override {
    for (frame_link_test::ProcessRun* run : {tkd_.get(), ravozo_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }
  // Waits while this process's module keeps answering the daemon.
  static bool WaitWithEvents(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kConsoleWaitMillis);
  }
  // One console sysex (hex) through the hub, as a frame sends it.
  void Frame(const std::string& sysex) {
    frame_link_test::ProcessRun frame({"/usr/bin/python3", tkd_test::kFrameLinkClient, "--port",
                                       std::to_string(hubPort_), "--type", "13", "--send", sysex});
    (void)frame.Finish();
  }
  // The frame names a module of `type` at 10.0.1.`host` (type-2 data for that logic),
  // until the daemon, which may still be registering, has its sessions to the stand-ins.
  void NameModule(uint8_t type, uint8_t host) {
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
      Frame(tkd_test::ModuleDataSysex(type, host, 2, std::vector<uint8_t>(25, 0)));
      // The mixer daemon says nothing of its clients: the cue stand-in shows the sessions went out.
      reached = WaitWithEvents(
          [&]() { return (!mixer_ || mixer_->Count("CONNECTED\n") > 0) && cued_->Count("CONNECTED\n") > 0; });
    }
    ASSERT_TRUE(reached) << tkd_->Output();
  }
  void NameTheTransporter() { NameModule(kTransporterType, kTransporterHost); }

  bool withMixerDaemon_ = false;
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance(&ModulePortsOfTheTests);
  zebcpxd_test::ScopedInstanceKey key_{"Fm"};
  zebcpxd_test::ScopedInstanceKey mixerKey_{"Fr"};
  uint16_t hubPort_ = 0;
  std::string mixerPort_;
  std::string cuedPort_;
  std::unique_ptr<frame_link_test::ProcessRun> hub_;
  std::unique_ptr<tkd_test::PeerProcess> mixer_;
  std::unique_ptr<tkd_test::PeerProcess> cued_;
  std::unique_ptr<frame_link_test::ProcessRun> tkd_;
  std::unique_ptr<tkd_test::PeerProcess> frame_;
  std::unique_ptr<frame_link_test::ProcessRun> ravozo_;
};

// The same daemons with the real mixer daemon in place of the mixer stand-in.
class FakeModuleMixerDaemonTest : public FakeModuleConsoleTest {
 protected:
  FakeModuleMixerDaemonTest() { withMixerDaemon_ = true; }
};

// The transport module's window in this process: the daemon connects, lights GO for the
// followed player, and a click on GO reaches the mixer as 'ovt9' for player 0.
TEST_F(FakeModuleConsoleTest, ATransporterGoPressReachesTheMixerAsPlayerGo) {
  FakeTransporter transporter;
  ASSERT_EQ(transporter.SetUpNetworking(uint16_t(reservation_.Instance()), kTransporterAddress, String()), 0);
  transporter.show();
  transporter.activateWindow();
  (void)QTest::qWaitForWindowActive(&transporter);
  QEvent deactivate(QEvent::WindowDeactivate);  // the activation is long past: clicks go through
  QApplication::sendEvent(&transporter, &deactivate);
  ASSERT_NO_FATAL_FAILURE(StartTkd());
  Frame("1f7e323f070000000000");  // no debounce: the test presses faster than a hand
  ASSERT_NO_FATAL_FAILURE(NameTheTransporter());
  ASSERT_TRUE(WaitWithEvents([&]() { return transporter.IsConnected(); })) << tkd_->Output();

  // Players 0-3, frames 0-1; player 0 plays list 7 with entry 3 standing by.
  ASSERT_TRUE(WaitWithEvents([&]() { return mixer_->Count("-115,-95,0,0,0,0,0,0") > 0; })) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("config 4 2"));
  ASSERT_TRUE(WaitWithEvents([&]() { return mixer_->Count("-107,-51,-18,-47,0,0,0,0") > 0; })) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("value -107,-51,-18,-47,0 7"));
  ASSERT_TRUE(mixer_->Order("value -107,-50,-17,-46,0 3"));
  auto* go = module_layout_test::ControlAt<FakeLCDButtonWidget>(transporter, 3600);
  ASSERT_NE(go, nullptr);
  // LED 0xCC: green, steady.
  ASSERT_TRUE(WaitWithEvents([&]() { return go->GetCurrentColor() == QColor(100, 250, 100); })) << tkd_->Output();
  EXPECT_FALSE(go->IsBlinking());

  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_TRUE(WaitWithEvents([&]() { return mixer_->Count("PLAYER ovt9 player=0 delta=-\n") > 0; }))
      << mixer_->Output() << tkd_->Output();
}

// With the real mixer daemon: once an operator's configuration gives it four players and
// player 0 plays list 7, the daemon's logic follows that list, and a click on GO reaches
// the mixer daemon as 'ovt9', which the frame hears as go for player 0 on every card.
TEST_F(FakeModuleMixerDaemonTest, ATransporterGoPressReachesTheMixerDaemonAndTheFrame) {
  FakeTransporter transporter;
  ASSERT_EQ(transporter.SetUpNetworking(uint16_t(reservation_.Instance()), kTransporterAddress, String()), 0);
  transporter.show();
  transporter.activateWindow();
  (void)QTest::qWaitForWindowActive(&transporter);
  QEvent deactivate(QEvent::WindowDeactivate);  // the activation is long past: clicks go through
  QApplication::sendEvent(&transporter, &deactivate);
  tkd_test::PeerProcess operatorEditor(kOperatorMixerClient, {"players", mixerPort_, "4", "7"});
  ASSERT_TRUE(operatorEditor.WaitFor("READY playing\n")) << operatorEditor.Output() << ravozo_->Output();
  ASSERT_NO_FATAL_FAILURE(StartTkd());
  Frame("1f7e323f070000000000");  // no debounce: the test presses faster than a hand
  ASSERT_NO_FATAL_FAILURE(NameTheTransporter());
  ASSERT_TRUE(WaitWithEvents([&]() { return transporter.IsConnected(); })) << tkd_->Output();

  // GO takes presses only while the logic follows a list, which needs the daemon's player state.
  auto* go = module_layout_test::ControlAt<FakeLCDButtonWidget>(transporter, 3600);
  ASSERT_NE(go, nullptr);
  // Its LED then turns from dark to 0xCC, green.
  ASSERT_TRUE(WaitWithEvents([&]() { return go->GetCurrentColor() == QColor(100, 250, 100); }))
      << tkd_->Output() << ravozo_->Output();
  ASSERT_EQ(frame_->Count("HEARD 11 3F 50"), 0) << frame_->Output();
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_TRUE(WaitWithEvents([&]() { return frame_->Count("HEARD 11 3F 50 00\n") > 0; }))
      << frame_->Output() << ravozo_->Output() << tkd_->Output();
}

// No module listens at 10.0.1.5: once the frame names the type, the daemon launches
// "simframe faketk" for it, which listens on the instance's port for that address, holds
// none of the daemon's descriptors, and answers the daemon, which goes live with it.
TEST_F(FakeModuleConsoleTest, TheDaemonLaunchesTheModuleTheFrameNames) {
  // What the daemon runs: the program, the role, the address, the instance and the type.
  LaunchedProcess module({frame_link_test::SimframePath(), "faketk", "ip=10.0.1.5",
                          "id=" + std::to_string(reservation_.Instance()), "type=transporter"});
  ASSERT_NO_FATAL_FAILURE(StartTkd());
  ASSERT_NO_FATAL_FAILURE(NameTheTransporter());
  ASSERT_TRUE(WaitWithEvents([&]() { return tkd_->Count("Auto-Launched Virtual Tactora module") > 0; }))
      << tkd_->Output();
  pid_t pid = 0;
  ASSERT_TRUE(WaitWithEvents([&]() { return (pid = module.Find()) > 0; })) << tkd_->Output();
  const std::string port = std::to_string(TKUDPSession::GetModulePort(int32_t(reservation_.Instance()), kTransporterAddress));
  ASSERT_TRUE(WaitWithEvents([&]() { return tkd_->Count("listening on port " + port) > 0; })) << tkd_->Output();

  // The daemon's sockets and pipes are its own: the module shares none of them.
  const std::set<std::string> daemon = DescriptorTargets(tkd_->Pid());
  ASSERT_FALSE(daemon.empty());
  for (const std::string& target : DescriptorTargets(pid)) {
    if (target.rfind("socket:", 0) == 0) EXPECT_EQ(daemon.count(target), 0u) << target;
  }
  // The daemon reaches it on that port.
  EXPECT_TRUE(WaitWithEvents([&]() { return tkd_->Count("to [127.0.0.1:" + port + "] connected.") > 0; }))
      << tkd_->Output();
}

// Every type in one daemon: each window is found at its address, identifies itself, and
// its type's logic writes to controls of the window's own ids.
TEST_F(FakeModuleConsoleTest, EveryModuleTypeIdentifiesAndGetsItsLogicsOutput) {
  FakeFaderPack faders;
  FakeMeterModule meters;
  FakeTransporter transporter;
  FakeEditor editor;
  struct Case {
    const char* name;
    FakeModule* module;
    uint32_t address;
    uint8_t type;
    std::function<bool()> logicWrote;
  };
  const Case kCases[] = {
      {"FaderPack", &faders, kFaderPackAddress, 0,
       [&]() {
         // Strip 9's fader (1025, the second bank) gets a position.
         auto* fader = module_layout_test::ControlAt<FakeFaderWidget>(faders, FakeFaderPack::FaderId(9));
         return fader != nullptr && fader->GetRawValue().GetType() == kValueTypeInt32;
       }},
      // Without a mixer configuration the meter logic writes nothing it could show.
      {"Meter", &meters, kMeterAddress, 1, [&]() { return meters.IsConnected(); }},
      {"Transporter", &transporter, kTransporterAddress, 2,
       [&]() {
         // STOP, the first of the LCD row, shows its picture.
         auto* stop = module_layout_test::ControlAt<FakeLCDButtonWidget>(transporter, 3596);
         return stop != nullptr && stop->IsShowingPicture();
       }},
      {"Editor", &editor, kEditorAddress, 3,
       [&]() {
         // The main selection's LCD shows the system's picture.
         auto* main = module_layout_test::ControlAt<FakeLCDButtonWidget>(editor, 0x1305);
         return main != nullptr && main->IsShowingPicture();
       }},
  };
  for (const Case& row : kCases) {
    ASSERT_EQ(row.module->SetUpNetworking(uint16_t(reservation_.Instance()), row.address, String()), 0) << row.name;
    row.module->show();
  }
  ASSERT_NO_FATAL_FAILURE(StartTkd());
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_NO_FATAL_FAILURE(NameModule(row.type, uint8_t(row.address & 0xFF)));
    EXPECT_TRUE(WaitWithEvents([&]() { return row.module->IsConnected(); })) << tkd_->Output();
    EXPECT_TRUE(WaitWithEvents(row.logicWrote)) << tkd_->Output();
  }
  // Nothing was launched: each module was there to be found.
  EXPECT_EQ(tkd_->Count("Auto-Launched"), 0) << tkd_->Output();
}

}  // namespace
}  // namespace msgkit
