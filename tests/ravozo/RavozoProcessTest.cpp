// RavozoProcessTest.cpp — the mixer daemon as a real process: the frame link hub, a fake frame and mixer clients on loopback.
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/MixerTestSupport.h"
#include "ravozo/OSCSessionTestSupport.h"
#include "support/PeerProcess.h"
#include "support/PythonPeer.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::NowMillis;
using frame_link_test::ProcessRun;
using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;
using msgkit::MessageRef;
using msgkit::test::TestClient;
namespace component = msgkit::component;

const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
const std::string kRestartLine = "ravozo server exited!   Will try to restart in two seconds.";
// A target goes off line 20 s after its last report, found by a sweep every 5 s.
constexpr int64_t kOfflineDeadlineMillis = 45'000;

// Input Level n: frame parameter group 0, parameter 14, index n.
ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress(component::kInput, component::kLevel, n); }
std::string FrameInputLevel(int n) { return "0.14." + std::to_string(n) + ".0"; }

/// The fake frame script as a peer: orders on its standard input, its output gathered.
class FakeFrame : public msgkit_test::PeerProcess {
 public:
  FakeFrame(uint16_t hubPort, const std::vector<std::string>& extra)
      : PeerProcess(kFakeFrame, Arguments(hubPort, extra)) {}

 private:
  static std::vector<std::string> Arguments(uint16_t hubPort, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--port", std::to_string(hubPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

class RavozoProcessTest : public ::testing::Test {
 protected:
  // The hub with the fake frame as its upstream link: the frame hears every target's traffic.
  void StartHubAndFrame(const std::vector<std::string>& frameArgs = {}) {
    std::vector<std::string> args{"--listen"};
    args.insert(args.end(), frameArgs.begin(), frameArgs.end());
    frame_ = std::make_unique<FakeFrame>(framePort_, args);
    ASSERT_TRUE(frame_->Started());
    ASSERT_TRUE(frame_->WaitFor("LISTENING\n")) << frame_->Output();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
        "host=127.0.0.1:" + std::to_string(framePort_), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output();
  }
  void StartRavozo(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args(ravozoPrefix_);
    args.insert(args.end(), {frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
                             "port=" + std::to_string(mixerPort_), "oscport=" + std::to_string(oscPort_),
                             "catchsignals", "shmem=" + key_.Text()});
    args.insert(args.end(), ravozoExtra_.begin(), ravozoExtra_.end());
    args.insert(args.end(), extra.begin(), extra.end());
    ravozo_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(ravozo_->Started());
  }
  // Hub, frame and daemon, the daemon linked to the hub.
  void StartAll(const std::vector<std::string>& frameArgs = {}) {
    StartHubAndFrame(frameArgs);
    StartRavozo();
    ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
  }
  // A mixer client, connecting until the daemon listens.
  std::unique_ptr<TestClient> Client() {
    auto client = std::make_unique<TestClient>();
    const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
    while (!client->Connect(mixerPort_) && NowMillis() < deadline) {
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 50);
    }
    return client;
  }
  // The next "ovr1" holding a set value for `name`; its pairs.
  static std::map<std::string, std::string> WaitForValue(TestClient& client, const std::string& name) {
    for (;;) {
      const MessageRef msg = msgkit::mixtest::ReceiveCode(client, msgkit::kMixerValueUpdatesCode);
      if (!msg) return {};
      std::map<std::string, std::string> pairs = msgkit::mixtest::Pairs(*msg);
      const auto found = pairs.find(name);
      if (found != pairs.end() && found->second != "unset") return pairs;
    }
  }
  static bool Ping(TestClient& client) {
    if (!client.Send(msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("!Pc9")))) return false;
    return bool(msgkit::mixtest::ReceiveCode(client, msgkit::MakeTypeCode("!Pr5")));
  }

