// SimframeShowTest.cpp — a whole Simframe instance started as a user does ("simframe startall"), driven by svdo and curl, through faults.
#include "msgkit/util/String.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"
#include "e2e/SimframeInstanceSupport.h"
#include "support/EngineDocumentCounts.h"
#include "support/OscDump.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/TKUDPSession.h"
#include "tkd/ConsoleProcessTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace simframe_show_test {

using frame_link_test::NowMillis;
using frame_link_test::ProcessRun;

constexpr int64_t kReconnectMillis = 5'000;
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
const std::string kCuedClient = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/cued_client.py";
const std::string kShowClient = std::string(SONAVO_SOURCE_DIR) + "/tests/e2e/show_client.py";
// The status page of every frame; an on-line simulator answers with its own block.
constexpr const char* kSimulatorOnLine = "<b>Data for zarudoduvo:</b>";
// The daemons that register in the instance's table, by kind.
constexpr int32_t kRegisteredKinds[] = {msgkit::kDaemonKindZebtcpcomd, msgkit::kDaemonKindZarudoduvo,
                                        msgkit::kDaemonKindRavozo, msgkit::kDaemonKindTkd, msgkit::kDaemonKindCued};

std::string SvdoPath() { return frame_link_test::BuildFolder() + "/bin/svdo"; }

// Output and exit code of one run of a tool to its end.
std::string RunTool(const std::vector<std::string>& args, int* exitCode,
                    int64_t waitMillis = frame_link_test::kDeadlineMillis) {
  ProcessRun run(args);
  *exitCode = run.Finish(waitMillis);
  return run.Output();
}

// Does process `pid` hold an established TCP connection to loopback `port`? Read from
// /proc: the connections' socket inodes, then the process's descriptors.
bool LinkedTo(pid_t pid, uint16_t port) {
  std::vector<std::string> sockets;
  if (FILE* table = fopen("/proc/net/tcp", "r")) {
    char wanted[32];
    snprintf(wanted, sizeof(wanted), "0100007F:%04X", unsigned(port));
    char line[512];
    while (fgets(line, sizeof(line), table) != nullptr) {
      char remote[64] = {}, state[8] = {}, inode[32] = {};
      if (sscanf(line, " %*s %*s %63s %7s %*s %*s %*s %*s %*s %31s", remote, state, inode) == 3 &&
          strcmp(remote, wanted) == 0 && strcmp(state, "01") == 0) {
        sockets.push_back(std::string("socket:[") + inode + "]");
      }
    }
    fclose(table);
  }
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return false;
  bool linked = false;
  while (dirent* entry = readdir(fds)) {
    char target[64] = {};
    const std::string path = folder + "/" + entry->d_name;
    if (readlink(path.c_str(), target, sizeof(target) - 1) <= 0) continue;
    for (const std::string& socket : sockets) linked = linked || socket == target;
  }
  closedir(fds);
  return linked;
}

// Writes `bytes` to a TCP port and closes; false when nothing listens there.
bool WriteStream(uint16_t port, const std::vector<uint8_t>& bytes) {
  frame_link_test::SysexPeer peer = frame_link_test::SysexPeer::Connect(port);
  if (!peer.IsOpen()) return false;
  return peer.SendRaw(bytes);
}

void SendDatagrams(uint16_t port, const std::vector<uint8_t>& bytes, size_t datagramBytes) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (size_t at = 0; at < bytes.size(); at += datagramBytes) {
    const size_t length = std::min(datagramBytes, bytes.size() - at);
    (void)sendto(fd, bytes.data() + at, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  }
  close(fd);
}

// An OSC message of string arguments only, as the OSC encoding pads them.
std::vector<uint8_t> OscStrings(const std::string& address, const std::vector<std::string>& arguments) {
  std::vector<uint8_t> out;
  const auto pad = [&out](const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.resize(out.size() + 4 - text.size() % 4, 0);
  };
  pad(address);
  pad("," + std::string(arguments.size(), 's'));
  for (const std::string& argument : arguments) pad(argument);
  return out;
}

/// A UDP socket of our own on loopback that asks the mixer daemon's OSC port and hands
/// every answer to oscdump, so liblo's decoder, not ours, reads what the daemon sent.
class OscAsker {
 public:
  explicit OscAsker(uint16_t oscPort) : oscPort_(oscPort) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0) (void)bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof(local));
  }
  ~OscAsker() {
    if (fd_ >= 0) close(fd_);
  }
  OscAsker(const OscAsker&) = delete;
  OscAsker& operator=(const OscAsker&) = delete;

  void Send(const std::vector<uint8_t>& packet) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(oscPort_);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
  /// Relays the datagrams that come to oscdump until one holds `text` (empty: any) or
  /// `waitMillis` pass; whether one did.
  bool RelayUntilHolding(msgkit_test::OscDump& dump, const std::string& text, int waitMillis) const {
    const int64_t until = NowMillis() + waitMillis;
    for (int64_t left = waitMillis; left > 0; left = until - NowMillis()) {
      pollfd entry{fd_, POLLIN, 0};
      if (poll(&entry, 1, int(left)) <= 0) break;
      uint8_t datagram[4096];
      const ssize_t got = recv(fd_, datagram, sizeof(datagram), 0);
      if (got <= 0) break;
      dump.Send(std::vector<uint8_t>(datagram, datagram + got));
      if (std::string_view(reinterpret_cast<const char*>(datagram), size_t(got)).find(text) != std::string_view::npos) {
        return true;
      }
    }
    return false;
  }

 private:
  int fd_ = -1;
  uint16_t oscPort_;
};

