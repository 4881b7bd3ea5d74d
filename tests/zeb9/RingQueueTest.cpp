// RingQueueTest.cpp — growth, wrapping, shorter-side moves, matching and the stable sort.
#include "zeb9/RingQueue.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace msgkit::engine {
namespace {

using IntQueue = RingQueue<int32_t>;

// Tests a growable ring queue through its public calls. Filled builds a queue by appending,
// Wrapped goes on from there to a full array whose items run past its end, and Items reads a queue
// back by index so that one comparison covers order and count. The tests look at slot counts and
// item addresses as well as contents, since growth, wrapping and one-sided moves do not show in
// the items alone. Allocation failures come from a guard that acts within its own block.
std::vector<int32_t> Items(const IntQueue& q) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < q.GetNumItems(); ++i) out.push_back(q.GetItemAt(i));
  return out;
}

IntQueue Filled(std::initializer_list<int32_t> items, uint32_t initialCapacity = 3) {
  IntQueue q(initialCapacity);
  for (int32_t v : items) EXPECT_TRUE(q.AddTail(v));
  return q;
}

// Items 0..7 in an 8-slot array, then three taken off the head and three more appended:
// head at slot 3, tail at slot 2.
IntQueue Wrapped() {
  // The fourth append allocates 8 slots and the eighth fills them, so the three later appends have
  // to reuse slots 0, 1 and 2.
  IntQueue q = Filled({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 8u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(q.RemoveHead());
  for (int32_t v : {8, 9, 10}) EXPECT_TRUE(q.AddTail(v));
  return q;
}

// An append that finds no free slot allocates twice the count it brings: 4 gives 8, 9 gives 18, 19
// gives 38. An initial capacity of 10 sets the size of the first array alone; the eleventh item
// then gives 22.
TEST(RingQueueTest, GrowsToTwiceTheNewCountPastTheInlineSlots) {
  struct Row {
    const char* name;
    uint32_t initialCapacity;
    uint32_t appends;
    uint32_t slots;
  };
  const Row kRows[] = {
      {"NoArrayYet", 3, 0, 0},       {"FirstItemInline", 3, 1, 3}, {"ThirdItemInline", 3, 3, 3},
      {"FourthAllocates8", 3, 4, 8}, {"EighthStillIn8", 3, 8, 8},  {"NinthAllocates18", 3, 9, 18},
      {"NineteenthAllocates38", 3, 19, 38},
      {"InitialCapacity10AllocatesTen", 10, 1, 10},
      {"InitialCapacity10ThenDoubles", 10, 11, 22},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    IntQueue q(row.initialCapacity);
    for (uint32_t i = 0; i < row.appends; ++i) ASSERT_TRUE(q.AddTail(int32_t(i)));
    EXPECT_EQ(q.GetNumAllocatedItemSlots(), row.slots);
    EXPECT_EQ(q.GetNumItems(), row.appends);
    for (uint32_t i = 0; i < row.appends; ++i) EXPECT_EQ(q.GetItemAt(i), int32_t(i));
  }
}

TEST(RingQueueTest, RemoveAllItemsReleasesTheArrayOnlyWhenAsked) {
  IntQueue kept = Filled({1, 2, 3, 4, 5});
  // Passing false drops the count but keeps the 8 slots for later appends. Passing true, as below,
  // gives the array up and the slot count falls to 0.
  kept.RemoveAllItems(false);
  EXPECT_EQ(kept.GetNumItems(), 0u);
  EXPECT_EQ(kept.GetNumAllocatedItemSlots(), 8u);

  IntQueue released = Filled({1, 2, 3, 4, 5});
  released.RemoveAllItems(true);
  EXPECT_EQ(released.GetNumAllocatedItemSlots(), 0u);
  EXPECT_EQ(released.LastIndexOfItem(1), -1);
  for (int32_t v : {7, 8, 9}) ASSERT_TRUE(released.AddTail(v));
  EXPECT_EQ(released.GetNumAllocatedItemSlots(), 3u) << "back in the inline slots";
  EXPECT_EQ(Items(released), (std::vector<int32_t>{7, 8, 9}));
}

// Three items fill the inline slots, so each call below must allocate before it can write. The
// failure has to show in the return value, with items, count and slots as before.
TEST(RingQueueTest, FailedGrowthLeavesTheQueueAsItWasAndLogsNothing) {
  IntQueue q = Filled({1, 2, 3});
  msgkit_test::LogCapture log;
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_FALSE(q.AddTail(4));
  }
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_FALSE(q.AddHead(0));
  }
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_FALSE(q.EnsureCapacity(50, true, 0));
  }
  {
    msgkit_test::FailureGuard fail(1);
    // Items 4 and 5 fit the temporary queue's inline slots, so the failure falls on the growth of
    // the receiving queue from 3 to 5 items.
    EXPECT_FALSE(q.AddTailQueue(Filled({4, 5})));
  }
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 3u);
  // The streamed part is evaluated only when the check fails, so lines[0] is not read from an
  // empty list.
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
}

