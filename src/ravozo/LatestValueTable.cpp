// LatestValueTable.cpp — dense newest-value table with a generation-stamped open-addressed index of keys.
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

uint32_t LatestValueTable::Probe(const Key& key) const {
  // Multiplicative hashing: the product's top half depends on every component, so
  // neighbouring channel numbers land far apart.
  const uint64_t mixed = key.low * 0x9E3779B97F4A7C15ull ^ key.high * 0xC2B2AE3D27D4EB4Full;
  for (uint32_t slot = uint32_t(mixed >> 32) & slotMask_;; slot = (slot + 1) & slotMask_) {
    const Slot& at = slots_[slot];
    if (at.generation != generation_ || (at.key.low == key.low && at.key.high == key.high)) return slot;
  }
}

const ControlPointValue* LatestValueTable::Find(const ControlPointAddress& address) const {
  if (addresses_.IsEmpty()) return nullptr;
  const Slot& at = slots_[Probe(KeyOf(address))];
  return at.generation == generation_ ? &values_[at.position] : nullptr;
}

int32_t LatestValueTable::Put(const ControlPointAddress& address, const ControlPointValue& value) {
  // At most half the slots in use, so every probe ends at a free slot soon.
  if ((uint64_t(addresses_.GetNumItems()) + 1) * 2 > uint64_t(slotMask_) + 1 || !slots_) {
    if (Grow() != 0) return -1;
  }
  const Key key = KeyOf(address);
  Slot& at = slots_[Probe(key)];
  if (at.generation == generation_) {
    values_[at.position] = value;
    return 0;
  }
  const uint32_t position = addresses_.GetNumItems();
  if (addresses_.AppendItem(address) != 0) return -1;  // logged by the queue
  if (values_.AppendItem(value) != 0) {
    (void)addresses_.DropTailItem();
    return -1;
  }
  at.generation = generation_;
  at.position = position;
  at.key = key;
  return 0;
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
  for (uint32_t position = 0; position < addresses_.GetNumItems(); ++position) {
    const Key key = KeyOf(addresses_[position]);
    Slot& at = slots_[Probe(key)];
    at.generation = generation_;
    at.position = position;
    at.key = key;
  }
  return 0;
}

void LatestValueTable::Clear() {
  addresses_.RemoveAllItems();
  values_.RemoveAllItems();
  if (!slots_) return;
  // A slot of an old generation reads as free; only when the stamp wraps must the slots
  // really be wiped, or a slot written 2^32 clears ago would look current.
  if (++generation_ == 0) {
    for (uint32_t slot = 0; slot <= slotMask_; ++slot) slots_[slot] = Slot();
    generation_ = 1;
  }
}

}  // namespace msgkit
