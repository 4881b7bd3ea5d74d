// MixerSessionTest.cpp — the mixer session's chain wiring, echo state, message filter and link life.
#include "ravozo/MixerSession.h"

#include "ravozo/MixerServer.h"
#include "ravozo/MixerTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::RecordingSubscriber;
using gwtest::Values;
using mixtest::MixerServerHarness;
using mixtest::TableMixerSession;
using test::TestClient;
using Strings = std::vector<std::string>;

// A mixer session outside any server, connected as its attach would connect it.
struct DetachedMixer {
  // `ref` holds the session's reference, and `mixer` is a plain typed pointer to the same object,
  // valid only as long as `ref` keeps it.
  explicit DetachedMixer(uint32_t options) : ref(new TableMixerSession(options)) {
    mixer = static_cast<TableMixerSession*>(ref.GetItem());
    mixer->Reconnect();
  }
  AbstractReflectSessionRef ref;
  TableMixerSession* mixer;
};

TEST(MixerSessionTest, OptionBitFivePutsTheReducerBetweenLocalGatewayAndMixer) {
  struct Row {
    const char* name;
    uint32_t options;
    bool reducer;
  };
  // 0x20 is 1 << 5, so only the last row turns the reducer on; the middle row also pins that
  // kHostMixerSessionOptions leaves bit 5 clear.
  const Row rows[] = {
      {"NoOptions", 0, false},
      {"HostDaemonWord", kHostMixerSessionOptions, false},
      {"BitFive", 0x20, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DetachedMixer d(row.options);
    EXPECT_EQ(d.mixer->IsOptionSet(5), row.reducer);
    // Store only fills the table and tells no subscriber, so 0.50 can reach `sub` later only as
    // the answer to its subscription.
    d.mixer->Store(L(1), F(0.5f));
    RecordingSubscriber sub(&d.mixer->GetLocalGateway());

    // A subscription and its removal inside one batch: the reducer nets them to nothing.
    BasicControlPointValueUpdateGateway& local = d.mixer->GetLocalGateway();
    local.BeginBatch();
    EXPECT_EQ(local.AddMixerSubscription(Addresses{L(2)}, &sub), 0);
    EXPECT_EQ(local.RemoveMixerSubscription(Addresses{L(2)}, &sub), 0);
    (void)local.EndBatch();
    // `calls` is the mixer's own record of what got through the chain: both requests in order
    // without the reducer, none with it.
    EXPECT_EQ(d.mixer->calls, row.reducer ? Strings{} : (Strings{"Add L2", "Remove L2"}));

    // Deliveries come back up to the subscriber either way.
    sub.Clear();
    // Outside a batch the request must reach the mixer, and its answer must come back, before this
    // call returns, because the events are checked right after it.
    EXPECT_EQ(local.AddMixerSubscription(Addresses{L(1)}, &sub), 0);
    EXPECT_EQ(sub.events, Strings{"L1=0.50"});
    const ControlPointValue* cached = d.mixer->GetCachedValue(L(1));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(*cached, F(0.5f));
  }
}

TEST(MixerSessionTest, EchoesALocalChangeOnlyWhileApplyingValuesForASource) {
  DetachedMixer d(kHostMixerSessionOptions);
  RecordingSubscriber source(&d.mixer->GetLocalGateway());
  RecordingSubscriber other(&d.mixer->GetLocalGateway());
  ASSERT_EQ(d.mixer->GetLocalGateway().AddMixerSubscription(Addresses{L(1)}, &other), 0);
  // The table holds no L1 yet, so the subscription was answered with bool false; clearing that
  // leaves just the applied values to compare.
  other.Clear();

  EXPECT_EQ(d.mixer->ApplyControlPointValues(Addresses{L(1)}, Values{F(0.25f)}, &source), 0);
  EXPECT_EQ(d.mixer->ApplyControlPointValues(Addresses{L(1)}, Values{F(0.75f)}, nullptr), 0);
  // One entry is recorded per set that reaches the mixer, so this checks both the flag's value and
  // that each apply caused exactly one set.
  EXPECT_EQ(d.mixer->echoingDuringSet, (std::vector<bool>{true, false}));
  EXPECT_FALSE(d.mixer->IsEchoingLocalChange());
  // The table mixer's set stores without delivering, so these events come from the session's apply
  // path, with or without a source.
  EXPECT_EQ(other.events, (Strings{"L1=0.25", "L1=0.75"}));
  EXPECT_TRUE(source.events.empty()) << "the source heard of its own write";
}

// The mixer session with a link: what other sessions pass to it reaches the link, except
// the recall notices and the server-internal codes.
TEST(MixerSessionTest, PassesOtherSessionsMessagesToItsLinkExceptNoticesAndInternalCodes) {
  int32_t linkEnd = -1;
  int32_t peerEnd = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&linkEnd, &peerEnd), 0);
  TestClient link(peerEnd);
  MixerServerHarness harness(kHostMixerSessionOptions, false, linkEnd);
  TestClient client;
  ASSERT_TRUE(client.Connect(harness.port));
  // A TCP connect can succeed before the server has attached a session for it, so wait for the
  // session itself.
  ASSERT_TRUE(harness.WaitForClients(1));

  for (const char* dropped : {"ovr4", "ovr3", "mix0", "mix1", "mix3"}) {
    SCOPED_TRACE(dropped);
    ASSERT_TRUE(client.SendWhat(mixtest::CodeOf(dropped)).IsValid());
  }
  ASSERT_TRUE(client.SendWhat(MakeTypeCode("ovt5")).IsValid());
  // The stream keeps its order and the five dropped codes were sent first, so "ovt5" arriving
  // first shows that none of them was passed on. No timed wait for silence is needed.
  const MessageRef first = link.Receive();
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(gwtest::Code(first->what), "ovt5");
}

TEST(MixerSessionTest, LosingTheLinkEndsTheServerLoop) {
  int32_t linkEnd = -1;
  int32_t peerEnd = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&linkEnd, &peerEnd), 0);
  msgkit_test::LogCapture log;
  MixerServer server(String(), String(), linkEnd, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1);
  // The maker has to be set before the loop runs, since RunEventLoop fails when no mixer session
  // can be made.
  server.SetMixerSessionMaker(&mixtest::MakeTableMixer);
  // Starts at a value the test does not expect, so the 0 checked below must come from
  // RunEventLoop. The loop thread writes it and this thread reads it only after the join.
  int32_t result = -2;
  std::thread loop([&] { result = server.RunEventLoop(); });
  // The loop may not have started yet; end-of-stream stays readable on the link, so either order
  // ends it.
  CloseSocketDescriptor(peerEnd);
  loop.join();  // hangs (and the test times out) if the loop goes on
  server.Cleanup();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Lost connection to zebtcpcomd!"), 1);
}

TEST(MixerSessionTest, ServerDoesNotRunWithoutAMixerSessionAndClosesTheLink) {
  int32_t linkEnd = -1;
  int32_t peerEnd = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&linkEnd, &peerEnd), 0);
  TestClient link(peerEnd);
  msgkit_test::LogCapture log;
  {
    // No maker is set here, which is what makes RunEventLoop fail. The inner scope destroys the
    // server before the link is checked.
    MixerServer server(String(), String(), linkEnd, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1);
    EXPECT_NE(server.RunEventLoop(), 0);
    server.Cleanup();
  }
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Couldn't create frame session!"), 1);
  // `link` holds the peer end, so it sees a close only once the server's end of the pair has been
  // closed, even though the loop never ran.
  EXPECT_TRUE(link.WaitForClose()) << "the link socket was left open";
}

}  // namespace
}  // namespace msgkit
