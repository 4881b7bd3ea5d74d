// OrvTableRowSort.h — the stable row sort of database-object tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace msgkit {

/// Sorts `rows` stably by `compare(a, b)` (-1, 0 or 1), reversed when `ascending` is
/// false; equal rows keep their order in both directions. A merge sort with insertion
/// sort for runs below kInsertionRunLength rows.
template <typename Row, typename Compare>
void SortTableRows(std::vector<Row>& rows, Compare compare, bool ascending) {
  constexpr size_t kInsertionRunLength = 12;
  const int32_t sign = ascending ? 1 : -1;
  auto less = [&](const Row& a, const Row& b) { return sign * compare(a, b) < 0; };
  const size_t n = rows.size();
  for (size_t start = 0; start < n; start += kInsertionRunLength) {
    const size_t end = start + kInsertionRunLength < n ? start + kInsertionRunLength : n;
    for (size_t i = start + 1; i < end; ++i) {
      Row row = std::move(rows[i]);
      size_t j = i;
      for (; j > start && less(row, rows[j - 1]); --j) rows[j] = std::move(rows[j - 1]);
      rows[j] = std::move(row);
    }
  }
  std::vector<Row> scratch(n);
  for (size_t width = kInsertionRunLength; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      const size_t mid = left + width < n ? left + width : n;
      const size_t right = left + 2 * width < n ? left + 2 * width : n;
      size_t a = left, b = mid, out = left;
      while (a < mid && b < right) scratch[out++] = less(rows[b], rows[a]) ? std::move(rows[b++]) : std::move(rows[a++]);
      while (a < mid) scratch[out++] = std::move(rows[a++]);
      while (b < right) scratch[out++] = std::move(rows[b++]);
    }
    rows.swap(scratch);
  }
}

}  // namespace msgkit
