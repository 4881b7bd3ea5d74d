// QueueTest.cpp — Queue growth, ring indexing, insertion and removal, sorting and searching.
#include "msgkit/util/Queue.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/CompareFunctions.h"
#include "msgkit/util/LogCallback.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::LogCapture;

using msgkit_test::FailureGuard;

// A counted object that records how many of its kind are alive.
class TrackedItem : public RefCountable {
 public:
  TrackedItem() { ++alive; }
  ~TrackedItem() override { --alive; }
  // One counter for all items. A reference left behind in a vacated slot keeps its item alive and
  // shows up as a count that is too high.
  static inline int alive = 0;
};
using TrackedItemRef = Ref<TrackedItem>;

// EXPECT is used because ASSERT returns from the function without a value, which does not compile
// in one that returns a queue.
Queue<int32_t> MakeQueue(std::initializer_list<int32_t> items) {
  Queue<int32_t> q;
  for (int32_t item : items) EXPECT_EQ(q.AppendItem(item), 0);
  return q;
}

// Reads by index, so the result is in queue order from the head, wherever the ring starts in its
// array.
template <class T>
std::vector<T> Items(const Queue<T>& q) {
  std::vector<T> items;
  for (uint32_t i = 0; i < q.GetNumItems(); ++i) items.push_back(q[i]);
  return items;
}

TEST(QueueTest, GrowsThroughInlineSlotsThenTwiceCountPlusTwo) {
  // Slot count after the n-th append: 3 inline, then 2c + 2 when c items fill the array.
  const uint32_t expected[] = {3, 3, 3, 8, 8, 8, 8, 8, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 38, 38};
  Queue<int32_t> q;
  // The inline slots are not counted until the queue is first used; an untouched queue reports 0
  // rather than 3.
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 0u);
  for (uint32_t n = 0; n < std::size(expected); ++n) {
    ASSERT_EQ(q.AppendItem(int32_t(n)), 0);
    EXPECT_EQ(q.GetNumAllocatedItemSlots(), expected[n]) << "after append " << n + 1;
  }
  // By now the items have moved from 3 to 8, 18 and 38 slots, and each must still be at its index.
  for (uint32_t n = 0; n < std::size(expected); ++n) EXPECT_EQ(q[n], int32_t(n));
  // The 39th item finds 38 slots full and makes 2*38 + 2 = 78; the 79th makes 2*78 + 2 = 158.
  for (int32_t i = 20; i < 80; ++i) ASSERT_EQ(q.AppendItem(i), 0);
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 158u);  // 78 filled at the 79th item
}

TEST(QueueTest, ThreeItemsNeedNoAllocation) {
  FailureGuard guard(1);  // the next allocation fails
  Queue<int32_t> q;
  EXPECT_EQ(q.AppendItem(1), 0);
  // Prepending must also make do with the free inline slots; with the guard active, a heap request
  // would make it fail.
  EXPECT_EQ(q.PrependItem(0), 0);
  EXPECT_EQ(q.AppendItem(2), 0);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(q.AppendItem(3), -1);  // the fourth needs the heap
}

TEST(QueueTest, InitialSizeSetsTheFirstHeapArray) {
  // The size given here takes effect at the first append, which skips the three inline slots and
  // goes straight to an array of 10.
  Queue<int32_t> q(10);
  ASSERT_EQ(q.AppendItem(1), 0);
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 10u);
}

TEST(QueueTest, RingWrapsWithoutAllocating) {
  Queue<int32_t> q = MakeQueue({0, 1, 2});
  // Created after the queue is filled, so that the armed failure is still waiting when the loop
  // starts. One allocation in any round would make its append fail.
  FailureGuard guard(1);
  int32_t next = 3;
  for (int round = 0; round < 100; ++round) {
    // Removal has to come first: all three slots are taken, and appending a fourth item would grow
    // the array.
    ASSERT_EQ(q.RemoveFirstItem(), 0);
    ASSERT_EQ(q.AppendItem(next++), 0);
    ASSERT_EQ(q.GetNumAllocatedItemSlots(), 3u);
  }
  // After 100 rounds next is 103, so the queue holds 100, 101 and 102.
  EXPECT_EQ(Items(q), (std::vector<int32_t>{next - 3, next - 2, next - 1}));
}

