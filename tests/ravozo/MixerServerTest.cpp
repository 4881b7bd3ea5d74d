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
#include <memory>
#include <set>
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

// Searches the whole event history, and an old event still counts. Each wait below therefore names
// a value that its subscriber has not recorded before.
bool Saw(const RecordingSubscriber& subscriber, const std::string& event) {
  return std::find(subscriber.events.begin(), subscriber.events.end(), event) != subscriber.events.end();
}

// Plays both windows from the test thread against a server built with the given options. The steps
// build on each other: each wait confirms that one change has arrived before the next request
// relies on it. A failed ASSERT leaves only this function.
void ShareValuesThroughServer(uint32_t options) {
  MixerServerHarness harness(options);
  // Seeded before either client connects, so the first subscription has a stored 0.5 to answer
  // with. L2 stays unset, which is why its answer below is false.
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
  // L1 stands at 0.8 here, so adding 0.5 would give 1.3; the maximum brings it down to 1.0.
  ASSERT_EQ(b.chain.AdjustControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, &maximum, &meter), 0);
  // This wait also orders the next step: once `a` has seen 1.00, the server holds it, so the copy
  // cannot pick up the earlier 0.80.
  ASSERT_TRUE(a.PumpUntil([&] { return Saw(fader, "L1=1.00"); }));

  // A copy lands in the window subscribed to the destination.
  ASSERT_EQ(a.chain.CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(2)})), 0);
  ASSERT_TRUE(a.PumpUntil([&] { return Saw(fader, "L2=1.00"); }));

  // A keyed request comes back once, under the subscriber's own key.
  ASSERT_EQ(b.chain.RequestKeyedValues(String("levels"), AddressRef({L(1), L(2)}), 0, &meter), 0);
  ASSERT_TRUE(b.PumpUntil([&] { return Saw(meter, "key levels: 2 addresses"); }));

  // The mixer's table belongs to the loop, so it is read there. The null checks share the lambda
  // with the reads because a failed ASSERT returns only from the lambda.
  harness.OnLoop([&] {
    const ControlPointValue* l1 = harness.Mixer()->table.GetValuePointer(L(1));
    const ControlPointValue* l2 = harness.Mixer()->table.GetValuePointer(L(2));
    ASSERT_NE(l1, nullptr);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(*l1, F(1.0f));
    EXPECT_EQ(*l2, F(1.0f));
  });
  // The window that asked for the adjustment must hold the server's clamped 1.0 in its own cache,
  // not the 0.8 it had or an unclamped 1.3.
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
    // The assertions sit in a shared function, so the trace is what tells which option set failed.
    SCOPED_TRACE(row.name);
    // Each call builds its own harness, so values stored for one row cannot satisfy the waits of
    // the next. A fatal failure in the first row still lets the second run.
    ShareValuesThroughServer(row.options);
  }
}

// What the server holds for one client at one moment.
struct Backlog {
  uint32_t pendingValues = 0;
  uint32_t queuedMessages = 0;
  bool streamBusy = false;
};

