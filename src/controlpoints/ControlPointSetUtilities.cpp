// ControlPointSetUtilities.cpp — protocol packing, merging, union, intersection and splitting of control-point sets.
#include "controlpoints/ControlPointSetUtilities.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ControlPointSetCompaction.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <typeinfo>

namespace msgkit {

namespace {

using BoolTableAddressSet = TableAddressSet<bool>;

// --- kinds -------------------------------------------------------------------------

// The one address of a single set (owning or by reference).
bool ReadSingleAddress(const IControlPointAddressSet& set, ControlPointAddress& out) {
  // The type code is a cheap first test. Two classes share it, so the casts below tell the owning
  // kind from the one that refers to an address held elsewhere.
  if (set.TypeCode() != kSingleAddressSetTypeCode) return false;
  if (const auto* single = dynamic_cast<const SingleAddressSet*>(&set)) {
    out = single->GetAddress();
    return true;
  }
  const auto* reference = dynamic_cast<const SingleReferenceAddressSet*>(&set);
  // A reference without an address reports false and leaves `out` alone; merging then treats it as
  // a set of no special kind.
  if (reference == nullptr || reference->GetAddress() == nullptr) return false;
  out = *reference->GetAddress();
  return true;
}

// `set` must not be null. The returned pointer is borrowed from the Ref and not const, because
// merging appends to the list in place.
ListAddressSet* AsList(const ControlPointAddressSetRef& set) {
  return set->TypeCode() == kListAddressSetTypeCode ? dynamic_cast<ListAddressSet*>(set.GetItem()) : nullptr;
}

MultiAddressSet* AsMulti(const ControlPointAddressSetRef& set) {
  return set->TypeCode() == kMultiAddressSetTypeCode ? dynamic_cast<MultiAddressSet*>(set.GetItem()) : nullptr;
}

// The value of a single value set that stands for exactly one address.
bool ReadSingleValue(const IControlPointValueSet& set, ControlPointValue& out) {
  if (set.TypeCode() != kSingleValueSetTypeCode) return false;
  if (const auto* single = dynamic_cast<const SingleValueSet*>(&set)) {
    // A single value repeated for several addresses must not be read as one value: put into a list
    // it would fill one position instead of, say, four.
    if (single->GetCount() != 1) return false;
    out = single->GetValue();
    return true;
  }
  const auto* reference = dynamic_cast<const SingleReferenceValueSet*>(&set);
  if (reference == nullptr || reference->GetCount() != 1) return false;
  // A reference to no value still stands for one address, so it reads as a default value and keeps
  // its place.
  out = reference->GetValue() != nullptr ? *reference->GetValue() : ControlPointValue();
  return true;
}

// A list value set whose stored values are exactly the values it stands for: one with a
// virtual count would lose values appended to it.
ListValueSet* AsPlainList(const ControlPointValueSetRef& set) {
  if (set->TypeCode() != kListValueSetTypeCode) return nullptr;
  auto* list = dynamic_cast<ListValueSet*>(set.GetItem());
  return list != nullptr && list->GetVirtualCount() < 0 ? list : nullptr;
}

MultiValueSet* AsMultiValues(const ControlPointValueSetRef& set) {
  return set->TypeCode() == kMultiValueSetTypeCode ? dynamic_cast<MultiValueSet*>(set.GetItem()) : nullptr;
}


ControlPointAddressSetRef NewEmptyMulti() { return CreateEmptyAddressSet(kMultiAddressSetTypeCode); }

// Appends every sub-set of `from` to `to`; a sub-set that is `to` itself would make the
// multi set contain itself, and every walk over it endless.
template <class Multi, class SetRef>
int32_t AppendSubsets(Multi& to, const Multi& from) {
  const uint32_t n = from.GetSubsets().GetNumItems();  // `from` may be `to`
  for (uint32_t k = 0; k < n; ++k) {
    // Held as a counted copy, not a reference: when `from` is `to`, the append may move the
    // queue's storage while the member is being read.
    const SetRef member = from.GetSubsets()[k];
    // Only this direct case is caught here. Members appended before a failure stay in `to`.
    if (member.GetItem() == &to) return -1;
    if (to.GetSubsets().AppendItem(member) != 0) return -1;
  }
  return 0;
}

// Puts every address of `set` into `table`; -1 when it cannot be walked or a put fails.
int32_t PutAddresses(const IControlPointAddressSet& set, BoolTableAddressSet::Table& table) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    // The table is keyed by address, so duplicates in the set end up as one entry; a flag byte
    // does not make two addresses distinct.
    if (table.PutValue(*a, true) != 0) return -1;
  }
  return 0;
}

