// MixerPythonClientTest.cpp — a mixer server with the host mixer, checked end to end by independent Python clients.
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"
#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

namespace msgkit {
namespace {

using test::LoopThread;

const std::string kClientScript = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
constexpr int64_t kServerId = 0x1234567890LL;

/// One run of the Python peer with this test's script.
class ClientScenario : public msgkit_test::PythonPeer {
 public:
  ClientScenario(const std::string& scenario, uint16_t port) : PythonPeer(kClientScript, scenario, port) {}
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
  EXPECT_TRUE(client.Continue());
  ASSERT_TRUE(client.WaitForLine("READY quiet")) << client.Output();
  ASSERT_TRUE(server.Loop().RunOnLoop([] { (void)WriteLogLine(kLogWarning, "mixer-client-warning\n"); }));
  EXPECT_TRUE(client.Continue());
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

}  // namespace
}  // namespace msgkit