// Small buffers on both ends make the sleeper's connection fill quickly. The test then samples
// what the server keeps for it during the writes, and finally reads the connection out to see that
// the newest values survived.
TEST(MixerServerTest, ClientThatStopsReadingCostsOnlyItsCoalescedTable) {
  constexpr int16_t kAddresses = 100;
  constexpr int32_t kRounds = 1000;  // 100,000 changes
  MixerServerHarness harness;
  TestClient sleeper(mixtest::ConnectSmallWindow(harness.port, 4096));
  // Waiting here before the writer connects fixes the attachment order, which the lookup of client
  // 0 below depends on.
  ASSERT_TRUE(harness.WaitForClients(1));
  TestClient writer;
  ASSERT_TRUE(writer.Connect(harness.port));
  ASSERT_TRUE(harness.WaitForClients(2));

  Addresses all{};
  for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(all.GetAddresses().AppendItem(L(i)), 0);
  ASSERT_TRUE(sleeper.Send(CreateAddressValueMessage(kMixerSubscribeCode, &all, nullptr)));
  // Keyed by address name, so the loop ends after 100 different addresses have been answered,
  // however the answers are divided among replies.
  std::map<std::string, std::string> latest;
  while (latest.size() < size_t(kAddresses)) {
    const MessageRef reply = ReceiveCode(sleeper, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid());
    for (const auto& [name, value] : Pairs(*reply)) latest[name] = value;
  }

  // Borrowed from the server and valid only while the sleeper stays connected. It is dereferenced
  // only on the loop's thread.
  MixerClientSession* sleeping = nullptr;
  harness.OnLoop([&] {
    sleeping = harness.Clients()[0];
    // With a larger send buffer the kernel could take in the replies itself, and the socket might
    // never report that it is full.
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
      // Each maximum is kept separately, so the two may come from different samples.
      worst.pendingValues = std::max(worst.pendingValues, gateway->GetNumPendingValues());
      worst.queuedMessages = std::max(worst.queuedMessages, gateway->GetOutgoingMessageQueue().GetNumItems());
      pollfd entry{sleeping->SocketDescriptor(), POLLOUT, 0};
      // With a zero timeout, poll returns 0 only when the socket cannot take more right now. An
      // error or hang-up is reported as an event, so a dropped connection does not pass for a full
      // one.
      const bool socketFull = poll(&entry, 1, 0) == 0;
      // Both conditions are needed: values may be pending just because the loop has not flushed
      // them yet, and a full socket alone does not show that anything is held back.
      if (gateway->GetNumPendingValues() > 0 && socketFull) sawBusyStream = true;
    });
  };
  for (int32_t round = 0; round < kRounds; ++round) {
    Values values{};
    // Every write gets a value of its own: round 12 gives L5 the value 1205, so a stale value can
    // be told from the newest.
    for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(round * 100 + i)), 0);
    ASSERT_TRUE(writer.Send(CreateAddressValueMessage(kMixerSetValuesCode, &all, &values)));
    // Waiting for the server now and then spreads the changes over many loop passes, each
    // of which would send the sleeper a reply if nothing held them back.
    if (round % 10 == 9) {
      // Sets and ping travel over the same connection, so the pong shows that the server has got
      // through the sets sent before it.
      ASSERT_TRUE(writer.SendWhat(kCommandPing).IsValid());
      ASSERT_TRUE(ReceiveCode(writer, kResultPong).IsValid());
    }
    // Rounds 49, 99 and so on also end a block of ten, so each sample follows a pong and sees the
    // writes up to that round.
    if (round % 50 == 49) sample();
  }
  ASSERT_TRUE(writer.SendWhat(kCommandPing).IsValid());
  ASSERT_TRUE(ReceiveCode(writer, kResultPong).IsValid());
  sample();

  // Without this check the two limits below would also hold if the sleeper had never fallen
  // behind.
  EXPECT_TRUE(sawBusyStream) << "the sleeper's stream never filled: the test proves nothing";
  // A newer value must replace the pending one for its address, so 100 is the ceiling even after
  // 100,000 changes.
  EXPECT_LE(worst.pendingValues, uint32_t(kAddresses));
  EXPECT_LE(worst.queuedMessages, 1u) << "replies piled up behind a client that does not read";

  // Awake, the sleeper catches up and ends on the newest value of every address.
  uint32_t replies = 0;
  const auto caughtUp = [&] {
    for (int16_t i = 0; i < kAddresses; ++i) {
      // The last round is 999, so L5 must end as "99905i"; the trailing i is how Pairs writes an
      // integer.
      if (latest["L" + std::to_string(i)] != std::to_string((kRounds - 1) * 100 + i) + "i") return false;
    }
    return true;
  };
  // Replies already in the buffers carry older values. Reading goes on until later ones have
  // overwritten them all, or until a receive fails.
  while (!caughtUp()) {
    const MessageRef reply = ReceiveCode(sleeper, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid()) << "the newest values never arrived";
    ++replies;
    for (const auto& [name, value] : Pairs(*reply)) latest[name] = value;
  }
  // The limit is 100 replies, while one for each round would come to about 1000.
  EXPECT_LT(replies, uint32_t(kRounds / 10)) << "every change was sent instead of the newest";
}

