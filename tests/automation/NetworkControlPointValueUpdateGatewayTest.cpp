// NetworkControlPointValueUpdateGatewayTest.cpp — the client side of the mixer protocol against a recording transmitter.
#include "automation/NetworkControlPointValueUpdateGateway.h"

#include "automation/GatewayTestSupport.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "support/LogCapture.h"
#include "util/OrvUtilityFunctions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::AddressRef;
using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::LevelRun;
using gwtest::RecordingGateway;
using gwtest::RecordingTransmitter;
using gwtest::Values;
using Strings = std::vector<std::string>;

// The value 0.25 for each of n addresses.
class QuarterValues : public ListValueSet {
 public:
  explicit QuarterValues(int n) {
    for (int i = 0; i < n; ++i) (void)GetValues().AppendItem(F(0.25f));
  }
};

// Builds the comma-separated run that Describe prints after "a=", so LevelNames(100, 3) gives
// "L100,L101,L102". There are no spaces, and an n of 0 gives an empty string.
std::string LevelNames(int first, int n) {
  std::string out;
  for (int i = first; i < first + n; ++i) out += (i > first ? ",L" : "L") + std::to_string(i);
  return out;
}

// A network gateway on connection 0 with the mixer's limit of 100 addresses, connected,
// under a recording gateway above.
class NetworkGatewayTest : public ::testing::Test {
 protected:
  // Connecting is itself reported to the gateway above, so that record is cleared here and each
  // test sees only the calls it caused.
  explicit NetworkGatewayTest(uint32_t limit = 100) : network_(&wire_, above_.AsRef(), 0, limit) {
    network_.NetworkConnected(0);
    above_.Clear();
  }
  // Decodes everything kept so far anew on each call and returns a copy, so an index into one
  // result says nothing about messages sent after it.
  Strings Sent() const { return wire_.Described(); }

  // The wire and the gateway above are declared before the network gateway because it is
  // constructed with pointers to both. Members are destroyed in reverse order, so both also
  // outlive it.
  RecordingTransmitter wire_;
  RecordingGateway above_;
  NetworkControlPointValueUpdateGateway network_;
};

// With a ready transmitter and nothing held back, a small write goes out within the call itself,
// without any GeneratePendingData. Flags of 0 are expressed by leaving the field out, not by
// sending a zero.
TEST_F(NetworkGatewayTest, SendsSmallWriteAtOnceWithoutFlagsWhenReady) {
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), 0);
  EXPECT_EQ(Sent(), Strings{"ovt4 a=L1 v=0.50"});
  EXPECT_FALSE(wire_.sent[0]->HasField("flags"));
  EXPECT_EQ(wire_.connections, std::vector<int32_t>{0});

  // "a" is an archive: a sub-message named by the set's kind holding the flattened set
  // in "cpas". Input Level 1 flattens as count 1, header (width 1, 3 components), then
  // each component plus 128.
  MessageRef archive;
  // This has to be an ASSERT, since the archive is dereferenced a few lines further on.
  ASSERT_EQ(wire_.sent[0]->ReadMessage("a", 0, archive), 0);
  const void* data = nullptr;
  uint32_t numBytes = 0;
  ASSERT_EQ(archive->LocateItemData("cpas", kRawTypeCode, 0, data, &numBytes), 0);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The count is little-endian. In the header byte 0x13 the upper half is the width 1 and the
  // lower half the 3 components. Taking 128 off the last three bytes gives the components -114,
  // -94 and 1, the last being the level number.
  const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x13, 14, 34, 129};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + numBytes), expected);
}

// While the transmitter is busy, held values are kept per address: the later 0.2 replaces 0.1, so
// one message leaves instead of two. Flags are gathered over both writes, which is why 1 and 4
// arrive as 5.
TEST_F(NetworkGatewayTest, CoalescesWritesPerAddressWhileTransmitterIsBusy) {
  wire_.ready = false;
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.1f)}, nullptr, 1), 0);
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.2f)}, nullptr, 4), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(network_.HasPendingData());
  network_.GeneratePendingData();  // still busy: nothing
  EXPECT_TRUE(Sent().empty());
  wire_.ready = true;
  network_.GeneratePendingData();
  EXPECT_EQ(Sent(), Strings{"ovt4 a=L1 v=0.20 flags=5"});
  EXPECT_FALSE(network_.HasPendingData());
}

