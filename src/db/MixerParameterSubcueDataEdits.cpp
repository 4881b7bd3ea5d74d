// MixerParameterSubcueDataEdits.cpp — merging values and subcues into mixer-settings data, restricting it, and batch edits.
#include "db/MixerParameterSubcueData.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/ComponentCodes.h"
#include "db/MixerParameterSubcueDataInternal.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

namespace {

// A batch split never cuts one entry into more pieces than this.
constexpr uint32_t kMaxSplitPieces = 4096;

uint32_t ClampedReserve(uint64_t wanted) {
  return uint32_t(wanted < kMaxTargetTableAddresses ? wanted : kMaxTargetTableAddresses);
}

// The incoming pairs as one target per control point: WaitTime and FadeTime addresses
// set the times of the address behind the code, any other its value.
int32_t CollectIncoming(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                        MixerParameterTargetTable& incoming) {
  if (incoming.GrowTable(ClampedReserve(addresses.GetSize64())) != 0) return -1;
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return -1;
  while (true) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    const ControlPointValue* value = address != nullptr ? valueIterator->GetNextValue() : nullptr;
    if (address == nullptr || value == nullptr) return 0;
    const int16_t code = (*address)[0];
    const bool isTime = code == component::kWaitTime || code == component::kFadeTime;
    const ControlPointAddress key = isTime ? ControlPointAddress(*address, 1) : *address;
    MixerParameterTarget* target = incoming.GetOrPut(key);
    if (target == nullptr) return -1;
    const uint32_t millis = value->GetType() == kValueTypeInt32 ? uint32_t(value->GetInt32()) : 0;
    if (code == component::kWaitTime) {
      target->wait = millis;
    } else if (code == component::kFadeTime) {
      target->fade = millis;
    } else {
      target->value = *value;
      target->hasValue = true;
    }
  }
}

// Whether a batch operation applies to `entry`'s target at all; for the value
// operations also the operand and the clamping normalizer of the entry's category.
bool OperationApplies(uint32_t operation, const MixerParameterAddressesEntry& entry, const String& operandText,
                      int32_t timeCodeFormat, ControlPointValue& operand,
                      ControlPointValueNormalizerRef& positionNormalizer) {
  const MixerParameterTarget& target = entry.GetTarget();
  switch (operation) {
    case kEntryOperationEnable: return !target.enabled;
    case kEntryOperationDisable: return target.enabled;
    case kEntryOperationRemove: return true;
    case kEntryOperationSet:
    case kEntryOperationAdd:
    case kEntryOperationSubtract:
    case kEntryOperationMultiply:
    case kEntryOperationDivide: break;
    default: return false;
  }
  int32_t category = -1;
  if (ClassifyControlPointAddress(entry.GetLeadingAddress(), &category) < 0) return false;
  // For the relative operations typed numbers are taken as they are (no cut convention).
  const ControlPointValueNormalizerRef display =
      GetDisplayNormalizerForCategory(category, timeCodeFormat, operation > kEntryOperationSet);
  if (!display) return false;
  operand = display->Denormalize(ControlPointValue(operandText));
  if (operand.GetType() == kValueTypeUnset) return false;
  if (operation == kEntryOperationSet && operand == target.value) return false;
  positionNormalizer = GetValueNormalizerForCategory(category);
  return true;
}

