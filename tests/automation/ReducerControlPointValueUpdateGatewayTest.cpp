// ReducerControlPointValueUpdateGatewayTest.cpp — netting of batched subscriptions, merged copies and relaying upward.
#include "automation/ReducerControlPointValueUpdateGateway.h"

#include "GatewayTestSupport.h"
#include "automation/BasicControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::AddressRef;
using gwtest::F;
using gwtest::L;
using gwtest::LevelRun;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using gwtest::Values;
using Strings = std::vector<std::string>;

// Tests a gateway that collects what happens inside a batch and sends the smallest equivalent set
// of requests when the outermost batch ends. Additions and removals of subscriptions cancel each
// other, copies are joined, and writes are joined too once merging is switched on. At the end the
// held writes go first, then removals, additions and copies. Requests that are not collected pass
// at once, and held writes are sent before them. Calls from below are relayed to an upstream
// gateway, and the last test connects a BasicControlPointValueUpdateGateway above for a complete
// round trip.
class ReducerControlPointValueUpdateGatewayTest : public ::testing::Test {
 protected:
  ReducerControlPointValueUpdateGatewayTest() { reducer.SetTargetGateway(target.AsRef()); }

  // What reached the target, one "Op:addresses" entry per call, addresses sorted
  // (compaction may reorder them).
  Strings Sent() const {
    Strings out;
    for (const gwtest::Call& call : target.calls) {
      Strings names = call.addresses;
      std::sort(names.begin(), names.end());
      std::string text = call.op + ":";
      // The reference points into the vector itself, so comparing its address with that of the
      // last element tells where no comma belongs. A call without addresses gives just the name
      // and a colon.
      for (const std::string& n : names) text += n + (&n == &names.back() ? "" : ",");
      out.push_back(text);
    }
    return out;
  }

  // Declared before the reducer and so destroyed after it, which keeps the reducer's target valid
  // to the end.
  RecordingGateway target;
  ReducerControlPointValueUpdateGateway reducer;
};

