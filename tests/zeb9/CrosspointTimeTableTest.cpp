// CrosspointTimeTableTest.cpp — dense crosspoint times: cells, row counts, sizes and request filtering.
#include "zeb9/CrosspointTimeTable.h"

#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "controlpoints/IndexedBlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace msgkit::testkit {
namespace {

using namespace component;
using Ranges = std::vector<std::pair<int16_t, int16_t>>;

// Exercises a table of wait and fade times for the crosspoints of one matrix, which is fixed by a
// four-component address prefix. Resize sets the dimensions and clears the contents, SetTime
// stores times and keeps a count of non-zero ones per row, and Filter uses those counts to narrow
// a request to rows that have a time. Filter has three outcomes: the very same set, a new
// restricted set, or an invalid reference when nothing is left to ask for. The helpers build
// addresses and sets and turn range sets into plain pairs for comparison.
const A kPrefix(kWaitTime, kBus, kOutput, kLevel);

// Component 4 is the row and component 5 the column, which is why the filter tests look at those
// indexes. Wait and Fade addresses differ only in component 0.
A Wait(int16_t row, int16_t column) { return Make({kWaitTime, kBus, kOutput, kLevel, row, column}); }
A Fade(int16_t row, int16_t column) { return Make({kFadeTime, kBus, kOutput, kLevel, row, column}); }

// An indexed block set from per-component range lists ({} is a wildcard).
Ref<IndexedBlockAddressSet> Indexed(std::initializer_list<Ranges> components) {
  Ref<IndexedBlockAddressSet> set(NewObject<IndexedBlockAddressSet>());
  for (const Ranges& ranges : components) {
    IndexRangeSet component;
    // An empty Ranges skips this loop and leaves a component without ranges, which matches every
    // index. That is why a restriction that ends with no rows must not be stored as a component.
    for (const auto& [first, last] : ranges) EXPECT_EQ(component.AppendRange(IndexRange(first, last)), 0);
    EXPECT_EQ(set->GetComponents().AppendItem(component), 0);
  }
  return set;
}

// Copies the ranges into pairs so that a whole component can be compared with a literal list,
// including how neighbouring rows were merged.
Ranges RangesOf(const IndexRangeSet& set) {
  Ranges out;
  for (uint32_t i = 0; i < set.GetNumRanges(); ++i) {
    out.emplace_back(set.GetRanges()[i].GetFirst(), set.GetRanges()[i].GetLast());
  }
  return out;
}

Ranges One(int16_t code) { return {{code, code}}; }

class CrosspointTimeTableTest : public ::testing::Test {
 protected:
  // Rows 0 to 3 and columns 0 to 7 are valid unless a test resizes again. EXPECT is used because
  // the ASSERT macros return from the function, which a constructor does not allow.
  CrosspointTimeTableTest() { EXPECT_EQ(table.Resize(4, 8), 0); }
  // Gives rows 1, 2 and 5 of an 8-row table a time.
  void UseRowsOneTwoFive() {
    // Must come before the times are set, since Resize clears the table.
    ASSERT_EQ(table.Resize(8, 8), 0);
    for (int16_t row : {1, 2, 5}) ASSERT_EQ(table.SetTime(Wait(row, 0), 100), 0);
  }
  // Starts at 0 x 0; the constructor body gives it its size.
  CrosspointTimeTable table{kPrefix};
};

TEST_F(CrosspointTimeTableTest, TakesItsPrefixLengthFromThePrefix) { EXPECT_EQ(table.GetPrefixLength(), 4); }

TEST_F(CrosspointTimeTableTest, CountsNonZeroTimesPerRow) {
  bool changed = false;
  ASSERT_EQ(table.SetTime(Wait(2, 3), 500, &changed), 0);
  EXPECT_TRUE(changed);
  // Stops the test before the next line would dereference a null pointer.
  ASSERT_NE(table.Find(Wait(2, 3)), nullptr);
  EXPECT_EQ(*table.Find(Wait(2, 3)), 500);
  EXPECT_EQ(*table.Find(Fade(2, 3)), 0);  // the fade block is apart
  EXPECT_EQ(table.GetRowCount(2), 1);
  EXPECT_EQ(table.GetNumNonZeroRows(), 1);

  ASSERT_EQ(table.SetTime(Fade(2, 3), 40), 0);
  // The row count adds both blocks: one wait time and one fade time at the same crosspoint make 2,
  // while the row itself still counts once among the non-zero rows.
  EXPECT_EQ(table.GetRowCount(2), 2);
  EXPECT_EQ(table.GetNumNonZeroRows(), 1);

  // Reset by hand, because the flag is still true from the first call and would hide a missing
  // report.
  changed = false;
  ASSERT_EQ(table.SetTime(Wait(2, 3), 500, &changed), 0);
  EXPECT_FALSE(changed);  // same time: nothing moves
  // Zeroing takes a time out of the count, so the row leaves the non-zero rows only after its wait
  // and its fade time are both zero.
  ASSERT_EQ(table.SetTime(Wait(2, 3), 0), 0);
  ASSERT_EQ(table.SetTime(Fade(2, 3), 0), 0);
  EXPECT_EQ(table.GetRowCount(2), 0);
  EXPECT_EQ(table.GetNumNonZeroRows(), 0);
}

struct ForeignRow {
  const char* name;
  ControlPointAddress address;
};

TEST_F(CrosspointTimeTableTest, OwnsOnlyTimeAddressesOfItsMatrixInsideItsSize) {
  const ForeignRow rows[] = {
      {"RowAtTheEnd", Wait(4, 0)},
      {"ColumnAtTheEnd", Wait(0, 8)},
      {"OtherMatrix", Make({kWaitTime, kInput, kAux, kLevel, 0, 0})},
      {"NotATime", Make({kInput, kBus, kOutput, kLevel, 0, 0})},
      {"OtherKind", Make({kWaitTime, kBus, kOutput, kPan, 0, 0})},
  };
  // With 4 rows and 8 columns, row 4 and column 8 are the first indexes outside. The other
  // addresses have indexes inside the size but differ from the table in matrix, in level component
  // or in not being a time.
  for (const ForeignRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table.Find(row.address), nullptr);
    bool changed = false;
    EXPECT_EQ(table.SetTime(row.address, 5, &changed), -1);
    EXPECT_FALSE(changed);
  }
  EXPECT_EQ(table.GetNumNonZeroRows(), 0);
}