TEST(QueueTest, GrowthAfterWrapKeepsOrder) {
  Queue<int32_t> q;
  for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(q.AppendItem(i), 0);  // 8 slots, full
  // Items 5, 6 and 7 remain. The five appends that follow fill all 8 slots again, so the next
  // insertion, at either end, needs a larger array of 2*8 + 2 = 18.
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(q.RemoveFirstItem(), 0);
  for (int32_t i = 8; i < 13; ++i) ASSERT_EQ(q.AppendItem(i), 0);  // wraps past slot 7
  ASSERT_EQ(q.PrependItem(2), 0);                                 // wraps before slot 0
  ASSERT_EQ(q.AppendItem(13), 0);                                 // grows to 18
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 18u);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{2, 5, 6, 7, 8, 9, 10, 11, 12, 13}));

  // Items that own storage move across the wrap as well.
  Queue<String> texts;
  for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(texts.AppendItem(String(std::to_string(i).c_str())), 0);
  // Leaves 6 and 7. Six more strings fill the 8 slots, with the oldest item no longer in the first
  // slot, before "14" forces the move.
  for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(texts.RemoveFirstItem(), 0);
  for (int32_t i = 8; i < 14; ++i) ASSERT_EQ(texts.AppendItem(String(std::to_string(i).c_str())), 0);
  ASSERT_EQ(texts.AppendItem(String("14")), 0);  // grows from 8 slots while wrapped
  std::string joined;
  for (uint32_t i = 0; i < texts.GetNumItems(); ++i) joined += std::string(texts[i].Cstr()) + " ";
  EXPECT_EQ(joined, "6 7 8 9 10 11 12 13 14 ");
}

