// MixerServerTest.cpp — mixer servers end to end: window chains over TCP, and a client that stops reading.
#include "ravozo/MixerServer.h"

#include "msgkit/reflector/StorageReflectConstants.h"
#include "ravozo/MixerIOMessageGateway.h"
#include "ravozo/MixerTestSupport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::AddressRef;
using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::RecordingSubscriber;
using gwtest::Values;
using mixtest::ChainClient;
using mixtest::MixerServerHarness;
using mixtest::Pairs;
using mixtest::ReceiveCode;
using test::TestClient;
using Strings = std::vector<std::string>;

bool Saw(const RecordingSubscriber& subscriber, const std::string& event) {
  return std::find(subscriber.events.begin(), subscriber.events.end(), event) != subscriber.events.end();
}

void ShareValuesThroughServer(uint32_t options) {
  MixerServerHarness harness(options);
  harness.OnLoop([&] { harness.Mixer()->Store(L(1), F(0.5f)); });
  ChainClient a(harness.port);
  ChainClient b(harness.port);
  RecordingSubscriber fader(&a.chain);
  RecordingSubscriber meter(&b.chain);

  // Subscriptions are answered with the stored values.
  ASSERT_EQ(a.chain.AddMixerSubscription(Addresses{L(1), L(2)}, &fader), 0);
  ASSERT_TRUE(a.PumpUntil([&] { return Saw(fader, "L1=0.50") && Saw(fader, "L2=false"); }));
  ASSERT_EQ(b.chain.AddMixerSubscription(Addresses{L(1)}, &meter), 0);
  ASSERT_TRUE(b.PumpUntil([&] { return Saw(meter, "L1=0.50"); }));

  // A write in one window reaches the other.
  ASSERT_EQ(a.chain.SetControlPointValues(Addresses{L(1)}, Values{F(0.8f)}, &fader, 0), 0);
  ASSERT_TRUE(b.PumpUntil([&] { return Saw(meter, "L1=0.80"); }));

  // An adjustment is clamped once, by the server, and both windows end on its result.
  const Values maximum{F(1.0f)};
  ASSERT_EQ(b.chain.AdjustControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, &maximum, &meter), 0);
  ASSERT_TRUE(a.PumpUntil([&] { return Saw(fader, "L1=1.00"); }));

  // A copy lands in the window subscribed to the destination.
  ASSERT_EQ(a.chain.CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(2)})), 0);
  ASSERT_TRUE(a.PumpUntil([&] { return Saw(fader, "L2=1.00"); }));

  // A keyed request comes back once, under the subscriber's own key.
  ASSERT_EQ(b.chain.RequestKeyedValues(String("levels"), AddressRef({L(1), L(2)}), 0, &meter), 0);
  ASSERT_TRUE(b.PumpUntil([&] { return Saw(meter, "key levels: 2 addresses"); }));

  harness.OnLoop([&] {
    const ControlPointValue* l1 = harness.Mixer()->table.GetValuePointer(L(1));
    const ControlPointValue* l2 = harness.Mixer()->table.GetValuePointer(L(2));
    ASSERT_NE(l1, nullptr);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(*l1, F(1.0f));
    EXPECT_EQ(*l2, F(1.0f));
  });
  const ControlPointValue* cached = b.chain.GetCachedValue(L(1));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(*cached, F(1.0f));
}