// A write of 32 addresses is the largest that still joins the held values. Sending it directly
// would let it overtake the older write. L100 lies outside the run L0 to L31, so nothing coalesces
// and 1 + 32 = 33 values are held.
TEST_F(NetworkGatewayTest, MergesWritesUpTo32AddressesWhileValuesAreHeld) {
  wire_.ready = false;
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(100)}, Values{F(0.5f)}, nullptr, 0), 0);
  wire_.ready = true;  // ready, but held values keep the order: merge
  ASSERT_EQ(network_.SetControlPointValues(LevelRun(32), QuarterValues(32), nullptr, 0), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(network_.GetNumPendingValues(), 33u);
}

// With 33 addresses the write is one over the merging limit and becomes a message of its own. The
// transmitter is never made ready here, so neither the large write nor the flush before it waits
// for readiness. The held pair must leave first, or an older value could overwrite a newer one at
// the receiver.
TEST_F(NetworkGatewayTest, LargeWriteSendsHeldValuesFirst) {
  wire_.ready = false;
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(100), L(101)}, Values{F(0.5f), F(0.75f)}, nullptr, 0), 0);
  ASSERT_EQ(network_.SetControlPointValues(LevelRun(33), QuarterValues(33), nullptr, 2), 0);
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0], "ovt4 a=L100,L101 v=0.50,0.75");
  // The prefix "ovt4 a=L0,L1" is exactly 12 characters long, which is enough to tell the large
  // write from the held pair.
  EXPECT_EQ(Sent()[1].substr(0, 12), "ovt4 a=L0,L1");
  // The flags belong to the large write alone: the message before it was written with flags 0 and
  // shows none.
  EXPECT_NE(Sent()[1].find(" flags=2"), std::string::npos);
  EXPECT_FALSE(network_.HasPendingData());
}

// An empty write counts as success, so callers need not test for an empty set first.
TEST_F(NetworkGatewayTest, EmptyWriteSendsNothing) {
  EXPECT_EQ(network_.SetControlPointValues(Addresses{}, Values{}, nullptr, 0), 0);
  EXPECT_TRUE(Sent().empty());
}

// The gateway remembers whether this connection has subscribed to anything. Until then removals
// answer 0 and stay off the wire. An "ovt2" does not reset that memory, as the "ovt3" after it is
// still sent, but "ovt3" does, and so does losing the connection.
TEST_F(NetworkGatewayTest, NoRemovalBeforeFirstSubscriptionOfConnection) {
  EXPECT_EQ(network_.RemoveMixerSubscription(Addresses{L(1)}, nullptr), 0);
  EXPECT_EQ(network_.RemoveAllMixerSubscriptions(nullptr), 0);
  EXPECT_TRUE(Sent().empty());

  ASSERT_EQ(network_.AddMixerSubscription(Addresses{L(1), L(2)}, nullptr), 0);
  ASSERT_EQ(network_.RemoveMixerSubscription(Addresses{L(2)}, nullptr), 0);
  ASSERT_EQ(network_.RemoveAllMixerSubscriptions(nullptr), 0);
  ASSERT_EQ(network_.RemoveMixerSubscription(Addresses{L(1)}, nullptr), 0);  // after "ovt3": nothing left
  EXPECT_EQ(Sent(), (Strings{"ovt1 a=L1,L2", "ovt2 a=L2", "ovt3"}));
  // Removing everything needs no address list, so the message consists of its code alone.
  EXPECT_EQ(wire_.sent[2]->GetNumFields(), 0u);

  // A new connection starts over: no removal before its own first "ovt1".
  ASSERT_EQ(network_.AddMixerSubscription(Addresses{L(3)}, nullptr), 0);
  network_.NetworkDisconnected(0);
  network_.NetworkConnected(0);
  // Drops the earlier messages, including the "ovt1" for L3, so that the emptiness checked below
  // speaks for the two removals only.
  wire_.Clear();
  EXPECT_EQ(network_.RemoveMixerSubscription(Addresses{L(3)}, nullptr), 0);
  EXPECT_EQ(network_.RemoveAllMixerSubscriptions(nullptr), 0);
  EXPECT_TRUE(Sent().empty());
}

// A null subscriber means the removal is meant for everybody, whereas naming one is refused with
// -1 and an error line. The subscription made first matters: without it the call could have ended
// in the silent 0 given when there is nothing to remove.
TEST_F(NetworkGatewayTest, RefusesRemoveAllForOneSubscriber) {
  gwtest::RecordingSubscriber someone(nullptr);
  ASSERT_EQ(network_.AddMixerSubscription(Addresses{L(1)}, nullptr), 0);
  wire_.Clear();
  // The capture must exist before the refused call, as it can only collect lines logged during its
  // lifetime.
  msgkit_test::LogCapture log(kLogError);
  EXPECT_EQ(network_.RemoveAllMixerSubscriptions(&someone), -1);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Can't RemoveAllMixerSessions() for a specific subscriber!"), std::string::npos);
}

