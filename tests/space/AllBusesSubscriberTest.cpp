// AllBusesSubscriberTest.cpp — the all-buses subscription batch and the forwarding of other buses' updates.
#include "space/AllBusesSubscriber.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "util/SingleAddressSubscriber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using component::kBus;
using component::kLabel;
using component::kPosition;

class RemoveRecordingGateway : public testkit::RecordingGateway {
 public:
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override {
    calls.push_back({"RemoveAll", {}, {}, subscriber, 0, batchDepth});
    return 0;
  }
};

// The scene's own subscriber, following one bus; records what it is handed.
class BusFollower : public SingleAddressSubscriber {
 public:
  BusFollower() = default;
  explicit BusFollower(IControlPointValueUpdateGateway* gateway) : SingleAddressSubscriber(gateway, nullptr, 0, false) {}
  std::vector<ControlPointAddress> updates;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    updates.push_back(address);
    SingleAddressSubscriber::ControlPointValueUpdated(address, value);
  }
};

TEST(AllBusesSubscriberTest, SubscribesPositionThenLabelPerBusInOneBatch) {
  const struct {
    const char* what;
    std::vector<int16_t> buses;
    std::vector<std::string> ops;
    std::vector<ControlPointAddress> subscribed;
  } cases[] = {
      {"three buses", {4, 0, 7}, {"BeginBatch", "RemoveAll", "Subscribe", "EndBatch"},
       {ControlPointAddress(kBus, kPosition, 4), ControlPointAddress(kBus, kLabel, 4),
        ControlPointAddress(kBus, kPosition, 0), ControlPointAddress(kBus, kLabel, 0),
        ControlPointAddress(kBus, kPosition, 7), ControlPointAddress(kBus, kLabel, 7)}},
      {"an empty table leaves none", {}, {"BeginBatch", "RemoveAll", "EndBatch"}, {}},
  };
  for (const auto& c : cases) {
    RemoveRecordingGateway gateway;
    BusFollower follower;
    AllBusesSubscriber subscriber(&gateway, &follower);
    ASSERT_EQ(subscriber.SetBuses(c.buses), 0) << c.what;
    EXPECT_EQ(gateway.Ops(), c.ops) << c.what;
    const auto subscriptions = gateway.CallsOf("Subscribe");
    if (!c.subscribed.empty()) {
      ASSERT_EQ(subscriptions.size(), 1u) << c.what;
      EXPECT_EQ(subscriptions[0].addresses, c.subscribed) << c.what;
      EXPECT_EQ(subscriptions[0].batchDepth, 1) << c.what;
    }
    for (const auto& call : gateway.calls) {
      if (call.op == "RemoveAll") EXPECT_EQ(call.subscriber, &subscriber) << "only its own subscriptions go";
    }
  }
}

TEST(AllBusesSubscriberTest, ForwardsOtherBusesAndDropsTheFollowedOne) {
  RemoveRecordingGateway gateway;
  BusFollower follower(&gateway);
  follower.SetBaseAddress(ControlPointAddress(kBus, kPosition, 3));
  ASSERT_EQ(follower.GetSubscribedAddress().GetComponent(2), 3);
  AllBusesSubscriber subscriber(&gateway, &follower);
  const ControlPointValue value;
  subscriber.ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 3), value);
  subscriber.ControlPointValueUpdated(ControlPointAddress(kBus, kLabel, 3), value);
  subscriber.ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 4), value);
  subscriber.ControlPointValueUpdated(ControlPointAddress(kBus, kLabel, 0), value);
  const std::vector<ControlPointAddress> forwarded = {ControlPointAddress(kBus, kPosition, 4),
                                                      ControlPointAddress(kBus, kLabel, 0)};
  EXPECT_EQ(follower.updates, forwarded);
}

TEST(AllBusesSubscriberTest, RegistersForItsLifetime) {
  RemoveRecordingGateway gateway;
  {
    AllBusesSubscriber subscriber(&gateway, nullptr);
    ASSERT_EQ(gateway.registered.size(), 1u);
    EXPECT_EQ(gateway.registered[0].first, &subscriber);
    EXPECT_FALSE(gateway.registered[0].second);
    subscriber.ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 1), ControlPointValue());  // no scene: dropped
  }
  EXPECT_EQ(gateway.unregistered.size(), 1u);
}

}  // namespace
}  // namespace msgkit
