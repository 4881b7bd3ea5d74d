// LatestValueTableTest.cpp — newest value per address in first-arrival order, across growth, clears and collisions.
#include "ravozo/LatestValueTable.h"

#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

ControlPointAddress Channel(int16_t kind, int16_t index) { return ControlPointAddress(kind, 20, index); }

// The table against a plain model: first-arrival order and the last value put.
void ExpectMatchesModel(const LatestValueTable& table, const std::vector<ControlPointAddress>& order,
                        const std::map<std::pair<int16_t, int16_t>, int64_t>& latest) {
  ASSERT_EQ(table.GetNumItems(), order.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(table.GetAddresses()[i], order[i]) << "position " << i;
    const int64_t wanted = latest.at({order[i][0], order[i][2]});
    EXPECT_EQ(table.GetValues()[i].GetInt64(), wanted) << "position " << i;
    const ControlPointValue* found = table.Find(order[i]);
    ASSERT_NE(found, nullptr) << "position " << i;
    EXPECT_EQ(found->GetInt64(), wanted);
  }
}

TEST(LatestValueTableTest, KeepsFirstPlaceAndNewestValueThroughGrowthAndClears) {
  LatestValueTable table;
  // Three rounds, each cleared before the next: a stale index entry of an earlier round
  // would make a later put replace a value it never stored.
  for (int64_t round = 0; round < 3; ++round) {
    std::vector<ControlPointAddress> order;
    std::map<std::pair<int16_t, int16_t>, int64_t> latest;
    const auto put = [&](int16_t kind, int16_t index, int64_t value) {
      const ControlPointAddress address = Channel(kind, index);
      if (latest.find({kind, index}) == latest.end()) order.push_back(address);
      latest[{kind, index}] = value;
      ASSERT_EQ(table.Put(address, ControlPointValue(value)), 0);
    };
    // 3,000 distinct addresses (several growths), written backwards in some rounds,
    // then every third one again.
    for (int16_t i = 0; i < 1500; ++i) {
      const int16_t index = round == 1 ? int16_t(1499 - i) : i;
      put(1, index, round * 10'000 + index);
      put(2, index, -index);
    }
    for (int16_t i = 0; i < 1500; i += 3) put(2, i, round * 100'000 + i);
    ExpectMatchesModel(table, order, latest);
    table.Clear();
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.Find(Channel(1, 7)), nullptr) << "a cleared entry is still found";
  }
}

TEST(LatestValueTableTest, ReadsBetweenPutsSeeTheSameTableWhenEverTheyCome) {
  // Puts only append; a read folds what waits into the index. Reading after every put,
  // every few puts, past the unfolded limit or only at the end must all give the model's
  // table: a folded repeat that left a stale position would show a wrong value here.
  const struct {
    const char* name;
    uint32_t readEvery;  // 0: only at the end
  } rows[] = {{"EveryPut", 1}, {"EverySeventh", 7}, {"PastTheUnfoldedLimit", LatestValueTable::kMaxUnfoldedItems + 13},
              {"OnlyAtTheEnd", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LatestValueTable table;
    std::vector<ControlPointAddress> order;
    std::map<std::pair<int16_t, int16_t>, int64_t> latest;
    uint32_t state = 12345;
    for (uint32_t n = 1; n <= 2000; ++n) {
      // Few addresses and many repeats: most puts hit a waiting address, folded or not.
      state = state * 1103515245u + 12345u;
      const auto index = int16_t((state >> 16) % 150);
      const ControlPointAddress address = Channel(3, index);
      if (latest.find({3, index}) == latest.end()) order.push_back(address);
      latest[{3, index}] = int64_t(n);
      ASSERT_EQ(table.Put(address, ControlPointValue(int64_t(n))), 0);
      if (row.readEvery != 0 && n % row.readEvery == 0) {
        ASSERT_EQ(table.GetNumItems(), order.size()) << "after put " << n;
        EXPECT_EQ(table.Find(address)->GetInt64(), int64_t(n));
      }
    }
    ExpectMatchesModel(table, order, latest);
  }
}

TEST(LatestValueTableTest, AnEntryIsTheAddressesComponentsAndNothingElse) {
  ControlPointAddress flagged(1, 2, 3);
  flagged.SetFlag(1);
  struct Row {
    const char* name;
    ControlPointAddress first;
    ControlPointAddress second;
    bool sameEntry;
  };
  const Row rows[] = {
      // Weights 1 and 1009 give both the same hash code: equal hashes are no equal keys.
      {"SameHashCode", ControlPointAddress(1009, 0), ControlPointAddress(0, 1), false},
      {"DifferOnlyInTheLastComponent", ControlPointAddress(1, 2, 3, 4, 5), ControlPointAddress(1, 2, 3, 4, 6), false},
      {"DifferOnlyInSign", ControlPointAddress(-1), ControlPointAddress(1), false},
      // The flag takes no part in equality.
      {"DifferOnlyInTheFlag", ControlPointAddress(1, 2, 3), flagged, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LatestValueTable table;
    ASSERT_EQ(table.Put(row.first, ControlPointValue(int64_t(1))), 0);
    ASSERT_EQ(table.Put(row.second, ControlPointValue(int64_t(2))), 0);
    ASSERT_EQ(table.GetNumItems(), row.sameEntry ? 1u : 2u);
    EXPECT_EQ(table.Find(row.first)->GetInt64(), row.sameEntry ? 2 : 1);
    EXPECT_EQ(table.Find(row.second)->GetInt64(), 2);
    EXPECT_EQ(table.GetAddresses()[0].GetFlag(), row.first.GetFlag()) << "the first arrival keeps its place";
  }
}

TEST(LatestValueTableTest, FailedGrowthLeavesTheTableAsItWas) {
  LatestValueTable table;
  int16_t next = 0;
  // Fill up to the point where the next new address needs more index slots.
  ASSERT_EQ(table.Put(Channel(1, next++), ControlPointValue(int64_t(0))), 0);
  while (table.GetNumItems() < 32) ASSERT_EQ(table.Put(Channel(1, next++), ControlPointValue(int64_t(0))), 0);
  SetAllocationFailureCountdown(1);
  EXPECT_EQ(table.Put(Channel(1, next), ControlPointValue(int64_t(9))), -1);
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(table.GetNumItems(), 32u);
  EXPECT_EQ(table.Find(Channel(1, next)), nullptr);
  for (int16_t i = 0; i < 32; ++i) EXPECT_NE(table.Find(Channel(1, i)), nullptr) << i;
  // And it grows on the next try.
  ASSERT_EQ(table.Put(Channel(1, next), ControlPointValue(int64_t(9))), 0);
  EXPECT_EQ(table.Find(Channel(1, next))->GetInt64(), 9);
}

}  // namespace
}  // namespace msgkit
