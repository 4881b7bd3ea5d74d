// SimframeTest.cpp — the built simframe program from its command line: roles, tables, trace, mem, waitforprocs, startall, stopall.
#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/system/SharedMemoryArea.h"
#include "msgkit/system/TimeUtility.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFolder.h"
#include "platform/SignalCatcher.h"
#include "platform/TestLeftovers.h"
#include "platform/UniqueDescriptor.h"
#include "simframe/ModuleInstanceReservation.h"
#include "support/ChildScenario.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/InstanceReadyMarker.h"
#include "zebcpxd/WebServerRecord.h"
#include "zebcpxd/ZebcpxdMain.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zebcpxd_test::AreaBytes;
using zebcpxd_test::ScopedInstanceKey;
using zebcpxd_test::WordAt;
using zebcpxd_test::WriteWords;

constexpr uint64_t kDeadlineMicros = 10'000'000;
// A whole program run (startall starts six programs one after another).
constexpr uint64_t kProgramDeadlineMicros = 60'000'000;

// Processes of this user whose command line holds `word` as one argument (zombies aside).
int CountProcessesWithWord(const std::string& word) {
  int count = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    std::ifstream stat(dir + "/stat");
    std::string pid, name, state;
    if (!(stat >> pid >> name >> state) || state == "Z") continue;
    std::ifstream cmdline(dir + "/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(cmdline, arg, '\0')) {
      if (arg == word) {
        ++count;
        break;
      }
    }
  }
  closedir(proc);
  return count;
}

// The program under test sits beside the tests folder: <build>/bin/simframe.
std::string SimframePath() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, length > 0 ? size_t(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/simframe";
}

// One run of a program with its standard output and error on one pipe.
class Running {
 public:
  explicit Running(std::vector<std::string> args) : args_(std::move(args)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    readEnd_.Reset(fds[0]);
    const platform::UniqueDescriptor writeEnd(fds[1]);
    std::vector<const char*> argv;
    for (const std::string& a : args_) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = writeEnd.Get();
    stdio.error = writeEnd.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
  }
  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] pid_t Pid() const { return child_.Pid(); }

  /// Reads until `text` appears (true) or the output ends or the deadline passes.
  bool ReadUntil(const std::string& text) {
    const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
    while (output_.find(text) == std::string::npos) {
      if (msgkit::CurrentRunTimeMicros() >= deadline || !ReadSome(100)) return output_.find(text) != std::string::npos;
    }
    return true;
  }
  /// Reads to the end of the output and returns the exit code (-1 past the deadline).
  int Finish() {
    // Detached daemons inherit the output pipe, so its end may never come: read until
    // the program itself has ended, then take what is already there.
    const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kProgramDeadlineMicros;
    while (msgkit::CurrentRunTimeMicros() < deadline && !child_.HasEnded() && ReadSome(100)) {
    }
    while (ReadSome(0) && HasUnreadOutput()) {
    }
    int status = 0;
    if (child_.Wait(&status, kDeadlineMicros) != 0) return -1;
    return platform::ExitCodeFromWaitStatus(status);
  }
  [[nodiscard]] const std::string& Output() const { return output_; }

 private:
  [[nodiscard]] bool HasUnreadOutput() const {
    pollfd entry{readEnd_.Get(), POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
  }
  // False at the end of the output.
  bool ReadSome(int waitMillis) {
    pollfd entry{readEnd_.Get(), POLLIN, 0};
    if (poll(&entry, 1, waitMillis) <= 0) return true;
    char buffer[4096];
    const ssize_t got = read(readEnd_.Get(), buffer, sizeof(buffer));
    if (got <= 0) return false;
    output_.append(buffer, size_t(got));
    return true;
  }

  std::vector<std::string> args_;
  platform::UniqueDescriptor readEnd_;
  platform::ChildProcess child_;  // a run still going at the end of a test is killed
  std::string output_;
  bool started_ = false;
};

