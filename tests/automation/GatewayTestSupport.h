// GatewayTestSupport.h — recording fakes of a gateway below and of subscribers above, for the gateway-chain tests.
#pragma once

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace msgkit::gwtest {

/// Input Level <i>: an ordinary control point.
inline ControlPointAddress L(int16_t i) { return ControlPointAddress(component::kInput, component::kLevel, i); }
/// Input Meter <i>: a meter address (component 1 is Meter).
inline ControlPointAddress M(int16_t i) { return ControlPointAddress(component::kInput, component::kMeter, i); }
inline ControlPointValue F(float f) { return ControlPointValue(f); }

/// "L5", "M5", or the components for anything else.
inline std::string Name(const ControlPointAddress& a) {
  // A short name shows only the third component, so an address qualifies only when its fourth and
  // fifth components are zero. Otherwise two different addresses could both print as "L5".
  const bool plain = a[0] == component::kInput && a[3] == 0 && a[4] == 0;
  if (plain && a[1] == component::kLevel) return "L" + std::to_string(a[2]);
  if (plain && a[1] == component::kMeter) return "M" + std::to_string(a[2]);
  std::string out;
  // A comma follows every component, the last one included, so an expected string for such an
  // address must end in a comma too.
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) out += std::to_string(a[i]) + ",";
  return out;
}

// Each type leaves its own mark in the text, so a test that compares strings also checks the type:
// int 1 reads "1i", float 1 reads "1.00", and a string is put in quotes, which keeps 'true' apart
// from the bool. Floats are rounded to two decimals, so smaller differences do not show.
inline std::string Text(const ControlPointValue& v) {
  char buffer[64];
  switch (v.GetType()) {
    case kValueTypeUnset:
      return "unset";
    case kValueTypeFloat:
      // Even the largest finite float needs only 39 digits, a sign, the point and two decimals, 43
      // characters in all, which fits the buffer with its terminator.
      std::snprintf(buffer, sizeof(buffer), "%.2f", double(v.GetFloat()));
      return buffer;
    case kValueTypeInt32:
      return std::to_string(v.GetInt32()) + "i";
    case kValueTypeBool:
      return v.GetBool() ? "true" : "false";
    case kValueTypeString:
      return std::string("'") + v.GetString() + "'";
    default:
      // Only the type code is printed here, so two different values of one such type give the same
      // text.
      return "type" + std::to_string(v.GetType());
  }
}

/// Every address a set yields, by name (empty when it cannot be iterated).
inline std::vector<std::string> Names(const IControlPointAddressSet& set) {
  std::vector<std::string> out;
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return out;
  // A null pointer ends the iteration. The names keep the order of the set, and an address the set
  // yields twice is listed twice.
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    out.push_back(Name(*a));
  }
  return out;
}

/// A list set on the stack of a test.
class Addresses : public ListAddressSet {
 public:
  // Items are appended in the order written. That order matters when the set travels with a Values
  // set, because Record pairs the two by position.
  Addresses(std::initializer_list<ControlPointAddress> list) {
    for (const ControlPointAddress& a : list) (void)GetAddresses().AppendItem(a);
  }
};

// The value counterpart of Addresses: the first value belongs to the first address of the set
// passed beside it, the second to the second, and so on.
class Values : public ListValueSet {
 public:
  Values(std::initializer_list<ControlPointValue> list) {
    for (const ControlPointValue& v : list) (void)GetValues().AppendItem(v);
  }
};

/// Input Level first .. first + n - 1, on the stack of a test.
class LevelRun : public ListAddressSet {
 public:
  // LevelRun(3, 5) holds L5, L6 and L7, and a count of zero or less gives an empty set. Indices
  // are narrowed to 16 bits, so first + n - 1 must stay within 32767.
  explicit LevelRun(int n, int first = 0) {
    for (int i = first; i < first + n; ++i) (void)GetAddresses().AppendItem(L(int16_t(i)));
  }
};

/// A counted list set, for the operations that keep a reference.
inline ControlPointAddressSetRef AddressRef(std::initializer_list<ControlPointAddress> list) {
  // Held as the concrete list type because appending goes through GetAddresses(); the return
  // statement converts it to the general set reference.
  Ref<ListAddressSet> set(CreateEmptyAddressSet(kListAddressSetTypeCode));
  for (const ControlPointAddress& a : list) (void)set->GetAddresses().AppendItem(a);
  return set;
}