Ref<BoolTableAddressSet> NewTableSet(uint64_t reserve) {
  Ref<BoolTableAddressSet> set(NewObject<BoolTableAddressSet>());
  if (!set) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return set;
  }
  // Capped: a set too large to walk fails when it is walked, after a bounded reservation.
  const uint64_t wanted = reserve < 2 * kMaxIterableAddressSetSize ? reserve : 2 * kMaxIterableAddressSetSize;
  // On failure the Ref is emptied, so callers need to test only for null, whether the set or its
  // table could not be allocated.
  if (wanted > 0 && set->GetTable().GrowTable(uint32_t(wanted)) != 0) set.ReleaseItem();
  return set;
}

ControlPointAddressSetRef Finish(const Ref<BoolTableAddressSet>& table, bool compact) {
  if (!compact) return ControlPointAddressSetRef(table);
  // The table is only an intermediate here: the compacted set replaces it, and a failed compaction
  // comes back as null.
  return CompactAddressSet(*table);
}

// --- splitting ---------------------------------------------------------------------

int32_t SplitBlock(const BlockAddressSet& block, Queue<ControlPointAddressSetRef>& pieces, uint32_t maxCount) {
  const ControlPointAddress& c0 = block.GetCorner0();
  const ControlPointAddress& c1 = block.GetCorner1();
  int32_t spans[ControlPointAddress::kNumComponents];
  uint32_t d = 0;
  for (uint32_t k = 0; k < ControlPointAddress::kNumComponents; ++k) {
    // The corners may be in either order in each component, so the span is the absolute
    // difference, taken in 32 bits because it can reach 65535.
    spans[k] = c0[k] > c1[k] ? int32_t(c0[k]) - c1[k] : int32_t(c1[k]) - c0[k];
    if (spans[k] >= spans[d]) d = k;  // the later component on equal spans
  }
  if (spans[d] < 2) return -1;
  uint64_t slice = 1;
  for (uint32_t k = 0; k < ControlPointAddress::kNumComponents; ++k) {
    if (k != d) slice *= uint64_t(spans[k]) + 1;  // at most 65536^7: no overflow
  }
  const uint64_t quotient = maxCount / slice;
  // The step is how many values of component d one piece covers. With four addresses per value and
  // `maxCount` 12 it is 3, so values 0 to 9 give pieces 0-2, 3-5, 6-8 and 9. The lower bound keeps
  // the loop moving when one value alone exceeds `maxCount`; the upper one is the full range of a
  // 16-bit component.
  const int32_t step = quotient < 1 ? 1 : (quotient > 65536 ? 65536 : int32_t(quotient));
  const int32_t lo = c0[d] < c1[d] ? c0[d] : c1[d];
  const int32_t hi = c0[d] < c1[d] ? c1[d] : c0[d];
  // In 32 bits: a block may end at 32767, where a 16-bit counter would wrap.
  for (int32_t v = lo; v <= hi; v += step) {
    Ref<BlockAddressSet> piece(CreateEmptyAddressSet(kBlockAddressSetTypeCode));
    if (!piece) return -1;
    // Both corners are copied whole, so the other components keep their extent; only component d
    // is narrowed, and always written low to high.
    ControlPointAddress first = c0, last = c1;
    first[d] = int16_t(v);
    // The last piece is clipped to the block's end, so no address outside the block is added.
    last[d] = int16_t(v + step - 1 < hi ? v + step - 1 : hi);
    piece->SetCorners(first, last);
    // A pooled block may still carry an old tag.
    piece->SetValueTag(nullptr);
    // Goes back through SplitAddressSet: a piece that fits is appended, one that is still too
    // large is cut again along its then widest component.
    if (SplitAddressSet(ControlPointAddressSetRef(piece), pieces, maxCount) != 0) return -1;
  }
  return 0;
}

uint64_t CountValues(const IndexRangeSet& set) {
  if (set.IsNone()) return 0;
  uint64_t count = 0;
  for (uint32_t k = 0; k < set.GetNumRanges(); ++k) count += uint32_t(set.GetRanges()[k].GetNumIndices());
  return count;
}