struct Result {
  int exitCode;
  std::string output;
};

Result RunSimframe(const std::vector<std::string>& words) {
  std::vector<std::string> args{SimframePath()};
  args.insert(args.end(), words.begin(), words.end());
  Running run(args);
  EXPECT_TRUE(run.Started());
  const int code = run.Finish();
  return {code, run.Output()};
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A daemon of this test program that runs until SIGTERM: what "stopall" has to stop.
int32_t IdleDaemonMain(int32_t, char**) {
  if (platform::InstallShutdownSignalHandlers() != 0) return 1;
  pollfd entry{platform::ShutdownSignalFd(), POLLIN, 0};
  while (!platform::IsShutdownRequested()) (void)poll(&entry, 1, -1);
  return 0;
}

std::string IdleDaemonKey(pid_t parent) { return "RtSfIdle-" + std::to_string(parent); }

MSGKIT_CHILD_SCENARIO(IdleDaemon) {
  if (msgkit::RegisterDaemonMain(msgkit::kDaemonKindCued, &IdleDaemonMain) != 0) return 100;
  const std::string keyArgument = "shmem=" + IdleDaemonKey(getppid());
  char* argv[] = {const_cast<char*>("tester"), const_cast<char*>("cued"), const_cast<char*>(keyArgument.c_str()),
                  nullptr};
  return msgkit::ZebcpxdMain(3, argv);
}

// Without a role the program is the server window: it runs the daemons of its instance as
// its children and stops them all when it is told to end.
TEST(SimframeTest, WithoutARoleItRunsTheWindowAndItsDaemonsUntilASignal) {
  const cued_process_test::ScopedRuntimeFolder runtime;
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  ASSERT_NE(reservation.Instance(), 0u);
  const std::string n = std::to_string(reservation.Instance());
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Running window({SimframePath(), "id=" + n});
  ASSERT_TRUE(window.Started());
  ASSERT_TRUE(window.ReadUntil("Running Simframe as instance #" + n));
  const msgkit::String marker = msgkit::InstanceReadyMarkerPath(reservation.Instance());
  const uint64_t deadline = msgkit::CurrentRunTimeMicros() + 60'000'000;
  while (msgkit::ReadInstanceReadyMarker(marker) == 0 && msgkit::CurrentRunTimeMicros() < deadline) {
    usleep(50'000);  // the marker is a file: looked at now and then until it appears
  }
  ASSERT_NE(msgkit::ReadInstanceReadyMarker(marker), 0);
  EXPECT_EQ(CountProcessesWithWord("shmem=Simframe-" + n), 5);  // hub, simulator, mixer, cue server, web server
  ASSERT_EQ(kill(window.Pid(), SIGTERM), 0);  // our own child
  EXPECT_EQ(window.Finish(), 0);
  EXPECT_EQ(CountProcessesWithWord("shmem=Simframe-" + n), 0);
}

// The usage lists exactly the roles and utilities the program runs.
TEST(SimframeTest, HelpListsTheRolesAndUtilitiesItRuns) {
  const Result result = RunSimframe({"help"});
  EXPECT_EQ(result.exitCode, 10);
  EXPECT_FALSE(Contains(result.output, "server window")) << result.output;
  const size_t start = result.output.find("strings:\n");
  const size_t end = result.output.find("Additional args");
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << result.output;
  std::vector<std::string> listed;
  std::istringstream lines(result.output.substr(start + 9, end - start - 9));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(line.find("] ") + 2));  // after the log prefix
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == ',' || word.back() == '.')) word.pop_back();
      if (!word.empty() && word != "or") listed.push_back(word);
    }
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> runs = {"cued",      "filewebserve", "ravozo",  "tkd",       "zarudoduvo",
                                   "zebtcpcomd", "python",      "startall", "stopall",  "waitforprocs",
                                   "trace",     "mem",          "listallowedclients",   "setallowedclients",
                                   "clock",     "testclock",    "eatcpu",  "testfloat", "testmem",
                                   "eatmem",    "faketk"};
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(listed, runs) << result.output;
}

