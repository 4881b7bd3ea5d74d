// ReducerAutomationUpdateGatewayTest.cpp — the batch queue of subscription changes, tagging and reply filtering.
#include "automation/ReducerAutomationUpdateGateway.h"

#include "automation/AutomationTestSupport.h"
#include "automation/BasicAutomationUpdateGateway.h"
#include "util/OrvUtilityFunctions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::Filter;
using autotest::kF;
using autotest::kG;
using autotest::kNoFilter;
using autotest::Letters;
using autotest::Node;
using autotest::Paths;
using autotest::RecordingAutomationGateway;
using autotest::RecordingAutomationSubscriber;
using autotest::Str;
using Events = std::vector<std::string>;

// Checks a gateway that stands between one subscriber above and one gateway below and holds back
// subscription changes while a batch is open. Repeated subscriptions to the same path and filter
// object are merged, and the queue goes down before any other request or at the end of the
// outermost batch, so the order of effects is kept. In the other direction, replies carry a tag
// naming the subscriber, which is taken off before delivery. The recording objects on both sides
// log calls and events as text, and the tests compare these logs. The last tests put a
// BasicAutomationUpdateGateway on top and follow requests and replies through both layers.
const ConstQueryFilterRef kOtherF = Filter('F');  // prints alike, but another object

// The order of the members matters: the reducer takes the address of the gateway below, and the
// subscriber that of the reducer. Destruction runs in reverse, so each pointer stays valid for as
// long as its holder lives.
struct ReducerFixture : ::testing::Test {
  RecordingAutomationGateway below;
  ReducerAutomationUpdateGateway reducer{&below};
  RecordingAutomationSubscriber up{&reducer};

  // Drops whatever wiring the three objects together recorded, so a test sees only the calls it
  // causes itself.
  void SetUp() override { below.Clear(); }
};

using ReducerAutomationUpdateGatewayTest = ReducerFixture;

using Step = std::function<int32_t(ReducerAutomationUpdateGateway&, IAutomationSubscriber*)>;

// Builds a deferred call, so that a table row can list its steps as data. The filter reference is
// captured by value and still points at the same object, which matters because merging compares
// filter objects and not their text. The path is captured as a bare pointer and has to outlive the
// step; string literals do.
Step Sub(const char* path, const ConstQueryFilterRef& filter, bool quiet = false) {
  return [=](ReducerAutomationUpdateGateway& r, IAutomationSubscriber* s) {
    return r.SubscribeToNodes(path, filter, s, quiet);
  };
}
Step Unsub(const char* path, const ConstQueryFilterRef& filter) {
  return [=](ReducerAutomationUpdateGateway& r, IAutomationSubscriber* s) {
    return r.UnsubscribeFromNodes(path, filter, s);
  };
}
Step UnsubAll() {
  return [](ReducerAutomationUpdateGateway& r, IAutomationSubscriber* s) { return r.UnsubscribeFromAllNodes(s); };
}

