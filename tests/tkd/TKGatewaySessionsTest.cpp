// TKGatewaySessionsTest.cpp — the sessions to the cue and mixer daemons against Python stand-ins: log filing, the 100-address split, metering.
#include "tkd/TKAutomationSession.h"
#include "tkd/TKMixerSession.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/PeerProcess.h"
#include "support/TKUDPBroadcastSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using msgkit::test::LoopThread;
using msgkit_test::PeerProcess;
namespace component = msgkit::component;

// Built from the source directory macro, so the script is found whatever directory the test binary
// is started in.
const std::string kStandIn = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/daemon_standin.py";

uint16_t FreeLoopbackPort() {
  uint16_t port = 0;
  const int32_t socket = msgkit::CreateListeningSocket(0, 1, &port, msgkit::kLoopbackIPAddress);
  msgkit::CloseSocketDescriptor(socket);
  return port;
}

// A server on a loop thread with one gateway session connecting to a stand-in.
class GatewaySessionTest : public ::testing::Test {
 protected:
  // Runs the script in the given role and blocks until it prints its port, so a connect made
  // afterwards finds a listener. A failed ASSERT leaves just this helper, not the test that called
  // it.
  void StartStandIn(const std::string& role, uint16_t port = 0) {
    standIn_ = std::make_unique<PeerProcess>(kStandIn, std::vector<std::string>{role, "--port", std::to_string(port)});
    ASSERT_TRUE(standIn_->Started());
    // With port 0 the number in use is known from this line alone, so it is parsed here instead of
    // reusing the argument.
    const std::string listening = standIn_->LineAfter("LISTENING ");
    ASSERT_FALSE(listening.empty()) << standIn_->Output();
    port_ = uint16_t(std::stoi(listening));
  }
  // Starts the loop on the first call, then adds the session on the loop thread, because from that
  // moment the server is worked by that thread. The flag keeps a second call from starting the
  // loop twice and tells TearDown whether there is a thread to stop.
  void Connect(const msgkit::AbstractReflectSessionRef& session, uint16_t port) {
    if (!started_) loop_.Start();
    started_ = true;
    ASSERT_TRUE(loop_.RunOnLoop([&] {
      ASSERT_EQ(server_.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, port), 0);
    }));
  }
  void TearDown() override {
    if (started_) (void)loop_.Stop();
    server_.Cleanup();
  }
  // Declared before the loop, which holds a reference to it; members are destroyed in reverse, so
  // the loop goes first.
  msgkit::ReflectServer server_;
  LoopThread loop_{server_};
  bool started_ = false;
  std::unique_ptr<PeerProcess> standIn_;
  uint16_t port_ = 0;
};

// ---------------------------------------------------------------------------------
// Automation session

TEST_F(GatewaySessionTest, FilesLinesOfLevelsOneToFourInTheShowLog) {
  StartStandIn("cued");
  msgkit::Ref<msgkit::TKAutomationSession> session(new msgkit::TKAutomationSession(true));
  Connect(session, port_);
  ASSERT_TRUE(standIn_->WaitFor("CONNECTED\n"));
  ASSERT_TRUE(loop_.RunOnLoop([] {
    msgkit::WriteLogLine(msgkit::kLogError, "fader pack %d lost\n", 2);
    // Both unwanted lines contain the word "detail", so a single count covers the two levels.
    msgkit::WriteLogLine(msgkit::kLogDebug, "debug detail\n");
    msgkit::WriteLogLine(msgkit::kLogTrace, "trace detail\n");
    msgkit::WriteLogLine(msgkit::kLogInfo, "all modules online\n");
  }));
  // The format arguments are already expanded in the entry, and sev carries the number of the
  // level: 2 for the error, 4 for the info line.
  EXPECT_TRUE(standIn_->WaitFor("LOGENTRY key=log sev=2 src=-4 text=fader pack 2 lost\n")) << standIn_->Output();
  EXPECT_TRUE(standIn_->WaitFor("LOGENTRY key=log sev=4 src=-4 text=all modules online\n")) << standIn_->Output();
  // Entries go in order: had the debug and trace lines been filed, they would be here by now.
  EXPECT_EQ(standIn_->Count("detail"), 0) << standIn_->Output();
}

TEST_F(GatewaySessionTest, LogLinesAreSentFromThePulseNotFromTheLogCall) {
  StartStandIn("cued");
  msgkit::Ref<msgkit::TKAutomationSession> session(new msgkit::TKAutomationSession(true));
  Connect(session, port_);
  ASSERT_TRUE(standIn_->WaitFor("CONNECTED\n"));
  ASSERT_TRUE(loop_.WaitOnLoop([&] { return session->GetChain().IsConnected(); }));
  // Starts at a value the check below rejects, so a callback that did not run cannot pass as
  // "nothing queued".
  uint32_t queuedInCall = 99;
  uint32_t pendingBefore = 0;
  uint32_t pendingAfter = 0;
  // Both readings are taken inside one callback. The loop cannot pulse in between, so a message
  // that shows up in the queue could come from the log call alone. Differences are compared, not
  // totals, since connecting may have left lines or messages of its own.
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    pendingBefore = session->GetNumPendingLogEntries();
    const uint32_t queuedBefore = session->GetGateway()->GetOutgoingMessageQueue().GetNumItems();
    msgkit::WriteLogLine(msgkit::kLogWarning, "inside the callback\n");
    queuedInCall = session->GetGateway()->GetOutgoingMessageQueue().GetNumItems() - queuedBefore;
    pendingAfter = session->GetNumPendingLogEntries();
  }));
  EXPECT_EQ(queuedInCall, 0u);
  EXPECT_EQ(pendingAfter, pendingBefore + 1);
  EXPECT_TRUE(standIn_->WaitFor("LOGENTRY key=log sev=3 src=-4 text=inside the callback\n")) << standIn_->Output();
}