// Only the difference between the state before and after the batch goes down. Adding L1 and L2 and
// then removing L1 leaves an addition of L2, and a change that was undone again causes no call at
// all, not even an empty one.
TEST_F(ReducerControlPointValueUpdateGatewayTest, BatchSendsOnlyTheNetChangesRemovalsFirst) {
  struct Row {
    const char* name;
    std::function<void(ReducerControlPointValueUpdateGateway&)> batch;
    Strings sent;
  };
  auto add = [](ReducerControlPointValueUpdateGateway& r, Addresses a) { (void)r.AddMixerSubscription(a, nullptr); };
  auto remove = [](ReducerControlPointValueUpdateGateway& r, Addresses a) {
    (void)r.RemoveMixerSubscription(a, nullptr);
  };
  const Row rows[] = {
      {"AddTwoRemoveOne",
       [&](auto& r) {
         add(r, {L(1), L(2)});
         remove(r, {L(1)});
       },
       {"Add:L2"}},
      {"RemoveThenAddCancelOut",
       [&](auto& r) {
         remove(r, {L(1)});
         add(r, {L(1)});
       },
       {}},
      {"AddTwiceListsOnce",
       [&](auto& r) {
         add(r, {L(1)});
         add(r, {L(1)});
       },
       {"Add:L1"}},
      {"RemovalsGoBeforeAdditions",
       [&](auto& r) {
         // The addition is asked for first but sent last: the order inside the batch does not
         // carry over to the net changes.
         add(r, {L(5)});
         remove(r, {L(6), L(7)});
       },
       {"Remove:L6,L7", "Add:L5"}},
      {"NestedBatchSendsAtTheOutermostEnd",
       [&](auto& r) {
         r.BeginBatch("inner");
         add(r, {L(1)});
         // Ending the inner batch sends nothing, so L1 waits and goes out together with L2 in one
         // request.
         EXPECT_EQ(r.EndBatch(), 0);
         add(r, {L(2)});
       },
       {"Add:L1,L2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    target.Clear();
    reducer.BeginBatch("outer");
    row.batch(reducer);
    // The start of the batch is not passed down either, so the record has to be completely empty.
    EXPECT_TRUE(target.calls.empty());  // nothing goes down inside the batch
    EXPECT_EQ(reducer.EndBatch(), 0);
    EXPECT_EQ(Sent(), row.sent);
    // A net request can combine the wishes of several callers, so it names no subscriber.
    for (const gwtest::Call& call : target.calls) EXPECT_EQ(call.subscriber, nullptr);
  }
}

// With no batch open, an addition and its removal are both sent and do not cancel. Even then the
// subscriber is left out of what goes down.
TEST_F(ReducerControlPointValueUpdateGatewayTest, OutsideABatchEverythingPassesAtOnceWithoutSubscriber) {
  RecordingSubscriber s(nullptr);
  ASSERT_EQ(reducer.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(reducer.RemoveMixerSubscription(Addresses{L(1)}, &s), 0);
  EXPECT_EQ(Sent(), (Strings{"Add:L1", "Remove:L1"}));
  EXPECT_EQ(target.calls[0].subscriber, nullptr);
  // A refusal by the target comes straight back to the caller, because nothing was held.
  target.subscribeResult = -1;
  EXPECT_EQ(reducer.AddMixerSubscription(Addresses{L(1)}, &s), -1);
}

// The 64 neighbouring addresses can be sent in a more compact form. The target must still see one
// request that covers all 64.
TEST_F(ReducerControlPointValueUpdateGatewayTest, NetAdditionsAreCompacted) {
  reducer.BeginBatch(nullptr);
  Addresses many{};
  for (int16_t i = 0; i < 64; ++i) (void)many.GetAddresses().AppendItem(L(i));
  ASSERT_EQ(reducer.AddMixerSubscription(many, nullptr), 0);
  ASSERT_EQ(reducer.EndBatch(), 0);
  ASSERT_EQ(target.CallsOf("Add").size(), 1u);
  EXPECT_EQ(target.CallsOf("Add")[0].addresses.size(), 64u);
}

// Write merging is off here, so the write overtakes the subscription that was asked for before it.
// Only the subscription waits for the end of the batch.
TEST_F(ReducerControlPointValueUpdateGatewayTest, WritesAndKeyedRequestsPassAtOnceInsideABatch) {
  RecordingSubscriber s(nullptr);
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(reducer.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, &s, 3), 0);
  ASSERT_EQ(reducer.RequestKeyedValues("k", AddressRef({L(1)}), 0, &s), 0);
  EXPECT_EQ(target.Ops(), (Strings{"Set", "Request"}));
  EXPECT_EQ(target.calls[0].subscriber, &s);  // writes keep their origin
  ASSERT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(target.Ops(), (Strings{"Set", "Request", "Add"}));
}

// Each call that reached the target as "Op:addresses=values/flags", in call order.
Strings Writes(const RecordingGateway& target) {
  Strings out;
  for (const gwtest::Call& call : target.calls) {
    std::string text = call.op + ":";
    // Values are matched to addresses by position. The check of the size lets calls with no
    // values, such as an addition, print their addresses alone.
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      text += (i > 0 ? "," : "") + call.addresses[i];
      if (i < call.values.size()) text += "=" + call.values[i];
    }
    // Flags are printed only when they are not 0, so the plain rows stay short: L2 written with
    // flags 3 ends in /3.
    if (call.flags != 0) text += "/" + std::to_string(call.flags);
    out.push_back(text);
  }
  return out;
}

// A write joins the held ones if its flags are the same, none of its addresses is held already, it
// has one value per address and it is not too large. If one of these fails, the held writes go
// down first, so the target sees values in the order in which they were written.
TEST_F(ReducerControlPointValueUpdateGatewayTest, MergedWritesOfABatchGoDownAsOneInTheOrderWritten) {
  struct Row {
    const char* name;
    std::function<void(ReducerControlPointValueUpdateGateway&)> batch;
    Strings sent;
  };
  RecordingSubscriber s(nullptr);
  // Every row runs with the test's list kinds and with plain lists, which are walked
  // by index rather than through iterators.
  bool plain = false;
  // The flag plain is captured by reference, so the loop at the end of the test can change it
  // between passes over the same rows.
  auto set = [&](ReducerControlPointValueUpdateGateway& r, Addresses a, Values v, int32_t flags = 0) {
    if (!plain) {
      EXPECT_EQ(r.SetControlPointValues(a, v, &s, flags), 0);
      return;
    }
    // These lists are gone when the lambda returns, while a merged write goes down only later. The
    // reducer must therefore keep copies and not pointers to the caller's sets.
    ListAddressSet addresses;
    ListValueSet values;
    ASSERT_EQ(addresses.GetAddresses().AddTailRange(a.GetAddresses()), 0);
    ASSERT_EQ(values.GetValues().AddTailRange(v.GetValues()), 0);
    EXPECT_EQ(r.SetControlPointValues(addresses, values, &s, flags), 0);
  };
  // One address more than a merged write may hold. The run starts at L20 so that it shares no
  // address with the L1 held before it; otherwise the repeated address alone would explain why the
  // two are not joined.
  LevelRun many(int(ReducerControlPointValueUpdateGateway::kMaxMergedAddresses) + 1, 20);
  ListValueSet manyValues;
  // There is one value for each address, so the size is the only reason why this write is not
  // merged.
  for (uint32_t i = 0; i < many.GetSize(); ++i) (void)manyValues.GetValues().AppendItem(F(0.5f));
  const std::string manyText = [&] {
    std::string text = "Set:";
    for (uint32_t i = 0; i < many.GetSize(); ++i) text += (i > 0 ? ",L" : "L") + std::to_string(20 + i) + "=0.50";
    return text;
  }();
  // Worked through for the repeated address: L1 and L2 are held, then L1 comes again with 0.40.
  // Joining would put L1 into one request twice, so L1=0.10 and L2=0.20 are sent and the new value
  // starts the next held write.
  const Row rows[] = {
      {"WritesJoinInOrder",
       [&](auto& r) {
         set(r, {L(3)}, {F(0.3f)});
         set(r, {L(1), L(2)}, {F(0.1f), F(0.2f)});
         // An inner batch neither sends nor separates what is held, so L9 joins the writes made
         // before it.
         r.BeginBatch("inner");
         set(r, {L(9)}, {F(0.9f)});
         EXPECT_EQ(r.EndBatch(), 0);
       },
       {"Set:L3=0.30,L1=0.10,L2=0.20,L9=0.90"}},
      {"AnAddressWrittenAgainSendsTheHeldFirst",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         set(r, {L(2)}, {F(0.2f)});
         set(r, {L(1)}, {F(0.4f)});
       },
       {"Set:L1=0.10,L2=0.20", "Set:L1=0.40"}},
      {"OtherFlagsSendTheHeldFirst",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         set(r, {L(2)}, {F(0.2f)}, 3);
         set(r, {L(3)}, {F(0.3f)}, 3);
       },
       {"Set:L1=0.10", "Set:L2=0.20,L3=0.30/3"}},
      {"ALargeWritePassesAfterTheHeld",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         EXPECT_EQ(r.SetControlPointValues(many, manyValues, &s, 0), 0);
       },
       {"Set:L1=0.10", manyText}},
      {"AShortValueListPassesAsItIs",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         set(r, {L(2), L(3)}, {F(0.2f)});
       },
       {"Set:L1=0.10", "Set:L2=0.20,L3=0.20"}},  // the last value repeats: passed as it is
      {"AValueListLongerThanItsAddressesPassesAsItIs",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         set(r, {L(2)}, {F(0.2f), F(0.3f)});
         set(r, {L(4)}, {F(0.4f)});
       },
       {"Set:L1=0.10", "Set:L2=0.20", "Set:L4=0.40"}},
      {"OtherRequestsGoAfterTheHeld",
       [&](auto& r) {
         set(r, {L(1)}, {F(0.1f)});
         // Adjusting changes a value that the held write has yet to set. If it went first, the
         // write would then overwrite its result.
         EXPECT_EQ(r.AdjustControlPointValues(Addresses{L(1)}, Values{F(0.2f)}, nullptr, nullptr, &s), 0);
         set(r, {L(2)}, {F(0.2f)});
         EXPECT_EQ(r.RequestKeyedValues("k", AddressRef({L(2)}), 0, &s), 0);
         set(r, {L(3)}, {F(0.3f)});
         EXPECT_EQ(r.CancelKeyedValues("k", &s), 0);
         set(r, {L(4)}, {F(0.4f)});
         EXPECT_EQ(r.SendMessageToServer(GetMessageFromPool(MakeTypeCode("test")), nullptr), 0);
         set(r, {L(5)}, {F(0.5f)});
         // Removing all subscriptions drops held subscription changes but not held writes, so L5
         // still goes down.
         EXPECT_EQ(r.RemoveAllMixerSubscriptions(nullptr), 0);
       },
       {"Set:L1=0.10", "Adjust:L1=0.20", "Set:L2=0.20", "Request:L2", "Set:L3=0.30", "Cancel:", "Set:L4=0.40",
        "Send:", "Set:L5=0.50", "RemoveAll:"}},
      {"HeldWritesGoBeforeTheNetChangesAndCopies",
       [&](auto& r) {
         // The write is made last and still goes first at the end of the batch, ahead of the
         // addition and the copy.
         EXPECT_EQ(r.AddMixerSubscription(Addresses{L(7)}, &s), 0);
         EXPECT_EQ(r.CopyControlPointValues(AddressRef({L(7)}), AddressRef({L(8)})), 0);
         set(r, {L(1)}, {F(0.1f)});
       },
       {"Set:L1=0.10", "Add:L7", "CopyFrom:L7", "CopyTo:L8"}},
  };
  reducer.SetWriteMergingEnabled(true);
  for (const bool plainLists : {false, true}) {
    plain = plainLists;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (plain ? " (plain lists)" : ""));
      target.Clear();
      reducer.BeginBatch("outer");
      row.batch(reducer);
      EXPECT_EQ(reducer.EndBatch(), 0);
      EXPECT_EQ(Writes(target), row.sent);
      // Nothing may stay behind after the outermost end, or it would leak into the next row and go
      // down at some later batch.
      EXPECT_EQ(reducer.GetNumHeldWrites(), 0u);
    }
  }
}