// Cuts `piece` by `pattern` into the part inside it (appended to `inside` when not
// empty) and disjoint pieces outside it (appended to `outside`). A pattern's empty
// component set matches every value; beyond its last set every value matches too.
int32_t CutByPattern(const IndexedBlockAddressSet& piece, const IndexedBlockAddressSet& pattern,
                     Queue<IndexedBlockAddressSet>& inside, Queue<IndexedBlockAddressSet>& outside) {
  const uint32_t n = piece.GetNumComponents() < pattern.GetNumComponents() ? piece.GetNumComponents()
                                                                          : pattern.GetNumComponents();
  for (uint32_t i = 0; i < n; ++i) {
    // A wildcard meeting a constraint: which of its values match is unknown, so the
    // piece stays whole, outside.
    if (piece.IsBlockEmpty(i) && !pattern.IsBlockEmpty(i)) return outside.AppendItem(piece);
  }
  IndexedBlockAddressSet rest(piece);
  for (uint32_t i = 0; i < n; ++i) {
    const IndexRangeSet& constraint = pattern.GetComponents()[i];
    if (constraint.IsEmpty()) continue;
    IndexRangeSet within(rest.GetComponents()[i]);
    IndexRangeSet beyond(rest.GetComponents()[i]);
    if (within.IntersectWith(constraint) != 0 || beyond.Subtract(constraint) != 0) return -1;
    within.MergeOverlappingRanges();
    beyond.MergeOverlappingRanges();
    if (!beyond.IsEmpty()) {
      IndexedBlockAddressSet cut(rest);
      cut.GetComponents()[i] = beyond;
      if (outside.AppendItem(cut) != 0) return -1;
    }
    if (within.IsEmpty()) return 0;
    rest.GetComponents()[i] = within;
  }
  return inside.AppendItem(rest);
}

// Partitions `set` exactly into pieces matched by some pattern and pieces matched by
// none (each list disjoint). -1 on out of memory or past kMaxSplitPieces pieces.
int32_t SplitByPatterns(const IndexedBlockAddressSet& set, const Queue<IndexedBlockAddressSet>& patterns,
                        Queue<IndexedBlockAddressSet>& matched, Queue<IndexedBlockAddressSet>& unmatched) {
  Queue<IndexedBlockAddressSet> open;
  if (open.AppendItem(set) != 0) return -1;
  for (uint32_t p = patterns.GetNumItems(); p-- > 0;) {
    Queue<IndexedBlockAddressSet> left;
    for (uint32_t k = 0; k < open.GetNumItems(); ++k) {
      if (CutByPattern(open[k], patterns[p], matched, left) != 0) return -1;
    }
    open = left;
    if (open.GetNumItems() != left.GetNumItems()) return -1;  // out of memory, logged
    if (matched.GetNumItems() + open.GetNumItems() > kMaxSplitPieces) {
      (void)WriteLogLine(kLogError, "MixerParameterSubcueData::ApplyBatchOperation: filter cuts an entry into more "
                                    "than %lu pieces; refused\n",
                         static_cast<unsigned long>(kMaxSplitPieces));
      return -1;
    }
  }
  unmatched = open;
  return unmatched.GetNumItems() == open.GetNumItems() ? 0 : -1;
}

// A new entry of `target` and `pieces[index]` in names-first order; null on failure.
MixerParameterAddressesEntryRef NewPieceEntry(const MixerParameterTarget& target,
                                              const Queue<IndexedBlockAddressSet>& pieces, uint32_t index) {
  MixerParameterAddressesEntryRef entry(NewObject<MixerParameterAddressesEntry>());
  if (!entry) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return entry;
  }
  entry->GetTarget() = target;
  if (pieces[index].GetNamesFirst(entry->GetAddresses()) != 0) return MixerParameterAddressesEntryRef();
  return entry;
}

}  // namespace

int32_t MixerParameterSubcueData::MergeValues(const IControlPointAddressSet& addresses,
                                              const IControlPointValueSet& values, bool addNew,
                                              const IWildcardLookup* lookup, bool* changed) {
  if (changed != nullptr) *changed = false;
  bool flag = false;
  MixerParameterTargetTable existing;
  TargetTableLayout layout;
  if (existing.GrowTable(ClampedReserve(uint64_t(GetNumAddresses()) + addresses.GetSize64())) != 0) return -1;
  if (CollectTargetTable(existing, lookup, flag, &layout) != 0) return -1;
  MixerParameterTargetTable incoming;
  if (CollectIncoming(addresses, values, incoming) != 0) return -1;

  // A time alone, without a value for its control point, takes no part.
  auto it = (addNew ? incoming : existing).MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* key = nullptr;
  MixerParameterTarget* target = nullptr;
  while (it.GetNextKeyAndValue(key, target) == 0) {
    MixerParameterTarget* mine = addNew ? existing.GetValuePointer(*key) : target;
    MixerParameterTarget* theirs = addNew ? target : incoming.GetValuePointer(*key);
    if (theirs == nullptr || !theirs->hasValue) continue;
    if (mine == nullptr) {
      if (existing.PutValue(*key, *theirs) != 0) return -1;  // new addresses are enabled
      flag = true;
      continue;
    }
    theirs->enabled = mine->enabled;  // incoming values never change the enabled flag
    if (*mine != *theirs) {
      *mine = *theirs;
      flag = true;
    }
  }
  if (flag && RebuildFromTargetTable(existing, layout) != 0) return -1;
  if (changed != nullptr) *changed = flag;
  return 0;
}

