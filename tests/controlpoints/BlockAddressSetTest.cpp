// BlockAddressSetTest.cpp — block size, iteration order, byte form, merging, compaction and splitting.
#include "controlpoints/BlockAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using Addrs = std::vector<ControlPointAddress>;

// Checks a block of addresses given by two corners: its size, walking order, byte form, and how it
// combines with other blocks. The corners may run downwards, and that direction decides the order
// of iteration. MergeWith() joins two blocks only where one block can stand for both, and the
// compaction tests apply the same idea to whole queues. NewBlock makes the reference-held blocks
// those queues take, while the other tests build blocks directly.
BlockAddressSetRef NewBlock(const ControlPointAddress& c0, const ControlPointAddress& c1) {
  return BlockAddressSetRef(NewObject<BlockAddressSet>(c0, c1));
}

TEST(BlockAddressSetTest, HoldsOneAddressWhenTheCornersAreEqual) {
  const BlockAddressSet block(A(kInput, kLevel, 3), A(kInput, kLevel, 3));
  EXPECT_EQ(block.GetSize(), 1u);
  EXPECT_EQ(Addresses(block), (Addrs{A(kInput, kLevel, 3)}));
  // Equal corners are written once, so the leading count is 1 and a single address follows it.
  EXPECT_EQ(Flattened(block), (Bytes{1, 0, 0, 0, 0x13, 0x0e, 0x22, 0x83}));
}

TEST(BlockAddressSetTest, IteratesFromCornerZeroTowardsCornerOne) {
  // Both blocks hold the same eight addresses, so only the walking order can tell them apart.
  const BlockAddressSet up(A(kInput, kLevel, 0), A(kInput, kLevel, 7));
  const BlockAddressSet down(A(kInput, kLevel, 7), A(kInput, kLevel, 0));
  EXPECT_EQ(up.GetSize(), 8u);
  EXPECT_EQ(down.GetSize(), 8u);
  const Addrs upward = Addresses(up);
  ASSERT_EQ(upward.size(), 8u);
  EXPECT_EQ(upward.front(), A(kInput, kLevel, 0));
  EXPECT_EQ(upward.back(), A(kInput, kLevel, 7));
  EXPECT_EQ(Addresses(down).front(), A(kInput, kLevel, 7));

  // The last differing component runs fastest, each in its own direction.
  EXPECT_EQ(Addresses(BlockAddressSet(A(2, 5), A(0, 6))),
            (Addrs{A(2, 5), A(2, 6), A(1, 5), A(1, 6), A(0, 5), A(0, 6)}));
  // The middle component is 9 in both corners, so it stays fixed while the last component runs
  // fastest and the first slowest.
  EXPECT_EQ(Addresses(BlockAddressSet(A(0, 9, 0), A(1, 9, 1))),
            (Addrs{A(0, 9, 0), A(0, 9, 1), A(1, 9, 0), A(1, 9, 1)}));
}

TEST(BlockAddressSetTest, ClonesAnIteratorMidWay) {
  const BlockAddressSet block(A(0, 0), A(1, 1));
  AddressIteratorRef iterator;
  ASSERT_EQ(block.GetIterator(iterator), 0);
  (void)iterator->GetNextAddress();
  (void)iterator->GetNextAddress();
  // The walk goes (0,0), (0,1), (1,0), (1,1), and two are already taken. The clone keeps its own
  // position, so moving the original on to (1,0) does not make the clone skip it.
  AddressIteratorRef clone = iterator->Clone();
  ASSERT_TRUE(clone);
  EXPECT_EQ(*iterator->GetNextAddress(), A(1, 0));
  EXPECT_EQ(*clone->GetNextAddress(), A(1, 0));
  EXPECT_EQ(*clone->GetNextAddress(), A(1, 1));
  EXPECT_EQ(clone->GetNextAddress(), nullptr);
}

TEST(BlockAddressSetTest, CountsSizesInSixtyFourBits) {
  const BlockAddressSet huge(A(-32768, -32768), A(32767, 32767));
  // The block holds 65536 * 65536 = 4294967296 addresses, which wraps to 0 in 32 bits. A GetSize()
  // of 0 therefore does not prove a block empty; GetSize64() gives the true count.
  EXPECT_EQ(huge.GetSize(), 0u);
  EXPECT_EQ(huge.GetSize64(), 4294967296u);
  const BlockAddressSet wide(A(-32768), A(32767));
  EXPECT_EQ(wide.GetSize(), 65536u);
}

