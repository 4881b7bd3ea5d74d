// BasicControlPointValueUpdateGatewayRequestsTest.cpp — local writes, adjustments, keyed requests, metering and policies of the basic gateway.
#include "automation/BasicControlPointValueUpdateGateway.h"

#include "GatewayTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::M;
using gwtest::RecordingGateway;
using gwtest::RecordingSubscriber;
using gwtest::Values;
using Strings = std::vector<std::string>;

// Every test starts on a connected gateway with an empty call record, so CallsOf(...).at(0) names
// the first such call the test itself caused. Tests that need a fresh gateway per row, or that
// watch its destruction, build their own.
class BasicControlPointValueUpdateGatewayRequestsTest : public ::testing::Test {
 protected:
  BasicControlPointValueUpdateGatewayRequestsTest() {
    // Connecting comes before the Clear, so any calls it makes on the target are wiped and don't
    // shift the indexes the tests use.
    gateway.GatewayConnected();
    target.Clear();
  }
  // Plays a report from the server: the delivery has to stand between Begin and End, as the end of
  // the batch is what closes the group for subscribers that record "done".
  void Burst(const ControlPointAddress& address, const ControlPointValue& value) {
    gateway.BeginIncomingBatch();
    gateway.DeliverValueUpdates(Addresses{address}, Values{value});
    gateway.EndIncomingBatch();
  }
  // Builds the key as the target sees it: the subscriber's token letters, a colon, then the
  // subscriber's own key. The token is looked up at the time of the call, so tests take the key
  // before the subscriber leaves.
  std::string Prefixed(const IControlPointValueSubscriber* s, const std::string& key) const {
    return gwtest::TokenLetters(gateway.GetSubscriberToken(s)) + ":" + key;
  }

  RecordingGateway target;
  RecordingGateway udp;  // a metering gateway; outlives the gateway that registers with it
  // Keep this the last member. Members are destroyed in reverse order, so the gateway goes first
  // and can still reach both recording gateways while it shuts down.
  BasicControlPointValueUpdateGateway gateway{nullptr, target.AsRef()};
};

// ---- Local writes -------------------------------------------------------------------

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, WriteTellsTheOthersAsAnEchoButNotTheWriter) {
  // The second argument makes a subscriber record "done" after a group of values. label leaves it
  // out, which is why it sees the value alone.
  RecordingSubscriber fader(&gateway, true), meter(&gateway, true), label(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &fader), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &meter), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &label), 0);
  EXPECT_FALSE(gateway.IsEchoingLocalChange());

  // Naming fader as the origin does two things: it leaves fader out of the telling, and it marks
  // the change as an echo for the others while they are being told. Afterwards the mark is gone
  // again.
  EXPECT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.75f)}, &fader, 0x11), 0);
  EXPECT_TRUE(fader.events.empty());
  EXPECT_EQ(meter.events, (Strings{"L1=0.75", "done"}));
  // One echoing entry is kept for each value told and none for "done", so two events give one
  // entry here.
  EXPECT_EQ(meter.echoing, std::vector<bool>{true});
  EXPECT_EQ(label.events, Strings{"L1=0.75"});
  EXPECT_FALSE(gateway.IsEchoingLocalChange());
  const gwtest::Call set = target.CallsOf("Set").at(0);
  EXPECT_EQ(set.values, Strings{"0.75"});
  EXPECT_EQ(set.flags, 0x11);
  EXPECT_EQ(set.subscriber, &fader);

  // The same value again changes nothing, so nobody is told; it still goes down.
  meter.Clear();
  EXPECT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.75f)}, &fader, 0), 0);
  EXPECT_TRUE(meter.events.empty());
  EXPECT_EQ(target.CallsOf("Set").size(), 2u);

  // The server's report of the write reaches everybody, the writer included.
  Burst(L(1), F(0.75f));
  EXPECT_EQ(fader.events, (Strings{"L1=0.75", "done"}));
  // A single entry shows that fader was never told of its own two writes, and that a server report
  // doesn't count as an echo even when it repeats a local value.
  EXPECT_EQ(fader.echoing, std::vector<bool>{false});
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, WriteWithoutOriginIsNoEcho) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  // With a null origin there is no writer to leave out and nobody whose change could be echoed, so
  // s is told and the mark stays off although the write is local.
  EXPECT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, 0), 0);
  EXPECT_EQ(s.events, Strings{"L1=0.50"});
  EXPECT_EQ(s.echoing, std::vector<bool>{false});
}

