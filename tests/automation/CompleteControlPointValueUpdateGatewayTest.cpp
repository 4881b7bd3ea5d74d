// CompleteControlPointValueUpdateGatewayTest.cpp — a window's whole chain against a scripted mixer behind the transmitter.
#include "automation/CompleteControlPointValueUpdateGateway.h"

#include "automation/GatewayTestSupport.h"
#include "automation/NetworkTestSupport.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::AddressRef;
using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::LevelRun;
using gwtest::RecordingSubscriber;
using gwtest::RecordingTransmitter;
using gwtest::Values;
using Strings = std::vector<std::string>;

// A mixer server reduced to a script: it reads what the transmitter carried (in its
// flattened form) and answers as the protocol says. Subscribed addresses with a known
// value come back in "ovr1", keyed requests in "ovr2"; a client's own writes are not
// echoed to it. Replies wait until Pump() delivers them as one burst.
class ScriptedMixer {
 public:
  // Keeps a reference, so the transmitter must outlive the mixer.
  explicit ScriptedMixer(RecordingTransmitter& wire) : wire_(wire) {}

  // Another client moves a control point.
  void ExternalChange(const ControlPointAddress& address, const ControlPointValue& value) {
    // The value is stored in any case but queued only for a subscribed address. An unsubscribed
    // change comes to light later, in the answer to a subscription or a keyed request.
    values_[address] = value;
    if (subscribed_.count(address) != 0) (void)updates_.PutValue(address, value);
  }
  // Reads the requests sent since the last call, then delivers the replies as one burst.
  void Pump(CompleteControlPointValueUpdateGateway& chain) {
    // read_ lives on between calls, so a request is served once even though the transmitter keeps
    // it in its list.
    for (; read_ < wire_.sent.size(); ++read_) Serve(*wire_.sent[read_]);
    std::vector<MessageRef> burst;
    if (updates_.HasItems()) {
      // Both sets look into the same table and so pair up by position. The message has to be built
      // before the table is cleared.
      const TableAddressSet<ControlPointValue> a(&updates_);
      const TableValueSet<ControlPointAddress> v(&updates_);
      burst.push_back(CreateAddressValueMessage(MakeTypeCode("ovr1"), &a, &v));
      updates_.Clear();
    }
    burst.insert(burst.end(), keyed_.begin(), keyed_.end());
    keyed_.clear();
    // The batch is opened and closed even when there is nothing to deliver, so a pump without
    // replies is an empty burst.
    chain.BeginIncomingBatch(0);
    for (const MessageRef& m : burst) EXPECT_EQ(chain.NetworkMessageReceived(m, 0), 0);
    chain.EndIncomingBatch(0);
  }
  // Acts as the loss of the session: subscriptions go, but values_ stays, so a replayed
  // subscription is answered with known values. After wire_.Clear() this call is needed before the
  // next Pump(), because an old read_ would skip that many new requests.
  void Forget() {
    subscribed_.clear();
    read_ = wire_.sent.size();
  }
  size_t NumSubscribed() const { return subscribed_.size(); }

 private:
  void Serve(const Message& request) {
    const std::string code = gwtest::Code(request.what);
    // A request without an address set leaves the list empty, which is all "ovt3" needs.
    const ControlPointAddressSetRef a = GetArchivedAddressSet(request, 0);
    std::vector<ControlPointAddress> addresses;
    AddressIteratorRef walk;
    if (a && a->GetIterator(walk) == 0) {
      for (const ControlPointAddress* p = walk->GetNextAddress(); p != nullptr; p = walk->GetNextAddress()) {
        addresses.push_back(*p);
      }
    }
    if (code == "ovt1") {
      for (const ControlPointAddress& address : addresses) {
        subscribed_.insert(address);
        // An address with no known value gets no reply yet; it is reported once ExternalChange()
        // gives it one. Subscribing again to an address queues its value again.
        if (values_.count(address) != 0) (void)updates_.PutValue(address, values_[address]);
      }
    } else if (code == "ovt2") {
      for (const ControlPointAddress& address : addresses) subscribed_.erase(address);
    } else if (code == "ovt3") {
      subscribed_.clear();
    } else if (code == "ovt4") {
      // Addresses and values pair up by position, and the walk ends when the values run out.
      // values_ is written directly instead of through ExternalChange(), so nothing is queued back
      // to the writer.
      const ControlPointValueSetRef v = GetArchivedValueSet(request, 0);
      ValueIteratorRef values;
      if (v && v->GetIterator(values) == 0) {
        for (const ControlPointAddress& address : addresses) {
          const ControlPointValue* value = values->GetNextValue();
          if (value == nullptr) break;
          values_[address] = *value;
        }
      }
    } else if (code == "ovt7") {
      // The key is sent back unchanged, since the chain puts the subscriber's token in it to find
      // the way back.
      const char* key = nullptr;
      ASSERT_EQ(request.ReadStringPointer("k", 0, key), 0);
      Addresses answerAddresses{};
      Values answerValues{};
      // An unknown address is answered with a default value rather than left out, which keeps both
      // lists equally long and in the order of the request.
      for (const ControlPointAddress& address : addresses) {
        (void)answerAddresses.GetAddresses().AppendItem(address);
        (void)answerValues.GetValues().AppendItem(values_.count(address) ? values_[address] : ControlPointValue());
      }
      MessageRef reply = CreateAddressValueMessage(MakeTypeCode("ovr2"), &answerAddresses, &answerValues);
      ASSERT_EQ(reply->AppendString("k", key), 0);
      keyed_.push_back(reply);
    }
  }

