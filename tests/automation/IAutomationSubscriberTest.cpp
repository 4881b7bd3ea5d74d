// IAutomationSubscriberTest.cpp — registration of database subscribers, the forwarding subscriber and routing tags.
#include "automation/IAutomationSubscriber.h"

#include "automation/AutomationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::Node;
using autotest::RecordingAutomationGateway;
using autotest::RecordingAutomationSubscriber;
using autotest::Str;
using Events = std::vector<std::string>;

// ---- Registration ----------------------------------------------------------------

TEST(IAutomationSubscriberTest, RegistersForItsLifetimeWithTheGatewayItWasGiven) {
  RecordingAutomationGateway gateway;
  // Held as the interface pointer, the type the gateway logs. It is only compared after the
  // subscriber is gone, never dereferenced.
  const IUpdateGatewaySubscriber* identity = nullptr;
  {
    RecordingAutomationSubscriber subscriber(&gateway);
    identity = &subscriber;
    EXPECT_EQ(gateway.calls, (Events{"Register"}));
  }
  EXPECT_EQ(gateway.calls, (Events{"Register", "Unregister"}));
  EXPECT_EQ(gateway.subscribers, (std::vector<const IUpdateGatewaySubscriber*>{identity, identity}));
}

// What counts is that constructor and destructor both get through with a null gateway.
TEST(IAutomationSubscriberTest, WithoutGatewayRegistersAndUnregistersNowhere) {
  RecordingAutomationGateway gateway;
  { RecordingAutomationSubscriber subscriber(nullptr); }
  EXPECT_TRUE(gateway.calls.empty());
}

TEST(IAutomationSubscriberTest, DetachedSubscriberIsDestroyedWithoutCallingItsFormerGateway) {
  RecordingAutomationGateway gateway;
  {
    RecordingAutomationSubscriber subscriber(&gateway);
    // Detaching clears the subscriber's gateway pointer, so the destructor finds nobody to
    // unregister from. A gateway that detaches its subscribers may be gone before they are.
    subscriber.GatewayDetached();
    EXPECT_EQ(subscriber.GetGateway(), nullptr);
  }
  EXPECT_EQ(gateway.calls, (Events{"Register"}));
}

TEST(IAutomationSubscriberTest, SetGatewayMovesBetweenGatewaysAndIgnoresTheSameOne) {
  RecordingAutomationGateway first;
  RecordingAutomationGateway second;
  RecordingAutomationSubscriber subscriber(&first);

  subscriber.SetGateway(&first);  // no unregister/register pair
  EXPECT_EQ(first.calls, (Events{"Register"}));

  // A move leaves the old gateway and joins the new one. Each gateway keeps its own log, so the
  // order between the two calls is not checked here.
  subscriber.SetGateway(&second);
  EXPECT_EQ(first.calls, (Events{"Register", "Unregister"}));
  EXPECT_EQ(second.calls, (Events{"Register"}));

  subscriber.SetGateway(nullptr);
  EXPECT_EQ(second.calls, (Events{"Register", "Unregister"}));
  EXPECT_EQ(subscriber.GetGateway(), nullptr);
}

// A subscriber on the default gateway answers the same as one holding null, so HasGateway is more
// than a null check on the pointer.
TEST(IAutomationSubscriberTest, HasGatewayOnlyForARealGateway) {
  RecordingAutomationGateway gateway;
  RecordingAutomationSubscriber none(nullptr);
  RecordingAutomationSubscriber onDefault(GetDefaultAutomationUpdateGateway());
  RecordingAutomationSubscriber attached(&gateway);
  EXPECT_FALSE(none.HasGateway());
  EXPECT_FALSE(onDefault.HasGateway());
  EXPECT_TRUE(attached.HasGateway());
}

// ---- Routing tags ----------------------------------------------------------------