// Plain lists are walked by index: each kind of value list still gives every address
// the value its iterator would (a short list repeats its last value, a virtual count
// stops early), through plain lists and through lists of a derived kind alike.
TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, WriteGivesEachAddressItsValueWhateverTheListKind) {
  struct Case {
    const char* name;
    std::vector<ControlPointValue> values;
    // With -1 the list's own rules apply, including the repeat of a lone last value. A count of 1
    // cuts the walk after the first address, so L2 and L3 get nothing although three values are
    // stored.
    int32_t virtualCount;
    // Kept in address order, since the events are sorted before they are compared.
    Strings told;
  };
  const Case cases[] = {
      {"one value each", {F(0.1f), F(0.2f), F(0.3f)}, -1, {"L1=0.10", "L2=0.20", "L3=0.30"}},
      {"more values than addresses", {F(0.1f), F(0.2f), F(0.3f), F(0.4f)}, -1, {"L1=0.10", "L2=0.20", "L3=0.30"}},
      {"one value repeats", {F(0.5f)}, -1, {"L1=0.50", "L2=0.50", "L3=0.50"}},
      {"a virtual count of one", {F(0.1f), F(0.2f), F(0.3f)}, 1, {"L1=0.10"}},
  };
  float base = 0.0f;  // every write differs from the one before, so every change is told
  for (const Case& c : cases) {
    for (const bool derived : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (derived ? " (derived lists)" : ""));
      // Over the eight rounds base runs from 0.01 to 0.08, which stays below the smallest value of
      // the cases, 0.1. The reset can therefore never equal the value under test and silence it.
      base += 0.01f;
      ASSERT_EQ(gateway.SetControlPointValues(Addresses{L(1), L(2), L(3)}, Values{F(base), F(base), F(base)},
                                              nullptr, 0),
                0);
      RecordingSubscriber s(&gateway);
      ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &s), 0);
      // Drops whatever subscribing itself reported, so the events below come from the write alone.
      s.Clear();
      Addresses derivedAddresses{L(1), L(2), L(3)};
      Values derivedValues{};
      ListAddressSet plainAddresses;
      ListValueSet plainValues;
      // The plain list is filled from the derived one, so both rounds use the same addresses in
      // the same order and only the list type differs.
      ASSERT_EQ(plainAddresses.GetAddresses().AddTailRange(derivedAddresses.GetAddresses()), 0);
      for (const ControlPointValue& v : c.values) {
        ASSERT_EQ(plainValues.GetValues().AppendItem(v), 0);
        ASSERT_EQ(derivedValues.GetValues().AppendItem(v), 0);
      }
      plainValues.SetVirtualCount(c.virtualCount);
      derivedValues.SetVirtualCount(c.virtualCount);
      // The cast gives both branches the interface type, so the reference binds to the chosen list
      // itself. No copy is made, and the gateway meets the list's real type, which is what the two
      // rounds compare.
      const IControlPointAddressSet& addresses =
          derived ? static_cast<const IControlPointAddressSet&>(derivedAddresses) : plainAddresses;
      const IControlPointValueSet& values = derived ? static_cast<const IControlPointValueSet&>(derivedValues) : plainValues;
      EXPECT_EQ(gateway.SetControlPointValues(addresses, values, nullptr, 0), 0);
      Strings told = s.events;
      // The order in which addresses are told is not part of this test, only which value each one
      // gets.
      std::sort(told.begin(), told.end());
      EXPECT_EQ(told, c.told);
      ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(1), L(2), L(3)}, &s), 0);
    }
  }
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, WriteFlaggedNotToCacheWaitsForTheServer) {
  RecordingSubscriber fader(&gateway), other(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &other), 0);
  Burst(L(1), F(0.2f));
  other.Clear();
  // The flag keeps 0.9 out of the cache, so the 0.20 of the burst stands and nobody is told. The
  // extra 1 checks that the whole flag word goes down unchanged, this flag included.
  EXPECT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.9f)}, &fader, kSetValuesFlagNoLocalCache | 1),
            0);
  EXPECT_TRUE(other.events.empty());
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "0.20");
  EXPECT_EQ(target.CallsOf("Set").at(0).flags, kSetValuesFlagNoLocalCache | 1);
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, WriteWhileDisconnectedFailsButStillShows) {
  RecordingSubscriber other(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &other), 0);
  gateway.GatewayDisconnected();
  // The disconnection itself is recorded as a "connection" event, which would otherwise stand
  // before the value checked below.
  other.Clear();
  target.Clear();
  // The result speaks only of the way down: -1 means nothing was sent, yet the cache and the
  // subscribers already have 0.30. A caller can't take -1 as a sign that nothing changed locally.
  EXPECT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(0.3f)}, nullptr, 0), -1);
  EXPECT_EQ(other.events, Strings{"L1=0.30"});
  EXPECT_TRUE(target.CallsOf("Set").empty());
  // The adjustment builds on the value of the failed write: 0.3 + 0.1 = 0.40. It too returns -1
  // and still changes the cache.
  EXPECT_EQ(gateway.AdjustControlPointValues(Addresses{L(1)}, Values{F(0.1f)}, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "0.40");
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, AdjustmentsAddThenClamp) {
  struct Row {
    const char* name;
    float start;
    float delta;
    // Separate flags are needed because 0 is a real bound: ClampedToMinimum uses a minimum of 0.0,
    // while an absent bound is passed as a null pointer.
    bool hasMinimum, hasMaximum;
    float minimum, maximum;
    const char* expected;
  };
  // The sum is taken first and clamped after: 0.5 + 0.7 = 1.2 comes down to 1.00, and 0.2 - 0.5 =
  // -0.3 goes up to 0.00. With just one bound given, the other side stays open.
  const Row rows[] = {
      {"PlainSum", 0.25f, 0.5f, false, false, 0, 0, "0.75"},
      {"ClampedToMaximum", 0.5f, 0.7f, false, true, 0, 1.0f, "1.00"},
      {"ClampedToMinimum", 0.2f, -0.5f, true, false, 0.0f, 0, "0.00"},
      {"InsideBothBounds", 0.2f, 0.1f, true, true, 0.0f, 1.0f, "0.30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own pair, so no earlier value or Adjust call carries over. The recording
    // gateway is declared first and thus outlives the gateway built on it.
    RecordingGateway below;
    BasicControlPointValueUpdateGateway g(nullptr, below.AsRef());
    g.GatewayConnected();
    RecordingSubscriber s(&g);
    ASSERT_EQ(g.AddMixerSubscription(Addresses{L(1)}, &s), 0);
    ASSERT_EQ(g.SetControlPointValues(Addresses{L(1)}, Values{F(row.start)}, nullptr, 0), 0);
    const Values minimum{F(row.minimum)}, maximum{F(row.maximum)};
    EXPECT_EQ(g.AdjustControlPointValues(Addresses{L(1)}, Values{F(row.delta)}, row.hasMinimum ? &minimum : nullptr,
                                         row.hasMaximum ? &maximum : nullptr, nullptr),
              0);
    EXPECT_EQ(gwtest::Text(*g.GetCachedValue(L(1))), row.expected);
    EXPECT_EQ(below.CallsOf("Adjust").size(), 1u);
  }
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, OneValueBoundAppliesToEveryAddressAndUnknownAddressesStay) {
  RecordingSubscriber origin(&gateway), other(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &other), 0);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &origin), 0);
  ASSERT_EQ(gateway.SetControlPointValues(Addresses{L(1), L(2), L(3)}, Values{F(0.9f), F(0.95f), F(0.1f)}, nullptr, 0),
            0);
  other.Clear();
  origin.Clear();
  ControlPointValue delta(0.3f);
  // The word travels with the delta: after the adjustment the stored value of L3 carries 7, so the
  // result is more than the old value with a new number.
  delta.SetAuxiliaryWord(7);
  const Values maximum{F(1.0f)};
  // One delta and one maximum serve all four addresses: 0.9 + 0.3 = 1.2 and 0.95 + 0.3 = 1.25 both
  // become 1.00, and 0.1 + 0.3 gives 0.40. L9 stands in the middle on purpose to show that
  // skipping an address without a record doesn't disturb the one after it.
  ASSERT_EQ(gateway.AdjustControlPointValues(Addresses{L(1), L(2), L(9), L(3)}, Values{delta}, nullptr, &maximum,
                                             &origin),
            0);
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "1.00");
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(2))), "1.00");
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(3))), "0.40");
  EXPECT_EQ(gateway.GetCachedValue(L(3))->GetAuxiliaryWord(), 7);
  // An adjustment has nothing to add to here, and it doesn't create a record either.
  EXPECT_EQ(gateway.GetCachedValue(L(9)), nullptr);
  EXPECT_EQ(other.events, (Strings{"L1=1.00", "L2=1.00", "L3=0.40"}));
  // origin is subscribed to L1, so its silence comes from being named as the origin and not from a
  // lack of interest.
  EXPECT_TRUE(origin.events.empty());
  EXPECT_EQ(other.echoing, (std::vector<bool>{false, false, false}));  // adjustments are no echo
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, BoolAdjustmentsCombineWithOrAndOtherTypesLeaveTheValue) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &s), 0);
  ASSERT_EQ(gateway.SetControlPointValues(Addresses{L(1), L(2), L(3)},
                                          Values{ControlPointValue(false), ControlPointValue(true), F(0.5f)}, nullptr, 0),
            0);
  // The two bool pairs together pin down the rule: L1 turning true rules out that the old value
  // simply stays, and L2 staying true rules out that the delta replaces it.
  ASSERT_EQ(gateway.AdjustControlPointValues(Addresses{L(1), L(2), L(3)},
                                             Values{ControlPointValue(true), ControlPointValue(false),
                                                    ControlPointValue(true)},
                                             nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "true");   // false | true
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(2))), "true");   // true | false
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(3))), "0.50");   // a bool delta leaves a float
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, AdjustmentTellsEvenAnUnchangedValue) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.SetControlPointValues(Addresses{L(1)}, Values{F(1.0f)}, nullptr, 0), 0);
  s.Clear();
  const Values maximum{F(1.0f)};
  // 1.0 + 0.5 = 1.5 is clamped back to the 1.0 that was there. Subscribers are told all the same,
  // unlike with a plain write, where an equal value is silent.
  ASSERT_EQ(gateway.AdjustControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, nullptr, &maximum, nullptr), 0);
  EXPECT_EQ(s.events, Strings{"L1=1.00"});
}

