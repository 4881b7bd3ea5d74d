// MixerParameterSubcueDataPacking.cpp — expanding a mixer-settings subcue's entries per address and packing them back.
#include "db/MixerParameterSubcueData.h"

#include "db/MixerParameterSubcueDataInternal.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <algorithm>
#include <array>
#include <compare>
#include <memory>
#include <vector>

namespace msgkit {

namespace {

// Puts every address `set` yields with `target`; the table keeps at most
// kMaxTargetTableAddresses. -1 (logged) when the set cannot be walked or the table
// would pass the limit.
int32_t PutAddresses(const IControlPointAddressSet& set, const MixerParameterTarget& target,
                     MixerParameterTargetTable& table, Hashtable<ControlPointAddress, uint32_t>* segments,
                     uint32_t segment) {
  const uint64_t size = set.GetSize64();
  if (size == 0) return 0;
  if (uint64_t(table.GetNumItems()) + size > kMaxTargetTableAddresses) {
    (void)WriteLogLine(kLogError, "MixerParameterSubcueData: expanding %llu more addresses onto %lu would pass the "
                                  "limit of %lu; edit refused\n",
                       static_cast<unsigned long long>(size), static_cast<unsigned long>(table.GetNumItems()),
                       static_cast<unsigned long>(kMaxTargetTableAddresses));
    return -1;
  }
  if (size == 1) {
    // Most entries name one point: read it off without making an iterator.
    const ControlPointAddress address = set.GetFirstAddress();
    if (table.PutValue(address, target) != 0) return -1;
    return segments != nullptr && segments->PutValue(address, segment) != 0 ? -1 : 0;
  }
  AddressIteratorRef iterator;
  if (set.GetIterator(iterator) != 0) return -1;
  for (const ControlPointAddress* address = iterator->GetNextAddress(); address != nullptr;
       address = iterator->GetNextAddress()) {
    if (table.PutValue(*address, target) != 0) return -1;
    if (segments != nullptr && segments->PutValue(*address, segment) != 0) return -1;
  }
  return 0;
}

// True when some address of `table` is one the pattern `kept` may stand for.
bool MatchesAnyAddress(const MixerParameterAddressesEntry& kept, const MixerParameterTargetTable& table) {
  Queue<IndexedBlockAddressSet> patterns;
  if (patterns.AppendItem(kept.GetAddresses()) != 0) return true;  // unknown: keep the order
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    if (IndexedBlockAddressSet::IsAddressMatched(*address, patterns)) return true;
  }
  return false;
}

// True when the pattern `kept` may overlap one of `entries`.
bool MayOverlapAny(const MixerParameterAddressesEntry& kept, const MixerParameterEntryQueue& entries) {
  Queue<IndexedBlockAddressSet> patterns;
  if (patterns.AppendItem(kept.GetAddresses()) != 0) return true;  // unknown: keep the order
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    if (entries[i] && entries[i]->GetAddresses().IsMatchedBy(patterns, false)) return true;
  }
  return false;
}

// Above this many entries overlaps are not looked for pair by pair: the entries are
// expanded as if they overlapped.
constexpr uint32_t kMaxEntriesForOverlapCheck = 2048;

bool HasOverlap(const MixerParameterEntryQueue& entries) {
  return entries.GetNumItems() > kMaxEntriesForOverlapCheck || internal::AnyEntriesOverlap(entries);
}

// One address as its component indices, the zeros at its end left out: two patterns of one
// address each intersect exactly when these are equal (missing components count as 0).
struct SingleAddressKey {
  std::array<int16_t, ControlPointAddress::kNumComponents> index{};
  uint32_t length = 0;
  uint32_t entry = 0;
  auto operator<=>(const SingleAddressKey& other) const {
    if (length != other.length) return length <=> other.length;
    for (uint32_t i = 0; i < length; ++i) {
      if (index[i] != other.index[i]) return index[i] <=> other.index[i];
    }
    return std::strong_ordering::equal;
  }
  bool operator==(const SingleAddressKey& other) const { return (*this <=> other) == 0; }
};

// The key of `pattern` when each of its component sets holds one index; false otherwise.
bool ReadSingleAddressKey(const IndexedBlockAddressSet& pattern, SingleAddressKey& key) {
  const Queue<IndexRangeSet>& components = pattern.GetComponents();
  if (components.GetNumItems() > key.index.size()) return false;
  key.length = 0;
  for (uint32_t i = 0; i < components.GetNumItems(); ++i) {
    const Queue<IndexRange>& ranges = components[i].GetRanges();
    if (ranges.GetNumItems() != 1 || ranges[0].IsNone() || ranges[0].GetFirst() != ranges[0].GetLast()) return false;
    key.index[i] = ranges[0].GetFirst();
    if (key.index[i] != 0) key.length = i + 1;
  }
  return true;
}