// Each row needs its own limit, so the gateway is built per row instead of coming from the
// fixture. With limit 100, 250 addresses become messages of 100, 100 and 50, while a list of
// exactly the limit stays whole.
TEST(NetworkGatewaySplitTest, SplitsSubscriptionsAtTheLimit) {
  struct Row {
    const char* name;
    uint32_t limit;
    std::vector<int> sizes;
  };
  const Row rows[] = {
      {"MixerLimit", 100, {100, 100, 50}},
      {"ExactlyAtLimit", 250, {250}},
      {"NoLimit", NetworkControlPointValueUpdateGateway::kNoAddressLimit, {250}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingTransmitter wire;
    RecordingGateway above;
    NetworkControlPointValueUpdateGateway network(&wire, above.AsRef(), 0, row.limit);
    network.NetworkConnected(0);
    ASSERT_EQ(network.AddMixerSubscription(LevelRun(250), nullptr), 0);
    ASSERT_EQ(network.RemoveMixerSubscription(LevelRun(250), nullptr), 0);
    // Guards the indexing below. The messages for adding fill the first half and those for
    // removing the second, in the same pieces, so piece i of the removal sits at sizes.size() + i.
    ASSERT_EQ(wire.sent.size(), 2 * row.sizes.size());
    int first = 0;
    for (size_t i = 0; i < row.sizes.size(); ++i) {
      // The start of each piece is the sum of the sizes before it, here 0, 100 and 200 for the
      // limit of 100, which proves that no address is lost, repeated or reordered at a cut.
      EXPECT_EQ(gwtest::Describe(*wire.sent[i]), "ovt1 a=" + LevelNames(first, row.sizes[i]));
      EXPECT_EQ(gwtest::Describe(*wire.sent[row.sizes.size() + i]), "ovt2 a=" + LevelNames(first, row.sizes[i]));
      first += row.sizes[i];
    }
  }
}

// The rows hold closures that refer to the fixture and to the local bounds, so those bounds must
// live until the loop has run. Each request is expected to produce exactly one message.
TEST_F(NetworkGatewayTest, WritesEachRequestKind) {
  const Values minimums{F(0.0f)};
  const Values maximums{F(1.0f)};
  struct Row {
    const char* name;
    std::function<int32_t()> request;
    std::string expected;
  };
  const Row rows[] = {
      {"Keyed", [&] { return network_.RequestKeyedValues("ABCDEFGH:fader", AddressRef({L(4)}), 3, nullptr); },
       "ovt7 a=L4 k=ABCDEFGH:fader flags=3"},
      {"KeyedWithoutAddressesOrFlags",
       [&] { return network_.RequestKeyedValues("x", ControlPointAddressSetRef(), 0, nullptr); }, "ovt7 k=x"},
      {"Cancel", [&] { return network_.CancelKeyedValues("ABCDEFGH:fader", nullptr); }, "ovt= k=ABCDEFGH:fader"},
      {"Copy", [&] { return network_.CopyControlPointValues(AddressRef({L(1), L(2)}), AddressRef({L(7), L(8)})); },
       "ovtC a=L1,L2 a=L7,L8"},
      {"Adjust", [&] {
         // The bounds travel as sets of their own beside the change. The 0.125 reads 0.12 because
         // the text form has two decimals.
         return network_.AdjustControlPointValues(Addresses{L(5)}, Values{F(0.125f)}, &minimums, &maximums, nullptr);
       },
       "ovtF a=L5 v=0.12 minv=0.00 maxv=1.00"},
      {"AdjustUnbounded", [&] {
         // Null bounds leave "minv" and "maxv" out of the message altogether, so unbounded is
         // distinguishable from a bound of 0.
         return network_.AdjustControlPointValues(Addresses{L(5)}, Values{F(-0.5f)}, nullptr, nullptr, nullptr);
       },
       "ovtF a=L5 v=-0.50"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wire_.Clear();
    EXPECT_EQ(row.request(), 0);
    EXPECT_EQ(Sent(), Strings{row.expected});
  }
  wire_.Clear();
  // A copy needs both of its address sets and is refused before anything is sent. A keyed request
  // differs: it may go without addresses, as the "ovt7 k=x" row shows.
  EXPECT_EQ(network_.CopyControlPointValues(AddressRef({L(1)}), ControlPointAddressSetRef()), -1);
  EXPECT_TRUE(Sent().empty());
}

// Requests marked true push held writes out ahead of themselves, so the server sees them in the
// order they were made. The other three overtake the held value, which stays pending.
TEST_F(NetworkGatewayTest, OnlySomeRequestsFlushHeldValuesFirst) {
  struct Row {
    const char* name;
    std::function<int32_t()> request;
    bool flushesFirst;
  };
  const Row rows[] = {
      {"Subscribe", [&] { return network_.AddMixerSubscription(Addresses{L(9)}, nullptr); }, true},
      {"Adjust",
       [&] { return network_.AdjustControlPointValues(Addresses{L(9)}, Values{F(1)}, nullptr, nullptr, nullptr); },
       true},
      {"RawMessage", [&] { return network_.SendMessageToServer(ObtainMessageFromPool(MakeTypeCode("ovt0")), nullptr); },
       true},
      {"Keyed", [&] { return network_.RequestKeyedValues("k", AddressRef({L(9)}), 0, nullptr); }, false},
      {"Cancel", [&] { return network_.CancelKeyedValues("k", nullptr); }, false},
      {"Copy", [&] { return network_.CopyControlPointValues(AddressRef({L(9)}), AddressRef({L(8)})); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wire_.Clear();
    wire_.ready = false;
    ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), 0);
    // Becoming ready sends nothing by itself, so the value is still held when the request is made
    // and only the request can release it.
    wire_.ready = true;
    ASSERT_EQ(row.request(), 0);
    ASSERT_FALSE(Sent().empty());
    EXPECT_EQ(Sent()[0] == "ovt4 a=L1 v=0.50", row.flushesFirst);
    EXPECT_EQ(network_.HasPendingData(), !row.flushesFirst);
    // Empties what the non-flushing requests left behind, so that every row starts with nothing
    // held.
    network_.GeneratePendingData();
  }
}

// A refused flush reports -1 and the held values are gone, not kept for another try. A refused
// subscription does not count as one either, so HasServerSubscriptions stays false.
TEST_F(NetworkGatewayTest, ReportsRefusedSendsAndLosesRefusedFlush) {
  wire_.ready = false;
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), 0);
  wire_.down = true;
  wire_.ready = true;
  EXPECT_EQ(network_.FlushPendingValues(), -1);
  EXPECT_FALSE(network_.HasPendingData());
  EXPECT_EQ(network_.AddMixerSubscription(Addresses{L(1)}, nullptr), -1);
  EXPECT_FALSE(network_.HasServerSubscriptions());
  // The transmitter is ready, so this write is attempted at once and its refusal reaches the
  // caller. Had it been busy, the write would have been held and answered 0, as at the start of
  // this test.
  EXPECT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), -1);
}

