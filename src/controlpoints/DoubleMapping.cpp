// DoubleMapping.cpp — index tables, text form and normalising of range-to-range mappings.
#include "controlpoints/DoubleMapping.h"

#include "msgkit/util/Log.h"

#include <cstdio>

namespace msgkit {

int32_t DoubleMapping::BuildIndexTable(Hashtable<int16_t, const IndexRangeSet*>& table) const {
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
