// BasicControlPointValueUpdateGatewayTest.cpp — subscriptions, cache, bursts, batches, connection state and call-backs of the basic gateway.
#include "automation/BasicControlPointValueUpdateGateway.h"

#include "GatewayTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using gwtest::Values;
using Strings = std::vector<std::string>;

// A basic gateway on a recording target, connected, with the start-up calls forgotten.
class BasicControlPointValueUpdateGatewayTest : public ::testing::Test {
 protected:
  // Many tests compare the target's complete list of operations or expect it to be empty, so
  // anything connecting sends down has to be cleared before the test body starts.
  BasicControlPointValueUpdateGatewayTest() {
    gateway.GatewayConnected();
    target.Clear();
  }

  // One burst from below, as the network side delivers it.
  void Burst(std::initializer_list<std::pair<ControlPointAddress, ControlPointValue>> pairs) {
    // Each pair travels in its own DeliverValueUpdates call, so one burst may carry the same
    // address more than once. Subscribers hear of the values when EndIncomingBatch closes the
    // outermost burst. An empty list is valid too: it opens and closes a burst, which hands out
    // values that were already waiting.
    gateway.BeginIncomingBatch();
    for (const auto& [address, value] : pairs) gateway.DeliverValueUpdates(Addresses{address}, Values{value});
    gateway.EndIncomingBatch();
  }
  Strings AddressesOf(const std::string& op, size_t n = 0) const {
    const std::vector<gwtest::Call> calls = target.CallsOf(op);
    // An index past the recorded calls yields a marker text, so a missing call shows up as a
    // readable mismatch and not as a read outside the vector.
    return n < calls.size() ? calls[n].addresses : Strings{"<no call>"};
  }

  // The target must stay declared before the gateway. Members are destroyed in reverse order, so
  // the gateway goes first and its destructor can still reach the target it refers to.
  RecordingGateway target;
  BasicControlPointValueUpdateGateway gateway{nullptr, target.AsRef()};
};

TEST_F(BasicControlPointValueUpdateGatewayTest, OnlyFirstSubscriptionAndLastRemovalGoDown) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // The same subscriber takes L1 a second time. The gateway counts both holds, so two removals are
  // needed before the address is released, yet the target sees a single Add.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  EXPECT_EQ(target.CallsOf("Add").size(), 1u);
  EXPECT_EQ(AddressesOf("Add"), Strings{"L1"});
  EXPECT_EQ(target.CallsOf("Add")[0].subscriber, &s);

  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  // One of the two holds is left, so the target must not hear of this removal.
  EXPECT_TRUE(target.CallsOf("Remove").empty());
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  EXPECT_EQ(AddressesOf("Remove"), Strings{"L1"});
  // A null pointer means that there is no record for the address. A record that exists but has no
  // value yet gives a value whose text is "unset".
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriptionWithoutSubscriberIsRefused) {
  EXPECT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, nullptr), -1);
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
  EXPECT_TRUE(target.calls.empty());
  // The refused subscription must not have left a record with a null subscriber behind, because
  // this delivery would then try to tell it.
  Burst({{L(1), F(0.5f)}});  // nothing is told to nobody
}

TEST_F(BasicControlPointValueUpdateGatewayTest, OnlyNewAddressesGoDownWhenSomeAreKnown) {
  RecordingSubscriber a(&gateway), b(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &a), 0);
  target.Clear();
  // L1 already has a record through a, so adding b to it is a local matter. L2 and L3 are new and
  // go down together in one Add.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &b), 0);
  EXPECT_EQ(AddressesOf("Add"), (Strings{"L2", "L3"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, RemovalForwardsTheCallersSetOnlyWhenEveryAddressIsReleased) {
  RecordingSubscriber a(&gateway), b(&gateway);
  // After these two additions L1 is held by a alone and L2 by both a and b. The removals below
  // depend on that difference.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &a), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &b), 0);
  target.Clear();
  // L2 keeps b: only L1 goes down.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1), L(2)}, &a), 0);
  EXPECT_EQ(AddressesOf("Remove"), Strings{"L1"});
  target.Clear();
  // Everything released: the caller's own set, unknown L9 included.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(2), L(9)}, &b), 0);
  // L9 was never subscribed. It does not make the removal fail, and it does not count as an
  // address that is still held, so the set goes down as the caller gave it.
  EXPECT_EQ(AddressesOf("Remove"), (Strings{"L2", "L9"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, KnownValueReachesNewSubscriberInsideTheCall) {
  RecordingSubscriber first(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &first), 0);
  Burst({{L(1), F(0.5f)}});
  target.Clear();

  // This subscriber asks for the done call. The value from the cache is told during
  // AddMixerSubscription and, with no batch open, "done" follows before that call returns.
  RecordingSubscriber second(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &second), 0);
  EXPECT_EQ(second.events, (Strings{"L1=0.50", "done"}));
  // The address was already subscribed below for the first subscriber, so the second is served
  // from the cache without any traffic.
  EXPECT_TRUE(target.CallsOf("Add").empty());
  ASSERT_NE(gateway.GetCachedValue(L(1)), nullptr);
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "0.50");
}

TEST_F(BasicControlPointValueUpdateGatewayTest, BurstTellsEachAddressOnceNewestValueLastTouchedFirst) {
  RecordingSubscriber s(&gateway, true);
  RecordingSubscriber quiet(&gateway, false);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &quiet), 0);
  // The burst is told in the reverse order of each address's first value. L1 comes first and L2
  // second, so L2 is told before L1. The second value for L1 replaces 0.10 with 0.30 but does not
  // move L1 in that order, and 0.10 is never told.
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}, {L(1), F(0.3f)}});
  EXPECT_EQ(s.events, (Strings{"L2=0.20", "L1=0.30", "done"}));
  // This subscriber registered without the wish for done calls, so its list ends with the value.
  EXPECT_EQ(quiet.events, Strings{"L1=0.30"});
}