/// One Simframe instance on a free instance number, started by "simframe startall" in a
/// private runtime folder, and stopped with "simframe stopall" at the end whatever
/// the test did to its daemons.
class SimframeShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.Path().empty());
    reservation_ = simframe_instance::ReserveFreeInstance();
    instance_ = reservation_.Instance();
    ASSERT_NE(instance_, 0u) << "no instance has all its ports free";
    key_ = "Simframe-" + std::to_string(instance_);
    ports_ = msgkit::PortsForInstance(instance_);
    Log("startall " + key_);
    int code = -1;
    const std::string output = RunTool({frame_link_test::SimframePath(), "startall", "shmem=" + key_}, &code,
                                       frame_link_test::kStartallDeadlineMillis);
    ASSERT_EQ(code, 0) << output;
    ASSERT_TRUE(WaitForAllRegistered()) << output;
    ASSERT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
  }
  void TearDown() override {
    int code = -1;
    for (int attempt = 0; attempt < 3 && AnyRegistered(); ++attempt) {
      (void)RunTool({frame_link_test::SimframePath(), "stopall", "shmem=" + key_}, &code);
    }
    (void)RunTool({frame_link_test::SimframePath(), "stopall", "shmem=" + key_}, &code);  // the web server too
    hub_.reset();
    zebcpxd_test::RemoveInstanceAreas(key_);
    if (HasFailure()) {
      PrintDaemonLogTails();
      KeepDaemonLogs();
    }
  }

  // The instance folder goes with the runtime folder: a failed run keeps every daemon's
  // whole log under <build>/artifacts/simframe-show, to explain what the tail cannot.
  void KeepDaemonLogs() const {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path kept = std::filesystem::path(frame_link_test::BuildFolder()) / "artifacts" /
                                       "simframe-show" /
                                       (std::string(test->name()) + "-" + std::to_string(getpid()) + "-" +
                                        std::to_string(instance_));
    const std::filesystem::path folder =
        std::filesystem::path(runtime_.Path()) / "sonavo" / ("instance-" + std::to_string(instance_));
    std::error_code error;
    std::filesystem::create_directories(kept, error);
    if (error) return;
    for (const char* role : {"ravozo", "zarudoduvo", "cued", "zebtcpcomd", "tkd", "filewebserve"}) {
      for (const char* suffix : {".log", ".log.1"}) {
        const std::string name = std::string(role) + suffix;
        std::filesystem::copy_file(folder / name, kept / name, std::filesystem::copy_options::overwrite_existing,
                                   error);  // a role that never logged has no file
      }
    }
    fprintf(stderr, "[show] daemon logs kept in %s\n", kept.c_str());
  }

  // A failed run shows what each daemon of the instance logged last.
  void PrintDaemonLogTails() const {
    const std::string folder = runtime_.Path() + "/sonavo/instance-" + std::to_string(instance_) + "/";
    for (const char* role : {"ravozo", "zarudoduvo", "cued", "zebtcpcomd", "tkd"}) {
      FILE* file = fopen((folder + role + ".log").c_str(), "r");
      if (file == nullptr) continue;
      std::vector<std::string> lines;
      char line[1024];
      while (fgets(line, sizeof(line), file) != nullptr) {
        lines.emplace_back(line);
        if (lines.size() > 60) lines.erase(lines.begin());
      }
      fclose(file);
      fprintf(stderr, "[show] ---- last lines of %s.log ----\n", role);
      for (const std::string& text : lines) fputs(text.c_str(), stderr);
    }
  }

  static void Log(const std::string& step) { fprintf(stderr, "[show] %s\n", step.c_str()); }

  std::vector<uint32_t> RegisteredPids() const {
    uint32_t pids[msgkit::kNumDaemonKinds] = {};
    if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key_.c_str()), pids) != 0) return {};
    std::vector<uint32_t> out;
    for (int32_t kind : kRegisteredKinds) out.push_back(pids[kind]);
    return out;
  }
  bool AllRegistered() const {
    const std::vector<uint32_t> pids = RegisteredPids();
    if (pids.empty()) return false;
    for (uint32_t pid : pids) {
      if (pid == 0 || kill(pid_t(pid), 0) != 0) return false;
    }
    return true;
  }
  bool AnyRegistered() const {
    for (uint32_t pid : RegisteredPids()) {
      if (pid != 0 && kill(pid_t(pid), 0) == 0) return true;
    }
    return false;
  }
  bool WaitForAllRegistered() const {
    for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until;) {
      if (AllRegistered()) return true;
      usleep(20'000);  // the table gives nothing to wait on
    }
    return AllRegistered();
  }
  // The status of the simulator's own frame (its index 56 counts as frame 25): the page ends
  // as soon as the simulator answers, where "all" waits the page's whole five seconds for
  // frames that do not exist. The web server answers one request at a time, so curl waits
  // past that window: a request given up early would still hold the server from the next.
  std::string StatusPage() const {
    int code = -1;
    return RunTool({"/usr/bin/curl", "--http1.0", "-s", "-m", "10",
                    "http://127.0.0.1:" + std::to_string(ports_.webServer) + "/status?25"},
                   &code);
  }
  // How often `text` appears on the cue server's log page.
  size_t CountInLogPage(const std::string& text) const {
    int code = -1;
    const std::string page = RunTool({"/usr/bin/curl", "--http1.0", "-s", "-m", "10",
                                      "http://127.0.0.1:" + std::to_string(ports_.cuedHtmlLog) + "/"},
                                     &code);
    size_t count = 0;
    for (size_t at = page.find(text); at != std::string::npos; at = page.find(text, at + 1)) ++count;
    return count;
  }
  // On a machine busy with other tests the daemons may take a while to find each other,
  // hence the long default.
  bool WaitForSimulatorOnLine(int64_t millis = 3 * frame_link_test::kDeadlineMillis) const {
    for (const int64_t until = NowMillis() + millis; NowMillis() < until;) {
      if (StatusPage().find(kSimulatorOnLine) != std::string::npos) return true;
      usleep(100'000);
    }
    return false;
  }
  // One svdo command line as a user types it ("svdo 127.0.0.1:<instance> go").
  int Svdo(const std::vector<std::string>& words, std::string* output = nullptr) const {
    std::vector<std::string> args{SvdoPath(), "127.0.0.1:" + std::to_string(instance_)};
    args.insert(args.end(), words.begin(), words.end());
    int code = -1;
    const std::string text = RunTool(args, &code);
    if (output != nullptr) *output = text;
    return code;
  }
  // The engine's count of its cues (asked through the hub), once it is `wanted` or at the
  // deadline; -1 when the engine never answered. Any count when `wanted` is negative.
  int EngineCueCount(int wanted = -1) const { return EngineDocumentCount(1, wanted); }
  int EngineSubcueCount(int wanted = -1) const { return EngineDocumentCount(0, wanted); }
  // The engine's count of one kind of object (0 subcues, 1 cues, 2 cue lists, ...), as above.
  int EngineDocumentCount(size_t kind, int wanted) const {
    int count = -1;
    for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until;) {
      const std::vector<int> counts = engine_document::DocumentCounts(ports_.frameLink);
      if (counts.size() == 9) count = counts[kind];
      if (count >= 0 && (wanted < 0 || count == wanted)) break;
    }
    return count;
  }
  // svdo commands are answered by a running cue server; right after a fault it may still
  // be reconnecting, so a command is retried until the deadline.
  bool SvdoSucceeds(const std::vector<std::string>& words, int64_t millis) const {
    for (const int64_t until = NowMillis() + millis; NowMillis() < until;) {
      if (Svdo(words) == 0) return true;
      usleep(100'000);
    }
    return Svdo(words) == 0;
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the processes
  simframe_instance::InstanceReservation reservation_;
  uint32_t instance_ = 0;
  std::string key_;
  msgkit::InstancePorts ports_{};
  // Ends the registered daemon of `kind` with kill -9, then starts it again with the
  // words startall gives it; false when it would not die or start.
  bool KillAndRestart(int32_t kind, const std::vector<std::string>& words, std::unique_ptr<ProcessRun>* out) {
    uint32_t pids[msgkit::kNumDaemonKinds] = {};
    if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key_.c_str()), pids) != 0 || pids[kind] == 0) return false;
    const pid_t pid = pid_t(pids[kind]);
    Log("kill -9 " + words[0] + " " + std::to_string(pid));
    if (kill(pid, SIGKILL) != 0) return false;
    for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until && kill(pid, 0) == 0;) {
      usleep(10'000);
    }
    std::vector<std::string> args{frame_link_test::SimframePath()};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back("catchsignals");
    args.push_back("shmem=" + key_);
    *out = std::make_unique<ProcessRun>(args);
    Log("restarted " + words[0]);
    return (*out)->Started();
  }
  std::string HubWord() const { return "host=127.0.0.1:" + std::to_string(ports_.frameLink); }
  // The show as a user builds it: svdo makes three cues, the operator's program captures
  // input 1's level and mute into each and appends them to the cue list, and svdo
  // selects the list on player 1.
  void ProgramShow() const {
    // The ids are the ones the capture names.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"create", "cue", "11", "name=Intro"},
                                                   std::vector<std::string>{"create", "cue", "12", "name=Verse"},
                                                   std::vector<std::string>{"create", "cue", "13", "name=Outro"}}) {
      Log("svdo create cue " + words[2] + " " + words[3]);
      std::string output;
      ASSERT_EQ(Svdo(words, &output), 0) << output;
    }
    Log("capture input 1's level and mute into each cue, append the cues to the cue list");
    msgkit_test::PythonPeer program(kShowClient, "program", ports_.cued);
    ASSERT_EQ(program.Finish(), 0) << program.Output();
    // Player 1 took the default list when the mixer was configured, and the entries the
    // capture appended join it there: no pick is needed.
    ASSERT_EQ(EngineDocumentCount(6, 3), 3);
  }
  // Stores the simulator card's configuration in the project, as the configuration window
  // does: the cue server hands it to the mixer daemon, also after a restart.
  void StoreConfiguration() const {
    Log("store the configuration in the project");
    msgkit_test::PythonPeer editor(kShowClient, "store_config", ports_.cued);
    ASSERT_TRUE(editor.Started());
    ASSERT_EQ(editor.Finish(), 0) << editor.Output();
  }
  // Installs the simulator card's mixer configuration as the configuration editor does.
  void ConfigureMixer() const {
    Log("configure the mixer for the simulator's card");
    msgkit_test::PythonPeer editor(kMixerClient, "configure_and_hold_level", ports_.ravozo);
    ASSERT_TRUE(editor.Started());
    ASSERT_EQ(editor.Finish(), 0) << editor.Output();
  }
  // The mixer configured and the default cue list on player 1, so a go has a list to play.
  void ConfigureMixerAndSelectCueList() const {
    ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
    Log("svdo set Automation Active CueList ID 1 = 0");
    std::string output;
    ASSERT_EQ(Svdo({"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}, &output), 0) << output;
  }
  // The mixer configured and the show programmed: the engine holds three cues more.
  void ConfigureAndProgramShow() const {
    ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
    const int cues = EngineCueCount();
    ASSERT_GE(cues, 0);
    ASSERT_NO_FATAL_FAILURE(ProgramShow());
    ASSERT_EQ(EngineCueCount(cues + 3), cues + 3);
  }
  // Three svdo gos, each watched by an independent mixer client until input 1 reads the
  // cue's level and mute. `seen` gets what the client saw of each cue, "CUE <n> <name>
  // level=<dB> mute=<0|1>" (without the count of steps, which varies with timing).
  void PlayThreeGos(std::vector<std::string>* seen) const {
    msgkit_test::PythonPeer watcher(kShowClient, "watch", ports_.ravozo);
    ASSERT_TRUE(watcher.Started());
    ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
    for (int go = 1; go <= 3; ++go) {
      Log("svdo go");
      ASSERT_EQ(Svdo({"go"}), 0);
      ASSERT_TRUE(watcher.Continue());
      ASSERT_TRUE(watcher.WaitForLine("CUE " + std::to_string(go))) << watcher.Output();
    }
    EXPECT_EQ(watcher.Finish(), 0) << watcher.Output();
    Log(watcher.Output());
    const std::string& text = watcher.Output();
    for (size_t at = text.find("CUE "); at != std::string::npos; at = text.find("CUE ", at + 1)) {
      if (at != 0 && text[at - 1] != '\n') continue;
      seen->push_back(text.substr(at, text.find(" steps=", at) - at));
    }
  }
  // Sends one console sysex (hex) through the hub as the frame does.
  void FrameSends(const std::string& sysex) const {
    ProcessRun frame({SONAVO_PYTHON3, tkd_test::kFrameLinkClient, "--port", std::to_string(ports_.frameLink), "--type",
                      "13", "--send", sysex});
    (void)frame.Finish();
  }

  // The engine's own value of a mixer parameter (kind 0), asked through the hub by an
  // independent frame link client subscribing to it; -1 when no report came.
  int64_t EngineValue(uint8_t parameter, uint16_t index1, uint16_t index2) const {
    char address[16];
    snprintf(address, sizeof(address), "00%02x%02x%02x%02x%02x", parameter, index1 & 0x7F, index1 >> 7, index2 & 0x7F,
             index2 >> 7);
    const std::string report = "1f7e313e3830" + std::string(address);
    ProcessRun ask({SONAVO_PYTHON3, engine_document::kLinkClient, "--port", std::to_string(ports_.frameLink),
                    "--type", "3", "--send", "1f7e313f0000" + std::string(address) + "007f", "--expect", report,
                    "--timeout", "10"});
    if (ask.Finish() != 0) return -1;
    const std::string& out = ask.Output();
    const size_t at = out.find("RECV " + report);
    if (at == std::string::npos) return -1;
    // Then the flag byte, the number tag 02, the count of 7-bit groups, 00 and the groups.
    const size_t tag = at + 5 + report.size() + 2;
    if (out.compare(tag, 2, "02") != 0) return -1;
    const int groups = std::stoi(out.substr(tag + 2, 2), nullptr, 16);
    int64_t value = 0;
    for (int g = 0; g < groups; ++g) value |= int64_t(std::stoi(out.substr(tag + 6 + 2 * g, 2), nullptr, 16)) << (7 * g);
    return value;
  }

  std::unique_ptr<ProcessRun> hub_;     // a hub the test restarted itself
  std::unique_ptr<ProcessRun> ravozo_;  // a mixer daemon the test restarted itself
  std::unique_ptr<ProcessRun> tkd_;     // a console daemon the test restarted itself
};

// A fresh instance has no mixer configuration, so the engine answers every level unset.
// Once a client installs one (as the configuration editor does), a level that svdo sets
// reaches an independent mixer client and stays.
TEST_F(SimframeShowTest, ALevelSvdoSetsHoldsOnceTheMixerIsConfigured) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  msgkit_test::PythonPeer watcher(kMixerClient, "watch_held_level", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  Log("svdo set Input 1 Level = -12");
  EXPECT_TRUE(SvdoSucceeds({"set", "Input", "1", "Level", "=", "-12"}, frame_link_test::kDeadlineMillis));
  ASSERT_TRUE(watcher.Continue());
  EXPECT_EQ(watcher.Finish(), 0) << watcher.Output();
}

// A subcue svdo creates from the default project's first subcue type is built from the
// mixer's configuration: once a client has configured the mixer, it reaches the engine.
TEST_F(SimframeShowTest, ASubcueSvdoCreatesFromATypeReachesTheEngine) {
  const int before = EngineSubcueCount();
  ASSERT_GE(before, 0);
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  Log("svdo create subcue typeid=0");
  std::string output;
  ASSERT_EQ(Svdo({"create", "subcue", "typeid=0", "name=Levels"}, &output), 0) << output;
  EXPECT_EQ(EngineSubcueCount(before + 1), before + 1);
}

// A subcue svdo creates without a type has no data, so the engine never gets it. After a
// restart the cue server sends the saved project to the new engine, which confirms it by
// its own count of what it holds: the instance is ready and nothing is sent again.
TEST_F(SimframeShowTest, ASubcueMadeWithoutDataLeavesTheRestartedInstanceReady) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  const int before = EngineSubcueCount();
  ASSERT_GE(before, 0);
  for (const std::vector<std::string>& words : {std::vector<std::string>{"create", "subcue", "typeid=0", "name=Levels"},
                                                 std::vector<std::string>{"create", "subcue", "name=Empty"}}) {
    Log("svdo create subcue " + words.back());
    std::string output;
    ASSERT_EQ(Svdo(words, &output), 0) << output;
  }
  ASSERT_EQ(EngineSubcueCount(before + 1), before + 1);
  Log("stopall, then startall " + key_);
  int code = -1;
  (void)RunTool({frame_link_test::SimframePath(), "stopall", "shmem=" + key_}, &code);
  const std::string output = RunTool({frame_link_test::SimframePath(), "startall", "shmem=" + key_}, &code,
                                     frame_link_test::kStartallDeadlineMillis);
  ASSERT_EQ(code, 0) << output;
  EXPECT_NE(output.find(key_ + " is ready"), std::string::npos) << output;
  EXPECT_EQ(EngineSubcueCount(before + 1), before + 1);
  EXPECT_EQ(CountInLogPage("appears not to have got the project"), 0u);
}

// Three cues typed with svdo reach the engine through the cue server (the engine's own
// count of its cues, asked through the hub, rises by three); then, with the mixer
// configured and the default cue list on player 1, go three times, stop and back one
// cue, each command carried out, every daemon still running.
TEST_F(SimframeShowTest, SvdoBuildsCuesThatTheEngineHoldsAndPlaysThem) {
  const int before = EngineCueCount();
  ASSERT_GE(before, 0);
  for (const char* name : {"name=Intro", "name=Verse", "name=Outro"}) {
    Log(std::string("svdo create cue ") + name);
    std::string output;
    ASSERT_EQ(Svdo({"create", "cue", name}, &output), 0) << output;
  }
  EXPECT_EQ(EngineCueCount(before + 3), before + 3);
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  Log("svdo set Automation Active CueList ID 1 = 0");
  std::string selected;
  ASSERT_EQ(Svdo({"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}, &selected), 0) << selected;
  for (const char* command : {"go", "go", "go", "stop", "prev"}) {
    Log(std::string("svdo ") + command);
    std::string output;
    EXPECT_EQ(Svdo({command}, &output), 0) << command << ": " << output;
  }
  EXPECT_TRUE(AllRegistered());
}

// The show of three cues as a user builds it: svdo makes the cues, the operator's program
// captures a mixer-settings subcue into each (input 1's level and mute; the second cue
// fades its level over 4 s) and appends them to the cue list. After each svdo go an
// independent mixer client sees the values the engine reports, the fade in several steps.
TEST_F(SimframeShowTest, ThreeGosPlayTheCapturedMixerSettingsOfEachCue) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(&seen));
  EXPECT_EQ(seen.size(), 3u);
}

// What the transport window follows: after each svdo go, a mixer client subscribed to
// player 1's points sees the go's cue active, its entry the active one and the next entry
// on deck (the entry that the following go plays), with no status entry.
TEST_F(SimframeShowTest, EachGoReportsTheActiveAndTheOnDeckEntryOfThePlayer) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  msgkit_test::PythonPeer watcher(kShowClient, "transport", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  for (int go = 1; go <= 3; ++go) {
    Log("svdo go");
    ASSERT_EQ(Svdo({"go"}), 0);
    ASSERT_TRUE(watcher.Continue());
    ASSERT_TRUE(watcher.WaitForLine("TRANSPORT " + std::to_string(go) + " cue=" + std::to_string(10 + go)))
        << watcher.Output();
  }
  EXPECT_EQ(watcher.Finish(), 0) << watcher.Output();
}

// The standby moves of svdo and OSC, each followed by a go: the cue played shows where the
// player stood. Moves by more than one entry, top and bottom land on the entry they name
// (bottom and large moves stop at the last entry), next and prev one entry on or back.
TEST_F(SimframeShowTest, StandbyMovesLandWhereTheyNameAndTheNextGoPlaysThere) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  msgkit_test::PythonPeer watcher(kShowClient, "land", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  const bool osc = access("/usr/bin/oscsend", X_OK) == 0;
  const std::string oscUrl = "osc.udp://127.0.0.1:" + std::to_string(ports_.osc);
  struct Step {
    std::vector<std::vector<std::string>> moves;  // svdo words, or {"osc", delta} for OSC /moveby
    const char* played;
  };
  const Step steps[] = {
      {{{"moveby", "2"}}, "Outro"},
      {{{"top"}}, "Intro"},
      {{{"bottom"}}, "Outro"},
      {{{"top"}, {"next"}}, "Verse"},
      {{{"prev"}, {"prev"}}, "Intro"},
      {{{"moveby", "9"}}, "Outro"},                 // past the end: the last entry
      {{{"moveby", "-5"}, {"osc", "1"}}, "Verse"},  // before the start: the first entry
      {{{"osc", "-2"}}, "Intro"},
  };
  for (const Step& step : steps) {
    for (const std::vector<std::string>& move : step.moves) {
      if (move[0] == "osc") {
        if (!osc) GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
        Log("oscsend /moveby " + move[1]);
        int code = -1;
        const std::string sent = RunTool({"/usr/bin/oscsend", oscUrl, "/moveby", "i", move[1]}, &code);
        ASSERT_EQ(code, 0) << sent;
        continue;
      }
      Log("svdo " + move[0] + (move.size() > 1 ? " " + move[1] : ""));
      std::string output;
      ASSERT_EQ(Svdo(move, &output), 0) << output;
    }
    Log("svdo go: " + std::string(step.played));
    ASSERT_EQ(Svdo({"go"}), 0);
    // A cue lands more than once: only a line after this go's request counts.
    const size_t asked = watcher.Output().size();
    ASSERT_TRUE(watcher.SendLine(step.played));
    ASSERT_TRUE(watcher.WaitForLineFrom(asked, std::string("AT ") + step.played)) << watcher.Output();
  }
}

// A mixer client sets band 2 of input 3's EQ and the ratio of its second dynamics
// processor; the engine holds exactly that band and processor of that channel (band or
// processor in index 1, channel in index 2), the frequency in half hertz (1000 Hz is 500),
// and nothing beside them changed. A band never set reads its starting frequency
// through the mixer daemon (band 6 starts at 1000 Hz).
TEST_F(SimframeShowTest, EqAndDynamicsSetThroughTheMixerLandOnTheSameBandAndChannelInTheEngine) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  msgkit_test::PythonPeer client(kMixerClient, "set_eq_band", ports_.ravozo);
  ASSERT_TRUE(client.Started());
  ASSERT_EQ(client.Finish(), 0) << client.Output();
  constexpr uint8_t kGain = 62, kFrequency = 63, kQ = 64;
  struct Row {
    const char* name;
    uint8_t parameter;
    uint16_t band, channel;
    int64_t expected;
  };
  const Row rows[] = {
      {"Frequency", kFrequency, 1, 2, 500},
      {"Gain", kGain, 1, 2, 140},  // -6 dB in tenths above -20 dB
      {"Q", kQ, 1, 2, 250},
      {"BandBelowKeepsItsStart", kFrequency, 0, 2, 15},  // 31.5 Hz
      {"BandAboveKeepsItsStart", kFrequency, 2, 2, 62},  // 125 Hz
      {"InputBeforeUnchanged", kFrequency, 1, 1, 31},    // 62.5 Hz
      {"InputAfterUnchanged", kGain, 1, 3, 200},         // 0 dB
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EngineValue(row.parameter, row.band, row.channel), row.expected);
  }
  constexpr uint8_t kRatio = 23;
  const int64_t untouched = EngineValue(kRatio, 1, 5);
  ASSERT_GE(untouched, 0);
  ASSERT_NE(untouched, 40);
  EXPECT_EQ(EngineValue(kRatio, 1, 2), 40);  // 4 in tenths
  EXPECT_EQ(EngineValue(kRatio, 0, 2), untouched);
  EXPECT_EQ(EngineValue(kRatio, 1, 1), untouched);
}

