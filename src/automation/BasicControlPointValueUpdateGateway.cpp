// BasicControlPointValueUpdateGateway.cpp — subscriptions, batches, incoming delivery and connection state.
#include "automation/BasicControlPointValueUpdateGateway.h"

#include "automation/CallbackRecordListAddressSet.h"
#include "controlpoints/SubscriberGroup.h"
#include "controlpoints/TableAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

#include <atomic>

namespace msgkit {

namespace {

// Gateways of every thread draw from one counter, so no two tables (nor one table
// before and after a removal) ever share a stamp.
uint64_t NextRecordStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

BasicControlPointValueUpdateGateway::BasicControlPointValueUpdateGateway(
    IAccessPolicyProvider* accessPolicyProvider, const ControlPointValueUpdateGatewayRef& target)
    : ProxyControlPointValueUpdateGateway(target, -1),
      IControlPointValueSubscriber(nullptr, false),
      recordStamp_(NextRecordStamp()),
      accessPolicyProvider_(accessPolicyProvider) {
  targetConnected_ = target ? target->IsConnected() : false;
}

BasicControlPointValueUpdateGateway::~BasicControlPointValueUpdateGateway() {
  ClearKeyedRequests(false);
  DetachMeteringFace();
  if (releaseUnusedMeteringGateways_ != nullptr) releaseUnusedMeteringGateways_();
  // The gateways below may be members of an owner that destroyed them already: from
  // here on nothing may reach them.
  ProxyControlPointValueUpdateGateway::SetTargetGateway(ControlPointValueUpdateGatewayRef());
  while (pendingHead_ != nullptr) UnlinkPending(pendingHead_);
  records_.Clear();
  releasedRecords_.Clear();
  requery_.Clear();
  updatesDone_.Clear();
  // A subscriber that outlives its gateway would unregister from freed memory: make
  // every one still attached here forget this gateway now.
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    if (subscriber->GetGateway() == this) subscriber->SetGateway(nullptr);
  }
  subscribers_.Clear();
  subscribersByToken_.Clear();
}

bool BasicControlPointValueUpdateGateway::IsActionPermitted(int32_t action, const ControlPointAddress* address) const {
  return accessPolicyProvider_ != nullptr ? accessPolicyProvider_->IsActionPermitted(action, address) : true;
}

// ---- Registration --------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsUpdatesDone) {
  if (subscriber == nullptr) return;
  if (!subscribers_.ContainsKey(subscriber)) {
    const uint32_t token = AllocateToken();
    if (token == 0) return;
    if (subscribersByToken_.PutValue(token, subscriber) != 0) return;  // the table has logged
    BasicGatewaySubscriberEntry entry;
    entry.token = token;
    if (subscribers_.PutValue(subscriber, entry) != 0) {
      (void)subscribersByToken_.RemoveEntry(token);  // present: just put
      return;
    }
  }
  if (wantsUpdatesDone) {
    (void)updatesDone_.PutValue(subscriber, false);  // on failure it only misses the done calls
  } else {
    (void)updatesDone_.RemoveEntry(subscriber);  // absent is fine
  }
}

void BasicControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber) {
  // A null subscriber would mean "every subscriber" to RemoveAllMixerSubscriptions.
  if (subscriber == nullptr) return;
  // Runs noted for its groups go out first, to everyone else: it may be on its way out.
  FlushPendingBurstRuns(subscriber);
  (void)RemoveAllMixerSubscriptions(subscriber);  // -1 only says that nothing went down
  (void)updatesDone_.RemoveEntry(subscriber);
  BasicGatewaySubscriberEntry entry;
  if (subscribers_.RemoveEntry(subscriber, &entry) == 0) (void)subscribersByToken_.RemoveEntry(entry.token);
  // Its keyed requests go with the entry: no cancel is sent, a late answer finds no
  // subscriber with the token and is dropped.
}

void BasicControlPointValueUpdateGateway::DetachAllSubscribers() {
  FlushPendingBurstRuns();
  FlushPendingNotifications(false, nullptr);
  records_.Clear();
  RenewRecordStamp();
  (void)GetMeteringGateway()->RemoveAllMixerSubscriptions(Face());  // the default gateway answers -1
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    if (subscriber->GetGateway() != nullptr) subscriber->SetGateway(nullptr);
  }
  // Those attached elsewhere (or nowhere) are forgotten too: nothing here may point at
  // a subscriber that will not unregister from this gateway.
  subscribers_.Clear();
  subscribersByToken_.Clear();
  updatesDone_.Clear();
}

