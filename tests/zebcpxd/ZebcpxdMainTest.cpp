// ZebcpxdMainTest.cpp — the launcher: command-line rules, a daemon's run with its registration and accounting, startall.
#include "zebcpxd/ZebcpxdMain.h"

#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ExecutionCheckpoint.h"
#include "msgkit/system/ProcessMutex.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFolder.h"
#include "support/ChildScenario.h"
#include "support/LogCapture.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/ExecutionTraceRing.h"
#include "zebcpxd/MemoryAccounting.h"
#include "zebcpxd/SharedUsageLimitProxyMemoryAllocator.h"
#include "zebcpxd/WebServerRecord.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zebcpxd_test::AreaBytes;
using zebcpxd_test::WordAt;
using zebcpxd_test::WriteWords;

// The key a scenario child uses: derived from its parent, which cleans it up.
std::string ScenarioKey(const char* scenario, pid_t parent) {
  return std::string("RtZm") + scenario + "-" + std::to_string(parent);
}

// Runs as "tkd": checks everything the launcher promised a daemon, one exit code per promise.
int32_t CheckingDaemonMain(int32_t argc, char** argv) {
  const std::string key = ScenarioKey("Run", getppid());
  if (argc != 3 || std::string(argv[0]) != "tester" || std::string(argv[1]) != "port=14001" ||
      std::string(argv[2]) != "shmem=" + key || argv[3] != nullptr) {
    return 1;
  }
  uint32_t pids[msgkit::kNumDaemonKinds] = {};
  if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key.c_str()), pids) != 0 || pids[3] != uint32_t(getpid())) return 2;
  ZEBCPXD_TRACE_CHECKPOINT();
  const uint32_t launcherLine = __LINE__ - 1;
  MSGKIT_EXECUTION_CHECKPOINT();  // the server loop's hook lands in the same ring
  const uint32_t loopLine = __LINE__ - 1;
  const std::vector<uint8_t> table = AreaBytes(key + "_pids2");
  if (WordAt(table, 3 * 44 + 4) != (0x2E2E0000u | launcherLine) || WordAt(table, 3 * 44 + 8) != (0x2E2E0000u | loopLine) ||
      WordAt(table, 3 * 44 + 12) != 0xFFFFFFFFu) {
    return 3;
  }
  const msgkit::SharedUsageLimitProxyMemoryAllocatorRef shared(msgkit::GetGlobalMemoryAllocator());
  if (!shared || shared->GetSlot() != 3 || shared->GetMaxNumBytes() != 0xFFFFFFFFu) return 4;
  void* block = msgkit::msgkitAlloc(300000);
  const uint32_t slotBytes = WordAt(AreaBytes(key), 4 + 3 * 4);
  msgkit::msgkitFree(block);
  if (block == nullptr || slotBytes != 307200) return 5;
  if (msgkit::IsClientAdmitted(0x0A000007) || !msgkit::IsClientAdmitted(0x7F000001)) return 6;
  if (!WriteWords(key + "_allowedips", 8, 0, {0x0A000007, 0x7F000001})) return 6;
  if (!msgkit::IsClientAdmitted(0x0A000007) || msgkit::IsClientAdmitted(0x0A000008)) return 6;
  if (!msgkit::IsSingleThreadedMode()) return 7;
  return 42;
}

MSGKIT_CHILD_SCENARIO(DaemonRuns) {
  const std::string key = ScenarioKey("Run", getppid());
  if (msgkit::RegisterDaemonMain(msgkit::kDaemonKindTkd, &CheckingDaemonMain) != 0) return 100;
  const std::string keyArgument = "shmem=" + key;
  char* argv[] = {const_cast<char*>("tester"), const_cast<char*>("port=14001"), const_cast<char*>("tkd"),
                  const_cast<char*>(keyArgument.c_str()), nullptr};
  const int32_t result = msgkit::ZebcpxdMain(4, argv);
  // Afterwards everything the launcher set up is undone, and the areas it made, which
  // name no daemon now, are gone.
  uint32_t pids[msgkit::kNumDaemonKinds] = {};
  if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key.c_str()), pids) != -1) return 20;
  if (!AreaBytes(key).empty() || !AreaBytes(key + "_pids2_owners").empty()) return 21;
  if (msgkit::GetGlobalMemoryAllocator()) return 22;
  msgkit::TraceCheckpoint(0x2E2E0001u);  // back on the private ring: no table is made again
  if (!AreaBytes(key + "_pids2").empty()) return 23;
  return result;
}