int32_t CompareEntriesForPacking(const MixerParameterAddressesEntryRef* a, const MixerParameterAddressesEntryRef* b,
                                 void* cookie) {
  const bool compareValues = !*static_cast<const bool*>(cookie);
  const int32_t byTarget = MixerParameterTarget::Compare((*a)->GetTarget(), (*b)->GetTarget(), compareValues);
  if (byTarget != 0) return byTarget;
  return ControlPointAddress::CompareWithinKind((*a)->GetLeadingAddress(), (*b)->GetLeadingAddress());
}

// Packs entries that all name concrete addresses into `output`: overlaps resolved
// first (later wins), then groups of one target and one kind, each packed.
int32_t PackConcreteEntries(const MixerParameterEntryQueue& entries, bool ignoreValues,
                            MixerParameterEntryQueue& output) {
  if (entries.IsEmpty()) return 0;
  MixerParameterEntryQueue work;
  if (HasOverlap(entries)) {
    // Blocks of overlapping patterns would not merge exactly, and sorting by target
    // would change which entry wins: expand them to one target per address first.
    MixerParameterTargetTable table;
    for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
      if (PutAddresses(entries[i]->GetAddresses(), entries[i]->GetTarget(), table, nullptr, 0) != 0) return -1;
    }
    if (PackTargetTable(table, work) != 0) return -1;
  } else if (work.AddTailRange(entries) != 0) {
    return -1;
  }
  bool ignore = ignoreValues;
  work.SortRange(CompareEntriesForPacking, 0, UINT32_MAX, &ignore);

  MixerParameterEntryQueue group;
  for (uint32_t i = 0; i < work.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = work[i];
    if (group.HasItems()) {
      const MixerParameterAddressesEntry& last = *group.Tail();
      const bool sameTarget = ignoreValues ? last.GetTarget().HasSameTimes(entry->GetTarget())
                                           : last.GetTarget() == entry->GetTarget();
      if (!sameTarget ||
          !ControlPointAddress::HasSameNamePrefix(last.GetLeadingAddress(), entry->GetLeadingAddress())) {
        if (PackEntryGroup(group, output) != 0) return -1;
        group.RemoveAllItems();
      }
    }
    if (group.AppendItem(entry) != 0) return -1;
  }
  return PackEntryGroup(group, output);
}

}  // namespace

namespace internal {

int32_t ReplaceEntries(MixerParameterEntryQueue& entries, const MixerParameterEntryQueue& replacement) {
  entries = replacement;  // keeps its former items when it cannot grow
  const bool same = entries.GetNumItems() == replacement.GetNumItems() &&
                    (entries.IsEmpty() || entries[0] == replacement[0]);
  return same ? 0 : -1;
}

bool AnyEntriesOverlap(const MixerParameterEntryQueue& entries) {
  // Pair by pair this took most of an edit of a large subcue: 2,000 entries, 2 million pairs.
  const uint32_t count = entries.GetNumItems();
  std::vector<SingleAddressKey> singles;
  std::vector<uint32_t> others;
  singles.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    SingleAddressKey key;
    key.entry = i;
    if (ReadSingleAddressKey(entries[i]->GetAddresses(), key)) {
      singles.push_back(key);
    } else {
      others.push_back(i);
    }
  }
  std::sort(singles.begin(), singles.end());
  if (std::adjacent_find(singles.begin(), singles.end()) != singles.end()) return true;
  // The rest against every entry: each pair once.
  std::vector<bool> isOther(count, false);
  for (const uint32_t i : others) isOther[i] = true;
  for (const uint32_t a : others) {
    for (uint32_t b = 0; b < count; ++b) {
      if (b == a || (isOther[b] && b < a)) continue;
      if (PatternsIntersect(entries[a]->GetAddresses(), entries[b]->GetAddresses())) return true;
    }
  }
  return false;
}

bool PatternsIntersect(const IndexedBlockAddressSet& a, const IndexedBlockAddressSet& b) {
  static const IndexRangeSet kZero(int16_t(0));
  const Queue<IndexRangeSet>& ca = a.GetComponents();
  const Queue<IndexRangeSet>& cb = b.GetComponents();
  const uint32_t n = ca.GetNumItems() > cb.GetNumItems() ? ca.GetNumItems() : cb.GetNumItems();
  for (uint32_t i = 0; i < n; ++i) {
    const IndexRangeSet& x = i < ca.GetNumItems() ? ca[i] : kZero;
    const IndexRangeSet& y = i < cb.GetNumItems() ? cb[i] : kZero;
    if (!x.Intersects(y)) return false;
  }
  return true;
}

}  // namespace internal

int32_t MixerParameterSubcueData::GetTargetTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                                 bool& hadWildcards) const {
  return CollectTargetTable(table, lookup, hadWildcards, nullptr);
}