// The second cue's fade reaches each of several mixer clients on connections of their
// own, every one of them in more than one step (the fan-out benchmark's clients).
TEST_F(SimframeShowTest, TheFadeReachesEveryFanOutClientInSteps) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  msgkit_test::PythonPeer fanOut(kShowClient, "fan_out", ports_.ravozo, {"3"});
  ASSERT_TRUE(fanOut.Started());
  ASSERT_TRUE(fanOut.WaitForLine("READY subscribed 3")) << fanOut.Output();
  msgkit_test::PythonPeer watcher(kShowClient, "watch", ports_.ravozo);
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  for (int go = 1; go <= 2; ++go) {
    Log("svdo go");
    ASSERT_EQ(Svdo({"go"}), 0);
    ASSERT_TRUE(watcher.Continue());
    ASSERT_TRUE(watcher.WaitForLine("CUE " + std::to_string(go))) << watcher.Output();
  }
  const bool reported = fanOut.WaitForLine("FANOUT ");
  (void)fanOut.Signal(SIGTERM);  // it follows fades until its connections end
  ASSERT_TRUE(reported) << fanOut.Output();
  const std::string& text = fanOut.Output();
  const size_t at = text.find("FANOUT ") + 7;
  const std::string counts = text.substr(at, text.find(' ', at) - at);
  int clients = 0;
  for (size_t from = 0; from <= counts.size(); ++clients) {
    const size_t end = std::min(counts.find(',', from), counts.size());
    EXPECT_GT(std::atoi(counts.substr(from, end - from).c_str()), 1) << counts;
    from = end + 1;
  }
  EXPECT_EQ(clients, 3) << counts;
}