// Runs as "ravozo" under MAX_DAEMON_MEM=1: the second 700 KiB cannot fit the instance's megabyte.
int32_t GreedyDaemonMain(int32_t, char**) {
  void* first = msgkit::msgkitAlloc(700 * 1024);
  if (first == nullptr) return 1;
  void* second = msgkit::msgkitAlloc(700 * 1024);
  const msgkit::MemoryAllocatorRef allocator = msgkit::GetGlobalMemoryAllocator();
  const bool marked = allocator && allocator->HasAllocationFailed();
  msgkit::msgkitFree(first);
  if (second != nullptr) return 2;
  return marked ? 43 : 3;
}

MSGKIT_CHILD_SCENARIO(DaemonOverLimit) {
  const std::string keyArgument = "shmem=" + ScenarioKey("Limit", getppid());
  if (msgkit::RegisterDaemonMain(msgkit::kDaemonKindRavozo, &GreedyDaemonMain) != 0) return 100;
  char* argv[] = {const_cast<char*>("tester"), const_cast<char*>("ravozo"), const_cast<char*>(keyArgument.c_str()),
                  nullptr};
  return msgkit::ZebcpxdMain(3, argv);
}

int32_t NamedDaemonMain(int32_t, char**) { return 44; }

// The program lives in a folder whose path holds another daemon's name.
MSGKIT_CHILD_SCENARIO(DaemonNameInProgramFolder) {
  if (msgkit::RegisterDaemonMain(msgkit::kDaemonKindRavozo, &NamedDaemonMain) != 0) return 100;
  const std::string keyArgument = "shmem=" + ScenarioKey("Folder", getppid());
  char* argv[] = {const_cast<char*>("/work/tkd/build/bin/simframe"), const_cast<char*>("ravozo"),
                  const_cast<char*>(keyArgument.c_str()), nullptr};
  return msgkit::ZebcpxdMain(3, argv);
}

// Nothing registered for tkd in this child: the launcher registers the daemon, reports it
// is not built and leaves no record behind.
MSGKIT_CHILD_SCENARIO(DaemonNotBuilt) {
  const std::string key = ScenarioKey("Unbuilt", getppid());
  const std::string keyArgument = "shmem=" + key;
  char* argv[] = {const_cast<char*>("tester"), const_cast<char*>("tkd"), const_cast<char*>(keyArgument.c_str()),
                  nullptr};
  const int32_t result = msgkit::ZebcpxdMain(3, argv);
  // No record is left behind: the areas it made, which name no daemon now, are gone.
  if (!AreaBytes(key + "_pids2").empty() || !AreaBytes(key + "_pids2_owners").empty()) return 30;
  if (!AreaBytes(key).empty()) return 32;
  return result;
}

// Runs as "cued" and "ravozo": prints the arguments it was given.
int32_t EchoingDaemonMain(int32_t argc, char** argv) {
  std::string line = "ARGS";
  for (int32_t i = 1; i < argc; ++i) line += std::string("|") + argv[i];
  printf("%s\n", line.c_str());
  return 45;
}

constexpr const char* kInstanceKeyVariable = "RT_ZM_INSTANCE_KEY";

