// FrameValueRequestTableTest.cpp — value requests to the frame: ids, keyed completion, cancel, limits and time-outs.
#include "ravozo/FrameValueRequestTable.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ValueTestSupport.h"
#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace msgkit::testkit {
namespace {

using namespace component;

// Drives the request table through a fake frame and checks which requests are sent, when a key's
// answer is delivered and which ids are given up. Send hands a request to the table, which passes
// it to RecordingActions; the test then plays the frame by calling DeliverRequestedValues with the
// id it expects. Ids count up from 0 in each test, so they follow from the order of the Send
// calls. A key is delivered once, after all its requests have been answered. Time moves only
// through the microsecond values the tests pass in.
A FramePoint(int16_t channel) { return Make({kInput, kLevel, channel}); }
// These addresses are the ones LabelFilter accepts, so the table serves them from MapValueFilter
// instead of waiting for the frame.
A Local(int16_t n) { return Make({kSystem, kLabel, n}); }

ControlPointAddressSetRef SetOf(std::initializer_list<A> addresses) {
  Ref<ListAddressSet> set(NewObject<ListAddressSet>());
  for (const A& a : addresses) EXPECT_EQ(set->GetAddresses().AppendItem(a), 0);
  return ControlPointAddressSetRef(set);
}

// The frame's answer: one reply per address with its value.
ReceivingValuesRecordRef Answer(std::initializer_list<std::pair<A, int32_t>> pairs) {
  ReceivingValuesRecordRef record(NewObject<ReceivingValuesRecord>());
  // Each address goes in as its own one-address block with a count of 1, which keeps the addresses
  // and values paired in the order listed.
  for (const auto& [address, value] : pairs) EXPECT_EQ(record->AddValues(BlockAddressSet(address), Int(value), 1), 0);
  return record;
}

struct SentRequest {
  uint8_t target;
  uint16_t id;
  uint8_t flags;
  std::vector<A> addresses;
};
// Holds copies, so a test can compare a delivery after the table has dropped the request behind
// it.
struct Delivery {
  std::string key;
  std::vector<A> addresses;
  std::vector<ControlPointValue> values;
};

class RecordingActions : public IFrameValueRequestActions {
 public:
  int32_t SendValueRequestCommand(uint8_t target, const ControlPointAddressSetRef& addresses, uint16_t requestId,
                                  uint8_t flags) override {
    // Fails before recording, so `sent` lists only requests that were accepted.
    if (failSends) return -1;
    sent.push_back({target, requestId, flags, addresses ? Addresses(*addresses) : std::vector<A>{}});
    return 0;
  }
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef& values) override {
    deliveries.push_back({key.Cstr(), Addresses(*addresses), Values(*values)});
    // Runs after the delivery is recorded and while the table is still inside its own delivery
    // call, which lets a test call back into the table from there.
    if (onDeliver) onDeliver();
  }
  // Collects ids given up before their answer was complete; tests compare this list to see that
  // answered ids are not in it.
  void ForgetRequestId(uint16_t requestId) override { forgotten.push_back(requestId); }

  bool failSends = false;
  std::function<void()> onDeliver;
  std::vector<SentRequest> sent;
  std::vector<Delivery> deliveries;
  std::vector<uint16_t> forgotten;
};

// Serves the System Label points; values from a map, none for the others.
class LabelFilter : public IAddressFilter {
 public:
  bool AcceptsAddress(const ControlPointAddress& address) const override {
    return address.GetComponent(0) == kSystem && address.GetComponent(1) == kLabel;
  }
};
class MapValueFilter : public IValueFilter {
 public:
  const ControlPointValue* FilterValue(const ControlPointAddress& address) override {
    const auto it = values.find(address);
    // Points into the map, so the result stays valid while that entry exists. Null means no value,
    // which the table delivers as an empty ControlPointValue.
    return it == values.end() ? nullptr : &it->second;
  }
  std::map<ControlPointAddress, ControlPointValue> values;
};