uint32_t BasicControlPointValueUpdateGateway::AllocateToken() {
  // Counting on (rather than reusing freed tokens at once) keeps a late keyed answer
  // for a departed subscriber from reaching a new one.
  for (uint32_t tries = 0; tries <= subscribersByToken_.GetNumItems(); ++tries) {
    if (++lastToken_ == 0) ++lastToken_;
    if (!subscribersByToken_.ContainsKey(lastToken_)) return lastToken_;
  }
  return 0;  // unreachable: more tokens are free than subscribers exist
}

uint32_t BasicControlPointValueUpdateGateway::GetSubscriberToken(const IControlPointValueSubscriber* subscriber) const {
  const BasicGatewaySubscriberEntry* entry =
      subscribers_.GetValuePointer(const_cast<IControlPointValueSubscriber*>(subscriber));
  return entry != nullptr ? entry->token : 0;
}

IControlPointValueSubscriber* BasicControlPointValueUpdateGateway::FindSubscriberByToken(uint32_t token) const {
  IControlPointValueSubscriber* const* subscriber = subscribersByToken_.GetValuePointer(token);
  return subscriber != nullptr ? *subscriber : nullptr;
}

bool BasicControlPointValueUpdateGateway::IsStillRegistered(const IControlPointValueSubscriber* subscriber,
                                                            uint32_t token) const {
  return FindSubscriberByToken(token) == subscriber;
}

// ---- Records and the pending list ------------------------------------------------------

CallbackRecord* BasicControlPointValueUpdateGateway::FindRecord(const ControlPointAddress& address) const {
  const CallbackRecordRef* record = records_.GetValuePointer(ControlPointAddressPointer{&address});
  return record != nullptr ? record->GetItem() : nullptr;
}

const ControlPointValue* BasicControlPointValueUpdateGateway::GetCachedValue(const ControlPointAddress& address) const {
  const CallbackRecord* record = FindRecord(address);
  return record != nullptr ? &record->GetValue() : nullptr;
}

CallbackRecord* BasicControlPointValueUpdateGateway::FindRecordFor(const ControlPointAddress& address,
                                                                   const IControlPointValueSubscriber& asker) const {
  SubscriberRecordHint& hint = asker.GetRecordHint();
  // A current stamp means no record left the table since the hint was made: the record
  // is still the table's own for its address, which the table compares the same way.
  // The same holds for the record found after it last time, tried next.
  const bool hinted = hint.stamp == recordStamp_;
  if (hinted) {
    if (hint.record->GetAddress() == address) return hint.record;
    uint64_t stamp = 0;
    CallbackRecord* const successor = hint.record->GetSuccessor(&stamp);
    if (stamp == recordStamp_ && successor->GetAddress() == address) {
      hint.record = successor;
      return successor;
    }
  }
  CallbackRecord* record = FindRecord(address);
  if (record != nullptr) {
    if (hinted) hint.record->SetSuccessor(record, recordStamp_);
    hint.record = record;
    hint.stamp = recordStamp_;
  }
  return record;
}

const ControlPointValue* BasicControlPointValueUpdateGateway::GetCachedValueFor(
    const ControlPointAddress& address, const IControlPointValueSubscriber& asker) const {
  const CallbackRecord* record = FindRecordFor(address, asker);
  return record != nullptr ? &record->GetValue() : nullptr;
}

void BasicControlPointValueUpdateGateway::RenewRecordStamp() { recordStamp_ = NextRecordStamp(); }

void BasicControlPointValueUpdateGateway::ForgetCachedValue(const ControlPointAddress& address) {
  CallbackRecord* record = FindRecord(address);
  if (record != nullptr) record->GetValue() = ControlPointValue();
}

void BasicControlPointValueUpdateGateway::PushPending(CallbackRecord* record) {
  if (record == pendingHead_ || record->GetPreviousRecord() != nullptr) return;  // already listed
  record->SetPreviousRecord(nullptr);
  record->SetNextRecord(pendingHead_);
  if (pendingHead_ != nullptr) pendingHead_->SetPreviousRecord(record);
  pendingHead_ = record;
}