TEST_F(GatewaySessionTest, WhileTheCueDaemonIsAwayAtMostAThousandLinesWait) {
  const uint16_t port = FreeLoopbackPort();
  msgkit::Ref<msgkit::TKAutomationSession> session(new msgkit::TKAutomationSession(true));
  // Created before the connect, so that the failure line awaited next cannot slip by unseen.
  msgkit::test::LevelledLog log;
  Connect(session, port);
  ASSERT_TRUE(log.WaitFor(msgkit::kLogError, "Connection to cued at 127.0.0.1 failed, trying to reconnect..."));
  uint32_t pendingBefore = 0;
  uint32_t pendingAfter = 0;
  uint64_t dropped = 0;
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    // Lines logged before the flood, such as the connection error, may already wait here; the sums
    // below allow for them.
    pendingBefore = session->GetNumPendingLogEntries();
    const int32_t consoleLevel = msgkit::ConsoleLogLevel();
    msgkit::ChangeConsoleLogLevel(msgkit::kLogCritical);  // the flood reaches the sinks, not the console
    for (int i = 0; i < 1005; ++i) msgkit::WriteLogLine(msgkit::kLogWarning, "line %d\n", i);
    msgkit::ChangeConsoleLogLevel(consoleLevel);
    pendingAfter = session->GetNumPendingLogEntries();
    dropped = session->GetNumDroppedLogEntries();
  }));
  EXPECT_EQ(pendingAfter, msgkit::TKAutomationSession::kMaxPendingLogEntries);
  // With one line waiting, 1 + 1005 makes 1006 lines for 1000 places, so 6 are dropped, which is
  // pendingBefore + 5.
  EXPECT_EQ(dropped, pendingBefore + 5u);

  // The cue daemon comes up: the newest thousand go, then the count of those dropped. The
  // "connected." line joins the full queue first and pushes out one more.
  StartStandIn("cued", port);
  ASSERT_TRUE(standIn_->WaitFor("text=line 1004\n")) << standIn_->Output();
  ASSERT_TRUE(standIn_->WaitFor(" log lines were dropped while cued was away.\n")) << standIn_->Output();
  const std::string output = standIn_->Output();
  const size_t end = output.find(" log lines were dropped");
  // Searches backwards from the fixed wording to the start of its own entry; the 5 skips "text=".
  // An entry "text=7 log lines were dropped" yields 7.
  const size_t begin = output.rfind("text=", end) + 5;
  const uint64_t reported = std::stoull(output.substr(begin, end - begin));
  // Not an equality: lines logged after the callback, the "connected." line among them, push out
  // more.
  EXPECT_GE(reported, dropped);
  const uint64_t oldestKept = reported - pendingBefore;  // lines 0 .. oldestKept-1 went
  EXPECT_EQ(standIn_->Count("text=line " + std::to_string(oldestKept - 1) + "\n"), 0) << output;
  EXPECT_EQ(standIn_->Count("text=line " + std::to_string(oldestKept) + "\n"), 1) << output;
}

// ---------------------------------------------------------------------------------
// Mixer session

TEST_F(GatewaySessionTest, SubscriptionsOfMoreThanAHundredAddressesGoInPieces) {
  StartStandIn("mixer");
  msgkit::Ref<msgkit::TKMixerSession> session(new msgkit::TKMixerSession(false));
  Connect(session, port_);
  ASSERT_TRUE(standIn_->WaitFor("CONNECTED\n"));
  ASSERT_TRUE(loop_.WaitOnLoop([&] { return session->GetChain().IsConnected(); }));
  auto fader = std::make_unique<msgkit::IControlPointValueSubscriber>();
  // The range includes both ends: indices 1 to 250 are 250 addresses, to be split as 100, 100 and
  // 50.
  const msgkit::BlockAddressSet inputs(msgkit::ControlPointAddress(component::kInput, component::kLevel, 1),
                                       msgkit::ControlPointAddress(component::kInput, component::kLevel, 250));
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    fader->SetGateway(session->GetMixerGateway());
    EXPECT_EQ(session->GetMixerGateway()->AddMixerSubscription(inputs, fader.get()), 0);
    const msgkit::SingleValueSet level(msgkit::ControlPointValue(0.5f), 250);
    EXPECT_EQ(session->GetMixerGateway()->SetControlPointValues(inputs, level, nullptr, 0), 0);
  }));
  // The set is issued after the subscription, so once it has arrived the SUB lines are in the
  // output and can be counted.
  ASSERT_TRUE(standIn_->WaitFor("SET ")) << standIn_->Output();
  const std::string output = standIn_->Output();
  // Nothing was subscribed before the fader: the session subscribes nothing on its own.
  EXPECT_EQ(standIn_->Count("SUB "), 3) << output;
  EXPECT_EQ(standIn_->Count("SUB 100 "), 2) << output;
  EXPECT_EQ(standIn_->Count("SUB 50 "), 1) << output;
  // The last piece starts at 1 + 2 * 100 = 201, which shows that the pieces follow on without gap
  // or overlap.
  EXPECT_NE(output.find("SUB 50 -114,-94,201,0,0,0,0,0;"), std::string::npos) << output;
  // Destroyed on the loop thread, because the subscriber is registered with a gateway which that
  // thread is still using.
  ASSERT_TRUE(loop_.RunOnLoop([&] { fader.reset(); }));
}

