// EventScheduler.h — a cue-list player's timed events: a 1024-event heap by due tick with generations.
#pragma once

#include <cstdint>

namespace msgkit::engine {

constexpr int32_t kMaxScheduledEvents = 1024;
constexpr int32_t kEmptyEventTime = INT32_MIN;

using EventCallback = void (*)(int32_t player, intptr_t userData);

enum class FlushMode : uint8_t { kRunDue = 0, kRunAll = 1, kDiscardAll = 2 };

/// Runs a player's events in due order against engine ticks. Events are kept in a
/// binary heap, earliest at 1, each named by one of 1024 slot numbers (1..1024) while it
/// is queued; a full scheduler refuses more. Callbacks may queue further events. One per
/// player; engine thread only.
class EventScheduler {
 public:
  EventScheduler() { Reset(); }
  /// Empty, accepting, flush mode 0, generation 1.
  void Reset();
  /// A delay below 1 runs `callback` at once (base time moved by the delay meanwhile) and
  /// gives -1; otherwise the slot of the queued event, or -1 when full or not accepting.
  int32_t Schedule(int32_t delayTicks, EventCallback callback, intptr_t userData);
  /// Runs what the flush mode says up to `now`; the base time ends at `now`.
  void Run(int32_t now);
  /// All: runs the short-message events (so no note is lost) and empties the queue. Not
  /// all: events of older generations are disabled, their short-message events run first.
  void Cancel(bool all);
  /// Every event with this argument does nothing when due.
  void CancelOf(intptr_t userData);
  void NewGeneration() { ++generation_; }

  void SetFlushMode(FlushMode mode) { flushMode_ = mode; }
  void SetAccepting(bool on) { accepting_ = on; }
  void SetPlayerNumber(int32_t player) { player_ = player; }
  [[nodiscard]] int32_t Count() const { return count_; }
  [[nodiscard]] int32_t BaseTime() const { return baseTime_; }
  [[nodiscard]] int32_t CurrentTime() const { return currentTime_; }
  [[nodiscard]] int32_t Generation() const { return generation_; }
  [[nodiscard]] FlushMode Mode() const { return flushMode_; }
  /// Due tick of the earliest event, `kEmptyEventTime` when empty.
  [[nodiscard]] int32_t EarliestDue() const { return count_ > 0 ? heap_[1].due : kEmptyEventTime; }

 private:
  // The heap holds the events themselves (a slot number names each while it is queued),
  // so sifting and running never leave it.
  struct HeapEntry {
    int32_t due;
    uint32_t sequence;
    EventCallback callback;
    intptr_t userData;
    int32_t generation;
    int32_t slot;
  };
  [[nodiscard]] static bool Earlier(const HeapEntry& x, const HeapEntry& y) {
    return x.due != y.due ? x.due < y.due : int32_t(x.sequence - y.sequence) < 0;
  }
  void SiftUp(int32_t position);
  void SiftDown(int32_t position);
  /// Removes the earliest event; its copy in `out`.
  void PopEarliest(HeapEntry* out);
  void RunOne(const HeapEntry& event) const {
    if (event.callback != nullptr) event.callback(player_, event.userData);
  }

  HeapEntry heap_[kMaxScheduledEvents + 1] = {};
  int16_t free_[kMaxScheduledEvents] = {};
  int32_t freeCount_ = 0;
  int32_t count_ = 0;
  int32_t baseTime_ = 0;
  int32_t currentTime_ = 0;
  int32_t generation_ = 1;
  int32_t player_ = 0;
  uint32_t sequence_ = 0;
  FlushMode flushMode_ = FlushMode::kRunDue;
  bool accepting_ = true;
};

/// The cue engine's short-message event: its argument packs port << 16 | first byte << 8
/// | second byte, sent through the short-message sender when it runs. A scheduler cancel
/// still runs these.
void ShortMessageEvent(int32_t player, intptr_t userData);
[[nodiscard]] constexpr intptr_t PackShortMessage(int32_t port, uint8_t first, uint8_t second) {
  return intptr_t(port) << 16 | intptr_t(first) << 8 | second;
}
using ShortMessageSender = void (*)(int32_t port, uint8_t first, uint8_t second);
void SetShortMessageSender(ShortMessageSender sender);

}  // namespace msgkit::engine