// The table is the last member because it is built from the actions, the address filter and the
// value filter, which must exist before it and outlive it.
class FrameValueRequestTableTest : public ::testing::Test {
 protected:
  FrameValueRequestTableTest()
      : addressFilter_(NewObject<LabelFilter>()), table(actions, addressFilter_.GetItem(), &values) {}

  [[nodiscard]] int32_t Send(uint8_t target, const char* key, std::initializer_list<A> addresses,
                             uint64_t nowMicros = 0) {
    // The fixed 0 is the flags argument. Tests that don't deal with time-outs leave the clock at
    // 0.
    return table.SendValueRequest(target, key, SetOf(addresses), 0, nowMicros);
  }

  RecordingActions actions;
  MapValueFilter values;
  AddressFilterRef addressFilter_;
  FrameValueRequestTable table;
};

TEST_F(FrameValueRequestTableTest, KeySplitOverTwoTargetsIsAnsweredOnceAfterTheLastAnswer) {
  ASSERT_EQ(Send(3, "k", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(7, "k", {FramePoint(2)}), 0);
  ASSERT_EQ(actions.sent.size(), 2u);
  EXPECT_EQ(actions.sent[0].target, 3);
  EXPECT_EQ(actions.sent[0].id, 0);
  EXPECT_EQ(actions.sent[1].target, 7);
  EXPECT_EQ(actions.sent[1].id, 1);

  // The second request is answered first, so the order checked below cannot come from the order of
  // arrival.
  table.DeliverRequestedValues(1, Answer({{FramePoint(2), 20}}));
  EXPECT_TRUE(actions.deliveries.empty());
  EXPECT_EQ(table.GetNumPendingRequests(), 2u);

  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 10}}));
  ASSERT_EQ(actions.deliveries.size(), 1u);
  EXPECT_EQ(actions.deliveries[0].key, "k");
  // Records in request order: the table keeps the order the requests were sent in.
  EXPECT_EQ(actions.deliveries[0].addresses, (std::vector<A>{FramePoint(1), FramePoint(2)}));
  EXPECT_EQ(actions.deliveries[0].values, (std::vector<ControlPointValue>{Int(10), Int(20)}));
  EXPECT_EQ(table.GetNumPendingRequests(), 0u);
  EXPECT_TRUE(actions.forgotten.empty());  // both had answered

  // A late duplicate for a finished id changes nothing.
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 11}}));
  EXPECT_EQ(actions.deliveries.size(), 1u);
}

TEST_F(FrameValueRequestTableTest, LocalAndFrameAddressesGiveOneCombinedAnswer) {
  values.values[Local(1)] = Int(42);
  // Local(2) is left without a value on purpose: it must still appear in the answer so that
  // addresses and values stay the same length.
  ASSERT_EQ(Send(56, "mix", {FramePoint(4), Local(1), Local(2)}), 0);
  table.DeliverRequestedValues(0, Answer({{FramePoint(4), 9}}));
  ASSERT_EQ(actions.deliveries.size(), 1u);
  // The frame's part first, then the locally served addresses; Local(2) has no value.
  EXPECT_EQ(actions.deliveries[0].addresses, (std::vector<A>{FramePoint(4), Local(1), Local(2)}));
  EXPECT_EQ(actions.deliveries[0].values, (std::vector<ControlPointValue>{Int(9), Int(42), ControlPointValue()}));
}