// Records values told as burst entries as "L1@0" (and the burst), plain ones as usual.
class BurstRecordingSubscriber : public RecordingSubscriber {
 public:
  using RecordingSubscriber::RecordingSubscriber;
  // Holds one pointer for each value told as a burst entry, none for plain values. The pointers
  // serve to compare identity after the pass and are not followed, since the burst need not live
  // that long.
  std::vector<const ValueBurst*> bursts;
  // The position indexes the burst's address list and its value list alike. Both are read during
  // the call, where the burst is sure to exist, and kept as text.
  void ControlPointValueInBurst(const ValueBurst& burst, uint32_t position) override {
    events.push_back(gwtest::Name(burst.GetAddresses()[position]) + "@" + std::to_string(position) + "=" +
                     gwtest::Text(burst.GetValues()[position]));
    bursts.push_back(&burst);
  }
};

TEST_F(BasicControlPointValueUpdateGatewayTest, OnePassNumbersItsValuesAlikeForEverySubscriber) {
  BurstRecordingSubscriber a(&gateway);
  BurstRecordingSubscriber b(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &a), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &b), 0);
  // Told in reverse order of arrival, L2 takes position 0 and L1 position 1. The positions belong
  // to the pass and not to a subscriber.
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});
  EXPECT_EQ(a.events, (Strings{"L2@0=0.20", "L1@1=0.10"}));
  EXPECT_EQ(b.events, Strings{"L2@0=0.20"});
  ASSERT_EQ(a.bursts.size(), 2u);
  ASSERT_EQ(b.bursts.size(), 1u);
  // Equal pointers show that both entries, and below also the entry told to b, come from one
  // shared burst object. Subscribers could not share anything built from a burst if each were
  // given its own.
  EXPECT_EQ(a.bursts[0], a.bursts[1]);
  EXPECT_EQ(a.bursts[0], b.bursts[0]) << "subscribers of one pass were told different bursts";
}

TEST_F(BasicControlPointValueUpdateGatewayTest, AWriteNamingAnAddressTwiceTellsTheRepeatPlainly) {
  // A burst entry holds each address once, so that what is built of a run of entries
  // never lists an address twice: the second value of L1 is told as a plain value.
  BurstRecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  (void)gateway.SetControlPointValues(Addresses{L(1), L(2), L(1)}, Values{F(0.1f), F(0.2f), F(0.3f)}, nullptr, 0);
  // A write is told in the caller's order, unlike a burst from below, which is told in reverse. L1
  // takes position 0 and L2 position 1. The third value finds L1 already in the burst and comes
  // without a position.
  EXPECT_EQ(s.events, (Strings{"L1@0=0.10", "L2@1=0.20", "L1=0.30"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, AWriteNumbersOnlyTheValuesItTellsAndCachesEveryValue) {
  // A paste writes control after control, most of them to addresses only the writer
  // watches: those are cached but take no burst entry, and a write that tells nobody
  // leaves no pass open behind it.
  BurstRecordingSubscriber watcher(&gateway);
  // Passed as the third argument of the writes below, this subscriber is left out when they are
  // told.
  RecordingSubscriber writer(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &writer), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &watcher), 0);
  (void)gateway.SetControlPointValues(Addresses{L(1), L(2), L(3)}, Values{F(0.1f), F(0.2f), F(0.3f)}, &writer, 0);
  // L1 and L3 have no other holder than the writer, so they use up no position. L2 is the second
  // address of the write but the first one told, hence position 0 and not 1.
  EXPECT_EQ(watcher.events, Strings{"L2@0=0.20"});
  EXPECT_TRUE(writer.events.empty());
  for (const auto& [address, text] : {std::pair{L(1), "0.10"}, std::pair{L(2), "0.20"}, std::pair{L(3), "0.30"}}) {
    ASSERT_NE(gateway.GetCachedValue(address), nullptr);
    EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(address)), text);
  }

  watcher.Clear();
  (void)gateway.SetControlPointValues(Addresses{L(3)}, Values{F(0.4f)}, &writer, 0);
  // L3 is held by the writer alone, so this write tells nobody. The burst that follows checks that
  // it left no state behind.
  EXPECT_TRUE(watcher.events.empty());
  Burst({{L(2), F(0.5f)}});
  // Position 0 shows a fresh pass. Had the silent write left its pass open, the value could have
  // joined that one under a later position.
  EXPECT_EQ(watcher.events, Strings{"L2@0=0.50"}) << "the server's values start a pass of their own";
  // The writer is left out of its own writes only. Values from below reach it like any other
  // holder.
  EXPECT_EQ(writer.events, Strings{"L2=0.50"});
}

TEST_F(BasicControlPointValueUpdateGatewayTest, AWriteMadeWhileAPassIsToldJoinsItButNeverRepeatsAnEntry) {
  BurstRecordingSubscriber s(&gateway);
  RecordingSubscriber writer(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &writer), 0);
  // The handler writes from inside the telling of L1. Naming the writer as the source keeps the
  // nested write from being told back to it, which would run this handler again without end.
  writer.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) {
    (void)gateway.SetControlPointValues(Addresses{L(2), L(1)}, Values{F(0.9f), F(0.8f)}, &writer, 0);
  };
  Burst({{L(1), F(0.1f)}});
  // The burst tells s of L1 at position 0, then the writer, whose handler starts the nested write.
  // L2 has no entry yet and takes the next position, 1. L1 already sits at 0 with the value 0.10,
  // so its new value 0.80 has to be told plainly.
  EXPECT_EQ(s.events, (Strings{"L1@0=0.10", "L2@1=0.90", "L1=0.80"}));
}

