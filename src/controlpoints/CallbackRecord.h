// CallbackRecord.h — what a gateway keeps for one subscribed address: last value and counted subscribers.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueSubscriber;
class SubscriberGroup;
class ValueBurst;

/// How many free records the process-wide record pool keeps.
constexpr uint32_t kCallbackRecordPoolKeep = 500;

/// The owner's table of registered subscribers, each with whether it received a value
/// in the current burst. Records only set existing entries to true.
using PendingSubscriberTable = Hashtable<IControlPointValueSubscriber*, bool>;
/// A record's subscribers with their subscription counts, in the order they came.
using SubscriberCountTable = Hashtable<IControlPointValueSubscriber*, uint32_t>;

/// One subscribed control point of a gateway: its address, its last known value and
/// the subscribers that want it, each with how many times it subscribed. Counted and
/// recycled through one process-wide pool (CreateCallbackRecord). The previous/next
/// links belong to the owner's list of changed records; the record never touches them.
/// Thread of the owning gateway only. Subscribers may subscribe or unsubscribe from
/// inside the callbacks the record makes.
class CallbackRecord : public RefCountable {
 public:
  CallbackRecord() = default;
  CallbackRecord(const CallbackRecord&) = delete;
  CallbackRecord& operator=(const CallbackRecord&) = delete;
  /// Empties the subscriber table, freeing its buckets, and makes the value unset.
  ~CallbackRecord() override;

  /// Adds one subscription of `subscriber`. When the value is known it is delivered at
  /// once; the subscriber's entry in `pending` (when given and present) becomes true.
  /// -1 (count unchanged, nothing delivered) when the table cannot grow.
  [[nodiscard]] int32_t RetainSubscriber(IControlPointValueSubscriber* subscriber, PendingSubscriberTable* pending);
  /// Removes one subscription; the subscriber leaves with its last one. -1 when it is
  /// not subscribed. The owner drops the record once it has no subscriber left.
  [[nodiscard]] int32_t ReleaseSubscriber(IControlPointValueSubscriber* subscriber);
  /// Tells every subscriber but `excluded` (may be null) the current value, marking
  /// each told subscriber's entry in `pending` (when given and present).
  void NotifySubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending);
  /// The same, telling the value as entry `position` of `burst` (which holds this
  /// record's address and current value there). Subscribers that take burst runs are
  /// not told now: the position is noted once for their group, handed over by
  /// FlushPendingBurstRuns (or at once, one by one, when `excluded` is one of them).
  void NotifySubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending,
                         const Ref<ValueBurst>& burst, uint32_t position);

  [[nodiscard]] const ControlPointAddress& GetAddress() const { return address_; }
  void SetAddress(const ControlPointAddress& address) { address_ = address; }
  /// The last known value; the owner compares incoming values with it and assigns it.
  [[nodiscard]] ControlPointValue& GetValue() { return value_; }
  [[nodiscard]] const ControlPointValue& GetValue() const { return value_; }
  [[nodiscard]] uint32_t GetNumSubscribers() const { return subscribers_.GetNumItems(); }
  [[nodiscard]] const SubscriberCountTable& GetSubscribers() const { return subscribers_; }
  /// Whether `subscriber` is this record's one subscriber.
  [[nodiscard]] bool IsOnlySubscriber(const IControlPointValueSubscriber* subscriber) const {
    if (subscribers_.GetNumItems() != 1) return false;
    // The ordered list holds table members only: one entry there is the one subscriber,
    // read from the record itself instead of the table's buckets.
    if (order_.GetNumItems() == 1) return order_[0] == subscriber;
    // Likewise a group of one beside an empty list: its members are table members.
    if (order_.IsEmpty() && group_) return IsSoleGroupMember(subscriber);
    return subscribers_.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
  }
  /// The subscribers that take burst runs, as one shared group (null while none).
  [[nodiscard]] const Ref<SubscriberGroup>& GetGroup() const { return group_; }
  /// Forgets every subscriber; the table keeps its buckets for reuse.
  void ClearSubscribers();

  [[nodiscard]] CallbackRecord* GetPreviousRecord() const { return previous_; }
  [[nodiscard]] CallbackRecord* GetNextRecord() const { return next_; }
  void SetPreviousRecord(CallbackRecord* record) { previous_ = record; }
  void SetNextRecord(CallbackRecord* record) { next_ = record; }
  /// The owner's number of the last delivery pass that told this record, so that a pass
  /// telling it twice can tell it plainly the second time.
  [[nodiscard]] uint32_t GetBurstMark() const { return burstMark_; }
  void SetBurstMark(uint32_t mark) { burstMark_ = mark; }
  /// The record its owner found for a subscriber's write right after one to this record,
  /// trusted as a SubscriberRecordHint is (only while `*outStamp` is the owner's current
  /// stamp): a writer that goes through its addresses in the same order again finds each
  /// next record here, without a table look-up.
  [[nodiscard]] CallbackRecord* GetSuccessor(uint64_t* outStamp) const {
    *outStamp = successorStamp_;
    return successor_;
  }
  void SetSuccessor(CallbackRecord* record, uint64_t stamp) {
    successor_ = record;
    successorStamp_ = stamp;
  }
  /// Starts fetching into the cache what reading and writing the value of `record`
  /// touches (address, value, subscriber count, first ordered subscriber). Reads nothing:
  /// `record` may be stale or null.
  static void Prefetch(const CallbackRecord* record) {
    if (record == nullptr) return;
    __builtin_prefetch(&record->address_);
    __builtin_prefetch(&record->subscribers_);
    __builtin_prefetch(&record->order_);
  }

 private:
  CallbackRecord* previous_ = nullptr;
  CallbackRecord* next_ = nullptr;
  /// A walk over order_ in progress: the position it takes next. Walks nest (a callback
  /// may tell the same record again), newest first.
  struct Walk {
    uint32_t next = 0;
    Walk* outer = nullptr;
  };
  template <class Tell>
  void WalkSubscribers(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending, const Tell& tell);
  /// Tells the group's members that are still subscribed, one by one, after every noted
  /// run went out (so each member keeps the order it was told in).
  template <class Tell>
  void WalkGroup(IControlPointValueSubscriber* excluded, PendingSubscriberTable* pending, const Tell& tell);

  /// Whether the group (set) has `subscriber` as its one member.
  [[nodiscard]] bool IsSoleGroupMember(const IControlPointValueSubscriber* subscriber) const;

  uint32_t burstMark_ = 0;
  CallbackRecord* successor_ = nullptr;
  uint64_t successorStamp_ = 0;  // 0: none (owners' stamps are never 0)
  ControlPointAddress address_;
  ControlPointValue value_;
  SubscriberCountTable subscribers_{7};
  /// The subscribers of the table that do not take burst runs, in the order they came,
  /// walked to tell a value: a fan-out to hundreds of subscribers reads them from one
  /// dense run instead of chasing the table's entry links for every address.
  Queue<IControlPointValueSubscriber*> order_;
  /// Those that take burst runs.
  Ref<SubscriberGroup> group_;
  Walk* walks_ = nullptr;
};

using CallbackRecordRef = Ref<CallbackRecord>;

/// A record for `address` (components and flag byte) from the process-wide pool, with
/// an unset value and no subscribers; null when none can be had (logged).
[[nodiscard]] CallbackRecordRef CreateCallbackRecord(const ControlPointAddress& address);

}  // namespace msgkit