  void TearDown() override {
    for (ProcessRun* run : {ravozo_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  zebcpxd_test::ScopedInstanceKey key_{"Rz"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Rh"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  uint16_t framePort_ = frame_link_test::ServerPort();
  uint16_t mixerPort_ = frame_link_test::ServerPort();
  uint16_t oscPort_ = frame_link_test::ServerPort();  // never the shared default
  std::vector<std::string> ravozoPrefix_;  // words before the program (a working folder)
  std::vector<std::string> ravozoExtra_;   // options of every start
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<FakeFrame> frame_;
  std::unique_ptr<ProcessRun> ravozo_;  // declared last: ended first
};

// The arrival times of the frame's status polls for `device`, in seconds of the fake
// frame's own monotonic clock.
std::vector<double> PollArrivals(const std::string& output, int device) {
  std::vector<double> arrivals;
  const std::string tag = "POLLAT " + std::to_string(device) + " ";
  for (size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1)) {
    arrivals.push_back(strtod(output.c_str() + at + tag.size(), nullptr));
  }
  return arrivals;
}

TEST_F(RavozoProcessTest, RegistersClearsSubscriptionsAndPollsEveryFiveSeconds) {
  StartAll();
  EXPECT_TRUE(frame_->WaitFor("CLEAR 63\n")) << frame_->Output();
  EXPECT_TRUE(ravozo_->WaitForOutput("is now using boot ID 1056.")) << ravozo_->Output();
  EXPECT_TRUE(ravozo_->WaitForOutput("is now online+")) << ravozo_->Output();
  // The poll repeats once more right after the configuration, then every 5 s: after the
  // configuration, wait for three more polls and measure their spacing where they arrive.
  ASSERT_TRUE(frame_->WaitFor("CONFIGSTART\n")) << frame_->Output();
  const int before = frame_->Count("POLLAT 63 ");
  ASSERT_TRUE(frame_->WaitFor("POLLAT 63 ", before + 3, std::chrono::milliseconds(40'000))) << frame_->Output();
  const std::vector<double> arrivals = PollArrivals(frame_->Output(), 63);
  ASSERT_GE(arrivals.size(), 3u);
  for (size_t i = arrivals.size() - 2; i < arrivals.size(); ++i) {
    SCOPED_TRACE("gap before poll " + std::to_string(i));
    const double gap = arrivals[i] - arrivals[i - 1];
    EXPECT_GE(gap, 4.5) << frame_->Output();
    EXPECT_LE(gap, 6.0) << frame_->Output();
  }
}

TEST_F(RavozoProcessTest, ATargetThatStopsAnsweringGoesOffline) {
  StartAll();
  ASSERT_TRUE(ravozo_->WaitForOutput("is now online+", 3)) << ravozo_->Output();
  ASSERT_TRUE(frame_->Order("silence 1"));
  const int64_t deadline = NowMillis() + kOfflineDeadlineMillis;
  while (NowMillis() < deadline && ravozo_->Count("is now OFFLINE") == 0) {
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 100);
  }
  EXPECT_EQ(ravozo_->Count("is now OFFLINE"), 1) << ravozo_->Output();
}

TEST_F(RavozoProcessTest, ConfigurationGoesToAFrameThatComesOnline) {
  StartAll();
  // The configuration goes to the new targets some seconds after their first report.
  EXPECT_TRUE(frame_->WaitFor("CONFIGSTART\n")) << frame_->Output() << ravozo_->Output();
}

TEST_F(RavozoProcessTest, SubscriptionsReachTheFrameAndItsReportsReachTheClient) {
  // Frame fader positions and the levels in dB that the fader taper gives for them:
  // +10 dB at 1000, 0 dB at 760, -36.67 dB at 200 (x = 80: -10 - 32/1.2), -50 dB at 100
  // (x = 90: -40 - 6/0.6), and -90 dB at 0.
  const struct {
    int input;
    int position;
    const char* level;
  } kReports[] = {{3, 100, "-50.00"}, {4, 200, "-36.67"}, {5, 760, "0.00"}, {6, 1000, "10.00"}, {7, 0, "-90.00"}};
  StartAll();
  std::unique_ptr<TestClient> client = Client();
  ASSERT_TRUE(client->Send(msgkit::mixtest::Request(
      msgkit::kMixerSubscribeCode, {InputLevel(3), InputLevel(4), InputLevel(5), InputLevel(6), InputLevel(7)})));
  // No routing table: the frame's cue and automation engine (target 56) reports them.
  ASSERT_TRUE(frame_->WaitFor("SUB 56 " + FrameInputLevel(3))) << frame_->Output();

  // One report of all the values reaches the client as one update holding them all.
  std::string report = "report";
  for (const auto& row : kReports) report += " " + FrameInputLevel(row.input) + "=" + std::to_string(row.position);
  ASSERT_TRUE(frame_->Order(report));
  const auto pairs = WaitForValue(*client, "L3");
  for (const auto& row : kReports) {
    const std::string name = "L" + std::to_string(row.input);
    SCOPED_TRACE(name);
    ASSERT_EQ(pairs.count(name), 1u) << ravozo_->Output();
    EXPECT_EQ(pairs.find(name)->second, row.level);
  }
}

TEST_F(RavozoProcessTest, AnIndependentPythonClientSubscribesHearsOneReportAndSets) {
  StartAll();
  ASSERT_TRUE(Ping(*Client()));  // the daemon listens
  msgkit_test::PythonPeer client(kMixerClient, "frame_daemon", mixerPort_);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY subscribed")) << client.Output() << ravozo_->Output();
  ASSERT_TRUE(frame_->WaitFor("SUB 56 " + FrameInputLevel(3))) << frame_->Output() << ravozo_->Output();
  ASSERT_TRUE(frame_->Order("report " + FrameInputLevel(3) + "=100 " + FrameInputLevel(4) + "=200"));
  ASSERT_TRUE(client.Continue());
  EXPECT_EQ(client.Finish(), 0) << client.Output() << ravozo_->Output();
  EXPECT_TRUE(frame_->WaitFor("SET 63 " + FrameInputLevel(2) + "=")) << frame_->Output();
}

TEST_F(RavozoProcessTest, ClientSetsBecomeValueCommandsAndReachOtherClients) {
  StartAll({"--echo"});
  std::unique_ptr<TestClient> watcher = Client();
  std::unique_ptr<TestClient> fader = Client();
  ASSERT_TRUE(watcher->Send(msgkit::mixtest::Request(msgkit::kMixerSubscribeCode, {InputLevel(5)})));
  ASSERT_TRUE(Ping(*watcher));
  ASSERT_TRUE(fader->Send(
      msgkit::mixtest::Request(msgkit::kMixerSetValuesCode, {InputLevel(5)}, {ControlPointValue(0.5f)})));
  EXPECT_TRUE(frame_->WaitFor("SET 63 " + FrameInputLevel(5) + "=")) << frame_->Output() << ravozo_->Output();
  EXPECT_TRUE(frame_->WaitFor("SETEND 63\n")) << frame_->Output();
  EXPECT_EQ(WaitForValue(*watcher, "L5").count("L5"), 1u) << ravozo_->Output();
}

TEST_F(RavozoProcessTest, AKeyedRequestIsAnsweredOnceAfterEveryReply) {
  StartAll();
  ASSERT_TRUE(frame_->Order("store " + FrameInputLevel(7) + "=100"));
  std::unique_ptr<TestClient> client = Client();
  MessageRef request = msgkit::mixtest::Request(msgkit::kMixerKeyedRequestCode, {InputLevel(7), InputLevel(9)});
  ASSERT_EQ(request->AppendString(msgkit::kMixerKeyField, msgkit::String("levels")), 0);
  ASSERT_TRUE(client->Send(request));
  ASSERT_TRUE(frame_->WaitFor("REQ ")) << frame_->Output() << ravozo_->Output();
  const MessageRef reply = msgkit::mixtest::ReceiveCode(*client, msgkit::kMixerKeyedValuesCode);
  ASSERT_TRUE(reply) << ravozo_->Output();
  const auto pairs = msgkit::mixtest::Pairs(*reply);
  EXPECT_EQ(pairs.count("L7"), 1u);
  EXPECT_EQ(pairs.count("L9"), 1u);
}

TEST_F(RavozoProcessTest, CueReportsGoOnlyToClientsThatAskedForThem) {
  StartAll({"--dsp", "56"});
  ASSERT_TRUE(ravozo_->WaitForOutput("is now online+")) << ravozo_->Output();
  std::unique_ptr<TestClient> listening = Client();
  std::unique_ptr<TestClient> deaf = Client();
  ASSERT_TRUE(listening->Send(msgkit::ObtainMessageFromPool(msgkit::kMixerRecallNoticesOnCode)));
  ASSERT_TRUE(Ping(*listening));
  ASSERT_TRUE(frame_->Order("cue 56 7 127"));

  const MessageRef cues = msgkit::mixtest::ReceiveCode(*listening, msgkit::kMixerCuesRecalledCode);
  ASSERT_TRUE(cues) << ravozo_->Output();
  int32_t cueId = 0;
  int8_t player = 0;
  EXPECT_EQ(cues->ReadInt32("cueids", 0, cueId), 0);
  EXPECT_EQ(cues->ReadInt8("clplayerid", 0, player), 0);
  EXPECT_EQ(cueId, 7);
  EXPECT_EQ(player, -1);  // 127: no player

  // The other client's next answer comes with no cue report before it.
  std::vector<MessageRef> before;
  ASSERT_TRUE(deaf->Send(msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("!Pc9"))));
  ASSERT_TRUE(msgkit::mixtest::ReceiveCode(*deaf, msgkit::MakeTypeCode("!Pr5"), &before));
  for (const MessageRef& msg : before) EXPECT_NE(msg->what, msgkit::kMixerCuesRecalledCode);
}

TEST_F(RavozoProcessTest, ALostHubEndsThePassAndTheDaemonComesBackWithIt) {
  StartAll();
  std::unique_ptr<TestClient> client = Client();
  ASSERT_TRUE(Ping(*client));

  ASSERT_EQ(hub_->Signal(SIGTERM), 0);
  EXPECT_EQ(hub_->Finish(), 0);
  EXPECT_TRUE(ravozo_->WaitForOutput("Lost connection to zebtcpcomd!")) << ravozo_->Output();
  EXPECT_TRUE(ravozo_->WaitForOutput(kRestartLine)) << ravozo_->Output();
  EXPECT_TRUE(client->WaitForClose());  // every client goes with the old server

  // The hub returns on its port; the daemon reconnects and serves clients again.
  StartHubAndFrame();
  EXPECT_TRUE(ravozo_->WaitForOutput("Connected!", 2)) << ravozo_->Output();
  std::unique_ptr<TestClient> again = Client();
  ASSERT_TRUE(Ping(*again));
  ASSERT_TRUE(again->Send(msgkit::mixtest::Request(msgkit::kMixerSubscribeCode, {InputLevel(2)})));
  EXPECT_TRUE(frame_->WaitFor("SUB 56 " + FrameInputLevel(2))) << frame_->Output();
}

TEST_F(RavozoProcessTest, StartsWithTheHubDownAndServesOnceItIsUp) {
  StartRavozo();
  ASSERT_TRUE(ravozo_->WaitForOutput(kRestartLine, 2)) << ravozo_->Output();  // retried at least once
  StartHubAndFrame();
  ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
  std::unique_ptr<TestClient> client = Client();
  EXPECT_TRUE(Ping(*client));
}

TEST_F(RavozoProcessTest, ControlCEndsTheDaemonWithoutARestart) {
  StartAll();
  std::unique_ptr<TestClient> client = Client();
  ASSERT_TRUE(Ping(*client));
  ASSERT_EQ(ravozo_->Signal(SIGINT), 0);
  EXPECT_EQ(ravozo_->Finish(), 0);
  EXPECT_EQ(ravozo_->Count(kRestartLine), 0) << ravozo_->Output();
  EXPECT_EQ(ravozo_->Count("ravozo exiting."), 1) << ravozo_->Output();
}

TEST_F(RavozoProcessTest, AllowedClientRecheckDropsPeersTheTableNoLongerLists) {
  StartAll();
  std::unique_ptr<TestClient> first = Client();
  std::unique_ptr<TestClient> second = Client();
  ASSERT_TRUE(Ping(*first));
  ASSERT_TRUE(Ping(*second));
  // The table now lists one other machine only (no loopback entry): both clients lose
  // their right, the daemon's own link to the hub stays.
  // (The second entry, 0, matches nothing.)
  ASSERT_TRUE(zebcpxd_test::WriteWords(key_.Area("_allowedips"), 8, 0, {0x0A000007, 0}));
  ASSERT_TRUE(second->Send(msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("ovtT"))));
  EXPECT_TRUE(first->WaitForClose());
  EXPECT_TRUE(second->WaitForClose());
  EXPECT_TRUE(ravozo_->WaitForOutput("is no longer an allowed client")) << ravozo_->Output();
  // A client admitted by the table still gets in after the re-check: the server runs on.
  ASSERT_TRUE(zebcpxd_test::WriteWords(key_.Area("_allowedips"), 8, 4, {0x7F000001}));
  std::unique_ptr<TestClient> third = Client();
  EXPECT_TRUE(Ping(*third));
  EXPECT_EQ(ravozo_->Count("Lost connection to zebtcpcomd!"), 0) << ravozo_->Output();
  EXPECT_EQ(ravozo_->Count(kRestartLine), 0) << ravozo_->Output();
}

// ---- OSC ----

// Runs an OSC tool of liblo (oscsend, oscdump); its exit code.
int RunLibloTool(const std::vector<std::string>& args) {
  ProcessRun run(args);
  if (!run.Started()) return -1;
  return run.Finish();
}

// The names in `folder`, without "." and "..".
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

bool HaveLibloTools() { return access("/usr/bin/oscsend", X_OK) == 0; }

const osc_session_test::Bytes kUnsubscribedNotice = osc_session_test::Packet("/got").S("unsubscribed").Build();

// The next datagram addressed to `address` that the peer receives within the deadline;
// empty when none came. Others are passed over: a late /pong of the start-up pings, and
// the notice that follows it to a peer without subscriptions, may still be on their way.
osc_session_test::Bytes ReceiveMessage(const osc_session_test::UDPPeer& peer, const std::string& address) {
  const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
  while (NowMillis() < deadline) {
    for (osc_session_test::Bytes& datagram : peer.Take()) {
      if (osc_session_test::StringAt(datagram, 0) == address &&
          (address != "/got" || datagram != kUnsubscribedNotice)) {
        return std::move(datagram);
      }
    }
    pollfd none{-1, 0, 0};
    (void)poll(&none, 0, 20);
  }
  return {};
}

class RavozoOSCProcessTest : public RavozoProcessTest {
 protected:
  // Hub, frame and daemon with both OSC services up. Another program on this shared
  // machine may take the OSC port between our probe and the daemon's bind: the daemon
  // then says so and runs on, and we start it again on another port.
  void StartAllWithOSC(osc_session_test::UDPPeer& peer) {
    StartHubAndFrame();
    for (int attempt = 0; attempt < 3; ++attempt) {
      StartRavozo();
      ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
      ASSERT_TRUE(SendUntil(peer, osc_session_test::Packet("/ping").Build(),
                            [&] { return !peer.Take().empty() || ravozo_->Count("Couldn't set up OSC") > 0; }))
          << ravozo_->Output();
      if (ravozo_->Count("Couldn't set up OSC") == 0) return;
      ravozo_.reset();
      oscPort_ = frame_link_test::ServerPort();
    }
    FAIL() << "the OSC port was taken three times";
  }
  // Sends `packet` until `done` holds (the OSC port opens after the link is up).
  template <class Done>
  bool SendUntil(const osc_session_test::UDPPeer& peer, const osc_session_test::Bytes& packet, Done done) {
    const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
    while (NowMillis() < deadline) {
      peer.SendTo(oscPort_, packet);
      for (int i = 0; i < 10; ++i) {
        if (done()) return true;
        pollfd none{-1, 0, 0};
        (void)poll(&none, 0, 20);
      }
    }
    return done();
  }
};

TEST_F(RavozoOSCProcessTest, LibloPeersReachTheMethodsOverUdpAndTcp) {
  if (!HaveLibloTools()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
  osc_session_test::UDPPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartAllWithOSC(peer));
  const std::string port = std::to_string(oscPort_);
  ASSERT_EQ(RunLibloTool({"/usr/bin/oscsend", "osc.udp://127.0.0.1:" + port, "/log", "s", "udp hello"}), 0);
  EXPECT_TRUE(ravozo_->WaitForOutput("udp hello")) << ravozo_->Output();
  ASSERT_EQ(RunLibloTool({"/usr/bin/oscsend", "osc.tcp://127.0.0.1:" + port, "/log", "s", "tcp hello"}), 0);
  EXPECT_TRUE(ravozo_->WaitForOutput("tcp hello")) << ravozo_->Output();
  ASSERT_EQ(RunLibloTool({"/usr/bin/oscsend", "osc.udp://127.0.0.1:" + port, "/go", "i", "3"}), 0);
  EXPECT_TRUE(frame_->WaitFor(" 80 [03]")) << frame_->Output();
}

TEST_F(RavozoOSCProcessTest, ALogFloodFromOneSenderIsCutToAFewLinesWithACountAndTheFileStaysBounded) {
  char pattern[] = "/tmp/ravozo-logflood-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ravozoPrefix_ = {"/usr/bin/env", "-C", folder};
  constexpr size_t kFileLimit = 8192;
  ravozoExtra_ = {"log=info", "maxlogfilebytes=" + std::to_string(kFileLimit)};
  osc_session_test::UDPPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartAllWithOSC(peer));
  constexpr int kFlood = 2000;
  for (int i = 0; i < kFlood; ++i) peer.SendTo(oscPort_, osc_session_test::Packet("/log").S("flood line " + std::to_string(i)).Build());
  // The count of what was dropped comes with the sender's first line of a later second.
  ASSERT_TRUE(SendUntil(peer, osc_session_test::Packet("/log").S("after the flood").Build(),
                        [&] { return ravozo_->Count("further OSC /log lines from 127.0.0.1 ") > 0; }))
      << ravozo_->Output();
  EXPECT_LE(ravozo_->Count("flood line "), 40) << "at most 10 lines a second";
  EXPECT_TRUE(ravozo_->WaitForOutput("were dropped")) << ravozo_->Output();
  // Every log file of the daemon stays within its limit (and the one older copy).
  size_t files = 0;
  for (const std::string& name : ListFolder(folder)) {
    ++files;
    struct stat info {};
    ASSERT_EQ(stat((folder + "/" + name).c_str(), &info), 0) << name;
    EXPECT_LE(size_t(info.st_size), kFileLimit + 2048) << name;
  }
  EXPECT_GE(files, 1u);
  ravozo_.reset();
  (void)system(("rm -rf '" + folder + "'").c_str());
}

// Every sender is a local program: opening many sockets, or sending from many loopback
// addresses, must not multiply the lines a /log flood writes.
TEST_F(RavozoOSCProcessTest, ALogFloodFromManySocketsOrAddressesIsHeldToTheCeiling) {
  osc_session_test::UDPPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartAllWithOSC(peer));
  struct Row {
    const char* name;
    int sockets;
    bool distinctAddresses;  // 127.0.0.2 upwards, else all 127.0.0.1
  };
  const Row rows[] = {{"one socket", 1, false}, {"sockets", 256, false}, {"addresses", 64, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with fresh one-second windows, so what it may write is its own.
    pollfd pause{-1, 0, 0};
    (void)poll(&pause, 0, 1100);
    std::vector<std::unique_ptr<osc_session_test::UDPPeer>> senders;
    for (int i = 0; i < row.sockets; ++i) {
      senders.push_back(std::make_unique<osc_session_test::UDPPeer>(row.distinctAddresses ? 0x7F000002 + i : 0x7F000001));
    }
    constexpr int kFlood = 2000;
    const std::string text = std::string("flood of ") + row.name + " ";
    for (int i = 0; i < kFlood; ++i) {
      senders[size_t(i) % senders.size()]->SendTo(oscPort_, osc_session_test::Packet("/log").S(text + std::to_string(i)).Build());
      if (i % 100 == 99) {
        pollfd none{-1, 0, 0};
        (void)poll(&none, 0, 5);  // within the daemon's receive buffer
      }
    }
    // The answer to a ping that follows the flood comes once every datagram before it is read.
    ASSERT_TRUE(SendUntil(peer, osc_session_test::Packet("/ping").Build(), [&] { return !peer.Take().empty(); }));
    // 20 lines a second in all, and the flood took at most a few seconds.
    EXPECT_LE(ravozo_->Count(text), 60) << ravozo_->Output();
    EXPECT_GE(ravozo_->Count(text), 1);
  }
}

TEST_F(RavozoOSCProcessTest, LibloFramesTcpPacketsWithTheirLength) {
  if (!HaveLibloTools()) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
  // What oscsend writes on a stream: the 4-byte big-endian length, then the packet.
  const uint16_t port = frame_link_test::ServerPort();
  const platform::UniqueDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  ASSERT_EQ(bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener.Get(), 1), 0);
  ProcessRun sender({"/usr/bin/oscsend", "osc.tcp://127.0.0.1:" + std::to_string(port), "/ping"});
  const platform::UniqueDescriptor connection(accept(listener.Get(), nullptr, nullptr));
  ASSERT_GE(connection.Get(), 0);
  osc_session_test::Bytes received;
  uint8_t buffer[256];
  for (ssize_t got; (got = recv(connection.Get(), buffer, sizeof(buffer), 0)) > 0;) {
    received.insert(received.end(), buffer, buffer + got);
  }
  EXPECT_EQ(sender.Finish(), 0);
  EXPECT_EQ(received, (osc_session_test::Bytes{0x00, 0x00, 0x00, 0x0C, '/', 'p', 'i', 'n', 'g', 0, 0, 0, ',', 0, 0, 0}));
}

TEST_F(RavozoOSCProcessTest, GetIsAnsweredFromTheFrameWithItsRequestTag) {
  osc_session_test::UDPPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartAllWithOSC(peer));
  ASSERT_TRUE(frame_->Order("store " + FrameInputLevel(7) + "=100"));
  const struct {
    osc_session_test::Bytes packet;
    std::string tag;
  } kCases[] = {
      {osc_session_test::Packet("/get").A(osc_session_test::LevelBlob(7)).Build(), "req-0"},
      {osc_session_test::Packet("/get").A(osc_session_test::LevelBlob(7)).S("mine").Build(), "mine"},
      {osc_session_test::Packet("/get").A(osc_session_test::LevelBlob(7)).Build(), "req-1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    peer.SendTo(oscPort_, c.packet);
    const osc_session_test::Bytes got = ReceiveMessage(peer, "/got");
    ASSERT_FALSE(got.empty()) << ravozo_->Output();
    const std::string tags = osc_session_test::StringAt(got, 8);
    EXPECT_EQ(tags.substr(0, 3), ",sb");
    EXPECT_EQ(osc_session_test::StringAt(got, 8 + (tags.size() + 4) / 4 * 4), c.tag);
  }
}

// A UDP controller's subscriptions go with the daemon; the restarted daemon answers the
// controller's next /ping with the "unsubscribed" notice, and its /subscribe works again.
TEST_F(RavozoOSCProcessTest, AfterARestartAControllerIsToldToSubscribeAgain) {
  osc_session_test::UDPPeer peer;
  ASSERT_NO_FATAL_FAILURE(StartAllWithOSC(peer));
  const osc_session_test::Bytes subscribe =
      osc_session_test::Packet("/subscribe").A(osc_session_test::LevelBlob(7)).Build();
  const osc_session_test::Bytes ping = osc_session_test::Packet("/ping").S("keepalive").Build();
  // Subscribed: a report reaches it, and a /ping brings its /pong and nothing else.
  const std::string subscribed = "SUB 56 " + FrameInputLevel(7);
  peer.SendTo(oscPort_, subscribe);
  ASSERT_TRUE(frame_->WaitFor(subscribed)) << frame_->Output();
  ASSERT_TRUE(frame_->Order("report " + FrameInputLevel(7) + "=100"));
  ASSERT_FALSE(ReceiveMessage(peer, "/got").empty()) << ravozo_->Output();
  (void)peer.Take();
  peer.SendTo(oscPort_, ping);
  ASSERT_FALSE(ReceiveMessage(peer, "/pong").empty());
  bool told = false;
  for (const osc_session_test::Bytes& datagram : peer.Take()) told = told || datagram == kUnsubscribedNotice;
  EXPECT_FALSE(told);

  ravozo_.reset();
  StartRavozo();
  ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
  ASSERT_TRUE(SendUntil(peer, ping, [&] {
    for (const osc_session_test::Bytes& datagram : peer.Take()) told = told || datagram == kUnsubscribedNotice;
    return told;
  })) << ravozo_->Output();
  const int before = frame_->Count(subscribed);
  peer.SendTo(oscPort_, subscribe);
  ASSERT_TRUE(frame_->WaitFor(subscribed, before + 1)) << frame_->Output();
  ASSERT_TRUE(frame_->Order("report " + FrameInputLevel(7) + "=90"));
  EXPECT_FALSE(ReceiveMessage(peer, "/got").empty()) << ravozo_->Output();
}

TEST_F(RavozoOSCProcessTest, ADisabledOrTakenOSCPortLeavesTheDaemonRunning) {
  StartHubAndFrame();
  {
    // Taken: both OSC services say so, the mixer port still serves.
    const platform::UniqueDescriptor tcp(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const platform::UniqueDescriptor udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(oscPort_);
    ASSERT_EQ(bind(tcp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(tcp.Get(), 1), 0);
    ASSERT_EQ(bind(udp.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    StartRavozo();
    EXPECT_TRUE(ravozo_->WaitForOutput("Couldn't set up OSC UDP session!")) << ravozo_->Output();
    EXPECT_TRUE(ravozo_->WaitForOutput("Couldn't set up OSC TCP session factory!")) << ravozo_->Output();
    EXPECT_TRUE(Ping(*Client())) << ravozo_->Output();
    ravozo_.reset();
  }
  // Disabled: nothing is opened and nothing is said about it.
  StartRavozo({"disableosc"});
  EXPECT_TRUE(Ping(*Client())) << ravozo_->Output();
  EXPECT_EQ(ravozo_->Count("Couldn't set up OSC"), 0) << ravozo_->Output();
  const platform::UniqueDescriptor probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(oscPort_);
  EXPECT_NE(connect(probe.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
}

}  // namespace
