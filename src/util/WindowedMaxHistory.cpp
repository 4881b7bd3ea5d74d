// WindowedMaxHistory.cpp — the time-ordered queue and value-ordered tree of a windowed maximum.
#include "util/WindowedMaxHistory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace msgkit {

int32_t WindowedMaxHistory::Initialize(uint32_t maxEvents, uint32_t windowMicros) {
  root_ = nullptr;
  events_.RemoveAllItems();
  const uint32_t wanted = maxEvents < 2 ? 2 : maxEvents;
  // Reserved before any event is added: the tree points into this storage, which
  // must never move.
  if (events_.EnsureCapacity(wanted) != 0) return -1;  // the queue has logged
  maxEvents_ = wanted;
  windowMicros_ = windowMicros;
  return 0;
}

void WindowedMaxHistory::ExpireOldEvents(uint64_t nowMicros) {
  while (events_.HasItems() && events_.Head().GetWhen() + windowMicros_ <= nowMicros) RemoveOldestEvent();
}

void WindowedMaxHistory::RemoveOldestEvent() {
  MaxHistoryEvent* oldest = events_.HeadPointer();
  if (oldest == nullptr) return;
  RemoveEvent(oldest);
  (void)events_.RemoveFirstItem();  // not empty: cannot fail
}

void WindowedMaxHistory::AddValue(uint64_t nowMicros, float value) {
  if (std::isnan(value)) return;
  ExpireOldEvents(nowMicros);
  if (events_.GetNumItems() >= maxEvents_) {
    MaxHistoryEvent& oldest = events_[0];
    MaxHistoryEvent& second = events_[1];  // maxEvents_ is at least 2
    if (second.GetValue() < oldest.GetValue()) {
      // The dropped reading's larger value and time live on in the next one.
      RemoveEvent(&second);
      second.SetWhen(oldest.GetWhen());
      second.SetValue(oldest.GetValue());
      InsertEvent(&second);
    }
    RemoveOldestEvent();
  }
  // Full storage is reserved, or the inline slots are in use: this append never moves
  // the events the tree points at.
  if (events_.AppendItem(MaxHistoryEvent(nowMicros, value)) != 0) return;  // logged by the queue
  InsertEvent(events_.TailPointer());
}

int32_t WindowedMaxHistory::GetMaximum(uint64_t nowMicros, float& result) {
  ExpireOldEvents(nowMicros);
  if (root_ == nullptr) return -1;
  const MaxHistoryEvent* event = root_;
  while (event->rightChild_ != nullptr) event = event->rightChild_;
  result = event->GetValue();
  return 0;
}

void WindowedMaxHistory::InsertEvent(MaxHistoryEvent* event) {
  event->spice_ = rand() & 0x7FFF;
  if (root_ == nullptr) {
    root_ = event;
    event->parent_ = nullptr;
    return;
  }
  MaxHistoryEvent* at = root_;
  while (true) {
    bool goLeft;
    if (at->value_ > event->value_) {
      goLeft = true;
    } else if (at->value_ < event->value_) {
      goLeft = false;
    } else if (at->value_ == event->value_) {
      goLeft = event->spice_ <= at->spice_;
    } else {
      goLeft = false;  // unordered; NaN is kept out, this only keeps the walk total
    }
    MaxHistoryEvent*& side = goLeft ? at->leftChild_ : at->rightChild_;
    if (side == nullptr) {
      side = event;
      event->parent_ = at;
      return;
    }
    at = side;
  }
}

void WindowedMaxHistory::RemoveEvent(MaxHistoryEvent* event) {
  MaxHistoryEvent* detachedLeft = nullptr;
  MaxHistoryEvent* replacement = nullptr;
  if (event->leftChild_ != nullptr && event->rightChild_ != nullptr) {
    detachedLeft = event->leftChild_;
    detachedLeft->parent_ = nullptr;
    event->leftChild_ = nullptr;
    replacement = event->rightChild_;
  } else {
    replacement = event->leftChild_ != nullptr ? event->leftChild_ : event->rightChild_;
  }
  MaxHistoryEvent* parent = event->parent_;
  if (parent == nullptr) {
    root_ = replacement;
  } else if (parent->leftChild_ == event) {
    parent->leftChild_ = replacement;
  } else {
    parent->rightChild_ = replacement;
  }
  if (replacement != nullptr) replacement->parent_ = parent;
  event->parent_ = event->leftChild_ = event->rightChild_ = nullptr;
  if (detachedLeft == nullptr) return;
  // The left subtree goes below the smallest event of the right subtree, the one
  // place where every value it holds belongs. Inserting it by its root's value from
  // the top instead can, on equal values, put larger values of the subtree on the
  // left of an equal event, where the maximum is never looked for again.
  MaxHistoryEvent* smallest = replacement;
  while (smallest->leftChild_ != nullptr) smallest = smallest->leftChild_;
  smallest->leftChild_ = detachedLeft;
  detachedLeft->parent_ = smallest;
}

void WindowedMaxHistory::PrintTree(const char* title) const {
  printf("NODE TREE root=%p [%s]\n", static_cast<const void*>(root_), title);
  if (root_ != nullptr) PrintEvent(root_, 1, title);
}

void WindowedMaxHistory::PrintEvent(const MaxHistoryEvent* event, uint32_t depth, const char* title) const {
  for (; event != nullptr; event = event->rightChild_) {
    printf("%*s", int(depth), "");
    printf("e=%p leftChild=%p rightChild=%p parent=%p value=%f spice=%i when=%llu title=[%s]\n",
           static_cast<const void*>(event), static_cast<const void*>(event->leftChild_),
           static_cast<const void*>(event->rightChild_), static_cast<const void*>(event->parent_),
           double(event->value_), event->spice_, static_cast<unsigned long long>(event->when_), title);
    ++depth;
    if (event->leftChild_ != nullptr) PrintEvent(event->leftChild_, depth, title);
  }
}

}  // namespace msgkit