  RecordingTransmitter& wire_;
  // Index of the first message in wire_.sent that has not been served.
  size_t read_ = 0;
  std::map<ControlPointAddress, ControlPointValue> values_;
  std::set<ControlPointAddress> subscribed_;
  // Holds one value per address, so several changes before a Pump() go out as the newest one.
  Hashtable<ControlPointAddress, ControlPointValue> updates_;
  std::vector<MessageRef> keyed_;
};

// The window's mixer chain: connection 0, at most 100 addresses per subscription message.
class CompleteGatewayTest : public ::testing::Test {
 protected:
  // With no subscriptions yet, this sends nothing, so tests that call it first start with an empty
  // transmitter record.
  void Connect() {
    chain_.NetworkConnected(0);
    mixer_.Pump(chain_);
  }
  Strings Sent() const { return wire_.Described(); }

  // Must stay ahead of mixer_ and chain_: both are given wire_ when constructed, and members are
  // destroyed in reverse order.
  RecordingTransmitter wire_;
  ScriptedMixer mixer_{wire_};
  CompleteControlPointValueUpdateGateway chain_{nullptr, &wire_, 0, 100};
};

TEST_F(CompleteGatewayTest, StaysDisconnectedUntilNetworkConnects) {
  RecordingSubscriber widget(&chain_);
  EXPECT_FALSE(chain_.IsConnected());
  // Subscribing while disconnected succeeds; the request is kept and not refused.
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &widget), 0);
  EXPECT_TRUE(Sent().empty());
  chain_.NetworkConnected(0);
  EXPECT_TRUE(chain_.IsConnected());
  EXPECT_EQ(widget.events, Strings{"connection"});
  EXPECT_EQ(Sent(), Strings{"ovt1 a=L1"});  // the record made while down is subscribed now
}

TEST_F(CompleteGatewayTest, SubscribesNewAddressOnceWithOneRequest) {
  Connect();
  RecordingSubscriber first(&chain_);
  RecordingSubscriber second(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(5)}, &first), 0);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(5)}, &second), 0);
  // The second subscriber joins the existing record for L5, so the server is not asked again.
  EXPECT_EQ(Sent(), Strings{"ovt1 a=L5"});
  EXPECT_TRUE(wire_.batches.empty());  // the reducer keeps batches to itself
}

TEST_F(CompleteGatewayTest, DeliversRepliesOncePerBurst) {
  Connect();
  RecordingSubscriber widget(&chain_, true);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1), L(2)}, &widget), 0);
  // The mixer knows no value for L1 or L2, so this pump serves the subscription without delivering
  // values.
  mixer_.Pump(chain_);
  widget.Clear();
  // Two replies in one burst, L1 in both: the widget hears the newest L1 once.
  chain_.BeginIncomingBatch(0);
  // The sets are named variables because the message is built from their addresses.
  const Addresses a1{L(1), L(2)};
  const Values v1{F(0.1f), F(0.2f)};
  const Addresses a2{L(1)};
  const Values v2{F(0.3f)};
  EXPECT_EQ(chain_.NetworkMessageReceived(CreateAddressValueMessage(MakeTypeCode("ovr1"), &a1, &v1), 0), 0);
  EXPECT_TRUE(widget.events.empty());  // held until the burst ends
  EXPECT_EQ(chain_.NetworkMessageReceived(CreateAddressValueMessage(MakeTypeCode("ovr1"), &a2, &v2), 0), 0);
  chain_.EndIncomingBatch(0);
  // The order of L1 and L2 is not fixed, but a multiset still reveals a value delivered twice.
  // That "done" comes last is checked on its own below.
  std::multiset<std::string> events(widget.events.begin(), widget.events.end());
  EXPECT_EQ(events, (std::multiset<std::string>{"L1=0.30", "L2=0.20", "done"}));
  EXPECT_EQ(widget.events.back(), "done");
}