// Takes a pass's positions a run at a time; records each run as "run L2@0 L1@1".
class RunRecordingSubscriber : public RecordingSubscriber {
 public:
  explicit RunRecordingSubscriber(IControlPointValueUpdateGateway* gateway) : RecordingSubscriber(gateway) {
    SetTakesBurstRuns(true);
  }
  // Raw pointers kept without holding a reference, good for checking whether two subscribers were
  // given the same run object and for counting runs. They must not be followed after the call.
  std::vector<const BurstPositions*> runs;
  // The run holds indexes into the burst and not the values themselves. They need not be
  // consecutive, because entries for addresses with a different group of subscribers are left out
  // of it.
  void ControlPointValuesInBurst(const ValueBurst& burst, const Ref<const BurstPositions>& positions) override {
    std::string text = "run";
    for (uint32_t i = 0; i < positions->items.GetNumItems(); ++i) {
      const uint32_t position = positions->items[i];
      text += " " + gwtest::Name(burst.GetAddresses()[position]) + "@" + std::to_string(position);
    }
    events.push_back(text);
    runs.push_back(positions.GetItem());
  }
};

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscribersTakingRunsGetThePassOnceItEndsInTheOrderItWasTold) {
  RunRecordingSubscriber a(&gateway);
  RunRecordingSubscriber b(&gateway);
  // Holding L2 alone, this subscriber gives L2 another group than L1 and L3 have, which forces the
  // pass to be split into two runs.
  RunRecordingSubscriber few(&gateway);
  RecordingSubscriber plain(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &a), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &b), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &few), 0);
  // This subscriber takes no runs, so it does not count towards the group of L1. L1 and L3
  // therefore still share the group (a, b) and end up in one run.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &plain), 0);
  // Notes how many runs a had received at the moment plain was told. Zero shows that runs are held
  // back until the pass ends while other subscribers are told right away.
  std::vector<size_t> runsSeenByPlain;
  plain.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) { runsSeenByPlain.push_back(a.runs.size()); };
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}, {L(3), F(0.3f)}});
  // Told last touched first: L3, L2, L1. L2's group (a, b, few) differs from the others' (a, b).
  EXPECT_EQ(a.events, (Strings{"run L3@0 L1@2", "run L2@1"}));
  // Positions are given across the whole pass: L3 is 0, L2 is 1 and L1 is 2. The group (a, b)
  // starts at 0 and collects 0 and 2, so its run comes before the run of L2, which starts at 1.
  // Both members see the same order.
  EXPECT_EQ(b.events, a.events);
  EXPECT_EQ(few.events, Strings{"run L2@1"});
  ASSERT_EQ(a.runs.size(), 2u);
  EXPECT_EQ(a.runs[0], b.runs[0]) << "a group's members got copies of its run";
  EXPECT_EQ(plain.events, Strings{"L1=0.10"});
  EXPECT_EQ(runsSeenByPlain, std::vector<size_t>{0}) << "others are still told during the pass";
}

TEST_F(BasicControlPointValueUpdateGatewayTest, PlainValueToASubscriberTakingRunsFollowsWhatItWasToldBefore) {
  // Each row ends a pass in a way that tells some value plainly; the run of what came
  // before must reach the subscriber first.
  struct Row {
    const char* name;
    // Gets the gateway and the writer, but not the run-taking subscriber whose events are checked
    // after the call.
    std::function<void(BasicControlPointValueUpdateGateway&, RecordingSubscriber&)> act;
    // The full list that the run-taking subscriber must have received, in order. The run has to
    // stand before the plain value, or the older value of L1 would arrive last and win.
    Strings events;
  };
  const std::vector<Row> rows{
      {"AddressNamedTwice",
       [](BasicControlPointValueUpdateGateway& g, RecordingSubscriber&) {
         (void)g.SetControlPointValues(Addresses{L(1), L(2), L(1)}, Values{F(0.1f), F(0.2f), F(0.3f)}, nullptr, 0);
       },
       {"run L1@0 L2@1", "L1=0.30"}},
      {"WriteInsideThePass",
       [](BasicControlPointValueUpdateGateway& g, RecordingSubscriber& writer) {
         writer.onUpdate = [&g, &writer](const ControlPointAddress&, const ControlPointValue&) {
           writer.onUpdate = nullptr;
           (void)g.SetControlPointValues(Addresses{L(2), L(1)}, Values{F(0.9f), F(0.8f)}, &writer, 0);
         };
         // These are the steps of Burst written out, since a row is handed the gateway and not the
         // fixture.
         g.BeginIncomingBatch();
         g.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.1f)});
         g.EndIncomingBatch();
       },
       {"run L1@0 L2@1", "L1=0.80"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunRecordingSubscriber s(&gateway);
    RecordingSubscriber writer(&gateway);
    // The run-taking subscriber takes L1 before the writer does. In the second row it is thus told
    // of L1 at position 0 before the writer's handler adds L2 at position 1.
    ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
    ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &writer), 0);
    row.act(gateway, writer);
    EXPECT_EQ(s.events, row.events);
    // Removing both holders drops the records and their cached values. A value left over would be
    // told inside the next row's AddMixerSubscription and add an event that the row does not
    // expect.
    ASSERT_EQ(gateway.RemoveAllMixerSubscriptions(&s), 0);
    ASSERT_EQ(gateway.RemoveAllMixerSubscriptions(&writer), 0);
  }
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberTakingRunsDestroyedDuringThePassGetsNothingMore) {
  // Held by a pointer so that another subscriber's handler can destroy it in the middle of a pass.
  auto doomed = std::make_unique<RunRecordingSubscriber>(&gateway);
  RunRecordingSubscriber survivor(&gateway);
  RecordingSubscriber killer(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, doomed.get()), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &survivor), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &killer), 0);
  // By now L2 has already been told and doomed is due to receive it in a run at the end of the
  // pass. That pending run must be dropped for doomed, as it would otherwise be delivered to freed
  // memory.
  killer.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) { doomed.reset(); };
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});  // L2 first, then L1, whose telling destroys it
  EXPECT_EQ(doomed, nullptr);
  // The run of the group must survive the loss of one member: both positions still arrive, in one
  // run, although the group was larger when L2 was told.
  EXPECT_EQ(survivor.events, (Strings{"run L2@0 L1@1"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, NestedBurstsDeliverAtTheOutermostEnd) {
  RecordingSubscriber s(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  gateway.BeginIncomingBatch();
  // The inner end leaves one burst open, so the value is cached and queued but not told.
  Burst({{L(1), F(0.1f)}});
  EXPECT_TRUE(s.events.empty());
  gateway.EndIncomingBatch();
  EXPECT_EQ(s.events, (Strings{"L1=0.10", "done"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, ValueWithoutRecordIsDroppedAndValueOutsideBurstWaitsForTheNext) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // L7 has no subscriber and so no record. The delivery must not create one, since nothing would
  // ever release it.
  gateway.DeliverValueUpdates(Addresses{L(7)}, Values{F(0.7f)});
  EXPECT_EQ(gateway.GetCachedValue(L(7)), nullptr);

  // Outside a burst the value goes into the cache at once, but telling it is left to the end of
  // the next burst.
  gateway.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.4f)});
  EXPECT_TRUE(s.events.empty());
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "0.40");
  // The burst brings no value of its own. Its end hands out the 0.40 that was waiting.
  Burst({});
  EXPECT_EQ(s.events, Strings{"L1=0.40"});
}

TEST_F(BasicControlPointValueUpdateGatewayTest, UnsubscribedAddressLosesItsUndeliveredValue) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  gateway.BeginIncomingBatch();
  gateway.DeliverValueUpdates(Addresses{L(1), L(2)}, Values{F(0.1f), F(0.2f)});
  // L1's value is already queued when its last holder leaves. Releasing the record has to take it
  // out of the queue, while L2's value stays.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  gateway.EndIncomingBatch();
  EXPECT_EQ(s.events, Strings{"L2=0.20"});
}

