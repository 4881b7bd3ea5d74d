// CallbackRecord.h — what a gateway keeps for one subscribed address: last value and counted subscribers.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueSubscriber;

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

  [[nodiscard]] const ControlPointAddress& GetAddress() const { return address_; }
  void SetAddress(const ControlPointAddress& address) { address_ = address; }
  /// The last known value; the owner compares incoming values with it and assigns it.
  [[nodiscard]] ControlPointValue& GetValue() { return value_; }
  [[nodiscard]] const ControlPointValue& GetValue() const { return value_; }
  [[nodiscard]] uint32_t GetNumSubscribers() const { return subscribers_.GetNumItems(); }
  [[nodiscard]] const SubscriberCountTable& GetSubscribers() const { return subscribers_; }
  /// Forgets every subscriber; the table keeps its buckets for reuse.
  void ClearSubscribers() { subscribers_.Clear(); }

  [[nodiscard]] CallbackRecord* GetPreviousRecord() const { return previous_; }
  [[nodiscard]] CallbackRecord* GetNextRecord() const { return next_; }
  void SetPreviousRecord(CallbackRecord* record) { previous_ = record; }
  void SetNextRecord(CallbackRecord* record) { next_ = record; }

 private:
  CallbackRecord* previous_ = nullptr;
  CallbackRecord* next_ = nullptr;
  ControlPointAddress address_;
  ControlPointValue value_;
  SubscriberCountTable subscribers_{7};
};

using CallbackRecordRef = Ref<CallbackRecord>;

/// A record for `address` (components and flag byte) from the process-wide pool, with
/// an unset value and no subscribers; null when none can be had (logged).
[[nodiscard]] CallbackRecordRef CreateCallbackRecord(const ControlPointAddress& address);

}  // namespace msgkit