// Three conditions make a write pass at once although merging is on: a predicate that says no, no
// open batch, and a target that is not connected.
TEST_F(ReducerControlPointValueUpdateGatewayTest, MergingWritesPassAtOnceOutsideABatchOrWhileNotConnected) {
  RecordingSubscriber first(nullptr);
  // While the gateway below may not hold (its link is busy), the held ones go first and
  // each write passes as it is.
  bool mayHold = true;
  // The lambda reads the local variable through a reference, so changing it below affects the next
  // write without setting up merging again.
  reducer.SetWriteMergingEnabled(true, [&mayHold] { return mayHold; });
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.SetControlPointValues(Addresses{L(1)}, Values{F(0.1f)}, &first, 0), 0);
  mayHold = false;
  ASSERT_EQ(reducer.SetControlPointValues(Addresses{L(2)}, Values{F(0.2f)}, &first, 0), 0);
  // L1 was held and L2 may not be. L1 goes first to keep the order, and the two arrive as separate
  // calls and not as one joined write.
  EXPECT_EQ(Writes(target), (Strings{"Set:L1=0.10", "Set:L2=0.20"}));
  EXPECT_EQ(target.calls[1].subscriber, &first);
  ASSERT_EQ(reducer.EndBatch(), 0);
  // Both writes have already gone, so ending the batch adds no call.
  EXPECT_EQ(target.calls.size(), 2u);
  target.Clear();

  RecordingSubscriber s(nullptr);
  reducer.SetWriteMergingEnabled(true);
  ASSERT_EQ(reducer.SetControlPointValues(Addresses{L(1)}, Values{F(0.1f)}, &s, 0), 0);
  ASSERT_EQ(Writes(target), Strings{"Set:L1=0.10"});
  EXPECT_EQ(target.calls[0].subscriber, &s);  // a write alone keeps its origin

  // Not connected: the write meets the target's answer at once, as without merging.
  target.Clear();
  target.connected = false;
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.SetControlPointValues(Addresses{L(2)}, Values{F(0.2f)}, &s, 0), 0);
  // The write arrives while the batch is still open. Holding it would have reported success before
  // the target had a chance to answer.
  EXPECT_EQ(Writes(target), Strings{"Set:L2=0.20"});
  EXPECT_EQ(reducer.GetNumHeldWrites(), 0u);
  ASSERT_EQ(reducer.EndBatch(), 0);
}