TEST_F(FrameValueRequestTableTest, KeysCompleteIndependently) {
  ASSERT_EQ(Send(1, "a", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(1, "b", {FramePoint(2)}), 0);
  ASSERT_EQ(Send(2, "a", {FramePoint(3)}), 0);
  // Ids 0 and 2 belong to "a" and id 1 to "b", so "b" can finish while "a" has both its requests
  // open.
  table.DeliverRequestedValues(1, Answer({{FramePoint(2), 2}}));
  ASSERT_EQ(actions.deliveries.size(), 1u);
  EXPECT_EQ(actions.deliveries[0].key, "b");
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 1}}));
  EXPECT_EQ(actions.deliveries.size(), 1u);  // "a" still waits for id 2
  table.DeliverRequestedValues(2, Answer({{FramePoint(3), 3}}));
  ASSERT_EQ(actions.deliveries.size(), 2u);
  EXPECT_EQ(actions.deliveries[1].key, "a");
  EXPECT_EQ(actions.deliveries[1].values, (std::vector<ControlPointValue>{Int(1), Int(3)}));
}

TEST_F(FrameValueRequestTableTest, KeysAreComparedExactly) {
  ASSERT_EQ(Send(1, "key", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(1, "Key", {FramePoint(2)}), 0);
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 1}}));
  ASSERT_EQ(actions.deliveries.size(), 1u);
  EXPECT_EQ(actions.deliveries[0].addresses, std::vector<A>{FramePoint(1)});
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
}

TEST_F(FrameValueRequestTableTest, UnknownIdOrMissingRecordDeliversNothing) {
  ASSERT_EQ(Send(1, "k", {FramePoint(1)}), 0);
  table.DeliverRequestedValues(5, Answer({{FramePoint(1), 1}}));
  // Id 0 is pending, but an empty record does not count as its answer, so the request goes on
  // waiting.
  table.DeliverRequestedValues(0, ReceivingValuesRecordRef());
  EXPECT_TRUE(actions.deliveries.empty());
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
}

TEST_F(FrameValueRequestTableTest, RequestIdsWrapAfter14Bits) {
  // Ids have 14 bits and run from 0 to 16383. Starting at 16382, four requests take 16382, 16383,
  // 0 and 1.
  table.SetNextRequestId(16382);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Send(1, "k", {FramePoint(int16_t(i))}), 0);
  std::vector<uint16_t> ids;
  for (const SentRequest& s : actions.sent) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{16382, 16383, 0, 1}));
}

TEST_F(FrameValueRequestTableTest, FailedSendKeepsNothingAndDoesNotUseTheId) {
  actions.failSends = true;
  EXPECT_EQ(Send(1, "k", {FramePoint(1)}), -1);
  EXPECT_EQ(table.GetNumPendingRequests(), 0u);
  // The id advances only after a successful send, so the retry below goes out with id 0 again.
  EXPECT_EQ(table.GetNextRequestId(), 0);
  actions.failSends = false;
  ASSERT_EQ(Send(1, "k", {FramePoint(1)}), 0);
  EXPECT_EQ(actions.sent.back().id, 0);
}

TEST_F(FrameValueRequestTableTest, CancelRemovesEveryRequestOfTheKeyOnly) {
  ASSERT_EQ(Send(1, "a", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(2, "b", {FramePoint(2)}), 0);
  ASSERT_EQ(Send(3, "a", {FramePoint(3)}), 0);
  // Answers one of the two "a" requests, so the cancel has to deal with an answered request and an
  // open one under the same key.
  table.DeliverRequestedValues(2, Answer({{FramePoint(3), 3}}));

  EXPECT_EQ(table.CancelKeyedValues("a"), 0);
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
  EXPECT_TRUE(table.GetRequest(1));
  // Only the unanswered request can still have a partial answer at the gateway.
  EXPECT_EQ(actions.forgotten, std::vector<uint16_t>{0});
  // The first cancel removed everything under "a", so a second one finds nothing and returns -1,
  // as for a key that was never used.
  EXPECT_EQ(table.CancelKeyedValues("a"), -1);
  EXPECT_EQ(table.CancelKeyedValues("nobody"), -1);

  // The frame's late answer for a cancelled key reaches nobody.
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 1}}));
  EXPECT_TRUE(actions.deliveries.empty());
}

