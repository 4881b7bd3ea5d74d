// CallbackRecord.cpp — subscriber counting and delivery of a callback record, and the record pool.
#include "controlpoints/CallbackRecord.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/SubscriberGroup.h"
#include "msgkit/util/ObjectPool.h"

namespace msgkit {

namespace {

void RecycleRecord(CallbackRecord* record, void*) {
  // The address and links are the next user's to overwrite.
  record->GetValue() = ControlPointValue();
  record->SetBurstMark(0);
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
  order_.RemoveAllItems(true);
  group_.ReleaseItem();
  value_ = ControlPointValue();
}

void CallbackRecord::ClearSubscribers() {
  subscribers_.Clear();
  order_.RemoveAllItems();
  group_.ReleaseItem();
  for (Walk* walk = walks_; walk != nullptr; walk = walk->outer) walk->next = 0;  // nothing left to reach
}

int32_t CallbackRecord::RetainSubscriber(IControlPointValueSubscriber* subscriber, PendingSubscriberTable* pending) {
  uint32_t* count = subscribers_.GetOrPut(subscriber, 0);
  if (count == nullptr) return -1;  // the table has logged
  if (*count == 0) {
    bool added = false;
    if (subscriber->TakesBurstRuns()) {
      SubscriberGroupRef group = SubscriberGroup::With(group_, subscriber);
      added = group.IsValid();
      if (added) group_ = group;
    } else {
      added = order_.AppendItem(subscriber) == 0;
    }
    if (!added) {
      (void)subscribers_.RemoveEntry(subscriber);  // present: put above
      return -1;  // the group or the queue has logged
    }
  }
  ++*count;
  if (value_.GetType() != kValueTypeUnset) {
    const CallbackRecordRef hold = HoldDuringCallbacks(this);
    subscriber->ControlPointValueUpdated(address_, value_);
  }
  MarkPending(pending, subscriber);
  return 0;
}

bool CallbackRecord::IsSoleGroupMember(const IControlPointValueSubscriber* subscriber) const {
  const Queue<IControlPointValueSubscriber*>& members = group_->GetMembers();
  return members.GetNumItems() == 1 && members[0] == subscriber;
}

int32_t CallbackRecord::ReleaseSubscriber(IControlPointValueSubscriber* subscriber) {
  if (subscribers_.IsEmpty()) return -1;
  uint32_t* count = subscribers_.GetValuePointer(subscriber);
  if (count == nullptr) return -1;
  if (*count > 1) {
    --*count;
    return 0;
  }
  if (subscriber->TakesBurstRuns()) {
    group_ = SubscriberGroup::Without(group_, subscriber);  // null also when memory ran out: see there
    return subscribers_.RemoveEntry(subscriber);
  }
  for (uint32_t i = 0; i < order_.GetNumItems(); ++i) {
    if (order_[i] != subscriber) continue;
    (void)order_.RemoveItemAt(i);  // present: found here
    // A walk past it moves back one place with the ones behind it; one before it now
    // never reaches it.
    for (Walk* walk = walks_; walk != nullptr; walk = walk->outer) {
      if (i < walk->next) --walk->next;
    }
    break;
  }
  return subscribers_.RemoveEntry(subscriber);
}

template <class Tell>
void CallbackRecord::WalkSubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending,
                                     const Tell& tell) {
  const CallbackRecordRef hold = HoldDuringCallbacks(this);
  // Registered with the record: subscribers removed or added by a callback are skipped
  // or reached without breaking the walk.
  Walk walk;
  walk.outer = walks_;
  walks_ = &walk;
  while (walk.next < order_.GetNumItems()) {
    IControlPointValueSubscriber* subscriber = order_[walk.next++];
    if (subscriber == excluded) continue;
    tell(subscriber);
    MarkPending(pending, subscriber);
  }
  walks_ = walk.outer;  // walks end in the reverse order they began
}

template <class Tell>
void CallbackRecord::WalkGroup(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending,
                               const Tell& tell) {
  if (!group_) return;
  FlushPendingBurstRuns();
  // The group as it is now; one that a callback unsubscribes is skipped by the table.
  const SubscriberGroupRef group = group_;
  const Queue<IControlPointValueSubscriber*>& members = group->GetMembers();
  for (uint32_t i = 0; i < members.GetNumItems(); ++i) {
    IControlPointValueSubscriber* subscriber = members[i];
    if (subscriber == excluded || !subscribers_.ContainsKey(subscriber)) continue;
    tell(subscriber);
    MarkPending(pending, subscriber);
  }
}

void CallbackRecord::NotifySubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending) {
  const auto tell = [this](IControlPointValueSubscriber* subscriber) {
    subscriber->ControlPointValueUpdated(address_, value_);
  };
  const CallbackRecordRef hold = HoldDuringCallbacks(this);  // over both walks
  WalkSubscribers(excluded, pending, tell);
  WalkGroup(excluded, pending, tell);
}

void CallbackRecord::NotifySubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending,
                                       const Ref<ValueBurst>& burst, uint32_t position) {
  // The group first: a callback of the walk below may tell its members a newer value
  // of this address, which must come after this one.
  bool tellGroup = false;
  if (group_) {
    const bool excludesMember = excluded != nullptr && excluded->TakesBurstRuns() && group_->HasMember(excluded);
    tellGroup = excludesMember || group_->NoteBurstPosition(burst, position, pending) != 0;
  }
  // Noted for the group and nobody else to tell: no callback runs, so nothing can drop
  // the record meanwhile.
  if (!tellGroup && order_.IsEmpty()) return;
  const CallbackRecordRef hold = HoldDuringCallbacks(this);  // over both walks
  // `burst` may be its owner's reference, which a callback may drop.
  const Ref<ValueBurst> held = burst;
  const ValueBurst& entries = *held;
  const auto tell = [&entries, position](IControlPointValueSubscriber* subscriber) {
    subscriber->ControlPointValueInBurst(entries, position);
  };
  if (tellGroup) WalkGroup(excluded, pending, tell);
  WalkSubscribers(excluded, pending, tell);
}

CallbackRecordRef CreateCallbackRecord(const ControlPointAddress& address) {
  CallbackRecordRef record(RecordPool().ObtainObject());
  if (record) record->SetAddress(address);  // else the pool has logged
  return record;
}

}  // namespace msgkit
