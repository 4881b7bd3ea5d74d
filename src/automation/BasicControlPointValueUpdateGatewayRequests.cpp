// BasicControlPointValueUpdateGatewayRequests.cpp — local writes and adjustments, keyed requests and the meter path.
#include "automation/BasicControlPointValueUpdateGateway.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/OrvUtilityFunctions.h"

namespace msgkit {

// ---- Local writes -----------------------------------------------------------------------

int32_t BasicControlPointValueUpdateGateway::SetControlPointValues(const IControlPointAddressSet& addresses,
                                                                   const IControlPointValueSet& values,
                                                                   IControlPointValueSubscriber* origin,
                                                                   int32_t flags) {
  int32_t result = -1;
  if (connected_ && timeStamp_ == 0) {
    result = ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, values, origin, flags);
  } else if (connected_) {
    ListValueSet stamped;
    if (CopyValuesFor(addresses, values, stamped) == 0) {
      stamped.SetAllAuxiliaryWords(static_cast<int32_t>(timeStamp_));
      result = ProxyControlPointValueUpdateGateway::SetControlPointValues(addresses, stamped, origin, flags);
    }
  }
  // Written values show at once, connected or not; with the flag only the server's
  // report changes the cache.
  if ((flags & kSetValuesFlagNoLocalCache) == 0) ApplyValuesLocally(addresses, values, origin);
  return result;
}

int32_t BasicControlPointValueUpdateGateway::CopyValuesFor(const IControlPointAddressSet& addresses,
                                                           const IControlPointValueSet& values, ListValueSet& out) {
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return -1;
  // One value per address: a repeating list is written out as the addresses use it.
  while (addressIterator->GetNextAddress() != nullptr) {
    const ControlPointValue* value = valueIterator->GetNextValue();
    if (value == nullptr) break;
    if (out.GetValues().AppendItem(*value) != 0) return -1;  // logged by the queue
  }
  return 0;
}

void BasicControlPointValueUpdateGateway::ApplyValuesLocally(const IControlPointAddressSet& addresses,
                                                             const IControlPointValueSet& values,
                                                             IControlPointValueSubscriber* origin) {
  BeginBatch(nullptr);
  if (origin != nullptr) ++localEchoDepth_;
  // Set by the first value told to someone: a control's write to an address only it
  // subscribes tells nobody and opens no pass.
  bool numbered = false;
  // A subscriber called here may change the request's lists: the walk reads them again.
  ForEachValuePair(addresses, values, [&](const ControlPointAddress& address, const ControlPointValue& value) {
    ApplyLocalValue(address, value, origin, numbered);
  });
  if (numbered) CloseBurst();
  SendUpdatesDone();
  if (origin != nullptr) --localEchoDepth_;
  (void)EndBatch();
}

void BasicControlPointValueUpdateGateway::ApplyLocalValue(const ControlPointAddress& address,
                                                          const ControlPointValue& value,
                                                          IControlPointValueSubscriber* origin, bool& numbered) {
  // A control writes its own address: its hint skips the table.
  CallbackRecord* record = origin != nullptr ? FindRecordFor(address, *origin) : FindRecord(address);
  if (record == nullptr || record->GetValue() == value) return;
  record->GetValue() = value;
  // A control's own write to an address only it watches tells nobody. Asked only of a
  // write with an origin: a write from elsewhere is told to every subscriber anyway.
  if (origin != nullptr && record->IsOnlySubscriber(origin)) return;
  // A pass open around this call (a write from inside a delivery) takes the value in.
  if (!numbered && !burstOpen_) numbered = OpenBurst();
  if (origin != nullptr) ++localEchoDepth_;
  NotifyRecord(*record, origin, UpdatesDoneTableOrNull());
  if (origin != nullptr) --localEchoDepth_;
}

