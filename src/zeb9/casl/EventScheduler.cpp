// EventScheduler.cpp — a cue-list player's timed events: a 1024-event heap by due tick with generations.
#include "zeb9/casl/EventScheduler.h"

namespace msgkit::engine {
namespace {

// One sender serves every scheduler. It starts null, and short messages are dropped until it is
// set.
ShortMessageSender& Sender() {
  static ShortMessageSender sender = nullptr;
  return sender;
}

}  // namespace

void SetShortMessageSender(ShortMessageSender sender) { Sender() = sender; }

// Undoes PackShortMessage: 0x2903C gives port 2, first byte 0x90 and second byte 0x3C.
void ShortMessageEvent(int32_t, intptr_t userData) {
  if (Sender() == nullptr) return;
  Sender()(int32_t(userData >> 16), uint8_t(userData >> 8), uint8_t(userData));
}

void EventScheduler::Reset() {
  freeCount_ = 0;
  // Filled from the top down, so slots are handed out from 1 upwards and 0 is never a slot.
  for (int32_t slot = kMaxScheduledEvents; slot >= 1; --slot) free_[freeCount_++] = int16_t(slot);
  count_ = 0;
  baseTime_ = currentTime_ = 0;
  generation_ = 1;
  sequence_ = 0;
  flushMode_ = FlushMode::kRunDue;
  accepting_ = true;
}

void EventScheduler::SiftUp(int32_t position) {
  const HeapEntry moving = heap_[position];
  while (position > 1 && Earlier(moving, heap_[position / 2])) {
    heap_[position] = heap_[position / 2];
    position /= 2;
  }
  heap_[position] = moving;
}

void EventScheduler::SiftDown(int32_t position) {
  const HeapEntry moving = heap_[position];
  for (;;) {
    int32_t child = position * 2;
    if (child > count_) break;
    if (child + 1 <= count_ && Earlier(heap_[child + 1], heap_[child])) ++child;
    if (!Earlier(heap_[child], moving)) break;
    heap_[position] = heap_[child];
    position = child;
  }
  heap_[position] = moving;
}

int32_t EventScheduler::Schedule(int32_t delayTicks, EventCallback callback, intptr_t userData) {
  if (delayTicks < 1) {
    // This path runs even when the queue is full or not accepting. With base 100 and delay -5 the
    // callback sees base 95, so an event it queues with delay 10 is due at 105.
    const int32_t base = baseTime_;
    baseTime_ += delayTicks;
    if (callback != nullptr) callback(player_, userData);
    baseTime_ = base;
    return -1;
  }
  if (!accepting_ || count_ >= kMaxScheduledEvents || freeCount_ == 0) return -1;
  const int16_t slot = free_[--freeCount_];
  // Due ticks count from the base time: an event due at 100 but run at 108 that queues another 10
  // ticks on gets 110, so lateness does not add up. The sequence number keeps events of equal due
  // tick in queueing order.
  heap_[++count_] = HeapEntry{baseTime_ + delayTicks, sequence_++, callback, userData, generation_, slot};
  SiftUp(count_);
  return slot;
}

// Needs a non-empty heap. The slot is free again before the event runs, so its callback may be
// given the same number.
void EventScheduler::PopEarliest(HeapEntry* out) {
  *out = heap_[1];
  free_[freeCount_++] = int16_t(out->slot);
  heap_[1] = heap_[count_--];
  if (count_ > 0) SiftDown(1);
}

void EventScheduler::Run(int32_t now) {
  currentTime_ = now;
  HeapEntry event;
  switch (flushMode_) {
    case FlushMode::kRunDue:
      // The top is tested again after each event, so one queued by a callback and already due runs
      // in this same call.
      while (count_ > 0 && heap_[1].due <= now) {
        PopEarliest(&event);
        baseTime_ = event.due;
        RunOne(event);
      }
      break;
    case FlushMode::kRunAll:
      while (count_ > 0) {
        PopEarliest(&event);
        baseTime_ = event.due;
        RunOne(event);
      }
      flushMode_ = FlushMode::kRunDue;
      break;
    case FlushMode::kDiscardAll:
      while (count_ > 0) PopEarliest(&event);
      flushMode_ = FlushMode::kRunDue;
      break;
  }
  baseTime_ = now;
}

void EventScheduler::Cancel(bool all) {
  if (all) {
    HeapEntry event;
    while (count_ > 0) {
      PopEarliest(&event);
      if (event.callback == &ShortMessageEvent) RunOne(event);
    }
  } else {
    for (int32_t i = 1; i <= count_; ++i) {
      HeapEntry& event = heap_[i];
      if (event.generation >= generation_) continue;
      if (event.callback == &ShortMessageEvent) RunOne(event);
      // The entry stays in the heap with its due tick and sequence untouched, so the order holds;
      // its slot comes back when it is popped.
      event.callback = nullptr;
      event.userData = 0;
    }
  }
  flushMode_ = FlushMode::kRunDue;
}

// Matching short-message events are dropped unsent, unlike in Cancel.
void EventScheduler::CancelOf(intptr_t userData) {
  for (int32_t i = 1; i <= count_; ++i) {
    HeapEntry& event = heap_[i];
    if (event.userData != userData) continue;
    event.callback = nullptr;
    event.userData = 0;
  }
}

}  // namespace msgkit::engine