// A console module whose port is taken says so, naming the port, address and instance,
// keeps trying and answers once the port is free; it registers nothing: a module is no
// daemon of the instance.
TEST(SimframeTest, ConsoleModuleOnATakenPortSaysSoAndListensOnceItIsFree) {
  const ScopedInstanceKey key("Sf");
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  const uint16_t port = uint16_t(29000 + 100 * reservation.Instance() + 1);
  auto taken = std::make_unique<platform::UniqueDescriptor>(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(port);
  const int on = 1;
  ASSERT_EQ(setsockopt(taken->Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)), 0);
  ASSERT_EQ(bind(taken->Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)), 0);
  ASSERT_EQ(listen(taken->Get(), 1), 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string instance = std::to_string(reservation.Instance());
  Running module({SimframePath(), "faketk", "ip=127.0.0.1", "id=" + instance, "type=fader", "shmem=" + key.Text()});
  ASSERT_TRUE(module.Started());
  ASSERT_TRUE(module.ReadUntil("Trying again every second.")) << module.Output();
  const std::string output = module.Output();
  EXPECT_TRUE(Contains(output, "Couldn't bind to port " + std::to_string(port) + "! (module address 127.0.0.1, instance " +
                                   instance + ": TCP: "))
      << output;
  EXPECT_FALSE(Contains(output, "Unable to set up networking")) << output;
  taken.reset();
  ASSERT_TRUE(module.ReadUntil("listening on port " + std::to_string(port))) << module.Output();
  const platform::UniqueDescriptor daemon(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in remote = local;
  EXPECT_EQ(connect(daemon.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)), 0);
  EXPECT_TRUE(AreaBytes(key.Area("_pids2")).empty());
}