int32_t BasicControlPointValueUpdateGateway::AdjustControlPointValues(const IControlPointAddressSet& addresses,
                                                                      const IControlPointValueSet& deltas,
                                                                      const IControlPointValueSet* minimums,
                                                                      const IControlPointValueSet* maximums,
                                                                      IControlPointValueSubscriber* origin) {
  const int32_t result = connected_ ? ProxyControlPointValueUpdateGateway::AdjustControlPointValues(
                                          addresses, deltas, minimums, maximums, origin)
                                    : -1;
  AdjustValuesLocally(addresses, deltas, minimums, maximums, origin);
  return result;
}

void BasicControlPointValueUpdateGateway::AdjustValuesLocally(const IControlPointAddressSet& addresses,
                                                              const IControlPointValueSet& deltas,
                                                              const IControlPointValueSet* minimums,
                                                              const IControlPointValueSet* maximums,
                                                              IControlPointValueSubscriber* origin) {
  BeginBatch(nullptr);
  AddressIteratorRef addressIterator;
  ValueIteratorRef deltaIterator;
  if (addresses.GetIterator(addressIterator) == 0 && deltas.GetIterator(deltaIterator) == 0) {
    ValueIteratorRef minimumIterator;
    ValueIteratorRef maximumIterator;
    if (minimums != nullptr) (void)minimums->GetIterator(minimumIterator);  // none: no lower bound
    if (maximums != nullptr) (void)maximums->GetIterator(maximumIterator);  // none: no upper bound
    // A bound set that ends keeps its last value, so one value bounds every address.
    const ControlPointValue* minimum = nullptr;
    const ControlPointValue* maximum = nullptr;
    for (;;) {
      const ControlPointAddress* address = addressIterator->GetNextAddress();
      const ControlPointValue* delta = deltaIterator->GetNextValue();
      if (address == nullptr || delta == nullptr) break;
      if (minimumIterator) {
        if (const ControlPointValue* next = minimumIterator->GetNextValue()) minimum = next;
      }
      if (maximumIterator) {
        if (const ControlPointValue* next = maximumIterator->GetNextValue()) maximum = next;
      }
      CallbackRecord* record = FindRecord(*address);
      if (record == nullptr) continue;
      ControlPointValue adjusted(record->GetValue());
      adjusted += *delta;
      if (minimum != nullptr && adjusted < *minimum) adjusted = *minimum;
      if (maximum != nullptr && adjusted > *maximum) adjusted = *maximum;
      adjusted.SetAuxiliaryWord(delta->GetAuxiliaryWord());
      record->GetValue() = adjusted;
      record->NotifySubscribers(origin, UpdatesDoneTableOrNull());
    }
  }
  SendUpdatesDone();
  (void)EndBatch();
}

// ---- Keyed requests ----------------------------------------------------------------------

bool BasicControlPointValueUpdateGateway::MakePrefixedKey(uint32_t token, const String& key, String& out) const {
  out = EncodeUint32AsLetters(token);
  if (out.Length() != 8 || out.AppendChar(':') != 0 || out.AppendString(key) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return false;
  }
  return true;
}

void BasicControlPointValueUpdateGateway::ReleaseKeyedRequest(IControlPointValueSubscriber* subscriber,
                                                              const String& key) {
  BasicGatewaySubscriberEntry* entry = subscribers_.GetValuePointer(subscriber);
  if (entry == nullptr || !entry->keyedRequests) return;
  (void)entry->keyedRequests->keys.RemoveEntry(key);  // absent is fine
  if (entry->keyedRequests->keys.IsEmpty()) entry->keyedRequests.ReleaseItem();
}

