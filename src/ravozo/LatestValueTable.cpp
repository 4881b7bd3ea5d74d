// LatestValueTable.cpp — dense newest-value table with a generation-stamped open-addressed index.
#include "ravozo/LatestValueTable.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

uint32_t LatestValueTable::StartSlot(const ControlPointAddress& address) const {
  // Fibonacci hashing: neighbouring channel numbers hash a fixed step apart, and the
  // multiplication spreads that step over the bits the index uses.
  return uint32_t((uint64_t(address.HashCode()) * 0x9E3779B97F4A7C15ull) >> 32) & slotMask_;
}

uint32_t LatestValueTable::Probe(const ControlPointAddress& address) const {
  for (uint32_t slot = StartSlot(address);; slot = (slot + 1) & slotMask_) {
    const Slot& at = slots_[slot];
    if (at.generation != generation_ || addresses_[at.position] == address) return slot;
  }
}

const ControlPointValue* LatestValueTable::Find(const ControlPointAddress& address) const {
  if (addresses_.IsEmpty()) return nullptr;
  const Slot& at = slots_[Probe(address)];
  return at.generation == generation_ ? &values_[at.position] : nullptr;
}

int32_t LatestValueTable::Put(const ControlPointAddress& address, const ControlPointValue& value) {
  // At most half the slots in use, so every probe ends at a free slot soon.
  if ((uint64_t(addresses_.GetNumItems()) + 1) * 2 > uint64_t(slotMask_) + 1 || !slots_) {
    if (Grow() != 0) return -1;
  }
  Slot& at = slots_[Probe(address)];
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
    Slot& at = slots_[Probe(addresses_[position])];
    at.generation = generation_;
    at.position = position;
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
