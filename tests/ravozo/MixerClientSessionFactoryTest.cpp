// MixerClientSessionFactoryTest.cpp — who may connect, when the host daemon's server ends, and log recorder requests.
#include "ravozo/MixerClientSession.h"

#include "msgkit/reflector/StorageReflectConstants.h"
#include "ravozo/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace msgkit {
namespace {

using mixtest::MixerServerHarness;
using mixtest::ReceiveCode;
using test::TestClient;

TEST(MixerClientSessionFactoryTest, LocalhostOnlyAdmitsNoPeerButLoopback) {
  struct Row {
    const char* name;
    bool localhostOnly;
    uint32_t peer;
    bool admitted;
  };
  const Row rows[] = {
      {"HostDaemonLoopback", true, 0x7F000001, true},
      {"HostDaemonOtherMachine", true, 0x0A000005, false},
      {"HostDaemonOtherLoopbackAddress", true, 0x7F000002, false},
      {"MixerDaemonLoopback", false, 0x7F000001, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<MixerClientSessionFactory> factory(new MixerClientSessionFactory(row.localhostOnly, 1));
    EXPECT_EQ(factory->IsClientAllowed(row.peer), row.admitted);
  }
}

// Runs a server with a localhost-only factory on a thread; `Join` waits for its loop to end.
class HostDaemonServer {
 public:
  // The thread starts on the constructor's last line, when every member, `result` included, has
  // been initialised and the delay is set; starting it earlier would let the loop race with that
  // set-up. The lambda keeps `this`, so the object must stay where it was built.
  explicit HostDaemonServer(uint64_t delayMicros)
      : server(String(), String(), -1, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1),
        factory(new MixerClientSessionFactory(true, 5)) {
    server.SetMixerSessionMaker(&mixtest::MakeTableMixer);
    factory->SetNoClientsDelay(delayMicros);
    EXPECT_EQ(server.InstallAcceptFactory(0, ReflectSessionFactoryRef(factory)), 0);
    thread = std::thread([this] { result = server.RunEventLoop(); });
  }
  // Blocks until the loop has ended on its own (the test times out otherwise).
  int32_t Join() {
    // Joining comes first: it makes the loop thread's write to `result` visible here and ensures
    // that Cleanup does not run beside the loop. Call it once per object, since a std::thread can
    // be joined only once and must not be destroyed while joinable.
    thread.join();
    server.Cleanup();
    return result;
  }

  MixerServer server;
  Ref<MixerClientSessionFactory> factory;
  std::thread thread;
  // Differs from the 0 the test expects, so the check can pass only on a value the loop returned.
  int32_t result = -2;
};

// The pong proves that the server has a working session for this client, which a completed connect
// alone does not. A failed ASSERT leaves only this helper; the calling test goes on with the
// failure recorded.
void Ping(TestClient& client) {
  ASSERT_TRUE(client.SendWhat(kCommandPing).IsValid());
  ASSERT_TRUE(ReceiveCode(client, kResultPong).IsValid());
}

// With a delay of 0 the loop may end as soon as no client is left. Both clients are pinged before
// one closes, so the server has surely counted them both by then.
TEST(MixerClientSessionFactoryTest, ServerEndsOnceTheLastClientHasLeftForTheDelay) {
  HostDaemonServer daemon(0);
  TestClient first;
  TestClient second;
  ASSERT_TRUE(first.Connect(daemon.factory->GetPort()));
  ASSERT_TRUE(second.Connect(daemon.factory->GetPort()));
  Ping(first);
  Ping(second);

  // One of two leaves: the server goes on serving the other.
  first.Close();
  TestClient third;
  ASSERT_TRUE(third.Connect(daemon.factory->GetPort()));
  Ping(third);
  Ping(second);

  second.Close();
  third.Close();
  EXPECT_EQ(daemon.Join(), 0);
}

TEST(MixerClientSessionFactoryTest, AClientArrivingWithinTheDelayKeepsTheServer) {
  MixerServerHarness harness(kHostMixerSessionOptions, true);
  // One hour in microseconds, 3,600,000,000, which is more than a signed 32-bit int holds; the ull
  // suffix keeps the product 64 bits wide.
  harness.OnLoop([&] { harness.factory->SetNoClientsDelay(3600ull * 1'000'000); });
  {
    TestClient leaving;
    ASSERT_TRUE(leaving.Connect(harness.port));
    Ping(leaving);
  }
  // The countdown must be running before the next client connects. Without this wait the two
  // clients could overlap and there would be nothing to cancel.
  ASSERT_TRUE(harness.WaitOnLoop([&] { return harness.factory->HasNoClients(); }));
  TestClient arriving;
  ASSERT_TRUE(arriving.Connect(harness.port));
  Ping(arriving);
  // Had the arrival not cancelled it, a delay cut to nothing would now end the loop.
  harness.OnLoop([&] {
    EXPECT_FALSE(harness.factory->HasNoClients());
    harness.factory->SetNoClientsDelay(0);
    harness.factory->MarkPulseTimeStale(true);
  });
  // The second ping leaves after the first pong has come back, so its answer needs a loop that
  // kept turning after the delay was cut.
  Ping(arriving);
  Ping(arriving);
}

TEST(MixerClientSessionFactoryTest, MixerDaemonServerOutlivesItsLastClient) {
  MixerServerHarness harness(kHostMixerSessionOptions, false);
  harness.OnLoop([&] { harness.factory->SetNoClientsDelay(0); });
  {
    TestClient leaving;
    ASSERT_TRUE(leaving.Connect(harness.port));
    Ping(leaving);
  }
  ASSERT_TRUE(harness.WaitForClients(0));
  TestClient next;
  ASSERT_TRUE(next.Connect(harness.port));
  Ping(next);
}

// The expected names agree with (port - 14002) / 100 in whole numbers, capped at 100, with no
// suffix for 0 or less. So 14101 gives 99 / 100 = 0, 14502 gives 5, and 30000 gives 159, which
// becomes 100.
TEST(MixerClientSessionFactoryTest, RecorderNamesCarryTheCueServerInstance) {
  struct Row {
    const char* host;
    int32_t port;
    const char* expected;
  };
  const Row rows[] = {
      {"cuehost", 14002, "cuehost"},       {"cuehost", 14102, "cuehostx1"},  {"cuehost", 14202, "cuehostx2"},
      {"cuehost", 14101, "cuehost"},       {"cuehost", 13000, "cuehost"},    {"cuehost", 1, "cuehost"},
      {"cuehost", 30000, "cuehostx100"},   {"cuehost", 65535, "cuehostx100"}, {"10.1.2.3", 14502, "10.1.2.3x5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.host) + ":" + std::to_string(row.port));
    EXPECT_STREQ(MixerClientSession::LogRecorderNameFor(String(row.host), row.port).Cstr(), row.expected);
  }
}

std::vector<std::tuple<std::string, std::string, uint16_t>> gRecorderRequests;

void RecordRecorderRequest(MixerClientSession&, const String& name, const String& host, uint16_t port) {
  gRecorderRequests.emplace_back(name.Cstr(), host.Cstr(), port);
}

TEST(MixerClientSessionFactoryTest, RecorderRequestsReachTheHandlerOnlyInTheHostDaemon) {
  struct Row {
    const char* name;
    bool localhostOnly;
    bool withHost;
    bool withPort;
    size_t calls;
  };
  const Row rows[] = {
      {"HostDaemon", true, true, true, 1},
      {"MixerDaemonIgnoresIt", false, true, true, 0},
      {"MissingHost", true, false, true, 0},
      {"MissingPort", true, true, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gRecorderRequests.clear();
    Ref<MixerClientSessionFactory> factory(new MixerClientSessionFactory(row.localhostOnly, 1));
    factory->SetLogRecorderRequestHandler(&RecordRecorderRequest);
    // The session is not attached to a server and is called directly, so the handler has run, or
    // been passed over, by the time the call returns.
    const AbstractReflectSessionRef session(factory->CreateSession(String("127.0.0.1")));
    ASSERT_TRUE(session.IsValid());
    MessageRef request = ObtainMessageFromPool(kMixerLogRecorderCode);
    if (row.withHost) {
      ASSERT_EQ(request->AppendString("host", "cuehost"), 0);
    }
    if (row.withPort) {
      ASSERT_EQ(request->AppendInt16("port", int16_t(14102)), 0);
    }
    session->MessageReceivedFromGateway(request, nullptr);
    // Must be an ASSERT: the check below reads element 0.
    ASSERT_EQ(gRecorderRequests.size(), row.calls);
    if (row.calls != 0) {
      EXPECT_EQ(gRecorderRequests[0], std::make_tuple(std::string("cuehostx1"), std::string("cuehost"), uint16_t(14102)));
    }
  }
}

}  // namespace
}  // namespace msgkit