int32_t BasicControlPointValueUpdateGateway::RequestKeyedValues(const String& key,
                                                                const ControlPointAddressSetRef& addresses,
                                                                int32_t flags,
                                                                IControlPointValueSubscriber* subscriber) {
  if (subscriber == nullptr || !connected_) return -1;
  BasicGatewaySubscriberEntry* entry = subscribers_.GetValuePointer(subscriber);
  if (entry == nullptr) return -1;
  if (!entry->keyedRequests) {
    KeyedRequestTable* table = NewObject<KeyedRequestTable>();
    if (table == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    entry->keyedRequests.SetItem(table);
  }
  const uint32_t token = entry->token;
  if (entry->keyedRequests->keys.PutValue(key, true) == 0) {
    String prefixed;
    if (MakePrefixedKey(token, key, prefixed) &&
        ProxyControlPointValueUpdateGateway::RequestKeyedValues(prefixed, addresses, flags, subscriber) == 0) {
      return 0;
    }
  }
  // Looked up again inside: the target may have called back into this gateway.
  ReleaseKeyedRequest(subscriber, key);
  return -1;
}

int32_t BasicControlPointValueUpdateGateway::CancelKeyedValues(const String& key,
                                                               IControlPointValueSubscriber* subscriber) {
  if (subscriber == nullptr) return -1;
  const BasicGatewaySubscriberEntry* entry = subscribers_.GetValuePointer(subscriber);
  if (entry == nullptr || !entry->keyedRequests || !entry->keyedRequests->keys.ContainsKey(key)) return -1;
  const uint32_t token = entry->token;
  ReleaseKeyedRequest(subscriber, key);
  String prefixed;
  if (connected_ && MakePrefixedKey(token, key, prefixed)) {
    (void)ProxyControlPointValueUpdateGateway::CancelKeyedValues(prefixed, subscriber);  // forgotten here either way
  }
  return 0;
}

void BasicControlPointValueUpdateGateway::DeliverKeyedValues(const String& key,
                                                             const ControlPointAddressSetRef& addresses,
                                                             const ControlPointValueSetRef& values) {
  // Values that arrived before the answer reach the subscribers before it.
  BeginBatch(nullptr);
  FlushPendingNotifications(true, UpdatesDoneTableOrNull());
  SendUpdatesDone();
  (void)EndBatch();

  const int32_t colon = key.IndexOfChar(':');
  if (colon < 0) return;
  IControlPointValueSubscriber* subscriber = FindSubscriberByToken(DecodeUint32FromLetters(key));
  if (subscriber == nullptr) return;
  BasicGatewaySubscriberEntry* entry = subscribers_.GetValuePointer(subscriber);
  if (entry == nullptr || !entry->keyedRequests) return;
  const String ownKey = key.Substring(static_cast<uint32_t>(colon) + 1);
  // Answered once: a second answer, or one to a cancelled request, finds no key.
  if (entry->keyedRequests->keys.RemoveEntry(ownKey) != 0) return;
  if (entry->keyedRequests->keys.IsEmpty()) entry->keyedRequests.ReleaseItem();
  BeginBatch(nullptr);
  subscriber->KeyedValuesReceived(ownKey, addresses, values);
  (void)EndBatch();
}

void BasicControlPointValueUpdateGateway::ClearKeyedRequests(bool notify) {
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    BasicGatewaySubscriberEntry* entry = subscribers_.GetValuePointer(subscriber);
    if (entry == nullptr || !entry->keyedRequests) continue;
    // Taken out first: what the subscriber does when told cannot reach this table.
    const Ref<KeyedRequestTable> table = entry->keyedRequests;
    entry->keyedRequests.ReleaseItem();
    const uint32_t token = entry->token;
    if (!notify) continue;
    Hashtable<String, bool>::Iterator keys(table->keys);
    for (const String* requestKey = keys.NextKey(); requestKey != nullptr; requestKey = keys.NextKey()) {
      // A subscriber may unregister or destroy itself when told: stop telling it then.
      if (!IsStillRegistered(subscriber, token)) break;
      const String ownKey(*requestKey);
      subscriber->KeyedValuesReceived(ownKey, ControlPointAddressSetRef(), ControlPointValueSetRef());
    }
  }
}

// ---- Access policies ----------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::NotifyAccessPoliciesChanged() {
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    (*key)->AccessPoliciesChanged();
  }
}

// ---- Meter path ----------------------------------------------------------------------------

IControlPointValueUpdateGateway* BasicControlPointValueUpdateGateway::GetMeteringGateway() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