TEST(RingQueueTest, WrappedItemsKeepTheirOrderAndShowTwoSegments) {
  IntQueue q = Wrapped();
  EXPECT_EQ(Items(q), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 8u) << "the ring wrapped instead of growing";
  // Segment 0 runs from head slot 3 to the end of the array, 8 - 3 = 5 items; segment 1 goes on at
  // slot 0 with the other 3.
  uint32_t length = 99;
  const int32_t* run0 = q.GetSegment(0, &length);
  ASSERT_EQ(length, 5u);
  EXPECT_EQ(run0, &q.GetItemAt(0));
  EXPECT_EQ(std::vector<int32_t>(run0, run0 + 5), (std::vector<int32_t>{3, 4, 5, 6, 7}));
  const int32_t* run1 = q.GetSegment(1, &length);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(std::vector<int32_t>(run1, run1 + 3), (std::vector<int32_t>{8, 9, 10}));
  EXPECT_EQ(run1 + 3, run0) << "both runs lie in one 8-slot array";
}

TEST(RingQueueTest, GetSegmentOfAnUnwrappedOrEmptyQueue) {
  IntQueue q = Filled({1, 2, 3, 4});
  uint32_t length = 99;
  ASSERT_NE(q.GetSegment(0, &length), nullptr);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(q.GetSegment(1, &length), nullptr);
  EXPECT_EQ(length, 0u);
  IntQueue empty;
  EXPECT_EQ(empty.GetSegment(0, &length), nullptr);
  EXPECT_EQ(length, 0u);
}

