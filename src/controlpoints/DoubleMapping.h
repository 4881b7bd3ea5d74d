// DoubleMapping.h — range-to-range mappings: index range sets of one component mapped to sets of another.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Maps source sets (values of a first component) to target sets (the allowed values
/// of a second one), in insertion order; keys compare range by range. Counted and
/// shared by `Ref` between the configuration and whoever looked it up; a mapping handed
/// out is only read, by one thread at a time. Failures are -1 (out of memory).
class DoubleMapping : public RefCountable, public Hashtable<IndexRangeSet, IndexRangeSet> {
 public:
  using Table = Hashtable<IndexRangeSet, IndexRangeSet>;
  using IndexTable = Hashtable<int16_t, const IndexRangeSet*>;

  DoubleMapping() = default;
  DoubleMapping(const DoubleMapping&) = delete;
  DoubleMapping& operator=(const DoubleMapping&) = delete;

  /// Empties this mapping and puts every entry of `other`, in its order. -1 on out of
  /// memory, with this mapping unchanged.
  [[nodiscard]] int32_t AssignFrom(const Table& other);

  /// Puts every index of every source set into `table` with a pointer to that entry's
  /// target set (valid while this mapping is unchanged); an index covered by several
  /// entries ends with the last one's target. None-marker sources add nothing.
  [[nodiscard]] int32_t GetIndexTable(IndexTable& table) const;
  /// The former name of GetIndexTable.
  [[nodiscard]] int32_t BuildIndexTable(IndexTable& table) const { return GetIndexTable(table); }
  /// Appends the indices of the union of all source sets to `out` and sorts `out`;
  /// none-marker sources add nothing.
  [[nodiscard]] int32_t GetFromIndexQueue(Queue<int16_t>& out) const;
  /// The first entry whose source holds `index` appends its target's indices to `out`
  /// and sorts all of `out`. No such entry: `out` unchanged, 0.
  [[nodiscard]] int32_t GetMappedIndices(int16_t index, Queue<int16_t>& out) const;

  /// Narrows every source to `allowed`; entries left without an index are dropped (a
  /// later entry whose narrowed source equals an earlier one replaces it). -1 with this
  /// mapping unchanged.
  [[nodiscard]] int32_t RestrictSources(const IndexRangeSet& allowed);
  /// Becomes the mapping of each source index both mappings cover to the intersection
  /// of the two targets (possibly empty), indices of equal targets grouped into one
  /// source set. -1 on out of memory (this mapping may then be partly rebuilt).
  [[nodiscard]] int32_t IntersectWith(const DoubleMapping& other);

  /// "(src)->(dst)" per entry, one-based, joined by blanks; "" when empty.
  [[nodiscard]] String ToString(bool emptyAsStar) const;
  /// Writes "DoubleMapping: [<ToString(true)>]" and a line feed to standard output.
  void PrintToStream() const;
};

using DoubleMappingRef = Ref<DoubleMapping>;

/// Normalises every source and target set of `mapping` (overlapping and adjoining
/// ranges merged, sorted); two sources that become equal keep the later target. When
/// the copies cannot be made the mapping is left as it was (logged).
void MergeRedundantRanges(DoubleMapping& mapping);

}  // namespace msgkit