// The console daemon started by name with a software transport module (type 2) of its
// own: the frame configures the module, the module's GO key plays the cue list's next
// entry, whose settings reach a mixer client, and the module's displays follow the list.
TEST_F(SimframeShowTest, AConsoleModulesGoAdvancesTheCueListAndItsDisplays) {
  constexpr uint8_t kTransport = 2;
  constexpr uint8_t kHost = 7;  // the module at 10.0.1.7
  constexpr uint16_t kGoKey = 3600;
  constexpr uint16_t kStandbyDisplay = 3329;
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());

  // The module listens on the port of its software-module instance: the first free one.
  platform::UniqueDescriptor modulePortLock;  // outlives the module
  std::unique_ptr<msgkit_test::PeerProcess> module;
  const int32_t moduleInstance = tkd_test::StartModuleOfFreeInstance(kTransport, kHost, module, modulePortLock);
  ASSERT_GE(moduleInstance, 0);
  ASSERT_TRUE(KillAndRestart(msgkit::kDaemonKindTkd,
                             {"tkd", "mean", HubWord(), "udpport=" + std::to_string(ports_.udp),
                              "cuedport=" + std::to_string(ports_.cued), "mixerdport=" + std::to_string(ports_.ravozo),
                              "fakemodules=" + std::to_string(moduleInstance)},
                             &tkd_));
  ASSERT_TRUE(tkd_->WaitForOutput("Control Session")) << tkd_->Output();
  Log("the frame configures the transport module");
  FrameSends("1f7e323f070000000000");  // no debounce: the module presses faster than a hand
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    FrameSends(tkd_test::ModuleDataSysex(kTransport, kHost, 2, std::vector<uint8_t>(25, 0)));
    reached = module->WaitFor("CONNECTED\n");
  }
  ASSERT_TRUE(reached) << tkd_->Output();
  // Player 0 stands on the list's first entry: GO lights, the standby display shows it.
  const std::string standby = " 10 " + std::to_string(kStandbyDisplay) + " ";
  const std::string intro = standby + tkd_test::CapLine(0, "#0: Intr");
  ASSERT_TRUE(module->WaitFor(" 3 " + std::to_string(kGoKey) + " cc\n")) << module->Output() << tkd_->Output();
  ASSERT_TRUE(module->WaitFor(intro)) << module->Output() << tkd_->Output();
  const int standbyShown = module->Count(standby);
  const int introShown = module->Count(intro);
  msgkit_test::PythonPeer watcher(kShowClient, "watch", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  Log("the module presses GO");
  ASSERT_TRUE(module->Order("send tcp 3/" + std::to_string(kGoKey) + "/01"));
  ASSERT_TRUE(module->Order("send tcp 3/" + std::to_string(kGoKey) + "/00"));
  ASSERT_TRUE(watcher.Continue());
  EXPECT_TRUE(watcher.WaitForLine("CUE 1")) << watcher.Output();
  // The player left the entry it played: the standby display is written again and no
  // longer names it.
  ASSERT_TRUE(module->WaitFor(standby, standbyShown + 2)) << module->Output();  // both blocks of 8
  EXPECT_EQ(module->Count(intro), introShown) << module->Output();
}

