// ProxyControlPointValueUpdateGatewayTest.cpp — forwarding, defaults and target references of the proxy gateway.
#include "automation/ProxyControlPointValueUpdateGateway.h"

#include "GatewayTestSupport.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::AddressRef;
using gwtest::L;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using gwtest::Values;

// Exercises a gateway that hands its calls to a replaceable target and answers by itself while it
// has none. Without a target the operations return the result given at construction, or -1 if none
// was given, and the queries return fixed answers. With a target, a RecordingGateway notes each
// call and the tests compare its record with what went into the proxy. The remaining tests watch
// the target's reference count while the target is set, copied, switched between counting and
// non-counting, and cleared.
TEST(ProxyControlPointValueUpdateGatewayTest, WithoutTargetAnswersTheDefaults) {
  ProxyControlPointValueUpdateGateway proxy;
  const Addresses a{L(1)};
  const Values v{gwtest::F(0.5f)};
  EXPECT_EQ(proxy.AddMixerSubscription(a, nullptr), -1);
  EXPECT_EQ(proxy.RemoveMixerSubscription(a, nullptr), -1);
  EXPECT_EQ(proxy.RemoveAllMixerSubscriptions(nullptr), -1);
  EXPECT_EQ(proxy.SetControlPointValues(a, v, nullptr, 0), -1);
  EXPECT_EQ(proxy.AdjustControlPointValues(a, v, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(proxy.RequestKeyedValues("k", AddressRef({L(1)}), 0, nullptr), -1);
  EXPECT_EQ(proxy.CancelKeyedValues("k", nullptr), -1);
  EXPECT_EQ(proxy.CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(2)})), -1);
  EXPECT_EQ(proxy.SendMessageToServer(MessageRef(), nullptr), -1);
  EXPECT_FALSE(proxy.IsConnected());
  EXPECT_FALSE(proxy.IsEchoingLocalChange());
  EXPECT_EQ(proxy.GetCachedValue(L(1)), nullptr);
  // Permission is granted even though the operations above fail, so a proxy without a target
  // vetoes nothing by itself.
  EXPECT_TRUE(proxy.IsActionPermitted(7, nullptr));
  proxy.BeginBatch("title");
  // Ending a batch counts as success here: the result is 0, not the -1 that the other operations
  // give.
  EXPECT_EQ(proxy.EndBatch(), 0);
  EXPECT_FALSE(proxy.GetTargetGateway());

  // The default result is the proxy's own.
  ProxyControlPointValueUpdateGateway lenient(0);
  EXPECT_EQ(lenient.AddMixerSubscription(a, nullptr), 0);
}

// The calls run in one fixed sequence, so comparing the whole record catches a call that is lost,
// doubled or sent to the wrong method of the target.
TEST(ProxyControlPointValueUpdateGatewayTest, ForwardsEveryOperationWithItsArguments) {
  RecordingGateway target;
  ProxyControlPointValueUpdateGateway proxy(target.AsRef());
  RecordingSubscriber subscriber(nullptr);
  const Addresses a{L(1), L(2)};
  const Values v{gwtest::F(0.25f)};

  proxy.BeginBatch(nullptr);
  EXPECT_EQ(proxy.AddMixerSubscription(a, &subscriber), 0);
  EXPECT_EQ(proxy.RemoveMixerSubscription(a, &subscriber), 0);
  EXPECT_EQ(proxy.RemoveAllMixerSubscriptions(&subscriber), 0);
  EXPECT_EQ(proxy.SetControlPointValues(a, v, &subscriber, 6), 0);
  EXPECT_EQ(proxy.AdjustControlPointValues(a, v, nullptr, nullptr, &subscriber), 0);
  EXPECT_EQ(proxy.RequestKeyedValues("key", AddressRef({L(3)}), 0, &subscriber), 0);
  EXPECT_EQ(proxy.CancelKeyedValues("key", &subscriber), 0);
  EXPECT_EQ(proxy.CopyControlPointValues(AddressRef({L(4)}), AddressRef({L(5)})), 0);
  EXPECT_EQ(proxy.EndBatch(), 0);
  proxy.BeginIncomingBatch();
  proxy.DeliverValueUpdates(a, v);
  proxy.DeliverKeyedValues("key", AddressRef({L(3)}), ControlPointValueSetRef());
  proxy.EndIncomingBatch();
  proxy.RegisterSubscriber(&subscriber, true);
  proxy.UnregisterSubscriber(&subscriber);
  proxy.GatewayConnected();
  proxy.GatewayDisconnected();
  proxy.DetachAllSubscribers();
  EXPECT_EQ(proxy.SendMessageToServer(MessageRef(), nullptr), 0);

  // Twenty calls give twenty-one entries, because one copy is recorded as two: CopyFrom for the
  // source and CopyTo for the destination.
  const std::vector<std::string> expected = {
      "BeginBatch", "Add",           "Remove",       "RemoveAll",   "Set",        "Adjust",       "Request",
      "Cancel",     "CopyFrom",      "CopyTo",       "EndBatch",    "BeginIncoming", "Deliver",   "DeliverKeyed",
      "EndIncoming", "Register",     "Unregister",   "Connected",   "Disconnected", "DetachAll", "Send"};
  EXPECT_EQ(target.Ops(), expected);
  const gwtest::Call set = target.CallsOf("Set")[0];
  EXPECT_EQ(set.addresses, (std::vector<std::string>{"L1", "L2"}));
  // One value was passed for two addresses. It is recorded once for each address, so 0.25 appears
  // twice.
  EXPECT_EQ(set.values, (std::vector<std::string>{"0.25", "0.25"}));
  EXPECT_EQ(set.flags, 6);
  EXPECT_EQ(set.subscriber, &subscriber);
  EXPECT_EQ(target.CallsOf("Request")[0].key, "key");
  EXPECT_EQ(target.CallsOf("CopyTo")[0].addresses, (std::vector<std::string>{"L5"}));

  // Queries take the target's answers.
  target.connected = true;
  // The flag is flipped after the proxy was built, so these two checks fail if the proxy keeps an
  // earlier answer instead of asking each time.
  EXPECT_TRUE(proxy.IsConnected());
  target.connected = false;
  EXPECT_FALSE(proxy.IsConnected());
}

