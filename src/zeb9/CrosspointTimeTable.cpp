// CrosspointTimeTable.cpp — dense wait and fade times of one crosspoint matrix, with per-row counts.
#include "zeb9/CrosspointTimeTable.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

// Keeps wait and fade times in one dense array and counts the non-zero ones per row, so that
// requests can be cut to rows that carry a time. Resize sets up the arrays, SetTime keeps cells
// and counts in step and marks the row ranges stale, and Filter rebuilds those ranges from the
// counts when it next needs them. Times must be written through SetTime: a write through the
// pointer from Find would bypass the counts and make Filter cut the wrong rows.
constexpr uint32_t kRowComponent = 4;
constexpr uint32_t kColumnComponent = 5;
// Rows and columns are index components: int16 values 0 to 32767.
constexpr int32_t kMaxIndexCount = 32768;

bool IsTimeKind(int16_t code) { return code == component::kWaitTime || code == component::kFadeTime; }

// The address an indexed block set starts at: the smallest value of each component
// (0 for a wildcard), without walking the set, which may be too large to iterate.
ControlPointAddress FirstAddressOf(const IControlPointAddressSet& set) {
  if (set.TypeCode() != kIndexedBlockAddressSetTypeCode) return set.GetFirstAddress();
  const auto& indexed = static_cast<const IndexedBlockAddressSet&>(set);
  ControlPointAddress first;
  const uint32_t count = indexed.GetNumComponents();
  for (uint32_t i = 0; i < count && i < ControlPointAddress::kNumComponents; ++i) {
    first.SetComponent(i, indexed.GetComponents()[i].GetSmallestFirst(0));
  }
  return first;
}

}  // namespace

// Counts the leading non-zero components. WaitTime plus three non-zero kinds gives 4, which Filter
// then uses as the index of the row component.
CrosspointTimeTable::CrosspointTimeTable(const ControlPointAddress& prefix) : prefix_(prefix) {
  while (prefixLength_ < int32_t(ControlPointAddress::kNumComponents) && prefix_[uint32_t(prefixLength_)] != 0) {
    ++prefixLength_;
  }
}