void BasicControlPointValueUpdateGateway::UnlinkPending(CallbackRecord* record) {
  if (record != pendingHead_ && record->GetPreviousRecord() == nullptr) return;  // not listed
  CallbackRecord* previous = record->GetPreviousRecord();
  CallbackRecord* next = record->GetNextRecord();
  if (previous != nullptr) {
    previous->SetNextRecord(next);
  } else {
    pendingHead_ = next;
  }
  if (next != nullptr) next->SetPreviousRecord(previous);
  record->SetPreviousRecord(nullptr);
  record->SetNextRecord(nullptr);
}

// ---- Subscriptions ------------------------------------------------------------------------

int32_t BasicControlPointValueUpdateGateway::AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                                  IControlPointValueSubscriber* subscriber) {
  // A record must never list a null subscriber: telling it would crash.
  if (subscriber == nullptr) return -1;
  AddressIteratorRef iterator;
  if (addresses.GetIterator(iterator) != 0) return -1;  // logged by the set

  // The scratch tables hold the new records counted: a subscriber told inside this call
  // may unsubscribe, and the record must not go while its address is still listed here.
  CallbackRecordTable newNormal;
  CallbackRecordTable newMeter;
  bool forwardUnchanged = true;
  bool failed = false;
  bool anyDelivered = false;
  bool subscriberGone = false;
  const uint32_t token = GetSubscriberToken(subscriber);
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    const ControlPointAddressPointer lookup{address};
    CallbackRecordRef record;
    bool isNew = false;
    if (const CallbackRecordRef* existing = records_.GetValuePointer(lookup)) {
      record = *existing;
      forwardUnchanged = false;
    } else {
      if (releasedRecords_.RemoveEntry(lookup, &record) != 0) {
        record = CreateCallbackRecord(*address);
        if (!record) {
          failed = true;  // the pool has logged
          break;
        }
        record->SetPreviousRecord(nullptr);  // a recycled record keeps stale links
        record->SetNextRecord(nullptr);
      }
      const ControlPointAddressPointer key{&record->GetAddress()};
      if (records_.PutValue(key, record) != 0) {
        failed = true;
        break;
      }
      isNew = true;
      const bool meter = IsMeterAddress(*address);
      if (meter) forwardUnchanged = false;
      if ((meter ? newMeter : newNormal).PutValue(key, record) != 0) {
        (void)records_.RemoveEntry(key);  // just put
        RenewRecordStamp();
        failed = true;
        break;
      }
    }
    const bool known = record->GetValue().GetType() != kValueTypeUnset;
    // The table only when the value is known: a subscriber told nothing must not be
    // marked (the record would mark it either way).
    if (record->RetainSubscriber(subscriber, known ? UpdatesDoneTableOrNull() : nullptr) != 0) {
      failed = true;
      if (isNew && record->GetNumSubscribers() == 0) {
        const ControlPointAddressPointer key{&record->GetAddress()};
        (void)records_.RemoveEntry(key);
        RenewRecordStamp();
        (void)newNormal.RemoveEntry(key);
        (void)newMeter.RemoveEntry(key);
      }
      break;
    }
    if (known) {
      anyDelivered = true;
      // The subscriber heard the value and may have unregistered (or destroyed itself)
      // meanwhile: it must not be retained anywhere after that.
      if (token != 0 && !IsStillRegistered(subscriber, token)) {
        subscriberGone = true;
        break;
      }
    }
  }
  if (failed || subscriberGone) forwardUnchanged = false;

  if (anyDelivered) {
    // Drop new records that a told subscriber unsubscribed again within this call: their
    // removal has gone down already, so they must not be subscribed after it.
    for (CallbackRecordTable* scratch : {&newNormal, &newMeter}) {
      CallbackRecordTable::Iterator walk(*scratch);
      const ControlPointAddressPointer* key;
      CallbackRecordRef* record;
      while (walk.GetNextKeyAndValue(key, record) == 0) {
        const CallbackRecordRef* current = records_.GetValuePointer(*key);
        if (current != nullptr && current->GetItem() == record->GetItem()) continue;
        const ControlPointAddressPointer doomed = *key;
        const CallbackRecordRef hold = *record;  // the key points into this record
        (void)scratch->RemoveEntry(doomed);
        forwardUnchanged = false;
      }
    }
  }

  if (batchDepth_ == 0) {
    BeginBatch(nullptr);
    SendUpdatesDone();
    (void)EndBatch();  // the target's batch result says nothing about this request
  }
  const int32_t ownResult = failed ? -1 : 0;
  if (!connected_) return ownResult;  // subscribed when the connection comes up
  IControlPointValueSubscriber* const forwarded = subscriberGone ? nullptr : subscriber;
  if (forwardUnchanged) return ProxyControlPointValueUpdateGateway::AddMixerSubscription(addresses, forwarded);
  if (!newMeter.IsEmpty()) {
    const PointerTableAddressSet<CallbackRecordRef> meters(newMeter);
    (void)GetMeteringGateway()->AddMixerSubscription(meters, Face());  // meters are best effort
  }
  int32_t result = 0;
  if (!newNormal.IsEmpty()) {
    const PointerTableAddressSet<CallbackRecordRef> normal(newNormal);
    result = ProxyControlPointValueUpdateGateway::AddMixerSubscription(normal, forwarded);
  }
  return failed ? -1 : result;
}