// A target that forbids everything: the proxy's own policy face still permits.
class ForbiddingGateway : public RecordingGateway {
 public:
  // Forwarding would turn the proxy's answer into false, which makes it visible in the test below.
  [[nodiscard]] bool IsActionPermitted(int32_t, const ControlPointAddress*) const override { return false; }
};

TEST(ProxyControlPointValueUpdateGatewayTest, PolicyQuestionIsNotForwarded) {
  ForbiddingGateway target;
  ProxyControlPointValueUpdateGateway proxy(target.AsRef());
  const ControlPointAddress address = L(1);
  EXPECT_TRUE(proxy.IsActionPermitted(1, &address));
}

// A non-counting reference must neither add to the count when it is taken nor subtract from it
// when it is let go.
TEST(ProxyControlPointValueUpdateGatewayTest, NonCountingTargetKeepsItsCount) {
  Ref<RecordingGateway> target(NewObject<RecordingGateway>());
  ASSERT_TRUE(target);
  // The one reference is held by the local variable, so any later difference comes from the proxy
  // or from the copy.
  ASSERT_EQ(target->GetRefCount(), 1);
  {
    ProxyControlPointValueUpdateGateway proxy;
    proxy.SetTargetGateway(ControlPointValueUpdateGatewayRef(target.GetItem(), false));
    EXPECT_EQ(target->GetRefCount(), 1);
    // A copy of a non-counting target must not count either: releasing it would free
    // a gateway that some owner holds by value.
    const ControlPointValueUpdateGatewayRef copy = proxy.GetTargetGateway();
    EXPECT_EQ(copy.GetItem(), target.GetItem());
    EXPECT_FALSE(copy.IsCounting());
    EXPECT_EQ(target->GetRefCount(), 1);
  }
  // The proxy and the copy are both gone by now. If either had released a count it never took, the
  // object would have been freed while the local variable still pointed at it.
  EXPECT_EQ(target->GetRefCount(), 1);
}

// The count goes 1, 2, 1, 2, 1 as the same object is set with counting, without, with again, and
// then cleared.
TEST(ProxyControlPointValueUpdateGatewayTest, SettingTheSameTargetOnlyChangesCounting) {
  Ref<RecordingGateway> target(NewObject<RecordingGateway>());
  ASSERT_TRUE(target);
  ProxyControlPointValueUpdateGateway proxy;
  proxy.SetTargetGateway(ControlPointValueUpdateGatewayRef(target.GetItem(), true));
  EXPECT_EQ(target->GetRefCount(), 2);
  // The pointer is unchanged, so a setter that returned early on equal pointers would leave the
  // count at 2 and keep a reference that nobody expects.
  proxy.SetTargetGateway(ControlPointValueUpdateGatewayRef(target.GetItem(), false));
  EXPECT_EQ(target->GetRefCount(), 1);
  EXPECT_EQ(proxy.GetTarget(), target.GetItem());  // still held, now without counting
  proxy.SetTargetGateway(ControlPointValueUpdateGatewayRef(target.GetItem(), true));
  EXPECT_EQ(target->GetRefCount(), 2);
  // An empty reference clears the target and gives back the count taken two steps earlier.
  proxy.SetTargetGateway(ControlPointValueUpdateGatewayRef());
  EXPECT_EQ(target->GetRefCount(), 1);
  EXPECT_EQ(proxy.GetTarget(), nullptr);
}

// Both calls must return the same pointer, and that shared object behaves like a proxy without a
// target: -1, not connected, no cached value.
TEST(ProxyControlPointValueUpdateGatewayTest, DefaultGatewayIsOneObjectAnsweringDefaults) {
  IControlPointValueUpdateGateway* first = GetDefaultControlPointValueUpdateGateway();
  EXPECT_EQ(first, GetDefaultControlPointValueUpdateGateway());
  const Addresses a{L(1)};
  EXPECT_EQ(first->AddMixerSubscription(a, nullptr), -1);
  EXPECT_FALSE(first->IsConnected());
  EXPECT_EQ(first->GetCachedValue(L(1)), nullptr);
}

}  // namespace
}  // namespace msgkit