TEST_F(GatewaySessionTest, HeldValuesGoOutOnlyOnceTheStreamHasDrained) {
  StartStandIn("mixer");
  msgkit::Ref<msgkit::TKMixerSession> session(new msgkit::TKMixerSession(false));
  Connect(session, port_);
  ASSERT_TRUE(loop_.WaitOnLoop([&] { return session->GetChain().IsConnected(); }));
  bool heldWhileBusy = false;
  // Both flags start at the opposite of what is expected, so they pass only if the callback has
  // set them.
  bool readyWhileBusy = true;
  // The whole sequence stays in one callback: the loop gets no chance to write the first message
  // out, so the stream is still busy when the values are set.
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    // Input is parsed in 20 ms slices per loop cycle.
    EXPECT_TRUE(session->GetGateway()->IsTimeSliced());
    EXPECT_EQ(session->GetGateway()->MaxTimeSlice(), msgkit::TKGatewaySession::kInputSliceMicros);
    // Bytes wait in the stream: the chain must hold its values back, newest per address.
    ASSERT_EQ(session->SendMessageToConnection(msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("tkdX")), 0), 0);
    readyWhileBusy = session->IsReadyForOutput(0);
    for (float level : {0.1f, 0.2f, 0.3f}) {
      const msgkit::SingleValueSet value{msgkit::ControlPointValue(level)};
      EXPECT_EQ(session->GetMixerGateway()->SetControlPointValues(
                    msgkit::BlockAddressSet(msgkit::ControlPointAddress(component::kInput, component::kLevel, 5)), value,
                    nullptr, 0),
                0);
    }
    heldWhileBusy = session->GetChain().HasPendingData() && session->HasPendingOutput();
  }));
  EXPECT_FALSE(readyWhileBusy);
  EXPECT_TRUE(heldWhileBusy);
  ASSERT_TRUE(standIn_->WaitFor("SET 1\n")) << standIn_->Output();
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    // A marker sent after the set. Once it has arrived, a second SET from the three calls would
    // have been printed ahead of it, so the count below is final.
    ASSERT_EQ(session->SendMessageToConnection(msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("tkdY")), 0), 0);
  }));
  ASSERT_TRUE(standIn_->WaitFor("MSG tkdY\n")) << standIn_->Output();
  const std::string output = standIn_->Output();
  EXPECT_LT(output.find("MSG tkdX\n"), output.find("SET 1\n")) << output;
  EXPECT_EQ(standIn_->Count("SET 1\n"), 1) << output;  // three sets, one message
}

TEST_F(GatewaySessionTest, BroadcastMeteringFollowsTheMeterServerAddress) {
  StartStandIn("mixer");
  msgkit::Ref<msgkit::TKMixerSession> session(new msgkit::TKMixerSession(true));
  Connect(session, port_);
  ASSERT_TRUE(standIn_->WaitFor("SUB 1 -115,-70,-88,-13")) << standIn_->Output();
  struct Row {
    const char* name;
    const char* order;
    std::vector<uint32_t> senders;
  };
  const Row kRows[] = {
      {"DottedAddress", "meter text 10.1.2.3", {0x0A010203}},
      {"AnotherAddress", "meter text 127.0.3.77", {0x7F00034D}},
      {"EmptyText", "meter text", {}},
      {"BackOn", "meter text 127.0.3.77", {0x7F00034D}},
      {"NotAString", "meter int 5", {}},
      {"AllZeros", "meter text 0.0.0.0", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(standIn_->Order(row.order));
    EXPECT_TRUE(loop_.WaitOnLoop([&] {
      std::vector<uint32_t> senders;
      auto it = server_.GetSessions();
      while (msgkit::AbstractReflectSessionRef* next = it.NextValue()) {
        auto* metering = dynamic_cast<msgkit::TKUDPBroadcastSession*>(next->GetItem());
        // Unattached sessions are left out. Comparing the whole list also fails if the session for
        // the old address stays on beside the new one.
        if (metering != nullptr && metering->IsAttachedToServer()) senders.push_back(metering->GetSenderAddress());
      }
      return senders == row.senders;
    })) << standIn_->Output();
  }
}

}  // namespace
