// OrvTableRowSortTest.cpp — stable table row order in both directions, across insertion runs and merges.
#include "widgets/OrvTableRowSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using Row = std::pair<int32_t, int32_t>;  // (key, original position)

// Compares the key alone, so rows with equal keys tie and their second member shows whether the
// sort kept their order.
int32_t CompareKeys(const Row& a, const Row& b) { return a.first < b.first ? -1 : a.first > b.first ? 1 : 0; }

TEST(OrvTableRowSortTest, SortsStablyInBothDirectionsForAllSizes) {
  for (int32_t n : {0, 1, 2, 11, 12, 13, 24, 25, 100, 1000}) {
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(testing::Message() << n << (ascending ? " ascending" : " descending"));
      std::vector<Row> rows;
      // 7919 leaves 2 when divided by 13, so the keys run 0, 2, 4 up to 12, then 1, 3 and so on,
      // repeating every 13 rows.
      for (int32_t i = 0; i < n; ++i) rows.emplace_back((i * 7919) % 13, i);  // many equal keys
      std::vector<Row> expected = rows;
      std::stable_sort(expected.begin(), expected.end(), [&](const Row& a, const Row& b) {
        // Descending swaps the comparison instead of reversing the result, so equal keys keep
        // their original order in both directions.
        return ascending ? a.first < b.first : a.first > b.first;
      });
      SortTableRows(rows, CompareKeys, ascending);
      EXPECT_EQ(rows, expected);
    }
  }
}

TEST(OrvTableRowSortTest, RowsComparingEqualKeepTheirOrder) {
  std::vector<Row> rows;
  for (int32_t i = 0; i < 40; ++i) rows.emplace_back(40 - i, i);
  // The keys fall from 40 to 1, but the comparison calls every pair equal. Neither the keys nor
  // the descending flag may then move a row.
  SortTableRows(rows, [](const Row&, const Row&) { return 0; }, false);
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(rows[i].second, i);
}

}  // namespace
}  // namespace msgkit