// ---- Keyed requests ---------------------------------------------------------------------

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, KeyGoesDownPrefixedAndTheAnswerComesBackOnce) {
  RecordingSubscriber s(&gateway), bystander(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 5, &s), 0);
  const gwtest::Call request = target.CallsOf("Request").at(0);
  EXPECT_EQ(request.key, Prefixed(&s, "x"));
  // Eight token letters, the colon and the one letter of "x" make ten characters.
  EXPECT_EQ(request.key.size(), 10u);
  EXPECT_EQ(request.flags, 5);
  EXPECT_EQ(request.addresses, Strings{"L1"});

  const ControlPointValueSetRef values(NewObject<Values>(std::initializer_list<ControlPointValue>{F(0.5f)}));
  // The answer comes back under the prefixed key. The token part finds the subscriber, and the
  // subscriber sees only its own "x".
  gateway.DeliverKeyedValues(request.key.c_str(), gwtest::AddressRef({L(1)}), values);
  EXPECT_EQ(s.events, Strings{"key x: 1 addresses"});
  // The first answer used up the outstanding key, so an identical second one finds nothing to
  // match and is dropped.
  gateway.DeliverKeyedValues(request.key.c_str(), gwtest::AddressRef({L(1)}), values);
  EXPECT_EQ(s.events.size(), 1u);
  EXPECT_TRUE(bystander.events.empty());
}