TEST_F(FrameValueRequestTableTest, RequestMadeFromInsideTheDeliveryStaysPending) {
  ASSERT_EQ(Send(1, "poll", {FramePoint(1)}), 0);
  // Sends a new request under the very key being delivered. The finished request must be off the
  // table by then; if the key were cleared after the delivery, the new request, id 1, would go
  // with it.
  actions.onDeliver = [this] { ASSERT_EQ(Send(1, "poll", {FramePoint(1)}), 0); };
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 1}}));
  // Without this the second delivery below would send a third request.
  actions.onDeliver = nullptr;
  ASSERT_EQ(actions.deliveries.size(), 1u);
  ASSERT_EQ(table.GetNumPendingRequests(), 1u);
  EXPECT_TRUE(table.GetRequest(1));
  table.DeliverRequestedValues(1, Answer({{FramePoint(1), 2}}));
  ASSERT_EQ(actions.deliveries.size(), 2u);
  EXPECT_EQ(actions.deliveries[1].values, std::vector<ControlPointValue>{Int(2)});
}

TEST_F(FrameValueRequestTableTest, AnswerThatCannotBeAssembledStillEndsTheKey) {
  ASSERT_EQ(Send(1, "k", {FramePoint(1)}), 0);
  // Built before the failure is armed, so that building the record does not use it up.
  const ReceivingValuesRecordRef record = Answer({{FramePoint(1), 1}});
  msgkit_test::LogCapture log;
  {
    // The guard lives only in this block, so the injected allocation failure is over before the
    // checks below run.
    msgkit_test::FailureGuard failNext(1);
    table.DeliverRequestedValues(0, record);
  }
  // The answer is lost, but the key must not stay pending: all its requests have been answered, so
  // nothing further would arrive to finish it.
  EXPECT_TRUE(actions.deliveries.empty());
  EXPECT_EQ(table.GetNumPendingRequests(), 0u);
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(FrameValueRequestTableTest, PendingRequestsAreCapped) {
  table.SetMaxPendingRequests(2);
  ASSERT_EQ(Send(1, "a", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(1, "b", {FramePoint(2)}), 0);
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(Send(1, "c", {FramePoint(3)}), -1);
  EXPECT_EQ(actions.sent.size(), 2u);  // nothing reached the frame
  EXPECT_EQ(log.lines.size(), 1u);
  // Cancelling frees one of the two places, after which the request refused above is accepted.
  EXPECT_EQ(table.CancelKeyedValues("a"), 0);
  EXPECT_EQ(Send(1, "c", {FramePoint(3)}), 0);

  struct Clamp {
    uint32_t asked;
    uint32_t kept;
  };
  // The limit is kept between 1 and 16384, the number of distinct 14-bit ids: 0 becomes 1 and
  // 100000 becomes 16384.
  const Clamp kClamps[] = {{0, 1}, {1, 1}, {16384, 16384}, {100000, 16384}};
  for (const Clamp& c : kClamps) {
    SCOPED_TRACE(c.asked);
    table.SetMaxPendingRequests(c.asked);
    EXPECT_EQ(table.GetMaxPendingRequests(), c.kept);
  }
}

TEST_F(FrameValueRequestTableTest, ReusedIdReplacesTheOldRequestAndDropsItsPartialAnswer) {
  table.SetMaxPendingRequests(FrameValueRequestTable::kRequestIdCount);
  ASSERT_EQ(Send(1, "old", {FramePoint(1)}), 0);
  table.SetNextRequestId(0);  // as after 16384 further requests
  ASSERT_EQ(Send(1, "new", {FramePoint(2)}), 0);
  // Id 0 was still open for "old". Its partial answer has to be dropped, or values meant for "old"
  // could end up in the answer to "new".
  EXPECT_EQ(actions.forgotten, std::vector<uint16_t>{0});
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
  table.DeliverRequestedValues(0, Answer({{FramePoint(2), 2}}));
  ASSERT_EQ(actions.deliveries.size(), 1u);
  EXPECT_EQ(actions.deliveries[0].key, "new");
  // The replaced request no longer exists under its key, so there is nothing left to cancel.
  EXPECT_EQ(table.CancelKeyedValues("old"), -1);
}

TEST_F(FrameValueRequestTableTest, StaleRequestTimesOutAndCancelsItsKey) {
  constexpr uint64_t kTimeout = FrameValueRequestTable::kDefaultRequestTimeoutMicros;
  EXPECT_EQ(table.NextPulseTime(0), FrameValueRequestTable::kNeverMicros);
  // Ids 0 and 1 share the key "slow" and fall due at 1000 + kTimeout; id 2 under "later" falls due
  // 4000 microseconds after them.
  ASSERT_EQ(Send(1, "slow", {FramePoint(1)}, 1000), 0);
  ASSERT_EQ(Send(2, "slow", {FramePoint(2)}, 1000), 0);
  ASSERT_EQ(Send(1, "later", {FramePoint(3)}, 5000), 0);
  table.DeliverRequestedValues(0, Answer({{FramePoint(1), 1}}));  // half of "slow" answered
  EXPECT_EQ(table.NextPulseTime(1000), 1000 + kTimeout);

  // One microsecond before the deadline nothing expires, not even the half-answered key.
  table.OnPulse(1000 + kTimeout - 1);
  EXPECT_EQ(table.GetNumPendingRequests(), 3u);

  msgkit_test::LogCapture log(kLogWarning);
  // A request expires at exactly its deadline. Both "slow" requests go together, since the key can
  // no longer be completed, but only id 1 is forgotten because id 0 had answered. One warning
  // covers the whole key.
  table.OnPulse(1000 + kTimeout);
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
  EXPECT_TRUE(table.GetRequest(2));
  EXPECT_EQ(actions.forgotten, std::vector<uint16_t>{1});
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(table.NextPulseTime(1000 + kTimeout), 5000 + kTimeout);

  // Its answer arriving after all delivers nothing.
  table.DeliverRequestedValues(1, Answer({{FramePoint(2), 2}}));
  EXPECT_TRUE(actions.deliveries.empty());
}

TEST_F(FrameValueRequestTableTest, TimeOutIsSettableAndCanBeTurnedOff) {
  ASSERT_EQ(Send(1, "k", {FramePoint(1)}, 0), 0);
  table.SetRequestTimeoutMicros(10);
  // The new time-out applies to the request already pending: sent at 0 with a time-out of 10, it
  // is due at 10.
  EXPECT_EQ(table.NextPulseTime(0), 10u);
  table.SetRequestTimeoutMicros(0);
  EXPECT_EQ(table.NextPulseTime(0), FrameValueRequestTable::kNeverMicros);
  // With the time-out at 0, even the latest possible time removes nothing.
  table.OnPulse(UINT64_MAX);
  EXPECT_EQ(table.GetNumPendingRequests(), 1u);
  // A time-out that would pass the end of the clock never fires.
  table.SetRequestTimeoutMicros(UINT64_MAX);
  EXPECT_EQ(table.NextPulseTime(0), FrameValueRequestTable::kNeverMicros);
}

TEST_F(FrameValueRequestTableTest, ClearForgetsUnansweredIds) {
  ASSERT_EQ(Send(1, "a", {FramePoint(1)}), 0);
  ASSERT_EQ(Send(1, "a", {FramePoint(2)}), 0);
  // Id 1 is answered while id 0 stays open, so clearing the table removes both requests but
  // forgets only id 0.
  table.DeliverRequestedValues(1, Answer({{FramePoint(2), 2}}));
  table.Clear();
  EXPECT_EQ(table.GetNumPendingRequests(), 0u);
  EXPECT_EQ(actions.forgotten, std::vector<uint16_t>{0});
}

}  // namespace
}  // namespace msgkit::testkit