int32_t MixerParameterSubcueData::CollectTargetTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                                     bool& hadWildcards, TargetTableLayout* layout) const {
  if (layout != nullptr) {
    for (uint32_t i = 0; i < entries_.GetNumItems() && !layout->tracking; ++i) {
      layout->tracking = entries_[i] && entries_[i]->NamesNoAddress();
    }
  }
  uint32_t segment = 0;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = entries_[i];
    if (!entry) continue;
    const IndexedBlockAddressSet& set = entry->GetAddresses();
    ControlPointAddressSetRef resolved;
    const IControlPointAddressSet* source = &set;
    if (set.GetNumWildcardComponents() > 0) {
      source = nullptr;
      if (lookup != nullptr) {
        hadWildcards = true;
        // A wildcard the lookup cannot fill still names nothing: the entry stays as it is.
        if (set.ResolveWildcards(resolved, lookup) && resolved->GetSize64() > 0) source = resolved.GetItem();
      }
    } else if (set.GetSize64() == 0) {
      source = nullptr;  // "None", or no component at all
    }
    if (source == nullptr) {
      if (layout != nullptr) {
        if (layout->kept.AppendItem(entry) != 0) return -1;
        ++segment;
      }
      continue;
    }
    Hashtable<ControlPointAddress, uint32_t>* segments =
        layout != nullptr && layout->tracking ? &layout->segments : nullptr;
    if (PutAddresses(*source, entry->GetTarget(), table, segments, segment) != 0) return -1;
  }
  return 0;
}

int32_t MixerParameterSubcueData::SetFromTargetTable(const MixerParameterTargetTable& table) {
  MixerParameterEntryQueue rebuilt;
  for (uint32_t i = 0; i < entries_.GetNumItems(); ++i) {
    if (entries_[i] && entries_[i]->NamesNoAddress() && rebuilt.AppendItem(entries_[i]) != 0) return -1;
  }
  // On failure the entries stay as they were, not rebuilt in part.
  if (PackTargetTable(table, rebuilt) != 0) return -1;
  return internal::ReplaceEntries(entries_, rebuilt);
}

int32_t MixerParameterSubcueData::RebuildFromTargetTable(const MixerParameterTargetTable& table,
                                                         const TargetTableLayout& layout) {
  MixerParameterEntryQueue rebuilt;
  const uint32_t numKept = layout.kept.GetNumItems();
  if (numKept == 0) {
    if (PackTargetTable(table, rebuilt) != 0) return -1;
    return internal::ReplaceEntries(entries_, rebuilt);
  }
  // The addresses between two kept entries form a segment. A kept entry that may stand
  // for an address of the segments before it must stay after them; any other moves
  // ahead, so that the segments around it pack together.
  std::unique_ptr<MixerParameterTargetTable[]> segments(NewArray<MixerParameterTargetTable>(size_t(numKept) + 1));
  if (!segments) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  const ControlPointAddress* address = nullptr;
  MixerParameterTarget* target = nullptr;
  while (it.GetNextKeyAndValue(address, target) == 0) {
    const uint32_t* segment = layout.segments.GetValuePointer(*address);
    const uint32_t s = segment != nullptr && *segment < numKept ? *segment : numKept;
    if (segments[s].PutValue(*address, *target) != 0) return -1;
  }
  MixerParameterTargetTable pending;
  int32_t result = 0;
  auto flush = [&]() {
    if (result == 0 && PackTargetTable(pending, rebuilt) != 0) result = -1;
    pending.Clear();
  };
  auto take = [&](const MixerParameterTargetTable& from) {
    auto walk = from.MakeIterator(kHashtableIteratorNoRegister);
    const ControlPointAddress* key = nullptr;
    MixerParameterTarget* value = nullptr;
    while (walk.GetNextKeyAndValue(key, value) == 0) {
      if (pending.PutValue(*key, *value) != 0) result = -1;
    }
  };
  take(segments[0]);
  for (uint32_t k = 0; k < numKept && result == 0; ++k) {
    if (MatchesAnyAddress(*layout.kept[k], pending)) flush();
    if (rebuilt.AppendItem(layout.kept[k]) != 0) result = -1;
    take(segments[k + 1]);
  }
  flush();
  if (result != 0) return -1;
  return internal::ReplaceEntries(entries_, rebuilt);
}

int32_t MixerParameterSubcueData::CompactEntries(MixerParameterEntryQueue& entries, bool ignoreValues) {
  if (entries.IsEmpty()) return 0;
  MixerParameterEntryQueue output, pending;
  for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
    const MixerParameterAddressesEntryRef& entry = entries[i];
    if (!entry) continue;
    if (!entry->NamesNoAddress()) {
      if (pending.AppendItem(entry) != 0) return -1;
      continue;
    }
    // An entry that may stand for addresses of the pending ones must stay after them;
    // any other goes ahead, so the pending ones can pack with later ones.
    if (MayOverlapAny(*entry, pending)) {
      if (PackConcreteEntries(pending, ignoreValues, output) != 0) return -1;
      pending.RemoveAllItems();
    }
    if (output.AppendItem(entry) != 0) return -1;
  }
  if (PackConcreteEntries(pending, ignoreValues, output) != 0) return -1;
  return internal::ReplaceEntries(entries, output);
}

String MixerParameterSubcueData::GetCombinedAddressText() const {
  MixerParameterEntryQueue copy;
  if (copy.AddTailRange(entries_) != 0 || CompactEntries(copy, true) != 0) return String();
  if (copy.GetNumItems() != 1) return String();
  return copy[0]->GetNormalizedAddressText();
}

}  // namespace msgkit
