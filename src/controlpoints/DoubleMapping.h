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
/// shared by `Ref` between the configuration and whoever looked it up; built once,
/// then only read, by one thread at a time. Failures are -1 (out of memory).
class DoubleMapping : public RefCountable, public Hashtable<IndexRangeSet, IndexRangeSet> {
 public:
  DoubleMapping() = default;
  DoubleMapping(const DoubleMapping&) = delete;
  DoubleMapping& operator=(const DoubleMapping&) = delete;

  /// Puts every index of every source set into `table` with a pointer to that entry's
  /// target set (valid while this mapping is unchanged); an index covered by several
  /// entries ends with the last one's target. None-marker sources add nothing.
  [[nodiscard]] int32_t BuildIndexTable(Hashtable<int16_t, const IndexRangeSet*>& table) const;
  /// Appends the indices of the union of all source sets to `out` and sorts `out`;
  /// none-marker sources add nothing.
  [[nodiscard]] int32_t GetFromIndexQueue(Queue<int16_t>& out) const;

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