TEST(IAutomationSubscriberTest, StripSubscriberTagTakesOffExactlyOneTag) {
  struct Row {
    const char* name;
    const char* text;
    // Zero is the answer both for text without a colon and for a tag that is too short. Only the
    // rest tells them apart: without a colon the text stays whole, with one everything up to it is
    // removed.
    uint32_t identity;
    const char* rest;
  };
  // The letters run from the lowest nibble upwards with 'A' as 0. "BAAAAAAA" therefore has 1 in
  // the lowest nibble and reads as 1, and "IHGFEDCB" carries 8, 7, 6 down to 1, which makes
  // 0x12345678.
  const Row rows[] = {
      {"IdentityOne", "BAAAAAAA:abc", 1, "abc"},
      {"LettersLowNibbleFirst", "IHGFEDCB:x", 0x12345678u, "x"},
      {"NoColonLeavesTextAlone", "BAAAAAAAabc", 0, "BAAAAAAAabc"},
      {"EmptyText", "", 0, ""},
      {"ShorterThanEightGivesZero", "AB:c", 0, "c"},
      {"OnlyTheFirstColonSplits", "BAAAAAAA:a:b", 1, "a:b"},
      {"NestedTagsComeOffOneAtATime", "CAAAAAAA:BAAAAAAA:t", 2, "BAAAAAAA:t"},
      {"EmptyRestAfterTag", "BAAAAAAA:", 1, ""},
      {"IdentityFromFirstEightOnly", "BAAAAAAAX:z", 1, "z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Stripping changes the string in place, so each row needs its own copy, and the rest can be
    // checked only after the identity has been taken.
    String text(row.text);
    EXPECT_EQ(StripSubscriberTag(text), row.identity);
    EXPECT_EQ(Str(text), row.rest);
  }
}

TEST(IAutomationSubscriberTest, PrefixedTextStripsBackToSubscriberAndText) {
  RecordingAutomationSubscriber subscriber;
  // The identity is the low 32 bits of the interface pointer. The cast to the interface comes
  // first because a base part may lie at another address than the whole object.
  const uint32_t identity = uint32_t(reinterpret_cast<uintptr_t>(static_cast<IUpdateGatewaySubscriber*>(&subscriber)));
  ASSERT_EQ(SubscriberIdentity(&subscriber), identity);

  // The text has a colon of its own, so the round trip also shows that only the tag's colon
  // splits.
  String tagged = PrefixSubscriberTag(&subscriber, "tree:7");
  // Eight letters, the colon and the six characters of "tree:7". This is an ASSERT because the
  // lines below index into those characters.
  ASSERT_EQ(tagged.Length(), 8u + 1 + 6);
  EXPECT_EQ(tagged.Cstr()[8], ':');
  for (uint32_t i = 0; i < 8; ++i) {
    const char letter = tagged.Cstr()[i];
    // A nibble has 16 values, so the letters end at 'P'.
    EXPECT_TRUE(letter >= 'A' && letter <= 'P') << letter;
  }
  EXPECT_EQ(StripSubscriberTag(tagged), identity);
  EXPECT_EQ(Str(tagged), "tree:7");
}

// ---- Forwarding subscriber -------------------------------------------------------

struct ProxySubscriberFixture : ::testing::Test {
  RecordingAutomationGateway gateway;
  RecordingAutomationSubscriber target;
  ProxyAutomationSubscriber proxy{&gateway, &target};
};

using ProxyAutomationSubscriberTest = ProxySubscriberFixture;

TEST_F(ProxyAutomationSubscriberTest, OpensTheTargetsBracketOnceForABurst) {
  proxy.NodeUpdatesBegin();
  proxy.NodeDataUpdated("a/1", Node());
  // An empty message reference means the node is gone, which the target logs as "Removed" instead
  // of "Data".
  proxy.NodeDataUpdated("a/2", MessageRef());
  proxy.NodeUpdatesDone();
  EXPECT_EQ(target.events, (Events{"Begin", "Data a/1", "Removed a/2", "Done"}));
}

// NodeUpdatesBegin alone sends nothing on. The proxy opens the target's bracket with the first
// notification that needs one, and a Done without an open bracket is swallowed.
TEST_F(ProxyAutomationSubscriberTest, BurstWithNothingForwardedReachesTargetNotAtAll) {
  proxy.NodeUpdatesBegin();
  proxy.NodeUpdatesDone();
  proxy.GatewayConnectionChanged();  // forwarded, but opens no bracket
  proxy.NodeUpdatesDone();
  EXPECT_EQ(target.events, (Events{"Connection"}));
}

TEST_F(ProxyAutomationSubscriberTest, EveryBracketedNotificationOpensTheBracket) {
  struct Row {
    const char* name;
    // Each row carries a call with its own arguments, to be run on the fixture's proxy.
    std::function<void(ProxyAutomationSubscriber&)> call;
    const char* event;
  };
  const Row rows[] = {
      {"Tree", [](ProxyAutomationSubscriber& p) { p.NodeTreeReceived("t1", Node()); }, "Tree t1"},
      {"Cleared", [](ProxyAutomationSubscriber& p) { p.IndexCleared("p"); }, "Cleared p"},
      {"Inserted", [](ProxyAutomationSubscriber& p) { p.IndexEntryInserted("p", 2, "e"); }, "Inserted p 2 e"},
      {"Erased", [](ProxyAutomationSubscriber& p) { p.IndexEntryRemoved("p", 0, "e"); }, "Erased p 0 e"},
      {"Ping", [](ProxyAutomationSubscriber& p) { p.PingReplyReceived("x"); }, "Ping x"},
      {"Reply", [](ProxyAutomationSubscriber& p) { (void)p.HandleServerReply(Node()); }, "Reply"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    target.events.clear();
    row.call(proxy);
    // Closes the bracket for the next row as well. Left open, it would make the next notification
    // arrive without its "Begin", since all rows share one proxy.
    proxy.NodeUpdatesDone();
    EXPECT_EQ(target.events, (Events{"Begin", row.event, "Done"}));
  }
}

// The target's answer is handed back unchanged, success and failure alike.
TEST_F(ProxyAutomationSubscriberTest, ServerReplyAnswersWithTheTargetsResult) {
  target.replyResult = 0;
  EXPECT_EQ(proxy.HandleServerReply(Node()), 0);
  target.replyResult = -1;
  EXPECT_EQ(proxy.HandleServerReply(Node()), -1);
}

TEST_F(ProxyAutomationSubscriberTest, WithoutTargetDropsEverythingAndRefusesReplies) {
  ProxyAutomationSubscriber lonely(nullptr, nullptr);
  // With nobody to handle it, a reply is answered with -1, the same value a failing target gives
  // above.
  EXPECT_EQ(lonely.HandleServerReply(Node()), -1);
  lonely.NodeDataUpdated("a", Node());
  lonely.NodeTreeReceived("t", Node());
  lonely.PingReplyReceived("x");
  lonely.GatewayConnectionChanged();
  lonely.GatewayDetached();
  lonely.NodeUpdatesDone();
  // A notification that reaches no target must not leave the proxy believing that a bracket is
  // open.
  EXPECT_FALSE(lonely.IsNotifying());
}

// Unlike a plain subscriber, whose pointer is cleared on detach, the proxy only passes the news on
// and keeps its own gateway pointer.
TEST_F(ProxyAutomationSubscriberTest, DetachReachesTargetButProxyKeepsItsGateway) {
  proxy.GatewayDetached();
  EXPECT_EQ(target.events, (Events{"Detached"}));
  EXPECT_EQ(proxy.GetGateway(), &gateway);
}

TEST_F(ProxyAutomationSubscriberTest, AccessPolicyChangeIsNotForwarded) {
  proxy.AccessPoliciesChanged();
  EXPECT_TRUE(target.events.empty());
}

TEST_F(ProxyAutomationSubscriberTest, NewTargetStartsWithAClosedBracketAndOldOneHearsNothing) {
  RecordingAutomationSubscriber other;
  proxy.NodeDataUpdated("a", Node());
  // The switch happens inside an open bracket. The old target gets no "Done", and the bracket
  // state is reset, so "Data b" opens a new bracket on the new target.
  proxy.SetTargetSubscriber(&other);
  proxy.NodeDataUpdated("b", Node());
  proxy.NodeUpdatesDone();
  EXPECT_EQ(target.events, (Events{"Begin", "Data a"}));
  EXPECT_EQ(other.events, (Events{"Begin", "Data b", "Done"}));
}

TEST_F(ProxyAutomationSubscriberTest, SetNotifyingOpensAndClosesOnlyOnChange) {
  proxy.SetNotifying(true);
  proxy.SetNotifying(true);
  // Joins the bracket opened by SetNotifying, so no second "Begin" is sent.
  proxy.NodeDataUpdated("a", Node());  // bracket already open
  proxy.SetNotifying(false);
  proxy.SetNotifying(false);
  EXPECT_EQ(target.events, (Events{"Begin", "Data a", "Done"}));
}

}  // namespace
}  // namespace msgkit