// A subscription joins an earlier one only within the run of subscriptions at the end of the
// queue. It keeps the earlier one's place: p, q, p goes down as p, q. An unsubscribe ends the run
// even for another path, so that no subscription moves across it.
TEST_F(ReducerAutomationUpdateGatewayTest, BatchSendsItsSubscriptionChangesMergedAndInOrder) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    Events sent;  // between the target's BeginBatch and EndBatch
  };
  // A merged entry stays quiet only if all its parts were quiet: quiet plus quiet gives quiet,
  // while a single part that is not quiet clears the mark, whichever comes first. Paths are
  // compared as written, so p and /p remain two entries. UnsubscribeAll empties the queue before
  // it and is itself queued once, even when it is asked for twice.
  const Row rows[] = {
      {"QuietTwiceStaysOneQuietEntry", {Sub("p", kF, true), Sub("p", kF, true)}, {"Subscribe p F quiet"}},
      {"NotQuietRepeatClearsQuiet", {Sub("p", kF, true), Sub("p", kF, true), Sub("p", kF)}, {"Subscribe p F"}},
      {"QuietRepeatKeepsNotQuiet", {Sub("p", kF), Sub("p", kF, true)}, {"Subscribe p F"}},
      {"OtherFilterObjectIsAnotherEntry", {Sub("p", kF), Sub("p", kOtherF)}, {"Subscribe p F", "Subscribe p F"}},
      {"NoFilterMergesWithNoFilter", {Sub("p", kNoFilter), Sub("p", kNoFilter)}, {"Subscribe p -"}},
      {"OtherPathIsAnotherEntry", {Sub("p", kF), Sub("/p", kF)}, {"Subscribe p F", "Subscribe /p F"}},
      {"MergeLooksOverTheWholeTrailingRun", {Sub("p", kF), Sub("q", kG), Sub("p", kF)},
       {"Subscribe p F", "Subscribe q G"}},
      {"SubscribeUnsubscribeSubscribeKeepsAllThree", {Sub("p", kF), Unsub("p", kF), Sub("p", kF)},
       {"Subscribe p F", "Unsubscribe p F", "Subscribe p F"}},
      {"NoMergeAcrossAnUnsubscribeOfAnotherPath", {Sub("p", kF), Unsub("q", kG), Sub("p", kF)},
       {"Subscribe p F", "Unsubscribe q G", "Subscribe p F"}},
      {"UnsubscribeAllDiscardsWhatCameBefore", {Sub("p", kF), Sub("q", kG), UnsubAll(), Sub("r", kF)},
       {"UnsubscribeAll", "Subscribe r F"}},
      {"UnsubscribeAllDiscardsUnsubscribesToo", {Unsub("p", kF), UnsubAll(), UnsubAll()}, {"UnsubscribeAll"}},
      {"SubscribeAfterUnsubscribeAllMergesAfterIt", {UnsubAll(), Sub("p", kF), Sub("p", kF, true)},
       {"UnsubscribeAll", "Subscribe p F"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    below.Clear();
    reducer.BeginBatch("Edit cues");
    // The 0 means that the change was queued. Whether the target accepts it is known only when the
    // queue is sent.
    for (const Step& step : row.steps) EXPECT_EQ(step(reducer, &up), 0);
    // The start of the batch and its title go down immediately; only the subscription changes
    // wait.
    EXPECT_EQ(below.calls, (Events{"BeginBatch Edit cues"}));  // all held back
    EXPECT_EQ(reducer.EndBatch(), 0);
    Events expected{"BeginBatch Edit cues"};
    expected.insert(expected.end(), row.sent.begin(), row.sent.end());
    expected.push_back("EndBatch");
    EXPECT_EQ(below.calls, expected);
    // The first and last entries belong to BeginBatch and EndBatch and are skipped. Writing i + 1
    // < size() instead of i < size() - 1 keeps the unsigned arithmetic from wrapping if the list
    // is empty.
    for (size_t i = 1; i + 1 < below.subscribers.size(); ++i) {
      EXPECT_EQ(below.subscribers[i], static_cast<IAutomationSubscriber*>(&reducer));  // its face, not the caller
    }
  }
}

// With no batch open nothing is queued or merged, so the quiet mark and the target's result pass
// straight through.
TEST_F(ReducerAutomationUpdateGatewayTest, OutsideABatchChangesGoStraightDown) {
  EXPECT_EQ(reducer.SubscribeToNodes("p", kF, &up, true), 0);
  EXPECT_EQ(reducer.UnsubscribeFromNodes("p", kF, &up), 0);
  EXPECT_EQ(reducer.UnsubscribeFromAllNodes(&up), 0);
  EXPECT_EQ(below.calls, (Events{"Subscribe p F quiet", "Unsubscribe p F", "UnsubscribeAll"}));
  below.result = -1;
  EXPECT_EQ(reducer.SubscribeToNodes("p", kF, &up, false), -1);  // the target's answer
}

// An inner batch changes only the depth. Its title never reaches the target, and its end leaves p
// and q waiting for the outer end.
TEST_F(ReducerAutomationUpdateGatewayTest, NestedBatchesPassOnlyTheOutermostAndReplayOnce) {
  reducer.BeginBatch("Outer");
  EXPECT_EQ(reducer.SubscribeToNodes("p", kF, &up, false), 0);
  reducer.BeginBatch("Inner");
  EXPECT_EQ(reducer.SubscribeToNodes("q", kF, &up, false), 0);
  EXPECT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(below.calls, (Events{"BeginBatch Outer"}));
  // Two begins and one end leave a depth of 1, so the reducer still holds its queue.
  EXPECT_EQ(reducer.GetBatchDepth(), 1);
  EXPECT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(below.calls, (Events{"BeginBatch Outer", "Subscribe p F", "Subscribe q F", "EndBatch"}));
}

// A request that overtook queued subscription changes would reach the target in a different order
// from the one the caller used. Each row therefore queues one subscription and expects it directly
// before the request.
TEST_F(ReducerAutomationUpdateGatewayTest, EveryOtherRequestSendsTheQueueFirst) {
  // The tag is worked out from the subscriber object, so the expected text has to be built at run
  // time.
  const std::string tag = Letters(&up);
  struct Row {
    const char* name;
    std::function<int32_t()> call;
    std::string sent;
  };
  // The lambdas refer to the fixture and are run within this test. An empty message reference is
  // recorded as a removal, and ping and tree requests get the subscriber's tag put in front of the
  // caller's own, as in tag:t1.
  const Row rows[] = {
      {"Set", [&] { return reducer.SetNodeData("lists/1/", Node(), 3, "c2", "x/y"); },
       "Set lists/1/ flags=3 pos=c2 owner=x/y"},
      {"Remove", [&] { return reducer.SetNodeData("a", MessageRef(), 0, nullptr, nullptr); },
       "Set a remove flags=0 pos=- owner=-"},
      {"Request", [&] { return reducer.RequestNodeData("cues/*", kF); }, "Request cues/* F"},
      {"Upload", [&] { return reducer.UploadNodeData("cue", Node()); }, "Upload cue"},
      {"ToSubscribed", [&] { return reducer.SendToSubscribedNodes(Node()); }, "ToSubscribed"},
      {"Move", [&] { return reducer.SendPathTextCommand("a/b", "c"); }, "Move a/b c"},
      {"Send", [&] { return reducer.SendMessageToServer(Node(), &up); }, "Send"},
      {"Ping", [&] { return reducer.PingServer("t", &up); }, "Ping " + tag + ":t"},
      {"Tree", [&] { return reducer.RequestNodeTree(Paths({"a"}), {}, "t1", 4, &up); },
       "Tree " + tag + ":t1 depth=4 a:-"},
      {"CancelTree", [&] { return reducer.CancelNodeTreeReplies("t1", &up); }, "CancelTree " + tag + ":t1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    below.Clear();
    reducer.BeginBatch(nullptr);
    ASSERT_EQ(reducer.SubscribeToNodes("p", kF, &up, false), 0);
    EXPECT_EQ(row.call(), 0);
    EXPECT_EQ(reducer.EndBatch(), 0);
    // The subscription appears once: the request emptied the queue, so EndBatch finds nothing left
    // to send.
    EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe p F", row.sent, "EndBatch"}));
  }
  // The raw message keeps the caller's subscriber: replies are routed by its tags.
  below.Clear();
  ASSERT_EQ(reducer.SendMessageToServer(Node(), &up), 0);
  // Subscription changes name the reducer as their subscriber, but this call hands on the original
  // one. The cast picks the base class that the record stores, so that equal pointers are
  // compared.
  EXPECT_EQ(below.subscribers[0], static_cast<IUpdateGatewaySubscriber*>(&up));
}

// A failure does not stop the sending of the queue: p fails and q is still tried. The request that
// caused the sending is then given up and returns -1.
TEST_F(ReducerAutomationUpdateGatewayTest, FailedQueueStopsTheRequestButEveryChangeIsStillSent) {
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.SubscribeToNodes("p", kF, &up, false), 0);
  ASSERT_EQ(reducer.SubscribeToNodes("q", kF, &up, false), 0);
  // Only calls recorded as Subscribe fail from here on, so the missing Set below is the reducer's
  // decision and not a failure of the target.
  below.results["Subscribe"] = -1;
  EXPECT_EQ(reducer.SetNodeData("a", Node(), 0, nullptr, nullptr), -1);
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe p F", "Subscribe q F"}));  // no Set

  // Queueing still succeeds although the target keeps refusing, since the target is not asked
  // before the batch ends.
  ASSERT_EQ(reducer.SubscribeToNodes("r", kF, &up, false), 0);
  EXPECT_EQ(reducer.EndBatch(), -1);  // the target's batch is still closed
  EXPECT_EQ(below.calls.back(), "EndBatch");
  // The begin and the end reached the target in a pair even though the queue failed in between.
  EXPECT_EQ(below.batchDepth, 0);
}

// The reducer serves one subscriber, and the fixture has already registered it. Any other one is
// refused with -1 before anything goes down, and so is a null pointer when subscribing.
TEST_F(ReducerAutomationUpdateGatewayTest, RequestsNamingAnotherSubscriberAreRefused) {
  RecordingAutomationSubscriber other;
  const Step steps[] = {Sub("p", kF), Unsub("p", kF), UnsubAll()};
  for (const Step& step : steps) EXPECT_EQ(step(reducer, &other), -1);
  EXPECT_EQ(reducer.PingServer("t", &other), -1);
  EXPECT_EQ(reducer.RequestNodeTree(Paths({"a"}), {}, "t", -1, &other), -1);
  EXPECT_EQ(reducer.CancelNodeTreeReplies("t", &other), -1);
  EXPECT_EQ(reducer.SubscribeToNodes("p", kF, nullptr, false), -1);
  EXPECT_TRUE(below.calls.empty());
}

// Registering a second subscriber replaces the first. The subscriptions below were made for the
// first, so they are all ended before the second can add its own.
TEST_F(ReducerAutomationUpdateGatewayTest, NewSubscriberTakesThePlaceOfTheOldOneAfterItsSubscriptionsEnd) {
  const String oldTag = PrefixSubscriberTag(&up, "t1");
  RecordingAutomationSubscriber second;
  second.SetGateway(&reducer);
  EXPECT_EQ(below.calls, (Events{"UnsubscribeAll"}));
  EXPECT_EQ(reducer.GetTargetSubscriber(), &second);
  EXPECT_EQ(reducer.SubscribeToNodes("p", kF, &up, false), -1);

  // The old tag no longer matches the registered subscriber, so the late reply is dropped.
  // Delivering it to the new subscriber would hand it an answer to a question it never asked.
  reducer.NodeTreeReceived(oldTag, Node());  // tagged for the previous subscriber
  reducer.NodeUpdatesDone();
  EXPECT_TRUE(up.events.empty());
  EXPECT_TRUE(second.events.empty());

  // The replaced subscriber leaves late. That must not clear the registration, which now belongs
  // to the second one.
  up.SetGateway(nullptr);  // no longer its subscriber: nothing happens
  EXPECT_EQ(reducer.GetTargetSubscriber(), &second);
}

// Both tagged replies share one bracket: the first opens it and NodeUpdatesDone closes it. Only
// the subscriber's own prefix is taken off, so the rest may contain a colon, as p:1 does. Without
// that prefix p:1 looks like a tagged reply but matches no subscriber, and it is dropped.
TEST_F(ReducerAutomationUpdateGatewayTest, TaggedRepliesReachTheSubscriberUntaggedInsideItsBracket) {
  reducer.NodeTreeReceived(PrefixSubscriberTag(&up, "t1"), Node());
  reducer.PingReplyReceived(PrefixSubscriberTag(&up, "p:1"));
  reducer.PingReplyReceived("p:1");      // tagged for nobody we know
  reducer.NodeTreeReceived("t1", Node());  // no tag at all
  reducer.NodeUpdatesDone();
  EXPECT_EQ(up.events, (Events{"Begin", "Tree t1", "Ping p:1", "Done"}));
}

// The second NodeUpdatesDone finds no open bracket and must not send another Done.
TEST_F(ReducerAutomationUpdateGatewayTest, NodeNotificationsPassUpInOneBracket) {
  reducer.NodeUpdatesBegin();
  reducer.NodeDataUpdated("a", Node());
  reducer.IndexEntryInserted("a", 1, "x");
  reducer.NodeUpdatesDone();
  reducer.NodeUpdatesDone();
  EXPECT_EQ(up.events, (Events{"Begin", "Data a", "Inserted a 1 x", "Done"}));
}

// The reducer's answer changes together with the target's, and the change is also announced to the
// subscriber above.
TEST_F(ReducerAutomationUpdateGatewayTest, ConnectionFollowsTheTarget) {
  EXPECT_TRUE(reducer.IsConnected());
  below.SetConnected(false);
  EXPECT_FALSE(reducer.IsConnected());
  EXPECT_EQ(up.events, (Events{"Connection"}));  // passed up without a bracket
}

// After detaching, the reducer has neither a target nor a subscriber, so it counts as not
// connected and even a plain write fails with -1.
TEST_F(ReducerAutomationUpdateGatewayTest, DetachLetsGoOfBothSides) {
  reducer.DetachAllSubscribers();
  EXPECT_EQ(below.calls, (Events{"Unregister"}));
  EXPECT_TRUE(below.registered.empty());
  EXPECT_EQ(up.events, (Events{"Detached"}));
  EXPECT_EQ(up.GetGateway(), nullptr);
  EXPECT_EQ(reducer.GetTargetSubscriber(), nullptr);
  EXPECT_FALSE(reducer.IsConnected());
  EXPECT_EQ(reducer.SetNodeData("a", Node(), 0, nullptr, nullptr), -1);
}

// The inner scope destroys the reducer first. Its destructor has to clear the survivor's gateway
// pointer and its own registration below, or both would go on pointing at a dead object.
TEST(ReducerAutomationUpdateGatewayLifeTest, SubscriberOutlivingTheReducerIsDetached) {
  RecordingAutomationGateway below;
  RecordingAutomationSubscriber survivor;
  {
    ReducerAutomationUpdateGateway reducer(&below);
    survivor.SetGateway(&reducer);
  }
  EXPECT_EQ(survivor.events, (Events{"Detached"}));
  EXPECT_EQ(survivor.GetGateway(), nullptr);
  EXPECT_TRUE(below.registered.empty());
}

// ---- Basic over reducer: the upper half of a window's chain -----------------------

struct UpperChain {
  // The members are built from the bottom up because each one takes the address of the one before
  // it. They are destroyed from the top down, so the subscribers leave while both gateways still
  // exist.
  RecordingAutomationGateway below;
  ReducerAutomationUpdateGateway reducer{&below};
  BasicAutomationUpdateGateway basic{nullptr, &reducer};
  RecordingAutomationSubscriber a{&basic};
  RecordingAutomationSubscriber b{&basic};

  // Raises the connection and then forgets everything that caused, so that a test can compare
  // complete logs afterwards.
  void Connect() {
    below.SetConnected(true);
    below.Clear();
    a.events.clear();
    b.events.clear();
  }
};

TEST(ReducerUnderBasicTest, ReconnectReplaysEveryPathInOneBatchWithCombinedFilters) {
  UpperChain chain;
  ASSERT_EQ(chain.basic.SubscribeToNodes("cues/*", kF, &chain.a, true), 0);
  ASSERT_EQ(chain.basic.SubscribeToNodes("cues/*", kG, &chain.b, false), 0);
  ASSERT_EQ(chain.basic.SubscribeToNodes("lists/1", kNoFilter, &chain.b, false), 0);
  // Clearing here drops what the subscribing itself recorded, so the next comparison shows the
  // replay alone.
  chain.below.Clear();
  chain.below.SetConnected(true);
  EXPECT_EQ(chain.below.calls, (Events{"BeginBatch -", "Subscribe cues/* any(G,F)", "Subscribe lists/1 -", "EndBatch"}));

  chain.below.Clear();
  // Losing the connection ends all subscriptions below with one request instead of one per path.
  chain.below.SetConnected(false);
  EXPECT_EQ(chain.below.calls, (Events{"BeginBatch -", "UnsubscribeAll", "EndBatch"}));
}

// When a subscriber leaves, its two paths are given up inside one batch, the later subscription
// first: q and then p.
TEST(ReducerUnderBasicTest, UnsubscribingOneSubscriberGoesDownAsOneBatch) {
  UpperChain chain;
  chain.below.SetConnected(true);
  ASSERT_EQ(chain.basic.SubscribeToNodes("p", kF, &chain.a, false), 0);
  ASSERT_EQ(chain.basic.SubscribeToNodes("q", kG, &chain.a, false), 0);
  chain.below.Clear();
  chain.a.SetGateway(nullptr);
  EXPECT_EQ(chain.below.calls, (Events{"BeginBatch -", "Unsubscribe q G", "Unsubscribe p F", "EndBatch"}));
}

// On the way down basic puts the tag of a in front of t, and the reducer then puts the tag of
// basic in front of that. On the way up the reducer takes off the outer tag and basic the inner
// one, leaving t.
TEST(ReducerUnderBasicTest, NestedTagsFindTheirWayBackUp) {
  UpperChain chain;
  chain.Connect();
  ASSERT_EQ(chain.basic.PingServer("t", &chain.a), 0);
  // The top gateway's tag is innermost: it is taken off last.
  const std::string wire = Letters(&chain.basic) + ":" + Letters(&chain.a) + ":t";
  ASSERT_EQ(chain.below.calls, (Events{"Ping " + wire}));
  // The reply enters with exactly the text that went down, as a server returning the tag unchanged
  // would send it.
  chain.reducer.PingReplyReceived(String(wire.c_str()));
  EXPECT_EQ(chain.a.events, (Events{"Ping t"}));

  ASSERT_EQ(chain.basic.RequestNodeTree(Paths({"cues"}), {}, "t7", -1, &chain.b), 0);
  const std::string treeWire = Letters(&chain.basic) + ":" + Letters(&chain.b) + ":t7";
  EXPECT_EQ(chain.below.calls.back(), "Tree " + treeWire + " depth=-1 cues:-");
  chain.reducer.NodeTreeReceived(String(treeWire.c_str()), Node());
  chain.reducer.NodeUpdatesDone();
  // Subscriber b gets the tree under its own tag t7, without a Begin or Done around it.
  EXPECT_EQ(chain.b.events, (Events{"Tree t7"}));
}

// The same message object is sent down and then handed back as the reply, so the routing tags
// written into it on the way down lead the answer back to b.
TEST(ReducerUnderBasicTest, ServerReplyRoutedByThePingtagOfTheSender) {
  UpperChain chain;
  chain.Connect();
  MessageRef message = Node();
  ASSERT_EQ(chain.basic.SendMessageToServer(message, &chain.b), 0);
  ASSERT_EQ(chain.below.messages.size(), 1u);
  // With this the subscriber reports the reply as handled, and that 0 comes back through both
  // gateways.
  chain.b.replyResult = 0;
  EXPECT_EQ(chain.reducer.HandleServerReply(message), 0);  // the server echoed the message
  chain.reducer.NodeUpdatesDone();
  EXPECT_EQ(chain.b.events, (Events{"Reply"}));
  EXPECT_TRUE(chain.a.events.empty());
}

}  // namespace
}  // namespace msgkit