TEST_F(BasicControlPointValueUpdateGatewayTest, ResubscribingWithinOneBatchKeepsTheCachedValue) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  Burst({{L(1), F(0.5f)}});
  s.Clear();
  target.Clear();

  gateway.BeginBatch("rebuild");
  // This releases the last hold on L1, but inside a batch the record is kept until the outermost
  // end. The addition below finds it again and tells 0.50 straight away.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);
  EXPECT_EQ(s.events, Strings{"L1=0.50"});
  // Keeping the record saves the value and not the traffic: both the removal and the addition
  // still go down, in that order and inside one batch.
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "Remove", "Add", "EndBatch"}));

  // Outside a batch the record goes at once, and with it the value.
  s.Clear();
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  EXPECT_TRUE(s.events.empty());
  // The text "unset", and not a null pointer, shows that a new record exists and that the old 0.50
  // went with the previous one.
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "unset");
}

// A subscriber's read through its record hint, after each way the record it found can
// stop being the one held for the address: the answer is what a plain look-up gives.
// The same for a read of the record found after the hinted one last time.
TEST_F(BasicControlPointValueUpdateGatewayTest, ReadThroughARecordHintFollowsEveryChangeOfTheRecords) {
  // The test's own class: its lambdas reach the fixture's members through it.
  using T = std::remove_reference_t<decltype(*this)>;
  using S = RecordingSubscriber;
  struct Row {
    const char* name;
    // Receives the fixture, then the asker a, which holds L1, then b, which holds L2. It changes
    // the records between the read that sets the hint and the read that is checked.
    std::function<void(T&, S&, S&)> step;
    // The address that a asks for after the step. It need not be one that the hint names.
    ControlPointAddress read;
    const char* expected;  // "null": no subscriber holds the address
  };
  const Row rows[] = {
      {"NothingChanged", [](T&, S&, S&) {}, L(1), "0.10"},
      {"NewValueArrived", [](T& t, S&, S&) { t.Burst({{L(1), F(0.2f)}}); }, L(1), "0.20"},
      {"AskerUnsubscribed",
       [](T& t, S& a, S&) { ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(1)}, &a), 0); }, L(1), "null"},
      {"AskerSubscribedAgain",
       [](T& t, S& a, S&) {
         ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(1)}, &a), 0);
         ASSERT_EQ(t.gateway.AddMixerSubscription(Addresses{L(1)}, &a), 0);
         // The new record starts without a value and this burst gives it 0.30. A hint still
         // leading to the old record would answer 0.10.
         t.Burst({{L(1), F(0.3f)}});
       },
       L(1), "0.30"},
      {"AskerMovedToAnotherAddress",
       [](T& t, S& a, S&) {
         ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(1)}, &a), 0);
         // The asker's hint was made for L1, but the read is for L2. The answer must be the 0.40
         // that b's record already holds.
         ASSERT_EQ(t.gateway.AddMixerSubscription(Addresses{L(2)}, &a), 0);
       },
       L(2), "0.40"},
      {"OtherAddressReleased",
       [](T& t, S&, S& b) { ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(2)}, &b), 0); }, L(1), "0.10"},
      {"OtherAddressReleasedThenTheHintRenewed",
       [](T& t, S& a, S& b) {
         // After the release of L2, the next read of L1 renews the hint. That renewal must not
         // bring back the remembered follower, the dropped record of L2, which the read of L2 in
         // the second round would reveal.
         ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(2)}, &b), 0);
         ASSERT_NE(t.gateway.GetCachedValueFor(L(1), a), nullptr);
       },
       L(1), "0.10"},
      {"AskersSubscriptionsAllRemoved", [](T& t, S& a, S&) { ASSERT_EQ(t.gateway.RemoveAllMixerSubscriptions(&a), 0); },
       L(1), "null"},
      {"EveryRecordDropped", [](T& t, S&, S&) { ASSERT_EQ(t.gateway.RemoveAllMixerSubscriptions(nullptr), 0); }, L(1),
       "null"},
      {"EverySubscriberDetached", [](T& t, S&, S&) { t.gateway.DetachAllSubscribers(); }, L(1), "null"},
      {"ResubscribedInsideABatch",
       [](T& t, S& a, S&) {
         t.gateway.BeginBatch(nullptr);
         ASSERT_EQ(t.gateway.RemoveMixerSubscription(Addresses{L(1)}, &a), 0);
         // Unlike the same steps outside a batch, the released record is taken up again here with
         // its value, so 0.10 is expected without a new delivery.
         ASSERT_EQ(t.gateway.AddMixerSubscription(Addresses{L(1)}, &a), 0);
         ASSERT_EQ(t.gateway.EndBatch(), 0);
       },
       L(1), "0.10"},
  };
  // The eleven rows run twice: first with a hint that knows L1's record alone, then with one that
  // also remembers L2's record as the one read after it.
  for (const bool viaSuccessor : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (viaSuccessor ? ", L2 read after L1 before" : ""));
      gateway.DetachAllSubscribers();  // no record of the row before
      RecordingSubscriber a(&gateway), b(&gateway);
      ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &a), 0);
      ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &b), 0);
      // L1 gets 0.10 and L2 gets 0.40. The values differ so that an answer from the wrong record
      // can be told by its text.
      Burst({{L(1), F(0.1f)}, {L(2), F(0.4f)}});
      ASSERT_NE(gateway.GetCachedValueFor(L(1), a), nullptr);  // the hint now names L1's record
      if (viaSuccessor) {
        ASSERT_NE(gateway.GetCachedValueFor(L(2), a), nullptr);  // L2's record follows L1's
        // Going back to L1 leaves the hint on L1 with L2 as its known follower. The read of L2
        // after the step then takes that path.
        ASSERT_NE(gateway.GetCachedValueFor(L(1), a), nullptr);
      }
      row.step(*this, a, b);
      // A failed ASSERT inside a step returns from the lambda alone. Without this check the row
      // would go on with records that are not in the expected state.
      if (::testing::Test::HasFatalFailure()) return;
      if (viaSuccessor) {
        // Compares pointers, so both must name the same record, or both be null where the step
        // released L2.
        EXPECT_EQ(gateway.GetCachedValueFor(L(2), a), gateway.GetCachedValue(L(2))) << "L2 through the hint";
      }
      const ControlPointValue* value = gateway.GetCachedValueFor(row.read, a);
      EXPECT_EQ(value != nullptr ? gwtest::Text(*value) : "null", row.expected);
      const ControlPointValue* plain = gateway.GetCachedValue(row.read);
      // Equal text is not enough: a stale record could hold the same value by chance. The same
      // pointer proves that the hint led to the record now held for the address.
      EXPECT_EQ(value, plain) << "the hint and the table disagree";
    }
  }
}