int32_t MixerParameterSubcueData::RestrictToAddresses(const IControlPointAddressSet& keep,
                                                      const IWildcardLookup* lookup, bool* changed) {
  if (changed != nullptr) *changed = false;
  if (GetNumAddresses() == 0) return 0;
  // Sizes in 64 bits: a set too large to count in 32 is large, not empty.
  if (keep.GetSize64() == 0) {
    entries_.RemoveAllItems();
    if (changed != nullptr) *changed = true;
    return 0;
  }
  Hashtable<ControlPointAddress, bool> wanted;
  if (wanted.GrowTable(ClampedReserve(keep.GetSize64())) != 0) return -1;
  AddressIteratorRef iterator;
  if (keep.GetIterator(iterator) != 0) return -1;
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    if (wanted.PutValue(*address, true) != 0) return -1;
  }
  bool flag = false;
  MixerParameterTargetTable table;
  TargetTableLayout layout;
  const uint64_t smaller = GetNumAddresses() < keep.GetSize64() ? GetNumAddresses() : keep.GetSize64();
  if (table.GrowTable(ClampedReserve(smaller)) != 0) return -1;
  if (CollectTargetTable(table, lookup, flag, &layout) != 0) return -1;
  auto it = table.MakeIterator();
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    if (wanted.ContainsKey(*address)) continue;
    (void)table.RemoveEntry(ControlPointAddress(*address));  // present: just visited
    flag = true;
  }
  if (flag && RebuildFromTargetTable(table, layout) != 0) return -1;
  if (changed != nullptr) *changed = flag;
  return 0;
}

int32_t MixerParameterSubcueData::MergeFrom(const MixerParameterSubcueData& other, bool addNew, bool includeDisabled,
                                            const IWildcardLookup* lookup, bool* changed) {
  if (changed != nullptr) *changed = false;
  // The kinds other names, by each taking part entry's name prefix.
  Hashtable<ControlPointAddress, bool> kinds;
  MixerParameterEntryQueue othersWildcards;
  for (uint32_t i = other.entries_.GetNumItems(); i-- > 0;) {
    const MixerParameterAddressesEntryRef& entry = other.entries_[i];
    if (!entry || !(entry->GetTarget().enabled || includeDisabled)) continue;
    if (kinds.PutValue(GetNamePrefixAddress(entry->GetLeadingAddress()), true) != 0) return -1;
    if (!entry->NamesNoAddress()) continue;
    // Its addresses carry no wildcard entry over: it comes over as an entry of its own.
    MixerParameterAddressesEntryRef copy = NewEntryCopy(*entry);
    if (!copy) return -1;
    if (othersWildcards.PrependItem(copy) != 0) return -1;
  }
  // This data's entries of those kinds, in their order (so the later still wins), go
  // to a temporary data; the others stay where they are.
  MixerParameterSubcueData moved;
  MixerParameterEntryQueue staying;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = entries_[i];
    if (!entry) continue;
    const bool ofKind = kinds.ContainsKey(GetNamePrefixAddress(entry->GetLeadingAddress()));
    if ((ofKind ? moved.entries_ : staying).AppendItem(entry) != 0) return -1;
  }
  const ControlPointAddressSetRef addresses = other.GetAddressSet(true, false, includeDisabled);
  const ControlPointValueSetRef values = other.GetValueSet(true, includeDisabled);
  if (!addresses || !values) return -1;
  bool merged = false;
  if (moved.MergeValues(*addresses, *values, addNew, lookup, &merged) != 0) return -1;
  if (moved.entries_.AddTailRange(othersWildcards) != 0) return -1;
  // Nothing of this data has changed so far: a failure above leaves it as it was.
  if (staying.AddTailRange(moved.entries_) != 0 || internal::ReplaceEntries(entries_, staying) != 0) return -1;
  auto it = other.GetSelectionTable().MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* key = nullptr;
  Ref<IndexRangeSet>* set = nullptr;
  while (it.GetNextKeyAndValue(key, set) == 0) {
    if (GetSelectionTable().PutValue(*key, *set) != 0) return -1;
  }
  if (changed != nullptr) *changed = merged || othersWildcards.HasItems();
  return 0;
}