// Ten items sit unwrapped in 18 slots and a removal does not reallocate, so addresses taken before
// it can be compared afterwards. Removing item 1 shifts item 0 by one slot and leaves items 2 to 9
// where they were.
TEST(RingQueueTest, MiddleRemovalMovesOnlyTheShorterSide) {
  struct Row {
    const char* name;
    uint32_t index;
  };
  const Row kRows[] = {{"Item1Of10MovesItem0", 1}, {"Item8Of10MovesItem9", 8}, {"Item5Of10MovesTheTail", 5}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    IntQueue q = Filled({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::vector<const int32_t*> before;
    for (uint32_t i = 0; i < 10; ++i) before.push_back(&q.GetItemAt(i));
    int32_t removed = -1;
    ASSERT_TRUE(q.RemoveItemAt(row.index, &removed));
    EXPECT_EQ(removed, int32_t(row.index));
    ASSERT_EQ(q.GetNumItems(), 9u);
    // At index 5 there are five items on the head side and four on the tail side; 5 < 5 is false,
    // so items 6 to 9 move.
    const bool headSide = row.index < 10 / 2;
    for (uint32_t i = 0; i < 9; ++i) {
      const uint32_t original = i < row.index ? i : i + 1;
      EXPECT_EQ(q.GetItemAt(i), int32_t(original));
      // Items on the far side keep their slots; only the near side shifted.
      const bool moved = headSide ? original < row.index : original > row.index;
      EXPECT_EQ(&q.GetItemAt(i) == before[original], !moved) << "item " << original;
    }
  }
}

// An index equal to the count is valid and appends; one beyond it fails and changes nothing.
TEST(RingQueueTest, InsertItemAtPutsTheItemAtThatIndex) {
  struct Row {
    const char* name;
    uint32_t index;
    bool ok;
    std::vector<int32_t> expected;
  };
  const Row kRows[] = {
      {"AtHead", 0, true, {99, 0, 1, 2, 3, 4}},
      {"NearHead", 1, true, {0, 99, 1, 2, 3, 4}},
      {"NearTail", 3, true, {0, 1, 2, 99, 3, 4}},
      {"AtCountAppends", 5, true, {0, 1, 2, 3, 4, 99}},
      {"PastCountFails", 6, false, {0, 1, 2, 3, 4}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    IntQueue q = Filled({0, 1, 2, 3, 4});
    EXPECT_EQ(q.InsertItemAt(row.index, 99), row.ok);
    EXPECT_EQ(Items(q), row.expected);
  }
}

TEST(RingQueueTest, BadIndicesAndEmptyRemovalsFailWithoutChange) {
  IntQueue q = Filled({5, 6});
  int32_t out = -7;
  EXPECT_FALSE(q.GetItemAt(2, out));
  EXPECT_EQ(out, -7);
  EXPECT_TRUE(q.GetItemAt(1, out));
  EXPECT_EQ(out, 6);
  EXPECT_FALSE(q.OverwriteItemAt(2, 1));
  EXPECT_FALSE(q.RemoveItemAt(2));
  q.SwapItems(0, 2);  // the side past the end is not written, nor the other
  EXPECT_EQ(Items(q), (std::vector<int32_t>{5, 6}));
  EXPECT_TRUE(q.OverwriteItemAt(1, 8));
  EXPECT_TRUE(q.RemoveTail(&out));
  EXPECT_EQ(out, 8);
  EXPECT_TRUE(q.RemoveHead(&out));
  EXPECT_EQ(out, 5);
  EXPECT_FALSE(q.RemoveHead(&out));
  EXPECT_FALSE(q.RemoveTail());
}

// Passing true raises the count to 5, so positions 2 to 4 are counted although the test never
// wrote them, and the next append lands at index 5. Items 1 and 2 must survive the move out of the
// inline slots.
TEST(RingQueueTest, EnsureCapacityWithSetCountExposesItemsUpToTheTail) {
  IntQueue q = Filled({1, 2});
  ASSERT_TRUE(q.EnsureCapacity(5, true, 0));
  EXPECT_EQ(q.GetNumItems(), 5u);
  ASSERT_TRUE(q.AddTail(9));
  EXPECT_EQ(q.GetItemAt(5), 9) << "the tail slot held item 4";
  EXPECT_EQ(q.GetItemAt(0), 1);
  EXPECT_EQ(q.GetItemAt(1), 2);
}

TEST(RingQueueTest, QueuesJoinAtEitherEndKeepingOrder) {
  IntQueue q = Filled({1, 2});
  ASSERT_TRUE(q.AddTailQueue(Filled({3, 4})));
  ASSERT_TRUE(q.AddHeadQueue(Filled({-1, 0})));
  EXPECT_EQ(Items(q), (std::vector<int32_t>{-1, 0, 1, 2, 3, 4}));

  IntQueue self = Wrapped();
  // Source and target are one queue with 8 items in 8 slots. It must grow while it reads from
  // itself, and copy the 8 items it had at the start rather than follow its own rising count.
  ASSERT_TRUE(self.AddHeadQueue(self));
  ASSERT_TRUE(self.AddTailQueue(Filled({})));
  EXPECT_EQ(Items(self), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 3, 4, 5, 6, 7, 8, 9, 10}));
  IntQueue tailSelf = Filled({1, 2, 3});
  ASSERT_TRUE(tailSelf.AddTailQueue(tailSelf));
  EXPECT_EQ(Items(tailSelf), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
}

TEST(RingQueueTest, MatchingFindsAndRemovesEqualItems) {
  IntQueue q = Filled({7, 1, 7, 2, 7, 3});
  EXPECT_EQ(q.LastIndexOfItem(7), 4);
  EXPECT_EQ(q.LastIndexOfItem(5), -1);
  ASSERT_TRUE(q.RemoveLastMatch(7));
  EXPECT_EQ(Items(q), (std::vector<int32_t>{7, 1, 7, 2, 3}));
  ASSERT_TRUE(q.RemoveFirstMatch(7));
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 7, 2, 3}));
  EXPECT_FALSE(q.RemoveFirstMatch(5));
  EXPECT_FALSE(q.RemoveLastMatch(5));

  IntQueue all = Wrapped();
  // The two writes make {3, 9, 5, 6, 7, 8, 9, 9}. Compaction moves 5 into index 1, where the key
  // was read from; a key still looked up there would now be 5, and the last two 9s would stay.
  ASSERT_TRUE(all.OverwriteItemAt(1, 9));
  ASSERT_TRUE(all.OverwriteItemAt(7, 9));
  // The key lives in the queue itself, at a slot the compaction overwrites.
  EXPECT_EQ(all.RemoveAllMatches(all.GetItemAt(1)), 3u);
  EXPECT_EQ(Items(all), (std::vector<int32_t>{3, 5, 6, 7, 8}));
  EXPECT_EQ(all.RemoveAllMatches(42), 0u);
}