// One daemon of the instance named by the parent, started by hand with `words`.
int RunEchoingDaemon(const char* daemon, std::vector<std::string> words) {
  if (msgkit::RegisterDaemonMain(msgkit::kDaemonKindCued, &EchoingDaemonMain) != 0 ||
      msgkit::RegisterDaemonMain(msgkit::kDaemonKindRavozo, &EchoingDaemonMain) != 0 ||
      getenv(kInstanceKeyVariable) == nullptr) {
    return 100;
  }
  words.insert(words.begin(), daemon);
  words.insert(words.begin(), "tester");
  words.push_back(std::string("shmem=") + getenv(kInstanceKeyVariable));
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return msgkit::ZebcpxdMain(int32_t(words.size()), argv.data());
}

MSGKIT_CHILD_SCENARIO(CuedOfInstance) { return RunEchoingDaemon("cued", {"port=14999", "mixerd=10.0.0.9:7"}); }
MSGKIT_CHILD_SCENARIO(RavozoOfInstance) { return RunEchoingDaemon("ravozo", {"disableosc"}); }

// A daemon of instance n started by hand takes each port it is not told from its instance
// (as startall would tell it), so it never meets the daemons of instance 0; words it is
// given (and cued's "mixerd=" for "ravozo=") stay as they are.
TEST(ZebcpxdMainTest, ADaemonOfAnotherInstanceTakesItsPortsFromTheInstance) {
  unsetenv("MAX_DAEMON_MEM");
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  ASSERT_NE(reservation.Instance(), 0u);
  const std::string n = std::to_string(reservation.Instance());
  const auto port = [&](int base) { return std::to_string(base + 100 * int(reservation.Instance())); };
  const zebcpxd_test::ScopedInstanceKey key("Simframe-" + n);
  setenv(kInstanceKeyVariable, key.Text().c_str(), 1);
  const struct {
    const char* scenario;
    std::string args;
  } rows[] = {
      {"CuedOfInstance", "ARGS|host=127.0.0.1:" + port(2980) + "|httpport=" + port(8000) +
                             "|discoveryport=" + port(14002) + "|port=14999|mixerd=10.0.0.9:7|shmem=" + key.Text()},
      {"RavozoOfInstance", "ARGS|host=127.0.0.1:" + port(2980) + "|port=" + port(14001) + "|oscport=" + port(14005) +
                               "|udpport=" + port(12304) + "|cuedport=" + port(14002) + "|disableosc|shmem=" + key.Text()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.scenario);
    const msgkit_test::ChildResult result = msgkit_test::RunChildScenario(row.scenario);
    EXPECT_EQ(result.exitCode, 45) << result.output;
    EXPECT_NE(result.output.find(row.args + "\n"), std::string::npos) << result.output;
  }
  unsetenv(kInstanceKeyVariable);
}

TEST(ZebcpxdMainTest, ADaemonNotBuiltRegistersReportsAndLeavesNoRecord) {
  unsetenv("MAX_DAEMON_MEM");
  const msgkit_test::ChildResult result = msgkit_test::RunChildScenario("DaemonNotBuilt");
  zebcpxd_test::RemoveInstanceAreas(ScenarioKey("Unbuilt", getpid()));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 10) << result.output;
  EXPECT_NE(result.output.find("Can't launch tkd because tkd isn't built into this program yet!"), std::string::npos)
      << result.output;
}

TEST(ZebcpxdMainTest, OnlyTheProgramsFileNameNotItsFolderNamesADaemon) {
  unsetenv("MAX_DAEMON_MEM");
  const msgkit_test::ChildResult result = msgkit_test::RunChildScenario("DaemonNameInProgramFolder");
  zebcpxd_test::RemoveInstanceAreas(ScenarioKey("Folder", getpid()));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 44) << result.output;
}

TEST(ZebcpxdMainTest, ADaemonRunsRegisteredTracedAndAccountedAndIsCleanedUpAfter) {
  unsetenv("MAX_DAEMON_MEM");
  const msgkit_test::ChildResult result = msgkit_test::RunChildScenario("DaemonRuns");
  zebcpxd_test::RemoveInstanceAreas(ScenarioKey("Run", getpid()));
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 42) << result.output;
  EXPECT_NE(result.output.find("zebcpxd: Allowing unlimited RAM usage."), std::string::npos);
}