// Each open port of the instance gets bytes no client sends; every daemon keeps running
// under the same process, the frame stays on line and the next go still works.
TEST_F(SimframeShowTest, GarbageOnEveryOpenPortLeavesTheShowRunning) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixerAndSelectCueList());
  const std::vector<uint32_t> before = RegisteredPids();
  std::mt19937 random(0x5eed);
  std::vector<uint8_t> garbage(64 * 1024);
  for (uint8_t& byte : garbage) byte = uint8_t(random());
  struct Row {
    const char* name;
    uint16_t port;
  };
  const Row tcpRows[] = {{"frame link hub", ports_.frameLink}, {"mixer server", ports_.ravozo},
                         {"cue server", ports_.cued},          {"cue server log page", ports_.cuedHtmlLog},
                         {"OSC stream", ports_.osc},           {"web server", ports_.webServer}};
  for (const Row& row : tcpRows) {
    Log(std::string("garbage stream to ") + row.name + " port " + std::to_string(row.port));
    (void)WriteStream(row.port, garbage);  // a port not open is no attack surface
  }
  for (const Row& row : {Row{"OSC datagrams", ports_.osc}, Row{"module datagrams", ports_.udp}}) {
    Log(std::string("garbage to ") + row.name + " port " + std::to_string(row.port));
    SendDatagrams(row.port, garbage, 1024);
  }
  EXPECT_TRUE(SvdoSucceeds({"go"}, frame_link_test::kDeadlineMillis));
  EXPECT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
  EXPECT_EQ(RegisteredPids(), before);
  EXPECT_TRUE(AllRegistered());
}

