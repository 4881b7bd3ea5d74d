// HostDaemonSpawnerTest.cpp — the host daemon's ports and delay from the environment, and its probe.
#include "qtsupport/HostDaemonSpawner.h"

#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "support/LogCapture.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <stdlib.h>

namespace msgkit {
namespace {

TEST(HostDaemonSpawnerTest, EnvironmentSetsPortsAndDelayOnlyWhenWellFormed) {
  const struct {
    const char* name;
    const char* value;  // null: unset
    uint16_t service;
    uint16_t probe;
    uint64_t delayMicros;
  } kCases[] = {
      {"Unset", nullptr, 14003, 14004, 15'000'000},
      {"Empty", "", 14003, 14004, 15'000'000},
      {"AllThree", "24003:24004:500", 24003, 24004, 500'000},
      {"PortZero", "0:24004:500", 14003, 14004, 15'000'000},
      {"PortTooLarge", "70000:24004:500", 14003, 14004, 15'000'000},
      {"MissingDelay", "24003:24004", 14003, 14004, 15'000'000},
      {"TrailingText", "24003:24004:500x", 14003, 14004, 15'000'000},
      {"Words", "service:probe:delay", 14003, 14004, 15'000'000},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    if (row.value == nullptr) {
      unsetenv(kHostDaemonEnvironmentVariable);
    } else {
      setenv(kHostDaemonEnvironmentVariable, row.value, 1);
    }
    const HostDaemonEndpoints endpoints = GetHostDaemonEndpoints();
    EXPECT_EQ(endpoints.servicePort, row.service);
    EXPECT_EQ(endpoints.probePort, row.probe);
    EXPECT_EQ(endpoints.noClientsDelayMicros, row.delayMicros);
  }
  unsetenv(kHostDaemonEnvironmentVariable);
}

// The daemon's probe port as the test sets it up, and what the probe's end does: start
// a daemon, find one, or (for a probe port that something else holds) say why none can
// start.
struct ProbeCase {
  const char* name;
  enum Peer { kNobody, kAnswering, kBacklogFull } peer;
  enum Outcome { kSpawns, kFindsOne, kPortTaken } outcome;
};

// Keeps `port` listening; with kBacklogFull its one-entry accept queue is filled, so a
// further connect neither succeeds nor fails until the client gives up.
class ProbePeer {
 public:
  ProbePeer(ProbeCase::Peer peer, uint16_t port) {
    if (peer == ProbeCase::kNobody) return;
    listener_ = CreateListeningSocket(port, peer == ProbeCase::kBacklogFull ? 0 : 20, nullptr, 0x7F000001);
    EXPECT_GE(listener_, 0);
    for (int i = 0; peer == ProbeCase::kBacklogFull && i < 4; i++) {
      bool connectedNow = false;
      const int32_t filler = StartAsyncConnect(0x7F000001, port, &connectedNow);
      EXPECT_GE(filler, 0);
      fillers_.push_back(filler);
    }
  }
  ~ProbePeer() {
    for (int32_t filler : fillers_) CloseSocketDescriptor(filler);
    if (listener_ >= 0) CloseSocketDescriptor(listener_);
  }

 private:
  int32_t listener_ = -1;
  std::vector<int32_t> fillers_;
};

bool Logged(const msgkit_test::LogCapture& log, const char* text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// The probe runs on the event loop: the call returns before any answer, a second call
// joins the pending probe, and the ending (answer, refusal or time-out) starts the
// daemon only when nothing answered.
TEST(HostDaemonSpawnerTest, ProbesWithoutBlockingAndStartsOneDaemonOnlyWhenNothingAnswers) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  const ProbeCase cases[] = {
      {"nobody listens", ProbeCase::kNobody, ProbeCase::kSpawns},
      {"the daemon answers", ProbeCase::kAnswering, ProbeCase::kFindsOne},
      {"the connect hangs", ProbeCase::kBacklogFull, ProbeCase::kPortTaken},
  };
  for (const ProbeCase& row : cases) {
    SCOPED_TRACE(row.name);
    const uint16_t probePort = frame_link_test::ServerPort();
    const std::string ports = std::to_string(frame_link_test::ServerPort()) + ":" + std::to_string(probePort) + ":100";
    setenv(kHostDaemonEnvironmentVariable, ports.c_str(), 1);
    const ProbePeer peer(row.peer, probePort);
    msgkit_test::LogCapture log(kLogDebug);
    SpawnHostDaemon("/nonexistent/sonavo", 300'000);
    SpawnHostDaemon("/nonexistent/sonavo", 300'000);
    if (row.peer == ProbeCase::kBacklogFull) {
      EXPECT_TRUE(IsHostDaemonProbePending());
      EXPECT_FALSE(Logged(log, "Spawning hostd"));  // the calls did not wait for the time-out
    }
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !IsHostDaemonProbePending(); }));
    unsetenv(kHostDaemonEnvironmentVariable);
    if (row.outcome == ProbeCase::kSpawns) {
      ASSERT_EQ(log.lines.size(), 2u);  // one daemon for both calls
      EXPECT_NE(log.lines[0].find("Spawning hostd"), std::string::npos) << log.lines[0];
      EXPECT_NE(log.lines[1].find("Error, couldn't launch hostd!"), std::string::npos) << log.lines[1];
    } else if (row.outcome == ProbeCase::kPortTaken) {
      // A daemon started now could not open the probe port the hanging listener holds.
      ASSERT_EQ(log.lines.size(), 1u);  // one ending for both calls
      EXPECT_NE(log.lines[0].find("Not starting hostd: port " + std::to_string(probePort)), std::string::npos)
          << log.lines[0];
    } else {
      EXPECT_TRUE(Logged(log, "hostd answers on port"));
      EXPECT_FALSE(Logged(log, "Spawning hostd"));
    }
  }
}

int CountLogged(const msgkit_test::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// Runs one SpawnHostDaemon to the end of its probe.
void SpawnAndWait() {
  SpawnHostDaemon("/nonexistent/sonavo", 300'000);
  ASSERT_TRUE(msgkit_test::WaitForGui([] { return !IsHostDaemonProbePending(); }));
}

// A daemon whose port another program holds ends at once; every window asks again every
// few seconds, and each ask started one more that failed the same way. The port is
// checked first: the reason is said once, and the daemon starts once the port is free.
TEST(HostDaemonSpawnerTest, StartsNoDaemonWhileAnotherProgramHoldsItsPort) {
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);
  const uint16_t servicePort = frame_link_test::ServerPort();
  const uint16_t probePort = frame_link_test::ServerPort();
  const std::string ports = std::to_string(servicePort) + ":" + std::to_string(probePort) + ":100";
  setenv(kHostDaemonEnvironmentVariable, ports.c_str(), 1);
  msgkit_test::LogCapture log(kLogDebug);
  const int32_t taken = CreateListeningSocket(servicePort, 4, nullptr, 0x7F000001);  // not a daemon: no probe port
  ASSERT_GE(taken, 0);
  for (int ask = 0; ask < 3; ++ask) ASSERT_NO_FATAL_FAILURE(SpawnAndWait());
  EXPECT_EQ(CountLogged(log, "Spawning hostd"), 0);
  EXPECT_EQ(CountLogged(log, "Not starting hostd: port " + std::to_string(servicePort) +
                                 " on 127.0.0.1 cannot be opened (Address already in use)"),
            1);
  CloseSocketDescriptor(taken);
  ASSERT_NO_FATAL_FAILURE(SpawnAndWait());
  unsetenv(kHostDaemonEnvironmentVariable);
  EXPECT_EQ(CountLogged(log, "Spawning hostd"), 1);
  EXPECT_EQ(CountLogged(log, "Not starting hostd"), 1);
}

}  // namespace
}  // namespace msgkit
