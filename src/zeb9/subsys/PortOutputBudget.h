// PortOutputBudget.h — per-port byte budgets of the engine's senders, and its small fixed-capacity ring queues.
#pragma once

#include <cstdint>

namespace msgkit::engine {

constexpr int32_t kBudgetSlots = 6;

/// For each of six output ports: the byte rate, a limit and the backlog of bytes handed
/// to the port and not yet drained at its rate. Senders add what they queue and ask for
/// room first; the engine drains by elapsed time. Process-wide; engine thread only.
/// A slot outside 1..5 given to the per-slot operations means slot 1.
class PortOutputBudget {
 public:
  /// Rate := bits / 8 bytes per second; limit := the bytes of `millis` at that rate.
  static void SetRate(int32_t slot, uint32_t bitsPerSecond, uint32_t millis);
  [[nodiscard]] static bool HasRoom(int32_t slot);
  static void AddBytes(int32_t slot, uint32_t n);
  /// Drains every slot (0..5) by what its rate carries in `elapsedMillis`, rounded to the nearest byte.
  static void Drain(int32_t elapsedMillis);
  /// Port code 0..5 to slot: -1, -1, 1, 2, 3, 0 (-1 above 5).
  [[nodiscard]] static int32_t SlotForPortCode(int32_t code);
  /// Serial index 0..3 to port: 5, 2, 3, 4 (0 above 3).
  [[nodiscard]] static int32_t PortForSerialIndex(int32_t index);
  /// Back to the start rates and limits, empty backlogs.
  static void Reset();

  [[nodiscard]] static uint32_t Rate(int32_t slot);
  [[nodiscard]] static uint32_t Limit(int32_t slot);
  [[nodiscard]] static uint32_t Backlog(int32_t slot);
};

/// A ring of `capacity` items with full and empty marks, in storage the owner provides.
/// One thread.
template <typename Item>
class ByteRingQueue {
 public:
  ByteRingQueue(Item* storage, int16_t capacity) : items_(storage), capacity_(capacity) {}

  /// False when full.
  bool Push(const Item& item) {
    if (full_ != 0 || capacity_ <= 0) return false;
    items_[write_] = item;
    write_ = uint16_t(write_ + 1 == uint16_t(capacity_) ? 0 : write_ + 1);
    empty_ = 0;
    if (write_ == read_) full_ = 1;
    return true;
  }
  /// False when empty.
  bool Pop(Item* out) {
    if (empty_ != 0) return false;
    *out = items_[read_];
    read_ = uint16_t(read_ + 1 == uint16_t(capacity_) ? 0 : read_ + 1);
    full_ = 0;
    if (read_ == write_) empty_ = 1;
    return true;
  }
  [[nodiscard]] bool IsFull() const { return full_ != 0; }
  [[nodiscard]] bool IsEmpty() const { return empty_ != 0; }

 private:
  uint16_t write_ = 0;
  uint16_t read_ = 0;
  Item* items_;
  int16_t capacity_;
  uint8_t full_ = 0;
  uint8_t empty_ = 1;
};

/// The two item kinds the engine queues: a short and a byte, and two words.
struct ShortByteItem {
  int16_t value = 0;
  uint8_t tag = 0;
};
struct WordPairItem {
  int32_t first = 0;
  int32_t second = 0;
};

}  // namespace msgkit::engine