/// One call as the gateway below saw it.
struct Call {
  // A short label chosen by the recording method, not the method's own name: AddMixerSubscription
  // is "Add", SetControlPointValues is "Set".
  std::string op;
  std::vector<std::string> addresses;
  // Matched by position with addresses and never longer than that list. It stays empty for
  // operations that record no values; for "Adjust" it holds the deltas.
  std::vector<std::string> values;
  // Not owned, and meant for comparing identity only, since the subscriber may be gone by the time
  // a test looks at the record. For "Set" and "Adjust" this is the origin of the change.
  const IControlPointValueSubscriber* subscriber = nullptr;
  int32_t flags = 0;
  std::string key;
  int32_t batchDepth = 0;  // of the recording gateway's own Begin/EndBatch
};

/// A gateway below (or a metering gateway beside) the one under test: records every
/// call with its addresses. Lives on a test's stack; hand it out with AsRef().
class RecordingGateway : public IControlPointValueUpdateGateway {
 public:
  std::vector<Call> calls;
  bool connected = true;
  // Returned by AddMixerSubscription once the call is recorded, so a subscription answered with an
  // error still appears in calls. keyedResult does the same for RequestKeyedValues.
  int32_t subscribeResult = 0;
  int32_t keyedResult = 0;
  // The registrations currently in force, in order of arrival. A subscriber that registers twice
  // is listed twice until it unregisters.
  std::vector<const IControlPointValueSubscriber*> registered;
  /// Runs inside AddMixerSubscription, after recording.
  std::function<void()> onSubscribe;

  // The object stays owned by the test, so it must outlive everything that holds this reference.
  // Declaring it before the gateway under test ensures that, because destruction runs in reverse
  // order.
  ControlPointValueUpdateGatewayRef AsRef() { return ControlPointValueUpdateGatewayRef(this, false); }

  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.op);
    return out;
  }
  // Returns copies in call order, so the result remains valid after Clear or further calls.
  std::vector<Call> CallsOf(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
      if (c.op == op) out.push_back(c);
    }
    return out;
  }
  // Forgets the log only. Registrations, the configured results and the current batch depth carry
  // on, so a test can clear in the middle of a batch.
  void Clear() { calls.clear(); }

  void BeginBatch(const char*) override {
    // The depth rises before the record here and falls after it in EndBatch, so both ends of an
    // outermost batch carry depth 1, like the calls between them. A call outside any batch carries
    // 0, and a batch nested inside another is recorded with 2.
    ++depth_;
    Record("BeginBatch");
  }
  [[nodiscard]] int32_t EndBatch() override {
    Record("EndBatch");
    --depth_;
    return 0;
  }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override {
    Record("Send");
    return 0;
  }
  void BeginIncomingBatch() override { Record("BeginIncoming"); }
  void EndIncomingBatch() override { Record("EndIncoming"); }
  void DetachAllSubscribers() override { Record("DetachAll"); }
  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override {
    Record("Add", &addresses, nullptr, subscriber);
    // The hook may call back into the gateway under test while its subscription is still in
    // progress. Whatever that causes is logged after this "Add", and the result is read only
    // afterwards, so the hook can still change subscribeResult.
    if (onSubscribe) onSubscribe();
    return subscribeResult;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override {
    Record("Remove", &addresses, nullptr, subscriber);
    return 0;
  }
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override {
    Record("RemoveAll", nullptr, nullptr, subscriber);
    return 0;
  }
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override {
    Record("Set", &addresses, &values, origin, flags);
    return 0;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet& deltas, const IControlPointValueSet*,
                                                 const IControlPointValueSet*,
                                                 IControlPointValueSubscriber* origin) override {
    Record("Adjust", &addresses, &deltas, origin);
    return 0;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t flags,
                                           IControlPointValueSubscriber* subscriber) override {
    // Record takes a plain pointer and skips a null one, and the key is copied into the record, so
    // the log does not depend on the caller's key staying alive.
    Record("Request", addresses.GetItem(), nullptr, subscriber, flags, key.Cstr());
    return keyedResult;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String& key, IControlPointValueSubscriber* subscriber) override {
    Record("Cancel", nullptr, nullptr, subscriber, 0, key.Cstr());
    return 0;
  }
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override {
    // One copy leaves two records, source first, because a Call has room for a single address
    // list. Count "CopyFrom" alone to count copies.
    Record("CopyFrom", source.GetItem());
    Record("CopyTo", destination.GetItem());
    return 0;
  }
  void DeliverValueUpdates(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override {
    Record("Deliver", &addresses, &values);
  }
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  void DeliverKeyedValues(const String& key, const ControlPointAddressSetRef& addresses,
                          const ControlPointValueSetRef&) override {
    // Only the key and the addresses are logged; the values of the delivery are not.
    Record("DeliverKeyed", addresses.GetItem(), nullptr, nullptr, 0, key.Cstr());
  }
  // Answers that nothing is cached. Like IsConnected and IsEchoingLocalChange, this const query
  // leaves no record, so such questions do not disturb an expected list of calls.
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress&) const override {
    return nullptr;
  }
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool) override {
    Record("Register", nullptr, nullptr, subscriber);
    registered.push_back(subscriber);
  }
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override {
    Record("Unregister", nullptr, nullptr, subscriber);
    // Removes every entry for this subscriber, and does nothing when there is none.
    std::erase(registered, subscriber);
  }
  void GatewayDisconnected() override { Record("Disconnected"); }
  void GatewayConnected() override { Record("Connected"); }

 private:
  void Record(const char* op, const IControlPointAddressSet* addresses = nullptr,
              const IControlPointValueSet* values = nullptr, const IControlPointValueSubscriber* subscriber = nullptr,
              int32_t flags = 0, const char* key = "") {
    // The initializers follow the field order of Call, so a field added or moved there must be
    // matched here. op and key become std::string, which must not be built from a null pointer;
    // hence the empty text as the default key.
    Call call{op, {}, {}, subscriber, flags, key, depth_};
    if (addresses != nullptr) call.addresses = Names(*addresses);
    ValueIteratorRef v;
    if (values != nullptr && values->GetIterator(v) == 0) {
      // Stops at the shorter of the two lists: two addresses with one value give one text, and
      // values beyond the last address are left out.
      for (size_t i = 0; i < call.addresses.size(); ++i) {
        const ControlPointValue* p = v->GetNextValue();
        if (p == nullptr) break;
        call.values.push_back(Text(*p));
      }
    }
    calls.push_back(std::move(call));
  }

  int32_t depth_ = 0;
};

