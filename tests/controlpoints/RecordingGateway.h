// RecordingGateway.h — a control-point gateway for tests that records every call made to it.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace msgkit::testkit {

/// One call as the gateway saw it: the operation, the addresses and values it carried
/// (values only as far as the addresses reach) and the batch depth at that moment.
struct GatewayCall {
  // Record's callers and the batch methods spell it "BeginBatch", "EndBatch", "Subscribe",
  // "Unsubscribe", "Set", "CopyFrom" or "CopyTo". CallsOf compares the whole string, so a test
  // must use the same spelling.
  std::string op;
  std::vector<ControlPointAddress> addresses;
  // Filled for "Set" only; the other operations pass no value set and leave it empty.
  std::vector<ControlPointValue> values;
  // For "Set" this is the origin of the write, for the two subscription operations the subscriber
  // itself, and null for batches and copies.
  const IControlPointValueSubscriber* subscriber = nullptr;
  int32_t flags = 0;
  // An outermost batch shows 1 on both its "BeginBatch" and its "EndBatch" entry, because the
  // depth is raised before the first is stored and lowered after the second. A call outside a
  // batch shows 0.
  int32_t batchDepth = 0;
};

/// Records subscriptions, writes, copies, batches and registrations. Known values
/// (SetKnownValue) are what GetCachedValue answers and what a new subscription gets at
/// once, as a basic gateway does. `permits` decides IsActionPermitted per address.
/// Lives on the stack of a test: it is never handed to a counting Ref.
class RecordingGateway : public IControlPointValueUpdateGateway {
 public:
  std::vector<GatewayCall> calls;
  // Pairs the subscriber with its wantsUpdatesDone flag. Registrations stay out of `calls`, so
  // their order relative to subscriptions or writes can't be read from here.
  std::vector<std::pair<const IControlPointValueSubscriber*, bool>> registered;
  std::vector<const IControlPointValueSubscriber*> unregistered;
  // A test may replace this but must not leave it empty: IsActionPermitted invokes it without a
  // check, and calling an empty std::function throws.
  std::function<bool(const ControlPointAddress&)> permits = [](const ControlPointAddress&) { return true; };
  int32_t batchDepth = 0;
  // Handed back by EndBatch. A nonzero value does not keep the batch open; the depth drops all the
  // same.
  int32_t endBatchResult = 0;
  // When nonzero, AddMixerSubscription still records the call but returns this code before
  // delivering any known value.
  int32_t subscribeResult = 0;

  // A second call for the same address replaces the value. Subscribers already present are not
  // told; only a later subscription or GetCachedValue sees it.
  void SetKnownValue(const ControlPointAddress& address, const ControlPointValue& value) {
    known_[Key(address)] = {address, value};
  }

