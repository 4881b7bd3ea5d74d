// MixerParameterSubcueDataMessages.cpp — channel swaps, splitting out Message values, and the wait and fade message 'ovtO'.
#include "db/MixerParameterSubcueData.h"

#include "controlpoints/AddressClassifier.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "db/MixerParameterSubcueDataInternal.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"

namespace msgkit {

namespace {

// Exchanges two channel indices in a subcue's entries, moves entries with Message values into
// subcues of their own, and turns wait and fade times into one message of addresses and values.
// That message rests on two parallel lists: for each entry AppendEntryToSets adds its addresses to
// one and as many values to the other, so the nth value belongs to the nth address.
// CreateWaitFadeMessage has to settle overlaps while the entries still stand in the data's order,
// because the sorts that follow lose it.
constexpr int32_t kWaitFadeCompressionLevel = 1;

// Position of index component number `ordinal` (counting the sets without a name code).
int32_t IndexComponentPosition(const Queue<IndexRangeSet>& components, uint32_t ordinal) {
  // With the sets {name code}, {0}, {3}, ordinal 1 passes over the first, counts {0} as number 0
  // and returns position 2. An ordinal beyond the last index set gives -1.
  uint32_t seen = 0;
  for (uint32_t c = 0; c < components.GetNumItems(); ++c) {
    if (components[c].HasNegativeRange()) continue;
    if (seen++ == ordinal) return int32_t(c);
  }
  return -1;
}

// A copy of `entry` with indices a and b exchanged in component set `position`.
MixerParameterAddressesEntryRef SwappedCopy(const MixerParameterAddressesEntry& entry, uint32_t position, int16_t a,
                                            int16_t b) {
  // `position` must be valid for `entry`; SwapChannelIndices takes it from IndexComponentPosition
  // on the same components. A null result means that a step failed, and `entry` itself is
  // unchanged either way.
  MixerParameterAddressesEntryRef copy = NewEntryCopy(entry);
  if (!copy) return copy;
  IndexRangeSet& set = copy->GetAddresses().GetComponents()[position];
  Queue<int16_t> indices;
  if (set.GetIndexQueue(indices) != 0) return MixerParameterAddressesEntryRef();
  for (uint32_t k = 0; k < indices.GetNumItems(); ++k) {
    // The two cases exclude each other: with separate tests an index just changed to b would turn
    // back into a. With a = 1 and b = 4, the indices 1, 2, 4 become 4, 2, 1.
    if (indices[k] == a) {
      indices[k] = b;
    } else if (indices[k] == b) {
      indices[k] = a;
    }
  }
  if (set.SetFromIndexQueue(indices) != 0) return MixerParameterAddressesEntryRef();
  return copy;
}

// " (2,3)": the one-based indices among the first components of the address's kind.
String IndexLabel(const ControlPointAddress& address) {
  // A negative result, for an address of no known kind, skips the loop and leaves the label empty.
  const int32_t n = ClassifyControlPointAddress(address, nullptr);
  String label;
  for (int32_t p = 0; p < n && p < int32_t(ControlPointAddress::kNumComponents); ++p) {
    // Negative components are name codes, not indices: a code followed by 1 and 2, with n = 3,
    // puts only 2 and 3 in the label.
    if (address[p] < 0) continue;
    (void)label.AppendChars(label.Length() == 0 ? " (" : ",");
    (void)label.AppendString(String("%1").FillArgument(int32_t(address[p]) + 1, "%i"));
  }
  if (label.Length() > 0) (void)label.AppendChar(')');
  return label;
}

// Compares instead of subtracting, since the difference of two uint32_t times need not fit the
// signed result: 0 - 3000000000 would wrap to a positive number and sort the wrong way. Neither
// entry may be null.
int32_t CompareByWait(const MixerParameterAddressesEntryRef* a, const MixerParameterAddressesEntryRef* b, void*) {
  const uint32_t x = (*a)->GetTarget().wait, y = (*b)->GetTarget().wait;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t CompareByFade(const MixerParameterAddressesEntryRef* a, const MixerParameterAddressesEntryRef* b, void*) {
  const uint32_t x = (*a)->GetTarget().fade, y = (*b)->GetTarget().fade;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The time runs of `entries` (sorted by that time), walked from the last entry.
int32_t AppendTimeRuns(const MixerParameterEntryQueue& entries, int16_t code, MultiAddressSet& addresses,
                       MultiValueSet& values) {
  // Sorting has put equal times side by side, so AppendEntryToSets can join them into one run.
  // Waits of 0, 500, 500 give a run of 500 over both entries' addresses, then a run of 0.
  for (uint32_t i = entries.GetNumItems(); i-- > 0;) {
    const MixerParameterAddressesEntry& entry = *entries[i];
    // An entry gets into the list with either time, so each pass has to leave out those without a
    // control point for its own code.
    if (!HasTimeControlPoint(entry.GetLeadingAddress(), code)) continue;
    const uint32_t millis = code == component::kWaitTime ? entry.GetTarget().wait : entry.GetTarget().fade;
    if (AppendEntryToSets(entry, code, ControlPointValue(int32_t(millis)), addresses, values) != 0) return -1;
  }
  return 0;
}

}  // namespace

// Adds the entry's n addresses and n times `value`, so that both lists keep the same length; on
// failure neither has grown. A negative `prefixCode` goes in front of the addresses, any other
// adds nothing.
int32_t AppendEntryToSets(const MixerParameterAddressesEntry& entry, int16_t prefixCode,
                          const ControlPointValue& value, MultiAddressSet& addresses, MultiValueSet& values) {
  const uint32_t n = entry.GetAddresses().GetSize();
  if (n == 0) return 0;
  Ref<IndexedBlockAddressSet> set(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
  if (!set) return -1;
  Queue<IndexRangeSet>& components = set->GetComponents();
  if (prefixCode < 0 && components.AppendItem(IndexRangeSet(prefixCode)) != 0) return -1;
  if (components.AddTailRange(entry.GetAddresses().GetComponents()) != 0) return -1;
  // Room for the code in front: trailing sets of only 0 add nothing and may go.
  const IndexRangeSet zero(int16_t(0));
  // Dropping a {0} set does not change the number of addresses, so the n read above still fits.
  while (components.GetNumItems() > IndexedBlockAddressSet::kMaxComponentSets && components.Tail() == zero) {
    (void)components.DropTailItem();
  }
  // Components other than {0} cannot be cut without changing the addresses, so an entry still too
  // long fails here, before either list is touched.
  if (components.GetNumItems() > IndexedBlockAddressSet::kMaxComponentSets) return -1;
  if (addresses.GetSubsets().AppendItem(ControlPointAddressSetRef(set)) != 0) return -1;

  Queue<ControlPointValueSetRef>& runs = values.GetSubsets();
  if (runs.HasItems()) {
    Ref<SingleValueSet> last(runs.Tail());
    // Only the last run may grow, since values pair with addresses by position. A last run of 3
    // times 500 and an entry of 2 addresses with 500 make a run of 5. The count is tested against
    // UINT32_MAX - n so that the sum cannot wrap; a run that full is followed by a new one.
    if (last && last->GetValue() == value && last->GetCount() <= UINT32_MAX - n) {
      last->SetCount(last->GetCount() + n);
      return 0;
    }
  }
  Ref<SingleValueSet> run(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kSingleValueSetTypeCode));
  if (run) {
    run->SetValue(value);
    run->SetCount(n);
    if (runs.AppendItem(ControlPointValueSetRef(run)) == 0) return 0;
  }
  (void)addresses.GetSubsets().DropTailItem();  // just appended
  return -1;
}

// Returns 0 when an entry or the selection changed. -1 means that nothing held just what was to be
// exchanged, or that a step failed; entries swapped before a failure stay swapped.
int32_t MixerParameterSubcueData::SwapChannelIndices(uint32_t start, uint32_t count, int16_t kindCode, int16_t indexA,
                                                     int16_t indexB, uint32_t indexOrdinal) {
  bool changed = false;
  for (uint32_t i = entries_.GetNumItems(); i-- > 0;) {
    if (!entries_[i] || count == 0) continue;
    const Queue<IndexRangeSet>& components = entries_[i]->GetAddresses().GetComponents();
    // Summed in 64 bits: start 2 with count UINT32_MAX would wrap to 0 in 32. A count of 0 was
    // passed over above, so the - 1 cannot go below `start`.
    const uint64_t last = uint64_t(start) + count - 1;
    if (components.IsEmpty() || start >= components.GetNumItems()) continue;
    const uint32_t top = last < components.GetNumItems() - 1 ? uint32_t(last) : components.GetNumItems() - 1;
    // Counts down from top + 1 so that the test also ends the loop when `start` is 0.
    for (uint32_t h = top + 1; h-- > start;) {
      if (!components[h].ContainsIndex(kindCode)) continue;
      // The ordinal counts over all components of the entry, not from the set where `kindCode` was
      // found.
      const int32_t position = IndexComponentPosition(components, indexOrdinal);
      if (position < 0) continue;
      const IndexRangeSet& indices = components[uint32_t(position)];
      if (!indices.ContainsIndex(indexA) && !indices.ContainsIndex(indexB)) continue;
      // A copy takes the change: copies of this data that share the entry keep theirs,
      // so a swap run over every subcue never swaps one entry twice.
      MixerParameterAddressesEntryRef swapped = SwappedCopy(*entries_[i], uint32_t(position), indexA, indexB);
      if (!swapped) return -1;
      // `components` and `indices` refer into the entry replaced here, which may be its last
      // reference, so the loop has to be left before they are used again.
      entries_[i] = swapped;
      changed = true;
      break;
    }
  }
  Ref<IndexRangeSet>* selection = GetSelectionTable().GetValuePointer(ControlPointAddress(kindCode));
  if (selection != nullptr && *selection) {
    const bool hasA = (*selection)->ContainsIndex(indexA);
    const bool hasB = (*selection)->ContainsIndex(indexB);
    // With both indices selected, or neither, the exchange leaves the selection as it is. With 1
    // and 2 selected, swapping 1 and 4 selects 2 and 4.
    if (hasA != hasB) {
      Hashtable<int16_t, bool> table;
      Ref<IndexRangeSet> replacement(NewObject<IndexRangeSet>());
      if (!replacement) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      if ((*selection)->GetIndexTable(table, true) != 0) return -1;
      (void)table.RemoveEntry(hasA ? indexA : indexB);  // present: contained
      if (table.PutValue(hasA ? indexB : indexA, true) != 0) return -1;
      if (replacement->SetFromIndexTable(table) != 0) return -1;
      *selection = replacement;  // shared sets of copies stay as they were
      changed = true;
    }
  }
  return changed ? 0 : -1;
}

// Each address of a Message entry becomes a subcue with one entry, and `labels` gets its text at
// the same position. On failure the entry at hand stays here, while subcues already appended for
// it remain in `subcues`.
int32_t MixerParameterSubcueData::SplitOutMessageValues(Queue<Ref<MixerParameterSubcueData>>& subcues,
                                                        Queue<String>& labels) {
  // `i` moves on only past entries that stay; after a removal the next entry has moved into the
  // same place.
  for (uint32_t i = 0; i < entries_.GetNumItems();) {
    const MixerParameterAddressesEntryRef entry = entries_[i];
    // A wildcard entry names no address to split out: it stays.
    if (!entry || entry->GetTarget().value.GetType() != kValueTypeMessage || entry->NamesNoAddress()) {
      ++i;
      continue;
    }
    AddressIteratorRef iterator;
    if (entry->GetAddresses().GetIterator(iterator) != 0) return -1;
    for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
         address = iterator->GetNextAddress()) {
      Ref<MixerParameterSubcueData> single(NewObject<MixerParameterSubcueData>());
      if (!single) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      MixerParameterAddressesEntryRef copy = NewEntryCopy(*entry);
      if (!copy) return -1;
      if (copy->GetAddresses().SetFromAddress(*address) != 0) return -1;
      if (single->entries_.AppendItem(copy) != 0 || subcues.AppendItem(single) != 0) return -1;
      if (labels.AppendItem(IndexLabel(*address)) != 0) return -1;
    }
    (void)entries_.RemoveItemAt(i);  // i is in range
  }
  return 0;
}

MessageRef MixerParameterSubcueData::CreateWaitFadeMessage(bool includeScriptAndPlayback, bool compress) const {
  MixerParameterEntryQueue timed, special;
  // Walks from the last entry to the first, which is why `timed` is filled from the front.
  for (uint32_t i = entries_.GetNumItems(); i-- > 0;) {
    const MixerParameterAddressesEntryRef& entry = entries_[i];
    if (!entry || !entry->GetTarget().enabled) continue;
    const ControlPointAddress first = entry->GetLeadingAddress();
    // These entries carry their own value instead of times, so they leave the timed path even when
    // they are not asked for.
    if (first[0] == component::kScript || first[0] == component::kReelix) {
      if (includeScriptAndPlayback && special.AppendItem(entry) != 0) return MessageRef();
      continue;
    }
    if (!HasTimeControlPoint(first, component::kWaitTime) && !HasTimeControlPoint(first, component::kFadeTime)) continue;
    // In the data's order, so that packing lets the later of two overlapping entries win.
    if (timed.PrependItem(entry) != 0) return MessageRef();
  }
  if (timed.IsEmpty() && special.IsEmpty()) return ObtainMessageFromPool(kWaitFadeMessageCode);
  // Values are ignored, so entries that differ only in value but share their times can pack
  // together.
  if (CompactEntries(timed, true) != 0) return MessageRef();

  Ref<MultiAddressSet> addresses(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
  Ref<MultiValueSet> values(GetControlPointValueSetFactory().GetControlPointValueSetForCode(kMultiValueSetTypeCode));
  if (!addresses || !values) return MessageRef();
  timed.SortRange(CompareByWait);
  if (AppendTimeRuns(timed, component::kWaitTime, *addresses, *values) != 0) return MessageRef();
  timed.SortRange(CompareByFade);
  if (AppendTimeRuns(timed, component::kFadeTime, *addresses, *values) != 0) return MessageRef();
  // The special list holds the last entry first: walking it backwards keeps the data's order.
  for (uint32_t i = special.GetNumItems(); i-- > 0;) {
    // Prefix 0 puts no code in front: these addresses already begin with their own.
    if (AppendEntryToSets(*special[i], 0, special[i]->GetTarget().value, *addresses, *values) != 0) {
      return MessageRef();
    }
  }
  MessageRef message = CreateAddressValueMessage(kWaitFadeMessageCode, addresses.GetItem(), values.GetItem());
  if (!message || !compress) return message;
  return CompressMessage(message, kWaitFadeCompressionLevel, true);
}

}  // namespace msgkit
