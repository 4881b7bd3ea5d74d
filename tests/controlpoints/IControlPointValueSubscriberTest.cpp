// IControlPointValueSubscriberTest.cpp — registration with the gateway over a subscriber's life, and the default answers.
#include "controlpoints/IControlPointValueSubscriber.h"

#include "RecordingGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

using testkit::RecordingGateway;

// The subscriber lives in an inner block so that its destructor runs while the gateway still
// exists. The unregister count is read after the block and shows that a gateway set later is
// released just like one given to the constructor.
TEST(IControlPointValueSubscriberTest, WithoutGatewayRegistersNowhereUntilSetGateway) {
  RecordingGateway gateway;
  {
    IControlPointValueSubscriber subscriber;
    EXPECT_EQ(subscriber.GetGateway(), nullptr);
    // The flag ends up as the second half of the recorded pair, next to the subscriber's own
    // address.
    subscriber.SetGateway(&gateway, true);
    ASSERT_EQ(gateway.registered.size(), 1u);
    EXPECT_EQ(gateway.registered[0].first, &subscriber);
    EXPECT_TRUE(gateway.registered[0].second);
  }
  EXPECT_EQ(gateway.unregistered.size(), 1u);
}

TEST(IControlPointValueSubscriberTest, DestroyedWhileAttachedUnregistersExactlyOnce) {
  RecordingGateway gateway;
  auto subscriber = std::make_unique<IControlPointValueSubscriber>(&gateway, false);
  // The address is saved because reset() leaves the pointer null. After destruction it is only
  // compared, never dereferenced.
  const IControlPointValueSubscriber* identity = subscriber.get();
  ASSERT_EQ(gateway.registered.size(), 1u);
  EXPECT_FALSE(gateway.registered[0].second);
  EXPECT_TRUE(gateway.unregistered.empty());
  subscriber.reset();
  ASSERT_EQ(gateway.unregistered.size(), 1u);
  EXPECT_EQ(gateway.unregistered[0], identity);
}

// Both gateways are declared before the subscriber and so are destroyed after it, which matters
// for a subscriber that may unregister in its destructor.
TEST(IControlPointValueSubscriberTest, SetGatewayMovesTheRegistrationOnlyWhenTheGatewayChanges) {
  RecordingGateway first;
  RecordingGateway second;
  IControlPointValueSubscriber subscriber(&first, false);
  subscriber.SetGateway(&first, true);  // already held: nothing at all
  EXPECT_EQ(first.registered.size(), 1u);
  EXPECT_TRUE(first.unregistered.empty());

  // A real change touches both sides: one unregistration at the old gateway and one registration
  // at the new one.
  subscriber.SetGateway(&second, true);
  EXPECT_EQ(first.unregistered.size(), 1u);
  ASSERT_EQ(second.registered.size(), 1u);
  EXPECT_EQ(subscriber.GetGateway(), &second);

  // Passing null detaches without attaching anywhere, so GetGateway() is null again.
  subscriber.SetGateway(nullptr);
  EXPECT_EQ(second.unregistered.size(), 1u);
  EXPECT_EQ(subscriber.GetGateway(), nullptr);
}

TEST(IControlPointValueSubscriberTest, DefaultAnswers) {
  IControlPointValueSubscriber subscriber;
  EXPECT_EQ(subscriber.HandleServerReply(MessageRef()), -1);
  // The notifications accept anything and do nothing.
  subscriber.ControlPointValueUpdated(ControlPointAddress(-114, -94, 1), ControlPointValue(1.0f));
  subscriber.ControlPointValueUpdatesDone();
  subscriber.KeyedValuesReceived("key", ControlPointAddressSetRef(), ControlPointValueSetRef());
  subscriber.GatewayConnectionChanged();
  subscriber.AccessPoliciesChanged();

  RecordingGateway gateway;
  const IAccessPolicyProvider& provider = gateway;
  // The qualified call bypasses virtual dispatch, so the provider's own default answers even if
  // RecordingGateway overrides the method.
  EXPECT_TRUE(provider.IAccessPolicyProvider::IsActionPermitted(3, nullptr));
}

TEST(IControlPointValueSubscriberTest, DefaultGatewayAnswersEveryOperationWithItsDefault) {
  IControlPointValueUpdateGateway* gateway = GetDefaultControlPointValueUpdateGateway();
  ASSERT_NE(gateway, nullptr);
  // Both calls must return the same object, since subscribers and handles share it.
  EXPECT_EQ(gateway, GetDefaultControlPointValueUpdateGateway());
  const SingleAddressSet address(ControlPointAddress(-114, -94, 1));
  const SingleValueSet value(ControlPointValue(0.5f));
  IControlPointValueSubscriber subscriber(gateway);
  EXPECT_EQ(gateway->AddMixerSubscription(address, &subscriber), -1);
  EXPECT_EQ(gateway->RemoveMixerSubscription(address, &subscriber), -1);
  // Operations that would need a server report -1, while the queries below answer with false, null
  // or, for permissions, true.
  EXPECT_EQ(gateway->SetControlPointValues(address, value, &subscriber, 0), -1);
  EXPECT_EQ(gateway->SendMessageToServer(MessageRef(), &subscriber), -1);
  EXPECT_FALSE(gateway->IsConnected());
  EXPECT_FALSE(gateway->IsEchoingLocalChange());
  EXPECT_EQ(gateway->GetCachedValue(address.GetAddress()), nullptr);
  EXPECT_TRUE(gateway->IsActionPermitted(0, &address.GetAddress()));
  gateway->BeginBatch("title");
  // An empty batch on the default gateway ends with 0, unlike the failing operations above.
  EXPECT_EQ(gateway->EndBatch(), 0);
}

TEST(IControlPointValueSubscriberTest, CountedHandlesNeverFreeTheDefaultGateway) {
  IControlPointValueUpdateGateway* gateway = GetDefaultControlPointValueUpdateGateway();
  // The count is at least 1 before any handle exists here, so a temporary handle raises and lowers
  // it without reaching zero. With a starting count of 0, the handle's release would be the last
  // one.
  const int32_t before = gateway->GetRefCount();
  { const ControlPointValueUpdateGatewayRef handle(gateway); }
  EXPECT_EQ(gateway->GetRefCount(), before);
  EXPECT_GE(before, 1);
}

}  // namespace
}  // namespace msgkit