int32_t BasicControlPointValueUpdateGateway::RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                                     IControlPointValueSubscriber* subscriber) {
  AddressIteratorRef iterator;
  if (addresses.GetIterator(iterator) != 0) return -1;  // logged by the set

  CallbackRecordTable goneNormal;  // counted: outside a batch nothing else keeps them
  CallbackRecordTable goneMeter;
  bool forwardUnchanged = true;
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    const CallbackRecordRef* slot = records_.GetValuePointer(ControlPointAddressPointer{address});
    if (slot == nullptr) continue;
    const CallbackRecordRef record = *slot;
    (void)record->ReleaseSubscriber(subscriber);  // -1: it was not subscribed; the count decides
    if (record->GetNumSubscribers() > 0) {
      forwardUnchanged = false;
      continue;
    }
    const ControlPointAddressPointer key{&record->GetAddress()};
    (void)records_.RemoveEntry(key);  // present: just found
    RenewRecordStamp();
    (void)requery_.RemoveEntry(record->GetAddress());
    if (batchDepth_ > 0) (void)releasedRecords_.PutValue(key, record);  // on failure only the cache goes
    UnlinkPending(record.GetItem());
    if ((IsMeterAddress(record->GetAddress()) ? goneMeter : goneNormal).PutValue(key, record) != 0) {
      forwardUnchanged = false;  // logged; this address cannot be listed below
    }
  }
  if (!connected_) return 0;
  if (!goneMeter.IsEmpty()) {
    const PointerTableAddressSet<CallbackRecordRef> meters(goneMeter);
    (void)GetMeteringGateway()->RemoveMixerSubscription(meters, Face());  // meters are best effort
  }
  if (forwardUnchanged) return ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(addresses, subscriber);
  if (goneNormal.IsEmpty()) return 0;
  const PointerTableAddressSet<CallbackRecordRef> normal(goneNormal);
  return ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(normal, subscriber);
}

int32_t BasicControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) {
  BeginBatch(nullptr);
  int32_t result = -1;
  if (subscriber != nullptr) {
    Queue<CallbackRecordRef> released;
    CallbackRecordTable::Iterator walk(records_);
    const ControlPointAddressPointer* key;
    CallbackRecordRef* slot;
    while (walk.GetNextKeyAndValue(key, slot) == 0) {
      const CallbackRecordRef record = *slot;
      bool wasSubscribed = false;
      while (record->ReleaseSubscriber(subscriber) == 0) wasSubscribed = true;  // every subscription of it
      if (!wasSubscribed || record->GetNumSubscribers() > 0) continue;
      const ControlPointAddressPointer own{&record->GetAddress()};
      if (records_.RemoveEntry(own) != 0) continue;
      RenewRecordStamp();
      (void)released.AppendItem(record);  // logged on failure; the address then stays subscribed below
      (void)requery_.RemoveEntry(record->GetAddress());
      (void)releasedRecords_.PutValue(own, record);  // the own batch is open; on failure only the cache goes
      UnlinkPending(record.GetItem());
    }
    if (connected_) {
      result = 0;
      if (!released.IsEmpty()) {
        const CallbackRecordListAddressSet gone(released);
        (void)GetMeteringGateway()->RemoveMixerSubscription(gone, Face());  // skips what it does not serve
        result = ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(gone, nullptr);
      }
    }
  } else {
    DropAllSubscriptions();
    result = ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
  }
  (void)EndBatch();  // the request's own result is what counts
  return result;
}