  /// The calls named `op`, in order.
  std::vector<GatewayCall> CallsOf(const std::string& op) const {
    // The entries are copied, so the result stays usable while `calls` goes on growing.
    std::vector<GatewayCall> out;
    for (const GatewayCall& call : calls) {
      if (call.op == op) out.push_back(call);
    }
    return out;
  }
  /// The operation names of every call, in order.
  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const GatewayCall& call : calls) out.push_back(call.op);
    return out;
  }

  // Raises the depth first, so the entry already counts the batch it opens. The batch's name is
  // not kept.
  void BeginBatch(const char*) override {
    ++batchDepth;
    calls.push_back({"BeginBatch", {}, {}, nullptr, 0, batchDepth});
  }
  [[nodiscard]] int32_t EndBatch() override {
    calls.push_back({"EndBatch", {}, {}, nullptr, 0, batchDepth});
    --batchDepth;
    return endBatchResult;
  }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef&, IUpdateGatewaySubscriber*) override { return 0; }
  void DetachAllSubscribers() override {}
  [[nodiscard]] bool IsConnected() const override { return true; }
  // The action code plays no part in the answer. A null address is permitted without asking
  // `permits`, which needs an address to look at.
  [[nodiscard]] bool IsActionPermitted(int32_t, const ControlPointAddress* address) const override {
    return address == nullptr || permits(*address);
  }

  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                             IControlPointValueSubscriber* subscriber) override {
    // Recorded before the result is decided, so a refused subscription shows up in `calls` too.
    Record("Subscribe", addresses, nullptr, subscriber, 0);
    if (subscribeResult != 0) return subscribeResult;
    // Walks the addresses Record has just stored. Known values reach the subscriber from inside
    // this call, before it returns; an address without a known value is skipped silently.
    for (const ControlPointAddress& a : calls.back().addresses) {
      auto it = known_.find(Key(a));
      if (it != known_.end()) subscriber->ControlPointValueUpdated(it->second.first, it->second.second);
    }
    return 0;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                IControlPointValueSubscriber* subscriber) override {
    Record("Unsubscribe", addresses, nullptr, subscriber, 0);
    return 0;
  }
  [[nodiscard]] int32_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber*) override { return 0; }
  // Only records. The known values stay as they were and no subscriber is told, so after a write
  // GetCachedValue still answers what SetKnownValue last gave it.
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values,
                                              IControlPointValueSubscriber* origin, int32_t flags) override {
    Record("Set", addresses, &values, origin, flags);
    return 0;
  }
  [[nodiscard]] int32_t AdjustControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                                 const IControlPointValueSet*, const IControlPointValueSet*,
                                                 IControlPointValueSubscriber*) override {
    return 0;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) override {
    return 0;
  }
  [[nodiscard]] int32_t CancelKeyedValues(const String&, IControlPointValueSubscriber*) override { return 0; }
  // One copy leaves two adjacent entries, "CopyFrom" and then "CopyTo", so a test pairs them by
  // position. Both references are dereferenced and must hold a set.
  [[nodiscard]] int32_t CopyControlPointValues(const ControlPointAddressSetRef& source,
                                               const ControlPointAddressSetRef& destination) override {
    Record("CopyFrom", *source, nullptr, nullptr, 0);
    Record("CopyTo", *destination, nullptr, nullptr, 0);
    return 0;
  }
  void DeliverValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
  [[nodiscard]] bool IsEchoingLocalChange() const override { return false; }
  void DeliverKeyedValues(const String&, const ControlPointAddressSetRef&, const ControlPointValueSetRef&) override {}
  // The pointer leads into the map's own entry. A later SetKnownValue for the same address assigns
  // in place, so a pointer obtained earlier then shows the new value.
  [[nodiscard]] const ControlPointValue* GetCachedValue(const ControlPointAddress& address) const override {
    auto it = known_.find(Key(address));
    return it != known_.end() ? &it->second.second : nullptr;
  }
  // Appends without looking for an earlier entry, so registering twice leaves two entries and
  // UnregisterSubscriber removes neither.
  void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsUpdatesDone) override {
    registered.emplace_back(subscriber, wantsUpdatesDone);
  }
  void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override { unregistered.push_back(subscriber); }
  void GatewayDisconnected() override {}
  void GatewayConnected() override {}

 private:
  // Spells the address out as its components, since a vector of integers already has the ordering
  // std::map needs. Two addresses share a key exactly when all their components agree.
  static std::vector<int16_t> Key(const ControlPointAddress& a) {
    std::vector<int16_t> key;
    for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) key.push_back(a[i]);
    return key;
  }

  void Record(const char* op, const IControlPointAddressSet& addresses, const IControlPointValueSet* values,
              const IControlPointValueSubscriber* subscriber, int32_t flags) {
    GatewayCall call{op, {}, {}, subscriber, flags, batchDepth};
    AddressIteratorRef a;
    // If no iterator can be had the call is still recorded, with an empty address list, and then
    // no values are taken either.
    if (addresses.GetIterator(a) == 0) {
      for (const ControlPointAddress* p = a->GetNextAddress(); p != nullptr; p = a->GetNextAddress()) {
        call.addresses.push_back(*p);
      }
    }
    ValueIteratorRef v;
    if (values != nullptr && values->GetIterator(v) == 0) {
      // The addresses set the limit because a value iterator need not end: a single-value set
      // repeats its value forever. With three addresses and one such value, three copies are
      // stored.
      for (size_t i = 0; i < call.addresses.size(); ++i) {
        const ControlPointValue* p = v->GetNextValue();
        // A value set that runs out early leaves fewer values than addresses; the entry is kept
        // like that, not padded.
        if (p == nullptr) break;
        call.values.push_back(*p);
      }
    }
    calls.push_back(std::move(call));
  }

  // The address is stored beside the value because the key is only a list of components, and
  // ControlPointValueUpdated wants a real address.
  std::map<std::vector<int16_t>, std::pair<ControlPointAddress, ControlPointValue>> known_;
};

}  // namespace msgkit::testkit