int32_t SplitIndexedBlock(const IndexedBlockAddressSet& set, Queue<ControlPointAddressSetRef>& pieces,
                          uint32_t maxCount) {
  const Queue<IndexRangeSet>& components = set.GetComponents();
  uint32_t chosen = 0;
  uint64_t most = 0;
  for (uint32_t i = 0; i < components.GetNumItems(); ++i) {
    const uint64_t count = CountValues(components[i]);
    // Cutting the component with the most indices gives the finest choice of piece sizes.
    if (count >= most) {  // the later component on equal counts
      most = count;
      chosen = i;
    }
  }
  // No component has two indices to divide. This also covers a set without components, before
  // `chosen` is used as a position.
  if (most <= 1) return -1;
  IndexedBlockAddressSet sliceSet(set);
  // With the chosen component reduced to one index, the size of this copy is the number of
  // addresses each index of that component contributes. The copy leaves the caller's set as it
  // was.
  sliceSet.GetComponents()[chosen] = IndexRangeSet(int16_t(0));
  const uint64_t slice = sliceSet.GetSize64() < 1 ? 1 : sliceSet.GetSize64();
  const uint64_t quotient = maxCount / slice;
  // With components of 2 and 10 indices and `maxCount` 8, the slice is 2 and the step 4: pieces
  // take 4, 4 and 2 indices, or 8, 8 and 4 addresses.
  const uint32_t step = quotient < 1 ? 1 : (quotient > 65536 ? 65536 : uint32_t(quotient));
  Queue<int16_t> indices;
  // Flattened into one queue, the ranges can be cut at any index, so a piece need not begin or end
  // where a range does.
  if (components[chosen].GetIndexQueue(indices) != 0) return -1;
  const uint32_t m = indices.GetNumItems();
  for (uint32_t offset = 0; offset < m; offset += step) {
    Ref<IndexedBlockAddressSet> piece(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
    // Each piece starts with all components of the original; only the chosen one is then replaced
    // by its share of the indices.
    if (!piece || piece->GetComponents().AddTailRange(components) != 0) return -1;
    const uint32_t count = step < m - offset ? step : m - offset;
    if (piece->GetComponents()[chosen].SetFromIndexQueue(indices, offset, count) != 0) return -1;
    // When one index alone brings more than `maxCount` addresses, the piece is still too large and
    // is cut again along another component.
    if (SplitAddressSet(ControlPointAddressSetRef(piece), pieces, maxCount) != 0) return -1;
  }
  return 0;
}

// Pieces a part may still join: first fit among the newest few keeps the packing
// linear when parts leave odd room that later ones never fill.
constexpr uint32_t kOpenMultiPieces = 16;

// Pieces are remembered by position, since appending to the caller's queue may move its items and
// would leave a pointer or reference dangling.
struct OpenMultiPiece {
  uint32_t position = 0;  // in the caller's queue of pieces
  bool joined = false;    // already a multi set made here (never one of the caller's sets)
};

// Members are cut to fit first; the parts are then packed first fit into pieces of at
// most `maxCount` addresses (a multi set of its own where a piece takes several), so a
// set of many small members, as a page of controls unsubscribes, goes in few requests.
int32_t SplitMultiSet(const MultiAddressSet& multi, Queue<ControlPointAddressSetRef>& pieces, uint32_t maxCount) {
  // Collected apart from `pieces`, so that every part can still be joined with others before it
  // reaches the caller.
  Queue<ControlPointAddressSetRef> parts;
  for (uint32_t k = 0; k < multi.GetSubsets().GetNumItems(); ++k) {
    const ControlPointAddressSetRef& member = multi.GetSubsets()[k];
    // Null members are skipped. A nested multi set is split by the same route, so its own pieces
    // become parts here.
    if (member && SplitAddressSet(member, parts, maxCount) != 0) return -1;
  }
  Queue<OpenMultiPiece> open;  // oldest first
  // With `maxCount` 10 and parts of 6, 5, 4 and 5 addresses, 6 opens a piece and 5, which would
  // make 11, opens a second; 4 fills the first and the last 5 the second. Two pieces result
  // instead of four.
  for (uint32_t i = 0; i < parts.GetNumItems(); ++i) {
    const ControlPointAddressSetRef& part = parts[i];
    const uint64_t size = part->GetSize64();
    uint32_t slot = 0;
    while (slot < open.GetNumItems() && pieces[open[slot].position]->GetSize64() + size > maxCount) ++slot;
    if (slot == open.GetNumItems()) {
      if (pieces.AppendItem(part) != 0) return -1;
      // A full piece can take nothing more, so it is not kept open.
      if (size >= maxCount) continue;
      // Closing a piece only removes it from this list; it stays in `pieces` as it is.
      if (open.GetNumItems() >= kOpenMultiPieces && open.RemoveItemAt(0) != 0) return -1;
      OpenMultiPiece entry;
      entry.position = pieces.GetNumItems() - 1;
      if (open.AppendItem(entry) != 0) return -1;
      continue;
    }
    OpenMultiPiece& entry = open[slot];
    ControlPointAddressSetRef& piece = pieces[entry.position];
    // Until now the piece may be one of the caller's own sets. The first join puts it in a new
    // multi set, so that later parts are appended to that and not to the caller's set.
    if (!entry.joined) {
      Ref<MultiAddressSet> joined(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
      if (!joined || joined->GetSubsets().AppendItem(piece) != 0) return -1;
      piece = ControlPointAddressSetRef(joined);
      entry.joined = true;
    }
    Ref<MultiAddressSet> joined(piece);
    if (!joined || joined->GetSubsets().AppendItem(part) != 0) return -1;
    // Must be the last use of `entry`, which refers into the queue this removes from.
    if (piece->GetSize64() >= maxCount && open.RemoveItemAt(slot) != 0) return -1;
  }
  return 0;
}

int32_t SplitByIteration(const IControlPointAddressSet& set, Queue<ControlPointAddressSetRef>& pieces,
                         uint32_t maxCount) {
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  Ref<ListAddressSet> current;
  // The fallback for kinds without a cutter of their own: 25 addresses at `maxCount` 10 become
  // lists of 10, 10 and 5. Order and duplicates are kept as the iterator yields them.
  for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
    if (!current || current->GetSize() >= maxCount) {
      current = Ref<ListAddressSet>(CreateEmptyAddressSet(kListAddressSetTypeCode));
      // The list is queued while still empty; `pieces` and `current` share the object, so
      // addresses appended below show up in the queued piece.
      if (!current || pieces.AppendItem(ControlPointAddressSetRef(current)) != 0) return -1;
    }
    if (current->GetAddresses().AppendItem(*a) != 0) return -1;
  }
  return 0;
}

}  // namespace