void BasicControlPointValueUpdateGateway::DropAllSubscriptions() {
  FlushPendingNotifications(false, nullptr);
  records_.Clear();
  RenewRecordStamp();
  (void)GetMeteringGateway()->RemoveAllMixerSubscriptions(Face());  // the default gateway answers -1
}

// ---- Batches --------------------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::BeginBatch(const char* undoTitle) {
  if (batchDepth_++ == 0) ProxyControlPointValueUpdateGateway::BeginBatch(undoTitle);
}

int32_t BasicControlPointValueUpdateGateway::EndBatch() {
  if (batchDepth_ <= 0) {
    (void)WriteLogLine(kLogWarning, "BasicControlPointValueUpdateGateway:  EndBatch without BeginBatch ignored\n");
    return 0;
  }
  if (batchDepth_ == 1) {
    // Done first: a subscriber told here may still release records, and those must not
    // outlive this batch with a cached value that is no longer kept up to date.
    SendUpdatesDone();
    releasedRecords_.Clear();
  }
  if (--batchDepth_ != 0) return 0;
  const int32_t result = ProxyControlPointValueUpdateGateway::EndBatch();
  if (!requery_.IsEmpty()) {
    // Sent after the batch, as two plain requests; a private copy, so that what they
    // cause cannot change the set while it is being sent.
    Hashtable<ControlPointAddress, bool> requery;
    requery.SwapContents(requery_);
    TableAddressSet<bool> addresses(&requery);
    (void)ProxyControlPointValueUpdateGateway::RemoveMixerSubscription(addresses, nullptr);
    if (ProxyControlPointValueUpdateGateway::AddMixerSubscription(addresses, nullptr) != 0) {
      (void)WriteLogLine(kLogError, "BasicControlPointalueUpdateGateway:  Requery of %lu addresses failed!\n",
                         static_cast<unsigned long>(requery.GetNumItems()));
    }
  }
  return result;
}

// ---- Incoming delivery -----------------------------------------------------------------

void BasicControlPointValueUpdateGateway::BeginIncomingBatch() { ++incomingDepth_; }

void BasicControlPointValueUpdateGateway::EndIncomingBatch() {
  if (incomingDepth_ <= 0) {
    (void)WriteLogLine(kLogWarning,
                       "BasicControlPointValueUpdateGateway:  EndIncomingBatch without BeginIncomingBatch ignored\n");
    return;
  }
  if (--incomingDepth_ != 0) return;
  BeginBatch(nullptr);
  FlushPendingNotifications(true, UpdatesDoneTableOrNull());
  SendUpdatesDone();
  (void)EndBatch();
}

void BasicControlPointValueUpdateGateway::DeliverValueUpdates(const IControlPointAddressSet& addresses,
                                                              const IControlPointValueSet& values) {
  BeginBatch(nullptr);
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) == 0 && values.GetIterator(valueIterator) == 0) {
    for (;;) {
      const ControlPointAddress* address = addressIterator->GetNextAddress();
      const ControlPointValue* value = valueIterator->GetNextValue();
      if (address == nullptr || value == nullptr) break;
      StoreIncomingValue(*address, *value);
    }
  }
  (void)EndBatch();
}

void BasicControlPointValueUpdateGateway::StoreIncomingValue(const ControlPointAddress& address,
                                                             const ControlPointValue& value) {
  CallbackRecord* record = FindRecord(address);
  if (record == nullptr) return;  // nobody subscribes (any more)
  if (address.GetFlag() != 0 && record->GetValue().GetType() != kValueTypeUnset) {
    // The server marks a value it knows to be stale: forget ours and ask again after the
    // batch, without telling anyone now.
    ControlPointAddress plain(address);
    plain.SetFlag(0);
    (void)requery_.PutValue(plain, true);  // logged on failure; the value then stays unset
    record->GetValue() = ControlPointValue();
    return;
  }
  record->GetValue() = value;
  PushPending(record);
}

void BasicControlPointValueUpdateGateway::FlushPendingNotifications(bool notify, PendingSubscriberTable* updatesDone) {
  BeginBatch(nullptr);
  const bool numbered = notify && OpenBurst();
  while (pendingHead_ != nullptr) {
    // Counted while its subscribers are told: one of them may unsubscribe it.
    const CallbackRecordRef record(pendingHead_);
    UnlinkPending(record.GetItem());
    if (notify) NotifyRecord(*record, nullptr, updatesDone);
  }
  if (numbered) CloseBurst();
  (void)EndBatch();
}