// Having no transmitter is treated as a failure, not as a busy one: the write is refused and is
// not held for later.
TEST(NetworkGatewayNoTransmitterTest, FailsEverySendingRequest) {
  RecordingGateway above;
  NetworkControlPointValueUpdateGateway network(nullptr, above.AsRef(), 0, 100);
  network.NetworkConnected(0);
  EXPECT_EQ(network.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), -1);
  EXPECT_FALSE(network.HasPendingData());
  EXPECT_EQ(network.AddMixerSubscription(Addresses{L(1)}, nullptr), -1);
  EXPECT_EQ(network.RequestKeyedValues("k", AddressRef({L(1)}), 0, nullptr), -1);
  EXPECT_EQ(network.CancelKeyedValues("k", nullptr), -1);
  EXPECT_EQ(network.AdjustControlPointValues(Addresses{L(1)}, Values{F(1)}, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(network.CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(2)})), -1);
  EXPECT_EQ(network.SendMessageToServer(ObtainMessageFromPool(MakeTypeCode("ovt0")), nullptr), -1);
}

// The transmitter's batch calls take only a connection id, so the title given to BeginBatch goes
// no further than this gateway.
TEST_F(NetworkGatewayTest, MapsBatchesToTransmitterBatches) {
  network_.BeginBatch("undo title");
  EXPECT_EQ(network_.EndBatch(), 0);
  EXPECT_EQ(wire_.batches, (Strings{"begin 0", "end 0"}));
}

// Replies as the server would send them.
MessageRef Reply(const char (&code)[5], std::initializer_list<ControlPointAddress> addresses,
                 std::initializer_list<ControlPointValue> values, const char* key = nullptr) {
  const Addresses a(addresses);
  const Values v(values);
  // An empty list is passed as null rather than as an empty set, which lets a row describe a reply
  // that lacks its addresses or values.
  MessageRef reply = CreateAddressValueMessage(MakeTypeCode(code), addresses.size() ? &a : nullptr,
                                               values.size() ? &v : nullptr);
  if (key != nullptr) {
    // An EXPECT is required here because a failing ASSERT returns without a value, which a
    // function returning a MessageRef cannot do.
    EXPECT_EQ(reply->AppendString("k", key), 0);
  }
  return reply;
}

