// UDPBroadcastUpdateGatewayTest.cpp — meter subscriptions, datagram decoding and the shared metering gateways.
#include "automation/UDPBroadcastUpdateGateway.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "automation/GatewayTestSupport.h"
#include "automation/MeteringTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::Datagram;
using gwtest::FakeSocketProvider;
using gwtest::L;
using gwtest::M;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using component::kDynamics;
using component::kInput;
using component::kMeter;
using component::kOutput;

// Matches by substring, so a test can pin the telling part of a log line and ignore what surrounds
// it. An empty capture gives false.
bool LogHas(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Pairs one gateway with one registered subscriber. No socket takes part: datagrams go straight
// into HandleMeteringPacket, and results are read from meters_.events.
class UDPBroadcastUpdateGatewayTest : public ::testing::Test {
 protected:
  UDPBroadcastUpdateGatewayTest() : gateway_(NewObject<UDPBroadcastUpdateGateway>()), meters_(gateway_.GetItem()) {}
  // Plays one burst: the datagrams go in first, then an empty ByteBufferRef marks the end and
  // makes the gateway decode what it kept. Without that last call the expectations would look too
  // early.
  void Burst(std::initializer_list<Datagram> datagrams) {
    for (const Datagram& d : datagrams) gateway_->HandleMeteringPacket(d.Buffer());
    gateway_->HandleMeteringPacket(ByteBufferRef());
  }

  // Must stay declared before meters_: the subscriber then registers with a finished gateway and,
  // being destroyed first, unregisters while the gateway still exists.
  UDPBroadcastUpdateGatewayRef gateway_;
  RecordingSubscriber meters_;
};

// The port is 24000 plus the low ten bits of the key. For 0xC0A801FF those bits are 0x1FF = 511,
// giving 24511; all ten set give 1023 and so 25023, the highest port. Sources that differ only in
// higher bits share a port.
TEST(UDPBroadcastUpdateGatewayPortTest, DerivesPortFromLowTenBitsOfSource) {
  struct Row {
    const char* source;
    uint32_t key;
    uint16_t port;
  };
  const Row rows[] = {
      {"192.168.1.255", 0xC0A801FF, 24511},
      {"10.0.0.5", 0x0A000005, 24005},
      {"127.0.0.1", 0x7F000001, 24001},
      {"255.255.255.255", 0xFFFFFFFF, 25023},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(GetMeteringUDPPort(row.key), row.port);
  }
}

// A section names its first index, and each payload byte belongs to the next index. Plain meter
// bytes decode as byte - 127, so 0x6F (111) is -16; dynamics meter bytes are signed, so 0xF6 is
// -10.
TEST_F(UDPBroadcastUpdateGatewayTest, FeedsMeterAndSubKindAddressesOfSections) {
  const ControlPointAddress dynamics2(kInput, kDynamics, kMeter, 2);
  const ControlPointAddress variant(kInput, kMeter, 1, 0, 7);  // c4 = 7
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(3), dynamics2, variant}, &meters_), 0);
  Burst({Datagram(0)
             .Section(kInput, kMeter, 2, 0, {0x70, 0x7F, 0x10})  // indices 2..4: M3 = 0
             .Section(kInput, kDynamics, 0, 0, {0x00, 0x00, 0xF6})
             .Section(kInput, kMeter, 0, 7, {0x00, 0x6F})}); // variant index 1 = -16
  EXPECT_EQ(meters_.events, (std::vector<std::string>{"M3=0.00", "-114,-83,-88,2,0,0,0,0,=-10.00",
                                                       "-114,-88,1,0,7,0,0,0,=-16.00"}));
}