TEST_F(CompleteGatewayTest, AnswersKeyedRequestExactlyOnce) {
  Connect();
  // Nobody has subscribed to L7, so the mixer only remembers 0.7, and the keyed reply is the one
  // message that can carry it.
  mixer_.ExternalChange(L(7), F(0.7f));
  RecordingSubscriber widget(&chain_);
  ASSERT_EQ(chain_.RequestKeyedValues("snapshot", AddressRef({L(7)}), 0, &widget), 0);
  ASSERT_EQ(wire_.sent.size(), 1u);
  const char* key = nullptr;
  ASSERT_EQ(wire_.sent[0]->ReadStringPointer("k", 0, key), 0);
  // On the wire the key is the subscriber's token in letters, a colon and the caller's key. The
  // token is removed again on delivery, so the widget hears plain "snapshot".
  EXPECT_EQ(std::string(key), gwtest::TokenLetters(chain_.GetSubscriberToken(&widget)) + ":snapshot");

  const MessageRef answer = wire_.sent[0];
  mixer_.Pump(chain_);
  EXPECT_EQ(widget.events, Strings{"key snapshot: 1 addresses"});
  // The same answer again (a repeated reply) finds no outstanding request.
  wire_.sent.push_back(answer);
  mixer_.Pump(chain_);
  EXPECT_EQ(widget.events, Strings{"key snapshot: 1 addresses"});
}

TEST_F(CompleteGatewayTest, DisconnectionUnsetsValuesAndSendsNothing) {
  Connect();
  mixer_.ExternalChange(L(1), F(0.5f));
  RecordingSubscriber widget(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &widget), 0);
  mixer_.Pump(chain_);
  // Not pumped on purpose: the request has to be still outstanding when the link drops.
  ASSERT_EQ(chain_.RequestKeyedValues("pending", AddressRef({L(1)}), 0, &widget), 0);
  widget.Clear();
  wire_.Clear();
  mixer_.Forget();

  chain_.NetworkDisconnected(0);
  EXPECT_FALSE(chain_.IsConnected());
  std::multiset<std::string> events(widget.events.begin(), widget.events.end());
  // The widget learns of the new state, its subscribed value becomes unset, and the open request
  // is closed with a null answer, so it does not wait for a reply that cannot come.
  EXPECT_EQ(events, (std::multiset<std::string>{"connection", "L1=unset", "key pending: null"}));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CompleteGatewayTest, ReconnectionReplaysSubscriptionsInMessagesOfAtMost100) {
  Connect();
  RecordingSubscriber widget(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(LevelRun(250), &widget), 0);
  // 250 addresses at 100 per message give 100 + 100 + 50.
  ASSERT_EQ(Sent().size(), 3u);  // split at 100
  chain_.NetworkDisconnected(0);
  wire_.Clear();
  mixer_.Forget();
  // The mixer has just forgotten its subscriptions, so this is stored and not queued; the value
  // can reach the widget only through the replay.
  mixer_.ExternalChange(L(249), F(0.9f));

  chain_.NetworkConnected(0);
  size_t total = 0;
  std::set<std::string> seen;
  for (const MessageRef& m : wire_.sent) {
    EXPECT_EQ(gwtest::Code(m->what), "ovt1");
    const ControlPointAddressSetRef set = GetArchivedAddressSet(*m, 0);
    ASSERT_TRUE(set);
    EXPECT_LE(set->GetSize(), 100u);
    total += set->GetSize();
    for (const std::string& name : gwtest::Names(*set)) seen.insert(name);
  }
  // The two counts work together: 250 in total and 250 different names mean that no address was
  // lost or sent twice across the messages.
  EXPECT_EQ(total, 250u);
  EXPECT_EQ(seen.size(), 250u);
  widget.Clear();
  mixer_.Pump(chain_);
  EXPECT_EQ(mixer_.NumSubscribed(), 250u);
  // L249 is the one address the mixer has a value for, so it alone is reported although all 250
  // are subscribed.
  EXPECT_EQ(widget.events, Strings{"L249=0.90"});
}