TEST(QueueTest, RemoveItemAtClosesTheGapFromTheShorterSide) {
  struct Row {
    const char* name;
    uint32_t index;
    bool headMoves;  // the head slot advances (head side shifted) or the tail retracts
    std::vector<int32_t> left;
  };
  // With five items, index 1 has one item before it and three after, so the head side is cheaper
  // to shift; index 3 is the mirror case. Index 2 has two on each side, and the tie goes to the
  // tail side.
  const Row rows[] = {
      {"Position1HeadSide", 1, true, {0, 2, 3, 4}},
      {"Position3TailSide", 3, false, {0, 1, 2, 4}},
      {"Position2MiddleGoesTailSide", 2, false, {0, 1, 3, 4}},
      {"Head", 0, true, {1, 2, 3, 4}},
      {"Tail", 4, false, {0, 1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<int32_t> q = MakeQueue({0, 1, 2, 3, 4});
    // These slot addresses are taken before the removal, which does not reallocate. Comparing them
    // with the new head and tail pointers shows which end moved, something the remaining items
    // alone could not tell.
    const int32_t* secondSlot = &q[1];
    const int32_t* fourthSlot = &q[3];
    const int32_t* headSlot = q.HeadPointer();
    const int32_t* tailSlot = q.TailPointer();
    ASSERT_EQ(q.RemoveItemAt(row.index), 0);
    EXPECT_EQ(Items(q), row.left);
    EXPECT_EQ(q.HeadPointer(), row.headMoves ? secondSlot : headSlot);
    EXPECT_EQ(q.TailPointer(), row.headMoves ? tailSlot : fourthSlot);
  }
}

TEST(QueueTest, PutItemAtInsertsAtEveryValidIndexAndRefusesBeyond) {
  struct Row {
    const char* name;
    uint32_t index;
    int32_t result;
    std::vector<int32_t> after;
  };
  // An index equal to the count is valid and means append; one more is refused and changes
  // nothing. Five items leave room in the array of 8, so growth plays no part here.
  const Row rows[] = {
      {"AtCountAppends", 5, 0, {0, 1, 2, 3, 4, 9}},
      {"AtZeroPrepends", 0, 0, {9, 0, 1, 2, 3, 4}},
      {"NearHead", 1, 0, {0, 9, 1, 2, 3, 4}},
      {"Middle", 2, 0, {0, 1, 9, 2, 3, 4}},
      {"NearTail", 4, 0, {0, 1, 2, 3, 9, 4}},
      {"BeyondCountRefused", 6, -1, {0, 1, 2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<int32_t> q = MakeQueue({0, 1, 2, 3, 4});
    EXPECT_EQ(q.PutItemAt(row.index, 9), row.result);
    EXPECT_EQ(Items(q), row.after);
  }
}

TEST(QueueTest, CheckedAccessRefusesBadIndicesAndEmptyQueues) {
  Queue<int32_t> q = MakeQueue({7, 8});
  // 42 is in neither queue, so it shows that a refused call did not write to its output argument.
  int32_t out = 42;
  EXPECT_EQ(q.ReadItemAt(2, out), -1);
  EXPECT_EQ(q.GetItemAt(5, out), -1);
  EXPECT_EQ(q.OverwriteItemAt(2, 1), -1);
  EXPECT_EQ(q.RemoveItemAt(2), -1);
  EXPECT_EQ(q.RemoveItemAt(2, out), -1);
  EXPECT_EQ(out, 42);
  EXPECT_EQ(q.ReadItemAt(1, out), 0);
  EXPECT_EQ(out, 8);
  EXPECT_EQ(q.OverwriteItemAt(0, 5), 0);
  // Hands out the 5 that was just written over the 7 and leaves only 8.
  EXPECT_EQ(q.RemoveItemAt(0, out), 0);
  EXPECT_EQ(out, 5);
  EXPECT_EQ(Items(q), std::vector<int32_t>{8});

  Queue<int32_t> empty;
  out = 42;
  EXPECT_EQ(empty.RemoveFirstItem(), -1);
  EXPECT_EQ(empty.DropTailItem(), -1);
  EXPECT_EQ(empty.RemoveHeadItem(out), -1);
  EXPECT_EQ(empty.RemoveLastItem(out), -1);
  EXPECT_EQ(out, 42);
  // With no items there is no slot to point to, so callers must check for null before they
  // dereference.
  EXPECT_EQ(empty.HeadPointer(), nullptr);
  EXPECT_EQ(empty.TailPointer(), nullptr);
  EXPECT_EQ(empty.LastIndexOfItem(0), -1);
  EXPECT_EQ(empty.GetNumAllocatedItemSlots(), 0u);  // reading allocated nothing
}

TEST(QueueTest, HeadOfAnEmptyQueueIsADefaultItem) {
  Queue<String> strings;
  EXPECT_STREQ(strings.Head().Cstr(), "");
  ASSERT_EQ(strings.AppendItem(String("x")), 0);
  EXPECT_STREQ(strings.Head().Cstr(), "x");
  // The temporary queue lives until the end of the whole expression, so its head can still be read
  // here. The default for int32_t is 0.
  EXPECT_EQ(Queue<int32_t>().Head(), 0);
}

TEST(QueueTest, RemovedReferencesAreReleasedAtOnce) {
  // The counter is shared with other tests, so it is set to zero before the absolute counts below.
  TrackedItem::alive = 0;
  {
    Queue<TrackedItemRef> q;
    for (int i = 0; i < 6; ++i) ASSERT_EQ(q.AppendItem(TrackedItemRef(new TrackedItem)), 0);
    ASSERT_EQ(TrackedItem::alive, 6);
    ASSERT_EQ(q.RemoveFirstItem(), 0);
    EXPECT_EQ(TrackedItem::alive, 5);
    ASSERT_EQ(q.DropTailItem(), 0);
    EXPECT_EQ(TrackedItem::alive, 4);
    // Removing from the middle shifts neighbours and vacates a slot at one end. That slot must be
    // cleared, or a second reference would be left in it.
    ASSERT_EQ(q.RemoveItemAt(1), 0);
    EXPECT_EQ(TrackedItem::alive, 3);
    TrackedItemRef kept;
    // The reference moves to the caller, so the item leaves the queue without being destroyed.
    ASSERT_EQ(q.RemoveHeadItem(kept), 0);
    EXPECT_EQ(TrackedItem::alive, 3);  // alive in `kept`
    kept.ReleaseItem();
    EXPECT_EQ(TrackedItem::alive, 2);
    // False keeps the array of 8 that the fourth append created, but the two remaining references
    // must still be dropped.
    q.RemoveAllItems(false);
    EXPECT_EQ(TrackedItem::alive, 0);  // the array stays, its slots hold nothing
    EXPECT_EQ(q.GetNumAllocatedItemSlots(), 8u);
  }
}

TEST(QueueTest, GrowthAndSetCountLeaveNoStaleCopies) {
  TrackedItem::alive = 0;
  Queue<TrackedItemRef> q;
  // The fourth append moves the items out of the inline slots, which must keep no copies.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(q.AppendItem(TrackedItemRef(new TrackedItem)), 0);
  // With true as second argument the number is the new item count, not just a minimum of slots, so
  // a smaller number removes items.
  ASSERT_EQ(q.EnsureCapacity(1, true), 0);  // drops three at the tail
  EXPECT_EQ(TrackedItem::alive, 1);
  q.RemoveAllItems(true);
  EXPECT_EQ(TrackedItem::alive, 0);
}

TEST(QueueTest, EnsureCapacityWithSetCountAddsOrDropsItems) {
  Queue<int32_t> q;
  // Sets the count as well as the room. The array gets exactly 5 slots, not the 8 that growth by
  // appending would give.
  ASSERT_EQ(q.EnsureCapacity(5, true, 0), 0);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 5u);
  // Nonzero values in every slot make a missing reset visible: growing back to four items below
  // would otherwise show the old 3 and 4 instead of zeros.
  for (uint32_t i = 0; i < 5; ++i) q[i] = int32_t(i + 1);
  ASSERT_EQ(q.EnsureCapacity(2, true, 0), 0);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(q.EnsureCapacity(4, true, 0), 0);  // no growth: the freed slots were reset
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 2, 0, 0}));
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 5u);
}

