// ControlPointSetCompaction.cpp — groups addresses by value into merged blocks, singles into one list.
#include "controlpoints/ControlPointSetCompaction.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

namespace msgkit {

namespace {

// A key of the table of distinct values: equal when neither value orders before the
// other, so equal values share one object.
struct InternedValue {
  Ref<RefCountedControlPointValue> value;

  // A null value hashes to 0, matching the equality below, where two nulls compare equal by
  // pointer.
  [[nodiscard]] uint32_t HashCode() const { return value ? value->HashCode() : 0; }
  [[nodiscard]] bool operator==(const InternedValue& other) const {
    // Only when a side is null are the pointers themselves compared, so a null equals a null and
    // nothing else; the ordering test below may then dereference both.
    if (!value || !other.value) return value.GetItem() == other.value.GetItem();
    return !(*value < *other.value) && !(*other.value < *value);
  }
};

using ValueTable = Hashtable<InternedValue, bool>;

// By value, then by address within the kind: runs of equal values come out in the
// order that lets neighbouring addresses join one block.
int32_t CompareEntries(ControlPointAddressAndValue* const* a, ControlPointAddressAndValue* const* b, void*) {
  // Entries handed to the sort must carry a value: both pointers are dereferenced before anything
  // is compared.
  const ControlPointValue& x = *(*a)->value;
  const ControlPointValue& y = *(*b)->value;
  // Interned values share one object when equal, so the same pointer means the same value and the
  // two ordering tests can be skipped.
  if ((*a)->value != (*b)->value) {
    if (x < y) return -1;
    if (y < x) return 1;
  }
  return ControlPointAddress::CompareWithinKind((*a)->address, (*b)->address);
}

// The table's object for `value`, put there when new; null (logged) on out of memory.
const RefCountedControlPointValue* Intern(ValueTable& table, const RefCountedControlPointValue& value) {
  // The probe refers to the caller's object without counting it (`false`), so a look-up needs no
  // allocation and the object is not deleted when the probe goes away. The const_cast only
  // satisfies the Ref's type.
  const InternedValue probe{Ref<RefCountedControlPointValue>(const_cast<RefCountedControlPointValue*>(&value), false)};
  if (const auto* entry = table.FindEntry(ValueTable::ComputeHash(probe), probe)) return entry->GetKey().value.GetItem();
  Ref<RefCountedControlPointValue> copy(NewObject<RefCountedControlPointValue>(value));
  if (!copy) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  // The table's Ref keeps the copy alive after this function returns; the caller gets a borrowed
  // pointer that holds as long as the table does.
  if (table.PutValue(InternedValue{copy}, true) != 0) return nullptr;
  return copy.GetItem();
}

// Pooled blocks go back to their pool unchanged: none may keep a tag that points into
// the call's value table once the call is over.
struct BlockTagReset {
  // The guard must be declared after the queue it refers to and after the value table, so that its
  // destructor runs while both still exist. It then covers every return taken once blocks are
  // being made.
  Queue<BlockAddressSetRef>& blocks;
  ~BlockTagReset() {
    for (uint32_t k = 0; k < blocks.GetNumItems(); ++k) {
      if (blocks[k]) blocks[k]->SetValueTag(nullptr);
    }
  }
};

}  // namespace

int32_t CompactAddressAndValueSets(const IControlPointAddressSet& addresses, const IControlPointValueSet* values,
                                   ControlPointAddressSetRef& addressResult, ControlPointValueSetRef* valueResult) {
  const uint32_t n = addresses.GetSize();
  AddressIteratorRef addressIterator;
  if (addresses.GetIterator(addressIterator) != 0) return -1;
  ValueIteratorRef valueIterator;
  if (values != nullptr && values->GetIterator(valueIterator) != 0) return -1;
  Queue<ControlPointAddressAndValue> entries;
  Queue<ControlPointAddressAndValue*> order;
  // Reserved in full: `order` points into `entries`, which must never move.
  if (entries.EnsureCapacity(n) != 0 || order.EnsureCapacity(n) != 0) return -1;

  ValueTable table;
  // Starts as a default value. Without a value set it never changes, so all entries share one
  // interned value and sort by address alone.
  RefCountedControlPointValue current;
  for (uint32_t i = 0; i < n; ++i) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    if (address == nullptr) return -1;
    if (valueIterator) {
      const ControlPointValue* value = valueIterator->GetNextValue();
      // Assigns only the value part, leaving the reference-counting part of `current` alone.
      if (value != nullptr) static_cast<ControlPointValue&>(current) = *value;  // else the last value goes on
    }
    const RefCountedControlPointValue* interned = Intern(table, current);
    if (interned == nullptr) return -1;
    if (entries.AppendItem(ControlPointAddressAndValue{*address, interned}) != 0) return -1;
    // `order` holds pointers so that sorting swaps pointers and leaves the entries in place.
    if (order.AppendItem(&entries.Tail()) != 0) return -1;
  }
  order.SortRange(CompareEntries);

