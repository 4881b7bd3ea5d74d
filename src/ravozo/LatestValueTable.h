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
/// an open-addressed index of keys and positions finds an address. Put only appends: the
/// new tail is folded into the index (a repeated address giving its value to the first
/// place) when the table is read, or once kMaxUnfoldedItems wait. A fan-out puts into
/// every client's table in turn, so an index probe per put missed the cache each time;
/// a fold probes a run of one table, fetching slots ahead. Clear keeps the storage and
/// forgets the index in O(1) by moving to the next generation, since a busy client clears
/// it after every reply. One thread at a time.
class LatestValueTable {
 public:
  LatestValueTable() = default;
  LatestValueTable(const LatestValueTable&) = delete;
  LatestValueTable& operator=(const LatestValueTable&) = delete;

  /// Most puts that wait unfolded: what a client that stops reading costs beyond one
  /// entry per address.
  static constexpr uint32_t kMaxUnfoldedItems = 256;

  /// Stores `value` for `address`: replaced in place when the address waits already,
  /// else appended. -1 (logged) when the table cannot grow; nothing changed then.
  [[nodiscard]] int32_t Put(const ControlPointAddress& address, const ControlPointValue& value);
  /// The waiting value of `address`, or null.
  [[nodiscard]] const ControlPointValue* Find(const ControlPointAddress& address) const;
  /// Forgets every entry; the storage stays for the next round.
  void Clear();

  [[nodiscard]] uint32_t GetNumItems() const {
    FoldTail();
    return addresses_.GetNumItems();
  }
  // A repeated address never makes an empty table non-empty: no fold needed.
  [[nodiscard]] bool IsEmpty() const { return addresses_.IsEmpty(); }
  [[nodiscard]] bool HasItems() const { return addresses_.HasItems(); }
  /// The addresses in first-arrival order; the value of each at the same position.
  [[nodiscard]] const Queue<ControlPointAddress>& GetAddresses() const {
    FoldTail();
    return addresses_;
  }
  [[nodiscard]] const Queue<ControlPointValue>& GetValues() const {
    FoldTail();
    return values_;
  }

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
  /// Where the probe for `key` starts.
  [[nodiscard]] uint32_t HomeSlot(const Key& key) const;
  /// The slot holding `key`, or the free slot where it would go, searching from `home`.
  [[nodiscard]] uint32_t Probe(const Key& key, uint32_t home) const;
  /// Twice the slots (or kMinSlots), every folded entry indexed again; -1 (logged) out
  /// of memory.
  [[nodiscard]] int32_t Grow();
  /// Indexes the entries put since the last fold; a repeated address moves its value to
  /// the address's first place and leaves the queues. Never allocates: Put keeps slots
  /// for every entry.
  void FoldTail() const {
    if (folded_ != addresses_.GetNumItems()) FoldTailEntries();
  }
  void FoldTailEntries() const;

  // Folding changes the storage, not what the table holds: the readers stay const.
  mutable Queue<ControlPointAddress> addresses_;
  mutable Queue<ControlPointValue> values_;
  std::unique_ptr<Slot[]> slots_;
  uint32_t slotMask_ = 0;       // slot count - 1; the count is a power of two
  uint32_t generation_ = 1;     // slots of other generations are free
  mutable uint32_t folded_ = 0;  // entries [0, folded_) are indexed and distinct
};

}  // namespace msgkit