struct BadSize {
  const char* name;
  int32_t rows;
  int32_t columns;
};

TEST_F(CrosspointTimeTableTest, RefusesSizesBeyondItsLimits) {
  // The limit counts crosspoints, not stored times: 100 x 11 = 1100 is refused and 100 x 10 = 1000
  // is accepted, although each crosspoint has both a wait and a fade time. The row of 32769 x 0
  // has no cells at all, so it tests the index limit alone; 16-bit indexes from 0 to 32767 allow
  // 32768 rows.
  table.SetMaxCells(1000);
  const BadSize rows[] = {
      {"NegativeRows", -1, 8},
      {"NegativeColumns", 8, -1},
      {"RowsPastTheIndexRange", 32769, 0},
      {"MoreCellsThanTheLimit", 100, 11},
  };
  for (const BadSize& row : rows) {
    SCOPED_TRACE(row.name);
    // A good size before each bad one shows that a refused Resize empties the table instead of
    // keeping its former size.
    ASSERT_EQ(table.Resize(4, 8), 0);
    msgkit_test::LogCapture log(kLogError);
    EXPECT_EQ(table.Resize(row.rows, row.columns), -1);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(table.GetNumRows(), 0);
    EXPECT_EQ(table.GetNumColumns(), 0);
    EXPECT_EQ(table.Find(Wait(0, 0)), nullptr);
  }
  EXPECT_EQ(table.Resize(100, 10), 0);  // exactly the limit
}