int32_t MixerParameterSubcueData::ApplyBatchOperation(uint32_t operation, bool invert,
                                                      const Queue<IndexedBlockAddressSet>& filter,
                                                      const String& operandText, int32_t timeCodeFormat,
                                                      const IMixerParameterEntrySelector* selector) {
  bool anyChanged = false;
  for (uint32_t n = entries_.GetNumItems(); n-- > 0;) {
    if (selector != nullptr && !selector->IsEntrySelected(n)) continue;
    const MixerParameterAddressesEntryRef entry = entries_[n];
    if (!entry) continue;
    ControlPointValue operand;
    ControlPointValueNormalizerRef position;
    if (!OperationApplies(operation, *entry, operandText, timeCodeFormat, operand, position)) continue;
    IndexedBlockAddressSet f;
    if (entry->GetAddresses().GetCanonicalOrder(f) != 0) return -1;
    const bool touches = f.IsMatchedBy(filter, false);
    const bool inside = touches && f.IsMatchedBy(filter, true);
    if (!touches || inside) {
      if (touches != invert && ModifyEntry(n, operation, operand, position, anyChanged) != 0) return -1;
      continue;
    }
    Queue<IndexedBlockAddressSet> matched, unmatched;
    if (SplitByPatterns(f, filter, matched, unmatched) != 0) return -1;
    const Queue<IndexedBlockAddressSet>& part = invert ? unmatched : matched;
    const Queue<IndexedBlockAddressSet>& rest = invert ? matched : unmatched;
    if (part.IsEmpty()) continue;
    if (rest.IsEmpty()) {
      if (ModifyEntry(n, operation, operand, position, anyChanged) != 0) return -1;
      continue;
    }
    const MixerParameterTarget before = entry->GetTarget();
    bool changed = operation == kEntryOperationRemove;
    if (!changed && ModifyEntry(n, operation, operand, position, changed) != 0) return -1;
    if (!changed) continue;
    // The pieces go right after the entry, so entries after it still win over them.
    MixerParameterEntryQueue pieces;
    const bool removing = operation == kEntryOperationRemove;
    if (!removing) {
      for (uint32_t k = 1; k < part.GetNumItems(); ++k) {
        MixerParameterAddressesEntryRef piece = NewPieceEntry(entry->GetTarget(), part, k);
        if (!piece || pieces.AppendItem(piece) != 0) return -1;
      }
    }
    for (uint32_t k = 0; k < rest.GetNumItems(); ++k) {
      MixerParameterAddressesEntryRef piece = NewPieceEntry(before, rest, k);
      if (!piece || pieces.AppendItem(piece) != 0) return -1;
    }
    if (removing) {
      // The entry keeps the first piece of what stays.
      if (entry->SetAddresses(pieces[0]->GetAddresses()) != 0) return -1;
      (void)pieces.RemoveFirstItem();  // not empty: rest holds a piece
    } else if (part[0].GetNamesFirst(entry->GetAddresses()) != 0) {
      return -1;
    }
    for (uint32_t k = 0; k < pieces.GetNumItems(); ++k) {
      if (entries_.PutItemAt(n + 1 + k, pieces[k]) != 0) return -1;
    }
    anyChanged = true;
  }
  return anyChanged ? 0 : -1;
}

}  // namespace msgkit