// The lists are joined in the order of the calls, so each source keeps the same position as its
// destination: L1 with L11, L2 with L12, L3 with L13. Sorting or dropping entries in only one of
// the two lists would break these pairs.
TEST_F(ReducerControlPointValueUpdateGatewayTest, CopiesOfOneBatchBecomeOneMergedRequest) {
  const ControlPointAddressSetRef source1 = AddressRef({L(1)});
  const ControlPointAddressSetRef source2 = AddressRef({L(2), L(3)});
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.CopyControlPointValues(source1, AddressRef({L(11)})), 0);
  ASSERT_EQ(reducer.CopyControlPointValues(source2, AddressRef({L(12), L(13)})), 0);
  EXPECT_TRUE(target.calls.empty());
  ASSERT_EQ(reducer.EndBatch(), 0);
  ASSERT_EQ(target.Ops(), (Strings{"CopyFrom", "CopyTo"}));
  EXPECT_EQ(target.calls[0].addresses, (Strings{"L1", "L2", "L3"}));
  EXPECT_EQ(target.calls[1].addresses, (Strings{"L11", "L12", "L13"}));
  // The callers' sets are theirs: merging never grows them.
  EXPECT_EQ(source1->GetSize(), 1u);
  EXPECT_EQ(source2->GetSize(), 2u);

  // One copy in a batch goes down with the caller's own set; outside a batch at once.
  target.Clear();
  // With a single copy there is nothing to join, and the request holds just the one address that
  // was passed in.
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.CopyControlPointValues(source1, AddressRef({L(11)})), 0);
  ASSERT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(target.calls[0].addresses, Strings{"L1"});
  target.Clear();
  ASSERT_EQ(reducer.CopyControlPointValues(source2, AddressRef({L(12), L(13)})), 0);
  EXPECT_EQ(target.Ops(), (Strings{"CopyFrom", "CopyTo"}));
}