// --- protocol Messages ----------------------------------------------------------------

MessageRef CreateAddressValueMessage(uint32_t what, const IControlPointAddressSet* addresses,
                                     const IControlPointValueSet* values) {
  return CreateAddressValueMessage(GetMessagePool(), what, addresses, values);
}

MessageRef CreateAddressValueMessage(ObjectPool<Message>& pool, uint32_t what, const IControlPointAddressSet* addresses,
                                     const IControlPointValueSet* values) {
  MessageRef message = ObtainMessageFromPool(pool, what);  // the pool logs running out
  // If an archive cannot be written, the whole message is dropped and the caller gets null, never
  // a half-filled one.
  if (!message || AppendAddressValueFields(*message, addresses, values) != 0) return MessageRef();
  return message;
}

int32_t AppendAddressValueFields(Message& message, const IControlPointAddressSet* addresses,
                                 const IControlPointValueSet* values) {
  // Made once: every write and every archived holder goes through here.
  static const String addressField(kAddressSetField);
  static const String valueField(kValueSetField);
  // Either set may be null and its field is then simply left out; with both null the message is
  // unchanged and the call succeeds.
  if (addresses != nullptr) {
    Message* archive = message.AppendKeptMessage(addressField);
    // The set is written straight into the message held by the field. On failure the field is
    // already there, so a caller passing its own message should not send it after -1.
    if (archive == nullptr || addresses->SaveToMessage(*archive) != 0) return -1;
  }
  if (values != nullptr) {
    Message* archive = message.AppendKeptMessage(valueField);
    if (archive == nullptr || values->SaveToMessage(*archive) != 0) return -1;
  }
  return 0;
}

ControlPointAddressSetRef GetArchivedAddressSet(const Message& message, uint32_t index, const char* field) {
  static const String defaultField(kAddressSetField);  // made once: every request reads it
  MessageRef archive;
  // A null `field` selects the default name; a caller's own name is used as given.
  const int32_t read = field != nullptr ? message.ReadMessage(field, index, archive)
                                         : message.ReadMessage(defaultField, index, archive);
  // A missing field gives null, just as an archive the factory cannot turn into a set does, so the
  // caller cannot tell the two apart.
  if (read != 0 || !archive) return ControlPointAddressSetRef();
  return GetControlPointAddressSetFactory().GetControlPointAddressSet(*archive);
}