TEST_F(BasicControlPointValueUpdateGatewayTest, RecordHintOfOneGatewayIsNotTakenByAnother) {
  RecordingGateway otherTarget;
  BasicControlPointValueUpdateGateway other{nullptr, otherTarget.AsRef()};
  other.GatewayConnected();
  RecordingSubscriber s(&gateway);
  // Gives the second gateway its own record for L1, so that there is a right answer to find there.
  RecordingSubscriber elsewhere(&other);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(other.AddMixerSubscription(Addresses{L(1)}, &elsewhere), 0);
  Burst({{L(1), F(0.1f)}});
  other.BeginIncomingBatch();
  other.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.5f)});
  other.EndIncomingBatch();
  ASSERT_NE(gateway.GetCachedValueFor(L(1), s), nullptr);
  // The hint in s was just set by the first gateway and names a record with 0.10. The second
  // gateway must not follow it, although the address is the same, and has to look in its own table
  // for 0.50.
  const ControlPointValue* value = other.GetCachedValueFor(L(1), s);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(gwtest::Text(*value), "0.50");
}

TEST_F(BasicControlPointValueUpdateGatewayTest, WriteAfterTheWriterUnsubscribedChangesNoRecord) {
  RecordingSubscriber writer(&gateway), later(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &writer), 0);
  (void)gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.2f)}, &writer, 0);  // the hint names L1's record
  // The writer was the last holder, so the record is dropped while the writer's hint still dates
  // from before. The write that follows must notice this.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &writer), 0);
  (void)gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.4f)}, &writer, 0);
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
  // A new subscriber of the address knows no value yet: the write above reached no record.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &later), 0);
  // AddMixerSubscription tells known values during the call, so an empty list proves that 0.40 was
  // not stored.
  EXPECT_TRUE(later.events.empty());
  // And the writer's next write, with the address held again, is told to the others.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &writer), 0);
  (void)gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.6f)}, &writer, 0);
  // The write finds the new record of L1 and tells its other holder, while the writer itself is
  // left out.
  EXPECT_EQ(later.events, Strings{"L1=0.60"});
  EXPECT_TRUE(writer.events.empty());
}

TEST_F(BasicControlPointValueUpdateGatewayTest, RecordsReleasedInABatchGoAtItsOutermostEnd) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  Burst({{L(1), F(0.5f)}});
  gateway.BeginBatch(nullptr);
  gateway.BeginBatch(nullptr);
  // Releases L1 at batch depth two. The record is now without holders but still has its value.
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);  // inner end: the released record is still kept
  s.Clear();
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // The record outlived the inner end, so adding L1 again tells the cached value inside the call.
  EXPECT_EQ(s.events, Strings{"L1=0.50"});
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);
  s.Clear();
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // The outer end dropped the record that was released for the second time, so this addition
  // starts a new one with nothing to tell.
  EXPECT_TRUE(s.events.empty());
}

TEST_F(BasicControlPointValueUpdateGatewayTest, ValuesToldInsideABatchAreDoneAtItsOutermostEnd) {
  RecordingSubscriber first(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &first), 0);
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});
  RecordingSubscriber s(&gateway, true);
  gateway.BeginBatch(nullptr);
  // The known value is told at once, even inside the batch. What waits is the done call.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  gateway.BeginBatch(nullptr);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2)}, &s), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);
  // Both values have arrived and the inner batch has ended, yet no "done" may appear, because the
  // outer batch could still bring more.
  EXPECT_EQ(s.events, (Strings{"L1=0.10", "L2=0.20"}));
  ASSERT_EQ(gateway.EndBatch(), 0);
  EXPECT_EQ(s.events, (Strings{"L1=0.10", "L2=0.20", "done"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, NestedBatchesReachTheTargetOnce) {
  gateway.BeginBatch("outer");
  gateway.BeginBatch("inner");
  gateway.BeginBatch(nullptr);
  ASSERT_EQ(gateway.EndBatch(), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);
  // Three begins and two ends leave one level open. The target has seen the outermost begin and
  // nothing else.
  EXPECT_EQ(target.Ops(), Strings{"BeginBatch"});
  ASSERT_EQ(gateway.EndBatch(), 0);
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "EndBatch"}));
  // An unbalanced end is ignored, not passed down.
  EXPECT_EQ(gateway.EndBatch(), 0);
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "EndBatch"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, UpdatesDoneComesOncePerBurstToMarkedSubscribersOnly) {
  RecordingSubscriber told(&gateway, true), untold(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &told), 0);
  // This subscriber wants done calls too, but the burst holds no value for L3. The wish alone must
  // not be enough to get one.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(3)}, &untold), 0);
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});
  EXPECT_EQ(told.events, (Strings{"L2=0.20", "L1=0.10", "done"}));
  EXPECT_TRUE(untold.events.empty());
  // Registering again without the wish ends the done calls.
  gateway.RegisterSubscriber(&told, false);
  told.Clear();
  Burst({{L(1), F(0.3f)}});
  // Registering a known subscriber again replaces its wish for done calls and keeps its
  // subscriptions, since the value still arrives.
  EXPECT_EQ(told.events, Strings{"L1=0.30"});
}