TEST_F(CompleteGatewayTest, FaderMoveGoesOutAndReachesOtherWidgetsAtOnce) {
  Connect();
  RecordingSubscriber fader(&chain_);
  RecordingSubscriber meterBridge(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &fader), 0);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &meterBridge), 0);
  wire_.Clear();
  ASSERT_EQ(chain_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, &fader, 0), 0);
  EXPECT_EQ(Sent(), Strings{"ovt4 a=L1 v=0.50"});
  // The sender passed to SetControlPointValues() is left out of the delivery, so a fader is not
  // moved by its own change.
  EXPECT_TRUE(fader.events.empty());
  EXPECT_EQ(meterBridge.events, Strings{"L1=0.50"});
  // The other widget hears the change without a Pump(), and while it does so the chain reports
  // that it is echoing a local change.
  EXPECT_EQ(meterBridge.echoing, std::vector<bool>{true});
  ASSERT_NE(chain_.GetCachedValue(L(1)), nullptr);
  EXPECT_EQ(chain_.GetCachedValue(L(1))->GetFloat(), 0.5f);
}

TEST_F(CompleteGatewayTest, MembersAnswerCacheQuestionsWithoutAskingEachOther) {
  Connect();
  RecordingSubscriber widget(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &widget), 0);
  // Puts a value in the chain's cache, so the nulls below mean that the members do not pass the
  // question on, not that there is nothing to find.
  ASSERT_EQ(chain_.SetControlPointValues(Addresses{L(1)}, Values{F(0.5f)}, &widget, 0), 0);
  // Passed on, these would bounce between reducer and network until the stack overflows.
  EXPECT_EQ(chain_.GetNetworkGateway().GetCachedValue(L(1)), nullptr);
  EXPECT_EQ(chain_.GetReducerGateway().GetCachedValue(L(1)), nullptr);
  EXPECT_FALSE(chain_.GetNetworkGateway().IsEchoingLocalChange());
  EXPECT_FALSE(chain_.GetReducerGateway().IsEchoingLocalChange());
  EXPECT_NE(chain_.GetCachedValue(L(1)), nullptr);
}

TEST_F(CompleteGatewayTest, BatchedSubscriptionChangesBecomeOneRequest) {
  Connect();
  RecordingSubscriber widget(&chain_);
  chain_.BeginBatch("page change");
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1), L(2), L(3)}, &widget), 0);
  // L2 is added and removed within the batch and cancels out: the server sees neither a
  // subscription nor an unsubscription for it.
  ASSERT_EQ(chain_.RemoveMixerSubscription(Addresses{L(2)}, &widget), 0);
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(chain_.EndBatch(), 0);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(gwtest::Code(wire_.sent[0]->what), "ovt1");
  const ControlPointAddressSetRef set = GetArchivedAddressSet(*wire_.sent[0], 0);
  ASSERT_TRUE(set);
  // Compared as a set because the order of addresses in the request is not fixed.
  std::set<std::string> names;
  for (const std::string& name : gwtest::Names(*set)) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"L1", "L3"}));
  EXPECT_TRUE(wire_.batches.empty());
}

TEST_F(CompleteGatewayTest, FlaggedValueLeadsToRequeryOnWire) {
  Connect();
  mixer_.ExternalChange(L(1), F(0.5f));
  RecordingSubscriber widget(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &widget), 0);
  mixer_.Pump(chain_);
  wire_.Clear();
  // The flag byte travels only in memory: a producer in this process marks the value
  // as stale, and the chain asks the server for it again.
  ControlPointAddress stale = L(1);
  stale.SetFlag(1);
  // Handed straight to the network part, since a message would lose the flag on the way.
  chain_.GetNetworkGateway().DeliverValueUpdates(Addresses{stale}, Values{F(0.6f)});
  // Dropping and renewing the subscription is how the value is asked for again: the mixer answers
  // a new subscription with what it knows.
  EXPECT_EQ(Sent(), (Strings{"ovt2 a=L1", "ovt1 a=L1"}));
  ASSERT_NE(chain_.GetCachedValue(L(1)), nullptr);
  // Neither the old 0.5 nor the flagged 0.6 stays in the cache; the value is unset until the
  // answer comes, and this test does not pump for it.
  EXPECT_EQ(chain_.GetCachedValue(L(1))->GetType(), kValueTypeUnset);
}