// Subscribes `client` to `addresses` and reads the subscription's answers (a value for
// every address, unset ones as false), so that what comes next is new.
void SubscribeAndSettle(TestClient& client, const Addresses& addresses) {
  ASSERT_TRUE(client.Send(CreateAddressValueMessage(kMixerSubscribeCode, &addresses, nullptr)));
  // Names are counted once, so `addresses` must not repeat one: with a duplicate the set would
  // stay smaller than the item count and the loop would wait for an answer that does not come.
  std::set<std::string> answered;
  while (answered.size() < addresses.GetAddresses().GetNumItems()) {
    const MessageRef reply = ReceiveCode(client, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid()) << "the subscription was not answered";
    for (const auto& [name, value] : Pairs(*reply)) answered.insert(name);
  }
}

// Both ends are included: Range(5, 14) holds ten addresses. EXPECT is used because gtest's ASSERT
// macros cannot return from a function that yields a value.
Addresses Range(int16_t first, int16_t last) {
  Addresses out{};
  for (int16_t i = first; i <= last; ++i) EXPECT_EQ(out.GetAddresses().AppendItem(L(i)), 0);
  return out;
}

TEST(MixerServerTest, ClientsGetExactlyTheValuesTheySubscribedToInTheWritersOrder) {
  // Clients with the same, overlapping and piecewise subscriptions share each write's
  // reply where they can; each still gets its own addresses only, in the order written.
  struct Client {
    const char* name;
    std::vector<std::pair<int16_t, int16_t>> ranges;  // one request each
  };
  const std::vector<Client> clients{
      {"SameA", {{0, 9}}}, {"SameB", {{0, 9}}}, {"Overlap", {{5, 14}}}, {"Piecewise", {{12, 15}, {2, 6}}},
  };
  MixerServerHarness harness;
  std::vector<std::unique_ptr<TestClient>> wires;
  for (const Client& client : clients) {
    wires.push_back(std::make_unique<TestClient>());
    ASSERT_TRUE(wires.back()->Connect(harness.port));
    for (const auto& [first, last] : client.ranges) SubscribeAndSettle(*wires.back(), Range(first, last));
  }
  TestClient writer;
  ASSERT_TRUE(writer.Connect(harness.port));
  // Wider than any subscription: nobody asked for L16 to L19, so they must not turn up in a reply.
  const Addresses all = Range(0, 19);
  for (int32_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    Values values{};
    for (int16_t i = 0; i < 20; ++i) ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(round * 100 + i)), 0);
    ASSERT_TRUE(writer.Send(CreateAddressValueMessage(kMixerSetValuesCode, &all, &values)));
    for (size_t c = 0; c < clients.size(); ++c) {
      SCOPED_TRACE(clients[c].name);
      // The set merges a client's ranges and sorts them. Piecewise asked for 12-15 before 2-6, yet
      // expects L2 to L6 and then L12 to L15, because the writer's order counts and not the order
      // of subscribing.
      std::set<int16_t> wanted;
      for (const auto& [first, last] : clients[c].ranges) {
        for (int16_t i = first; i <= last; ++i) wanted.insert(i);
      }
      Strings expectedNames;
      std::map<std::string, std::string> expectedPairs;
      for (int16_t i : wanted) {
        expectedNames.push_back("L" + std::to_string(i));
        expectedPairs["L" + std::to_string(i)] = std::to_string(round * 100 + i) + "i";
      }
      // One receive per client and round: a write split over two replies would fail the
      // comparisons below.
      const MessageRef reply = ReceiveCode(*wires[c], kMixerValueUpdatesCode);
      ASSERT_TRUE(reply.IsValid()) << "no values arrived";
      // The names are compared as a list because the map of pairs says nothing about order.
      const ControlPointAddressSetRef names = GetArchivedAddressSet(*reply, 0);
      ASSERT_TRUE(names.IsValid());
      EXPECT_EQ(gwtest::Names(*names), expectedNames);
      EXPECT_EQ(Pairs(*reply), expectedPairs);
    }
  }
  // Nothing else was sent to anyone: a ping's answer is the next thing each one reads.
  for (size_t c = 0; c < clients.size(); ++c) {
    SCOPED_TRACE(clients[c].name);
    ASSERT_TRUE(wires[c]->SendWhat(kCommandPing).IsValid());
    // Receive is given no code, so a leftover update would be returned here and fail the check on
    // `what`.
    const MessageRef next = wires[c]->Receive();
    ASSERT_TRUE(next.IsValid());
    EXPECT_EQ(next->what, kResultPong);
  }
}