// kill -9 of the hub: once it runs again, every daemon that was linked to it is linked
// again within 5 s, the simulator is back on line and the next go works.
TEST_F(SimframeShowTest, DaemonsReconnectToARestartedHub) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixerAndSelectCueList());
  const std::vector<uint32_t> before = RegisteredPids();
  ASSERT_FALSE(before.empty());
  // The simulator, ravozo, tkd and cued each keep a link to the hub.
  const auto allLinked = [&] {
    for (size_t i = 1; i < before.size(); ++i) {
      if (!LinkedTo(pid_t(before[i]), ports_.frameLink)) return false;
    }
    return true;
  };
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until && !allLinked();) {
    usleep(50'000);
  }
  ASSERT_TRUE(allLinked());
  ASSERT_TRUE(KillAndRestart(msgkit::kDaemonKindZebtcpcomd,
                             {"zebtcpcomd", "mean", "master", "port=" + std::to_string(ports_.frameLink)}, &hub_));
  // Each of them linked again within 5 s of the hub's start.
  const int64_t restartedMillis = NowMillis();
  while (NowMillis() < restartedMillis + kReconnectMillis && !allLinked()) usleep(50'000);
  EXPECT_TRUE(allLinked()) << "a daemon did not link to the restarted hub within 5 s";
  Log("every daemon linked to the restarted hub");
  EXPECT_TRUE(WaitForSimulatorOnLine(kReconnectMillis + 2'000)) << StatusPage() << hub_->Output();
  EXPECT_TRUE(SvdoSucceeds({"go"}, kReconnectMillis));
  const std::vector<uint32_t> after = RegisteredPids();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << "kind " << kRegisteredKinds[i];
}

// The same mixer setting captured into two cues, the second time after the first subcue
// went to the frame engine simulator, is one subcue used by both cues.
TEST_F(SimframeShowTest, EqualCapturesShareASubcueTheSimulatorHasGot) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  msgkit_test::PythonPeer program(kShowClient, "reuse", ports_.cued);
  EXPECT_EQ(program.Finish(), 0) << program.Output();
}

// The hub restarted mid-show: the cue server sends the project again, and the next go
// plays the cue after the one played last instead of the first cue again.
TEST_F(SimframeShowTest, AGoAfterTheHubCameBackPlaysTheNextCue) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  {
    // The mixer daemon drops its clients with the hub: this one watches the first go only.
    msgkit_test::PythonPeer first(kShowClient, "watch", ports_.ravozo);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitForLine("READY subscribed")) << first.Output();
    ASSERT_EQ(Svdo({"go"}), 0);
    ASSERT_TRUE(first.Continue());
    ASSERT_TRUE(first.WaitForLine("CUE 1")) << first.Output();
  }
  const size_t resends = CountInLogPage("Resending project to");
  ASSERT_TRUE(KillAndRestart(msgkit::kDaemonKindZebtcpcomd,
                             {"zebtcpcomd", "mean", "master", "port=" + std::to_string(ports_.frameLink)}, &hub_));
  // The go must follow the project the cue server sends again once it is linked anew.
  bool resent = false;
  for (const int64_t until = NowMillis() + 3 * frame_link_test::kDeadlineMillis; NowMillis() < until && !resent;) {
    resent = CountInLogPage("Resending project to") > resends;
    if (!resent) usleep(100'000);
  }
  ASSERT_TRUE(resent) << hub_->Output();
  ASSERT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
  msgkit_test::PythonPeer watcher(kShowClient, "watch_from_second", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  ASSERT_TRUE(SvdoSucceeds({"go"}, kReconnectMillis));
  ASSERT_TRUE(watcher.Continue());
  EXPECT_TRUE(watcher.WaitForLine("CUE 2")) << watcher.Output();
}

// Simframe's window closed and opened again stops and starts every daemon: the mixer
// daemon configures the frame as soon as it is linked, and the cue server delivers the
// project seconds later. The players take their list by themselves, so the first go plays
// the first cue with no pick.
TEST_F(SimframeShowTest, AfterARestartTheFirstGoPlaysTheFirstCueWithoutAPick) {
  ASSERT_NO_FATAL_FAILURE(StoreConfiguration());
  const int cues = EngineCueCount();
  ASSERT_GE(cues, 0);
  ASSERT_NO_FATAL_FAILURE(ProgramShow());
  ASSERT_EQ(EngineCueCount(cues + 3), cues + 3);
  Log("stopall and startall " + key_);
  int code = -1;
  (void)RunTool({frame_link_test::SimframePath(), "stopall", "shmem=" + key_}, &code);
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until && AnyRegistered();) {
    usleep(50'000);
  }
  ASSERT_FALSE(AnyRegistered());
  const std::string output = RunTool({frame_link_test::SimframePath(), "startall", "shmem=" + key_}, &code,
                                     frame_link_test::kStartallDeadlineMillis);
  ASSERT_EQ(code, 0) << output;
  ASSERT_TRUE(WaitForAllRegistered()) << output;
  ASSERT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
  std::vector<std::string> seen;
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(&seen));
  EXPECT_EQ(seen.size(), 3u);
}

// Consecutive player commands of svdo land in the engine in order: a go the moment a
// restarted mixer daemon takes it plays the first cue, and each round of go, prev, prev,
// go ends with the first cue played again and the second on deck. The player's position is
// read from the engine itself through the hub.
TEST_F(SimframeShowTest, PlayerCommandsInARowLandInOrderAlsoRightAfterTheMixerDaemonRestarts) {
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  ASSERT_TRUE(KillAndRestart(msgkit::kDaemonKindRavozo,
                             {"ravozo", "mean", HubWord(), "port=" + std::to_string(ports_.ravozo),
                              "oscport=" + std::to_string(ports_.osc), "udpport=" + std::to_string(ports_.udp)},
                             &ravozo_));
  ASSERT_TRUE(SvdoSucceeds({"go"}, frame_link_test::kDeadlineMillis)) << ravozo_->Output();
  constexpr uint8_t kMiscValues = 117;  // player status: item 0 the active index, 1 the on-deck index
  EXPECT_EQ(EngineValue(kMiscValues, 0, 0), 0) << "the first go after the restart played the first cue";
  EXPECT_EQ(EngineValue(kMiscValues, 1, 0), 1);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    for (const char* word : {"go", "prev", "prev", "go"}) ASSERT_EQ(Svdo({word}), 0) << word;
    ASSERT_EQ(EngineValue(kMiscValues, 0, 0), 0) << "go, go, prev, prev, go plays the first cue";
    ASSERT_EQ(EngineValue(kMiscValues, 1, 0), 1);
  }
}

