// LatestValueTable.cpp — dense newest-value table with a generation-stamped open-addressed index, folded lazily.
#include "ravozo/LatestValueTable.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

LatestValueTable::Key LatestValueTable::KeyOf(const ControlPointAddress& address) {
  const auto word = [&address](uint32_t first) {
    uint64_t w = 0;
    for (uint32_t i = 0; i < 4; ++i) w |= uint64_t(uint16_t(address[first + i])) << (16 * i);
    return w;
  };
  return Key{word(0), word(4)};
}

uint32_t LatestValueTable::HomeSlot(const Key& key) const {
  // Multiplicative hashing: the product's top half depends on every component, so
  // neighbouring channel numbers land far apart.
  const uint64_t mixed = key.low * 0x9E3779B97F4A7C15ull ^ key.high * 0xC2B2AE3D27D4EB4Full;
  return uint32_t(mixed >> 32) & slotMask_;
}

uint32_t LatestValueTable::Probe(const Key& key, uint32_t home) const {
  for (uint32_t slot = home;; slot = (slot + 1) & slotMask_) {
    const Slot& at = slots_[slot];
    if (at.generation != generation_ || (at.key.low == key.low && at.key.high == key.high)) return slot;
  }
}

const ControlPointValue* LatestValueTable::Find(const ControlPointAddress& address) const {
  if (addresses_.IsEmpty()) return nullptr;
  FoldTail();
  const Key key = KeyOf(address);
  const Slot& at = slots_[Probe(key, HomeSlot(key))];
  return at.generation == generation_ ? &values_[at.position] : nullptr;
}

int32_t LatestValueTable::Put(const ControlPointAddress& address, const ControlPointValue& value) {
  if (addresses_.GetNumItems() - folded_ >= kMaxUnfoldedItems) FoldTailEntries();
  // At most half the slots in use even if every waiting entry is new, so every probe
  // ends at a free slot soon and a fold never needs to grow.
  if ((uint64_t(addresses_.GetNumItems()) + 1) * 2 > uint64_t(slotMask_) + 1 || !slots_) {
    if (Grow() != 0) return -1;
  }
  if (addresses_.AppendItem(address) != 0) return -1;  // logged by the queue
  if (values_.AppendItem(value) != 0) {
    (void)addresses_.DropTailItem();
    return -1;
  }
  // The next put into this table comes after one into every other client's table, by
  // which time the queues' next slots have left the cache: fetch them now. A prefetch
  // past the storage's end (or after a wrap) costs nothing but the fetch.
  __builtin_prefetch(values_.TailPointer() + 2, 1);
  __builtin_prefetch(addresses_.TailPointer() + 2, 1);
  return 0;
}

void LatestValueTable::FoldTailEntries() const {
  const uint32_t count = addresses_.GetNumItems();
  uint32_t kept = folded_;  // where the next distinct entry goes
  // In runs: the slots of a whole run are fetched first, so their cache misses overlap
  // instead of following one another.
  constexpr uint32_t kRun = 16;
  Key keys[kRun];
  uint32_t homes[kRun];
  for (uint32_t runStart = folded_; runStart < count; runStart += kRun) {
    const uint32_t runLength = count - runStart < kRun ? count - runStart : kRun;
    for (uint32_t i = 0; i < runLength; ++i) {
      keys[i] = KeyOf(addresses_[runStart + i]);
      homes[i] = HomeSlot(keys[i]);
      __builtin_prefetch(&slots_[homes[i]]);
    }
    for (uint32_t i = 0; i < runLength; ++i) {
      const uint32_t position = runStart + i;
      Slot& at = slots_[Probe(keys[i], homes[i])];
      if (at.generation == generation_) {
        values_[at.position] = values_[position];  // newer value, first place
        continue;
      }
      if (kept != position) {
        addresses_[kept] = addresses_[position];
        values_[kept] = values_[position];
      }
      at.generation = generation_;
      at.position = kept;
      at.key = keys[i];
      ++kept;
    }
  }
  while (addresses_.GetNumItems() > kept) {
    (void)addresses_.DropTailItem();  // cannot fail: the queues hold more than `kept`
    (void)values_.DropTailItem();
  }
  folded_ = kept;
}

int32_t LatestValueTable::Grow() {
  const uint64_t count = slots_ ? uint64_t(slotMask_) + 1 : 0;
  const uint64_t wanted = count == 0 ? kMinSlots : count * 2;
  if (wanted > (uint64_t{1} << 31)) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  std::unique_ptr<Slot[]> grown(NewArray<Slot>(size_t(wanted)));
  if (!grown) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  slots_ = std::move(grown);
  slotMask_ = uint32_t(wanted - 1);
  generation_ = 1;  // the new slots are all generation 0, free
  for (uint32_t position = 0; position < folded_; ++position) {
    const Key key = KeyOf(addresses_[position]);
    Slot& at = slots_[Probe(key, HomeSlot(key))];
    at.generation = generation_;
    at.position = position;
    at.key = key;
  }
  return 0;
}

void LatestValueTable::Clear() {
  addresses_.RemoveAllItems();
  values_.RemoveAllItems();
  folded_ = 0;
  if (!slots_) return;
  // A slot of an old generation reads as free; only when the stamp wraps must the slots
  // really be wiped, or a slot written 2^32 clears ago would look current.
  if (++generation_ == 0) {
    for (uint32_t slot = 0; slot <= slotMask_; ++slot) slots_[slot] = Slot();
    generation_ = 1;
  }
}

}  // namespace msgkit
