// WindowedMaxHistory.h — the largest reading of the last T microseconds, from a bounded number of readings.
#pragma once

#include "msgkit/util/Queue.h"

#include <cstdint>

namespace msgkit {

/// Tells the largest value among the readings of the last `window` microseconds, keeping
/// at most `maxEvents` readings. Readings sit in a queue in time order (to expire the
/// oldest) and in a binary tree by value (its rightmost event is the maximum); the tree
/// links point into the queue's storage, which is reserved up front, so nothing is
/// allocated after Initialize. When full, the oldest reading hands a larger value on to
/// the next one, so a peak lasts its whole window. NaN readings are dropped. Owned by
/// one meter; one thread. Not copyable: the links point into its own storage.
class WindowedMaxHistory {
 public:
  /// One reading and its tree links.
  class MaxHistoryEvent {
   public:
    MaxHistoryEvent() = default;
    MaxHistoryEvent(uint64_t when, float value) : when_(when), value_(value) {}

    [[nodiscard]] uint64_t GetWhen() const { return when_; }
    void SetWhen(uint64_t when) { when_ = when; }
    [[nodiscard]] float GetValue() const { return value_; }
    void SetValue(float value) { value_ = value; }

   private:
    friend class WindowedMaxHistory;
    MaxHistoryEvent* parent_ = nullptr;
    MaxHistoryEvent* leftChild_ = nullptr;
    MaxHistoryEvent* rightChild_ = nullptr;
    int32_t spice_ = 0;  // orders equal values; drawn when the event enters the tree
    uint64_t when_ = 0;
    float value_ = 0.0f;
  };

  /// Empty, window 0, at most 3 events (the queue's inline slots).
  WindowedMaxHistory() = default;
  WindowedMaxHistory(const WindowedMaxHistory&) = delete;
  WindowedMaxHistory& operator=(const WindowedMaxHistory&) = delete;

  /// Forgets every reading, then keeps up to `maxEvents` (at least 2) readings for
  /// `windowMicros`. -1 (logged) when the storage cannot be reserved: the readings are
  /// gone and the old limits stay.
  [[nodiscard]] int32_t Initialize(uint32_t maxEvents, uint32_t windowMicros);
  /// Expires old readings, makes room when full, and adds `value` read at `nowMicros`.
  /// A NaN reading is ignored: it has no place in the value order.
  void AddValue(uint64_t nowMicros, float value);
  /// Expires old readings, then writes the largest remaining one to `result`: 0, or -1
  /// (result unchanged) when none remains.
  [[nodiscard]] int32_t GetMaximum(uint64_t nowMicros, float& result);
  /// Removes every reading whose time plus the window is at most `nowMicros`, oldest first.
  void ExpireOldEvents(uint64_t nowMicros);
  /// Removes the oldest reading, if any.
  void RemoveOldestEvent();
  /// Debug dump of the tree on standard output.
  void PrintTree(const char* title) const;

  [[nodiscard]] uint32_t GetNumEvents() const { return events_.GetNumItems(); }
  [[nodiscard]] uint32_t GetMaxEvents() const { return maxEvents_; }
  [[nodiscard]] uint64_t GetWindowMicros() const { return windowMicros_; }

 private:
  void InsertEvent(MaxHistoryEvent* event);
  void RemoveEvent(MaxHistoryEvent* event);
  void PrintEvent(const MaxHistoryEvent* event, uint32_t depth, const char* title) const;

  MaxHistoryEvent* root_ = nullptr;
  Queue<MaxHistoryEvent> events_;
  uint64_t windowMicros_ = 0;
  uint32_t maxEvents_ = 3;
};

}  // namespace msgkit