// Datagrams of the same slot replace each other within a burst: of the two for slot 4, the 0x10 is
// dropped and 0x7E gives -1. Slots 1 and 2 differ, so both are decoded. Nothing stays kept once
// the burst ends.
TEST_F(UDPBroadcastUpdateGatewayTest, DecodesOnlyNewestDatagramPerSlotOfBurst) {
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(0), ControlPointAddress(kOutput, kMeter, 0)}, &meters_), 0);
  Burst({Datagram(4).Section(kInput, kMeter, 0, 0, {0x10}), Datagram(4).Section(kInput, kMeter, 0, 0, {0x7E})});
  EXPECT_EQ(meters_.events, (std::vector<std::string>{"M0=-1.00"}));
  meters_.Clear();
  Burst({Datagram(1).Section(kInput, kMeter, 0, 0, {0x7D}), Datagram(2).Section(kOutput, kMeter, 0, 0, {0x7C})});
  EXPECT_EQ(meters_.events, (std::vector<std::string>{"M0=-2.00", "-113,-88,0,0,0,0,0,0,=-3.00"}));
  EXPECT_EQ(gateway_->GetNumKeptPackets(), 0u);
}

TEST_F(UDPBroadcastUpdateGatewayTest, HandlesEachMalformedDatagramSafely) {
  struct Row {
    const char* name;
    Datagram datagram;
    std::vector<std::string> events;
    const char* logged;  // a level-2 line that must appear, or null
  };
  // Whatever precedes the damage still counts: PayloadCut claims 10 bytes but delivers the two it
  // has. FirstIndexAtTop guards against wrapping, since the index after 0xFFFF cut to 16 bits
  // would be 0 and would wrongly feed M0.
  const Row rows[] = {
      {"ShorterThanHeader", Datagram(0), {}, nullptr},  // cut to 5 bytes below
      {"NotMT", Datagram(0).Section(kInput, kMeter, 0, 0, {0x7F}), {}, nullptr},  // first byte changed below
      {"SectionHeaderCut", Datagram(0).Section(kInput, kMeter, 0, 0, {0x7F}).Raw({1, 2, 3, 4}), {"M0=0.00"},
       "Truncated section header, 4 bytes present, 10 expected!"},
      {"PayloadCut", Datagram(0).Section(kInput, kMeter, 0, 0, {0x7E, 0x7D}, 10), {"M0=-1.00", "M1=-2.00"},
       "Truncated section payload!  Expected 10 bytes, have 2 bytes!"},
      {"PayloadClaimsMaximum", Datagram(0).Section(kInput, kMeter, 1, 0, {0x7C}, 0xFFFF), {"M1=-3.00"},
       "Expected 65535 bytes, have 1 bytes!"},
      {"EmptySection", Datagram(0).Section(kInput, kMeter, 0, 0, {}).Section(kInput, kMeter, 1, 0, {0x7B}),
       {"M1=-4.00"}, nullptr},
      {"FirstIndexAtTop", Datagram(0).Section(kInput, kMeter, 0xFFFF, 0, {0x7F, 0x7F}), {}, nullptr},
      {"UnknownCategory", Datagram(0).Section(kOutput, kDynamics, 0, 0, {0x7F}), {}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh gateway per row keeps meter values of an earlier row from reaching this row's
    // subscriber as already known ones.
    const UDPBroadcastUpdateGatewayRef gateway(NewObject<UDPBroadcastUpdateGateway>());
    RecordingSubscriber meters(gateway.GetItem());
    ASSERT_EQ(gateway->AddMixerSubscription(Addresses{M(0), M(1)}, &meters), 0);
    std::vector<uint8_t> bytes = row.datagram.Bytes();
    if (std::string(row.name) == "ShorterThanHeader") bytes.resize(5);
    if (std::string(row.name) == "NotMT") bytes[1] = 'X';
    // Opened after the subscription, so that the check for an empty log covers the packet handling
    // alone.
    msgkit_test::LogCapture log(kLogError);
    gateway->HandleMeteringPacket(ObtainByteBufferFromPool(uint32_t(bytes.size()), bytes.data()));
    gateway->HandleMeteringPacket(ByteBufferRef());
    EXPECT_EQ(meters.events, row.events);
    if (row.logged != nullptr) {
      EXPECT_TRUE(LogHas(log, row.logged));
    } else {
      EXPECT_TRUE(log.lines.empty());
    }
  }
}

// A subscriber must be registered before it may add or remove meters. Refusal is reported by -1
// and a critical log line, and it leaves no block behind.
TEST_F(UDPBroadcastUpdateGatewayTest, RefusesSubscriptionsOfUnregisteredSubscriber) {
  RecordingSubscriber stranger(nullptr);
  msgkit_test::LogCapture log(kLogCritical);
  EXPECT_EQ(gateway_->AddMixerSubscription(Addresses{M(1)}, &stranger), -1);
  EXPECT_EQ(gateway_->RemoveAllMixerSubscriptions(&stranger), -1);
  EXPECT_TRUE(LogHas(log, "SetMixerSubscription(1) from a subscriber"));
  EXPECT_TRUE(LogHas(log, "RemoveAllMixerSubscriptions from a subscriber"));
  EXPECT_EQ(gateway_->GetNumBlocks(), 0u);
}

TEST_F(UDPBroadcastUpdateGatewayTest, SkipsAddressesWithoutIndexAndStopsAtIndexAboveLast) {
  // The constructor fills components 2 to 4 and the loop the remaining ones, so no component is
  // left that could serve as an index. Such an address is skipped without making the call fail.
  ControlPointAddress noIndex(kInput, kMeter, -1, -1, -1);
  for (uint32_t i = 5; i < ControlPointAddress::kNumComponents; ++i) noIndex.SetComponent(i, -1);
  EXPECT_EQ(gateway_->AddMixerSubscription(Addresses{noIndex, M(2)}, &meters_), 0);
  // Index 512 ends the call with -1 at once, so addresses listed after it are not subscribed,
  // while M(2) from the earlier call stays.
  EXPECT_EQ(gateway_->AddMixerSubscription(Addresses{M(512), M(3)}, &meters_), -1);
  Burst({Datagram(0).Section(kInput, kMeter, 2, 0, {0x7E, 0x7D})});
  EXPECT_EQ(meters_.events, (std::vector<std::string>{"M2=-1.00"}));  // M3 was never handled
}

TEST_F(UDPBroadcastUpdateGatewayTest, DropsCategoryWhenLastMeterGoes) {
  RecordingSubscriber other(gateway_.GetItem());
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(1), M(2)}, &meters_), 0);
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(2)}, &other), 0);
  // M(9) was never subscribed, yet removing it is no error. The block survives this call because
  // the other subscriber still holds M(2).
  ASSERT_EQ(gateway_->RemoveMixerSubscription(Addresses{M(1), M(2), M(9)}, &meters_), 0);
  EXPECT_EQ(gateway_->GetNumBlocks(), 1u);
  other.SetGateway(nullptr);  // unregistering drops its meters
  EXPECT_EQ(gateway_->GetNumBlocks(), 0u);
  EXPECT_FALSE(gateway_->IsSubscriberRegistered(&other));
}