TEST(ZebcpxdMainTest, TheInstanceLimitRefusesADaemonsAllocationBeyondIt) {
  setenv("MAX_DAEMON_MEM", "1", 1);
  const msgkit_test::ChildResult result = msgkit_test::RunChildScenario("DaemonOverLimit");
  unsetenv("MAX_DAEMON_MEM");
  zebcpxd_test::RemoveInstanceAreas(ScenarioKey("Limit", getpid()));
  EXPECT_EQ(result.exitCode, 43) << result.output;
  EXPECT_NE(result.output.find("zebcpxd: Total memory usage limited to 1MB"), std::string::npos);
  EXPECT_NE(result.output.find("msgkitAlloc:  allocation failure (tried to allocate 716816 internal bytes / 716800 user bytes)"),
            std::string::npos);
}

TEST(ZebcpxdMainTest, TakesTheKeyFromTheLastArgumentOrTheOneBeforeAFinalDaemonOption) {
  struct Row {
    const char* name;
    std::vector<const char*> argv;
    const char* key;
  };
  const Row rows[] = {
      {"LastArgument", {"Simframe", "ravozo", "port=14001", "shmem=Simframe-2"}, "Simframe-2"},
      {"BeforeDaemonOption", {"Simframe", "cued", "shmem=K7", "daemon"}, "K7"},
      {"BeforeDaemonWithFile", {"Simframe", "cued", "shmem=K8", "daemon=/tmp/x.log"}, "K8"},
      {"NotLast", {"Simframe", "shmem=K9", "port=1"}, "Simframe-0"},
      {"None", {"Simframe"}, "Simframe-0"},
      {"ProgramPathIsNotAnArgument", {"shmem=K"}, "Simframe-0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(msgkit::FindInstanceKey(int32_t(row.argv.size()), row.argv.data()).Cstr(), row.key);
  }
}

TEST(ZebcpxdMainTest, ReadsTheMemoryLimitInMegabytes) {
  struct Row {
    const char* setting;
    uint32_t bytes;
  };
  const Row rows[] = {
      {nullptr, 0xFFFFFFFFu}, {"0", 1048576}, {"64", 67108864}, {"abc", 1048576}, {"5000", 0xFFFFFFFFu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting != nullptr ? row.setting : "(unset)");
    EXPECT_EQ(msgkit::MemoryLimitFromSetting(row.setting), row.bytes);
  }
}

TEST(ZebcpxdMainTest, ReadsTheSkewThresholdFromTheLastLogskewArgument) {
  struct Row {
    const char* name;
    std::vector<const char*> argv;
    int32_t result;
    int32_t millis;
  };
  const Row rows[] = {
      {"Bare", {"p", "logskew"}, 0, 100},
      {"Zero", {"p", "logskew=0"}, 0, 100},
      {"Off", {"p", "logskew=-1"}, 0, -1},
      {"Value", {"p", "port=1", "logskew=250"}, 0, 250},
      {"LastWins", {"p", "logskew=5", "logskew=7"}, 0, 7},
      {"ProgramNotSearched", {"logskew=9"}, -1, 0},
      {"Absent", {"p", "port=1"}, -1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t millis = 0;
    EXPECT_EQ(msgkit::FindSkewArgument(int32_t(row.argv.size()), row.argv.data(), &millis), row.result);
    EXPECT_EQ(millis, row.millis);
  }
}

TEST(ZebcpxdMainTest, ChangingTheSkewThresholdLogsOnlyRealChanges) {
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  msgkit::SetSkewLoggingThreshold(250);
  msgkit::SetSkewLoggingThreshold(250);
  msgkit::SetSkewLoggingThreshold(-1);
  msgkit::SetSkewLoggingThreshold(-7);  // also "off"
  EXPECT_EQ(msgkit::GetSkewLoggingThreshold(), -1);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("Tactora skew detection logging threshold set to 250ms."), std::string::npos);
  EXPECT_NE(log.lines[1].find("Tactora skew detection logging disabled."), std::string::npos);
}

TEST(ZebcpxdMainTest, FormatsTheVersionBanner) {
  EXPECT_EQ(msgkit::GetServerVersion(), 0x40601u);
  EXPECT_STREQ(msgkit::FormatVersionBanner("zebcpxd").Cstr(), "zebcpxd v4.6.1 (Build #8819, Jan  2 2008)");
  EXPECT_STREQ(msgkit::FormatVersionBanner("").Cstr(), "v4.6.1 (Build #8819, Jan  2 2008)");
  EXPECT_STREQ(msgkit::TextOrUnknown(nullptr), "???");
  EXPECT_STREQ(msgkit::TextOrUnknown(""), "???");
  EXPECT_STREQ(msgkit::TextOrUnknown("x"), "x");
}

// A stand-in program that writes each argument vector it is started with to a file.
class RecordingProgram {
 public:
  RecordingProgram() {
    char pattern[] = "/tmp/rt-startall-XXXXXX";
    const char* folder = mkdtemp(pattern);
    EXPECT_NE(folder, nullptr);
    folder_ = folder != nullptr ? folder : "/tmp";
    program_ = folder_ + "/recorder";
    std::ofstream(program_) << "#!" SONAVO_PYTHON3 "\nimport sys\n"
                               "with open(sys.argv[0] + '.log', 'a') as f:\n"
                               "    f.write('|'.join(sys.argv[1:]) + '\\n')\n"
                               "sys.exit(int(sys.argv[1] == 'fail') * 3)\n";
    EXPECT_EQ(chmod(program_.c_str(), 0700), 0);
  }
  ~RecordingProgram() {
    unlink((program_ + ".log").c_str());
    unlink(program_.c_str());
    rmdir(folder_.c_str());
  }
  [[nodiscard]] const char* Path() const { return program_.c_str(); }
  [[nodiscard]] std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::ifstream log(program_ + ".log");
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    return calls;
  }

 private:
  std::string folder_;
  std::string program_;
};