bool BasicControlPointValueUpdateGateway::OpenBurst() {
  if (burstOpen_) return false;
  if (burst_ && burst_->GetRefCount() == 1) {
    burst_->Clear();  // no subscriber keeps the last pass: its storage serves this one
  } else {
    // Subscribers still hold the last pass for what they have not sent yet: leave it to them.
    burst_.SetItem(NewObject<ValueBurst>());
    if (!burst_) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return false;
    }
  }
  if (++burstSerial_ == 0) ++burstSerial_;  // 0 marks a record no pass told
  burstOpen_ = true;
  return true;
}

void BasicControlPointValueUpdateGateway::NotifyRecord(CallbackRecord& record, IControlPointValueSubscriber* excluded,
                                                       PendingSubscriberTable* pending) {
  if (burstOpen_ && record.GetBurstMark() != burstSerial_) {
    const int64_t position = burst_->Append(record.GetAddress(), record.GetValue());
    if (position >= 0) {
      record.SetBurstMark(burstSerial_);
      record.NotifySubscribers(excluded, pending, burst_, uint32_t(position));  // holds it while subscribers run
      return;
    }
  }
  record.NotifySubscribers(excluded, pending);
}

void BasicControlPointValueUpdateGateway::SendUpdatesDone() {
  if (updatesDone_.IsEmpty()) return;
  PendingSubscriberTable::Iterator walk(updatesDone_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    const bool* mark = updatesDone_.GetValuePointer(subscriber);
    if (mark == nullptr || !*mark) continue;
    subscriber->ControlPointValueUpdatesDone();
    // Looked up again: the call may have unregistered it or grown the table. A mark set
    // again during the call is cleared as well.
    if (bool* after = updatesDone_.GetValuePointer(subscriber)) *after = false;
  }
}

void BasicControlPointValueUpdateGateway::ClearCachedValues(bool metersOnly) {
  CallbackRecordTable::Iterator walk(records_);
  for (CallbackRecordRef* slot = walk.NextValue(); slot != nullptr; slot = walk.NextValue()) {
    const CallbackRecordRef record = *slot;
    if (metersOnly && !IsMeterAddress(record->GetAddress())) continue;
    record->GetValue() = ControlPointValue();
    record->NotifySubscribers(nullptr, UpdatesDoneTableOrNull());
  }
  SendUpdatesDone();
}

// ---- Connection state ----------------------------------------------------------------------

void BasicControlPointValueUpdateGateway::SetTargetGateway(const ControlPointValueUpdateGatewayRef& target) {
  ProxyControlPointValueUpdateGateway::SetTargetGateway(target);
  targetConnected_ = GetTarget() != nullptr ? GetTarget()->IsConnected() : false;
  UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::GatewayConnected() {
  targetConnected_ = true;
  UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::GatewayDisconnected() {
  targetConnected_ = false;
  UpdateConnectedState();
}

void BasicControlPointValueUpdateGateway::NotifyConnectionChanged() {
  BeginBatch(nullptr);
  Hashtable<IControlPointValueSubscriber*, BasicGatewaySubscriberEntry>::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    (*key)->GatewayConnectionChanged();
  }
  (void)EndBatch();
}

void BasicControlPointValueUpdateGateway::UpdateConnectedState() {
  if (targetConnected_ == connected_) return;
  // One batch, so that a reducer below sends the resubscription as one request.
  BeginBatch(nullptr);
  if (targetConnected_) {
    connected_ = true;
    NotifyConnectionChanged();
    if (meteringKey_ != 0) {
      (void)ForwardSubscriptionsOfKind(GetMeteringGateway(), true, true);
      (void)ForwardSubscriptionsOfKind(GetTarget(), true, false);
    } else if (!records_.IsEmpty()) {
      const PointerTableAddressSet<CallbackRecordRef> everything(records_);
      (void)ProxyControlPointValueUpdateGateway::AddMixerSubscription(everything, nullptr);
    }
  } else {
    // Subscribers hear of the lost values and the ended requests while IsConnected still
    // answers true; GatewayConnectionChanged comes after it answers false.
    (void)GetMeteringGateway()->RemoveAllMixerSubscriptions(Face());
    (void)ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
    ClearCachedValues(false);
    ClearKeyedRequests(true);
    connected_ = false;
    NotifyConnectionChanged();
  }
  (void)EndBatch();
}

}  // namespace msgkit
