// CompleteAutomationUpdateGatewayTest.cpp — a window's automation chains: wiring, replay after reconnection, detaching, and two servers on loopback.
#include "automation/CompleteAutomationUpdateGateway.h"

#include "automation/AutomationProtocolSupport.h"
#include "automation/AutomationQueryFilterFactory.h"
#include "automation/AutomationTestSupport.h"
#include "automation/ControlPointQueryFilter.h"
#include "controlpoints/ControlPointTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::Node;
using autotest::RecordingAutomationSubscriber;
using autotest::TitleTransmitter;
using Strings = std::vector<std::string>;

// The whole text must match, so "Data default/cues/1" is not satisfied by an event for
// "default/cues/10".
bool Has(const Strings& events, const std::string& event) {
  return std::find(events.begin(), events.end(), event) != events.end();
}

// Leaves out connection, batch and ping events and keeps the rest in order. rfind from position 0
// can match only at the start of the text, so it serves as a prefix test.
Strings Data(const Strings& events) {
  Strings out;
  for (const std::string& e : events) {
    if (e.rfind("Data ", 0) == 0 || e.rfind("Removed ", 0) == 0) out.push_back(e);
  }
  return out;
}

// ---------------------------------------------------------------------------------
// Wiring, against a recording transmitter

TEST(CompleteAutomationUpdateGatewayTest, SubscriptionMadeBeforeConnectingGoesOutInOneUntitledBatch) {
  // The transmitter is declared first and so destroyed last, after the chain that was given its
  // address; the view, declared last, goes before the chain.
  TitleTransmitter wire;
  CompleteAutomationUpdateGateway chain(nullptr, false, true, &wire, 1);
  RecordingAutomationSubscriber view(&chain);
  EXPECT_FALSE(chain.IsConnected());
  ASSERT_EQ(chain.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &view, false), 0);
  EXPECT_TRUE(wire.sent.empty());

  // Until now the subscription was only recorded. Connecting sends it inside a "!Pc=" batch, with
  // "svproj/" put in front of the path the view gave.
  chain.NetworkConnected(1);
  EXPECT_TRUE(chain.IsConnected());
  EXPECT_EQ(wire.Sent(), Strings{"!Pc= !SnKy={!Pc1 SUBSCRIBE:svproj/default/cues/*=true}"});
  EXPECT_EQ(wire.connections, std::vector<int32_t>{1});
  EXPECT_TRUE(wire.titles.empty());  // untitled: no marker, nothing awaited
  EXPECT_TRUE(Has(view.events, "Connection"));
}

// The two flags are swapped against the test above: paths go out as given, without "svproj/", and
// node data travels as "!Pc4". The batch title is sent as "undotitle", yet nothing is added to
// wire.titles.
TEST(CompleteAutomationUpdateGatewayTest, HostDaemonChainUsesPlainStorageCommands) {
  TitleTransmitter wire;
  CompleteAutomationUpdateGateway chain(nullptr, true, false, &wire, 2);
  RecordingAutomationSubscriber view(&chain);
  chain.NetworkConnected(2);
  ASSERT_EQ(chain.SubscribeToNodes("mixer/*", ConstQueryFilterRef(), &view, true), 0);
  chain.BeginBatch("Title");
  ASSERT_EQ(chain.SetNodeData("mixer/a", Node(0), 0, nullptr, nullptr), 0);
  ASSERT_EQ(chain.EndBatch(), 0);
  // The subscription left on its own because the chain was connected and no batch was open; its
  // true argument shows as "!SnQs=true". The extra parentheses keep the commas inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(wire.Sent(), (Strings{"!Pc1 SUBSCRIBE:mixer/*=true !SnQs=true", "!Pc= !SnKy={!Pc4 mixer/a={}} undotitle=Title"}));
  EXPECT_TRUE(wire.titles.empty());
  EXPECT_EQ(wire.connections, (std::vector<int32_t>{2, 2}));
}

