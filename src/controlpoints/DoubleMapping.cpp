// DoubleMapping.cpp — index tables, narrowing, intersection, text form and normalising of range-to-range mappings.
#include "controlpoints/DoubleMapping.h"

#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

namespace {

// Orders target sets by their number of ranges, then range by range (first, then last),
// so that equal targets end up next to each other.
int32_t CompareTargets(const IndexRangeSet* a, const IndexRangeSet* b, void*) {
  if (a->GetNumRanges() != b->GetNumRanges()) return a->GetNumRanges() < b->GetNumRanges() ? -1 : 1;
  for (uint32_t k = 0; k < a->GetNumRanges(); ++k) {
    const IndexRange& x = a->GetRanges()[k];
    const IndexRange& y = b->GetRanges()[k];
    if (x.GetFirst() != y.GetFirst()) return x.GetFirst() < y.GetFirst() ? -1 : 1;
    if (x.GetLast() != y.GetLast()) return x.GetLast() < y.GetLast() ? -1 : 1;
  }
  return 0;
}

}  // namespace

int32_t DoubleMapping::AssignFrom(const Table& other) {
  // Built aside and swapped in, so a failure leaves this mapping as it was.
  Table copy;
  if (other.GetNumItems() > 0 && copy.GrowTable(other.GetNumItems()) != 0) return -1;
  auto it = other.MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    if (copy.PutValue(*from, *to) != 0) return -1;
  }
  SwapContents(copy);
  return 0;
}

int32_t DoubleMapping::GetIndexTable(IndexTable& table) const {
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    // The none marker names no index: putting 32766 would map a value nobody has.
    if (from->IsNone()) continue;
    const IndexRangeSet* target = to;
    if (from->GetIndexTable(table, target) != 0) return -1;
  }
  return 0;
}

int32_t DoubleMapping::GetFromIndexQueue(Queue<int16_t>& out) const {
  IndexRangeSet all;
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  for (const IndexRangeSet* from = it.NextKey(); from != nullptr; from = it.NextKey()) {
    if (from->IsNone()) continue;
    if (all.UnionWith(*from) != 0) return -1;
  }
  return all.GetIndexQueue(out);
}

int32_t DoubleMapping::GetMappedIndices(int16_t index, Queue<int16_t>& out) const {
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    if (from->ContainsIndex(index)) return to->GetIndexQueue(out);
  }
  return 0;
}

int32_t DoubleMapping::RestrictSources(const IndexRangeSet& allowed) {
  Table narrowed;
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    IndexRangeSet source;
    if (CopyIndexRangeSet(*from, source) != 0 || source.IntersectWith(allowed) != 0) return -1;
    if (source.GetNumIndices() == 0) continue;
    if (narrowed.PutValue(source, *to) != 0) return -1;
  }
  return AssignFrom(narrowed);
}

int32_t DoubleMapping::IntersectWith(const DoubleMapping& other) {
  IndexTable mine, theirs;
  if (GetIndexTable(mine) != 0 || other.GetIndexTable(theirs) != 0) return -1;

  // Each index both cover, with the intersection of its two targets.
  Hashtable<int16_t, IndexRangeSet> common;
  if (mine.GetNumItems() > 0 && common.GrowTable(mine.GetNumItems()) != 0) return -1;
  auto it = mine.MakeIterator(kHashtableIteratorNoRegister);
  const int16_t* index = nullptr;
  const IndexRangeSet** target = nullptr;
  while (it.GetNextKeyAndValue(index, target) == 0) {
    const IndexRangeSet* const* theirTarget = theirs.GetValuePointer(*index);
    if (theirTarget == nullptr) continue;
    IndexRangeSet* set = common.GetOrPut(*index);
    if (set == nullptr || CopyIndexRangeSet(**target, *set) != 0) return -1;
    if (set->IntersectWith(**theirTarget) != 0) return -1;
  }
  if (common.SortByValue(CompareTargets) != 0) return -1;

  // Equal targets are now neighbours: each run becomes one entry.
  Table result;
  Queue<int16_t> group;
  const IndexRangeSet* groupTarget = nullptr;
  auto flush = [&]() -> int32_t {
    if (groupTarget == nullptr) return 0;
    IndexRangeSet source;
    if (source.SetFromIndexQueue(group) != 0) return -1;
    group.RemoveAllItems();
    return result.PutValue(source, *groupTarget);
  };
  auto walk = common.MakeIterator(kHashtableIteratorNoRegister);
  IndexRangeSet* set = nullptr;
  while (walk.GetNextKeyAndValue(index, set) == 0) {
    if (groupTarget != nullptr && !(*set == *groupTarget) && flush() != 0) return -1;
    groupTarget = set;
    if (group.AppendItem(*index) != 0) return -1;
  }
  if (flush() != 0) return -1;
  return AssignFrom(result);
}

String DoubleMapping::ToString(bool emptyAsStar) const {
  String text;
  auto it = MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    // Out of memory while appending shortens the text; it is only ever printed.
    if (text.Length() > 0) (void)text.AppendChar(' ');
    (void)text.AppendChar('(');
    (void)text.AppendString(from->ToString(emptyAsStar, true));
    (void)text.AppendChars(")->(");
    (void)text.AppendString(to->ToString(emptyAsStar, true));
    (void)text.AppendChar(')');
  }
  return text;
}

void DoubleMapping::PrintToStream() const { std::printf("DoubleMapping: [%s]\n", ToString(true).Cstr()); }

void MergeRedundantRanges(DoubleMapping& mapping) {
  Queue<IndexRangeSet> pairs;
  auto it = mapping.MakeIterator(kHashtableIteratorNoRegister);
  const IndexRangeSet* from = nullptr;
  IndexRangeSet* to = nullptr;
  while (it.GetNextKeyAndValue(from, to) == 0) {
    if (pairs.AppendItem(*from) != 0) break;
    if (pairs.AppendItem(*to) != 0) break;
  }
  if (pairs.GetNumItems() != 2 * mapping.GetNumItems()) {
    (void)WriteLogLine(kLogError, "MergeRedundantRanges:  tempLen is odd!  out of mem?\n");
    return;
  }
  mapping.Clear();
  for (uint32_t k = 0; k + 1 < pairs.GetNumItems(); k += 2) {
    pairs[k].MergeOverlappingRanges();
    pairs[k + 1].MergeOverlappingRanges();
    // The table had room for every pair before it was emptied: these puts cannot fail.
    (void)mapping.PutValue(pairs[k], pairs[k + 1]);
  }
}

}  // namespace msgkit