// The letter A stands for nibble 0, B for 1 and so on. The bytes of 0x1234 are 34, 12, 00, 00,
// which read as nibbles 4, 3, 2, 1, 0, 0, 0, 0. High zeros are written out too, so the length
// stays at eight letters.
TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, TokenLettersFollowTheNibbleOrder) {
  // 0x1234 gives "EDCBAAAA": bytes from the least significant, low nibble first.
  EXPECT_EQ(gwtest::TokenLetters(0x1234), "EDCBAAAA");
  RecordingSubscriber s(&gateway);
  const uint32_t token = gateway.GetSubscriberToken(&s);
  ASSERT_EQ(gateway.RequestKeyedValues("k", gwtest::AddressRef({L(1)}), 0, &s), 0);
  EXPECT_EQ(target.CallsOf("Request").at(0).key, gwtest::TokenLetters(token) + ":k");
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, KeyHoldingAColonSurvives) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("a:b:c", gwtest::AddressRef({L(1)}), 0, &s), 0);
  // Only the colon behind the token letters divides the key; later ones belong to the subscriber.
  // Null sets still count as an answer and are passed on as such.
  gateway.DeliverKeyedValues(Prefixed(&s, "a:b:c").c_str(), ControlPointAddressSetRef(), ControlPointValueSetRef());
  EXPECT_EQ(s.events, Strings{"key a:b:c: null"});
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, CancelledRequestsLateAnswerIsDropped) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &s), 0);
  // Cancelling forgets the key and passes the cancel down under the same prefixed form as the
  // request. An answer already on its way therefore finds no match, and a second cancel returns
  // -1.
  EXPECT_EQ(gateway.CancelKeyedValues("x", &s), 0);
  EXPECT_EQ(target.CallsOf("Cancel").at(0).key, Prefixed(&s, "x"));
  gateway.DeliverKeyedValues(Prefixed(&s, "x").c_str(), gwtest::AddressRef({L(1)}), ControlPointValueSetRef());
  EXPECT_TRUE(s.events.empty());
  EXPECT_EQ(gateway.CancelKeyedValues("x", &s), -1);
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, AnswersThatNameNobodyAreDropped) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &s), 0);
  const std::string key = Prefixed(&s, "x");
  // Each text fails in its own way: "x" has no token part, "AAAAAAAA:x" is well formed but its
  // token 0 belongs to nobody, "short:x" has its colon too early, and "ABCDEFGHx" has eight
  // letters with no colon after them.
  const char* const dropped[] = {"", "x", "AAAAAAAA:x", "short:x", "ABCDEFGHx"};
  for (const char* text : dropped) {
    SCOPED_TRACE(text);
    gateway.DeliverKeyedValues(text, ControlPointAddressSetRef(), ControlPointValueSetRef());
  }
  EXPECT_TRUE(s.events.empty());
  // A subscriber that left: its token no longer names anybody.
  s.SetGateway(nullptr);
  // Registered only after s has left, so the old token must not lead to whoever comes next: the
  // late answer reaches neither of them.
  RecordingSubscriber newcomer(&gateway);
  gateway.DeliverKeyedValues(key.c_str(), ControlPointAddressSetRef(), ControlPointValueSetRef());
  EXPECT_TRUE(s.events.empty());
  EXPECT_TRUE(newcomer.events.empty());
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, RequestIsRefusedWithoutARegisteredSubscriberOrConnection) {
  // stranger is built without a gateway, so it holds no token and an answer could not find its way
  // back to it.
  RecordingSubscriber registered(&gateway), stranger(nullptr);
  EXPECT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, nullptr), -1);
  EXPECT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &stranger), -1);
  // Disconnecting only now keeps the causes apart: the first two refusals are due to the
  // subscriber, this one to the connection.
  gateway.GatewayDisconnected();
  EXPECT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &registered), -1);
  EXPECT_TRUE(target.CallsOf("Request").empty());
  // The refused requests left no key, so there is nothing to cancel.
  EXPECT_EQ(gateway.CancelKeyedValues("x", &registered), -1);
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, RefusedRequestLeavesNoKeyBehind) {
  RecordingSubscriber s(&gateway);
  // Makes the target itself refuse. The gateway has to hand on the -1 and drop the key again, or a
  // later answer or disconnection would reach a subscriber that was told its request failed.
  target.keyedResult = -1;
  EXPECT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &s), -1);
  gateway.DeliverKeyedValues(Prefixed(&s, "x").c_str(), ControlPointAddressSetRef(), ControlPointValueSetRef());
  EXPECT_TRUE(s.events.empty());
  // A disconnection answers outstanding keys with null, so a lone "connection" event proves that
  // no key was kept.
  gateway.GatewayDisconnected();
  EXPECT_EQ(s.events, Strings{"connection"});  // no keyed request was left to end
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, PendingValuesArriveBeforeTheKeyedAnswer) {
  RecordingSubscriber s(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1)}, &s), 0);
  ASSERT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &s), 0);
  gateway.BeginIncomingBatch();
  gateway.DeliverValueUpdates(Addresses{L(1)}, Values{F(0.6f)});
  // The answer arrives while the batch is still open. The gateway first hands s its pending
  // values, "done" included, so that s never handles an answer with older values than the server
  // had sent before it.
  gateway.DeliverKeyedValues(Prefixed(&s, "x").c_str(), ControlPointAddressSetRef(), ControlPointValueSetRef());
  gateway.EndIncomingBatch();
  EXPECT_EQ(s.events, (Strings{"L1=0.60", "done", "key x: null"}));
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, DisconnectionAnswersEveryOutstandingKeyOnce) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("a", gwtest::AddressRef({L(1)}), 0, &s), 0);
  ASSERT_EQ(gateway.RequestKeyedValues("b", gwtest::AddressRef({L(1)}), 0, &s), 0);
  gateway.GatewayDisconnected();
  // Both keys are answered with null sets before the connection event, so a subscriber has no open
  // request left when it learns of the loss.
  EXPECT_EQ(s.events, (Strings{"key a: null", "key b: null", "connection"}));
  gateway.GatewayConnected();
  gateway.GatewayDisconnected();
  // The second round adds one "connection" for connecting and one for disconnecting, but no key
  // events: the keys were used up the first time.
  EXPECT_EQ(s.events, (Strings{"key a: null", "key b: null", "connection", "connection", "connection"}));
}