TEST_F(UDPBroadcastUpdateGatewayTest, ForgetsSubscriberThatSubscribedTwiceWhenItGoes) {
  {
    RecordingSubscriber twice(gateway_.GetItem());
    ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(4)}, &twice), 0);
    // The second add of the same meter must not leave an entry that outlives the subscriber, so
    // unregistering has to clear the meter completely.
    ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(4)}, &twice), 0);
  }  // destroyed: it unregisters
  EXPECT_EQ(gateway_->GetNumBlocks(), 0u);
  Burst({Datagram(0).Section(kInput, kMeter, 4, 0, {0x7F})});  // would reach freed memory
}

// Covers the reverse order of destruction: the gateway goes first and must reset the pointer held
// by each subscriber still registered with it.
TEST(UDPBroadcastUpdateGatewayLifeTest, DetachesSubscribersThatOutliveIt) {
  RecordingSubscriber meters(nullptr);
  {
    const UDPBroadcastUpdateGatewayRef gateway(NewObject<UDPBroadcastUpdateGateway>());
    meters.SetGateway(gateway.GetItem());
    ASSERT_EQ(gateway->AddMixerSubscription(Addresses{M(1)}, &meters), 0);
  }
  EXPECT_EQ(meters.GetGateway(), nullptr);  // its destructor must not call the freed gateway
}