// The code picks the way up: "ovr1" becomes a plain delivery, and "ovr2" a keyed one that also
// hands on its key. The batch calls are passed on around them in order.
TEST_F(NetworkGatewayTest, PassesRepliesUpToGatewayAbove) {
  network_.BeginIncomingBatch(0);
  EXPECT_EQ(network_.NetworkMessageReceived(Reply("ovr1", {L(1), L(2), L(3)}, {F(0.1f), F(0.2f), F(0.3f)}), 0), 0);
  EXPECT_EQ(network_.NetworkMessageReceived(Reply("ovr2", {L(4)}, {F(0.4f)}, "ABCDEFGH:k"), 0), 0);
  network_.EndIncomingBatch(0);
  EXPECT_EQ(above_.Ops(), (Strings{"BeginIncoming", "Deliver", "DeliverKeyed", "EndIncoming"}));
  EXPECT_EQ(above_.calls[1].values, (Strings{"0.10", "0.20", "0.30"}));
  EXPECT_EQ(above_.calls[2].key, "ABCDEFGH:k");
}

// A reply with a known code but a missing field is accepted with 0 and dropped, while an unknown
// code or a null message is answered with -1.
TEST_F(NetworkGatewayTest, IgnoresRepliesWithoutTheirFieldsAndRefusesOtherCodes) {
  struct Row {
    const char* name;
    MessageRef message;
    int32_t result;
  };
  const Row rows[] = {
      {"ValuesWithoutAddresses", Reply("ovr1", {}, {F(1)}), 0},
      {"AddressesWithoutValues", Reply("ovr1", {L(1)}, {}), 0},
      {"KeyedWithoutKey", Reply("ovr2", {L(1)}, {F(1)}), 0},
      {"KeyedWithoutValues", Reply("ovr2", {L(1)}, {}, "k"), 0},
      {"OtherReply", Reply("ovr5", {L(1)}, {F(1)}), -1},
      {"NullMessage", MessageRef(), -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(network_.NetworkMessageReceived(row.message, 0), row.result);
  }
  // Checked once after the loop, so it covers all rows: nothing may have reached the gateway above
  // in either case.
  EXPECT_TRUE(above_.calls.empty());
}

TEST_F(NetworkGatewayTest, PrintsTimedDebugTextsAroundLargeDelivery) {
  SetDebugLoggingEnabled(1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(network_.NetworkMessageReceived(Reply("ovr1", {L(1), L(2), L(3)}, {F(0.1f), F(0.2f), F(0.3f)}), 0), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Debug logging is a process-wide setting, so it is switched off again before the checks. No
  // ASSERT stands between the two calls, so a failed check cannot leave it on for later tests.
  SetDebugLoggingEnabled(0);
  EXPECT_NE(printed.find("NetworkGateway:  Received 3 value-updates from ravozo"), std::string::npos);
  EXPECT_NE(printed.find("NetworkGateway:  Done dispatching updates to 3 on-screen widgets"), std::string::npos);
  EXPECT_EQ(above_.CallsOf("Deliver").size(), 1u);
}

// Held writes outlive a lost connection and go out on the next one, unlike the memory of
// subscriptions, which starts over with each connection.
TEST_F(NetworkGatewayTest, FollowsConnectionAndKeepsHeldValuesAcrossIt) {
  wire_.ready = false;
  ASSERT_EQ(network_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), 0);
  network_.NetworkDisconnected(0);
  EXPECT_FALSE(network_.IsConnected());
  network_.NetworkConnected(0);
  EXPECT_TRUE(network_.IsConnected());
  EXPECT_EQ(above_.Ops(), (Strings{"Disconnected", "Connected"}));
  wire_.ready = true;
  network_.GeneratePendingData();
  EXPECT_EQ(Sent(), Strings{"ovt4 a=L1 v=0.50"});
}

// This gateway keeps no value cache, so it answers null and false at once. The empty call list
// shows that the question is not passed upwards.
TEST_F(NetworkGatewayTest, AnswersCacheQuestionsItselfWithoutAskingAbove) {
  EXPECT_EQ(network_.GetCachedValue(L(1)), nullptr);
  EXPECT_FALSE(network_.IsEchoingLocalChange());
  EXPECT_TRUE(above_.calls.empty());
}

}  // namespace
}  // namespace msgkit