TEST(BlockAddressSetTest, FlattensOneOrTwoCorners) {
  EXPECT_EQ(Flattened(BlockAddressSet(A(), A(7))), (Bytes{2, 0, 0, 0, 0x10, 0x11, 0x87}));
  BlockAddressSet block(A(1), A(2));
  // The count comes first, low byte first, and the third address is surplus: the corners become 5
  // and 6, and the 7 stored as 0x87 is passed over.
  const Bytes three = {3, 0, 0, 0, 0x11, 0x85, 0x11, 0x86, 0x11, 0x87};
  ASSERT_EQ(block.Unflatten(three.data(), uint32_t(three.size())), 0);
  EXPECT_EQ(block.GetCorner0(), A(5));
  EXPECT_EQ(block.GetCorner1(), A(6));
  // With a count of 1 the single address becomes both corners, the reverse of how equal corners
  // are flattened.
  const Bytes one = {1, 0, 0, 0, 0x11, 0x89};
  ASSERT_EQ(block.Unflatten(one.data(), uint32_t(one.size())), 0);
  EXPECT_EQ(block.GetCorner1(), A(9));
  // A count of 0 is valid input and resets both corners to the address without components.
  const Bytes none = {0, 0, 0, 0};
  ASSERT_EQ(block.Unflatten(none.data(), uint32_t(none.size())), 0);
  EXPECT_EQ(block.GetCorner0(), A());
  EXPECT_EQ(block.GetCorner1(), A());

  BlockAddressSet kept(A(1), A(2));
  // The first address decodes to 5 and the failure comes at the second. Corner 0 must still be 1
  // afterwards, so nothing may be stored until both addresses are decoded.
  const Bytes bad = {2, 0, 0, 0, 0x11, 0x85, 0x31};
  EXPECT_EQ(kept.Unflatten(bad.data(), uint32_t(bad.size())), -1);
  EXPECT_EQ(kept.GetCorner0(), A(1));  // unchanged unless decoding succeeds
  EXPECT_EQ(kept.GetCorner1(), A(2));
}

TEST(BlockAddressSetTest, IntersectsAndExpands) {
  BlockAddressSet block(A(0), A(5));
  // The other block runs downwards from 9 to 3 but covers 3 to 9, which shares 3 to 5 with this
  // one. The result has its lower corner first, whichever way the inputs ran.
  ASSERT_EQ(block.IntersectWith(BlockAddressSet(A(9), A(3))), 0);
  EXPECT_EQ(block.GetCorner0(), A(3));
  EXPECT_EQ(block.GetCorner1(), A(5));
  BlockAddressSet apart(A(0), A(2));
  // Ranges that merely adjoin, 0 to 2 and 3 to 4, share no address, so they do not intersect, and
  // the failed call below leaves the block as it was.
  EXPECT_FALSE(apart.Intersects(BlockAddressSet(A(3), A(4))));
  EXPECT_EQ(apart.IntersectWith(BlockAddressSet(A(3), A(4))), -1);
  EXPECT_EQ(apart.GetCorner1(), A(2));
  BlockAddressSet grown(A(5, 1), A(3, 1));
  // Each component widens by itself: 3 to 5 grows to 3 to 8, and 1 grows to 0 to 1. The downward
  // first component comes out ascending.
  grown.ExpandToInclude(BlockAddressSet(A(8, 0), A(8, 0)));
  EXPECT_EQ(grown.GetCorner0(), A(3, 0));
  EXPECT_EQ(grown.GetCorner1(), A(8, 1));
}

// One call of MergeWith() and its outcome. For a refused merge, expected repeats the starting
// block, so each row also checks that a refusal changes nothing.
struct MergeRow {
  const char* name;
  BlockAddressSet block;
  BlockAddressSet other;
  // When set, the merged block must walk the same addresses in the same order as block followed by
  // other. That rules out an other that comes before, a repeated block, and two halves of a shared
  // range: (0,0), (0,1), (1,0) would become (0,0), (0,1), (0,2).
  bool orderedOnly;
  int32_t result;
  BlockAddressSet expected;
};

