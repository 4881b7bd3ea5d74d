// HostMixerSessionTest.cpp — the host mixer's value table as client sessions see it through the local gateway.
#include "ravozo/HostMixerSession.h"

#include "automation/GatewayTestSupport.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "db/AutoSelectState.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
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

// Drives a host mixer's value table from the client side, then compares as short texts what a
// second subscriber hears and what the table holds. HostRig ties the parts together: its writer
// sets and adjusts through the local gateway, select messages go straight to the host, and its
// watcher records updates. Results are checked right after the call without waiting, so delivery
// has to happen inside the call. Situations that fit one arrange-and-act pattern are table rows;
// the tests after them cover call order, keyed requests, refusals and message filtering.
ControlPointAddress InputSelect(int16_t i) { return ControlPointAddress(component::kInput, component::kSelect, i); }
ControlPointAddress OutputSelect(int16_t i) { return ControlPointAddress(component::kOutput, component::kSelect, i); }
ControlPointAddress InputMute(int16_t i) { return ControlPointAddress(component::kInput, component::kMute, i); }
// Masters put the kind second and the control third, where plain points have the control and then
// a channel index. That is why the Name function compares Masters as whole addresses.
const ControlPointAddress kMasterInputMute(component::kMaster, component::kInput, component::kMute);
const ControlPointAddress kMasterInputSelect(component::kMaster, component::kInput, component::kSelect);
const ControlPointAddress kMasterOutputSelect(component::kMaster, component::kOutput, component::kSelect);
const ControlPointValue kOn(true);
const ControlPointValue kOff(false);

// Short names for the addresses these tests use; Masters show their count.
std::string Name(const ControlPointAddress& a) {
  const std::string index = std::to_string(a[2]);
  if (a[0] == component::kInput && a[1] == component::kSelect) return "InSel" + index;
  if (a[0] == component::kOutput && a[1] == component::kSelect) return "OutSel" + index;
  if (a[0] == component::kInput && a[1] == component::kMute) return "Mute" + index;
  if (a == kMasterInputMute) return "MasterMute";
  if (a == kMasterInputSelect) return "MasterInSel";
  if (a == kMasterOutputSelect) return "MasterOutSel";
  // Level addresses end up here: L(1) prints as "L1".
  return gwtest::Name(a);
}

// The auxiliary word is added for Masters only. With input selects 0, 1 and 2 on, the select
// Master prints as "MasterInSel=true/3".
std::string EntryText(const ControlPointAddress& a, const ControlPointValue& v) {
  std::string text = Name(a) + "=" + gwtest::Text(v);
  if (a[0] == component::kMaster) text += "/" + std::to_string(v.GetAuxiliaryWord());
  return text;
}

// Records updates with the short names.
class Watcher : public RecordingSubscriber {
 public:
  using RecordingSubscriber::RecordingSubscriber;
  // The event is recorded before the hook runs, so a hook already finds its own update in the
  // list. The hook runs inside the delivery, which lets a test look at the host in the middle of a
  // write.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    events.push_back(EntryText(address, value));
    if (onUpdate) onUpdate(address, value);
  }
};

// A select message as a sender builds it: one address list in "a_n", one text per address in "v".
MessageRef SelectMessage(std::initializer_list<ControlPointAddress> kinds, std::initializer_list<const char*> texts) {
  // Texts belong to addresses by position. The counts may differ: two kinds with one text is the
  // case of an address that has no text.
  MessageRef msg = ObtainMessageFromPool(kSelectMessageCode);
  Addresses list(kinds);
  EXPECT_EQ(AddAddressListToMessage(list, *msg), 0);
  for (const char* text : texts) EXPECT_EQ(msg->AppendString("v", text), 0);
  return msg;
}

// Works on a copy, so the recorded events keep their order of arrival. Comparing sorted lists
// leaves the order of delivery between addresses open.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

