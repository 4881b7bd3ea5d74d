// OrvTableDragSlotsTest.cpp — drag slot rotation on the host daemon and expiry of abandoned drops.
#include "widgets/OrvTableDragSlots.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

TEST(OrvTableDragSlotsTest, EleventhDragRemovesTheFirstDragsNode) {
  OrvTableDragSlots slots(1234567890123ULL);
  std::vector<OrvTableDragSlots::Drag> drags;
  for (int i = 0; i < 25; ++i) drags.push_back(slots.NextDrag());

  EXPECT_EQ(drags[0].key, "__asyncdrag:1234567890123:0");
  EXPECT_EQ(drags[0].keyToRemove, "__asyncdrag:1234567890123:10");
  EXPECT_EQ(drags[19].key, "__asyncdrag:1234567890123:19");
  EXPECT_EQ(drags[20].key, drags[0].key);  // slots wrap at 20
  // Each of the last ten drags' nodes survives until ten later drags; the 11th removes the 1st's.
  for (int i = 10; i < 25; ++i) {
    EXPECT_EQ(drags[i].keyToRemove, drags[i - 10].key) << i;
    for (int j = i - 9; j < i; ++j) EXPECT_NE(drags[i].keyToRemove, drags[j].key) << i << " " << j;
  }
}

TEST(OrvTableDragSlotsTest, TablesWithDifferentIdsNeverShareKeys) {
  OrvTableDragSlots a(1), b(2);
  EXPECT_NE(a.NextDrag().key, b.NextDrag().key);
}

TEST(OrvTableDragSlotsTest, PendingDropIsTakenOnceAndAbandonedOnesExpire) {
  OrvTableDragSlots slots(7);
  slots.AddPendingDrop("k1", {"default/psets/", 3, true, 1'000});
  slots.AddPendingDrop("k2", {"default/cues/", -1, false, 50'000'000});

  OrvTableDragSlots::PendingDrop drop;
  ASSERT_TRUE(slots.TakePendingDrop("k1", &drop));
  EXPECT_EQ(drop.sourcePath, "default/psets/");
  EXPECT_EQ(drop.row, 3);
  EXPECT_TRUE(drop.reorder);
  EXPECT_FALSE(slots.TakePendingDrop("k1", &drop));

  slots.AddPendingDrop("k3", {"default/psets/", 0, false, 0});
  EXPECT_EQ(slots.ExpirePendingDrops(OrvTableDragSlots::kPendingDropExpiryMicros - 1), 0);
  EXPECT_EQ(slots.ExpirePendingDrops(OrvTableDragSlots::kPendingDropExpiryMicros), 1);  // k3 only
  EXPECT_EQ(slots.GetNumPendingDrops(), 1);
  EXPECT_EQ(slots.ExpirePendingDrops(50'000'000 + OrvTableDragSlots::kPendingDropExpiryMicros), 1);
  EXPECT_EQ(slots.GetNumPendingDrops(), 0);
}

}  // namespace
}  // namespace msgkit