// kill -9 of the mixer daemon: restarted, it serves again, and a client that connects
// anew and subscribes again hears the level that svdo sets.
TEST_F(SimframeShowTest, MixerClientsResubscribeToARestartedMixerDaemon) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());  // a level holds only in a configured mixer
  msgkit_test::PythonPeer client(kMixerClient, "resubscribe", ports_.ravozo);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY subscribed")) << client.Output();
  ASSERT_TRUE(KillAndRestart(msgkit::kDaemonKindRavozo,
                             {"ravozo", "mean", HubWord(), "port=" + std::to_string(ports_.ravozo),
                              "oscport=" + std::to_string(ports_.osc), "udpport=" + std::to_string(ports_.udp)},
                             &ravozo_));
  ASSERT_TRUE(client.Continue());
  ASSERT_TRUE(client.WaitForLine("READY resubscribed")) << client.Output() << ravozo_->Output();
  EXPECT_TRUE(SvdoSucceeds({"set", "Input", "1", "Level", "=", "-20"}, frame_link_test::kDeadlineMillis));
  ASSERT_TRUE(client.Continue());
  EXPECT_EQ(client.Finish(), 0) << client.Output() << ravozo_->Output();
  EXPECT_TRUE(ravozo_->WaitForOutput("zarudoduvo is now online+")) << ravozo_->Output();
}

// The frame keeps its mix when the mixer daemon is handed the configuration again: by the
// cue server whenever its link comes, and after a kill -9 of the mixer daemon or of the hub
// (each gives a new frame session). A new client reads the level that was set, not the
// initial level of a frame configured anew.
TEST_F(SimframeShowTest, AMixerDaemonHandedTheSameConfigurationAgainLeavesTheFrameItsMix) {
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());  // leaves input 1 at -6 dB
  struct Row {
    const char* name;
    int32_t killed;  // daemon kind, or -1
  };
  const Row rows[] = {
      {"the cue server's link comes again", -1},
      {"the mixer daemon was killed", msgkit::kDaemonKindRavozo},
      {"the hub was killed", msgkit::kDaemonKindZebtcpcomd},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Log(row.name);
    if (row.killed == msgkit::kDaemonKindRavozo) {
      ASSERT_TRUE(KillAndRestart(row.killed,
                                 {"ravozo", "mean", HubWord(), "port=" + std::to_string(ports_.ravozo),
                                  "oscport=" + std::to_string(ports_.osc), "udpport=" + std::to_string(ports_.udp)},
                                 &ravozo_));
    } else if (row.killed == msgkit::kDaemonKindZebtcpcomd) {
      ASSERT_TRUE(KillAndRestart(row.killed,
                                 {"zebtcpcomd", "mean", "master", "port=" + std::to_string(ports_.frameLink)}, &hub_));
      ASSERT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
    }
    msgkit_test::PythonPeer client(kMixerClient, "config_again_keeps_level", ports_.ravozo, {"-6"});
    ASSERT_TRUE(client.Started());
    EXPECT_EQ(client.Finish(), 0) << client.Output() << (ravozo_ ? ravozo_->Output() : std::string());
  }
}

// A mixer client stopped with SIGSTOP while 40 rounds of changes flow: the running
// subscriber gets every round as it is set, and the stopped one, let go on, finds the
// newest values coalesced into a few updates (or its session dropped), never a backlog.
TEST_F(SimframeShowTest, AStoppedMixerClientHoldsUpNoOtherAndGetsNoBacklog) {
  msgkit_test::PythonPeer stalled(kMixerClient, "stalled_subscriber", ports_.ravozo);
  ASSERT_TRUE(stalled.Started());
  ASSERT_TRUE(stalled.WaitForLine("READY subscribed")) << stalled.Output();
  const std::vector<uint32_t> before = RegisteredPids();
  Log("SIGSTOP the stalled mixer client");
  ASSERT_EQ(stalled.Signal(SIGSTOP), 0);
  {
    msgkit_test::PythonPeer steady(kMixerClient, "steady_subscriber", ports_.ravozo);
    ASSERT_TRUE(steady.Started());
    EXPECT_EQ(steady.Finish(), 0) << steady.Output();
    Log(steady.Output());
  }
  Log("SIGCONT the stalled mixer client");
  ASSERT_EQ(stalled.Signal(SIGCONT), 0);
  ASSERT_TRUE(stalled.Continue());
  EXPECT_EQ(stalled.Finish(), 0) << stalled.Output();
  Log(stalled.Output());
  EXPECT_EQ(RegisteredPids(), before);
}

// OSC peers on the same address: a /get answers with the name that svdo set, and a
// /subscribe hears the name that liblo's oscsend sets; oscdump decodes both answers.
TEST_F(SimframeShowTest, OscPeersGetAndFollowTheValuesOfTheSameAddress) {
  if (access("/usr/bin/oscsend", X_OK) != 0 || access("/usr/bin/oscdump", X_OK) != 0) {
    GTEST_SKIP() << "oscsend and oscdump (liblo-tools) are not installed";
  }
  ASSERT_TRUE(SvdoSucceeds({"set", "Input", "1", "Label", "=", "Kick"}, frame_link_test::kDeadlineMillis));
  msgkit_test::OscDump dump;
  ASSERT_TRUE(dump.SendUntilPrinted("/ready")) << dump.text;  // what comes before it is lost
  OscAsker asker(ports_.osc);
  Log("OSC /get Input 1 Label");
  bool answered = false;
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; !answered && NowMillis() < until;) {
    asker.Send(OscStrings("/get", {"Input 1 Label"}));
    answered = asker.RelayUntilHolding(dump, "Kick", 500);
  }
  ASSERT_TRUE(answered) << "no answer to /get with the name set";
  ASSERT_TRUE(dump.SendUntilPrinted("/mark1")) << dump.text;
  EXPECT_NE(dump.text.find("/got sbs \"req-"), std::string::npos) << dump.text;
  EXPECT_NE(dump.text.find("\"Kick\""), std::string::npos) << dump.text;

  // The subscription's first report may come at any time before or after the set's.
  Log("OSC /subscribe Input 1 Label, then oscsend /set");
  asker.Send(OscStrings("/subscribe", {"Input 1 Label"}));
  int code = -1;
  const std::string sent = RunTool({"/usr/bin/oscsend", "osc.udp://127.0.0.1:" + std::to_string(ports_.osc), "/set",
                                    "ss", "Input 1 Label", "Snare"},
                                   &code);
  ASSERT_EQ(code, 0) << sent;
  EXPECT_TRUE(asker.RelayUntilHolding(dump, "Snare", frame_link_test::kDeadlineMillis))
      << "no report of the subscription with the name set";
  ASSERT_TRUE(dump.SendUntilPrinted("/mark2")) << dump.text;
  EXPECT_NE(dump.text.find("\"Snare\""), std::string::npos) << dump.text;
}