/// A subscriber that writes down what it is told, in order: "L5=0.50", "done",
/// "key x: null" or "key x: 2 addresses", "connection", "policies". Hooks run inside the
/// notifications, after recording, to call back into the gateway.
class RecordingSubscriber : public IControlPointValueSubscriber {
 public:
  // The gateway may be null for tests that call the notifications directly; the handlers that
  // query the gateway check for null first.
  explicit RecordingSubscriber(IControlPointValueUpdateGateway* gateway, bool wantsUpdatesDone = false)
      : IControlPointValueSubscriber(gateway, wantsUpdatesDone) {}

  std::vector<std::string> events;
  // One entry per value update, not per event: after "L1=0.50", "done", "L2=0.50" it holds two
  // entries, the second belonging to the third event.
  std::vector<bool> echoing;  // the gateway's IsEchoingLocalChange at each update
  std::vector<bool> connectedAtChange;
  std::function<void(const ControlPointAddress&, const ControlPointValue&)> onUpdate;
  std::function<void()> onDone;
  std::function<void(const String&)> onKeyed;
  std::function<void()> onConnectionChanged;

  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    events.push_back(Name(address) + "=" + Text(value));
    echoing.push_back(GetGateway() != nullptr && GetGateway()->IsEchoingLocalChange());
    // Runs last, so if the hook triggers a nested notification, that event is listed after the one
    // that caused it.
    if (onUpdate) onUpdate(address, value);
  }
  void ControlPointValueUpdatesDone() override {
    events.push_back("done");
    if (onDone) onDone();
  }
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override {
    std::string text = std::string("key ") + key.Cstr() + ": ";
    // Either reference missing counts as "null". Otherwise the number of addresses is noted, while
    // the values themselves are not.
    if (!addresses || !values) {
      text += "null";
    } else {
      text += std::to_string(addresses->GetSize()) + " addresses";
    }
    events.push_back(text);
    if (onKeyed) onKeyed(key);
  }
  void GatewayConnectionChanged() override {
    events.push_back("connection");
    connectedAtChange.push_back(GetGateway() != nullptr && GetGateway()->IsConnected());
    if (onConnectionChanged) onConnectionChanged();
  }
  void AccessPoliciesChanged() override { events.push_back("policies"); }

  // The hooks stay installed, so a test can drop the events of its setup and go on with the same
  // behaviour.
  void Clear() {
    events.clear();
    echoing.clear();
  }
};

/// The eight nibble letters of a token, written out by hand: per byte from the least
/// significant, "A" + low nibble, then "A" + high nibble.
inline std::string TokenLetters(uint32_t token) {
  // For 0x12345678 the lowest byte 0x78 comes first and gives 'I' (8) and 'H' (7); the whole token
  // reads "IHGFEDCB". Four bytes with two letters each always make eight letters from 'A' to 'P'.
  std::string out;
  for (int byte = 0; byte < 4; ++byte) {
    const uint32_t b = (token >> (8 * byte)) & 0xFF;
    out += char('A' + (b & 0xF));
    out += char('A' + (b >> 4));
  }
  return out;
}

}  // namespace msgkit::gwtest