TEST(CompleteAutomationUpdateGatewayTest, RepliesReachSubscriberThroughTheWholeChain) {
  TitleTransmitter wire;
  CompleteAutomationUpdateGateway chain(nullptr, false, true, &wire, 1);
  RecordingAutomationSubscriber view(&chain);
  chain.NetworkConnected(1);
  ASSERT_EQ(chain.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &view, true), 0);
  ASSERT_EQ(chain.PingServer("p1", &view), 0);
  // back() on an empty vector is undefined, so the test must stop here if nothing was sent.
  ASSERT_FALSE(wire.sent.empty());
  // The server echoes the ping's fields unchanged: the tag carries a letter tag per
  // gateway that must find its way back.
  MessageRef echo = ObtainMessageCopyFromPool(*wire.sent.back());
  ASSERT_TRUE(echo);
  echo->what = MakeTypeCode("!Pr5");
  MessageRef data = Node(MakeTypeCode("!Pr2"));
  // The server's path has three leading components, host, "4" and "svproj", that the view must not
  // see: it subscribed below "default/" and is to be told "default/cues/2".
  ASSERT_EQ(data->AppendMessage("/127.0.0.1/4/svproj/default/cues/2", Node(1)), 0);
  view.events.clear();
  chain.BeginIncomingBatch(1);
  EXPECT_EQ(chain.NetworkMessageReceived(data, 1), 0);
  EXPECT_EQ(chain.NetworkMessageReceived(echo, 1), 0);
  chain.EndIncomingBatch(1);
  // Two messages in one incoming batch give a single Begin and a single Done, with their events in
  // order of arrival between them. The ping text is back to the plain "p1" the view passed in.
  EXPECT_EQ(view.events, (Strings{"Begin", "Data default/cues/2", "Ping p1", "Done"}));
}

TEST(CompleteAutomationUpdateGatewayTest, DetachingConnectedChainUnsubscribesOnceAndCutsEveryLink) {
  TitleTransmitter wire;
  // Held by pointer so that the test can destroy the chain while the view, declared after it, is
  // still alive.
  auto chain = std::make_unique<CompleteAutomationUpdateGateway>(nullptr, false, true, &wire, 1);
  RecordingAutomationSubscriber view(chain.get());
  chain->NetworkConnected(1);
  ASSERT_EQ(chain->SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &view, true), 0);
  wire.Clear();

  chain->DetachAllSubscribers();
  // One wildcard below "svproj/" drops everything at once, instead of one message for each
  // subscribed path.
  EXPECT_EQ(wire.Sent(), Strings{"!Pc3 !SnKy=SUBSCRIBE:svproj/*"});
  EXPECT_TRUE(Has(view.events, "Detached"));
  EXPECT_EQ(view.GetGateway(), nullptr);
  EXPECT_EQ(chain->GetTarget(), nullptr);
  EXPECT_EQ(chain->GetReducerGateway().GetGateway(), nullptr);
  EXPECT_EQ(chain->GetReducerGateway().GetTargetSubscriber(), nullptr);
  EXPECT_EQ(chain->GetNetworkGateway().GetSubscriber(), nullptr);

  // Nothing is left to tell: the chain goes without a message, and the view outlives it.
  wire.Clear();
  chain.reset();
  EXPECT_TRUE(wire.sent.empty());
}

// The views outlive the chain here, so its destruction has to reset their gateway pointers or they
// would be left dangling. The second view never subscribes, which shows that being attached is
// enough to be released.
TEST(CompleteAutomationUpdateGatewayTest, ChainDestroyedBeforeItsViewsLetsThemGo) {
  TitleTransmitter wire;
  RecordingAutomationSubscriber first;
  RecordingAutomationSubscriber second;
  {
    CompleteAutomationUpdateGateway chain(nullptr, false, true, &wire, 1);
    first.SetGateway(&chain);
    second.SetGateway(&chain);
    chain.NetworkConnected(1);
    ASSERT_EQ(chain.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &first, true), 0);
  }
  EXPECT_EQ(first.GetGateway(), nullptr);
  EXPECT_EQ(second.GetGateway(), nullptr);
  EXPECT_TRUE(Has(first.events, "Detached"));
}

// ---------------------------------------------------------------------------------
// A window with both chains against two real servers on loopback

class CompleteLoopbackTest : public ::testing::Test {
 protected:
  // EXPECT is used because an ASSERT returns from the function, which a constructor does not
  // allow. The destructor puts back an empty factory reference so that the installed one does not
  // stay behind for later tests.
  CompleteLoopbackTest() { EXPECT_EQ(InstallAutomationQueryFilterFactory(), 0); }
  ~CompleteLoopbackTest() override { InstallQueryFilterFactory(QueryFilterFactoryRef()); }