TEST_F(UDPBroadcastUpdateGatewayTest, DeliversKnownMeterValueToLateSubscriber) {
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(5)}, &meters_), 0);
  Burst({Datagram(0).Section(kInput, kMeter, 5, 0, {0x6F})});
  RecordingSubscriber late(gateway_.GetItem());
  // No burst follows, so the value must arrive from within this call, taken from what the gateway
  // remembers of the earlier datagram.
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(5)}, &late), 0);
  EXPECT_EQ(late.events, (std::vector<std::string>{"M5=-16.00"}));
}

TEST_F(UDPBroadcastUpdateGatewayTest, SurvivesSubscriberThatLeavesInsideDecode) {
  ASSERT_EQ(gateway_->AddMixerSubscription(Addresses{M(1)}, &meters_), 0);
  // The only meter of the category goes from inside its own notification; the next
  // section of the same datagram finds no category.
  meters_.onUpdate = [this](const ControlPointAddress&, const ControlPointValue&) {
    EXPECT_EQ(gateway_->RemoveMixerSubscription(Addresses{M(1)}, &meters_), 0);
  };
  // M1 is the second byte of each section: 0x7E gives -1 and triggers the removal, so the -2 from
  // 0x7D in the second section must not arrive. The decoder may not go on using the block it held
  // before the notification.
  Burst({Datagram(0).Section(kInput, kMeter, 0, 0, {0x7F, 0x7E}).Section(kInput, kMeter, 0, 0, {0x7F, 0x7D})});
  EXPECT_EQ(meters_.events, (std::vector<std::string>{"M1=-1.00"}));
  EXPECT_EQ(gateway_->GetNumBlocks(), 0u);
}

class SharedMeteringGatewayTest : public ::testing::Test {
 protected:
  // The shared gateways outlive a single test, so they are released here. The destructor body runs
  // before provider_ is destroyed, which lets their sockets go while the provider still exists.
  ~SharedMeteringGatewayTest() override { ReleaseUnusedUDPBroadcastUpdateGateways(); }
  FakeSocketProvider provider_;
};

TEST_F(SharedMeteringGatewayTest, SharesOneGatewayPerSource) {
  const UDPBroadcastUpdateGatewayRef first = GetUDPBroadcastUpdateGateway(0x0A000005, &provider_);
  const UDPBroadcastUpdateGatewayRef again = GetUDPBroadcastUpdateGateway(0x0A000005, &provider_);
  const UDPBroadcastUpdateGatewayRef other = GetUDPBroadcastUpdateGateway(0x0A000006, &provider_);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.GetItem(), again.GetItem());
  EXPECT_NE(first.GetItem(), other.GetItem());
  // Three requests for two distinct keys make two sockets, so the repeated request did not open
  // another.
  EXPECT_EQ(provider_.made, 2);
  EXPECT_EQ(first->GetSocketObject()->GetMeteringKey(), 0x0A000005u);
  EXPECT_EQ(first->GetSocketObject()->GetGateway(), first.GetItem());
}

TEST_F(SharedMeteringGatewayTest, MakesNoGatewayWithoutSocket) {
  provider_.refuse = true;
  EXPECT_FALSE(GetUDPBroadcastUpdateGateway(0x0A000007, &provider_));
  // A null provider yields nothing here because no gateway exists yet for this key; a lookup of an
  // existing one works without a provider.
  EXPECT_FALSE(GetUDPBroadcastUpdateGateway(0x0A000007, nullptr));
  EXPECT_FALSE(GetUDPBroadcastUpdateGateway(0, &provider_));
  provider_.refuse = false;
  EXPECT_TRUE(GetUDPBroadcastUpdateGateway(0x0A000007, &provider_));  // nothing was left behind
}