// "daemon=<file>": the output file in the private folder of `instance`, named after the role.
std::string Detach(uint32_t instance, const std::string& role) {
  char folder[PATH_MAX];
  EXPECT_EQ(platform::PrivateInstanceFolder(instance, folder, sizeof(folder)), 0);
  return "daemon=" + std::string(folder) + "/" + role + ".log";
}

TEST(ZebcpxdMainTest, StartAllRunsEachDaemonWithItsOwnArgumentVector) {
  RecordingProgram program;
  msgkit::Queue<msgkit::String> extra;
  ASSERT_EQ(extra.AppendItem(msgkit::String("host=serial.ttyS0")), 0);
  ASSERT_EQ(extra.AppendItem(msgkit::String("two words; rm -rf x")), 0);  // one argument, never a shell line
  EXPECT_EQ(msgkit::StartAllDaemons(msgkit::String("K5"), program.Path(), extra), 0);
  const std::vector<std::string> expected = {
      "zebtcpcomd|mean|master|host=serial.ttyS0|two words; rm -rf x|shmem=K5|" + Detach(0, "zebtcpcomd"),
      "zarudoduvo|mean|shmem=K5|" + Detach(0, "zarudoduvo"),
      "ravozo|mean|shmem=K5|" + Detach(0, "ravozo"),
      "tkd|mean|shmem=K5|" + Detach(0, "tkd"),
      "cued|nice|shmem=K5|" + Detach(0, "cued"),
      "filewebserve|nice|shmem=K5|" + Detach(0, "filewebserve"),
  };
  EXPECT_EQ(program.Calls(), expected);
}