TEST_F(CrosspointTimeTableTest, ResizeOutOfMemoryLeavesAnEmptyTable) {
  msgkit_test::LogCapture log;
  {
    msgkit_test::FailureGuard fail(2);  // the row counts, after the times
    // The earlier 4 x 8 contents are not kept either when the allocation fails. The guard's scope
    // ends before the checks, so they run with normal allocation.
    EXPECT_EQ(table.Resize(16, 16), -1);
  }
  EXPECT_EQ(table.GetNumRows(), 0);
  EXPECT_EQ(table.Find(Wait(0, 0)), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

TEST_F(CrosspointTimeTableTest, ResizeDropsEveryTime) {
  ASSERT_EQ(table.SetTime(Wait(1, 1), 9), 0);
  // Resizing to the current size is no shortcut: it still clears the times.
  ASSERT_EQ(table.Resize(4, 8), 0);
  EXPECT_EQ(*table.Find(Wait(1, 1)), 0);
  EXPECT_EQ(table.GetNumNonZeroRows(), 0);
  ASSERT_EQ(table.Resize(0, 8), 0);
  EXPECT_EQ(table.Find(Wait(0, 0)), nullptr);
}

// ---- Filtering requests ----

TEST_F(CrosspointTimeTableTest, PassesEverySetWhenEveryRowHasATime) {
  // One fade time in the last column is enough for its row, even though the request below asks for
  // wait times. Filtering decides by row and does not look at the block or column.
  for (int16_t row = 0; row < 4; ++row) ASSERT_EQ(table.SetTime(Fade(row, 7), 1), 0);
  const ControlPointAddressSetRef set(Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel), {{0, 3}}}));
  // Comparing pointers shows that the set is passed through without a copy when there is nothing
  // to leave out.
  EXPECT_EQ(table.Filter(set).GetItem(), set.GetItem());

  CrosspointTimeTable empty(kPrefix);  // 0 x 0: no row lacks a time
  EXPECT_EQ(empty.Filter(set).GetItem(), set.GetItem());
}

TEST_F(CrosspointTimeTableTest, DropsATimeRequestWhenNoRowHasATime) {
  const ControlPointAddressSetRef timeSet(Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel), {{0, 3}}}));
  EXPECT_FALSE(table.Filter(timeSet).IsValid());
  const ControlPointAddressSetRef block(NewObject<BlockAddressSet>(Fade(0, 0), Fade(3, 7)));
  EXPECT_FALSE(table.Filter(block).IsValid());
  // Sets that do not ask for this matrix's times must pass unchanged, even while the table holds
  // no time.
  const ControlPointAddressSetRef other(NewObject<BlockAddressSet>(A(kInput, kLevel, 0), A(kInput, kLevel, 9)));
  EXPECT_EQ(table.Filter(other).GetItem(), other.GetItem());
  const ControlPointAddressSetRef otherMatrix(
      Indexed({One(kWaitTime), One(kInput), One(kAux), One(kLevel), {{0, 3}}}));
  EXPECT_EQ(table.Filter(otherMatrix).GetItem(), otherMatrix.GetItem());
}

struct FilterRow {
  const char* name;
  Ranges requestedRows;
  Ranges expectedRows;
};

TEST_F(CrosspointTimeTableTest, RestrictsAnIndexedRequestToRowsWithTimes) {
  UseRowsOneTwoFive();
  const FilterRow rows[] = {
      {"AllRows", {{0, 7}}, {{1, 2}, {5, 5}}},
      {"Wildcard", {}, {{1, 2}, {5, 5}}},
      {"SomeRows", {{2, 6}}, {{2, 2}, {5, 5}}},
  };
  // The requested rows are intersected with rows 1, 2 and 5: 2-6 leaves 2 and 5, and 0-7 or a
  // wildcard leaves 1-2 and 5. The column component keeps its 0-7.
  for (const FilterRow& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<IndexedBlockAddressSet> request =
        Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel), row.requestedRows, {{0, 7}}});
    const ControlPointAddressSetRef result = table.Filter(ControlPointAddressSetRef(request));
    ASSERT_TRUE(result.IsValid());
    ASSERT_NE(result.GetItem(), request.GetItem());  // a copy: the caller's set stays
    EXPECT_EQ(RangesOf(request->GetComponents()[4]), row.requestedRows);
    // The type code must be checked before the static_cast, which does no check of its own.
    ASSERT_EQ(result->TypeCode(), kIndexedBlockAddressSetTypeCode);
    const auto& indexed = static_cast<const IndexedBlockAddressSet&>(*result);
    ASSERT_EQ(indexed.GetNumComponents(), 6u);
    EXPECT_EQ(RangesOf(indexed.GetComponents()[4]), row.expectedRows);
    EXPECT_EQ(RangesOf(indexed.GetComponents()[5]), (Ranges{{0, 7}}));
  }
}