// Each type word opens its module, which tells its kind in the identity reply; an
// unknown or empty type is a fader pack, with a warning; the id keeps its low 16 bits.
TEST(SimframeTest, ConsoleModuleTypeChoosesTheModuleThatAnswersIdentify) {
  struct Case {
    const char* name;
    const char* typeArgument;
    uint8_t kind;
    const char* warning;
  };
  const Case kCases[] = {
      {"Meter", "type=Meter", 1, nullptr},
      {"MeterUpperCase", "type=METER", 1, nullptr},
      {"MeterLetter", "type=m", 1, nullptr},
      {"Transporter", "type=transporter", 2, nullptr},
      {"Editor", "type=editor", 3, nullptr},
      {"Fader", "type=fader", 0, nullptr},
      {"Unknown", "type=x", 0, "Unknown module type [x], assuming fader pack"},
      {"Empty", "type=", 0, "Module type not specified, defaulting to fader pack"},
  };
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  const uint16_t port = uint16_t(29000 + 100 * reservation.Instance() + 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // 65536 above the instance: the same instance once the high bits are dropped.
    Running module({SimframePath(), "faketk", "ip=127.0.0.1", "id=" + std::to_string(65536 + reservation.Instance()),
                    row.typeArgument, "closefds=3,4"});
    ASSERT_TRUE(module.Started());
    ASSERT_TRUE(module.ReadUntil("listening on port " + std::to_string(port))) << module.Output();
    if (row.warning != nullptr) EXPECT_TRUE(Contains(module.Output(), row.warning)) << module.Output();
    const platform::UniqueDescriptor daemon(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    ASSERT_EQ(connect(daemon.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)), 0);
    const uint8_t identify[10] = {0xEF, 0xBE, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
    ASSERT_EQ(send(daemon.Get(), identify, sizeof(identify), MSG_NOSIGNAL), ssize_t(sizeof(identify)));
    const std::vector<uint8_t> expected = {0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, row.kind, 1, 2, 1};
    // The module's keys report themselves released as the daemon comes; the identity follows.
    const auto endsWithIdentity = [&](const std::vector<uint8_t>& bytes) {
      return bytes.size() >= expected.size() && std::equal(expected.begin(), expected.end(), bytes.end() - expected.size());
    };
    std::vector<uint8_t> reply;
    const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
    while (!endsWithIdentity(reply) && msgkit::CurrentRunTimeMicros() < deadline) {
      pollfd entry{daemon.Get(), POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      uint8_t buffer[512];
      const ssize_t got = recv(daemon.Get(), buffer, sizeof(buffer), 0);
      if (got <= 0) break;
      reply.insert(reply.end(), buffer, buffer + got);
    }
    EXPECT_TRUE(endsWithIdentity(reply)) << reply.size();
    // Ends with the test's run (killed): the next row binds the same port.
  }
}

// An independent client playing the daemon: identity by TCP, whole or in single bytes,
// by UDP once command 19 asks for it and by TCP again after, and a bad header closing
// the session.
TEST(SimframeTest, ConsoleModuleAnswersAnIndependentDaemonClient) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  const std::string port = std::to_string(29000 + 100 * reservation.Instance() + 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Running module({SimframePath(), "faketk", "ip=127.0.0.1", "id=" + std::to_string(reservation.Instance()),
                  "type=transporter"});
  ASSERT_TRUE(module.Started());
  ASSERT_TRUE(module.ReadUntil("listening on port " + port)) << module.Output();
  Running client({SONAVO_PYTHON3, std::string(SONAVO_SOURCE_DIR) + "/tests/simframe/tk2_client.py", "--port", port});
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Finish(), 0) << client.Output();
  EXPECT_EQ(client.Output(), "IDENTITY 2 1 2 1\nSPLIT 2\nUDP 2\nTCP 2\nCLOSED\n") << module.Output();
}

// A loopback port that refuses connections: bound, never listening, held by the test.
class RefusingPort {
 public:
  RefusingPort() {
    fd_.Reset(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  [[nodiscard]] std::string Text() const { return std::to_string(port_); }

 private:
  platform::UniqueDescriptor fd_;
  uint16_t port_ = 0;
};

TEST(SimframeTest, RavozoRegistersRetriesItsLinkAndStopsOnSignal) {
  const ScopedInstanceKey key("Sf");
  const RefusingPort hub;
  const RefusingPort mixer;
  Running ravozo({SimframePath(), "ravozo", "host=127.0.0.1:" + hub.Text(), "port=" + mixer.Text(), "catchsignals", "disableosc",
                  "noudpbroadcast", "shmem=" + key.Text()});
  ASSERT_TRUE(ravozo.Started());
  // No hub: the pass ends at once and the daemon tries again two seconds later.
  ASSERT_TRUE(ravozo.ReadUntil("ravozo server exited!   Will try to restart in two seconds.\n"));
  ASSERT_TRUE(ravozo.ReadUntil("TCPComConnect: Connecting to [127.0.0.1:" + hub.Text() + "]"));
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 44), uint32_t(ravozo.Pid()));  // kind 1's record

  ASSERT_EQ(kill(ravozo.Pid(), SIGTERM), 0);  // our own child
  EXPECT_EQ(ravozo.Finish(), 0);
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 44), 0u);  // the record goes with it
}

TEST(SimframeTest, TapxdIsNeverLaunched) {
  const ScopedInstanceKey key("Sf");
  const Result result = RunSimframe({"tapxd", "shmem=" + key.Text()});
  EXPECT_EQ(result.exitCode, 10);
  EXPECT_TRUE(Contains(result.output, "Can't launch tapxd because tapxd wasn't compiled in!"));
}