// The fast client sets the pace: the writer sends a round only after the fast client holds all of
// the previous one. A sleeper that blocked the server would therefore stall the loop and show up
// as a failed receive.
TEST(MixerServerTest, SlowClientConflatesWithoutHoldingBackTheFastOne) {
  constexpr int16_t kAddresses = 100;
  constexpr int32_t kRounds = 300;
  MixerServerHarness harness;
  TestClient sleeper(mixtest::ConnectSmallWindow(harness.port, 4096));
  ASSERT_TRUE(harness.WaitForClients(1));
  TestClient fast;
  ASSERT_TRUE(fast.Connect(harness.port));
  ASSERT_TRUE(harness.WaitForClients(2));
  TestClient writer;
  ASSERT_TRUE(writer.Connect(harness.port));
  ASSERT_TRUE(harness.WaitForClients(3));
  const Addresses all = Range(0, kAddresses - 1);
  SubscribeAndSettle(sleeper, all);
  SubscribeAndSettle(fast, all);
  MixerClientSession* sleeping = nullptr;
  harness.OnLoop([&] {
    sleeping = harness.Clients()[0];  // attachment order: the sleeper came first
    const int sendBytes = 4096;
    ASSERT_EQ(setsockopt(sleeping->SocketDescriptor(), SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof(sendBytes)), 0);
  });

  // The fast client reads every round as it comes while the sleeper reads nothing.
  std::map<std::string, std::string> fastLatest;
  const auto fastHas = [&](int32_t round) {
    for (int16_t i = 0; i < kAddresses; ++i) {
      // Requires exactly this round's values; for round 2, L7 must read "2007i". No later round
      // can have overwritten it, since none has been sent yet.
      if (fastLatest["L" + std::to_string(i)] != std::to_string(round * 1000 + i) + "i") return false;
    }
    return true;
  };
  uint32_t worstPending = 0;
  uint32_t worstQueued = 0;
  for (int32_t round = 1; round <= kRounds; ++round) {
    Values values{};
    for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(round * 1000 + i)), 0);
    ASSERT_TRUE(writer.Send(CreateAddressValueMessage(kMixerSetValuesCode, &all, &values)));
    while (!fastHas(round)) {
      const MessageRef reply = ReceiveCode(fast, kMixerValueUpdatesCode);
      ASSERT_TRUE(reply.IsValid()) << "the fast client was held back at round " << round;
      for (const auto& [name, value] : Pairs(*reply)) fastLatest[name] = value;
    }
    if (round % 25 == 0) {
      harness.OnLoop([&] {
        MixerIOMessageGateway* gateway = sleeping->GetMixerIOGateway();
        ASSERT_NE(gateway, nullptr);
        worstPending = std::max(worstPending, gateway->GetNumPendingValues());
        worstQueued = std::max(worstQueued, gateway->GetOutgoingMessageQueue().GetNumItems());
      });
    }
  }
  EXPECT_LE(worstPending, uint32_t(kAddresses));
  EXPECT_LE(worstQueued, 1u) << "replies piled up behind the sleeper";

  // Awake, the sleeper ends on the newest value of every address, in far fewer replies.
  std::map<std::string, std::string> sleeperLatest;
  uint32_t replies = 0;
  // The map starts empty, and looking up a missing name yields an empty string, so an address that
  // has not arrived counts as not caught up.
  const auto sleeperCaughtUp = [&] {
    for (int16_t i = 0; i < kAddresses; ++i) {
      if (sleeperLatest["L" + std::to_string(i)] != std::to_string(kRounds * 1000 + i) + "i") return false;
    }
    return true;
  };
  while (!sleeperCaughtUp()) {
    const MessageRef reply = ReceiveCode(sleeper, kMixerValueUpdatesCode);
    ASSERT_TRUE(reply.IsValid()) << "the newest values never reached the sleeper";
    ++replies;
    for (const auto& [name, value] : Pairs(*reply)) sleeperLatest[name] = value;
  }
  // Sending every round would take about 300 replies; fewer than 150 shows that rounds were
  // merged.
  EXPECT_LT(replies, uint32_t(kRounds / 2)) << "every change was sent instead of the newest";
}

}  // namespace
}  // namespace msgkit