TEST_F(BasicControlPointValueUpdateGatewayTest, FlaggedValueForKnownAddressIsRequeriedAfterTheBatch) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  Burst({{L(1), F(0.5f)}});
  s.Clear();
  target.Clear();

  ControlPointAddress flagged = L(1);
  // The flag does not make it another address: the delivery below still finds the record that was
  // made for the unflagged L1.
  flagged.SetFlag(1);
  gateway.BeginIncomingBatch();
  gateway.DeliverValueUpdates(Addresses{flagged}, Values{F(0.9f)});
  gateway.EndIncomingBatch();
  EXPECT_TRUE(s.events.empty());  // nobody is told
  // The value 0.90 is not taken and the old 0.50 is not kept either. The record stays without a
  // value until the answer to the new query arrives.
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "unset");
  // After the delivery's own batch: a removal and an addition, outside any batch.
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "EndBatch", "Remove", "Add", "BeginBatch", "EndBatch"}));
  EXPECT_EQ(AddressesOf("Remove"), Strings{"L1"});
  EXPECT_EQ(AddressesOf("Add"), Strings{"L1"});
  // Depth zero shows that the query is sent after the batch around the delivery has closed, and
  // not from within it.
  EXPECT_EQ(target.CallsOf("Add")[0].batchDepth, 0);
  // The query is made for the address itself and not for one of its holders, so no subscriber is
  // named.
  EXPECT_EQ(target.CallsOf("Add")[0].subscriber, nullptr);

  // A flagged value for an address whose value is unknown is simply taken.
  gateway.BeginIncomingBatch();
  gateway.DeliverValueUpdates(Addresses{flagged}, Values{F(0.9f)});
  gateway.EndIncomingBatch();
  // The record was unset after the first round, so the same flagged delivery is now treated as an
  // ordinary value and told at the end of the burst.
  EXPECT_EQ(s.events, Strings{"L1=0.90"});
}

TEST_F(BasicControlPointValueUpdateGatewayTest, FailedRequeryIsLogged) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  Burst({{L(1), F(0.5f)}});
  // Makes the target refuse from here on. It has to come after the subscription and the first
  // burst, which need a working target.
  target.subscribeResult = -1;
  ControlPointAddress flagged = L(1);
  flagged.SetFlag(1);
  msgkit_test::LogCapture log(kLogError);
  // No burst is open around this delivery, so the query and its failure happen before the call
  // returns and the log can be read right after it.
  gateway.DeliverValueUpdates(Addresses{flagged}, Values{F(0.9f)});
  ASSERT_EQ(log.lines.size(), 1u);
  // The search is for this exact text, so the log message must match it letter by letter. The 1 in
  // it is the count of flagged addresses in the delivery.
  EXPECT_NE(log.lines[0].find("BasicControlPointalueUpdateGateway:  Requery of 1 addresses failed!"),
            std::string::npos);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, DisconnectionUnsetsValuesEndsRequestsThenReportsTheChange) {
  RecordingSubscriber s(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  // L2 gets no value here, yet it is reported as unset on disconnection just like L1.
  Burst({{L(1), F(0.5f)}});
  // Leaves a request open, so that the disconnection has something to end.
  ASSERT_EQ(gateway.RequestKeyedValues("k", gwtest::AddressRef({L(1)}), 0, &s), 0);
  s.Clear();
  target.Clear();

  gateway.GatewayDisconnected();
  EXPECT_FALSE(gateway.IsConnected());
  // The order matters to a subscriber: its values are unset and closed with "done", then the open
  // request ends with null, and the connection change comes last, when nothing from the old
  // connection is still pending.
  EXPECT_EQ(s.events, (Strings{"L1=unset", "L2=unset", "done", "key k: null", "connection"}));
  // IsConnected already answers false during the call-back, so a subscriber may ask the gateway
  // there and get the new state.
  EXPECT_EQ(s.connectedAtChange, std::vector<bool>{false});
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "RemoveAll", "EndBatch"}));
  EXPECT_EQ(target.CallsOf("RemoveAll")[0].subscriber, nullptr);

  // While down only the records change.
  target.Clear();
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(3)}, &s), 0);
  EXPECT_TRUE(target.CallsOf("Add").empty());
  // While disconnected this call returns -1, whereas AddMixerSubscription returns 0 in the same
  // state.
  EXPECT_EQ(gateway.RemoveAllMixerSubscriptions(&s), -1);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &s), 0);

  // Coming up: told first, then every address in one batch.
  s.Clear();
  target.Clear();
  gateway.GatewayConnected();
  EXPECT_EQ(s.events, Strings{"connection"});
  EXPECT_EQ(s.connectedAtChange.back(), true);
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "Add", "EndBatch"}));
  // The records made while down are sent as one Add that names each address once, although L3 was
  // added twice before the connection came up.
  EXPECT_EQ(AddressesOf("Add"), (Strings{"L1", "L2", "L3"}));
  EXPECT_EQ(target.CallsOf("Add")[0].batchDepth, 1);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, ConnectsWhenTheTargetIsSetAndFollowsIt) {
  RecordingGateway below;
  BasicControlPointValueUpdateGateway fresh(nullptr, ControlPointValueUpdateGatewayRef());
  RecordingSubscriber s(&fresh);
  EXPECT_FALSE(fresh.IsConnected());
  // With no target at all the subscription still succeeds. It is kept as a record and sent once
  // there is a target to send it to.
  ASSERT_EQ(fresh.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // The target is connected already, so setting it is enough: the subscriber is told of the change
  // and L1 goes down without a separate GatewayConnected call.
  fresh.SetTargetGateway(below.AsRef());
  EXPECT_TRUE(fresh.IsConnected());
  EXPECT_EQ(s.events, Strings{"connection"});
  EXPECT_EQ(below.CallsOf("Add").size(), 1u);
  below.connected = false;
  fresh.SetTargetGateway(ControlPointValueUpdateGatewayRef());
  EXPECT_FALSE(fresh.IsConnected());
}

TEST_F(BasicControlPointValueUpdateGatewayTest, RemoveAllOfOneSubscriberSendsItsReleasedAddresses) {
  RecordingSubscriber a(&gateway), b(&gateway);
  // Naming L2 twice in one call counts as two holds by a.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(2)}, &a), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2), L(3)}, &b), 0);
  target.Clear();
  ASSERT_EQ(gateway.RemoveAllMixerSubscriptions(&a), 0);
  EXPECT_EQ(target.Ops(), (Strings{"BeginBatch", "Remove", "EndBatch"}));
  // Both of a's holds on L2 are dropped together, but b still holds that address, so L1 is the
  // only one released and sent down.
  EXPECT_EQ(AddressesOf("Remove"), Strings{"L1"});
  EXPECT_EQ(target.CallsOf("Remove")[0].subscriber, nullptr);
  // L2 was held twice by a and still has b.
  ASSERT_NE(gateway.GetCachedValue(L(2)), nullptr);
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, RemoveAllOfEveryoneDropsRecordsButKeepsSubscribers) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  target.Clear();
  ASSERT_EQ(gateway.RemoveAllMixerSubscriptions(nullptr), 0);
  EXPECT_EQ(target.CallsOf("RemoveAll").size(), 1u);
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
  // A token other than zero means that the subscriber is still registered. It can subscribe again
  // without registering anew.
  EXPECT_NE(gateway.GetSubscriberToken(&s), 0u);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, DetachAllMakesSubscribersForgetTheGatewayAndSendsNothing) {
  RecordingSubscriber a(&gateway), b(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &a), 0);
  target.Clear();
  gateway.DetachAllSubscribers();
  EXPECT_EQ(a.GetGateway(), nullptr);
  EXPECT_EQ(b.GetGateway(), nullptr);
  EXPECT_EQ(gateway.GetSubscriberToken(&a), 0u);
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
  // An empty batch around the work is acceptable. Any Remove or RemoveAll would be a failure,
  // because detaching is meant to be local.
  for (const std::string& op : target.Ops()) EXPECT_TRUE(op == "BeginBatch" || op == "EndBatch") << op;
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberThatOutlivesItsGatewayIsDetached) {
  RecordingSubscriber survivor(nullptr);
  {
    // The target is declared before the gateway, so at the closing brace the gateway is destroyed
    // first and its target is still there.
    RecordingGateway below;
    BasicControlPointValueUpdateGateway shortLived(nullptr, below.AsRef());
    survivor.SetGateway(&shortLived);
    ASSERT_EQ(shortLived.AddMixerSubscription(Addresses{L(1)}, &survivor), 0);
  }
  EXPECT_EQ(survivor.GetGateway(), nullptr);  // its destructor then touches no gateway
}

