// SubscriberGroup.h — a shared, immutable list of subscribers that take whole runs of burst positions.
#pragma once

#include "controlpoints/CallbackRecord.h"
#include "controlpoints/ValueBurst.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class IControlPointValueSubscriber;

/// The subscribers of a callback record that take burst positions a run at a time
/// (IControlPointValueSubscriber::TakesBurstRuns), in the order they came. Never changes
/// once made: a record that gains or loses one moves to another group, and the groups
/// reached by the same change from the same group are one object (each group remembers
/// its last addition and its last removal, for as long as the group reached is alive), so
/// records subscribed by the same clients, each subscribing in turn, share one group. A delivery pass then notes each told position once per
/// group instead of once per subscriber, and every member later takes the group's whole
/// run (FlushPendingBurstRuns) as one shared queue. Counted; thread of its gateways only.
class SubscriberGroup : public RefCountable {
 public:
  SubscriberGroup() = default;
  SubscriberGroup(const SubscriberGroup&) = delete;
  SubscriberGroup& operator=(const SubscriberGroup&) = delete;
  ~SubscriberGroup() override;

  /// The group of `from`'s members (null: none) and `subscriber` last; null when memory
  /// runs out (logged). `subscriber` must not be a member of `from`.
  [[nodiscard]] static Ref<SubscriberGroup> With(const Ref<SubscriberGroup>& from,
                                                 IControlPointValueSubscriber* subscriber);
  /// The group of `from`'s members but `subscriber`: null when none is left, or when
  /// memory runs out (logged; the record then tells none of them, which is safe where a
  /// member left standing could be told after it is gone).
  [[nodiscard]] static Ref<SubscriberGroup> Without(const Ref<SubscriberGroup>& from,
                                                    IControlPointValueSubscriber* subscriber);

  [[nodiscard]] const Queue<IControlPointValueSubscriber*>& GetMembers() const { return members_; }
  /// Whether `subscriber` is a member; the last answer is kept, so the records sharing
  /// the group ask it once for the origin of a write.
  [[nodiscard]] bool HasMember(const IControlPointValueSubscriber* subscriber) const;

  /// Notes entry `position` of `burst` for every member, to be handed over by the next
  /// FlushPendingBurstRuns; `pending` (may be null) is the table whose members' entries
  /// are marked then. -1 when memory runs out (logged; nothing noted, tell plainly).
  [[nodiscard]] int32_t NoteBurstPosition(const ValueBurstRef& burst, uint32_t position,
                                          PendingSubscriberTable* pending);

 private:
  friend void FlushPendingBurstRuns(IControlPointValueSubscriber* skip);
  /// Points `slot` (a cache slot of another group) at this group.
  void LinkFrom(SubscriberGroup** slot);
  static void SetSlot(SubscriberGroup** slot, SubscriberGroup* group);

  Queue<IControlPointValueSubscriber*> members_;
  IControlPointValueSubscriber* addedKey_ = nullptr;
  SubscriberGroup* added_ = nullptr;  // not counted: each cached group clears its slot when it goes
  IControlPointValueSubscriber* removedKey_ = nullptr;
  SubscriberGroup* removed_ = nullptr;
  SubscriberGroup** origin_ = nullptr;  // the cache slot that names this group, if any
  mutable const IControlPointValueSubscriber* askedFor_ = nullptr;
  mutable bool askedAnswer_ = false;
  /// The run noted in the pass still to be handed over, and its burst.
  Ref<BurstPositions> runPositions_;
  const ValueBurst* runBurst_ = nullptr;
};

using SubscriberGroupRef = Ref<SubscriberGroup>;

/// Hands every noted run of this thread to its group's members, oldest first, skipping
/// `skip` (a subscriber on its way out; may be null); each member's mark in the run's
/// table is set. Members must not call back into a gateway from the hand-over.
void FlushPendingBurstRuns(IControlPointValueSubscriber* skip = nullptr);
/// Whether any run of this thread waits to be handed over.
[[nodiscard]] bool HasPendingBurstRuns();

}  // namespace msgkit