TEST(QueueTest, AssignmentSizesExactlyAndNeverShrinks) {
  Queue<int32_t> ten = MakeQueue({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Queue<int32_t> two = MakeQueue({1, 2});
  // Ten items do not fit into the three inline slots, so an array of exactly 10 is made, not one
  // of 2c + 2.
  two = ten;
  EXPECT_EQ(two.GetNumAllocatedItemSlots(), 10u);
  EXPECT_EQ(Items(two), Items(ten));
  EXPECT_TRUE(two == ten);

  Queue<int32_t> small = MakeQueue({5, 6});
  // Two items would fit inline, but the target keeps its array of 10 and only its count drops.
  two = small;
  EXPECT_EQ(two.GetNumAllocatedItemSlots(), 10u);
  EXPECT_EQ(Items(two), (std::vector<int32_t>{5, 6}));
  EXPECT_FALSE(two == ten);

  const Queue<int32_t> copy(ten);
  EXPECT_EQ(Items(copy), Items(ten));
  // The reference names the same object, so source and target are one queue. Emptying the target
  // before copying would lose both items.
  const Queue<int32_t>& self = two;
  two = self;  // self-assignment keeps everything
  EXPECT_EQ(Items(two), (std::vector<int32_t>{5, 6}));
}

TEST(QueueTest, EqualityComparesItemsPairwise) {
  EXPECT_TRUE(MakeQueue({1, 2, 3}) == MakeQueue({1, 2, 3}));
  EXPECT_FALSE(MakeQueue({1, 2, 3}) == MakeQueue({1, 2}));
  // The two differ only at index 0, so a comparison that left out the first item would call them
  // equal.
  EXPECT_FALSE(MakeQueue({1, 2, 3}) == MakeQueue({0, 2, 3}));
  // The initial size has no part in equality; two empty queues are equal.
  EXPECT_TRUE(Queue<int32_t>() == Queue<int32_t>(10));
}

TEST(QueueTest, RemoveAllItemsWithReleaseKeepsInlineSlotsButFreesHeapArray) {
  // Two items never left the inline slots, which are part of the queue object and cannot be freed,
  // so 3 slots are still reported.
  Queue<int32_t> small = MakeQueue({1, 2});
  small.RemoveAllItems(true);
  EXPECT_EQ(small.GetNumAllocatedItemSlots(), 3u);
  EXPECT_EQ(small.GetNumItems(), 0u);

  // The fourth item moved this queue to the heap. Releasing frees that array and takes the slot
  // count back to 0, and the next append starts over with the inline slots.
  Queue<int32_t> big = MakeQueue({1, 2, 3, 4});
  big.RemoveAllItems(true);
  EXPECT_EQ(big.GetNumAllocatedItemSlots(), 0u);
  ASSERT_EQ(big.AppendItem(5), 0);
  EXPECT_EQ(big.GetNumAllocatedItemSlots(), 3u);

  Queue<int32_t> kept = MakeQueue({1, 2, 3, 4});
  kept.RemoveAllItems(false);
  EXPECT_EQ(kept.GetNumAllocatedItemSlots(), 8u);
  EXPECT_TRUE(kept.IsEmpty());
}

// Plain items are emptied without visiting their slots: a wrapped ring, emptied, must
// refill at either end and show default items where a count is set, never old values.
TEST(QueueTest, EmptiedWrappedQueueRefillsWithoutOldItems) {
  struct Refill {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. An ASSERT that fails
    // inside one ends only that lambda, so the checks after the call still run.
    void (*fill)(Queue<int32_t>&);
    std::vector<int32_t> expected;
  };
  // The two set-count rows differ in storage: 5 items fit into the 8 slots that held old values,
  // while 12 need a new array. Both must show zeros only.
  const Refill kRefills[] = {
      {"AppendThenPrepend",
       [](Queue<int32_t>& q) {
         ASSERT_EQ(q.AppendItem(7), 0);
         ASSERT_EQ(q.PrependItem(6), 0);
         ASSERT_EQ(q.AppendItem(8), 0);
       },
       {6, 7, 8}},
      {"PrependFirst",
       [](Queue<int32_t>& q) {
         ASSERT_EQ(q.PrependItem(5), 0);
         ASSERT_EQ(q.AppendItem(9), 0);
       },
       {5, 9}},
      {"SetCountShowsDefaults", [](Queue<int32_t>& q) { ASSERT_EQ(q.EnsureCapacity(5, true), 0); }, {0, 0, 0, 0, 0}},
      {"SetCountPastTheArray", [](Queue<int32_t>& q) { ASSERT_EQ(q.EnsureCapacity(12, true), 0); },
       std::vector<int32_t>(12, 0)},
  };
  for (const Refill& row : kRefills) {
    SCOPED_TRACE(row.name);
    Queue<int32_t> q = MakeQueue({1, 2, 3, 4, 5, 6});
    // Leaves 5 and 6 in slots 4 and 5. The next four items take slots 6, 7, 0 and 1, so the ring
    // is wrapped when it is emptied.
    for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(q.RemoveFirstItem(), 0);
    for (int32_t item : {10, 11, 12, 13}) ASSERT_EQ(q.AppendItem(item), 0);  // wraps in 8 slots
    q.RemoveAllItems(false);
    EXPECT_TRUE(q.IsEmpty());
    row.fill(q);
    EXPECT_EQ(Items(q), row.expected);
  }
}

TEST(QueueTest, AddTailRangeTakesWhatIsLeft) {
  const Queue<int32_t> source = MakeQueue({10, 11, 12, 13});
  struct Row {
    const char* name;
    uint32_t first, count;
    std::vector<int32_t> after;
  };
  // The count is an upper limit: from index 2 only 12 and 13 are left, whatever the 99 says. A
  // start at the end of the source adds nothing and still counts as success, and UINT32_MAX takes
  // everything.
  const Row rows[] = {
      {"Middle", 1, 2, {1, 11, 12}},
      {"MoreThanLeft", 2, 99, {1, 12, 13}},
      {"FirstPastEnd", 4, 3, {1}},
      {"All", 0, UINT32_MAX, {1, 10, 11, 12, 13}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<int32_t> q = MakeQueue({1});
    ASSERT_EQ(q.AddTailRange(source, row.first, row.count), 0);
    EXPECT_EQ(Items(q), row.after);
  }
}

TEST(QueueTest, ItemsOfTheSameQueueCanBeAddedToIt) {
  // Each call below reads an item of the queue it grows or shifts; under ASan a stale
  // reference into a freed array would crash.
  Queue<std::string> q;
  // Three strings fill the inline slots exactly, so the next append has to move them while its
  // argument still refers to one of them.
  for (const char* text : {"a", "b", "c"}) ASSERT_EQ(q.AppendItem(text), 0);
  ASSERT_EQ(q.AppendItem(q[0]), 0);       // grows from the inline slots
  // q[3] is the "a" just appended, which gives a a b c a. The insertion at 2 then copies the last
  // "a", for six items.
  ASSERT_EQ(q.PrependItem(q[3]), 0);
  ASSERT_EQ(q.PutItemAt(2, q[4]), 0);     // shifts the item it copies
  // Six items plus three exceed the 8 slots. The range is a a b, at indexes 1 to 3, as it stood
  // before the call.
  ASSERT_EQ(q.AddTailRange(q, 1, 3), 0);  // grows while reading itself
  EXPECT_EQ(Items(q), (std::vector<std::string>{"a", "a", "a", "b", "c", "a", "a", "a", "b"}));
  ASSERT_EQ(q.OverwriteItemAt(0, q[0]), 0);
  EXPECT_EQ(q[0], "a");
}

TEST(QueueTest, SearchesFindFirstAndLastEqualItems) {
  Queue<int32_t> q = MakeQueue({4, 7, 4, 9, 4});
  EXPECT_EQ(q.LastIndexOfItem(4), 4);
  EXPECT_EQ(q.LastIndexOfItem(7), 1);
  EXPECT_EQ(q.LastIndexOfItem(5), -1);
  // Only the 4 at index 0 goes; the later ones keep their order.
  EXPECT_EQ(q.RemoveFirstEqualItem(4), 0);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{7, 4, 9, 4}));
  EXPECT_EQ(q.RemoveFirstEqualItem(5), -1);
  // The argument refers to the very slot being removed, so its value can change during the shift.
  // The 4 at the end must not be removed as well.
  EXPECT_EQ(q.RemoveFirstEqualItem(q[1]), 0);  // the item itself
  EXPECT_EQ(Items(q), (std::vector<int32_t>{7, 9, 4}));
}

TEST(QueueTest, SwapAndCopyOut) {
  Queue<int32_t> q = MakeQueue({1, 2, 3});
  q.SwapItems(0, 2);
  int32_t array[3] = {};
  // No size is passed, so the array needs room for every item in the queue.
  q.CopyToArray(array);
  EXPECT_EQ(std::vector<int32_t>(array, array + 3), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(q.Head(), 3);
  EXPECT_EQ(q.Tail(), 1);
}

// Exchanging contents moves inline and heap storage alike: each queue then holds the
// other's items in order, keeps growing and wrapping from there, and releases exactly the
// references it holds.
TEST(QueueTest, SwapContentsExchangesInlineAndHeapStorage) {
  // A queue of `count` tracked items whose ring starts `shift` slots in.
  const auto make = [](uint32_t count, uint32_t shift, std::vector<TrackedItem*>& made) {
    Queue<TrackedItemRef> q;
    // Each append and removal moves the start of the ring one slot on and leaves nothing behind.
    // With a shift of 2 and a count of 3, the inline items wrap.
    for (uint32_t i = 0; i < shift; ++i) {
      EXPECT_EQ(q.AppendItem(TrackedItemRef(new TrackedItem)), 0);
      EXPECT_EQ(q.RemoveFirstItem(), 0);
    }
    for (uint32_t i = 0; i < count; ++i) {
      TrackedItemRef item(new TrackedItem);
      // The raw pointer is noted before the reference is moved into the queue. It owns nothing and
      // serves only to compare identity and order later.
      made.push_back(item.GetItem());
      EXPECT_EQ(q.AppendItem(std::move(item)), 0);
    }
    return q;
  };
  const auto pointers = [](const Queue<TrackedItemRef>& q) {
    std::vector<TrackedItem*> items;
    for (uint32_t i = 0; i < q.GetNumItems(); ++i) items.push_back(q[i].GetItem());
    return items;
  };
  struct Case {
    const char* label;
    uint32_t countA, shiftA, countB, shiftB;
  };
  const Case cases[] = {
      {"both empty", 0, 0, 0, 0},     {"inline with empty", 2, 0, 0, 0}, {"inline wrapped with inline", 3, 2, 1, 1},
      {"heap with empty", 6, 0, 0, 0}, {"heap with inline", 7, 3, 2, 1},  {"heap with heap", 5, 0, 9, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      std::vector<TrackedItem*> madeA;
      std::vector<TrackedItem*> madeB;
      Queue<TrackedItemRef> a = make(c.countA, c.shiftA, madeA);
      Queue<TrackedItemRef> b = make(c.countB, c.shiftB, madeB);
      a.SwapContents(b);
      EXPECT_EQ(pointers(a), madeB);
      EXPECT_EQ(pointers(b), madeA);
      // The exchange must neither drop nor duplicate references, so the number alive is the sum of
      // both queues.
      EXPECT_EQ(TrackedItem::alive, int(madeA.size() + madeB.size()));
      // Both go on from the storage they received: past the inline slots and around the ring.
      for (Queue<TrackedItemRef>* q : {&a, &b}) {
        std::vector<TrackedItem*> expected = pointers(*q);
        // Appending before removing makes the queue one item longer for a moment, so one that
        // holds three inline items has to grow. The expected list follows each step, and an empty
        // queue ends empty again.
        for (int i = 0; i < 5; ++i) {
          TrackedItemRef item(new TrackedItem);
          expected.push_back(item.GetItem());
          ASSERT_EQ(q->AppendItem(std::move(item)), 0);
          ASSERT_EQ(q->RemoveFirstItem(), 0);
          expected.erase(expected.begin());
        }
        EXPECT_EQ(pointers(*q), expected);
      }
      // Swapping with itself must change nothing; a still has the count it received from b.
      a.SwapContents(a);
      EXPECT_EQ(a.GetNumItems(), c.countB);
    }
    // Both queues are gone here. A nonzero count would mean that an item was not released.
    EXPECT_EQ(TrackedItem::alive, 0);
  }
}

// Sort items: a key to order by and the original position to check stability.
struct Keyed {
  int32_t key = 0;
  int32_t sequence = 0;
  // Compares the sequence as well, so two items with equal keys in the wrong order count as a
  // mismatch.
  bool operator==(const Keyed& other) const { return key == other.key && sequence == other.sequence; }
};
// Orders by key alone. If the sequence took part there would be no ties, and stability could not
// be tested.
int32_t CompareKeys(const Keyed* a, const Keyed* b, void*) { return CompareInt32Values(&a->key, &b->key, nullptr); }

TEST(QueueTest, SortIsStableForEverySize) {
  // std::stable_sort is the reference; few distinct keys give long runs of equal items.
  std::mt19937 random(12345);
  for (uint32_t size : {0u, 1u, 2u, 3u, 5u, 11u, 12u, 13u, 23u, 24u, 25u, 100u, 257u, 1000u}) {
    SCOPED_TRACE(size);
    Queue<Keyed> q;
    std::vector<Keyed> expected;
    for (uint32_t i = 0; i < size; ++i) {
      // Only seven keys occur, so 1000 items must contain long ties. Within a key the sequence
      // rises, and only a stable sort keeps it that way. The generator has a fixed seed, so each
      // run sorts the same data.
      const Keyed item{int32_t(random() % 7), int32_t(i)};
      ASSERT_EQ(q.AppendItem(item), 0);
      expected.push_back(item);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    q.SortRange(CompareKeys);
    EXPECT_EQ(Items(q), expected);
  }
}

TEST(QueueTest, SortOfAWrappedQueueSortsByPosition) {
  Queue<int32_t> q;
  for (int32_t i = 0; i < 8; ++i) ASSERT_EQ(q.AppendItem(100 + i), 0);
  // Keeps 104 to 107 in slots 4 to 7. The four small numbers then follow them in queue order but
  // come before them in the array, so sorting by slot would give a different result.
  for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(q.RemoveFirstItem(), 0);
  for (int32_t i : {9, 3, 7, 1}) ASSERT_EQ(q.AppendItem(i), 0);  // wraps to slots 0-3
  q.SortRange(CompareInt32Values);
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 3, 7, 9, 104, 105, 106, 107}));
}

