// BasicAutomationUpdateGatewayTest.cpp — subscriptions, reconnect replay, fan-out and reply routing of the top gateway.
#include "automation/BasicAutomationUpdateGateway.h"

#include "automation/AutomationTestSupport.h"
#include "support/LogCapture.h"
#include "util/OrvUtilityFunctions.h"

#include <gtest/gtest.h>

#include <optional>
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

// A third letter beside kF and kG. Some tests use it to make a three-way combination, and one uses
// it as a filter that nobody subscribed with.
const ConstQueryFilterRef kH = Filter('H');

/// A recording gateway below, the gateway under test, and two subscribers above it.
struct Chain {
  // The order of these members matters. The gateway registers itself with the fake while it is
  // being built, and a and b register with the gateway, so they have to be destroyed first: a and
  // b, then the gateway, then the fake they all lead down to.
  RecordingAutomationGateway below;
  BasicAutomationUpdateGateway basic{nullptr, &below};
  RecordingAutomationSubscriber a{&basic};
  RecordingAutomationSubscriber b{&basic};

  // Both helpers wipe the records of the change they cause, so a test that calls them starts with
  // empty lists. A test that checks what a reconnect sends down calls below.SetConnected directly
  // instead.
  void Connect() { SetLink(true); }
  void Disconnect() { SetLink(false); }
  void SetLink(bool up) {
    // The fake passes the new state to whoever is registered with it, here the gateway under test,
    // which replays or drops its subscriptions before this call returns.
    below.SetConnected(up);
    Forget();
  }
  // Only recorded texts and messages go. The connection state, the registrations, the prepared
  // answers in `results` and the onEvent hooks stay, so a failure set up before this call is still
  // in force after it.
  void Forget() {
    below.Clear();
    a.events.clear();
    b.events.clear();
  }
};

struct BasicFixture : ::testing::Test {
  // The chain has to come first, because the references below bind to its members and members are
  // initialised in the order they are declared. They only shorten the test bodies.
  Chain chain;
  RecordingAutomationGateway& below = chain.below;
  BasicAutomationUpdateGateway& basic = chain.basic;
  RecordingAutomationSubscriber& a = chain.a;
  RecordingAutomationSubscriber& b = chain.b;
};

using BasicAutomationUpdateGatewayTest = BasicFixture;

// ---- Subscriptions and the reconnect replay --------------------------------------

TEST_F(BasicAutomationUpdateGatewayTest, SubscriptionOfUnregisteredSubscriberIsRefusedAndNotRecorded) {
  // The link is up on purpose. While it is down a subscription sends nothing below either, so the
  // empty call list would not tell a refusal from a postponed subscription.
  chain.Connect();
  RecordingAutomationSubscriber stray(nullptr);
  EXPECT_EQ(basic.SubscribeToNodes("cues/*", kF, &stray, false), -1);
  EXPECT_EQ(basic.SubscribeToNodes("cues/*", kF, nullptr, false), -1);
  EXPECT_TRUE(below.calls.empty());
  EXPECT_EQ(basic.CountPathSubscriptions("cues/*"), 0u);
}