TEST(RingQueueTest, CopiesAndComparisons) {
  IntQueue source = Wrapped();
  IntQueue copy(source);
  EXPECT_TRUE(copy == source);
  EXPECT_EQ(Items(copy), Items(source));
  IntQueue big(10);
  IntQueue bigCopy(big);
  ASSERT_TRUE(bigCopy.AddTail(1));
  EXPECT_EQ(bigCopy.GetNumAllocatedItemSlots(), 10u) << "the copy took the initial capacity";

  IntQueue assigned = Filled({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  assigned = Filled({4});
  EXPECT_EQ(Items(assigned), (std::vector<int32_t>{4}));
  // Source and target are the same object, so the items must not be cleared before they are
  // copied.
  const IntQueue& same = assigned;
  assigned = same;
  EXPECT_EQ(Items(assigned), (std::vector<int32_t>{4}));
  EXPECT_FALSE(assigned == Filled({5}));
  EXPECT_FALSE(assigned == Filled({4, 4}));
}

TEST(RingQueueTest, ReverseItemsClipsToTheCount) {
  IntQueue q = Wrapped();
  // The range is half open: 1 to 4 covers indices 1, 2 and 3, so 4, 5, 6 become 6, 5, 4. An end of
  // 100 is cut to the count of 8, and a start behind the end, as in 6 to 2, changes nothing.
  q.ReverseItems(1, 4);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{3, 6, 5, 4, 7, 8, 9, 10}));
  q.ReverseItems(5, 100);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{3, 6, 5, 4, 7, 10, 9, 8}));
  q.ReverseItems(6, 2);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{3, 6, 5, 4, 7, 10, 9, 8}));
}

// Items sort by their key (value / 100); the hundreds' remainder records the original
// order, so a stable sort leaves the remainders of equal keys ascending.
int32_t CompareByHundreds(const int32_t* a, const int32_t* b, void*) {
  return *a / 100 - *b / 100;
}

TEST(RingQueueTest, SortRangeIsStableOnBothSidesOfTheMergeThreshold) {
  for (uint32_t n : {0u, 1u, 2u, 11u, 12u, 13u, 37u, 100u}) {
    SCOPED_TRACE(n);
    IntQueue q;
    // Keys cycle 4, 1, 3, 0, 2 while the ring wraps (two items taken off the head first).
    ASSERT_TRUE(q.AddTail(-1));
    ASSERT_TRUE(q.AddTail(-1));
    // For i = 0 to 4 the values are 400, 201, 2, 303 and 104. The index stays below 100, so it
    // never reaches the key's digit and no two items share a remainder.
    for (uint32_t i = 0; i < n; ++i) ASSERT_TRUE(q.AddTail(int32_t((i * 3 + 4) % 5 * 100 + i)));
    ASSERT_TRUE(q.RemoveHead());
    ASSERT_TRUE(q.RemoveHead());
    q.SortRange(CompareByHundreds, 0, UINT32_MAX, nullptr);
    ASSERT_EQ(q.GetNumItems(), n);
    for (uint32_t i = 1; i < n; ++i) {
      const int32_t a = q.GetItemAt(i - 1), b = q.GetItemAt(i);
      EXPECT_TRUE(a / 100 < b / 100 || (a / 100 == b / 100 && a % 100 < b % 100))
          << a << " before " << b;
    }
  }
}

TEST(RingQueueTest, SortRangeTouchesOnlyItsRange) {
  IntQueue q = Filled({9, 8, 7, 6, 5, 4, 3});
  // Indices 2, 3 and 4 are sorted, turning 7, 6, 5 round. In the second call the end of 99 is cut
  // to the count of 7, and 7, 4, 3 become 3, 4, 7.
  q.SortRange([](const int32_t* a, const int32_t* b, void*) { return *a - *b; }, 2, 5, nullptr);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{9, 8, 5, 6, 7, 4, 3}));
  q.SortRange([](const int32_t* a, const int32_t* b, void*) { return *a - *b; }, 4, 99, nullptr);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{9, 8, 5, 6, 3, 4, 7}));
}

TEST(RingQueueTest, PointerAndRangeQueuesCompareTheirItems) {
  // Both integers are 0, so a search that compared what the items point to would take &b for &a
  // and not answer 0.
  int a = 0, b = 0;
  JQueue pointers;
  ASSERT_TRUE(pointers.AddTail(&a));
  ASSERT_TRUE(pointers.AddTail(&b));
  ASSERT_TRUE(pointers.AddTail());
  EXPECT_EQ(pointers.GetItemAt(2), nullptr) << "a default item is the null pointer";
  EXPECT_EQ(pointers.LastIndexOfItem(&a), 0);
  EXPECT_TRUE(pointers.RemoveFirstMatch(&b));
  EXPECT_EQ(pointers.GetNumItems(), 2u);

  IndexRangeQueue ranges;
  ASSERT_TRUE(ranges.AddTail());
  ASSERT_TRUE(ranges.AddTail(IndexRange(3, 7)));
  EXPECT_EQ(ranges.GetItemAt(0), IndexRange(0, 0));
  EXPECT_EQ(ranges.LastIndexOfItem(IndexRange(3, 7)), 1);
  EXPECT_EQ(ranges.LastIndexOfItem(IndexRange(3, 8)), -1);
}

}  // namespace
}  // namespace msgkit::engine