  Queue<BlockAddressSetRef> blocks;
  const BlockTagReset resetTags{blocks};
  for (uint32_t i = 0; i < n; ++i) {
    const ControlPointAddressAndValue& entry = *order[i];
    if (blocks.HasItems()) {
      BlockAddressSet& last = *blocks.Tail();
      // Sorting put equal values side by side, so only the newest block is tried. With addresses
      // A, B, C holding 5, 7, 5 the order is A, C, B: C is offered to A's block, while B differs
      // in value and starts its own.
      if (*last.GetValueTag() == *entry.value && last.MergeWith(BlockAddressSet(entry.address), false) == 0) continue;
    }
    BlockAddressSetRef block(CreateEmptyAddressSet(kBlockAddressSetTypeCode));
    if (!block) return -1;
    block->SetCorners(entry.address, entry.address);
    block->SetValueTag(entry.value);  // pooled blocks keep their old tag: always set it
    if (blocks.AppendItem(block) != 0) return -1;
  }
  Queue<BlockAddressSetRef> merged;
  // The loop above offers an address to the newest block alone; this call gets the whole queue at
  // once. What follows reads `merged`, not `blocks`.
  if (CompactBlockQueue(blocks, merged, values != nullptr, false) != 0) return -1;

  Ref<MultiAddressSet> multi(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
  if (!multi) return -1;
  // Assigned before it is filled, so a later failure leaves the caller holding a partly built set.
  addressResult = multi;
  Ref<MultiValueSet> multiValues;
  // The presence of `valueResult` decides whether values are written, not that of `values`; with a
  // result but no input values, the default value is recorded.
  if (valueResult != nullptr) {
    multiValues = Ref<MultiValueSet>(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kMultiValueSetTypeCode));
    if (!multiValues) return -1;
    *valueResult = multiValues;
  }

  Ref<ListAddressSet> singles;
  Ref<ListValueSet> singleValues;
  for (uint32_t k = 0; k < merged.GetNumItems(); ++k) {
    BlockAddressSet& block = *merged[k];
    const ControlPointValue* value = block.GetValueTag();
    const uint64_t size = block.GetSize64();
    if (size == 0) continue;
    if (size == 1) {
      if (!singles) {
        singles = Ref<ListAddressSet>(CreateEmptyAddressSet(kListAddressSetTypeCode));
        if (!singles) return -1;
      }
      // A block of one address has equal corners, so corner 0 is the address. Its value is
      // appended in the same pass, which keeps position i of both single lists paired.
      if (singles->GetAddresses().AppendItem(block.GetCorner0()) != 0) return -1;
      if (multiValues) {
        if (!singleValues && !(singleValues = NewValueSetOfKind<ListValueSet>(kListValueSetTypeCode))) return -1;
        if (singleValues->GetValues().AppendItem(*value) != 0) return -1;
      }
      continue;
    }
    if (multi->GetSubsets().AppendItem(ControlPointAddressSetRef(merged[k])) != 0) return -1;
    if (multiValues) {
      // One stored value stands for the whole block: a block of 12 addresses gets a list with one
      // value, repeat start 0 and virtual count 12. It is appended right after its block, so
      // member k of one multi set matches member k of the other.
      Ref<ListValueSet> blockValues = NewValueSetOfKind<ListValueSet>(kListValueSetTypeCode);
      if (!blockValues || blockValues->GetValues().AppendItem(*value) != 0) return -1;
      blockValues->SetRepeatStart(0);
      blockValues->SetVirtualCount(int32_t(size));
      if (multiValues->GetSubsets().AppendItem(ControlPointValueSetRef(blockValues)) != 0) return -1;
    }
  }
  // The singles go last in both multi sets; adding them at different places would break the
  // pairing of members.
  if (singles && multi->GetSubsets().AppendItem(ControlPointAddressSetRef(singles)) != 0) return -1;
  if (singleValues && multiValues->GetSubsets().AppendItem(ControlPointValueSetRef(singleValues)) != 0) return -1;

  // Members were added to both multi sets in step, so if one is unwrapped the other is too. An
  // empty input has no member and stays an empty multi set.
  if (multi->GetSubsets().GetNumItems() == 1) addressResult = multi->GetSubsets()[0];
  if (multiValues && multiValues->GetSubsets().GetNumItems() == 1) *valueResult = multiValues->GetSubsets()[0];
  return 0;
}

ControlPointAddressSetRef CompactAddressSet(const IControlPointAddressSet& addresses) {
  ControlPointAddressSetRef result;
  // Drops a partly built result, so the caller sees either a complete set or null.
  if (CompactAddressAndValueSets(addresses, nullptr, result, nullptr) != 0) return ControlPointAddressSetRef();
  return result;
}

}  // namespace msgkit