TEST_F(CompleteGatewayTest, BatchedWritesLeaveAsOneOrCoalesceWhileTheLinkIsBusy) {
  using Writes = std::vector<std::pair<ControlPointAddress, float>>;
  const Writes some = {{L(1), 0.1f}, {L(2), 0.2f}, {L(1), 0.3f}, {L(3), 0.4f}};
  // More than one message's worth of small writes, which would go at once as one.
  Writes many;
  std::string manyText = "ovt4 a=";
  for (int16_t i = 0; i < 40; ++i) {
    // The first address has no comma before it, giving "L0,L1,...,L39". The values are built to
    // match: one 0.50 followed by 39 more.
    many.emplace_back(L(i), 0.5f);
    manyText += (i > 0 ? ",L" : "L") + std::to_string(i);
  }
  manyText += " v=0.50";
  for (int i = 1; i < 40; ++i) manyText += ",0.50";
  struct Row {
    const char* name;
    bool ready;
    // A reference, so the lists above must outlive the rows.
    const Writes& writes;
    Strings atEnd;      // sent by the end of the batch
    Strings afterPull;  // then, once the transmitter pulls
  };
  // While ready, 0.1 and 0.2 are held for L1 and L2; the second write to L1 sends them off, and
  // 0.3 starts the next message with L3. While busy, 0.3 replaces 0.1 in place, so L1 stays first.
  const Row rows[] = {
      // L1 written again sends what was held before it: the server sees both of its values.
      {"ready: merged in order", true, some, {"ovt4 a=L1,L2 v=0.10,0.20", "ovt4 a=L1,L3 v=0.30,0.40"}, {}},
      {"ready: many merged", true, many, {manyText}, {}},
      // The newest value of L1 wins in the network part's held writes, as without a batch.
      {"busy: held below until pulled", false, some, {}, {"ovt4 a=L1,L2,L3 v=0.30,0.20,0.40"}},
      {"busy: many held below until pulled", false, many, {}, {manyText}},
  };
  Connect();
  RecordingSubscriber fader(&chain_);
  ListAddressSet all;
  for (int16_t i = 0; i < 40; ++i) (void)all.GetAddresses().AppendItem(L(i));
  ASSERT_EQ(chain_.AddMixerSubscription(all, &fader), 0);
  // The rows share one chain, so each has to end with nothing held back; the pull at the end of
  // the loop sees to that.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    wire_.Clear();
    wire_.ready = row.ready;
    chain_.BeginBatch(nullptr);
    for (const auto& [address, value] : row.writes) {
      ASSERT_EQ(chain_.SetControlPointValues(Addresses{address}, Values{F(value)}, &fader, 0), 0);
    }
    EXPECT_EQ(chain_.EndBatch(), 0);
    EXPECT_EQ(Sent(), row.atEnd);
    // Cleared between the two checks, so the second list shows only what the pull sends. For the
    // ready rows that is nothing.
    wire_.Clear();
    wire_.ready = true;
    chain_.GeneratePendingData();
    EXPECT_EQ(Sent(), row.afterPull);
  }
}

TEST_F(CompleteGatewayTest, PullsHeldWritesThroughGeneratorFace) {
  Connect();
  RecordingSubscriber fader(&chain_);
  ASSERT_EQ(chain_.AddMixerSubscription(Addresses{L(1)}, &fader), 0);
  wire_.Clear();
  wire_.ready = false;
  // With the link busy the three writes to L1 collapse into the last one, and a single message
  // with 0.30 leaves at the pull.
  for (float v : {0.1f, 0.2f, 0.3f}) {
    ASSERT_EQ(chain_.SetControlPointValues(Addresses{L(1)}, Values{F(v)}, &fader, 0), 0);
  }
  EXPECT_TRUE(chain_.HasPendingData());
  wire_.ready = true;
  chain_.GeneratePendingData();
  EXPECT_EQ(Sent(), Strings{"ovt4 a=L1 v=0.30"});
}

}  // namespace
}  // namespace msgkit