ControlPointValueSetRef GetArchivedValueSet(const Message& message, uint32_t index, const char* field) {
  static const String defaultField(kValueSetField);  // made once: every request reads it
  MessageRef archive;
  // Same selection as for address sets, with the value field as the default.
  const int32_t read = field != nullptr ? message.ReadMessage(field, index, archive)
                                         : message.ReadMessage(defaultField, index, archive);
  if (read != 0 || !archive) return ControlPointValueSetRef();
  return GetControlPointValueSetFactory().GetControlPointValueSet(*archive);
}

int32_t GetFirstAddressAndValue(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                ControlPointAddress& address, ControlPointValue& value) {
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return -1;
  const ControlPointAddress* firstAddress = addressIterator->GetNextAddress();
  const ControlPointValue* firstValue = valueIterator->GetNextValue();
  // Both results are checked before either output is written, so on -1 `address` and `value` keep
  // what they held.
  if (firstAddress == nullptr || firstValue == nullptr) return -1;
  address = *firstAddress;
  value = *firstValue;
  return 0;
}

int32_t FillValueTable(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                       Hashtable<ControlPointAddress, ControlPointValue>& table, uint32_t maxCount) {
  // Tested before any iterator is made, so a limit of 0 succeeds even for sets that cannot be
  // walked.
  if (maxCount == 0) return 0;
  AddressIteratorRef addressIterator;
  ValueIteratorRef valueIterator;
  if (addresses.GetIterator(addressIterator) != 0 || values.GetIterator(valueIterator) != 0) return -1;
  for (uint32_t k = 0; k < maxCount; ++k) {
    const ControlPointAddress* address = addressIterator->GetNextAddress();
    const ControlPointValue* value = valueIterator->GetNextValue();
    // The shorter side ends the filling without an error: if three addresses meet an iterator that
    // yields two values, two pairs go in. Pairs stored before a failed put remain in the table.
    if (address == nullptr || value == nullptr) break;
    if (table.PutValue(*address, *value) != 0) return -1;
  }
  return 0;
}

// --- merging --------------------------------------------------------------------------

int32_t MergeAddressSets(ControlPointAddressSetRef& target, const ControlPointAddressSetRef& source) {
  if (!source) return 0;
  if (!target) {
    // Shares the source object and copies nothing; a later merge into `target` may therefore
    // change the set that `source` refers to.
    target = source;
    return 0;
  }
  ControlPointAddress targetAddress, sourceAddress;
  const bool targetSingle = ReadSingleAddress(*target, targetAddress);
  const bool sourceSingle = ReadSingleAddress(*source, sourceAddress);
  ListAddressSet* targetList = AsList(target);
  ListAddressSet* sourceList = AsList(source);

  if (targetSingle && sourceSingle) {
    // Two singles go into a new list, since neither can hold a second address. Both singles stay
    // unchanged.
    Ref<ListAddressSet> list(CreateEmptyAddressSet(kListAddressSetTypeCode));
    if (!list) return -1;
    if (list->GetAddresses().AppendItem(targetAddress) != 0) return -1;
    if (list->GetAddresses().AppendItem(sourceAddress) != 0) return -1;
    target = list;
    return 0;
  }
  if (targetList != nullptr && sourceList != nullptr) {
    return targetList->GetAddresses().AddTailRange(sourceList->GetAddresses());
  }
  if (targetSingle && sourceList != nullptr) {
    // The source list itself is extended and then becomes the target, so other holders of `source`
    // see the added address. Prepending keeps the target's address ahead of the source's.
    if (sourceList->GetAddresses().PrependItem(targetAddress) != 0) return -1;
    target = source;
    return 0;
  }
  // Changes the target list in place; all its holders see the new address.
  if (targetList != nullptr && sourceSingle) return targetList->GetAddresses().AppendItem(sourceAddress);

  if (MultiAddressSet* targetMulti = AsMulti(target)) {
    if (const MultiAddressSet* sourceMulti = AsMulti(source)) {
      // Members are joined one by one, so two multi sets merge into one level and not into a multi
      // set within another.
      return AppendSubsets<MultiAddressSet, ControlPointAddressSetRef>(*targetMulti, *sourceMulti);
    }
    return targetMulti->GetSubsets().AppendItem(source);
  }
  if (MultiAddressSet* sourceMulti = AsMulti(source)) {
    // The target goes in front of the source's members, the same order as in the other cases;
    // `source` is changed as well.
    if (sourceMulti->GetSubsets().PrependItem(target) != 0) return -1;
    target = source;
    return 0;
  }
  // Reached by mixes without a common list or multi form, such as a block with a list. Both sets
  // become members of a new multi set and are shared, not copied.
  Ref<MultiAddressSet> multi(NewEmptyMulti());
  if (!multi) return -1;
  if (multi->GetSubsets().AppendItem(target) != 0 || multi->GetSubsets().AppendItem(source) != 0) return -1;
  target = multi;
  return 0;
}