/// A host mixer attached to a server (no connection, as in the daemon) and two client
/// subscribers on its local gateway, registered there as client sessions register theirs:
/// the writer makes changes, the watcher hears them.
class HostRig {
 public:
  HostRig() : ref_(NewObject<HostMixerSession>()), host_(dynamic_cast<HostMixerSession*>(ref_.GetItem())) {
    EXPECT_EQ(server_.AddSessionWithSocket(ref_, -1), 0);
    writer = std::make_unique<Watcher>(&Local());
    watcher = std::make_unique<Watcher>(&Local());
  }
  // The subscribers were built on the host's local gateway, so they go first. Left to the implicit
  // destruction they would go last, after the server and the session reference, because they are
  // declared ahead of both.
  ~HostRig() {
    writer.reset();
    watcher.reset();
    server_.Cleanup();
  }

  HostMixerSession& Host() { return *host_; }
  IControlPointValueUpdateGateway& Local() { return host_->GetLocalGateway(); }
  // Subscribing delivers a value at once, "false" for an address without one. Clearing the events
  // afterwards leaves only later changes to be seen, so a test of that first delivery must
  // subscribe directly instead.
  void Watch(std::initializer_list<ControlPointAddress> list) {
    EXPECT_EQ(Local().AddMixerSubscription(Addresses(list), watcher.get()), 0);
    watcher->events.clear();
  }
  // A value list shorter than the address list repeats its last value: {L(1), L(2)} with {F(0.5f)}
  // stores 0.50 under both.
  void Set(std::initializer_list<ControlPointAddress> list, std::initializer_list<ControlPointValue> values,
           int32_t flags = 0) {
    EXPECT_EQ(Local().SetControlPointValues(Addresses(list), Values(values), writer.get(), flags), 0);
  }
  void Adjust(std::initializer_list<ControlPointAddress> list, std::initializer_list<ControlPointValue> deltas,
              const ControlPointValue& minimum, const ControlPointValue& maximum) {
    // The bounds travel as sets of one value, which live only until this call returns.
    Values minimums{minimum};
    Values maximums{maximum};
    EXPECT_EQ(Local().AdjustControlPointValues(Addresses(list), Values(deltas), &minimums, &maximums, writer.get()),
              0);
  }
  /// "ovtE" as another session of the server passes it on.
  void Select(const MessageRef& msg) { host_->MessageReceivedFromSession(*host_, msg, nullptr); }
  /// The table, each entry as "name=value", sorted.
  std::vector<std::string> Table() {
    std::vector<std::string> out;
    auto it = host_->GetValueTable().MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* key = nullptr;
    ControlPointValue* value = nullptr;
    while (it.GetNextKeyAndValue(key, value) == 0) out.push_back(EntryText(*key, *value));
    // Sorting hides the hash table's order. Expected lists must therefore be written in byte
    // order, for example "InSel", "MasterInSel", "OutSel".
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<Watcher> writer;
  std::unique_ptr<Watcher> watcher;

 private:
  ReflectServer server_;
  // Keeps the session alive for host_, which is a plain pointer into the same object. It must stay
  // declared before host_, whose initializer reads it.
  AbstractReflectSessionRef ref_;
  HostMixerSession* host_;
};

// GoogleTest builds a new fixture for each test, so each one starts with an empty table and fresh
// subscribers.
class HostMixerSessionTest : public ::testing::Test {
 protected:
  HostRig rig_;
};

// Each row is one situation the host table must get right: what a second client that
// watches the addresses hears (sorted), and what the table holds afterwards.
struct TableCase {
  const char* name;
  // May be null when the case starts from an empty table.
  std::function<void(HostRig&)> arrange;
  std::function<void(HostRig&)> act;
  // Must be listed in sorted order, as the recorded events are sorted before the comparison.
  std::vector<std::string> heard;
  // The whole table, including entries the watcher did not subscribe to, such as the Masters that
  // follow from select points.
  std::vector<std::string> table;
};

// One component names a whole kind, which is what a select message expects; the channels come from
// its text.
const ControlPointAddress kInputKind(component::kInput);
const ControlPointAddress kOutputKind(component::kOutput);

// An empty "heard" list proves silence only in the row that sets the stored value again, because
// that row watches the address. The other rows with an empty list subscribe to nothing and check
// the table alone.
const TableCase kTableCases[] = {
    {"SubscribingToANeverSetAddressDeliversFalse", nullptr, [](HostRig& r) { r.Watch({}); 
       // Subscribes directly because Watch would clear the very event this row expects. The empty
       // table shows that answering "false" stores nothing.
       EXPECT_EQ(r.Local().AddMixerSubscription(Addresses{L(1)}, r.watcher.get()), 0); },
     {"L1=false"}, {}},
    {"SettingTheStoredValueAgainDeliversNothing",
     [](HostRig& r) {
       r.Set({L(1)}, {F(0.5f)});
       r.Watch({L(1)});
     },
     [](HostRig& r) { r.Set({L(1)}, {F(0.5f)}); }, {}, {"L1=0.50"}},
    {"SettingUnsetRemovesTheAddress", [](HostRig& r) { r.Set({L(1), L(2)}, {F(0.5f)}); },
     [](HostRig& r) { r.Set({L(1)}, {ControlPointValue()}); }, {}, {"L2=0.50"}},
    {"AdjustWithoutStoredValueStoresTheDelta", nullptr,
     [](HostRig& r) { r.Adjust({L(1)}, {F(0.25f)}, F(-1.0f), F(1.0f)); }, {}, {"L1=0.25"}},
    // One bound value serves every address: the bound sets keep their last value.
    {"AdjustAddsAndClampsToTheBounds", [](HostRig& r) { r.Set({L(1), L(2), L(3)}, {F(0.5f), F(-0.5f), F(0.0f)}); },
     [](HostRig& r) { r.Adjust({L(1), L(2), L(3)}, {F(0.5f), F(-0.5f), F(0.25f)}, F(-0.75f), F(0.75f)); }, {},
     {"L1=0.75", "L2=-0.75", "L3=0.25"}},
    {"CopyOneSourceToThreeDestinations",
     [](HostRig& r) {
       // Destination 3 already holds a value while 2 and 4 hold none, so one copy both overwrites
       // and creates entries.
       r.Set({L(1), L(3)}, {F(0.5f), F(0.1f)});
       r.Watch({L(2), L(3), L(4)});
     },
     [](HostRig& r) {
       EXPECT_EQ(r.Local().CopyControlPointValues(AddressRef({L(1)}), AddressRef({L(2), L(3), L(4)})), 0);
     },
     {"L2=0.50", "L3=0.50", "L4=0.50"}, {"L1=0.50", "L2=0.50", "L3=0.50", "L4=0.50"}},
    {"CopyFromASourceWithoutValueClearsTheDestinations",
     [](HostRig& r) {
       // The single 0.5 goes to all three addresses. Address 9, the source, has no value, so 2 and
       // 3 are told "unset" and leave the table; 7 is no destination and must survive.
       r.Set({L(2), L(3), L(7)}, {F(0.5f)});
       r.Watch({L(2), L(3)});
     },
     [](HostRig& r) { (void)r.Local().CopyControlPointValues(AddressRef({L(9)}), AddressRef({L(2), L(3)})); },
     {"L2=unset", "L3=unset"}, {"L7=0.50"}},
    {"SelectOneBasedRangeSelectsThoseAndDeselectsTheRest",
     [](HostRig& r) {
       // "1-3" is one-based and means indices 0 to 2. Input 0 turns on, 1 was on already and stays
       // silent, 2 is created, 4 turns off, and 5 was off already and stays silent. Output 1 is of
       // another kind and keeps its value. Three selected inputs give the Master "true/3".
       r.Set({InputSelect(0), InputSelect(1), InputSelect(4), InputSelect(5), OutputSelect(1)},
             {kOff, kOn, kOn, kOff, kOn});
       r.Watch({InputSelect(0), InputSelect(1), InputSelect(2), InputSelect(4), InputSelect(5), OutputSelect(1)});
     },
     [](HostRig& r) { r.Select(SelectMessage({kInputKind}, {"1-3"})); },
     {"InSel0=true", "InSel2=true", "InSel4=false"},
     {"InSel0=true", "InSel1=true", "InSel2=true", "InSel4=false", "InSel5=false", "MasterInSel=true/3",
      "MasterOutSel=true/1", "OutSel1=true"}},
    // Star, and the empty text that stands for it in stored selections, mean every
    // channel: every Select point the table holds for the kind is selected.
    {"SelectStarSelectsEveryStoredPointOfTheKind",
     [](HostRig& r) { r.Set({InputSelect(0), InputSelect(3), OutputSelect(1)}, {kOff, kOn, kOff}); },
     [](HostRig& r) { r.Select(SelectMessage({kInputKind}, {"*"})); }, {},
     {"InSel0=true", "InSel3=true", "MasterInSel=true/2", "OutSel1=false"}},
    {"SelectEmptyTextSelectsEveryStoredPointOfTheKind",
     [](HostRig& r) { r.Set({InputSelect(0), InputSelect(3)}, {kOff, kOff}); },
     [](HostRig& r) { r.Select(SelectMessage({kInputKind}, {""})); }, {},
     {"InSel0=true", "InSel3=true", "MasterInSel=true/2"}},
    {"SelectNoneDeselectsEveryPointOfTheKind", [](HostRig& r) { r.Set({InputSelect(0), InputSelect(3)}, {kOn, kOn}); },
     [](HostRig& r) { r.Select(SelectMessage({kInputKind}, {"None"})); }, {},
     {"InSel0=false", "InSel3=false", "MasterInSel=false/0"}},
    // A name where an index belongs is no channel: nothing is stored under a name code.
    {"SelectOfANameCreatesNoPoint", nullptr, [](HostRig& r) { r.Select(SelectMessage({kInputKind}, {"Output,2"})); },
     {}, {"InSel1=true", "MasterInSel=true/1"}},
    // An address without a kind would reach the Select points of every kind.
    {"SelectUnderAnAddressWithoutKindChangesNothing", [](HostRig& r) { r.Set({InputSelect(0)}, {kOn}); },
     [](HostRig& r) { r.Select(SelectMessage({ControlPointAddress()}, {"5"})); }, {},
     {"InSel0=true", "MasterInSel=true/1"}},
    {"SelectSkipsAddressesWithoutText", [](HostRig& r) { r.Set({OutputSelect(0)}, {kOn}); },
     [](HostRig& r) { r.Select(SelectMessage({kInputKind, kOutputKind}, {"2"})); }, {},
     {"InSel1=true", "MasterInSel=true/1", "MasterOutSel=true/1", "OutSel0=true"}},
};

TEST(HostMixerSessionTableTest, KeepsTheTableRightInEachCase) {
  for (const TableCase& row : kTableCases) {
    SCOPED_TRACE(row.name);
    // A rig per row keeps one case's table and subscriptions out of the next.
    HostRig rig;
    // Calling an empty std::function would throw, so rows without preparation are skipped here.
    if (row.arrange) row.arrange(rig);
    // Drops what the preparation itself delivered, so "heard" covers the act alone.
    rig.watcher->events.clear();
    row.act(rig);
    EXPECT_EQ(Sorted(rig.watcher->events), row.heard);
    EXPECT_EQ(rig.Table(), row.table);
  }
}

TEST_F(HostMixerSessionTest, SubscriptionOfANeverSetAddressDeliversFalseToTheSubscriber) {
  ASSERT_EQ(rig_.Local().AddMixerSubscription(Addresses{L(1), L(2)}, rig_.watcher.get()), 0);
  rig_.Set({L(2)}, {F(0.5f)});
  // A local of the test body is destroyed before the fixture's rig, so this subscriber goes while
  // the gateway it was built on still exists.
  Watcher late(&rig_.Local());
  ASSERT_EQ(rig_.Local().AddMixerSubscription(Addresses{L(3)}, &late), 0);
  // "L2=0.50" sorts ahead of "L2=false" because '0' comes before 'f', although the false was
  // delivered first, at the subscription.
  EXPECT_EQ(Sorted(rig_.watcher->events), (std::vector<std::string>{"L1=false", "L2=0.50", "L2=false"}));
  EXPECT_EQ(late.events, (std::vector<std::string>{"L3=false"}));
}

TEST_F(HostMixerSessionTest, UnsetAddressAnswersFalseToALaterSubscription) {
  rig_.Set({L(1)}, {F(0.5f)});
  // Storing an unset value removes the entry. The subscription below must then get "false" and not
  // a remembered 0.50.
  rig_.Set({L(1)}, {ControlPointValue()});
  ASSERT_EQ(rig_.Local().AddMixerSubscription(Addresses{L(1)}, rig_.watcher.get()), 0);
  EXPECT_EQ(rig_.watcher->events, (std::vector<std::string>{"L1=false"}));
}

TEST_F(HostMixerSessionTest, MasterRuleChangesReachEverySubscriber) {
  rig_.Watch({InputMute(1), InputMute(2), kMasterInputMute});
  rig_.Set({InputMute(1), InputMute(2)}, {kOn});
  // The writer's own points come from the local gateway; the Master from the table.
  EXPECT_EQ(Sorted(rig_.watcher->events), (std::vector<std::string>{"MasterMute=true/1", "Mute1=true", "Mute2=true"}));
  rig_.watcher->events.clear();
  // The rule works downwards too: switching the Master off switches off both mutes, and the
  // watcher hears all three changes.
  rig_.Set({kMasterInputMute}, {kOff});
  EXPECT_EQ(Sorted(rig_.watcher->events), (std::vector<std::string>{"MasterMute=false/0", "Mute1=false", "Mute2=false"}));
  EXPECT_EQ(rig_.Table(), (std::vector<std::string>{"MasterMute=false/0", "Mute1=false", "Mute2=false"}));
}

TEST_F(HostMixerSessionTest, WriteKeptOutOfTheLocalCacheIsDeliveredByTheTable) {
  rig_.Watch({L(1)});
  // With this flag the local gateway does not deliver the write from its cache, so the table has
  // to. Exactly one event is expected, neither none nor a second copy.
  rig_.Set({L(1)}, {F(0.5f)}, kSetValuesFlagNoLocalCache);
  EXPECT_EQ(rig_.watcher->events, (std::vector<std::string>{"L1=0.50"}));
}

TEST_F(HostMixerSessionTest, EchoesOnlyDuringAWriteForASource) {
  bool echoingDuringWrite = false;
  rig_.watcher->onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) {
    echoingDuringWrite = rig_.Host().IsEchoingLocalChange();
  };
  // The first delivery of this subscription also runs the hook, but the later Set overwrites what
  // it noted. Only the Master is watched, so the sample is taken during the change that follows
  // from the mute, not during the mute's own update.
  rig_.Watch({kMasterInputMute});
  rig_.Set({InputMute(1)}, {kOn});
  EXPECT_TRUE(echoingDuringWrite);
  EXPECT_FALSE(rig_.Host().IsEchoingLocalChange());
}