TEST_F(BasicControlPointValueUpdateGatewayTest, TokensAreDistinctAndMapBackToTheirSubscriber) {
  RecordingSubscriber a(&gateway), b(&gateway);
  const uint32_t ta = gateway.GetSubscriberToken(&a);
  const uint32_t tb = gateway.GetSubscriberToken(&b);
  EXPECT_NE(ta, 0u);
  EXPECT_NE(tb, 0u);
  EXPECT_NE(ta, tb);
  EXPECT_EQ(gateway.FindSubscriberByToken(ta), &a);
  EXPECT_EQ(gateway.FindSubscriberByToken(tb), &b);
  // Taking the gateway away unregisters b, after which zero is the answer for its token and its
  // old token finds nobody.
  b.SetGateway(nullptr);
  EXPECT_EQ(gateway.GetSubscriberToken(&b), 0u);
  EXPECT_EQ(gateway.FindSubscriberByToken(tb), nullptr);
  // A newcomer never gets a token that was just given up.
  RecordingSubscriber c(&gateway);
  // Were the token given out again at once, someone still holding the old number would reach c in
  // place of b.
  EXPECT_NE(gateway.GetSubscriberToken(&c), tb);
}

// ---- Subscribers calling back into the gateway ----------------------------------------

enum class DestroyOn : uint8_t { kUpdate, kDone, kKeyed };

