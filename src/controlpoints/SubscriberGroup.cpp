// SubscriberGroup.cpp — shared subscriber groups of callback records and the runs of burst positions noted for them.
#include "controlpoints/SubscriberGroup.h"

#include "controlpoints/IControlPointValueSubscriber.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

/// A run waiting to be handed over: the group, its burst (held, so the gateway starts a
/// fresh one for its next pass) and the table whose marks it sets.
struct PendingRun {
  SubscriberGroupRef group;
  Ref<const ValueBurst> burst;
  Ref<BurstPositions> positions;
  PendingSubscriberTable* marks = nullptr;
};

/// Per thread, like the gateways that note runs.
Queue<PendingRun>& PendingRuns() {
  thread_local Queue<PendingRun> runs;
  return runs;
}

/// The empty group every first grouped subscription starts from: it counts nothing, so
/// it keeps no group alive, and it lets the first subscriber's records share one group.
SubscriberGroup& EmptyGroup() {
  thread_local SubscriberGroup empty;
  return empty;
}

void MarkTold(PendingSubscriberTable* marks, IControlPointValueSubscriber* subscriber) {
  if (marks == nullptr || marks->IsEmpty()) return;
  bool* told = marks->GetValuePointer(subscriber);
  if (told != nullptr) *told = true;
}

}  // namespace

SubscriberGroup::~SubscriberGroup() {
  if (origin_ != nullptr) *origin_ = nullptr;
  if (added_ != nullptr) added_->origin_ = nullptr;
  if (removed_ != nullptr) removed_->origin_ = nullptr;
}

void SubscriberGroup::SetSlot(SubscriberGroup** slot, SubscriberGroup* group) {
  if (*slot != nullptr) (*slot)->origin_ = nullptr;
  *slot = group;
  if (group->origin_ != nullptr) *group->origin_ = nullptr;
  group->origin_ = slot;
}

SubscriberGroupRef SubscriberGroup::With(const SubscriberGroupRef& from, IControlPointValueSubscriber* subscriber) {
  SubscriberGroup& base = from ? *from : EmptyGroup();
  if (base.addedKey_ == subscriber && base.added_ != nullptr) return SubscriberGroupRef(base.added_);
  SubscriberGroupRef made(NewObject<SubscriberGroup>());
  if (!made || made->members_.EnsureCapacity(base.members_.GetNumItems() + 1) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return SubscriberGroupRef();
  }
  for (uint32_t i = 0; i < base.members_.GetNumItems(); ++i) (void)made->members_.AppendItem(base.members_[i]);
  (void)made->members_.AppendItem(subscriber);  // room reserved above
  base.addedKey_ = subscriber;
  SetSlot(&base.added_, made.GetItem());
  return made;
}

SubscriberGroupRef SubscriberGroup::Without(const SubscriberGroupRef& from, IControlPointValueSubscriber* subscriber) {
  if (!from || from->members_.GetNumItems() <= 1) return SubscriberGroupRef();
  SubscriberGroup& base = *from;
  if (base.removedKey_ == subscriber && base.removed_ != nullptr) return SubscriberGroupRef(base.removed_);
  SubscriberGroupRef made(NewObject<SubscriberGroup>());
  if (!made || made->members_.EnsureCapacity(base.members_.GetNumItems() - 1) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return SubscriberGroupRef();
  }
  for (uint32_t i = 0; i < base.members_.GetNumItems(); ++i) {
    if (base.members_[i] != subscriber) (void)made->members_.AppendItem(base.members_[i]);
  }
  base.removedKey_ = subscriber;
  SetSlot(&base.removed_, made.GetItem());
  return made;
}

bool SubscriberGroup::HasMember(const IControlPointValueSubscriber* subscriber) const {
  if (subscriber != askedFor_) {
    askedAnswer_ = false;
    for (uint32_t i = 0; i < members_.GetNumItems() && !askedAnswer_; ++i) askedAnswer_ = members_[i] == subscriber;
    askedFor_ = subscriber;
  }
  return askedAnswer_;
}

int32_t SubscriberGroup::NoteBurstPosition(const ValueBurstRef& burst, uint32_t position,
                                           PendingSubscriberTable* pending) {
  if (!runPositions_ || runBurst_ != burst.GetItem()) {
    Ref<BurstPositions> positions(NewObject<BurstPositions>());
    PendingRun run;
    run.group.SetItem(this);
    run.burst = Ref<const ValueBurst>(burst.GetItem());
    run.positions = positions;
    run.marks = pending;
    if (!positions || PendingRuns().AppendItem(run) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    runPositions_ = positions;
    runBurst_ = burst.GetItem();
  }
  return runPositions_->items.AppendItem(position);
}

void FlushPendingBurstRuns(IControlPointValueSubscriber* skip) {
  Queue<PendingRun>& runs = PendingRuns();
  // Taken out first: a run noted while handing over starts a new list.
  while (runs.HasItems()) {
    PendingRun run;
    (void)runs.RemoveHeadItem(run);  // present: checked above
    SubscriberGroup& group = *run.group;
    if (group.runPositions_ == run.positions) {
      group.runPositions_.ReleaseItem();
      group.runBurst_ = nullptr;
    }
    const Ref<const BurstPositions> positions(run.positions.GetItem());
    const Queue<IControlPointValueSubscriber*>& members = group.GetMembers();
    for (uint32_t i = 0; i < members.GetNumItems(); ++i) {
      IControlPointValueSubscriber* member = members[i];
      if (member == skip) continue;
      member->ControlPointValuesInBurst(*run.burst, positions);
      MarkTold(run.marks, member);
    }
  }
}

bool HasPendingBurstRuns() { return PendingRuns().HasItems(); }

}  // namespace msgkit