  // Mixer-settings subcue data with one entry over the given single-value components.
  static MessageRef SubcueData(std::vector<int16_t> components) {
    // The blob is a count, then for each component the word 4 and a word with the component in
    // both halves. For {-114, 4, -94} that is 4 + 3 * 8 = 28 bytes.
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t v) {
      // Writes the low byte first whatever the byte order of the host: 3 becomes 3, 0, 0, 0.
      for (int s = 0; s < 32; s += 8) bytes.push_back(uint8_t(v >> s));
    };
    put(uint32_t(components.size()));
    for (int16_t c : components) {
      put(4);
      // Narrowing to uint16_t first stops the sign of a negative value from spilling into the
      // upper half: -114 is 0xFF8E, so the word is 0xFF8EFF8E.
      put(uint32_t(uint16_t(c)) | uint32_t(uint16_t(c)) << 16);
    }
    MessageRef entry = Node(MakeTypeCode("csi5"));
    EXPECT_EQ(entry->AppendTypedData("cpas", bytes.data(), uint32_t(bytes.size()), kRawTypeCode, false), 0);
    MessageRef data = Node(MakeTypeCode("dbon"));
    EXPECT_EQ(data->AppendMessage("mpsd_ae", entry), 0);
    return data;
  }
  // Stores a subcue (data first, so the header is judged with it) and waits until the
  // server has executed it.
  static void AddSubcue(CompleteAutomationUpdateGateway& chain, autotest::LoopbackWindow& window,
                        RecordingAutomationSubscriber& pinger, int id, std::vector<int16_t> components) {
    const std::string header = "default/subcues/" + std::to_string(id);
    // Batching makes the two writes travel together; the null title means no undo title is given.
    chain.BeginBatch(nullptr);
    ASSERT_EQ(chain.SetNodeData((header + "/scd").c_str(), SubcueData(components), 0, nullptr, nullptr), 0);
    ASSERT_EQ(chain.SetNodeData(header.c_str(), Node(MakeTypeCode("dboe")), 0, nullptr, nullptr), 0);
    ASSERT_EQ(chain.EndBatch(), 0);
    // The pinger's events are not cleared between calls, so the tag carries the id; a reply to an
    // earlier call cannot end this wait.
    const std::string tag = "after " + std::to_string(id);
    ASSERT_EQ(chain.PingServer(tag.c_str(), &pinger), 0);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(window.PumpUntil([&] { return Has(pinger.events, "Ping " + tag); }));
  }

  msgkit::testkit::FrameTranslatorScope names_;  // kind names in filter texts
};

