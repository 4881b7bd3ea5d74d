// CallbackRecord.cpp — subscriber counting and delivery of a callback record, and the record pool.
#include "controlpoints/CallbackRecord.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

void RecycleRecord(CallbackRecord* record, void*) {
  // The address and links are the next user's to overwrite.
  record->GetValue() = ControlPointValue();
  record->ClearSubscribers();
}

ObjectPool<CallbackRecord>& RecordPool() {
  static ObjectPool<CallbackRecord> pool(kCallbackRecordPoolKeep, &RecycleRecord);
  return pool;
}

void MarkPending(PendingSubscriberTable* pending, IControlPointValueSubscriber* subscriber) {
  if (pending == nullptr || pending->IsEmpty()) return;
  bool* received = pending->GetValuePointer(subscriber);
  if (received != nullptr) *received = true;
}

// A callback may make the owner drop its last reference to the record (a subscriber
// unsubscribing itself). Holding one more for the length of the walk keeps the record
// alive until the walk is done. A record nobody counts (never handed to a Ref) is left
// uncounted, so it is never freed from here.
CallbackRecordRef HoldDuringCallbacks(CallbackRecord* record) {
  return record->GetRefCount() > 0 ? CallbackRecordRef(record) : CallbackRecordRef();
}

}  // namespace

CallbackRecord::~CallbackRecord() {
  subscribers_.Clear(true);
  value_ = ControlPointValue();
}

int32_t CallbackRecord::RetainSubscriber(IControlPointValueSubscriber* subscriber, PendingSubscriberTable* pending) {
  uint32_t* count = subscribers_.GetOrPut(subscriber, 0);
  if (count == nullptr) return -1;  // the table has logged
  ++*count;
  if (value_.GetType() != kValueTypeUnset) {
    const CallbackRecordRef hold = HoldDuringCallbacks(this);
    subscriber->ControlPointValueUpdated(address_, value_);
  }
  MarkPending(pending, subscriber);
  return 0;
}

int32_t CallbackRecord::ReleaseSubscriber(IControlPointValueSubscriber* subscriber) {
  if (subscribers_.IsEmpty()) return -1;
  uint32_t* count = subscribers_.GetValuePointer(subscriber);
  if (count == nullptr) return -1;
  if (*count <= 1) return subscribers_.RemoveEntry(subscriber);
  --*count;
  return 0;
}

void CallbackRecord::NotifySubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending) {
  const CallbackRecordRef hold = HoldDuringCallbacks(this);
  // A record's table is cold when a burst of values reaches many addresses in turn.
  subscribers_.PrefetchEntries();
  // Registered with the table: subscribers removed or added by a callback are
  // skipped or reached without breaking the walk.
  SubscriberCountTable::Iterator walk(subscribers_);
  for (IControlPointValueSubscriber* const* key = walk.NextKey(); key != nullptr; key = walk.NextKey()) {
    IControlPointValueSubscriber* subscriber = *key;
    if (subscriber == excluded) continue;
    subscriber->ControlPointValueUpdated(address_, value_);
    MarkPending(pending, subscriber);
  }
}

CallbackRecordRef CreateCallbackRecord(const ControlPointAddress& address) {
  CallbackRecordRef record(RecordPool().ObtainObject());
  if (record) record->SetAddress(address);  // else the pool has logged
  return record;
}

}  // namespace msgkit