// Follows the same cases as MergeAddressSets, target before source in each, so address and value
// sets merged side by side keep the same order.
int32_t MergeValueSets(ControlPointValueSetRef& target, const ControlPointValueSetRef& source) {
  if (!source) return 0;
  if (!target) {
    target = source;
    return 0;
  }
  ControlPointValue targetValue, sourceValue;
  const bool targetSingle = ReadSingleValue(*target, targetValue);
  const bool sourceSingle = ReadSingleValue(*source, sourceValue);
  // A list with a virtual count yields null here and so ends up as a whole member of a multi set,
  // where its one stored value can go on standing for 12 addresses.
  ListValueSet* targetList = AsPlainList(target);
  ListValueSet* sourceList = AsPlainList(source);

  if (targetSingle && sourceSingle) {
    Ref<ListValueSet> list = NewValueSetOfKind<ListValueSet>(kListValueSetTypeCode);
    if (!list) return -1;
    if (list->GetValues().AppendItem(targetValue) != 0) return -1;
    if (list->GetValues().AppendItem(sourceValue) != 0) return -1;
    target = list;
    return 0;
  }
  // Only plain lists get here, so joining the stored values also joins what the two lists stand
  // for.
  if (targetList != nullptr && sourceList != nullptr) return targetList->GetValues().AddTailRange(sourceList->GetValues());
  if (targetSingle && sourceList != nullptr) {
    if (sourceList->GetValues().PrependItem(targetValue) != 0) return -1;
    target = source;
    return 0;
  }
  if (targetList != nullptr && sourceSingle) return targetList->GetValues().AppendItem(sourceValue);

  if (MultiValueSet* targetMulti = AsMultiValues(target)) {
    if (const MultiValueSet* sourceMulti = AsMultiValues(source)) {
      return AppendSubsets<MultiValueSet, ControlPointValueSetRef>(*targetMulti, *sourceMulti);
    }
    return targetMulti->GetSubsets().AppendItem(source);
  }
  if (MultiValueSet* sourceMulti = AsMultiValues(source)) {
    // Puts the target's values first, matching the prepend on the address side.
    if (sourceMulti->GetSubsets().PrependItem(target) != 0) return -1;
    target = source;
    return 0;
  }
  Ref<MultiValueSet> multi = NewValueSetOfKind<MultiValueSet>(kMultiValueSetTypeCode);
  if (!multi) return -1;
  if (multi->GetSubsets().AppendItem(target) != 0 || multi->GetSubsets().AppendItem(source) != 0) return -1;
  target = multi;
  return 0;
}

int32_t AddToMultiAddressSet(MultiAddressSet& multi, const ControlPointAddressSetRef& set, bool keepIndexedBlocks) {
  if (!set) return -1;
  if (const MultiAddressSet* nested = AsMulti(set)) {
    if (nested == &multi) return -1;  // would add the set to itself
    for (uint32_t k = 0; k < nested->GetSubsets().GetNumItems(); ++k) {
      // Recursion flattens any depth of nesting, so no multi set is appended as a member. If
      // `multi` turns up deeper inside, the check above stops there with -1; members added before
      // that stay.
      if (AddToMultiAddressSet(multi, nested->GetSubsets()[k], keepIndexedBlocks) != 0) return -1;
    }
    return 0;
  }
  const auto* indexed = set->TypeCode() == kIndexedBlockAddressSetTypeCode
                            ? dynamic_cast<const IndexedBlockAddressSet*>(set.GetItem())
                            : nullptr;
  if (indexed != nullptr && !keepIndexedBlocks) {
    Queue<BlockAddressSet> blocks;
    // The plain blocks are worked out first in a local queue, so a failure here leaves `multi`
    // untouched.
    if (indexed->GetBlockAddressSets(blocks) != 0) return -1;
    for (uint32_t k = 0; k < blocks.GetNumItems(); ++k) {
      Ref<BlockAddressSet> block(CreateEmptyAddressSet(kBlockAddressSetTypeCode));
      if (!block || multi.GetSubsets().AppendItem(ControlPointAddressSetRef(block)) != 0) return -1;
      // The queue's Ref and `block` share one object, so corners set after the append still reach
      // the member.
      block->SetCorners(blocks[k].GetCorner0(), blocks[k].GetCorner1());
      block->SetValueTag(nullptr);
    }
    return 0;
  }
  // Other kinds are appended as they are and shared with the caller.
  return multi.GetSubsets().AppendItem(set);
}