TEST_F(ReducerControlPointValueUpdateGatewayTest, SingleAddressCopiesMergeWithoutTouchingTheCallersLists) {
  // One held address followed by a list is where an in-place merge would prepend into
  // the caller's list.
  const ControlPointAddressSetRef list = AddressRef({L(2), L(3)});
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(11)})), 0);
  // The same object serves as source and destination, so growth caused by joining either side
  // would show up in its size below.
  ASSERT_EQ(reducer.CopyControlPointValues(list, list), 0);
  ASSERT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(target.calls[0].addresses, (Strings{"L1", "L2", "L3"}));
  EXPECT_EQ(list->GetSize(), 2u);
}

// The removal is not held back. Once it succeeds, the addition of L1 made before it is void, so
// the end of the batch sends nothing more.
TEST_F(ReducerControlPointValueUpdateGatewayTest, RemoveAllPassesDownAndDropsHeldChangesOnSuccess) {
  reducer.BeginBatch(nullptr);
  ASSERT_EQ(reducer.AddMixerSubscription(Addresses{L(1)}, nullptr), 0);
  ASSERT_EQ(reducer.RemoveAllMixerSubscriptions(nullptr), 0);
  EXPECT_EQ(target.Ops(), Strings{"RemoveAll"});
  ASSERT_EQ(reducer.EndBatch(), 0);
  EXPECT_EQ(target.Ops(), Strings{"RemoveAll"});
}

// The reducer sends nothing per subscriber, so a request meant for one of them removes the
// subscriptions of all. It still succeeds, but leaves exactly one warning in the log.
TEST_F(ReducerControlPointValueUpdateGatewayTest, RemoveAllForOneSubscriberWarns) {
  RecordingSubscriber s(nullptr);
  msgkit_test::LogCapture log(kLogWarning);
  ASSERT_EQ(reducer.RemoveAllMixerSubscriptions(&s), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("could be a problem..."), std::string::npos);
}

TEST_F(ReducerControlPointValueUpdateGatewayTest, WhatComesUpGoesToTheUpstream) {
  RecordingGateway upstream;
  // This call must be harmless and must leave no trace: the upstream is set only afterwards, and
  // its record below begins with BeginIncoming.
  reducer.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.1f)});  // no upstream: dropped
  reducer.SetUpstreamGateway(upstream.AsRef());
  reducer.BeginIncomingBatch();
  reducer.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.1f)});
  reducer.DeliverKeyedValues("k", AddressRef({L(1)}), ControlPointValueSetRef());
  reducer.EndIncomingBatch();
  reducer.GatewayConnected();
  reducer.GatewayDisconnected();
  EXPECT_EQ(upstream.Ops(),
            (Strings{"BeginIncoming", "Deliver", "DeliverKeyed", "EndIncoming", "Connected", "Disconnected"}));
  EXPECT_EQ(upstream.calls[1].values, Strings{"0.10"});
  // What came from below must not be sent back down.
  EXPECT_TRUE(target.calls.empty());
}

