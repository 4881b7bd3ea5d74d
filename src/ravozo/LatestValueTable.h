// LatestValueTable.h — the newest value per control-point address, in the order the addresses first came.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Queue.h"

#include <cstdint>
#include <memory>

namespace msgkit {

/// What one mixer client is still owed: a value per address, a newer value replacing the
/// waiting one in place. Addresses and values sit in two dense queues (the reply's order);
/// an open-addressed index of keys and positions finds an address. Clear keeps the storage and
/// forgets the index in O(1) by moving to the next generation, since a busy client clears
/// it after every reply. One thread at a time.
class LatestValueTable {
 public:
  LatestValueTable() = default;
  LatestValueTable(const LatestValueTable&) = delete;
  LatestValueTable& operator=(const LatestValueTable&) = delete;

  /// Stores `value` for `address`: replaced in place when the address waits already,
  /// else appended. -1 (logged) when the table cannot grow; nothing changed then.
  [[nodiscard]] int32_t Put(const ControlPointAddress& address, const ControlPointValue& value);
  /// The waiting value of `address`, or null.
  [[nodiscard]] const ControlPointValue* Find(const ControlPointAddress& address) const;
  /// Forgets every entry; the storage stays for the next round.
  void Clear();

  [[nodiscard]] uint32_t GetNumItems() const { return addresses_.GetNumItems(); }
  [[nodiscard]] bool IsEmpty() const { return addresses_.IsEmpty(); }
  [[nodiscard]] bool HasItems() const { return addresses_.HasItems(); }
  /// The addresses in first-arrival order; the value of each at the same position.
  [[nodiscard]] const Queue<ControlPointAddress>& GetAddresses() const { return addresses_; }
  [[nodiscard]] const Queue<ControlPointValue>& GetValues() const { return values_; }

 private:
  /// The components of an address as two words: equal words are equal addresses.
  struct Key {
    uint64_t low = 0;
    uint64_t high = 0;
  };
  /// An index slot: the key and position of an entry, valid only in the generation it was
  /// written. The key sits in the slot so that a probe reads one place, not the queues.
  struct Slot {
    uint32_t generation = 0;
    uint32_t position = 0;
    Key key;
  };
  static constexpr uint32_t kMinSlots = 64;

  [[nodiscard]] static Key KeyOf(const ControlPointAddress& address);
  /// The slot holding `key`, or the free slot where it would go.
  [[nodiscard]] uint32_t Probe(const Key& key) const;
  /// Twice the slots (or kMinSlots), every entry indexed again; -1 (logged) out of memory.
  [[nodiscard]] int32_t Grow();

  Queue<ControlPointAddress> addresses_;
  Queue<ControlPointValue> values_;
  std::unique_ptr<Slot[]> slots_;
  uint32_t slotMask_ = 0;       // slot count - 1; the count is a power of two
  uint32_t generation_ = 1;     // slots of other generations are free
};

}  // namespace msgkit