TEST(BlockAddressSetTest, MergesBlocksThatFillTheirBoundingBlock) {
  // A merge needs the addresses covered to equal the size of the bounding block. Adjoining gives 4
  // + 4 = 8 of 8, the gap 4 + 3 = 7 of 8, and overlapping 6 + 7 - 3 = 10 of 10, with the shared
  // addresses counted once. The corner case fills 5 of 9. In the last row the bounding block has
  // 2^32 addresses, a size that wraps to 0 in 32 bits.
  const MergeRow rows[] = {
      {"adjoining", {A(0, 0), A(0, 3)}, {A(0, 4), A(0, 7)}, false, 0, {A(0, 0), A(0, 7)}},
      {"gap", {A(0, 0), A(0, 3)}, {A(0, 5), A(0, 7)}, false, -1, {A(0, 0), A(0, 3)}},
      {"ordered, other after", {A(0, 0), A(0, 3)}, {A(0, 4), A(0, 7)}, true, 0, {A(0, 0), A(0, 7)}},
      {"ordered, other before", {A(0, 4), A(0, 7)}, {A(0, 0), A(0, 3)}, true, -1, {A(0, 4), A(0, 7)}},
      {"unordered, other before", {A(0, 4), A(0, 7)}, {A(0, 0), A(0, 3)}, false, 0, {A(0, 0), A(0, 7)}},
      {"overlapping", {A(0), A(5)}, {A(3), A(9)}, false, 0, {A(0), A(9)}},
      {"ordered, same block twice", {A(0), A(5)}, {A(0), A(5)}, true, -1, {A(0), A(5)}},
      {"ordered, shared range of several values", {A(0, 0), A(3, 1)}, {A(0, 2), A(3, 3)}, true, -1, {A(0, 0), A(3, 1)}},
      {"corner block leaves a hole", {A(0, 0), A(1, 1)}, {A(2, 2), A(2, 2)}, false, -1, {A(0, 0), A(1, 1)}},
      {"bounding block overflows", {A(-32768, -32768), A(-32768, 32767)}, {A(32767, -32768), A(32767, 32767)}, false, -1,
       {A(-32768, -32768), A(-32768, 32767)}},
  };
  for (const MergeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows are const and MergeWith() changes the block it is called on, so each row works on a
    // copy.
    BlockAddressSet block(row.block);
    EXPECT_EQ(block.MergeWith(row.other, row.orderedOnly), row.result);
    EXPECT_EQ(block.GetCorner0(), row.expected.GetCorner0());
    EXPECT_EQ(block.GetCorner1(), row.expected.GetCorner1());
  }
}

TEST(BlockAddressSetTest, CompactsBlocksAcrossTheirNeighbours) {
  Queue<BlockAddressSetRef> source;
  // Sorted by kind these come out as (i 0-1, j 0), (i 2, j 0-1), (i 0-1, j 1): no two
  // neighbours merge, yet all three fill one block.
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 0, 1), A(kInput, kLevel, 1, 1))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 2, 0), A(kInput, kLevel, 2, 1))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 0, 0), A(kInput, kLevel, 1, 0))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kMute, 0), A(kInput, kMute, 3))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kMute, 4), A(kInput, kMute, 9))), 0);
  Queue<BlockAddressSetRef> compacted;
  // The value comparison is never asked for without sameValueOnly.
  ASSERT_EQ(internal::CompactBlockQueue(source, compacted, false, false, nullptr), 0);
  // The three level blocks hold 2 addresses each and together fill the 3 by 2 block from (0,0) to
  // (2,1). The mute blocks join into 0 to 9, but cannot join the level block, whose addresses have
  // one component more.
  ASSERT_EQ(compacted.GetNumItems(), 2u);
  EXPECT_EQ(compacted[0]->GetCorner0(), A(kInput, kLevel, 0, 0));
  EXPECT_EQ(compacted[0]->GetCorner1(), A(kInput, kLevel, 2, 1));
  EXPECT_EQ(compacted[1]->GetCorner0(), A(kInput, kMute, 0));
  EXPECT_EQ(compacted[1]->GetCorner1(), A(kInput, kMute, 9));

  Queue<BlockAddressSetRef> empty, out;
  // An empty source counts as success and yields an empty result.
  EXPECT_EQ(internal::CompactBlockQueue(empty, out, false, false, nullptr), 0);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(BlockAddressSetTest, CompactsOnlyBlocksOfEqualValue) {
  // Stand-ins for values: the test's comparison reads the ints the tags point at.
  static const int one = 1, alsoOne = 1, two = 2;
  // These tags do not point at real ControlPointValue objects. That works only as long as
  // compaction hands them to the comparison and never reads through them itself.
  auto tag = [](const int& v) { return reinterpret_cast<const ControlPointValue*>(&v); };
  auto equalInts = [](const ControlPointValue* a, const ControlPointValue* b) {
    return *reinterpret_cast<const int*>(a) == *reinterpret_cast<const int*>(b);
  };
  Queue<BlockAddressSetRef> source;
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 0), A(kInput, kLevel, 3))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 4), A(kInput, kLevel, 5))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 6), A(kInput, kLevel, 7))), 0);
  source[0]->SetValueTag(tag(one));
  source[1]->SetValueTag(tag(alsoOne));  // another pointer, an equal value
  source[2]->SetValueTag(tag(two));
  Queue<BlockAddressSetRef> compacted;
  ASSERT_EQ(internal::CompactBlockQueue(source, compacted, true, false, equalInts), 0);
  // Levels 0 to 3 and 4 to 5 join because their ints are equal, though the pointers differ. Levels
  // 6 to 7 adjoin them too, but their value is 2, so they stay a block of their own.
  ASSERT_EQ(compacted.GetNumItems(), 2u);
  EXPECT_EQ(compacted[0]->GetCorner1(), A(kInput, kLevel, 5));
  EXPECT_EQ(compacted[1]->GetCorner0(), A(kInput, kLevel, 6));
}