// The daemons of another instance find their own and their peers' ports only by words.
TEST(ZebcpxdMainTest, StartAllNamesEveryPortOfAnotherInstance) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  ASSERT_NE(reservation.Instance(), 0u);
  const uint32_t n = reservation.Instance();
  const auto port = [&](int base) { return std::to_string(base + 100 * int(n)); };
  const zebcpxd_test::ScopedInstanceKey key("Simframe-" + std::to_string(n));
  RecordingProgram program;
  EXPECT_EQ(msgkit::StartAllDaemons(key.Key(), program.Path(), msgkit::Queue<msgkit::String>()), 0);
  const std::string tail = "|shmem=" + key.Text() + "|";
  const std::string link = "host=127.0.0.1:" + port(2980);
  const std::vector<std::string> expected = {
      "zebtcpcomd|mean|master|port=" + port(2980) + tail + Detach(n, "zebtcpcomd"),
      "zarudoduvo|mean|" + link + tail + Detach(n, "zarudoduvo"),
      "ravozo|mean|" + link + "|port=" + port(14001) + "|oscport=" + port(14005) + "|udpport=" + port(12304) +
          "|cuedport=" + port(14002) + tail + Detach(n, "ravozo"),
      "tkd|mean|" + link + "|udpport=" + port(12304) + "|cuedport=" + port(14002) + "|mixerdport=" + port(14001) + tail +
          Detach(n, "tkd"),
      "cued|nice|" + link + "|ravozo=127.0.0.1:" + port(14001) + "|port=" + port(14002) + "|httpport=" + port(8000) +
          "|discoveryport=" + port(14002) + tail + Detach(n, "cued"),
      "filewebserve|nice|httpport=" + port(8080) + tail + Detach(n, "filewebserve"),
  };
  EXPECT_EQ(program.Calls(), expected);
}

// "startall shmem=<key> public": the key counts wherever it stands, and "public" reaches
// every daemon (other words only the hub).
TEST(ZebcpxdMainTest, StartAllKeepsItsKeyAndGivesPublicToEveryDaemon) {
  RecordingProgram program;
  const zebcpxd_test::ScopedInstanceKey key("Public");
  std::string keyWord = "shmem=" + key.Text();
  // "nowait": the recorder starts no cue server to wait for (the word is startall's own).
  char* argv[] = {const_cast<char*>(program.Path()), const_cast<char*>("startall"), keyWord.data(),
                  const_cast<char*>("public"),       const_cast<char*>("nowait"),   const_cast<char*>("host=10.0.0.2"),
                  nullptr};
  EXPECT_EQ(msgkit::ZebcpxdMain(6, argv), 0);
  const std::string tail = "|shmem=" + key.Text() + "|";
  const std::vector<std::string> expected = {
      "zebtcpcomd|mean|master|public|host=10.0.0.2" + tail + Detach(0, "zebtcpcomd"),
      "zarudoduvo|mean|public" + tail + Detach(0, "zarudoduvo"),
      "ravozo|mean|public" + tail + Detach(0, "ravozo"),
      "tkd|mean|public" + tail + Detach(0, "tkd"),
      "cued|nice|public" + tail + Detach(0, "cued"),
      "filewebserve|nice|public" + tail + Detach(0, "filewebserve"),
  };
  EXPECT_EQ(program.Calls(), expected);
}