// --- set algebra ----------------------------------------------------------------------

ControlPointAddressSetRef UnionAddressSets(const ControlPointAddressSetRef& a, const ControlPointAddressSetRef& b,
                                           bool compact) {
  if (!a || !b) return ControlPointAddressSetRef();
  // In 64 bits: a set too large to count in 32 is large, not empty.
  const uint64_t sizeA = a->GetSize64(), sizeB = b->GetSize64();
  // With one side empty the other is returned itself, not a copy, and is not compacted even when
  // `compact` is set.
  if (sizeA == 0) return b;
  if (sizeB == 0) return a;
  // The sum is an upper bound: sets of 3 and 4 addresses with 2 in common leave 5 entries in the
  // table.
  Ref<BoolTableAddressSet> table = NewTableSet(sizeA + sizeB);
  if (!table) return ControlPointAddressSetRef();
  if (PutAddresses(*a, table->GetTable()) != 0 || PutAddresses(*b, table->GetTable()) != 0) {
    return ControlPointAddressSetRef();
  }
  return Finish(table, compact);
}

ControlPointAddressSetRef IntersectOrSubtractAddressSets(const ControlPointAddressSetRef& a,
                                                         const ControlPointAddressSetRef& b, bool subtract,
                                                         bool compact) {
  if (!a || !b) return ControlPointAddressSetRef();
  const uint64_t sizeA = a->GetSize64(), sizeB = b->GetSize64();
  if (sizeA == 0) return NewEmptyMulti();
  // Subtracting nothing leaves `a`, returned as the same object; intersecting with nothing leaves
  // an empty set.
  if (sizeB == 0) return subtract ? a : NewEmptyMulti();
  Ref<BoolTableAddressSet> kept = NewTableSet(sizeA);
  if (!kept || PutAddresses(*a, kept->GetTable()) != 0) return ControlPointAddressSetRef();
  // `table` starts as all of `a` and is then reduced. For a = {1, 2, 3} and b = {2, 3, 4},
  // subtracting leaves {1} and intersecting leaves {2, 3}.
  BoolTableAddressSet::Table& table = kept->GetTable();

  AddressIteratorRef iterator;
  if (b->GetIterator(iterator) != 0) return ControlPointAddressSetRef();
  if (subtract) {
    for (const ControlPointAddress* x = iterator->GetNextAddress(); x != nullptr; x = iterator->GetNextAddress()) {
      (void)table.RemoveEntry(*x);  // -1 only when absent
    }
  } else {
    // Marks the addresses of `b` that also occur in `a`. A table is needed because `b` is read
    // through an iterator, while the pass below asks for each key of `a` whether it is in `b`.
    Ref<BoolTableAddressSet> shared = NewTableSet(sizeB);
    if (!shared) return ControlPointAddressSetRef();
    for (const ControlPointAddress* x = iterator->GetNextAddress(); x != nullptr; x = iterator->GetNextAddress()) {
      if (table.ContainsKey(*x) && shared->GetTable().PutValue(*x, true) != 0) return ControlPointAddressSetRef();
    }
    // A registered iterator steps off each entry as it is removed.
    auto walk = table.MakeIterator();
    for (const ControlPointAddress* x = walk.NextKey(); x != nullptr; x = walk.NextKey()) {
      // Copied because `x` points into the entry that is about to be removed.
      const ControlPointAddress key = *x;
      if (!shared->GetTable().ContainsKey(key)) (void)table.RemoveEntry(key);  // present: just seen
    }
  }
  if (table.IsEmpty()) return NewEmptyMulti();
  // The table holds distinct addresses, so an equal count means nothing was removed and `a` had no
  // duplicates: the original can be returned. If `a` has duplicates the count is lower and a new
  // set is built.
  if (table.GetNumItems() == sizeA) return a;
  return Finish(kept, compact);
}