TEST(BlockAddressSetTest, CompactsBlocksOfEqualControlPointValues) {
  const ControlPointValue half(0.5f), alsoHalf(0.5f), one(1.0f);
  Queue<BlockAddressSetRef> source;
  // The later range is queued first, so the merge into 0 to 5 cannot rely on the order in which
  // blocks arrive.
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 4), A(kInput, kLevel, 5))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 0), A(kInput, kLevel, 3))), 0);
  ASSERT_EQ(source.AppendItem(NewBlock(A(kInput, kLevel, 6), A(kInput, kLevel, 7))), 0);
  source[0]->SetValueTag(&alsoHalf);
  source[1]->SetValueTag(&half);
  source[2]->SetValueTag(&one);
  Queue<BlockAddressSetRef> compacted;
  // This overload takes no comparison: it tells by itself that half and alsoHalf, two separate
  // objects, are equal.
  ASSERT_EQ(CompactBlockQueue(source, compacted, true, true), 0);
  ASSERT_EQ(compacted.GetNumItems(), 2u);
  EXPECT_EQ(compacted[0]->GetCorner0(), A(kInput, kLevel, 0));
  EXPECT_EQ(compacted[0]->GetCorner1(), A(kInput, kLevel, 5));
  // The tag comes back as the very pointer that was set, not as a copy of the value, so the value
  // has to outlive the blocks that refer to it.
  EXPECT_EQ(compacted[1]->GetValueTag(), &one);
}

TEST(BlockAddressSetTest, SplitsABlockByNamePrefix) {
  Queue<BlockAddressSet> out;
  ASSERT_EQ(out.AppendItem(BlockAddressSet(A(99), A(99))), 0);  // replaced
  ASSERT_EQ(SplitBlockByNamePrefix(BlockAddressSet(A(kInput, kLevel, 0), A(kInput, kMute, 7)), out), 0);
  ASSERT_EQ(out.GetNumItems(), 4u);
  // The expected blocks follow the order of the kinds from corner to corner, and each keeps the
  // full range 0 to 7 of the last component.
  const int16_t kinds[] = {kLevel, kTrim, kSolo, kMute};
  for (uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out[k].GetCorner0(), A(kInput, kinds[k], 0));
    EXPECT_EQ(out[k].GetCorner1(), A(kInput, kinds[k], 7));
  }
  // The queue still holds the four blocks from above. A block of several kinds replaced the
  // queue's contents, while one of a single kind is added to them, so the count becomes 5.
  ASSERT_EQ(SplitBlockByNamePrefix(BlockAddressSet(A(kInput, kLevel, 0), A(kInput, kLevel, 7)), out), 0);
  ASSERT_EQ(out.GetNumItems(), 5u);  // one copy appended
  EXPECT_EQ(out[4].GetCorner1(), A(kInput, kLevel, 7));
  EXPECT_EQ(SplitBlockByNamePrefix(BlockAddressSet(A(kInput, kLevel, 0), A(kInput, 0, 7)), out), -1);
}

TEST(BlockAddressSetTest, ClearsCornersButKeepsFlagsAndTag) {
  ControlPointAddress c0(3), c1(4);
  c0.SetFlag(1);
  c1.SetFlag(2);
  // Only the address of this int matters; the test compares the tag with null and never reads
  // through it.
  static const int value = 0;
  BlockAddressSet block(c0, c1);
  block.SetValueTag(reinterpret_cast<const ControlPointValue*>(&value));
  block.Clear();
  EXPECT_EQ(block.GetCorner0(), A());
  // The corner equals A() although its flag is still 1, so comparing addresses ignores flags and
  // they need a check of their own.
  EXPECT_EQ(block.GetCorner0().GetFlag(), 1);
  EXPECT_EQ(block.GetCorner1().GetFlag(), 2);
  EXPECT_NE(block.GetValueTag(), nullptr);
  const BlockAddressSet copy(block);
  EXPECT_EQ(copy.GetValueTag(), nullptr);  // the copy constructor leaves the tag out
  BlockAddressSet assigned;
  assigned = block;
  // Assignment does carry the tag over, unlike the copy constructor, so swapping one for the other
  // in calling code changes whether the tag survives.
  EXPECT_EQ(assigned.GetValueTag(), block.GetValueTag());
}

TEST(BlockAddressSetTest, PrintsBothCorners) {
  const BlockAddressSet block(A(1), A(2));
  ::testing::internal::CaptureStdout();
  block.PrintToStream();
  // Ends the capture before the checks, so that their own failure messages reach the real output.
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(out.rfind("BlockAddressSet:  corner[0] is: CPA ", 0), 0u);
  EXPECT_NE(out.find(": 1\n                  corner[1] is: CPA "), std::string::npos);
}

}  // namespace
}  // namespace msgkit