TEST_F(BasicControlPointValueUpdateGatewayRequestsTest, UnregisteringForgetsRequestsWithoutCancelling) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.RequestKeyedValues("x", gwtest::AddressRef({L(1)}), 0, &s), 0);
  const std::string key = Prefixed(&s, "x");
  // Leaving drops the request on this side only; no Cancel goes down. The answer may still arrive,
  // and it is dropped because its token no longer names anybody.
  s.SetGateway(nullptr);
  EXPECT_TRUE(target.CallsOf("Cancel").empty());
  gateway.DeliverKeyedValues(key.c_str(), ControlPointAddressSetRef(), ControlPointValueSetRef());
  EXPECT_TRUE(s.events.empty());
}

// ---- Metering ------------------------------------------------------------------------------

class BasicControlPointValueUpdateGatewayMeteringTest : public BasicControlPointValueUpdateGatewayRequestsTest {
 protected:
  static void CountRelease() { ++releases; }
  // The gateway is itself a subscriber at the metering gateway. Returning it through the interface
  // type gives the same pointer that the recorder stores, which makes the two comparable.
  const IControlPointValueSubscriber* Face() const { return &gateway; }

  // CountRelease is static and so needs a static count. The count lives on from test to test, so a
  // test that reads it sets it to zero first.
  static inline int releases = 0;
};

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, WithoutMeteringEveryAddressGoesToTheTarget) {
  RecordingSubscriber s(&gateway);
  EXPECT_FALSE(gateway.IsMeterAddress(M(1)));
  // With no metering gateway set, the getter answers with the default gateway, while meter
  // addresses keep going to the target like the rest.
  EXPECT_EQ(gateway.GetMeteringGateway(), GetDefaultControlPointValueUpdateGateway());
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), M(1)}, &s), 0);
  EXPECT_EQ(target.CallsOf("Add").at(0).addresses, (Strings{"L1", "M1"}));
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, MeterTestReadsComponentsOneAndTwo) {
  struct Row {
    const char* name;
    ControlPointAddress address;
    bool meter;
  };
  // Components are counted from zero. A meter component counts at position one or two, but not at
  // position zero, and a low-level component at position one rules it out even when a meter
  // component follows.
  const Row rows[] = {
      {"MeterSecond", ControlPointAddress(component::kInput, component::kMeter, 3), true},
      {"MeterThird", ControlPointAddress(component::kInput, component::kDynamics, component::kMeter, 3), true},
      {"LowLevelMeterIsNoMeter",
       ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer), false},
      {"Level", ControlPointAddress(component::kInput, component::kLevel, 3), false},
      {"MeterFirst", ControlPointAddress(component::kMeter, 3), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(BasicControlPointValueUpdateGateway::HasMeterComponents(row.address), row.meter);
  }
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, SwitchingMetersToTheUdpGatewayAndBack) {
  RecordingSubscriber s(&gateway, true);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), M(1), M(2)}, &s), 0);
  gateway.BeginIncomingBatch();
  // Gives all three addresses a value, so that the switch has meter values to drop and a level
  // value to keep.
  gateway.DeliverValueUpdates(Addresses{L(1), M(1), M(2)}, Values{F(0.1f), F(-20.0f), F(-30.0f)});
  gateway.EndIncomingBatch();
  s.Clear();
  target.Clear();
  releases = 0;

  // The meters move as a group: they are removed from the target, the gateway registers with udp
  // and subscribes there in its own name, and their cached values are unset and told, since they
  // came from the old source. L1 keeps its 0.10.
  gateway.SetMeteringGateway(0x0A000005, udp.AsRef(), &CountRelease);
  EXPECT_EQ(gateway.GetMeteringKey(), 0x0A000005u);
  EXPECT_EQ(gateway.GetMeteringGateway(), &udp);
  EXPECT_TRUE(gateway.IsMeterAddress(M(1)));
  EXPECT_EQ(target.CallsOf("Remove").at(0).addresses, (Strings{"M1", "M2"}));
  ASSERT_EQ(udp.registered.size(), 1u);
  EXPECT_EQ(udp.registered[0], Face());
  EXPECT_EQ(udp.CallsOf("Add").at(0).addresses, (Strings{"M1", "M2"}));
  // udp sees one subscriber, the gateway, which passes the values on to its own subscribers. s is
  // not known down there.
  EXPECT_EQ(udp.CallsOf("Add").at(0).subscriber, Face());
  EXPECT_EQ(s.events, (Strings{"M1=unset", "M2=unset", "done"}));
  EXPECT_EQ(gwtest::Text(*gateway.GetCachedValue(L(1))), "0.10");
  EXPECT_GE(releases, 1);

  // New meter subscriptions now go to the UDP gateway, the rest to the target.
  target.Clear();
  udp.Clear();
  RecordingSubscriber late(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(2), M(3)}, &late), 0);
  EXPECT_EQ(udp.CallsOf("Add").at(0).addresses, Strings{"M3"});
  EXPECT_EQ(target.CallsOf("Add").at(0).addresses, Strings{"L2"});
  ASSERT_EQ(gateway.RemoveMixerSubscription(Addresses{L(2), M(3)}, &late), 0);
  EXPECT_EQ(udp.CallsOf("Remove").at(0).addresses, Strings{"M3"});

  // Meter values come through the face.
  s.Clear();
  gateway.ControlPointValueUpdated(M(1), F(-10.0f));
  gateway.ControlPointValueUpdated(M(1), F(-10.0f));  // unchanged: nobody told
  gateway.ControlPointValueUpdated(M(7), F(-10.0f));  // no record: dropped
  // s does record "done", yet none appears: a single value that comes in this way is told at once,
  // outside any batch.
  EXPECT_EQ(s.events, Strings{"M1=-10.00"});

  // Back to the target: the UDP gateway gives the meters up.
  target.Clear();
  udp.Clear();
  s.Clear();
  gateway.SetMeteringGateway(0, ControlPointValueUpdateGatewayRef());
  EXPECT_EQ(gateway.GetMeteringKey(), 0u);
  EXPECT_EQ(gateway.GetMeteringGateway(), GetDefaultControlPointValueUpdateGateway());
  EXPECT_TRUE(udp.registered.empty());
  EXPECT_EQ(udp.CallsOf("Remove").at(0).addresses, (Strings{"M1", "M2"}));
  EXPECT_EQ(target.CallsOf("Add").at(0).addresses, (Strings{"M1", "M2"}));
  // M1 goes from -10.00 to unset. M2 was unset since the first switch and is told again all the
  // same.
  EXPECT_EQ(s.events, (Strings{"M1=unset", "M2=unset", "done"}));
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, KeyWithoutGatewayLeavesMetersAtTheTarget) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{M(1)}, &s), 0);
  target.Clear();
  // Without a gateway the key is not kept and stays 0. The meters are still taken off the target
  // and added there again, hence Remove, then Add.
  gateway.SetMeteringGateway(0x0A000005, ControlPointValueUpdateGatewayRef());
  EXPECT_EQ(gateway.GetMeteringKey(), 0u);
  EXPECT_FALSE(gateway.IsMeterAddress(M(1)));
  EXPECT_EQ(target.Ops(), (Strings{"Remove", "Add"}));
  // The same key again is not the one served: it is tried again.
  target.Clear();
  gateway.SetMeteringGateway(0x0A000005, udp.AsRef());
  EXPECT_EQ(gateway.GetMeteringKey(), 0x0A000005u);
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, SameKeyAgainChangesNothing) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{M(1)}, &s), 0);
  gateway.SetMeteringGateway(0x0A000005, udp.AsRef());
  target.Clear();
  udp.Clear();
  // The key decides whether anything has to move. Without this shortcut, a repeated call would
  // drop and resubscribe all meters and unset their values.
  gateway.SetMeteringGateway(0x0A000005, udp.AsRef());
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(udp.calls.empty());
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, ConnectionChangesMoveMetersToTheUdpGateway) {
  RecordingSubscriber s(&gateway);
  ASSERT_EQ(gateway.AddMixerSubscription(Addresses{L(1), M(1)}, &s), 0);
  gateway.SetMeteringGateway(0x0A000005, udp.AsRef());
  target.Clear();
  udp.Clear();
  gateway.GatewayDisconnected();
  EXPECT_EQ(udp.CallsOf("RemoveAll").at(0).subscriber, Face());
  // Reconnecting sorts the remembered subscriptions anew, so M1 goes to udp and L1 to the target
  // without s doing anything.
  gateway.GatewayConnected();
  EXPECT_EQ(udp.CallsOf("Add").at(0).addresses, Strings{"M1"});
  EXPECT_EQ(target.CallsOf("Add").at(0).addresses, Strings{"L1"});
}

