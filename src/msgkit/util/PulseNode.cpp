// PulseNode.cpp — timed call-backs arranged in trees that cache their earliest wanted time.
#include "msgkit/util/PulseNode.h"

#include "msgkit/system/TimeUtility.h"

namespace msgkit {

static_assert(NeverTime == ~uint64_t{0}, "PulseNode's initial times assume NeverTime is all ones");

PulseNode::~PulseNode() {
  if (parent_ != nullptr) (void)parent_->RemoveChild(this);  // we are its child: cannot fail
  RemoveAllChildren();
}

uint64_t PulseNode::NextPulseTime(uint64_t /*nowMicros*/, uint64_t /*previousResultMicros*/) {
  return NeverTime;
}

void PulseNode::OnPulse(uint64_t /*nowMicros*/, uint64_t /*scheduledMicros*/) {}

int32_t PulseNode::AdoptChild(PulseNode* child) {
  if (child->parent_ != nullptr) (void)child->parent_->RemoveChild(child);  // its own parent: cannot fail
  child->parent_ = this;
  RescheduleChild(child, ListId::kStale);
  return 0;
}

int32_t PulseNode::RemoveChild(PulseNode* child) {
  if (child->parent_ != this) return -1;
  const bool wasEarliest = (child->inList_ == ListId::kScheduled && ListFor(ListId::kScheduled).first == child);
  UnlinkChild(child);
  child->parent_ = nullptr;
  child->ownTimeValid_ = false;
  // Our subtree time may have come from that child: have it recomputed next pass.
  if (wasEarliest && parent_ != nullptr) parent_->RescheduleChild(this, ListId::kStale);
  return 0;
}

void PulseNode::RemoveAllChildren() {
  for (ChildList& list : lists_) {
    while (list.first != nullptr) (void)RemoveChild(list.first);  // listed here: cannot fail
  }
}

void PulseNode::MarkPulseTimeStale(bool clearPrevious) {
  if (!ownTimeValid_) return;
  ownTimeValid_ = false;
  if (clearPrevious) ownTimeMicros_ = NeverTime;
  if (parent_ != nullptr) parent_->RescheduleChild(this, ListId::kStale);
}

void PulseNode::SetMaxTimeSlice(uint64_t sliceMicros) {
  maxTimeSliceMicros_ = sliceMicros;
  timeSliced_ = (sliceMicros != NeverTime);
}

bool PulseNode::TimeSliceExpired() const {
  if (!timeSliced_) return false;
  const uint64_t endMicros = cycleStartMicros_ + maxTimeSliceMicros_;
  if (endMicros < cycleStartMicros_) return false;  // a slice that reaches past the end of time
  return CurrentRunTimeMicros() >= endMicros;
}

void PulseNode::UnlinkChild(PulseNode* child) {
  if (child->inList_ == ListId::kNone) return;
  ChildList& list = ListFor(child->inList_);
  if (child->prevSibling_ != nullptr) {
    child->prevSibling_->nextSibling_ = child->nextSibling_;
  } else {
    list.first = child->nextSibling_;
  }
  if (child->nextSibling_ != nullptr) {
    child->nextSibling_->prevSibling_ = child->prevSibling_;
  } else {
    list.last = child->prevSibling_;
  }
  child->prevSibling_ = nullptr;
  child->nextSibling_ = nullptr;
  child->inList_ = ListId::kNone;
}

void PulseNode::RescheduleChild(PulseNode* child, ListId listId) {
  // A scheduled child is always re-sorted: its subtree time may have moved.
  if (child->inList_ == listId && listId != ListId::kScheduled) return;
  UnlinkChild(child);
  ChildList& list = ListFor(listId);
  child->inList_ = listId;

  PulseNode* before = list.first;  // insert in front of this one; null appends
  if (listId == ListId::kScheduled) {
    const uint64_t t = child->subtreeTimeMicros_;
    if (list.last == nullptr || t >= list.last->subtreeTimeMicros_) {
      before = nullptr;
    } else {
      while (before->subtreeTimeMicros_ < t) before = before->nextSibling_;
    }
  }
  if (before == nullptr) {
    child->prevSibling_ = list.last;
    if (list.last != nullptr) list.last->nextSibling_ = child;
    list.last = child;
    if (list.first == nullptr) list.first = child;
  } else {
    child->nextSibling_ = before;
    child->prevSibling_ = before->prevSibling_;
    if (before->prevSibling_ != nullptr) {
      before->prevSibling_->nextSibling_ = child;
    } else {
      list.first = child;
    }
    before->prevSibling_ = child;
  }

  // A stale child is only found if every ancestor up to the root is stale too: a
  // gateway that marks itself stale must reach the server loop through its session.
  if (listId == ListId::kStale && parent_ != nullptr && inList_ != ListId::kStale) {
    parent_->RescheduleChild(this, ListId::kStale);
  }
}

uint64_t PulseNode::RecomputePulseTimes(uint64_t nowMicros, uint64_t* earliestMicros) {
  if (!ownTimeValid_) {
    ownTimeValid_ = true;
    ownTimeMicros_ = NextPulseTime(nowMicros, ownTimeMicros_);
  }
  ChildList& stale = ListFor(ListId::kStale);
  while (stale.first != nullptr) (void)stale.first->RecomputePulseTimes(nowMicros, earliestMicros);

  const PulseNode* firstScheduled = ListFor(ListId::kScheduled).first;
  uint64_t newTime = ownTimeMicros_;
  if (firstScheduled != nullptr && firstScheduled->subtreeTimeMicros_ < newTime) {
    newTime = firstScheduled->subtreeTimeMicros_;
  }
  const bool changed = (newTime != subtreeTimeMicros_);
  subtreeTimeMicros_ = newTime;
  if (parent_ != nullptr && (inList_ == ListId::kStale || changed)) {
    parent_->RescheduleChild(this, newTime == NeverTime ? ListId::kNever : ListId::kScheduled);
  }
  if (newTime < *earliestMicros) *earliestMicros = newTime;
  return newTime;
}

void PulseNode::RunDuePulses(uint64_t nowMicros) {
  if (ownTimeValid_ && nowMicros >= ownTimeMicros_) {
    OnPulse(nowMicros, ownTimeMicros_);
    ownTimeValid_ = false;
  }
  ChildList& scheduled = ListFor(ListId::kScheduled);
  while (scheduled.first != nullptr && scheduled.first->subtreeTimeMicros_ <= nowMicros) {
    scheduled.first->RunDuePulses(nowMicros);  // moves itself into our stale list
  }
  if (parent_ != nullptr && inList_ != ListId::kStale) {
    parent_->RescheduleChild(this, ListId::kStale);
  }
}

}  // namespace msgkit