TEST_F(HostMixerSessionTest, KeyedRequestAnswersStoredAddressesOnly) {
  // Address 2 stays without a value, so the answer to the request for 1, 2 and 3 must leave it out
  // instead of reporting "false" as a subscription does.
  rig_.Set({L(1), L(3)}, {F(0.5f), F(0.25f)});
  std::vector<std::string> answer;
  rig_.watcher->onKeyed = [&](const String&) {};
  struct Asker : Watcher {
    using Watcher::Watcher;
    std::vector<std::string>* out = nullptr;
    void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                             const ControlPointValueSetRef& values) override {
      out->push_back(std::string("key ") + key.Cstr());
      // A request without an address set still gets its answer, of which only the key line is
      // recorded.
      if (!addresses || !values) return;
      AddressIteratorRef a;
      ValueIteratorRef v;
      ASSERT_EQ(addresses->GetIterator(a), 0);
      ASSERT_EQ(values->GetIterator(v), 0);
      // Addresses and values are walked in step, which relies on the answer carrying one value per
      // address.
      for (const ControlPointAddress* x = a->GetNextAddress(); x != nullptr; x = a->GetNextAddress()) {
        out->push_back(EntryText(*x, *v->GetNextValue()));
      }
    }
  } asker(&rig_.Local());
  // Must be set before the first request, since the answer arrives while RequestKeyedValues is
  // still running.
  asker.out = &answer;
  ASSERT_EQ(rig_.Local().RequestKeyedValues("levels", AddressRef({L(1), L(2), L(3)}), 0, &asker), 0);
  ASSERT_EQ(rig_.Local().RequestKeyedValues("none", ControlPointAddressSetRef(), 0, &asker), 0);
  EXPECT_EQ(answer, (std::vector<std::string>{"key levels", "L1=0.50", "L3=0.25", "key none"}));
  // The request was answered already, so nothing is left to cancel under this key.
  EXPECT_EQ(rig_.Host().CancelKeyedValues("levels", &asker), -1);
}