TEST(MixerServerTest, WindowChainsShareValuesThroughTheServer) {
  struct Row {
    const char* name;
    uint32_t options;
  };
  const Row rows[] = {{"HostDaemonChain", kHostMixerSessionOptions}, {"WithReducer", 0x20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShareValuesThroughServer(row.options);
  }
}

// What the server holds for one client at one moment.
struct Backlog {
  uint32_t pendingValues = 0;
  uint32_t queuedMessages = 0;
  bool streamBusy = false;
};

TEST(MixerServerTest, ClientThatStopsReadingCostsOnlyItsCoalescedTable) {
  constexpr int16_t kAddresses = 100;
  constexpr int32_t kRounds = 1000;  // 100,000 changes
  MixerServerHarness harness;
  TestClient sleeper(mixtest::ConnectSmallWindow(harness.port, 4096));
  ASSERT_TRUE(harness.WaitForClients(1));
  TestClient writer;
  ASSERT_TRUE(writer.Connect(harness.port));
  ASSERT_TRUE(harness.WaitForClients(2));

  Addresses all{};
  for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(all.GetAddresses().AppendItem(L(i)), 0);
  ASSERT_TRUE(sleeper.Send(CreateAddressValueMessage(kMixerSubscribeCode, &all, nullptr)));
  std::map<std::string, std::string> latest;
  while (latest.size() < size_t(kAddresses)) {
    const MessageRef reply = ReceiveCode(sleeper, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid());
    for (const auto& [name, value] : Pairs(*reply)) latest[name] = value;
  }

  MixerClientSession* sleeping = nullptr;
  harness.OnLoop([&] {
    sleeping = harness.Clients()[0];
    const int sendBytes = 4096;
    ASSERT_EQ(setsockopt(sleeping->SocketDescriptor(), SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof(sendBytes)), 0);
  });

  // The sleeper reads nothing while every address changes a thousand times.
  Backlog worst;
  bool sawBusyStream = false;
  const auto sample = [&] {
    harness.OnLoop([&] {
      MixerIOMessageGateway* gateway = sleeping->GetMixerIOGateway();
      ASSERT_NE(gateway, nullptr);
      worst.pendingValues = std::max(worst.pendingValues, gateway->GetNumPendingValues());
      worst.queuedMessages = std::max(worst.queuedMessages, gateway->GetOutgoingMessageQueue().GetNumItems());
      pollfd entry{sleeping->SocketDescriptor(), POLLOUT, 0};
      const bool socketFull = poll(&entry, 1, 0) == 0;
      if (gateway->GetNumPendingValues() > 0 && socketFull) sawBusyStream = true;
    });
  };
  for (int32_t round = 0; round < kRounds; ++round) {
    Values values{};
    for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(round * 100 + i)), 0);
    ASSERT_TRUE(writer.Send(CreateAddressValueMessage(kMixerSetValuesCode, &all, &values)));
    // Waiting for the server now and then spreads the changes over many loop passes, each
    // of which would send the sleeper a reply if nothing held them back.
    if (round % 10 == 9) {
      ASSERT_TRUE(writer.SendWhat(kCommandPing).IsValid());
      ASSERT_TRUE(ReceiveCode(writer, kResultPong).IsValid());
    }
    if (round % 50 == 49) sample();
  }
  ASSERT_TRUE(writer.SendWhat(kCommandPing).IsValid());
  ASSERT_TRUE(ReceiveCode(writer, kResultPong).IsValid());
  sample();

  EXPECT_TRUE(sawBusyStream) << "the sleeper's stream never filled: the test proves nothing";
  EXPECT_LE(worst.pendingValues, uint32_t(kAddresses));
  EXPECT_LE(worst.queuedMessages, 1u) << "replies piled up behind a client that does not read";

  // Awake, the sleeper catches up and ends on the newest value of every address.
  uint32_t replies = 0;
  const auto caughtUp = [&] {
    for (int16_t i = 0; i < kAddresses; ++i) {
      if (latest["L" + std::to_string(i)] != std::to_string((kRounds - 1) * 100 + i) + "i") return false;
    }
    return true;
  };
  while (!caughtUp()) {
    const MessageRef reply = ReceiveCode(sleeper, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid()) << "the newest values never arrived";
    ++replies;
    for (const auto& [name, value] : Pairs(*reply)) latest[name] = value;
  }
  EXPECT_LT(replies, uint32_t(kRounds / 10)) << "every change was sent instead of the newest";
}

}  // namespace
}  // namespace msgkit