TEST_F(BasicControlPointValueUpdateGatewayMeteringTest, DestructionLeavesTheUdpGatewayAndReleasesIt) {
  releases = 0;
  {
    RecordingGateway below;
    BasicControlPointValueUpdateGateway g(nullptr, below.AsRef());
    g.SetMeteringGateway(0x0A000005, udp.AsRef(), &CountRelease);
    ASSERT_EQ(udp.registered.size(), 1u);
    // Set back after the registration, so the count below holds only what the destruction
    // releases: exactly one call.
    releases = 0;
  }
  EXPECT_TRUE(udp.registered.empty());
  EXPECT_EQ(releases, 1);
}

// ---- Access policies ----------------------------------------------------------------------

class OddAddressesForbidden : public IAccessPolicyProvider {
 public:
  // The action is ignored. A null address is permitted, as there is no component to test;
  // otherwise the component at index 2 must be even.
  [[nodiscard]] bool IsActionPermitted(int32_t, const ControlPointAddress* address) const override {
    return address == nullptr || (*address)[2] % 2 == 0;
  }
};

TEST(BasicControlPointValueUpdateGatewayPolicyTest, PolicyComesFromTheProviderAndChangesAreTold) {
  // Declared before the gateways, which take it by pointer, so it is still alive when they are
  // destroyed.
  OddAddressesForbidden provider;
  RecordingGateway below;
  BasicControlPointValueUpdateGateway withProvider(&provider, below.AsRef());
  BasicControlPointValueUpdateGateway without(nullptr, below.AsRef());
  const ControlPointAddress odd = L(1), even = L(2);
  EXPECT_FALSE(withProvider.IsActionPermitted(3, &odd));
  EXPECT_TRUE(withProvider.IsActionPermitted(3, &even));
  // The address that the provider refuses is permitted here: without a provider, nothing is held
  // back.
  EXPECT_TRUE(without.IsActionPermitted(3, &odd));

  RecordingSubscriber a(&withProvider), b(&withProvider);
  withProvider.NotifyAccessPoliciesChanged();
  EXPECT_EQ(a.events, Strings{"policies"});
  EXPECT_EQ(b.events, Strings{"policies"});
}

}  // namespace
}  // namespace msgkit