TEST(QueueTest, SortRangeClampsItsEndAndLeavesTheRestAlone) {
  struct Row {
    const char* name;
    uint32_t first, end;
    std::vector<int32_t> after;
  };
  // The end is exclusive: 1 to 4 sorts the items 4, 3, 2 and leaves the 5 in front and the 1 and 0
  // behind. An end of 99 is cut to the count of 6, and a start at or after the end sorts nothing.
  const Row rows[] = {
      {"EndPastCount", 2, 99, {5, 4, 0, 1, 2, 3}},
      {"Inner", 1, 4, {5, 2, 3, 4, 1, 0}},
      {"FirstAtCount", 6, 99, {5, 4, 3, 2, 1, 0}},
      {"FirstAfterEnd", 4, 2, {5, 4, 3, 2, 1, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<int32_t> q = MakeQueue({5, 4, 3, 2, 1, 0});
    q.SortRange(CompareInt32Values, row.first, row.end);
    EXPECT_EQ(Items(q), row.after);
  }
}

TEST(QueueTest, MergeRangesMergesTwoSortedRunsInPlace) {
  Queue<Keyed> q;
  const int32_t keys[] = {1, 3, 3, 8, 9, 0, 3, 3, 4, 10, 11, 12, 13};  // runs of 5 and 8
  for (int32_t i = 0; i < int32_t(std::size(keys)); ++i) ASSERT_EQ(q.AppendItem({keys[i], i}), 0);
  // Copied before the merge, because the reference result has to come from the same unmerged
  // input.
  std::vector<Keyed> expected = Items(q);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  // The two runs are 0 to 5 and 5 to 13, and their lengths 5 and 8 are passed too and must match.
  // Among equal keys the first run wins: the 3s with sequence 1 and 2 stay ahead of those with 6
  // and 7.
  q.MergeRanges(CompareKeys, 0, 5, 13, 5, 8, nullptr);
  EXPECT_EQ(Items(q), expected);
}

TEST(QueueTest, BinarySearchesBracketRunsOfEqualKeys) {
  const Queue<int32_t> q = MakeQueue({1, 3, 3, 3, 7});
  const Queue<int32_t> same = MakeQueue({5, 5, 5});
  struct Row {
    const char* name;
    const Queue<int32_t>* queue;
    uint32_t first, end;
    int32_t key;
    uint32_t lower, upper;
  };
  // The lower bound is the first index whose item is not less than the key, the upper bound the
  // first whose item is greater. For key 3 that is 1 and 4, a run of three; for the absent 5 both
  // are 4, the place to insert it. Empty and inverted ranges return their start.
  const Row rows[] = {
      {"RunInTheMiddle", &q, 0, 5, 3, 1, 4},
      {"BelowAll", &q, 0, 5, 0, 0, 0},
      {"AboveAll", &q, 0, 5, 9, 5, 5},
      {"BetweenItems", &q, 0, 5, 5, 4, 4},
      {"EmptyRange", &q, 3, 3, 3, 3, 3},
      {"InvertedRange", &q, 4, 2, 3, 4, 4},
      {"AllEqual", &same, 0, 3, 5, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.queue->LowerBound(CompareInt32Values, row.first, row.end, row.key), row.lower);
    EXPECT_EQ(row.queue->UpperBound(CompareInt32Values, row.first, row.end, row.key), row.upper);
  }
}

TEST(QueueTest, OutOfMemoryDuringGrowthLeavesTheQueueIntact) {
  LogCapture capture;
  Queue<int32_t> q = MakeQueue({1, 2, 3});
  {
    // Each block has its own guard, because a guard makes only the next allocation fail and the
    // steps outside the blocks must be able to allocate.
    FailureGuard guard(1);
    EXPECT_EQ(q.AppendItem(4), -1);
  }
  EXPECT_EQ(Items(q), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(q.GetNumAllocatedItemSlots(), 3u);
  ASSERT_EQ(capture.lines.size(), 1u);
  // The whole message is compared, so any change to its text fails here.
  EXPECT_EQ(capture.lines[0], "ERROR--OUT OF MEMORY!  (..\\..\\msgkit\\util/Queue:692)");

  const Queue<int32_t> big = MakeQueue({1, 2, 3, 4, 5});
  Queue<int32_t> target = MakeQueue({7});
  {
    FailureGuard guard(1);
    // No result is checked for the assignment; the failure shows only in the unchanged items and
    // in the log.
    target = big;  // keeps its former items
  }
  EXPECT_EQ(Items(target), std::vector<int32_t>{7});
  {
    FailureGuard guard(1);
    EXPECT_EQ(target.PutItemAt(0, 0), 0);  // inline room left: no allocation
    // Two items and five more do not fit into three slots. The growth fails before anything is
    // added, so no part of the range ends up in the queue.
    EXPECT_EQ(target.AddTailRange(big), -1);
  }
  {
    FailureGuard guard(1);
    EXPECT_EQ(target.EnsureCapacity(20), -1);
  }
  EXPECT_EQ(Items(target), (std::vector<int32_t>{0, 7}));
  // The four are the append, the assignment, the range and the EnsureCapacity call.
  EXPECT_EQ(capture.lines.size(), 4u);  // one line per failed growth
}

TEST(QueueTest, ComparePointersSortsAQueueOfPointers) {
  int32_t values[4] = {};
  Queue<int32_t*> q;
  // The pointers go in out of order but all point into one array, so sorting by address must bring
  // them back to index order.
  for (int i : {2, 0, 3, 1}) ASSERT_EQ(q.AppendItem(&values[i]), 0);
  q.SortRange(ComparePointers);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(q[i], &values[i]);
}

}  // namespace
}  // namespace msgkit