// The old contents go before any check, so every refusal leaves a 0 x 0 table.
int32_t CrosspointTimeTable::Resize(int32_t rows, int32_t columns) {
  times_.reset();
  rowCounts_.reset();
  rows_ = 0;
  columns_ = 0;
  nonZeroRows_ = 0;
  rowsChanged_ = true;
  if (rows < 0 || columns < 0 || rows > kMaxIndexCount || columns > kMaxIndexCount) {
    WriteLogLine(kLogError, "CrosspointTimeTable: refusing a size of %i x %i\n", rows, columns);
    return -1;
  }
  // Computed in 64 bits because 32768 x 32768 is 2^30 and the doubled count below would overflow
  // an int32.
  const uint64_t cells = uint64_t(rows) * uint64_t(columns);
  // A 5 x 0 table keeps its 5 rows without arrays. Filter returns before touching the missing
  // counts, as no row is non-zero.
  if (cells == 0) {
    rows_ = rows;
    columns_ = columns;
    return 0;
  }
  // The limit counts crosspoints, not times: the default of 1048576 cells allows 2097152 int32
  // values, or 8 MiB.
  if (cells > maxCells_) {
    WriteLogLine(kLogError, "CrosspointTimeTable: %i x %i times exceed the limit of %u cells\n", rows, columns,
                 maxCells_);
    return -1;
  }
  int32_t* times = NewArray<int32_t>(size_t(2 * cells));
  int32_t* rowCounts = times != nullptr ? NewArray<int32_t>(size_t(rows)) : nullptr;
  // Covers both failures, since the counts are not allocated when the times were not.
  if (rowCounts == nullptr) {
    delete[] times;
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  times_.reset(times);
  rowCounts_.reset(rowCounts);
  rows_ = rows;
  columns_ = columns;
  return 0;
}

bool CrosspointTimeTable::IsTimeAddressOfTable(const ControlPointAddress& address) const {
  // The prefix holds WaitTime in component 0, so that one is tested by kind and the comparison
  // starts at 1.
  return IsTimeKind(address[0]) && ControlPointAddress::ComponentsMatch(address, prefix_, 1, kRowComponent);
}

const int32_t* CrosspointTimeTable::Find(const ControlPointAddress& address) const {
  if (times_ == nullptr || !IsTimeAddressOfTable(address)) return nullptr;
  const int32_t row = address[kRowComponent];
  const int32_t column = address[kColumnComponent];
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  const int32_t block = address[0] == component::kWaitTime ? 0 : 1;
  // In a 3 x 4 table, FadeTime at row 1, column 2 is cell (1 * 3 + 1) * 4 + 2 = 18 of 24.
  return &times_[(size_t(block) * size_t(rows_) + size_t(row)) * size_t(columns_) + size_t(column)];
}

int32_t* CrosspointTimeTable::Find(const ControlPointAddress& address) {
  return const_cast<int32_t*>(static_cast<const CrosspointTimeTable*>(this)->Find(address));
}

int32_t CrosspointTimeTable::GetRowCount(int32_t row) const {
  return rowCounts_ != nullptr && row >= 0 && row < rows_ ? rowCounts_[size_t(row)] : 0;
}

int32_t CrosspointTimeTable::SetTime(const ControlPointAddress& address, int32_t time, bool* changed) {
  int32_t* cell = Find(address);
  if (cell == nullptr) return -1;
  if (*cell == time) return 0;
  // Counts move only when a time changes between zero and non-zero; going from 5 to 7 leaves them
  // alone.
  if ((*cell != 0) != (time != 0)) {
    int32_t& rowCount = rowCounts_[size_t(address[kRowComponent])];
    const bool rowWasZero = rowCount == 0;
    rowCount += time != 0 ? 1 : -1;
    // The row itself changed state: clearing its last time takes its count from 1 to 0 and the
    // number of non-zero rows down by one.
    if (rowWasZero != (rowCount == 0)) {
      nonZeroRows_ += rowWasZero ? 1 : -1;
      rowsChanged_ = true;
    }
  }
  if (changed != nullptr) *changed = true;
  *cell = time;
  return 0;
}

// Joins neighbouring rows with times into ranges: counts 0, 2, 1, 0, 3 give 1-2 and 4-4. The stale
// flag is cleared last, so a failed rebuild is tried again.
int32_t CrosspointTimeTable::RebuildRowRanges() {
  rowRanges_.Clear();
  int32_t row = 0;
  while (row < rows_) {
    if (rowCounts_[size_t(row)] == 0) {
      ++row;
      continue;
    }
    const int32_t first = row;
    while (row < rows_ && rowCounts_[size_t(row)] != 0) ++row;
    if (rowRanges_.AppendRange(IndexRange(int16_t(first), int16_t(row - 1))) != 0) return -1;
  }
  rowsChanged_ = false;
  return 0;
}

ControlPointAddressSetRef CrosspointTimeTable::Filter(const ControlPointAddressSetRef& set) {
  // Must come first: an empty table also has equal counts and has to pass the set on, not answer
  // null.
  if (!set.IsValid() || nonZeroRows_ == rows_) return set;
  if (!IsTimeAddressOfTable(FirstAddressOf(*set))) return set;
  if (nonZeroRows_ == 0) return ControlPointAddressSetRef();

  Ref<IndexedBlockAddressSet> indexed;
  if (set->TypeCode() == kBlockAddressSetTypeCode) {
    // Works on a new object, so the caller's set stays as it was and can still be returned on
    // failure.
    indexed.SetItem(NewObject<IndexedBlockAddressSet>(static_cast<const BlockAddressSet&>(*set)));
  } else if (set->TypeCode() == kIndexedBlockAddressSetTypeCode) {
    const auto& original = static_cast<const IndexedBlockAddressSet&>(*set);
    if (original.GetNumComponents() <= uint32_t(prefixLength_)) return set;
    indexed.SetItem(NewObject<IndexedBlockAddressSet>(original));
  } else {
    return set;
  }
  if (!indexed.IsValid()) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return set;
  }
  if (indexed->GetNumComponents() <= uint32_t(prefixLength_)) return set;
  if (rowsChanged_ && RebuildRowRanges() != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return set;
  }
  IndexRangeSet& rows = indexed->GetComponents()[uint32_t(prefixLength_)];
  if (rows.IsEmpty()) {
    // A wildcard row component stands for every row: it becomes the rows with times.
    rows = rowRanges_;
    // The assignment reports no failure, so a differing range count is taken as a copy that ran
    // out of memory.
    if (rows.GetNumRanges() != rowRanges_.GetNumRanges()) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return set;
    }
  } else {
    // Rows 0-3 against ranges 1-2 and 4-4 leave 1-2.
    if (rows.IntersectWith(rowRanges_) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return set;
    }
    // Nothing left must not read as the wildcard that an empty component means.
    if (rows.IsEmpty()) return ControlPointAddressSetRef();
  }
  return ControlPointAddressSetRef(indexed);
}

}  // namespace msgkit
