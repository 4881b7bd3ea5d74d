// ProxyAutomationUpdateGatewayTest.cpp — forwarding to the target, default answers, and the default gateway.
#include "automation/ProxyAutomationUpdateGateway.h"

#include "automation/AutomationTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::kF;
using autotest::Node;
using autotest::Paths;
using autotest::RecordingAutomationGateway;
using autotest::RecordingAutomationSubscriber;
using Events = std::vector<std::string>;

/// One request of the interface, made with the subscriber `s`, and the text the gateway
/// below records for it.
struct ProxyRequestRow {
  const char* name;
  // Takes the interface rather than a concrete class, so one table of requests can be run against
  // the proxy and the default gateway alike.
  std::function<int32_t(IAutomationUpdateGateway&, IAutomationSubscriber*)> call;
  const char* recorded;
  // False where the request has no subscriber argument, in which case there is nothing to compare.
  bool namesSubscriber;
};

// Shared by every test below that runs through the requests, so a new row extends them all. The
// text records the arguments as well as the call: the final true of the subscription, for example,
// shows up as "quiet".
const ProxyRequestRow kRequests[] = {
    {"Subscribe", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.SubscribeToNodes("a/*", kF, s, true); },
     "Subscribe a/* F quiet", true},
    {"Unsubscribe", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.UnsubscribeFromNodes("a/*", kF, s); },
     "Unsubscribe a/* F", true},
    {"UnsubscribeAll", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.UnsubscribeFromAllNodes(s); },
     "UnsubscribeAll", true},
    {"Request", [](IAutomationUpdateGateway& g, IAutomationSubscriber*) { return g.RequestNodeData("a/b", kF); },
     "Request a/b F", false},
    {"Tree",
     [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) {
       // The filter queue stays empty although two paths are asked for, and the recorded text
       // shows a dash after each path.
       Queue<ConstQueryFilterRef> filters;
       return g.RequestNodeTree(Paths({"a", "b"}), filters, "t1", 3, s);
     },
     "Tree t1 depth=3 a:- b:-", true},
    {"CancelTree", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.CancelNodeTreeReplies("t1", s); },
     "CancelTree t1", true},
    {"Upload", [](IAutomationUpdateGateway& g, IAutomationSubscriber*) { return g.UploadNodeData("cue", Node()); },
     "Upload cue", false},
    {"Set", [](IAutomationUpdateGateway& g, IAutomationSubscriber*) { return g.SetNodeData("a/", Node(), 5, "x", "o/k"); },
     "Set a/ flags=5 pos=x owner=o/k", false},
    {"ToSubscribed", [](IAutomationUpdateGateway& g, IAutomationSubscriber*) { return g.SendToSubscribedNodes(Node()); },
     "ToSubscribed", false},
    {"Move", [](IAutomationUpdateGateway& g, IAutomationSubscriber*) { return g.SendPathTextCommand("a/b", nullptr); },
     "Move a/b (null)", false},
    {"Ping", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.PingServer("tag", s); }, "Ping tag", true},
    {"Send", [](IAutomationUpdateGateway& g, IAutomationSubscriber* s) { return g.SendMessageToServer(Node(), s); },
     "Send", true},
};

TEST(ProxyAutomationUpdateGatewayTest, ForwardsEveryRequestUnchangedWithTheCallersSubscriber) {
  RecordingAutomationGateway target;
  ProxyAutomationUpdateGateway proxy(&target, -1);
  RecordingAutomationSubscriber caller;
  // The value 7 is neither success nor the proxy's own default of -1, so it can only have come
  // from the target.
  target.result = 7;  // the target's answer, whatever it is, comes back
  for (const ProxyRequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    // Drops the previous row's call, and before the first row the registration the proxy made when
    // it was constructed. The result of 7 stays in force.
    target.Clear();
    EXPECT_EQ(row.call(proxy, &caller), 7);
    ASSERT_EQ(target.calls, (Events{row.recorded}));
    if (row.namesSubscriber) {
      EXPECT_EQ(target.subscribers[0], &caller);  // not the proxy
    }
  }
}

// Both defaults are tried so that a fixed answer in the proxy could not pass. Batches are the
// exception: EndBatch answers 0 whichever default was chosen.
TEST(ProxyAutomationUpdateGatewayTest, WithoutTargetAnswersTheDefaultResult) {
  for (int32_t defaultResult : {-1, 0}) {
    SCOPED_TRACE(defaultResult);
    ProxyAutomationUpdateGateway proxy(defaultResult);
    RecordingAutomationSubscriber caller;
    for (const ProxyRequestRow& row : kRequests) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(row.call(proxy, &caller), defaultResult);
    }
    EXPECT_FALSE(proxy.IsConnected());
    proxy.BeginBatch("title");
    EXPECT_EQ(proxy.EndBatch(), 0);
  }
}

