// ZebIndexSetTest.cpp — claim counts, releases, free indices, sorting and moving watchers.
#include "windows/frame/ZebIndexSet.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Checks how an index set counts the claims that its watchers make through SetIndex, and whom it
// tells about a change. The watcher here records each count it is given, so a test can compare
// both the values and the number of notifications. Sets are mostly declared before their watchers
// and thus outlive them; the last test turns that order round on purpose.
class RecordingWatcher : public ZebIndexWatcher {
 public:
  explicit RecordingWatcher(ZebIndexSet* set) : ZebIndexWatcher(set) {}
  void ClaimCountChanged(int32_t count) override { counts.push_back(count); }
  std::vector<int32_t> counts;
};

TEST(ZebIndexSetTest, ClaimsAreCountedAndEveryClaimantIsTold) {
  ZebIndexSet set;
  QSignalSpy changed(&set, &ZebIndexSet::ValidIndexSetChanged);
  RecordingWatcher a(&set), b(&set), c(&set);
  a.SetIndex(5);
  EXPECT_EQ(a.counts, std::vector<int32_t>({1}));
  b.SetIndex(5);
  EXPECT_EQ(a.counts, std::vector<int32_t>({1, 2}));
  EXPECT_EQ(b.counts, std::vector<int32_t>({2}));
  c.SetIndex(5);
  EXPECT_EQ(a.counts.back(), 3);
  EXPECT_EQ(b.counts.back(), 3);
  EXPECT_EQ(c.counts, std::vector<int32_t>({3}));
  EXPECT_EQ(set.GetClaimCount(5), 3);

  // Remembered before the release, to show that b's record does not grow while a and c are told 2.
  const size_t bTold = b.counts.size();
  b.SetIndex(-1);
  EXPECT_EQ(a.counts.back(), 2);
  EXPECT_EQ(c.counts.back(), 2);
  EXPECT_EQ(b.counts.size(), bTold);  // the releasing watcher is not told
  a.SetIndex(-1);
  c.SetIndex(-1);
  EXPECT_EQ(set.GetClaimCount(5), 0);
  EXPECT_TRUE(set.GetClaimedIndices().empty());
  // Three claims and three releases, with one signal for each.
  EXPECT_EQ(changed.count(), 6);

  // Releasing an index the watcher does not claim changes nothing and says nothing.
  set.ReleaseIndex(9, &a);
  EXPECT_EQ(changed.count(), 6);
}

TEST(ZebIndexSetTest, FreeAndHighestIndices) {
  ZebIndexSet set;
  EXPECT_EQ(set.GetMaxClaimedIndex(), -1);
  RecordingWatcher w0(&set), w1(&set), w2(&set), w4(&set);
  w0.SetIndex(0);
  EXPECT_EQ(set.GetMaxClaimedIndex(), 0);
  w1.SetIndex(1);
  w2.SetIndex(2);
  w4.SetIndex(4);
  // The search begins just after the argument: from -1 it passes 0, 1 and 2 and finds 3, while
  // from 3 it skips the claimed 4 and gives 5.
  EXPECT_EQ(set.GetNextFreeIndex(-1), 3);
  EXPECT_EQ(set.GetNextFreeIndex(3), 5);
  EXPECT_EQ(set.GetMaxClaimedIndex(), 4);
}

TEST(ZebIndexSetTest, SortedSetListsClaimsInAscendingOrder) {
  ZebIndexSet set;
  RecordingWatcher a(&set), b(&set), c(&set);
  a.SetIndex(9);
  b.SetIndex(2);
  c.SetIndex(5);
  EXPECT_EQ(set.GetClaimedIndices(), std::vector<int32_t>({9, 2, 5}));
  // Sorting rearranges the claims already made and also places later ones, as the 3 below shows.
  set.SetSortedByIndex(true);
  EXPECT_EQ(set.GetClaimedIndices(), std::vector<int32_t>({2, 5, 9}));
  RecordingWatcher d(&set);
  d.SetIndex(3);
  EXPECT_EQ(set.GetClaimedIndices(), std::vector<int32_t>({2, 3, 5, 9}));
}

TEST(ZebIndexSetTest, AWatcherCarriesItsClaimToAnotherSetAndReleasesItWhenDestroyed) {
  ZebIndexSet first, second;
  auto moving = std::make_unique<RecordingWatcher>(&first);
  moving->SetIndex(7);
  moving->SetIndexSet(&second);
  EXPECT_EQ(first.GetClaimCount(7), 0);
  EXPECT_EQ(second.GetClaimCount(7), 1);
  EXPECT_EQ(moving->GetIndex(), 7);
  RecordingWatcher other(&second);
  other.SetIndex(7);
  moving.reset();
  // Two watchers had claimed 7 here; destroying one releases its claim and tells the other the new
  // count.
  EXPECT_EQ(second.GetClaimCount(7), 1);
  EXPECT_EQ(other.counts.back(), 1);
  EXPECT_EQ(second.GetNumWatchers(), 1);
}

TEST(ZebIndexSetTest, AWatcherOutlivingItsSetKeepsItsNumber) {
  // Declared outside the block, so the set is destroyed first and has to clear the watcher's
  // pointer to it.
  RecordingWatcher watcher(nullptr);
  {
    ZebIndexSet set;
    watcher.SetIndexSet(&set);
    watcher.SetIndex(3);
  }
  EXPECT_EQ(watcher.GetIndexSet(), nullptr);
  EXPECT_EQ(watcher.GetIndex(), 3);
  watcher.SetIndex(4);  // no set: nothing to claim in, nothing crashes
  EXPECT_EQ(watcher.GetIndex(), 4);
}

}  // namespace
}  // namespace msgkit