TEST_F(SharedMeteringGatewayTest, ReleasesGatewaysNobodyUsesAndTheirSockets) {
  UDPBroadcastUpdateGatewayRef used = GetUDPBroadcastUpdateGateway(0x0A000008, &provider_);
  (void)GetUDPBroadcastUpdateGateway(0x0A000009, &provider_);
  // Registration alone must keep the gateway in use: the test gives up its own reference next, and
  // the release call may then drop just the gateway of 0x0A000009.
  RecordingSubscriber meters(used.GetItem());
  used.ReleaseItem();
  // Compared relatively, since the count covers the whole shared table and not only what this test
  // added.
  const uint32_t before = GetNumSharedUDPBroadcastUpdateGateways();
  ReleaseUnusedUDPBroadcastUpdateGateways();
  EXPECT_EQ(GetNumSharedUDPBroadcastUpdateGateways(), before - 1);
  EXPECT_EQ(provider_.alive, 1);
  meters.SetGateway(nullptr);
  ReleaseUnusedUDPBroadcastUpdateGateways();
  EXPECT_EQ(provider_.alive, 0);
}

// Walks the meters from the target gateway to source A, on to source B and back to the target. The
// level subscription L(1) stays with the target throughout, so the recorded calls may name M3
// alone.
TEST_F(SharedMeteringGatewayTest, SwitchingSourceMovesMeterSubscriptionsOnly) {
  constexpr uint32_t kSourceA = 0x0A000011;
  constexpr uint32_t kSourceB = 0x0A000012;
  RecordingGateway target;
  BasicControlPointValueUpdateGateway basic(nullptr, target.AsRef());
  basic.GatewayConnected();
  RecordingSubscriber widget(&basic);
  ASSERT_EQ(basic.AddMixerSubscription(Addresses{L(1), M(3)}, &widget), 0);
  target.Clear();

  (void)basic.SetUDPMeteringAddress(kSourceA, &provider_);
  ASSERT_EQ(target.CallsOf("Remove").size(), 1u);
  EXPECT_EQ(target.CallsOf("Remove")[0].addresses, std::vector<std::string>{"M3"});
  // The null provider proves that this is a lookup: the gateway must already have been made by
  // SetUDPMeteringAddress. Holding the reference keeps A usable after the switch to B.
  UDPBroadcastUpdateGatewayRef a = GetUDPBroadcastUpdateGateway(kSourceA, nullptr);
  ASSERT_TRUE(a);
  // A block covers a whole category, so M(0) finds it although only index 3 is subscribed; the
  // record within it is per index.
  ASSERT_NE(a->FindBlock(M(0)), nullptr);
  EXPECT_NE(a->FindBlock(M(0))->GetRecord(3), nullptr);

  target.Clear();
  (void)basic.SetUDPMeteringAddress(kSourceB, &provider_);
  EXPECT_TRUE(target.calls.empty());  // the meters moved from source to source
  EXPECT_EQ(a->GetNumBlocks(), 0u);
  const UDPBroadcastUpdateGatewayRef b = GetUDPBroadcastUpdateGateway(kSourceB, nullptr);
  ASSERT_TRUE(b);
  // Discards whatever the moves themselves delivered, so the checks below see only the packets fed
  // by hand.
  widget.Clear();
  a->HandleMeteringPacket(Datagram(0).Section(kInput, kMeter, 3, 0, {0x70}).Buffer());
  a->HandleMeteringPacket(ByteBufferRef());
  EXPECT_TRUE(widget.events.empty());
  b->HandleMeteringPacket(Datagram(0).Section(kInput, kMeter, 3, 0, {0x7F}).Buffer());
  b->HandleMeteringPacket(ByteBufferRef());
  EXPECT_EQ(widget.events, std::vector<std::string>{"M3=0.00"});
  // Gives up the reference that kept A alive after the switch. Its socket must close without a
  // call to ReleaseUnusedUDPBroadcastUpdateGateways, leaving B's as the one alive.
  a.ReleaseItem();
  EXPECT_EQ(provider_.alive, 1);  // source A went with its socket

  (void)basic.SetUDPMeteringAddress(0, &provider_);
  // Address 0 turns metering by datagram off and hands the meters back. The calls were cleared
  // before the switch to B, so this single Add belongs to the return.
  ASSERT_EQ(target.CallsOf("Add").size(), 1u);
  EXPECT_EQ(target.CallsOf("Add")[0].addresses, std::vector<std::string>{"M3"});
}

}  // namespace
}  // namespace msgkit