// Destroys itself (through its owner) at one kind of notification; its destructor
// unregisters it from inside the gateway's call.
class SelfDestroyingSubscriber : public RecordingSubscriber {
 public:
  // The owner may still be empty at this point, since the tests assign the new object to it after
  // construction. It has to hold the object by the time the chosen notification arrives, or reset
  // would destroy nothing.
  SelfDestroyingSubscriber(IControlPointValueUpdateGateway* gateway, std::unique_ptr<SelfDestroyingSubscriber>* owner,
                           DestroyOn when, bool wantsUpdatesDone = false)
      : RecordingSubscriber(gateway, wantsUpdatesDone), owner_(owner), when_(when) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    // The object is gone once reset returns, so the method leaves at once and touches no member
    // after it. The owner pointer itself lives outside the object.
    if (when_ == DestroyOn::kUpdate) return owner_->reset();
    RecordingSubscriber::ControlPointValueUpdated(address, value);
  }
  void ControlPointValueUpdatesDone() override {
    if (when_ == DestroyOn::kDone) return owner_->reset();
    RecordingSubscriber::ControlPointValueUpdatesDone();
  }
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override {
    if (when_ == DestroyOn::kKeyed) return owner_->reset();
    RecordingSubscriber::KeyedValuesReceived(key, addresses, values);
  }

 private:
  // Points to the smart pointer that owns this object, which must therefore outlive it.
  std::unique_ptr<SelfDestroyingSubscriber>* owner_;
  DestroyOn when_;
};

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayDestroyItselfWhenToldAValue) {
  RecordingSubscriber before(&gateway), after(&gateway);
  std::unique_ptr<SelfDestroyingSubscriber> doomed;
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &before), 0);
  doomed = std::make_unique<SelfDestroyingSubscriber>(&gateway, &doomed, DestroyOn::kUpdate);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, doomed.get()), 0);
  // The doomed subscriber stands between two others in the order of subscription, so its removal
  // during the walk must neither skip the one after it nor tell anybody twice.
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &after), 0);
  target.Clear();

  // L2 is told first and destroys doomed there. When L1 follows, doomed must no longer be among
  // its holders.
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(before.events, (Strings{"L2=0.20", "L1=0.10"}));
  EXPECT_EQ(after.events, (Strings{"L2=0.20", "L1=0.10"}));
  // The others still hold the addresses: nothing went down.
  EXPECT_TRUE(target.CallsOf("Remove").empty());
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayDestroyItselfInsideItsOwnSubscription) {
  RecordingSubscriber other(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &other), 0);
  Burst({{L(1), F(0.1f)}});
  target.Clear();

  std::unique_ptr<SelfDestroyingSubscriber> doomed;
  doomed = std::make_unique<SelfDestroyingSubscriber>(&gateway, &doomed, DestroyOn::kUpdate);
  // Names the object in the call below. It dangles once that call has returned and is not used
  // again.
  SelfDestroyingSubscriber* raw = doomed.get();
  // L1 is known: the value comes inside the call and the subscriber goes. L2 and L3
  // must then neither be recorded for it nor subscribed at the server.
  EXPECT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, raw), 0);
  EXPECT_EQ(doomed, nullptr);
  // The gateway has to check after telling L1 whether the subscriber still exists, before it goes
  // on to L2. A record made for it now would point to freed memory.
  EXPECT_EQ(gateway.GetCachedValue(L(2)), nullptr);
  EXPECT_TRUE(target.CallsOf("Add").empty());
  ASSERT_NE(gateway.GetCachedValue(L(1)), nullptr);  // other still holds it
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayUnsubscribeItselfWhenTold) {
  RecordingSubscriber s(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &s), 0);
  // The handler drops both addresses at the first value told, while L1 is still queued in the same
  // pass.
  s.onUpdate = [&](const ControlPointAddress& address, const ControlPointValue&) {
    (void)gateway.RemoveMixerSubscription(Addresses{L(1), L(2)}, &s);
    (void)address;
  };
  target.Clear();
  Burst({{L(1), F(0.1f)}, {L(2), F(0.2f)}});
  // Told of L2 first; unsubscribing both drops L1's undelivered value.
  EXPECT_EQ(s.events, (Strings{"L2=0.20", "done"}));
  // The whole set is released by the one call from the handler, so it goes down as a single
  // Remove.
  EXPECT_EQ(AddressesOf("Remove"), (Strings{"L1", "L2"}));
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberThatUnsubscribesInsideItsSubscriptionIsNotSubscribedDown) {
  RecordingSubscriber other(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &other), 0);
  Burst({{L(1), F(0.1f)}});
  gateway.BeginBatch(nullptr);  // the released record keeps L1's value for the next subscriber
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1)}, &other), 0);
  target.Clear();

  RecordingSubscriber fickle(&gateway);
  // Runs inside the AddMixerSubscription call below, which tells the kept value of L1. After it L1
  // has no holder again, though the outer call has not finished its own work.
  fickle.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) {
    (void)gateway.RemoveMixerSubscription(Addresses{L(1)}, &fickle);
  };
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2)}, &fickle), 0);
  ASSERT_EQ(gateway.EndBatch(), 0);
  EXPECT_EQ(fickle.events, Strings{"L1=0.10"});
  // L1's removal went down inside the call; only L2 may be added after it.
  EXPECT_EQ(AddressesOf("Remove"), Strings{"L1"});
  // An Add for L1 at this point would follow its Remove and leave the address subscribed below
  // with no holder here.
  EXPECT_EQ(AddressesOf("Add"), Strings{"L2"});
  EXPECT_EQ(gateway.GetCachedValue(L(1)), nullptr);
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayDestroyItselfWhenToldTheBurstIsDone) {
  RecordingSubscriber first(&gateway, true);
  std::unique_ptr<SelfDestroyingSubscriber> doomed;
  doomed = std::make_unique<SelfDestroyingSubscriber>(&gateway, &doomed, DestroyOn::kDone, true);
  RecordingSubscriber last(&gateway, true);
  // The three pointers have different static types, so they are cast to the shared interface to
  // form one list. The order puts the doomed subscriber between the other two.
  for (IControlPointValueSubscriber* s : {static_cast<IControlPointValueSubscriber*>(&first),
                                         static_cast<IControlPointValueSubscriber*>(doomed.get()),
                                         static_cast<IControlPointValueSubscriber*>(&last)}) {
    ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, s), 0);
  }
  Burst({{L(1), F(0.1f)}});
  // All three were told the value first. The object died in the walk of done calls, which must
  // still get to the last subscriber.
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(first.events, (Strings{"L1=0.10", "done"}));
  EXPECT_EQ(last.events, (Strings{"L1=0.10", "done"}));
  Burst({{L(1), F(0.2f)}});
  // A second burst after the loss checks that the list of subscribers to be told is still in order
  // and holds no trace of the dead one.
  EXPECT_EQ(last.events, (Strings{"L1=0.10", "done", "L1=0.20", "done"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayDestroyItselfWhenItsRequestEnds) {
  std::unique_ptr<SelfDestroyingSubscriber> doomed;
  doomed = std::make_unique<SelfDestroyingSubscriber>(&gateway, &doomed, DestroyOn::kKeyed);
  RecordingSubscriber other(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("a", gwtest::AddressRef({L(1)}), 0, doomed.get()), 0);
  ASSERT_EQ(gateway.RequestKeyedValues("b", gwtest::AddressRef({L(1)}), 0, doomed.get()), 0);
  // This request comes after both of doomed's, so it is answered only if the walk over open
  // requests gets past the ones that vanished with their subscriber.
  ASSERT_EQ(gateway.RequestKeyedValues("c", gwtest::AddressRef({L(1)}), 0, &other), 0);
  gateway.GatewayDisconnected();
  EXPECT_EQ(doomed, nullptr);  // told of "a", then gone: "b" is not told to freed memory
  EXPECT_EQ(other.events, (Strings{"key c: null", "connection"}));
}

TEST_F(BasicControlPointValueUpdateGatewayTest, SubscriberMayRegisterOthersWhileConnectionChangeIsTold) {
  std::vector<std::unique_ptr<RecordingSubscriber>> made;
  RecordingSubscriber s(&gateway);
  // Registering twenty subscribers changes the gateway's set of subscribers while it is being
  // walked, so the walk must not rely on references into a container that may grow.
  s.onConnectionChanged = [&] {
    for (int i = 0; i < 20; ++i) made.push_back(std::make_unique<RecordingSubscriber>(&gateway));
  };
  gateway.GatewayDisconnected();
  EXPECT_EQ(made.size(), 20u);
  // Subscribers registered during the walk may be reached by it too, each once at most.
  size_t told = 0;
  // A new subscriber that the walk reaches records one event and one that it misses records none.
  // The sum may thus be anything from 0 to 20, and more would mean that some were told twice.
  for (const auto& m : made) told += m->events.size();
  EXPECT_LE(told, 20u);
}

}  // namespace
}  // namespace msgkit