// A role whose registered process still runs is not started again, and startall says so;
// a record whose process is gone (or is another process now) does not count.
TEST(ZebcpxdMainTest, StartAllStartsOnlyTheRolesThatAreNotRunning) {
  const zebcpxd_test::ScopedInstanceKey key("Running");
  ASSERT_EQ(msgkit::RegisterDaemonProcess(key.Key(), msgkit::kDaemonKindRavozo, getpid()), 0);
  ASSERT_EQ(msgkit::RegisterWebServerProcess(key.Key(), getpid()), 0);
  // A record naming this process without its identity: a reused id, not the cued that registered.
  ASSERT_TRUE(WriteWords(key.Text() + "_pids2", 264, msgkit::kDaemonKindCued * 44, {uint32_t(getpid())}));
  RecordingProgram program;
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  EXPECT_EQ(msgkit::StartAllDaemons(key.Key(), program.Path(), msgkit::Queue<msgkit::String>()), 0);
  std::vector<std::string> started;
  for (const std::string& call : program.Calls()) started.push_back(call.substr(0, call.find('|')));
  EXPECT_EQ(started, (std::vector<std::string>{"zebtcpcomd", "zarudoduvo", "tkd", "cued"}));
  for (const char* role : {"ravozo", "filewebserve"}) {
    const std::string said = std::string("  ") + role + " of " + key.Text() + " is already running (process " +
                             std::to_string(getpid()) + "): not starting another";
    bool found = false;
    for (const std::string& line : log.lines) found = found || line.find(said) != std::string::npos;
    EXPECT_TRUE(found) << said;
  }
  msgkit::UnregisterDaemonProcess(key.Key(), msgkit::kDaemonKindRavozo, getpid());
  msgkit::UnregisterWebServerProcess(key.Key(), getpid());
}

// An instance that never ran: stopall finds nothing to stop and makes no file for it.
TEST(ZebcpxdMainTest, StopAllOfAnInstanceWithNothingRunningLeavesNothingBehind) {
  const zebcpxd_test::ScopedInstanceKey key("Idle");
  EXPECT_EQ(msgkit::StopAllDaemons(key.Key()), 0);
  for (const char* suffix : {"", "_pids2", "_pids2_owners", "_webpid", "_allowedips"}) {
    SCOPED_TRACE(suffix);
    EXPECT_TRUE(AreaBytes(key.Area(suffix)).empty());
  }
}