bool BasicControlPointValueUpdateGateway::HasMeterComponents(const ControlPointAddress& address) {
  return address[1] == component::kMeter ||
         (address[2] == component::kMeter && address[1] != component::kLowLevel);
}

bool BasicControlPointValueUpdateGateway::IsMeterAddress(const ControlPointAddress& address) const {
  const IControlPointValueUpdateGateway* metering = GetGateway();
  if (metering == nullptr || metering == GetDefaultControlPointValueUpdateGateway()) return false;
  return HasMeterComponents(address);
}

void BasicControlPointValueUpdateGateway::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                   const ControlPointValue& value) {
  CallbackRecord* record = FindRecord(address);
  if (record == nullptr || record->GetValue() == value) return;
  record->GetValue() = value;
  // Marked subscribers hear ControlPointValueUpdatesDone at the next SendUpdatesDone.
  record->NotifySubscribers(nullptr, UpdatesDoneTableOrNull());
}

int32_t BasicControlPointValueUpdateGateway::ForwardSubscriptionsOfKind(IControlPointValueUpdateGateway* gateway,
                                                                        bool add, bool meters) {
  if (gateway == nullptr || records_.IsEmpty()) return 0;
  CallbackRecordTable chosen;
  CallbackRecordTable::Iterator walk(records_);
  const ControlPointAddressPointer* key;
  CallbackRecordRef* record;
  while (walk.GetNextKeyAndValue(key, record) == 0) {
    if (HasMeterComponents(*key->address) != meters) continue;
    if (chosen.PutValue(*key, *record) != 0) break;  // logged; what was chosen still goes
  }
  if (chosen.IsEmpty()) return 0;
  const PointerTableAddressSet<CallbackRecordRef> addresses(chosen);
  return add ? gateway->AddMixerSubscription(addresses, Face()) : gateway->RemoveMixerSubscription(addresses, Face());
}

void BasicControlPointValueUpdateGateway::DetachMeteringFace() {
  IControlPointValueSubscriber::SetGateway(nullptr);  // unregisters at the old one, which is still counted
  meteringGateway_.ReleaseItem();
  meteringKey_ = 0;
}

void BasicControlPointValueUpdateGateway::SetMeteringGateway(uint32_t meteringKey,
                                                             const ControlPointValueUpdateGatewayRef& gateway,
                                                             void (*releaseUnused)()) {
  if (releaseUnused != nullptr) releaseUnusedMeteringGateways_ = releaseUnused;
  if (meteringKey == meteringKey_) return;

  // Whoever served the meter addresses so far gives them up.
  if (meteringKey_ != 0) {
    ClearCachedValues(true);
    (void)ForwardSubscriptionsOfKind(GetMeteringGateway(), false, true);  // best effort
  } else {
    (void)ForwardSubscriptionsOfKind(GetTarget(), false, true);
  }

  IControlPointValueUpdateGateway* next = gateway.GetItem();
  if (meteringKey == 0 || next == GetDefaultControlPointValueUpdateGateway()) next = nullptr;
  if (meteringKey == 0) {
    DetachMeteringFace();
    if (releaseUnusedMeteringGateways_ != nullptr) releaseUnusedMeteringGateways_();
  } else if (next != GetGateway()) {
    // The old gateway is still counted while the face leaves it.
    IControlPointValueSubscriber::SetGateway(next, false);
    meteringGateway_ = next != nullptr ? gateway : ControlPointValueUpdateGatewayRef();
  }
  // No gateway for the key (no socket): the meters stay with the target.
  meteringKey_ = GetGateway() != nullptr ? meteringKey : 0;

  (void)ForwardSubscriptionsOfKind(meteringKey_ != 0 ? GetMeteringGateway() : GetTarget(), true, true);
  // Meters show no stale value until the first datagram.
  if (meteringKey_ != 0) ClearCachedValues(true);
  if (releaseUnusedMeteringGateways_ != nullptr) releaseUnusedMeteringGateways_();
}

}  // namespace msgkit