// A show whose project holds the mixer configuration is stored in the frame's flash with
// a boot script that starts its cue list. After stopall and startall, with no client
// acting, the cue server boots the project from flash, the configuration reaches the mixer
// daemon and the frame, and the list's first cue plays: a mixer client sees its settings.
TEST_F(SimframeShowTest, AShowSavedToFlashBootsAndStartsItselfAfterARestart) {
  Log("store the mixer configuration in the project");
  {
    msgkit_test::PythonPeer store(kShowClient, "store_config", ports_.cued);
    ASSERT_EQ(store.Finish(), 0) << store.Output();
  }
  const int cues = EngineCueCount();
  ASSERT_GE(cues, 0);
  ASSERT_NO_FATAL_FAILURE(ProgramShow());
  ASSERT_EQ(EngineCueCount(cues + 3), cues + 3);
  Log("boot script and project to the frame's flash");
  {
    msgkit_test::PythonPeer save(kShowClient, "save_to_flash", ports_.cued);
    ASSERT_EQ(save.Finish(), 0) << save.Output();
  }
  const std::string flash = runtime_.Path() + "/sonavo/instance-" + std::to_string(instance_) + "/flashfiles/";
  const auto stored = [&flash] {
    return access((flash + "sonavo_flash_0.bin").c_str(), R_OK) == 0 &&
           access((flash + "sonavo_flash_1.bin").c_str(), R_OK) == 0;
  };
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until && !stored();) {
    usleep(50'000);  // the simulator writes the files as the batches end: nothing to wait on
  }
  ASSERT_TRUE(stored()) << flash;
  int code = -1;
  Log("stopall");
  (void)RunTool({frame_link_test::SimframePath(), "stopall", "shmem=" + key_}, &code);
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; NowMillis() < until && AnyRegistered();) {
    usleep(20'000);
  }
  ASSERT_FALSE(AnyRegistered());
  Log("startall");
  const std::string output = RunTool({frame_link_test::SimframePath(), "startall", "shmem=" + key_}, &code,
                                       frame_link_test::kStartallDeadlineMillis);
  ASSERT_EQ(code, 0) << output;
  ASSERT_TRUE(WaitForAllRegistered()) << output;
  msgkit_test::PythonPeer watcher(kShowClient, "land", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  ASSERT_TRUE(watcher.WaitForLine("READY subscribed")) << watcher.Output();
  ASSERT_TRUE(watcher.SendLine("Intro"));
  EXPECT_TRUE(watcher.WaitForLine("AT Intro")) << watcher.Output();
  EXPECT_EQ(EngineCueCount(cues + 3), cues + 3);
}

// The show of three cues with captured mixer settings is played and saved by a client;
// Ctrl-C (SIGINT) ends every daemon of the instance through its own shutdown; a fresh
// startall brings the instance back on line, the loaded project gives the engine the same
// three cues, and the same three gos give the values a mixer client saw before.
TEST_F(SimframeShowTest, CtrlCStopsEveryDaemonAndStartallRestartsThem) {
  const int before = EngineCueCount();
  ASSERT_GE(before, 0);
  ASSERT_NO_FATAL_FAILURE(ConfigureAndProgramShow());
  std::vector<std::string> played;
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(&played));
  ASSERT_EQ(played.size(), 3u);
  // A client saves the project to a file of its own, as the operator's program does.
  const std::string projectFile = runtime_.Path() + "/show.project";
  ASSERT_EQ(setenv("SONAVO_PROJECT_FILE", projectFile.c_str(), 1), 0);
  {
    Log("save the project to " + projectFile);
    msgkit_test::PythonPeer save(kCuedClient, "save_project", ports_.cued);
    ASSERT_EQ(save.Finish(), 0) << save.Output();
  }
  const std::vector<uint32_t> pids = RegisteredPids();
  for (uint32_t pid : pids) {
    Log("Ctrl-C " + std::to_string(pid));
    ASSERT_EQ(kill(pid_t(pid), SIGINT), 0);
  }
  // A daemon leaves the instance's table when its shutdown starts and ends a little later
  // (the cue server writes its project last): each is waited for until it is gone.
  const auto anyRuns = [&pids] {
    return std::any_of(pids.begin(), pids.end(), [](uint32_t pid) { return kill(pid_t(pid), 0) == 0; });
  };
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis;
       NowMillis() < until && (AnyRegistered() || anyRuns());) {
    usleep(20'000);
  }
  for (uint32_t pid : pids) EXPECT_NE(kill(pid_t(pid), 0), 0) << pid << " still runs";
  Log("startall again");
  int code = -1;
  const std::string output = RunTool({frame_link_test::SimframePath(), "startall", "shmem=" + key_}, &code,
                                       frame_link_test::kStartallDeadlineMillis);
  ASSERT_EQ(code, 0) << output;
  ASSERT_TRUE(WaitForAllRegistered()) << output;
  EXPECT_TRUE(WaitForSimulatorOnLine()) << StatusPage();
  // The restarted engine has no cue list on a player yet: the cue server's answer shows the
  // restart serves, and the gos below show the mixer does.
  EXPECT_TRUE(SvdoSucceeds({"create", "logentry", "text=restarted"}, frame_link_test::kDeadlineMillis));
  // The mixer configuration is the frame's, not the project's: the restarted simulator
  // starts without one, and the editor installs it again before the project is loaded.
  ASSERT_NO_FATAL_FAILURE(ConfigureMixer());
  {
    Log("load the saved project");
    msgkit_test::PythonPeer load(kCuedClient, "load_project", ports_.cued);
    ASSERT_EQ(load.Finish(), 0) << load.Output();
  }
  const int restored = EngineCueCount(before + 3);
  Log("the engine holds " + std::to_string(restored) + " cues after the restart");
  EXPECT_EQ(restored, before + 3);
  // As after programming: once the engine holds the list's entries, the operator selects it.
  ASSERT_EQ(EngineDocumentCount(6, 3), 3);
  Log("svdo set Automation Active CueList ID 1 = 0");
  ASSERT_EQ(Svdo({"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}), 0);
  std::vector<std::string> replayed;
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(&replayed));
  EXPECT_EQ(replayed, played);
}

}  // namespace simframe_show_test