// A gateway that answers the two queries by asking the reducer above it, as a network
// gateway under a reducer would: the reducer must not ask back.
class AskingUpGateway : public RecordingGateway {
 public:
  // Filled in after both objects exist, since each refers to the other. The two overrides use it
  // without a check, so it has to be set before the first query.
  IControlPointValueUpdateGateway* above = nullptr;
  [[nodiscard]] bool IsEchoingLocalChange() const override { return above->IsEchoingLocalChange(); }
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& a) const override {
    return above->GetCachedValue(a);
  }
};

// If the reducer passed these queries down, the gateway below would ask it again and the two would
// call each other without end. Fixed answers of false and null break the circle.
TEST(ReducerControlPointValueUpdateGatewayQueryTest, CacheAndEchoQueriesAnswerFalseAndNull) {
  AskingUpGateway below;
  ReducerControlPointValueUpdateGateway reducer;
  reducer.SetTargetGateway(below.AsRef());
  below.above = &reducer;
  EXPECT_FALSE(reducer.IsEchoingLocalChange());
  EXPECT_EQ(reducer.GetCachedValue(L(1)), nullptr);
}

// Basic over reducer over a recording network side, wired as a complete chain is.
TEST(ReducerControlPointValueUpdateGatewayChainTest, ReconnectionResubscribesInOneCompactRequest) {
  RecordingGateway network;
  // Starting without a connection means that the first subscriptions are only remembered by basic
  // and not sent.
  network.connected = false;
  ReducerControlPointValueUpdateGateway reducer;
  BasicControlPointValueUpdateGateway basic(nullptr, ControlPointValueUpdateGatewayRef());
  // The gateways are local variables that point at each other, so the references do not count. A
  // counting one could try to free an object that lives on the stack.
  basic.SetTargetGateway(ControlPointValueUpdateGatewayRef(&reducer, false));
  reducer.SetTargetGateway(network.AsRef());
  reducer.SetUpstreamGateway(ControlPointValueUpdateGatewayRef(&basic, false));

  // Declared last, so that the subscribers leave before the gateways are destroyed.
  RecordingSubscriber a(&basic), b(&basic);
  ASSERT_EQ(basic.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &a), 0);
  ASSERT_EQ(basic.AddMixerSubscription(Addresses{L(3), L(4)}, &b), 0);
  EXPECT_TRUE(network.calls.empty());

  network.connected = true;
  // The news enters at the reducer and is relayed to basic, which then asks for everything its
  // subscribers want.
  reducer.GatewayConnected();
  EXPECT_TRUE(basic.IsConnected());
  ASSERT_EQ(network.CallsOf("Add").size(), 1u);
  // L3 is wanted by both subscribers but is requested once: 1, 2, 3 together with 3, 4 makes four
  // addresses.
  EXPECT_EQ(network.CallsOf("Add")[0].addresses.size(), 4u);
  EXPECT_TRUE(network.CallsOf("BeginBatch").empty());  // the reducer keeps batches to itself

  // A widget rebuilding inside one batch costs only the difference.
  network.Clear();
  // Giving up everything would remove L1 and L2, while L3 stays because b still wants it. Adding
  // L1 and L2 again cancels those removals, so L5 is all that is left to send.
  basic.BeginBatch("rebuild");
  ASSERT_EQ(basic.RemoveAllMixerSubscriptions(&a), 0);
  ASSERT_EQ(basic.AddMixerSubscription(Addresses{L(1), L(2), L(5)}, &a), 0);
  ASSERT_EQ(basic.EndBatch(), 0);
  EXPECT_EQ(network.Ops(), Strings{"Add"});
  EXPECT_EQ(network.calls[0].addresses, Strings{"L5"});

  // A burst from below reaches the widgets through the reducer.
  reducer.BeginIncomingBatch();
  reducer.DeliverValueUpdates(Addresses{L(5)}, Values{F(0.5f)});
  // The value is held until the burst ends. The check for an empty list comes first because back()
  // must not be called on one.
  EXPECT_TRUE(a.events.empty() || a.events.back() != "L5=0.50");
  reducer.EndIncomingBatch();
  EXPECT_EQ(a.events.back(), "L5=0.50");
}

}  // namespace
}  // namespace msgkit
