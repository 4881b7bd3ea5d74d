// MixerPythonClientTest.cpp — a mixer server with the host mixer, checked end to end by independent Python clients.
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

extern char** environ;

namespace msgkit {
namespace {

using test::LoopThread;

const std::string kClientScript = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
constexpr int64_t kServerId = 0x1234567890LL;

/// One run of mixer_client.py: standard output and error on one pipe, standard input on
/// another, so a scenario can wait for the test program in between.
class ClientScenario {
 public:
  ClientScenario(const std::string& scenario, uint16_t port) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (pipe2(in, O_CLOEXEC) != 0) {
      close(out[0]);
      close(out[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    const std::string portText = std::to_string(port);
    char* argv[] = {const_cast<char*>(SONAVO_PYTHON3), const_cast<char*>(kClientScript.c_str()),
                    const_cast<char*>(scenario.c_str()), const_cast<char*>(portText.c_str()), nullptr};
    if (posix_spawn(&pid_, SONAVO_PYTHON3, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    output_ = out[0];
    input_ = in[1];
  }
  ~ClientScenario() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) (void)Finish();
    if (output_ >= 0) close(output_);
  }
  ClientScenario(const ClientScenario&) = delete;
  ClientScenario& operator=(const ClientScenario&) = delete;

  bool Started() const { return pid_ > 0; }
  const std::string& Output() const { return text_; }

  /// Reads until the line `line` has come; false at the end of the output or after 30 s.
  bool WaitForLine(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + test::kDeadline * 3;
    while (true) {
      if (text_.find(line + "\n") != std::string::npos) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
  }
  void Continue() {
    const char line[] = "GO\n";
    EXPECT_EQ(write(input_, line, sizeof(line) - 1), static_cast<ssize_t>(sizeof(line) - 1));
  }
  /// Reads the rest of the output and returns the exit code (-1 when it did not exit).
  int Finish() {
    while (ReadSome(-1)) {
    }
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  bool ReadSome(int timeoutMs) {
    if (output_ < 0) return false;
    pollfd entry{output_, POLLIN, 0};
    if (poll(&entry, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    const ssize_t got = read(output_, chunk, sizeof(chunk));
    if (got <= 0) return false;
    text_.append(chunk, static_cast<size_t>(got));
    return true;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  int input_ = -1;
  std::string text_;
};

/// A mixer server as the host daemon builds it (host mixer, no link socket) with a client
/// factory on a free loopback port, its loop on a thread of its own.
class MixerServerThread {
 public:
  MixerServerThread()
      : server_(String(), String("mixer-test"), -1, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1),
        factory_(new MixerClientSessionFactory(false, kServerId)) {
    server_.SetDoLogging(false);
    server_.SetMixerSessionMaker(MakeHostMixerSession);
    EXPECT_EQ(server_.InstallAcceptFactory(0, factory_), 0);
    port_ = factory_->GetPort();
    loop_ = std::make_unique<LoopThread>(server_);
    loop_->Start();
  }
  ~MixerServerThread() {
    EXPECT_EQ(loop_->Stop(), 0);
    loop_.reset();
    server_.Cleanup();
  }
  MixerServerThread(const MixerServerThread&) = delete;
  MixerServerThread& operator=(const MixerServerThread&) = delete;

  uint16_t Port() const { return port_; }
  LoopThread& Loop() { return *loop_; }

 private:
  MixerServer server_;
  Ref<MixerClientSessionFactory> factory_;
  std::unique_ptr<LoopThread> loop_;
  uint16_t port_ = 0;
};

TEST(MixerPythonClientTest, ClientEncodesTheHandWrittenArchiveBytes) {
  // The peer's own codec first: every other result below rests on it.
  ClientScenario client("codec", 0);
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

struct ScenarioRow {
  const char* name;      // the behaviour the scenario checks
  const char* scenario;  // mixer_client.py's scenario
};
void PrintTo(const ScenarioRow& row, std::ostream* out) { *out << row.scenario; }

// Each scenario runs against a fresh server; the script describes what it checks.
const ScenarioRow kScenarios[] = {
    {"OneSetReachesEachSubscriberAsOneCoalescedUpdate", "coalesce"},
    {"UnsubscribeAllDropsSubscriptionsStillQueued", "unsubscribe_burst"},
    {"SetWithoutLocalCacheIsReportedToEverySubscriber", "set_flags"},
    {"KeyedRequestIsAnsweredOnceWithStoredValues", "keyed"},
    {"AdjustmentAddsDeltasWithinBounds", "adjust"},
    {"CopyGivesEachDestinationTheSourceValue", "copy"},
    {"SelectionPassedToTheMixerSetsExactlyTheListedIndices", "select"},
    {"RecallNoticesReachOnlyClientsThatAskedForThem", "recall_notices"},
    {"RequestsMissingRequiredFieldsChangeNothing", "bad_requests"},
    {"ClientThatStopsReadingGetsOnlyTheNewestValues", "sleeper"},
    {"ParametersCarryTheServerId", "server_id"},
};

class MixerPythonClientScenarioTest : public ::testing::TestWithParam<ScenarioRow> {};

TEST_P(MixerPythonClientScenarioTest, HoldsAgainstTheHostMixer) {
  MixerServerThread server;
  ASSERT_NE(server.Port(), 0);
  ClientScenario client(GetParam().scenario, server.Port());
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, MixerPythonClientScenarioTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<ScenarioRow>& info) { return std::string(info.param.name); });

TEST(MixerPythonClientTest, LogLevelForwardsWarningsAndStopsAtZero) {
  MixerServerThread server;
  ClientScenario client("log_level", server.Port());
  ASSERT_TRUE(client.Started());
  // Lines are forwarded only from the loop's own thread, so they are written there.
  ASSERT_TRUE(client.WaitForLine("READY log")) << client.Output();
  ASSERT_TRUE(server.Loop().RunOnLoop([] {
    (void)WriteLogLine(kLogInfo, "mixer-client-info\n");
    (void)WriteLogLine(kLogWarning, "mixer-client-warning\n");
  }));
  client.Continue();
  ASSERT_TRUE(client.WaitForLine("READY quiet")) << client.Output();
  ASSERT_TRUE(server.Loop().RunOnLoop([] { (void)WriteLogLine(kLogWarning, "mixer-client-warning\n"); }));
  client.Continue();
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

}  // namespace
}  // namespace msgkit