TEST_F(HostMixerSessionTest, CopyRefusesMissingSetsAndEmptySources) {
  rig_.Set({L(1)}, {F(0.5f)});
  // Calls the host directly, where the table rows copy through the local gateway, so the result is
  // the host's own.
  EXPECT_EQ(rig_.Host().CopyControlPointValues(ControlPointAddressSetRef(), AddressRef({L(2)})), -1);
  EXPECT_EQ(rig_.Host().CopyControlPointValues(AddressRef({L(1)}), ControlPointAddressSetRef()), -1);
  // No source address at all must end the walk, not spin on restarting it.
  EXPECT_EQ(rig_.Host().CopyControlPointValues(AddressRef({}), AddressRef({L(2), L(3)})), -1);
  // None of the refused copies may leave an entry at a destination.
  EXPECT_EQ(rig_.Table(), (std::vector<std::string>{"L1=0.50"}));
}

TEST_F(HostMixerSessionTest, CompressedSelectMessageIsApplied) {
  msgkit::testkit::FrameTranslatorScope names;  // "Input" in the selection text
  AutoSelectState state;
  // One-based again: inputs 2 and 4 are indices 1 and 3. Neither point is stored yet, so selecting
  // creates both.
  state.SetFromString("Input 2,4");
  MessageRef compressed = state.CreateSelectMessage(true);
  ASSERT_TRUE(compressed);
  // Makes sure the message really is compressed; a plain one would pass the check below without
  // any inflating.
  ASSERT_TRUE(compressed->HasField(kZlibFieldName));
  rig_.Select(compressed);
  EXPECT_EQ(rig_.Table(), (std::vector<std::string>{"InSel1=true", "InSel3=true", "MasterInSel=true/2"}));
}

TEST_F(HostMixerSessionTest, OtherMessagesFromSessionsNeverReachTheTable) {
  // Carries an address list and a "v" text just as a select message does, so only its code can
  // keep it out of the table.
  MessageRef other = ObtainMessageFromPool(MakeTypeCode("ovt4"));
  Addresses list{L(1)};
  ASSERT_EQ(AddAddressListToMessage(list, *other), 0);
  ASSERT_EQ(other->AppendString("v", "1"), 0);
  rig_.Host().MessageReceivedFromSession(rig_.Host(), other, nullptr);
  EXPECT_TRUE(rig_.Table().empty());
}

}  // namespace
}  // namespace msgkit