TEST(ProxyAutomationUpdateGatewayTest, BatchesConnectionAndDetachGoToTheTarget) {
  RecordingAutomationGateway target;
  ProxyAutomationUpdateGateway proxy(&target, -1);
  // Constructing the proxy registered it with the target, and that entry would otherwise lead the
  // expected list.
  target.Clear();
  proxy.BeginBatch("Move cue");
  // An untargeted proxy would answer 0 here, so the -1 shows that the target's answer is handed
  // back.
  target.results["EndBatch"] = -1;
  EXPECT_EQ(proxy.EndBatch(), -1);
  proxy.DetachAllSubscribers();
  proxy.BeginIncomingBatch();  // nothing below
  proxy.EndIncomingBatch();
  // Only three calls arrive: the incoming batch calls concern the subscriber side and are not sent
  // down to the target.
  EXPECT_EQ(target.calls, (Events{"BeginBatch Move cue", "EndBatch", "DetachAll"}));
  // Connection state is asked of the target each time and not remembered, so changing it shows at
  // once in both directions.
  target.connected = false;
  EXPECT_FALSE(proxy.IsConnected());
  target.connected = true;
  EXPECT_TRUE(proxy.IsConnected());
}

// The proxy is registered with its target as a subscriber of its own. A subscriber attached to the
// proxy is entered beside it in the target's list, not kept in a list inside the proxy.
TEST(ProxyAutomationUpdateGatewayTest, SubscribersRegisterDirectlyWithTheTarget) {
  RecordingAutomationGateway target;
  ProxyAutomationUpdateGateway proxy(&target, -1);
  ASSERT_EQ(target.registered, (std::vector<IAutomationSubscriber*>{&proxy}));  // its own face
  {
    // The inner scope ends the subscriber's life before the last check, showing that its
    // destruction removes it from the target too and leaves the proxy's entry alone.
    RecordingAutomationSubscriber subscriber(&proxy);
    EXPECT_EQ(target.registered, (std::vector<IAutomationSubscriber*>{&proxy, &subscriber}));
  }
  EXPECT_EQ(target.registered, (std::vector<IAutomationSubscriber*>{&proxy}));
}

// SetGateway moves just the proxy's own registration. A subscriber that came in through the proxy
// stays listed with the old target, although requests made through the proxy now reach the new
// one.
TEST(ProxyAutomationUpdateGatewayTest, RetargetingMovesTheFaceOnly) {
  RecordingAutomationGateway first;
  RecordingAutomationGateway second;
  ProxyAutomationUpdateGateway proxy(&first, -1);
  RecordingAutomationSubscriber subscriber(&proxy);
  proxy.SetGateway(&second);
  EXPECT_EQ(first.registered, (std::vector<IAutomationSubscriber*>{&subscriber}));  // its own business
  EXPECT_EQ(second.registered, (std::vector<IAutomationSubscriber*>{&proxy}));
  // Clears the registration caused by the retargeting, so only the ping is left to compare.
  second.Clear();
  EXPECT_EQ(proxy.PingServer("p", &subscriber), 0);
  EXPECT_EQ(second.calls, (Events{"Ping p"}));
  subscriber.SetGateway(nullptr);
}

// The target must outlive the proxy, because the proxy's destructor still calls it to unregister.
// The inner scope makes that happen before the checks.
TEST(ProxyAutomationUpdateGatewayTest, DestructionUnregistersTheFaceFromTheTarget) {
  RecordingAutomationGateway target;
  { ProxyAutomationUpdateGateway proxy(&target, -1); }
  EXPECT_EQ(target.calls, (Events{"Register", "Unregister"}));
  EXPECT_TRUE(target.registered.empty());
}

// Two calls return the same pointer, so the object is shared by all its users. Refusing requests
// is separate from permissions: IsActionPermitted still answers true.
TEST(DefaultAutomationUpdateGatewayTest, IsOneObjectThatRefusesEverything) {
  IAutomationUpdateGateway* gateway = GetDefaultAutomationUpdateGateway();
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(GetDefaultAutomationUpdateGateway(), gateway);
  RecordingAutomationSubscriber caller;
  for (const ProxyRequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(*gateway, &caller), -1);
  }
  EXPECT_FALSE(gateway->IsConnected());
  EXPECT_TRUE(gateway->IsActionPermitted(1, nullptr));
}

// The proxy recognises the default gateway and treats it as having no target. Its default of 0
// differs from the default gateway's -1, which is how the loop can tell whose answer came back.
TEST(DefaultAutomationUpdateGatewayTest, ProxyOverTheDefaultGatewayCountsAsTargetless) {
  ProxyAutomationUpdateGateway proxy(GetDefaultAutomationUpdateGateway(), 0);
  EXPECT_EQ(proxy.GetTarget(), nullptr);
  RecordingAutomationSubscriber caller;
  for (const ProxyRequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(proxy, &caller), 0);  // the proxy's own default, not the default gateway's -1
  }
  {
    RecordingAutomationSubscriber subscriber(&proxy);  // registering keeps nothing anywhere
  }
  EXPECT_FALSE(proxy.IsConnected());
}

// The handles come and go one after the other. If dropping the first released the last reference,
// the second would be taking hold of a destroyed object.
TEST(DefaultAutomationUpdateGatewayTest, CountedHandlesNeverFreeIt) {
  { AutomationUpdateGatewayRef handle(GetDefaultAutomationUpdateGateway()); }
  { AutomationUpdateGatewayRef handle(GetDefaultAutomationUpdateGateway()); }
  // At least 1 rather than exactly 1, since other holders in the same process may add to the
  // count.
  EXPECT_GE(GetDefaultAutomationUpdateGateway()->GetRefCount(), 1);
}

}  // namespace
}  // namespace msgkit