TEST_F(BasicAutomationUpdateGatewayTest, WhileDisconnectedSubscriptionsWaitForTheConnection) {
  // Building the chain already recorded the gateway's own "Register" call, which would otherwise
  // head the list compared below. The fake starts with connected set to true, yet the gateway
  // counts as disconnected until it is told of a change.
  below.Clear();
  ASSERT_FALSE(basic.IsConnected());
  EXPECT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, true), 0);
  EXPECT_EQ(basic.SubscribeToNodes("/lists/1", kNoFilter, &b, false), 0);
  EXPECT_TRUE(below.calls.empty());
  EXPECT_TRUE(a.events.empty());  // not connected: nothing to tell

  below.SetConnected(true);
  EXPECT_TRUE(basic.IsConnected());
  // One batch, each path once with the caller's form; replays are never quiet.
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe cues/* F", "Subscribe /lists/1 -", "EndBatch"}));
  // `subscribers` runs parallel to `calls`, so entry 1 belongs to the first Subscribe. The gateway
  // names itself rather than a, which is why updates come back to it and it can fan them out.
  EXPECT_EQ(below.subscribers[1], static_cast<IAutomationSubscriber*>(&basic));
  EXPECT_EQ(a.events, (Events{"Connection"}));
  EXPECT_EQ(b.events, (Events{"Connection"}));
}

// The party the gateway serves (a console module) can be out of reach while the link
// below is up: that counts as a disconnection, and reaching it again replays.
TEST_F(BasicAutomationUpdateGatewayTest, AnUnreachablePartyDisconnectsUntilItIsReachedAgain) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, false), 0);
  chain.Forget();
  // This sets the state of the party, not of the link. The link is still up, so the gateway can
  // send the UnsubscribeAll below, while its own record of the subscription survives for the later
  // replay.
  basic.SetConnected(false);
  EXPECT_FALSE(basic.IsConnected());
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "UnsubscribeAll", "EndBatch"}));
  EXPECT_EQ(a.events, (Events{"Connection"}));
  EXPECT_EQ(basic.SendMessageToServer(ObtainMessageFromPool(1), nullptr), -1);
  chain.Forget();
  below.SetConnected(true);  // the link below alone does not reconnect it
  EXPECT_FALSE(basic.IsConnected());
  chain.Forget();
  basic.SetConnected(true);
  EXPECT_TRUE(basic.IsConnected());
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe cues/* F", "EndBatch"}));
}

TEST(BasicAutomationUpdateGatewayReplayTest, CombinesTheFiltersOfAPathIntoOneAnyOfFilter) {
  struct Sub {
    char who;  // 'a' or 'b'
    const char* path;
    ConstQueryFilterRef filter;
  };
  // `subs` is applied in order while disconnected. `replay` holds just the Subscribe texts, and
  // the loop adds the batch lines around them.
  struct Row {
    const char* name;
    std::vector<Sub> subs;
    Events replay;
  };
  // Filters on one path are joined newest first: F, then G, then H gives any(H,G,F). A
  // subscription without a filter wants every node, so one of them makes the whole path
  // unfiltered, whichever came first. Equal filters are not merged, and "p" and "/p" are kept as
  // two paths. Paths go out in the order of their first subscription, so z stays ahead of y
  // although z gets another filter last.
  const Row rows[] = {
      {"OneFilter", {{'a', "p", kF}}, {"Subscribe p F"}},
      {"FilterAndNoFilterGivesNone", {{'a', "p", kF}, {'b', "p", kNoFilter}}, {"Subscribe p -"}},
      {"NoFilterFirstGivesNone", {{'a', "p", kNoFilter}, {'b', "p", kF}}, {"Subscribe p -"}},
      {"TwoFiltersNewestFirst", {{'a', "p", kF}, {'b', "p", kG}}, {"Subscribe p any(G,F)"}},
      {"ThreeFilters", {{'a', "p", kF}, {'b', "p", kG}, {'a', "p", kH}}, {"Subscribe p any(H,G,F)"}},
      {"SameFilterTwice", {{'a', "p", kF}, {'b', "p", kF}}, {"Subscribe p any(F,F)"}},
      {"LeadingSlashIsAnotherPath", {{'a', "p", kF}, {'b', "/p", kG}}, {"Subscribe p F", "Subscribe /p G"}},
      {"PathsInFirstSubscribedOrder", {{'a', "z", kF}, {'b', "y", kG}, {'a', "z", kH}},
       {"Subscribe z any(H,F)", "Subscribe y G"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new chain for each row keeps the subscriptions of one row out of the next row's replay.
    Chain chain;
    for (const Sub& sub : row.subs) {
      ASSERT_EQ(chain.basic.SubscribeToNodes(sub.path, sub.filter, sub.who == 'a' ? &chain.a : &chain.b, false), 0);
    }
    chain.Forget();
    chain.below.SetConnected(true);
    Events expected{"BeginBatch -"};
    expected.insert(expected.end(), row.replay.begin(), row.replay.end());
    expected.push_back("EndBatch");
    EXPECT_EQ(chain.below.calls, expected);
  }
}

TEST_F(BasicAutomationUpdateGatewayTest, ReplayAfterReconnectUsesCombinedFilterButLiveSubscribesUseTheirOwn) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kG, &b, true), 0);
  // While the link is up, a subscription goes down at once with its own filter and its own quiet
  // flag. Combining happens only in a replay.
  EXPECT_EQ(below.calls, (Events{"Subscribe cues/* F", "Subscribe cues/* G quiet"}));

  // The first round trip goes unchecked and the second is compared step by step. The result is
  // still any(G,F) and not a nested filter, so a replay leaves the recorded filters as they were.
  chain.Disconnect();
  chain.Connect();
  below.SetConnected(false);
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "UnsubscribeAll", "EndBatch"}));
  below.Clear();
  below.SetConnected(true);
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe cues/* any(G,F)", "EndBatch"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, AnyOfFilterThatCannotBeMadeIsLoggedAndTheFirstFilterGoesOut) {
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("p", kG, &b, false), 0);
  below.Clear();
  msgkit_test::LogCapture log;
  {
    // The block keeps the guard to the reconnect alone, so the subscriptions before it and the
    // checks after it are not affected by the forced failure.
    msgkit_test::FailureGuard fail(1);
    below.SetConnected(true);
  }
  // G is the filter that goes out because the list is newest first: any(G,F) would have been sent,
  // and its first member is G.
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe p G", "EndBatch"}));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("OUT OF MEMORY"), std::string::npos);
}

TEST_F(BasicAutomationUpdateGatewayTest, SameConnectionStateTwiceChangesNothing) {
  chain.Connect();
  // The fake tells its subscribers even when the state is the same as before, so the gateway
  // itself has to compare. Otherwise this second notification would send every subscription again.
  below.SetConnected(true);
  EXPECT_TRUE(below.calls.empty());
  EXPECT_TRUE(a.events.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, FirstSubscriptionWhileConnectedTellsTheSubscriberItIsConnected) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("q", kF, &a, false), 0);
  // The subscription to q adds no second "Connection", since a has already been told about this
  // connection.
  EXPECT_EQ(a.events, (Events{"Connection"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, UnsubscribingTheLastSubscriptionOfAPathUnsubscribesBelow) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("p", kG, &b, false), 0);
  below.Clear();

  // Removing F sends nothing down, because b still holds a subscription on p. The call below is
  // due only when the last one goes.
  EXPECT_EQ(basic.UnsubscribeFromNodes("p", kF, &a), 0);
  EXPECT_TRUE(below.calls.empty());
  // The two results differ by what is known of the path. Here p has a subscription but none by b
  // with H, which is an error (-1), whereas a path with no subscriptions at all counts as already
  // done (0).
  EXPECT_EQ(basic.UnsubscribeFromNodes("p", kH, &b), -1);  // never subscribed with H
  EXPECT_EQ(basic.UnsubscribeFromNodes("never", kH, &b), 0);
  EXPECT_EQ(basic.UnsubscribeFromNodes("p", kG, &b), 0);
  EXPECT_EQ(below.calls, (Events{"Unsubscribe p G"}));
  EXPECT_EQ(basic.CountPathSubscriptions("p"), 0u);
}

TEST_F(BasicAutomationUpdateGatewayTest, FailedSubscriptionLeavesNoTraceAndKeepsAnEarlierOneOnThePattern) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  // The fake looks up the first word of a call, so from here on each Subscribe is recorded but
  // answers -1. The gateway has to take back what it noted for the failed subscription without
  // touching a's earlier one on the same path.
  below.results["Subscribe"] = -1;
  EXPECT_EQ(basic.SubscribeToNodes("p", kG, &a, false), -1);
  EXPECT_EQ(basic.SubscribeToNodes("q", kG, &a, false), -1);
  EXPECT_EQ(basic.CountPathSubscriptions("p"), 1u);
  EXPECT_EQ(basic.CountPathSubscriptions("q"), 0u);
  chain.Forget();

  basic.NodeDataUpdated("p", Node());
  basic.NodeDataUpdated("q", Node());  // the failed path must not reach a
  basic.NodeUpdatesDone();
  // No NodeUpdatesBegin was sent, yet a hears "Begin": the gateway opens the bracket itself at the
  // first update a subscriber receives.
  EXPECT_EQ(a.events, (Events{"Begin", "Data p", "Done"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, PatternTheMatcherRefusesFailsWithoutTrace) {
  chain.Connect();
  // The refusal comes before anything is sent, so neither a count nor a call below is left behind.
  EXPECT_EQ(basic.SubscribeToNodes("", kF, &a, false), -1);
  EXPECT_EQ(basic.CountPathSubscriptions(""), 0u);
  EXPECT_TRUE(below.calls.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, UnsubscribeAllOfOneSubscriberEndsEverySubscriptionInOneBatch) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kG, &a, false), 0);  // same pattern, second filter
  ASSERT_EQ(basic.SubscribeToNodes("/lists/1", kNoFilter, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kH, &b, false), 0);
  below.Clear();

  EXPECT_EQ(basic.UnsubscribeFromAllNodes(&a), 0);
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Unsubscribe /lists/1 -", "EndBatch"}));
  EXPECT_EQ(basic.CountPathSubscriptions("cues/*"), 1u);  // b's
  EXPECT_EQ(basic.CountPathSubscriptions("/lists/1"), 0u);
  EXPECT_TRUE(basic.IsRegistered(&a));
  chain.Forget();

  basic.NodeDataUpdated("cues/1", Node());
  // This path has no leading slash, yet it would match the pattern "/lists/1". It shows that the
  // pattern has left the matcher as well as the count.
  basic.NodeDataUpdated("lists/1", Node());
  basic.NodeUpdatesDone();
  EXPECT_TRUE(a.events.empty());
  EXPECT_EQ(b.events, (Events{"Begin", "Data cues/1", "Done"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, UnsubscribeAllOfEveryoneClearsEverySubscriberButKeepsThemRegistered) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("q", kG, &b, false), 0);
  below.Clear();
  // Null stands for every subscriber. A single UnsubscribeAll replaces the one call per path, so
  // no batch is needed.
  EXPECT_EQ(basic.UnsubscribeFromAllNodes(nullptr), 0);
  EXPECT_EQ(below.calls, (Events{"UnsubscribeAll"}));
  EXPECT_EQ(basic.CountPathSubscriptions("p") + basic.CountPathSubscriptions("q"), 0u);
  EXPECT_TRUE(basic.IsRegistered(&a));
  EXPECT_TRUE(basic.IsRegistered(&b));

  below.Clear();
  below.SetConnected(false);
  below.SetConnected(true);  // nothing left to replay
  // The batches do not depend on there being subscriptions: a disconnect still sends
  // UnsubscribeAll, and a reconnect with nothing to replay sends an empty batch.
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "UnsubscribeAll", "EndBatch", "BeginBatch -", "EndBatch"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, UnregisteringEndsTheSubscriptionsOfThatSubscriber) {
  chain.Connect();
  {
    // The subscriber unregisters in its destructor at the end of this block. The list is cleared
    // just before that, so what remains was caused by the destruction alone.
    RecordingAutomationSubscriber c(&basic);
    ASSERT_EQ(basic.SubscribeToNodes("p", kF, &c, false), 0);
    below.Clear();
  }
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Unsubscribe p F", "EndBatch"}));
}

// ---- Fan-out of notifications ----------------------------------------------------

TEST_F(BasicAutomationUpdateGatewayTest, EachSubscriberGetsItsShareOfABurstInOneBracket) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("/cues/1", kG, &b, false), 0);  // leading '/' still matches
  chain.Forget();

  basic.NodeUpdatesBegin();
  // The what-code 7 would pass neither filter, as F stands for code 70 and G for 71. Both
  // subscribers still get the update, so the gateway matches by path only.
  basic.NodeDataUpdated("cues/1", Node(7));  // filters are the server's business
  basic.NodeDataUpdated("cues/2", MessageRef());
  basic.NodeDataUpdated("lists/1", Node());
  basic.NodeUpdatesDone();
  EXPECT_EQ(a.events, (Events{"Begin", "Data cues/1", "Removed cues/2", "Done"}));
  EXPECT_EQ(b.events, (Events{"Begin", "Data cues/1", "Done"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, UpdateMatchingNobodyCallsNobody) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("cues/*", kF, &a, false), 0);
  chain.Forget();
  basic.NodeDataUpdated("cues/1/fades", Node());  // more clauses than the pattern
  basic.NodeDataUpdated("lists/1", Node());
  // Nobody was given an update, so nobody has an open bracket, and the end of the burst must not
  // produce a lone "Done".
  basic.NodeUpdatesDone();
  EXPECT_TRUE(a.events.empty());
  EXPECT_TRUE(b.events.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, IndexChangesFanOutLikeNodeUpdates) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("lists/*", kNoFilter, &a, false), 0);
  chain.Forget();
  basic.IndexCleared("lists/1");
  basic.IndexEntryInserted("lists/1", 0, "cue7");
  basic.IndexEntryRemoved("lists/2", 3, "cue9");
  basic.IndexCleared("cues/1");
  basic.NodeUpdatesDone();
  EXPECT_EQ(a.events,
            (Events{"Begin", "Cleared lists/1", "Inserted lists/1 0 cue7", "Erased lists/2 3 cue9", "Done"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, SubscriberThatUnregistersDuringABurstHearsNoMore) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p/*", kNoFilter, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("p/*", kNoFilter, &b, false), 0);
  chain.Forget();
  // a leaves from inside its own callback, while the gateway is still handing out p/1. The gateway
  // must cope with its list changing underneath it: b still gets p/1 and the rest, and a gets
  // neither p/2 nor the closing "Done".
  a.onEvent = [&](const std::string& e) {
    if (e.rfind("Data", 0) == 0) a.SetGateway(nullptr);
  };
  basic.NodeDataUpdated("p/1", Node());
  basic.NodeDataUpdated("p/2", Node());
  basic.NodeUpdatesDone();
  EXPECT_EQ(a.events, (Events{"Begin", "Data p/1"}));
  EXPECT_EQ(b.events, (Events{"Begin", "Data p/1", "Data p/2", "Done"}));
  EXPECT_FALSE(basic.IsRegistered(&a));
}

TEST_F(BasicAutomationUpdateGatewayTest, SubscriberDestroyedByAnotherDuringTheBurstIsNotClosed) {
  chain.Connect();
  // The optional lets the test end this subscriber's life in the middle of a burst. It is built in
  // place because the gateway knows a subscriber by its address.
  std::optional<RecordingAutomationSubscriber> c(std::in_place, &basic);
  ASSERT_EQ(basic.SubscribeToNodes("p", kNoFilter, &a, false), 0);
  ASSERT_EQ(basic.SubscribeToNodes("p", kNoFilter, &*c, false), 0);
  chain.Forget();
  // By now c has an open bracket too. Once a's "Done" destroys it, the gateway must not go on to
  // close c's bracket, as that would call a destroyed object.
  a.onEvent = [&](const std::string& e) {
    if (e == "Done") c.reset();
  };
  basic.NodeDataUpdated("p", Node());
  basic.NodeUpdatesDone();
  EXPECT_EQ(a.events, (Events{"Begin", "Data p", "Done"}));
  EXPECT_FALSE(c.has_value());
}

TEST_F(BasicAutomationUpdateGatewayTest, SubscriberMaySubscribeAgainWhenToldItIsConnected) {
  chain.Connect();
  // The hook subscribes again while the outer SubscribeToNodes is still running. a is told of the
  // connection before its own request goes down, so q precedes p in the calls. The inner
  // subscription must not announce the connection again, or the hook would call itself without
  // end.
  a.onEvent = [&](const std::string& e) {
    if (e == "Connection") {
      EXPECT_EQ(basic.SubscribeToNodes("q", kG, &a, false), 0);
    }
  };
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  EXPECT_EQ(below.calls, (Events{"Subscribe q G", "Subscribe p F"}));
  chain.Forget();
  basic.NodeDataUpdated("p", Node());
  basic.NodeDataUpdated("q", Node());
  basic.NodeUpdatesDone();
  EXPECT_EQ(a.events, (Events{"Begin", "Data p", "Data q", "Done"}));
}

// ---- Routing of replies ----------------------------------------------------------

TEST_F(BasicAutomationUpdateGatewayTest, ServerReplyGoesToTheSubscriberNamedByTheLastPingtag) {
  chain.Connect();
  MessageRef reply = Node();
  // Tags work as a stack: each layer appends its own on the way down and takes the last one off on
  // the way back. With b's tag first and a's last, the reply belongs to a.
  ASSERT_EQ(reply->AppendString("pingtag", Letters(&b).c_str()), 0);
  ASSERT_EQ(reply->AppendString("pingtag", Letters(&a).c_str()), 0);
  a.replyResult = 0;
  EXPECT_EQ(basic.HandleServerReply(reply), 0);
  EXPECT_EQ(a.events, (Events{"Reply"}));
  EXPECT_TRUE(b.events.empty());
  ASSERT_EQ(reply->CountFieldItems("pingtag"), 1u);  // the first tag stays for the layer above
  String left;
  ASSERT_EQ(reply->ReadString("pingtag", 0, left), 0);
  EXPECT_EQ(Str(left), Letters(&b));
}

TEST_F(BasicAutomationUpdateGatewayTest, ServerReplyWithoutUsableTagIsNotHandled) {
  RecordingAutomationSubscriber stray(nullptr);
  struct Row {
    const char* name;
    std::function<void(Message&)> fill;
  };
  // The rows cover the ways a tag can fail: no field at all, well-formed letters of a subscriber
  // that is not registered, and a field of the right name holding a number instead of a string.
  const Row rows[] = {
      {"NoTag", [](Message&) {}},
      {"UnregisteredSubscriber", [&](Message& m) { (void)m.AppendString("pingtag", Letters(&stray).c_str()); }},
      {"TagNotAString", [](Message& m) { (void)m.AppendInt32("pingtag", 5); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef reply = Node();
    row.fill(*reply);
    EXPECT_EQ(basic.HandleServerReply(reply), -1);
  }
  EXPECT_EQ(basic.HandleServerReply(MessageRef()), -1);
  EXPECT_TRUE(a.events.empty());
  EXPECT_TRUE(b.events.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, MessageSentForASubscriberComesBackToIt) {
  EXPECT_EQ(basic.SendMessageToServer(Node(), &a), -1);  // disconnected: nothing goes out
  EXPECT_TRUE(below.messages.empty());
  chain.Connect();

  MessageRef message = Node();
  ASSERT_EQ(message->AppendString("pingtag", "EARLIER1"), 0);
  ASSERT_EQ(basic.SendMessageToServer(message, &a), 0);
  ASSERT_EQ(below.messages.size(), 1u);
  EXPECT_EQ(below.subscribers[0], static_cast<IAutomationSubscriber*>(&basic));
  // The count is read from the caller's own message, so the tag is added to that object and not to
  // a copy.
  ASSERT_EQ(message->CountFieldItems("pingtag"), 2u);  // appended after what was there
  String tag;
  ASSERT_EQ(message->ReadString("pingtag", 1, tag), 0);
  EXPECT_EQ(Str(tag), Letters(&a));

  a.replyResult = 0;
  EXPECT_EQ(basic.HandleServerReply(message), 0);  // the server echoes the tags
  EXPECT_EQ(a.events, (Events{"Reply"}));

  MessageRef untagged = Node();
  // Without a subscriber there is nobody to return a reply to, so no tag is added.
  ASSERT_EQ(basic.SendMessageToServer(untagged, nullptr), 0);
  EXPECT_EQ(untagged->CountFieldItems("pingtag"), 0u);
}

TEST_F(BasicAutomationUpdateGatewayTest, PingReplyReachesOnlyTheSubscriberThatPinged) {
  EXPECT_EQ(basic.PingServer("t", &a), -1);  // disconnected
  chain.Connect();
  ASSERT_EQ(basic.PingServer("t:1", &a), 0);
  ASSERT_EQ(below.calls, (Events{"Ping " + Letters(&a) + ":t:1"}));
  EXPECT_EQ(below.subscribers[0], static_cast<IAutomationSubscriber*>(&basic));

  // The tag "t:1" holds a colon itself, so only the letters and the first colon may be cut off.
  // For b the text is eight letters, then "X:z", and it receives "z": the first eight letters name
  // the subscriber, and whatever stands between them and the colon is ignored.
  basic.PingReplyReceived(String((Letters(&a) + ":t:1").c_str()));
  basic.PingReplyReceived("t:1");                                       // untagged
  basic.PingReplyReceived("no-colon");                                  // untagged
  basic.PingReplyReceived(String((Letters(&b) + "X").c_str()) + ":z");  // b never pinged, but is registered
  EXPECT_EQ(a.events, (Events{"Ping t:1"}));                            // no bracket around a ping
  EXPECT_EQ(b.events, (Events{"Ping z"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, TreeReplyIsDeliveredOnceToTheSubscriberThatAsked) {
  Queue<ConstQueryFilterRef> filters;
  (void)filters.AppendItem(kF);
  EXPECT_EQ(basic.RequestNodeTree(Paths({"cues/*"}), filters, "t1", 2, &a), -1);  // disconnected
  chain.Connect();
  // A tree reply is routed by the subscriber's letters, so a request without a subscriber is
  // refused even when connected.
  EXPECT_EQ(basic.RequestNodeTree(Paths({"cues/*"}), filters, "t1", 2, nullptr), -1);
  // There are two paths but one filter. The missing second filter is passed on as missing, and the
  // fake prints it as "lists:-".
  ASSERT_EQ(basic.RequestNodeTree(Paths({"cues/*", "lists"}), filters, "t1", 2, &a), 0);
  const std::string tagged = Letters(&a) + ":t1";
  EXPECT_EQ(below.calls, (Events{"Tree " + tagged + " depth=2 cues/*:F lists:-"}));

  basic.NodeTreeReceived(String(tagged.c_str()), Node());
  basic.NodeTreeReceived(String(tagged.c_str()), Node());  // answered already
  basic.NodeTreeReceived("t1", Node());                    // untagged
  EXPECT_EQ(a.events, (Events{"Tree t1"}));
  below.Clear();
  EXPECT_EQ(basic.CancelNodeTreeReplies("t1", &a), -1);  // nothing outstanding
  EXPECT_TRUE(below.calls.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, TreeRequestedFromInsideATreeReplyStaysOutstanding) {
  chain.Connect();
  ASSERT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t1", -1, &a), 0);
  // The second request is made while the first reply is being delivered. Closing t1 must not
  // disturb the entry for t2 that was added meanwhile, or the reply to t2 would be dropped as
  // unexpected.
  a.onEvent = [&](const std::string& e) {
    if (e == "Tree t1") {
      EXPECT_EQ(basic.RequestNodeTree(Paths({"b"}), {}, "t2", -1, &a), 0);
    }
  };
  basic.NodeTreeReceived(String((Letters(&a) + ":t1").c_str()), Node());
  basic.NodeTreeReceived(String((Letters(&a) + ":t2").c_str()), Node());
  EXPECT_EQ(a.events, (Events{"Tree t1", "Tree t2"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, TreeRequestNeedsNoRegistrationButUnregisteringForgetsIt) {
  chain.Connect();
  RecordingAutomationSubscriber stray(nullptr);
  // Outstanding tree requests are kept apart from registrations: stray was never registered, yet
  // t1 reaches it.
  ASSERT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t1", -1, &stray), 0);
  ASSERT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t2", -1, &stray), 0);
  basic.NodeTreeReceived(String((Letters(&stray) + ":t1").c_str()), Node());
  EXPECT_EQ(stray.events, (Events{"Tree t1"}));

  // A subscriber about to go away must not be handed a late reply.
  basic.UnregisterSubscriber(&stray);
  // stray is still alive here, so a wrongly delivered reply would show up in its events instead of
  // touching a destroyed object.
  basic.NodeTreeReceived(String((Letters(&stray) + ":t2").c_str()), Node());
  EXPECT_EQ(stray.events, (Events{"Tree t1"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, CancelledTreeRequestIsCancelledBelowAndItsLateReplyDropped) {
  chain.Connect();
  ASSERT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t1", -1, &a), 0);
  // A request is known by its subscriber together with its id, so b cannot cancel the t1 that a
  // asked for.
  EXPECT_EQ(basic.CancelNodeTreeReplies("t1", &b), -1);  // not b's
  below.Clear();
  EXPECT_EQ(basic.CancelNodeTreeReplies("t1", &a), 0);
  EXPECT_EQ(below.calls, (Events{"CancelTree " + Letters(&a) + ":t1"}));
  // The server may have sent its answer before it saw the cancellation, so a reply can still
  // arrive and has to be ignored.
  basic.NodeTreeReceived(String((Letters(&a) + ":t1").c_str()), Node());
  EXPECT_TRUE(a.events.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, TreeRequestRefusedBelowIsForgotten) {
  chain.Connect();
  below.results["Tree"] = -1;
  EXPECT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t1", -1, &a), -1);
  // The -1 shows that the refused request left no outstanding entry behind.
  EXPECT_EQ(basic.CancelNodeTreeReplies("t1", &a), -1);
}

TEST_F(BasicAutomationUpdateGatewayTest, DisconnectDropsOutstandingTreeRequests) {
  chain.Connect();
  ASSERT_EQ(basic.RequestNodeTree(Paths({"a"}), {}, "t1", -1, &a), 0);
  chain.Disconnect();
  chain.Connect();
  // The reply carries valid letters and the link is up again, so it is dropped only because the
  // disconnect forgot the request.
  basic.NodeTreeReceived(String((Letters(&a) + ":t1").c_str()), Node());
  EXPECT_TRUE(a.events.empty());
}

// ---- Pass-through, detach and life cycle -----------------------------------------

TEST_F(BasicAutomationUpdateGatewayTest, ChangesAndFetchesGoDownEvenWhileDisconnected) {
  // The chain is never connected here. Unlike SendMessageToServer, PingServer and RequestNodeTree,
  // which answer -1 in that state, these calls go straight down and return what the layer below
  // answers.
  below.Clear();
  EXPECT_EQ(basic.SetNodeData("lists/1/", Node(), kSetNodeDataFlagInsert, nullptr, nullptr), 0);
  EXPECT_EQ(basic.RequestNodeData("cues/*", kF), 0);
  EXPECT_EQ(basic.SendPathTextCommand("lists/1/c", "d"), 0);
  EXPECT_EQ(basic.UploadNodeData("cue", Node()), 0);
  EXPECT_EQ(basic.SendToSubscribedNodes(Node()), 0);
  basic.BeginBatch("Edit");
  EXPECT_EQ(basic.EndBatch(), 0);
  EXPECT_EQ(below.calls, (Events{"Set lists/1/ flags=1 pos=- owner=-", "Request cues/* F", "Move lists/1/c d",
                                 "Upload cue", "ToSubscribed", "BeginBatch Edit", "EndBatch"}));
}

TEST_F(BasicAutomationUpdateGatewayTest, DetachTellsEverySubscriberAndLetsGoOfTheTarget) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  chain.Forget();
  basic.DetachAllSubscribers();
  EXPECT_EQ(a.events, (Events{"Detached"}));
  EXPECT_EQ(b.events, (Events{"Detached"}));
  EXPECT_EQ(a.GetGateway(), nullptr);
  EXPECT_FALSE(basic.IsRegistered(&a));
  EXPECT_EQ(basic.GetTarget(), nullptr);
  // The gateway also gives up its own registration below, so later connection changes no longer
  // reach it.
  EXPECT_TRUE(below.registered.empty());

  a.events.clear();
  basic.NodeDataUpdated("p", Node());
  basic.NodeUpdatesDone();
  EXPECT_TRUE(a.events.empty());
}

TEST_F(BasicAutomationUpdateGatewayTest, DetachFromBelowTellsEverySubscriber) {
  chain.Connect();
  basic.GatewayDetached();  // the gateway below let go
  EXPECT_EQ(a.events, (Events{"Detached"}));
  EXPECT_EQ(basic.GetGateway(), nullptr);
}

TEST(BasicAutomationUpdateGatewayLifeTest, SubscribersOutlivingTheGatewayAreDetached) {
  RecordingAutomationGateway below;
  // It is declared outside the block so that it outlives the gateway, whose destructor then has to
  // detach it.
  RecordingAutomationSubscriber survivor(nullptr);
  {
    BasicAutomationUpdateGateway basic(nullptr, &below);
    survivor.SetGateway(&basic);
  }
  EXPECT_EQ(survivor.events, (Events{"Detached"}));
  EXPECT_EQ(survivor.GetGateway(), nullptr);  // its destruction calls no freed gateway
}

TEST_F(BasicAutomationUpdateGatewayTest, DisablingDropsTheSubscriptionsLikeADisconnect) {
  chain.Connect();
  ASSERT_EQ(basic.SubscribeToNodes("p", kF, &a, false), 0);
  chain.Forget();
  basic.SetEnabled(false);
  EXPECT_FALSE(basic.IsConnected());
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "UnsubscribeAll", "EndBatch"}));
  EXPECT_EQ(a.events, (Events{"Connection"}));
  below.Clear();
  // The fake's link never changed, so the replay comes from enabling alone and relies on the
  // subscriptions kept while disabled.
  basic.SetEnabled(true);
  EXPECT_EQ(below.calls, (Events{"BeginBatch -", "Subscribe p F", "EndBatch"}));
}

// Refuses action 3 and permits the rest, whatever the address, so one refused and one permitted
// action are enough to show that the provider is asked.
class Provider : public IAccessPolicyProvider {
 public:
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress*) const override {
    return action != 3;
  }
};

TEST_F(BasicAutomationUpdateGatewayTest, AccessPoliciesComeFromTheProviderAndChangesReachEverySubscriber) {
  EXPECT_TRUE(basic.IsActionPermitted(3, nullptr));  // no provider: everything
  Provider provider;
  // The null target shows that permissions are answered without any gateway below.
  BasicAutomationUpdateGateway guarded(&provider, nullptr);
  EXPECT_FALSE(guarded.IsActionPermitted(3, nullptr));
  EXPECT_TRUE(guarded.IsActionPermitted(4, nullptr));

  basic.NotifyAccessPoliciesChanged();
  basic.AccessPoliciesChanged();  // from below: not passed on
  // A single entry proves the difference between the two calls: passing on the notification from
  // below would have made it two.
  EXPECT_EQ(a.events, (Events{"Policies"}));
  EXPECT_EQ(b.events, (Events{"Policies"}));
}

}  // namespace
}  // namespace msgkit
