// AllBusesSubscriberProcessTest.cpp — the all-buses subscriber on the real mixer daemon: bus positions and labels
// that another mixer client sets reach the scene's subscriber, except its own bus's.
#include "space/AllBusesSubscriber.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "util/SingleAddressSubscriber.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// The scene's own subscriber, following bus 3; records every point and label handed to it.
class ForwardedBuses : public SingleAddressSubscriber {
 public:
  explicit ForwardedBuses(IControlPointValueUpdateGateway* gateway) : SingleAddressSubscriber(gateway, nullptr, 0, false) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    if (address.GetComponent(1) == component::kPosition && value.GetType() == kValueTypePoint) {
      positions[address.GetComponent(2)] = {value.GetPoint().X(), value.GetPoint().Y()};
    } else if (address.GetComponent(1) == component::kLabel && value.GetType() == kValueTypeString) {
      labels[address.GetComponent(2)] = value.GetString();
    }
  }
  std::map<int32_t, std::pair<float, float>> positions;
  std::map<int32_t, std::string> labels;
};

TEST(AllBusesSubscriberProcessTest, OtherBusesPositionsAndLabelsArriveAndTheFollowedOneIsLeftToItsOwnSubscription) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();
  // Its own subscription goes to a gateway that delivers nothing: what it records is only
  // what the all-buses subscriber hands on.
  testkit::RecordingGateway silent;
  ForwardedBuses scene(&silent);
  scene.SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition, 3));
  AllBusesSubscriber all(&run.chain, &scene);
  const int16_t buses[] = {1, 3, 4};
  ASSERT_EQ(all.SetBuses(buses), 0);

  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "bus_positions_set", run.mixerPort);
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();
  ASSERT_TRUE(msgkit_test::WaitUntilTrue([&] { return scene.positions.count(4) != 0 && scene.labels.count(4) != 0; }))
      << run.Output();
  EXPECT_EQ(scene.positions[4], (std::pair<float, float>{-250.0f, 125.0f}));
  EXPECT_EQ(scene.labels[4], "Choir");
  EXPECT_EQ(scene.positions.count(1), 1u);
  // Bus 3 is the followed bus: its own subscription delivers it, never the all-buses one.
  ASSERT_EQ(scene.GetSubscribedAddress(), ControlPointAddress(component::kBus, component::kPosition, 3));
  EXPECT_EQ(scene.positions.count(3), 0u);
  EXPECT_EQ(scene.labels.count(3), 0u);
  // Bus 2 is not in the table.
  EXPECT_EQ(scene.positions.count(2), 0u);
}

}  // namespace
}  // namespace msgkit