// While it lives, the private user folder is "<temporary folder>/sonavo" (through
// XDG_RUNTIME_DIR), made with `userMode`, with an instance folder of `instanceMode`
// when that is not 0.
class PrivateFolderOverride {
 public:
  PrivateFolderOverride(uint32_t instance, mode_t userMode, mode_t instanceMode) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    char pattern[] = "/tmp/rt-private-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    runtime_ = made != nullptr ? made : "/tmp";
    user_ = runtime_ + "/sonavo";
    instance_ = user_ + "/instance-" + std::to_string(instance);
    EXPECT_EQ(mkdir(user_.c_str(), 0700), 0);
    if (instanceMode != 0) {
      EXPECT_EQ(mkdir(instance_.c_str(), 0700), 0);
      EXPECT_EQ(chmod(instance_.c_str(), instanceMode), 0);
    }
    EXPECT_EQ(chmod(user_.c_str(), userMode), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  ~PrivateFolderOverride() {
    if (hadOld_) {
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    rmdir(instance_.c_str());
    rmdir(user_.c_str());
    rmdir(runtime_.c_str());
  }
  PrivateFolderOverride(const PrivateFolderOverride&) = delete;
  PrivateFolderOverride& operator=(const PrivateFolderOverride&) = delete;

  [[nodiscard]] const std::string& UserFolder() const { return user_; }
  [[nodiscard]] const std::string& InstanceFolder() const { return instance_; }

 private:
  bool hadOld_ = false;
  std::string old_;
  std::string runtime_;
  std::string user_;
  std::string instance_;
};

bool LogHolds(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// No daemon could reach the tables of an instance whose private folder they refuse:
// startall starts none, and says which folder is wrong and how to mend it.
TEST(ZebcpxdMainTest, StartAllRefusesAnInstanceWhosePrivateFolderIsOpenToOthers) {
  const struct Row {
    const char* name;
    mode_t userMode;
    mode_t instanceMode;
    bool instanceIsWrong;
    const char* mode;
  } rows[] = {
      {"UserFolder", 0755, 0, false, "0755"},
      {"InstanceFolder", 0700, 0750, true, "0750"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingProgram program;
    msgkit_test::LogCapture log(msgkit::kLogInfo);
    int32_t result = 0;
    std::string wrong;
    {
      const PrivateFolderOverride folders(9, row.userMode, row.instanceMode);
      wrong = row.instanceIsWrong ? folders.InstanceFolder() : folders.UserFolder();
      result = msgkit::StartAllDaemons(msgkit::String("Simframe-9"), program.Path(), msgkit::Queue<msgkit::String>());
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(program.Calls().empty());
    EXPECT_TRUE(LogHolds(log, "Not starting Simframe-9: its private folder [" + wrong + "] has mode " + row.mode));
    EXPECT_TRUE(LogHolds(log, "\"chmod 700 " + wrong + "\""));
  }
}

// Sleeps until it is stopped: a stand-in daemon whose command line names its role and key.
MSGKIT_CHILD_SCENARIO(StandInDaemon) {
  sleep(60);
  return 0;
}

// This program again, as a stand-in daemon with `words` after its path.
class StandInDaemon {
 public:
  explicit StandInDaemon(std::vector<std::string> words) : words_(std::move(words)) {
    std::vector<const char*> argv = {"/proc/self/exe"};
    for (const std::string& word : words_) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    setenv(msgkit_test::kScenarioVariable, "StandInDaemon", 1);
    EXPECT_EQ(child_.Start(argv.data(), platform::ChildStdio()), 0);
    unsetenv(msgkit_test::kScenarioVariable);
  }
  [[nodiscard]] bool IsRunning() const { return !child_.HasEnded(); }
  /// The signal that ended it (waiting up to 10 s), 0 for an exit, -1 while it runs.
  int EndingSignal() {
    int status = 0;
    if (child_.Wait(&status, 10'000'000) != 0) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  std::vector<std::string> words_;
  platform::ChildProcess child_;
};

// Daemons that cannot open their tables cannot be found through them: stopall finds the
// instance's daemons by their command lines, and leaves every other process alone.
TEST(ZebcpxdMainTest, StopAllStopsTheInstancesDaemonsWhenItsTablesCannotBeOpened) {
  const std::string key = "RtUnprivate-" + std::to_string(getpid());
  StandInDaemon ravozo({"ravozo", "mean", "shmem=" + key, "daemon"});
  StandInDaemon webServer({"filewebserve", "nice", "shmem=" + key, "daemon"});
  StandInDaemon otherInstance({"ravozo", "mean", "shmem=" + key + "0", "daemon"});
  StandInDaemon notADaemon({"trace", "shmem=" + key});
  StandInDaemon nameInAWord({"templates=/x/cued", "shmem=" + key});
  int32_t result = -1;
  {
    const PrivateFolderOverride folders(0, 0755, 0);
    result = msgkit::StopAllDaemons(msgkit::String(key.c_str()));
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ravozo.EndingSignal(), SIGTERM);
  EXPECT_EQ(webServer.EndingSignal(), SIGTERM);
  EXPECT_TRUE(otherInstance.IsRunning());
  EXPECT_TRUE(notADaemon.IsRunning());
  EXPECT_TRUE(nameInAWord.IsRunning());
}

TEST(ZebcpxdMainTest, RunDaemonCommandLineReportsTheExitCodeOrAFailureToStart) {
  RecordingProgram program;
  msgkit::Queue<msgkit::String> words;
  ASSERT_EQ(words.AppendItem(msgkit::String("fail")), 0);
  msgkit_test::LogCapture log(msgkit::kLogInfo);
  EXPECT_EQ(msgkit::RunDaemonCommandLine(msgkit::String(), program.Path(), words), 3);
  EXPECT_EQ(program.Calls(), std::vector<std::string>{"fail|daemon"});  // no key, no "shmem="
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find(std::string("  Running:  [") + program.Path() + " fail daemon]"), std::string::npos);
  EXPECT_EQ(msgkit::RunDaemonCommandLine(msgkit::String("K"), "/nonexistent/simframe", words), -1);
}

}  // namespace