// --- splitting ------------------------------------------------------------------------

int32_t SplitAddressSet(const ControlPointAddressSetRef& set, Queue<ControlPointAddressSetRef>& pieces,
                        uint32_t maxCount) {
  if (!set) return 0;
  const uint64_t n = set->GetSize64();
  // A set that fits is queued itself, not copied; this includes an empty set, which still gives
  // one piece.
  if (n <= maxCount) return pieces.AppendItem(set);
  // Only sets with addresses get here, and no piece of size 0 could hold them. The check also
  // guards the divisions by which the cutters find their step.
  if (maxCount == 0) return -1;
  // A matching type code with a failed cast is no error: each case then breaks out to the
  // splitting by iteration at the end.
  switch (set->TypeCode()) {
    case kListAddressSetTypeCode:
      if (const auto* list = dynamic_cast<const ListAddressSet*>(set.GetItem())) {
        // For 25 addresses and `maxCount` 10 the pieces start at offsets 0, 10 and 20, and the
        // last one holds 5.
        for (uint32_t offset = 0; offset < list->GetSize(); offset += maxCount) {
          Ref<ListAddressSet> piece(CreateEmptyAddressSet(kListAddressSetTypeCode));
          if (!piece || pieces.AppendItem(ControlPointAddressSetRef(piece)) != 0) return -1;
          if (piece->GetAddresses().AddTailRange(list->GetAddresses(), offset, maxCount) != 0) return -1;
          if (list->GetSize() - offset <= maxCount) break;  // the offset would pass 2^32
        }
        return 0;
      }
      break;
    case kBlockAddressSetTypeCode:
      if (const auto* block = dynamic_cast<const BlockAddressSet*>(set.GetItem())) {
        return SplitBlock(*block, pieces, maxCount);
      }
      break;
    case kMultiAddressSetTypeCode:
      if (const auto* multi = dynamic_cast<const MultiAddressSet*>(set.GetItem())) {
        return SplitMultiSet(*multi, pieces, maxCount);
      }
      break;
    case kIndexedBlockAddressSetTypeCode:
      if (const auto* indexed = dynamic_cast<const IndexedBlockAddressSet*>(set.GetItem())) {
        return SplitIndexedBlock(*indexed, pieces, maxCount);
      }
      break;
    default:
      break;
  }
  return SplitByIteration(*set, pieces, maxCount);
}

bool GetPairedLists(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                    const Queue<ControlPointAddress>*& addressList, const Queue<ControlPointValue>*& valueList) {
  // Cleared first, so a false return never leaves old pointers behind.
  addressList = nullptr;
  valueList = nullptr;
  // Exact types only: a derived list may iterate in its own way.
  if (typeid(addresses) != typeid(ListAddressSet) || typeid(values) != typeid(ListValueSet)) return false;
  const auto& list = static_cast<const ListAddressSet&>(addresses);
  const auto& valueSet = static_cast<const ListValueSet&>(values);
  const uint32_t count = list.GetAddresses().GetNumItems();
  // Position i must exist in both queues: a virtual count means stored values do not match
  // addresses one to one, and too few values would leave addresses without one. Surplus values are
  // accepted, so a caller must take its count from the address list.
  if (count > kMaxIterableAddressSetSize || valueSet.GetVirtualCount() >= 0 ||
      valueSet.GetValues().GetNumItems() < count) {
    return false;
  }
  // Points into the sets themselves; the pointers hold only while the sets live and their queues
  // are not replaced.
  addressList = &list.GetAddresses();
  valueList = &valueSet.GetValues();
  return true;
}

bool GetSinglePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                   const ControlPointAddress*& address, const ControlPointValue*& value) {
  address = nullptr;
  value = nullptr;
  // Exact types only: a derived set may iterate in its own way.
  if (typeid(addresses) != typeid(SingleAddressSet) || typeid(values) != typeid(SingleValueSet)) return false;
  // The exact type was tested above, so the static casts are valid. Both pointers are borrowed and
  // must not outlive the sets.
  address = &static_cast<const SingleAddressSet&>(addresses).GetAddress();
  value = &static_cast<const SingleValueSet&>(values).GetValue();
  return true;
}

}  // namespace msgkit
