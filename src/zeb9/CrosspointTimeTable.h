// CrosspointTimeTable.h — dense wait and fade times of one crosspoint matrix, with per-row counts.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IndexRangeSet.h"

#include <cstdint>
#include <memory>

namespace msgkit {

/// Cells a table may hold by default (rows x columns): the configuration that sizes it
/// comes from clients, and 2 x cells int32 times are allocated at once.
constexpr uint32_t kDefaultMaxCrosspointTimeCells = 1048576;

/// The WaitTime and FadeTime of every crosspoint of one matrix (bus to output, or input
/// to aux), stored as two dense int32 blocks: all WaitTime rows, then all FadeTime rows.
/// A time address is WaitTime or FadeTime, the prefix's components 1 to 3, then the row
/// (component 4) and the column (component 5). Per-row counts of non-zero times tell
/// which rows carry any time without a scan, so requests for rows without times can be
/// cut away. Owned by the scheduler; one thread at a time.
class CrosspointTimeTable {
 public:
  /// `prefix` is WaitTime and the matrix's three kind components (such as WaitTime Bus
  /// Output Level); its first component stands for both WaitTime and FadeTime.
  explicit CrosspointTimeTable(const ControlPointAddress& prefix);
  CrosspointTimeTable(const CrosspointTimeTable&) = delete;
  CrosspointTimeTable& operator=(const CrosspointTimeTable&) = delete;

  /// Drops every time and makes room for `rows` x `columns` zero times. 0 x anything
  /// allocates nothing. -1 (logged; the table is then 0 x 0) for a negative size, one
  /// beyond the index range of a component, more cells than the limit, or out of memory.
  [[nodiscard]] int32_t Resize(int32_t rows, int32_t columns);
  /// The cell of a time address of this table inside its size, or null.
  [[nodiscard]] int32_t* Find(const ControlPointAddress& address);
  [[nodiscard]] const int32_t* Find(const ControlPointAddress& address) const;
  /// Stores `time` in the address's cell: 0, or -1 when the table does not own the
  /// address. `*changed` (when given) becomes true when the time differed; it is left
  /// alone otherwise.
  [[nodiscard]] int32_t SetTime(const ControlPointAddress& address, int32_t time, bool* changed = nullptr);
  /// Cuts a request down to the rows that carry a time. The set passes unchanged when
  /// every row has a time (the empty table included) or when its first address is not a
  /// time address of this table. Otherwise: null when no row has a time; a block set
  /// becomes an indexed block set; an indexed block set with a row component comes
  /// back as a copy whose row component holds only rows with a time (null when none of
  /// its rows has one). Out of memory (logged) passes the set unchanged.
  [[nodiscard]] ControlPointAddressSetRef Filter(const ControlPointAddressSetRef& set);

  /// WaitTime or FadeTime followed by this table's components 1 to 3.
  [[nodiscard]] bool IsTimeAddressOfTable(const ControlPointAddress& address) const;
  [[nodiscard]] const ControlPointAddress& GetPrefix() const { return prefix_; }
  [[nodiscard]] int32_t GetPrefixLength() const { return prefixLength_; }
  [[nodiscard]] int32_t GetNumRows() const { return rows_; }
  [[nodiscard]] int32_t GetNumColumns() const { return columns_; }
  [[nodiscard]] int32_t GetNumNonZeroRows() const { return nonZeroRows_; }
  /// Non-zero times (wait and fade together) of `row`; 0 outside the table.
  [[nodiscard]] int32_t GetRowCount(int32_t row) const;
  /// Limit on rows x columns for later resizes.
  void SetMaxCells(uint32_t maxCells) { maxCells_ = maxCells; }
  [[nodiscard]] uint32_t GetMaxCells() const { return maxCells_; }

 private:
  [[nodiscard]] int32_t RebuildRowRanges();

  ControlPointAddress prefix_;
  int32_t prefixLength_ = 0;
  IndexRangeSet rowRanges_;
  std::unique_ptr<int32_t[]> times_;
  std::unique_ptr<int32_t[]> rowCounts_;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  int32_t nonZeroRows_ = 0;
  bool rowsChanged_ = false;
  uint32_t maxCells_ = kDefaultMaxCrosspointTimeCells;
};

}  // namespace msgkit