TEST_F(CompleteLoopbackTest, EachConnectionReachesOnlyItsOwnChain) {
  autotest::LoopbackServer cueDaemon(true);
  autotest::LoopbackServer hostDaemon(false);
  autotest::LoopbackWindow window;
  // The last argument must equal the number later passed to window.Connect(), as it ties a chain
  // to its connection.
  CompleteAutomationUpdateGateway cueChain(nullptr, false, true, &window, 1);
  CompleteAutomationUpdateGateway hostChain(nullptr, true, false, &window, 2);
  RecordingAutomationSubscriber cueView(&cueChain);
  RecordingAutomationSubscriber hostView(&hostChain);
  // Both chains subscribe to the same path, so data delivered to the wrong chain would show up in
  // the other view.
  ASSERT_EQ(cueChain.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &cueView, false), 0);
  ASSERT_EQ(hostChain.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &hostView, false), 0);
  window.Connect(1, cueDaemon.port, &cueChain);
  window.Connect(2, hostDaemon.port, &hostChain);
  ASSERT_TRUE(window.PumpUntil([&] { return cueChain.IsConnected() && hostChain.IsConnected(); }));

  cueChain.BeginBatch("Add cue");
  ASSERT_EQ(cueChain.SetNodeData("default/cues/1", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  ASSERT_EQ(cueChain.EndBatch(), 0);
  // One titled batch produces two records, its title and then an empty one, so the wait is for
  // both before they are compared.
  ASSERT_TRUE(window.PumpUntil([&] { return window.titles.size() == 2; }));
  EXPECT_EQ(window.titles, (Strings{"Add cue", ""}));
  ASSERT_TRUE(window.PumpUntil([&] { return Has(cueView.events, "Data default/cues/1"); }));
  // That nothing arrived can be checked only after a known later event. The cue data has already
  // reached its own view, and this ping's reply shows that the host connection has been served
  // since.
  ASSERT_EQ(hostChain.PingServer("host", &hostView), 0);
  ASSERT_TRUE(window.PumpUntil([&] { return Has(hostView.events, "Ping host"); }));
  EXPECT_TRUE(Data(hostView.events).empty());
  EXPECT_FALSE(Has(cueView.events, "Ping host"));
  // Here the node data goes as "CueB", where the host daemon chain sends "!Pc4".
  EXPECT_TRUE(cueDaemon.WaitForReceived("!Pc= !SnKy={CueB default/cues/1={dbod}} undotitle=Add cue"));
}

TEST_F(CompleteLoopbackTest, ReplaysAnyOfFilteredSubscriptionAfterReconnecting) {
  autotest::LoopbackServer cueDaemon(true);
  autotest::LoopbackWindow window;
  CompleteAutomationUpdateGateway chain(nullptr, false, true, &window, 1);
  RecordingAutomationSubscriber inputs(&chain);
  RecordingAutomationSubscriber outputs(&chain);
  RecordingAutomationSubscriber pinger(&chain);
  // Two views of one path with their own filters: the server gets one subscription
  // with a filter that passes what either passes.
  ASSERT_EQ(chain.SubscribeToNodes("default/subcues/*", ConstQueryFilterRef(ParseControlPointQueryFilter("Input 5", 2)),
                                   &inputs, false), 0);
  ASSERT_EQ(chain.SubscribeToNodes("default/subcues/*", ConstQueryFilterRef(ParseControlPointQueryFilter("Output", 2)),
                                   &outputs, false), 0);
  window.Connect(1, cueDaemon.port, &chain);
  ASSERT_TRUE(window.PumpUntil([&] { return chain.IsConnected(); }));

  AddSubcue(chain, window, pinger, 1, {-114, 4, -94});  // Input 5 Level
  AddSubcue(chain, window, pinger, 2, {-114, 5, -94});  // Input 6 Level
  AddSubcue(chain, window, pinger, 3, {-113, 0, -94});  // Output 1 Level
  // Subcue 2 passes neither filter. Subcue 3 passes only the "Output" filter but reaches this view
  // too, because the shared subscription is not sorted out again by view.
  EXPECT_EQ(Data(inputs.events), (Strings{"Data default/subcues/1", "Data default/subcues/3"}));

  // Counts logged batches that hold the filtered subscription. "{qfl? " is part of the search
  // text, so a subscription sent without a filter would not be counted.
  auto subscriptionsSent = [&] {
    size_t n = 0;
    for (const std::string& r : cueDaemon.log.Snapshot()) {
      // Replays come as one batch; its members are logged again on their own.
      n += r.rfind("!Pc= ", 0) == 0 && r.find("{!Pc1 SUBSCRIBE:svproj/default/subcues/*={qfl? ") != std::string::npos;
    }
    return n;
  };
  EXPECT_EQ(subscriptionsSent(), 1u);

  // The link drops; the project goes with the old session, as after a server restart.
  cueDaemon.DropClients();
  // The chain must notice the loss first; otherwise the next wait for IsConnected() could be met
  // by the old connection.
  ASSERT_TRUE(window.PumpUntil([&] { return !chain.IsConnected(); }));
  window.Connect(1, cueDaemon.port, &chain);
  ASSERT_TRUE(window.PumpUntil([&] { return chain.IsConnected(); }));
  // The test makes no new SubscribeToNodes() call, so the second subscription can come only from
  // the chain's own replay.
  ASSERT_TRUE(window.PumpUntil([&] { return subscriptionsSent() == 2; }));

  inputs.events.clear();
  outputs.events.clear();
  AddSubcue(chain, window, pinger, 4, {-113, 2, -94});  // Output 3 Level
  AddSubcue(chain, window, pinger, 5, {-112, 4, -94});  // Aux 5 Level
  // Output 3 passes the combined filter and reaches both views, while Aux 5 passes neither part.
  // The replayed filter therefore still covers what either view asked for.
  EXPECT_EQ(Data(inputs.events), Strings{"Data default/subcues/4"});
  EXPECT_EQ(Data(outputs.events), Strings{"Data default/subcues/4"});
}

}  // namespace
}  // namespace msgkit