TEST_F(CrosspointTimeTableTest, DropsARequestNoneOfWhoseRowsHasATime) {
  UseRowsOneTwoFive();
  // Nothing left must not come back as an empty (wildcard) row component.
  const ControlPointAddressSetRef request(
      Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel), {{3, 4}}, {{0, 7}}}));
  EXPECT_FALSE(table.Filter(request).IsValid());
}

TEST_F(CrosspointTimeTableTest, TurnsABlockRequestIntoARestrictedIndexedSet) {
  UseRowsOneTwoFive();
  // A block has one first and one last row, so it cannot express the gap between rows 2 and 5; the
  // result therefore has to be an indexed set. The block asks for fade times though the rows hold
  // only wait times, and they are kept because a row counts with either.
  const ControlPointAddressSetRef block(NewObject<BlockAddressSet>(Fade(0, 0), Fade(7, 7)));
  const ControlPointAddressSetRef result = table.Filter(block);
  ASSERT_TRUE(result.IsValid());
  ASSERT_EQ(result->TypeCode(), kIndexedBlockAddressSetTypeCode);
  const auto& indexed = static_cast<const IndexedBlockAddressSet&>(*result);
  EXPECT_EQ(RangesOf(indexed.GetComponents()[0]), One(kFadeTime));
  EXPECT_EQ(RangesOf(indexed.GetComponents()[4]), (Ranges{{1, 2}, {5, 5}}));
  EXPECT_EQ(RangesOf(indexed.GetComponents()[5]), (Ranges{{0, 7}}));
  EXPECT_EQ(Addresses(*result).size(), 3u * 8u);
}

TEST_F(CrosspointTimeTableTest, PassesSetsItCannotRestrict) {
  UseRowsOneTwoFive();
  // This set ends after the four prefix components, so it has no row component to narrow.
  const ControlPointAddressSetRef noRowComponent(Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel)}));
  EXPECT_EQ(table.Filter(noRowComponent).GetItem(), noRowComponent.GetItem());
  const ControlPointAddressSetRef list(NewObject<ListAddressSet>(Wait(0, 0)));
  EXPECT_EQ(table.Filter(list).GetItem(), list.GetItem());
  EXPECT_FALSE(table.Filter(ControlPointAddressSetRef()).IsValid());
}

TEST_F(CrosspointTimeTableTest, FollowsRowsThatGainOrLoseTimesBetweenFilters) {
  UseRowsOneTwoFive();
  const ControlPointAddressSetRef request(
      Indexed({One(kWaitTime), One(kBus), One(kOutput), One(kLevel), {{0, 7}}, {{0, 7}}}));
  // Filters once before the rows change, so that a row list remembered from this call would show
  // up as a wrong result in the second one.
  ASSERT_TRUE(table.Filter(request).IsValid());
  ASSERT_EQ(table.SetTime(Wait(3, 4), 7), 0);
  // Column 0 held the only time of row 5, so the row drops out. Together with the new time in row
  // 3 the rows become 1, 2 and 3, which merge into 1-3.
  ASSERT_EQ(table.SetTime(Wait(5, 0), 0), 0);
  const ControlPointAddressSetRef result = table.Filter(request);
  ASSERT_TRUE(result.IsValid());
  EXPECT_EQ(RangesOf(static_cast<const IndexedBlockAddressSet&>(*result).GetComponents()[4]), (Ranges{{1, 3}}));
}

}  // namespace
}  // namespace msgkit::testkit