TEST(SimframeTest, SetsAndListsTheAllowedClients) {
  const ScopedInstanceKey key("Sf");
  const std::string instance = "instance=" + std::to_string(30 + getpid() % 60);
  Result result = RunSimframe({"setallowedclients", "10.0.0.7", instance, "shmem=" + key.Text()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(AreaBytes(key.Area("_allowedips")), (std::vector<uint8_t>{7, 0, 0, 10, 1, 0, 0, 127}));
  result = RunSimframe({"listallowedclients", "shmem=" + key.Text()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Contains(result.output, "According to shared memory area [" + key.Area("_allowedips") +
                                          "], only the following IP addresses may connect:"));
  EXPECT_TRUE(Contains(result.output, "   #1:  10.0.0.7\n"));
  EXPECT_TRUE(Contains(result.output, "   #2:  127.0.0.1\n"));
}

TEST(SimframeTest, WaitForProcsReturnsOnceTheNamedDaemonRegisters) {
  const ScopedInstanceKey key("Sf");
  Running wait({SimframePath(), "waitforprocs", "ravozo", "shmem=" + key.Text()});
  ASSERT_TRUE(wait.Started());
  ASSERT_TRUE(wait.ReadUntil("Waiting for all of the following daemon processes to register: ravozo\n"));
  ASSERT_EQ(msgkit::RegisterDaemonProcess(key.Key(), msgkit::kDaemonKindRavozo, getpid()), 0);
  EXPECT_EQ(wait.Finish(), 0);
  EXPECT_TRUE(Contains(wait.Output(), "All necessary daemons are registered, so I'm done waiting."));
}

TEST(SimframeTest, TracePrintsTheCheckpointRingOfTheChosenDaemon) {
  const ScopedInstanceKey key("Sf");
  ASSERT_TRUE(WriteWords(key.Area("_pids2"), 264, 3 * 44,
                         {4242, 0x2E2E000A, 0x2E2E0014, 0x2E2E001E, 0xFFFFFFFF}));  // lines 10, 20, 30
  Running trace({SimframePath(), "trace", "daemons=tkd", "delay=10", "shmem=" + key.Text()});
  ASSERT_TRUE(trace.Started());
  std::string expected = "tkd #4242 (@3)         ..00030 ..00020 ..00010";
  for (int i = 0; i < 6; ++i) expected += std::string(" \0\0" "00000", 8);
  ASSERT_TRUE(trace.ReadUntil(expected + "\n"));
  EXPECT_TRUE(Contains(trace.Output(), "Printing execution trace for daemon: [tkd]"));
  EXPECT_TRUE(Contains(trace.Output(), "Delay between samples will be 10ms"));
  EXPECT_FALSE(Contains(trace.Output(), "-----"));  // one daemon: no separators
}

TEST(SimframeTest, MemShowsEachDaemonsShareOfTheInstanceLimit) {
  const ScopedInstanceKey key("Sf");
  ASSERT_TRUE(WriteWords(key.Text(), 28, 0, {524288, 0, 524288}));
  setenv("MAX_DAEMON_MEM", "2", 1);
  Running mem({SimframePath(), "mem", "shmem=" + key.Text()});
  unsetenv("MAX_DAEMON_MEM");
  ASSERT_TRUE(mem.Started());
  EXPECT_TRUE(mem.ReadUntil("ze:0.0 ra:0.5 cu:0.0 tk:0.0 za:0.0 ta:0.0 | ttl:0.5/2.0 free:1.5\n"));
}

// A test program of its own: it starts a mixer daemon (directly, or detached with daemon=)
// and waits to be killed, as an interrupted test run is.
std::string StandInKey(pid_t test) { return "RtSfStandIn-" + std::to_string(test); }

MSGKIT_CHILD_SCENARIO(TestProgramStandIn) {
  const std::string marker = std::to_string(getpid()) + ":" + std::to_string(test_resource::ProcessStartTicks(getpid()));
  if (setenv(test_resource::kTestProgramVariable, marker.c_str(), 1) != 0) return 100;
  std::vector<std::string> args{SimframePath(),
                                "ravozo",
                                std::string("host=127.0.0.1:") + getenv("SF_STANDIN_HUB"),
                                std::string("port=") + getenv("SF_STANDIN_MIXER"),
                                "disableosc",
                                "noudpbroadcast",
                                "shmem=" + StandInKey(getppid())};
  if (const char* log = getenv("SF_STANDIN_LOG")) args.push_back(std::string("daemon=") + log);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  platform::ChildProcess daemon;
  if (daemon.Start(argv.data(), platform::ChildStdio()) != 0) return 101;
  daemon.Release();
  for (;;) (void)pause();
}

bool ProcessRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string id, name, state;
  return bool(stat >> id >> name >> state) && state != "Z";
}

// A test program killed before it could stop its daemons (ctest interrupted, a crash) takes
// them with it, those that startall detached too: none holds the instance for a later run.
TEST(SimframeTest, DaemonsEndWithTheTestProgramThatStartedThemWhenItIsKilled) {
  const std::string key = StandInKey(getpid());
  msgkit_test::ScopedTemporaryFolder logs;
  ASSERT_EQ(logs.Create("simframe-standin"), 0);
  const struct {
    const char* name;
    bool detached;
  } kCases[] = {{"started directly", false}, {"detached as a daemon", true}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    const RefusingPort hub;
    const RefusingPort mixer;
    setenv("SF_STANDIN_HUB", hub.Text().c_str(), 1);
    setenv("SF_STANDIN_MIXER", mixer.Text().c_str(), 1);
    if (row.detached) {
      setenv("SF_STANDIN_LOG", (logs.Path() + "/ravozo.log").c_str(), 1);
    } else {
      unsetenv("SF_STANDIN_LOG");
    }
    setenv(msgkit_test::kScenarioVariable, "TestProgramStandIn", 1);
    Running standIn({"/proc/self/exe"});
    unsetenv(msgkit_test::kScenarioVariable);
    ASSERT_TRUE(standIn.Started());
    const msgkit::String keyText(key.c_str());
    uint32_t pids[msgkit::kNumDaemonKinds] = {};
    uint64_t deadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
    while (msgkit::CurrentRunTimeMicros() < deadline &&
           (msgkit::ReadRegisteredDaemonPids(keyText, pids) != 0 || pids[msgkit::kDaemonKindRavozo] == 0)) {
      (void)msgkit::SleepMicros(10'000);  // polling the table: there is nothing to wait on
    }
    const pid_t daemon = pid_t(pids[msgkit::kDaemonKindRavozo]);
    ASSERT_NE(daemon, 0);

    ASSERT_EQ(kill(standIn.Pid(), SIGKILL), 0);  // our own child
    (void)standIn.Finish();
    deadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
    while (msgkit::CurrentRunTimeMicros() < deadline && ProcessRuns(daemon)) (void)msgkit::SleepMicros(20'000);
    EXPECT_FALSE(ProcessRuns(daemon)) << "the mixer daemon outlived its test program";
    if (ProcessRuns(daemon)) (void)kill(daemon, SIGKILL);
    zebcpxd_test::RemoveInstanceAreas(key);
  }
  unsetenv("SF_STANDIN_HUB");
  unsetenv("SF_STANDIN_MIXER");
  unsetenv("SF_STANDIN_LOG");
}

TEST(SimframeTest, StopallStopsARunningDaemonAndItsRecordGoes) {
  const std::string key = IdleDaemonKey(getpid());
  setenv(msgkit_test::kScenarioVariable, "IdleDaemon", 1);
  Running daemon({"/proc/self/exe"});
  unsetenv(msgkit_test::kScenarioVariable);
  ASSERT_TRUE(daemon.Started());
  const msgkit::String keyText(key.c_str());
  uint32_t pids[msgkit::kNumDaemonKinds] = {};
  const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
  while (msgkit::CurrentRunTimeMicros() < deadline &&
         (msgkit::ReadRegisteredDaemonPids(keyText, pids) != 0 || pids[msgkit::kDaemonKindCued] != uint32_t(daemon.Pid()))) {
    (void)msgkit::SleepMicros(10'000);  // polling the table: there is nothing to wait on
  }
  ASSERT_EQ(pids[msgkit::kDaemonKindCued], uint32_t(daemon.Pid()));

  const Result stop = RunSimframe({"stopall", "shmem=" + key});
  EXPECT_EQ(stop.exitCode, 0) << stop.output;
  EXPECT_TRUE(Contains(stop.output, "Killing all daemons..."));
  EXPECT_EQ(daemon.Finish(), 0);  // it ended through its own main, not a kill
  // Its record went, and with it the table, which names no daemon now.
  EXPECT_EQ(msgkit::ReadRegisteredDaemonPids(keyText, pids), -1);
  zebcpxd_test::RemoveInstanceAreas(key);
}

// The cue server's password reset of instance n goes to that instance's cue server, never
// to instance 0's (nothing listens on a reserved instance's port, so it says where it looked).
TEST(SimframeTest, ResetPolicyPasswordsReachesTheCueServerOfItsInstance) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  ASSERT_NE(reservation.Instance(), 0u) << "no instance has all its ports free";
  const ScopedInstanceKey key("Simframe-" + std::to_string(reservation.Instance()));
  const Result result = RunSimframe({"cued", "resetpolicypasswords", "shmem=" + key.Text()});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  const std::string cuePort = std::to_string(14002 + 100 * reservation.Instance());
  EXPECT_TRUE(Contains(result.output, "No cue server answers on port " + cuePort + ":")) << result.output;
}

// Waits until every role of `key` runs registered (detached daemons give nothing to wait on).
bool AllRolesRun(const msgkit::String& key) {
  const uint64_t deadline = msgkit::CurrentRunTimeMicros() + kProgramDeadlineMicros;
  for (;;) {
    bool all = msgkit::RunningRegisteredWebServer(key) != 0;
    for (const int32_t kind : {msgkit::kDaemonKindZebtcpcomd, msgkit::kDaemonKindRavozo, msgkit::kDaemonKindCued,
                               msgkit::kDaemonKindTkd, msgkit::kDaemonKindZarudoduvo}) {
      all = all && msgkit::RunningRegisteredDaemon(key, kind) != 0;
    }
    if (all) return true;
    if (msgkit::CurrentRunTimeMicros() >= deadline) return false;
    (void)msgkit::SleepMicros(20'000);
  }
}

// startall starts each role once, detached, with its output appended to a file named
// after it in the instance's private folder; run again it starts none twice, and one
// stopall ends them all.
TEST(SimframeTest, StartallStartsEachDaemonDetachedUnderTheInstanceKey) {
  // The daemons listen on their instance's ports: a reserved instance's, never the default
  // instance's, which a user's own Simframe and other tests' clients use.
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  ASSERT_NE(reservation.Instance(), 0u) << "no instance has all its ports free";
  const ScopedInstanceKey key("Simframe-" + std::to_string(reservation.Instance()));
  char folder[PATH_MAX];
  ASSERT_EQ(platform::PrivateInstanceFolder(reservation.Instance(), folder, sizeof(folder)), 0);
  const char* const roles[] = {"zebtcpcomd", "zarudoduvo", "ravozo", "tkd", "cued", "filewebserve"};
  const auto logOf = [&](const std::string& role) { return std::string(folder) + "/" + role + ".log"; };
  for (const char* role : roles) (void)unlink(logOf(role).c_str());

  const Result result = RunSimframe({"startall", "shmem=" + key.Text()});
  EXPECT_EQ(result.exitCode, 0);
  const std::string program = SimframePath();
  EXPECT_TRUE(Contains(result.output, "Starting all daemons..."));
  // Each daemon is told its instance's ports and its peers' (base + 100 x the instance).
  const auto port = [&](int base) { return std::to_string(base + 100 * int(reservation.Instance())); };
  const std::string link = "host=127.0.0.1:" + port(2980);
  const struct {
    const char* role;
    std::string words;
  } rows[] = {
      {"zebtcpcomd", "mean master port=" + port(2980)},
      {"zarudoduvo", "mean " + link},
      {"ravozo", "mean " + link + " port=" + port(14001) + " oscport=" + port(14005) + " udpport=" + port(12304) +
                     " cuedport=" + port(14002)},
      {"tkd", "mean " + link + " udpport=" + port(12304) + " cuedport=" + port(14002) + " mixerdport=" + port(14001)},
      {"cued", "nice " + link + " ravozo=127.0.0.1:" + port(14001) + " port=" + port(14002) + " httpport=" +
                   port(8000) + " discoveryport=" + port(14002)},
      {"filewebserve", "nice httpport=" + port(8080)},
  };
  for (const auto& row : rows) {
    const std::string line = "  Running:  [" + program + " " + row.role + " " + row.words + " shmem=" + key.Text() +
                             " daemon=" + logOf(row.role) + "]";
    EXPECT_TRUE(Contains(result.output, line)) << line << "\n" << result.output;
    EXPECT_TRUE(Contains(result.output, std::string("  ") + row.role + " logs to " + logOf(row.role) + "\n"));
  }
  ASSERT_TRUE(AllRolesRun(key.Key())) << result.output;
  const int running = CountProcessesWithWord("shmem=" + key.Text());
  // It returned once the simulator held the cue server's project: a player command sent
  // now is not lost to the first transfer.
  EXPECT_TRUE(Contains(result.output, key.Text() + " is ready: the simulator holds the cue server's project."))
      << result.output;
  {
    std::ifstream cuedLog(logOf("cued"));
    const std::string text((std::istreambuf_iterator<char>(cuedLog)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(text, "Resending project to zarudoduvo")) << text;
  }

  const Result again = RunSimframe({"startall", "shmem=" + key.Text()});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_FALSE(Contains(again.output, "Running:")) << again.output;
  for (const char* role : roles) {
    EXPECT_TRUE(Contains(again.output, std::string("  ") + role + " of " + key.Text() + " is already running"))
        << role << "\n" << again.output;
  }
  EXPECT_EQ(CountProcessesWithWord("shmem=" + key.Text()), running);
  EXPECT_TRUE(Contains(again.output, key.Text() + " is ready")) << again.output;

  const Result stop = RunSimframe({"stopall", "shmem=" + key.Text()});
  EXPECT_EQ(stop.exitCode, 0) << stop.output;
  EXPECT_EQ(CountProcessesWithWord("shmem=" + key.Text()), 0) << stop.output;
  // What each daemon said after it detached is in its file.
  for (const char* role : roles) {
    std::ifstream log(logOf(role));
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(text.empty()) << role;
  }
  std::ifstream hubLog(logOf("zebtcpcomd"));
  const std::string hubText((std::istreambuf_iterator<char>(hubLog)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(Contains(hubText, "zebcpxd: Allowing unlimited RAM usage.")) << hubText;

  // A fail-safe: whatever is left of the instance is stopped before the test ends.
  const uint64_t stopDeadline = msgkit::CurrentRunTimeMicros() + kDeadlineMicros;
  while (CountProcessesWithWord("shmem=" + key.Text()) > 0 && msgkit::CurrentRunTimeMicros() < stopDeadline) {
    (void)RunSimframe({"stopall", "shmem=" + key.Text()});
    (void)msgkit::SleepMicros(50'000);
  }
  EXPECT_EQ(CountProcessesWithWord("shmem=" + key.Text()), 0);
  // And none of the instance's shared-memory files is left behind.
  for (const char* suffix : {"", "_pids2", "_pids2_owners", "_webpid"}) {
    EXPECT_TRUE(AreaBytes(key.Area(suffix)).empty()) << "area [" << key.Area(suffix) << "] is left";
  }
  for (const char* role : roles) (void)unlink(logOf(role).c_str());
}

}  // namespace
