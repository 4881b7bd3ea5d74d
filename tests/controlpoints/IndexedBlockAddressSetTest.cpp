// IndexedBlockAddressSetTest.cpp — address patterns: text, size, iteration, byte form, matching and algebra.
#include "controlpoints/IndexedBlockAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Addresses;
using testkit::Bytes;
using testkit::Flattened;
using testkit::LogCapture;
using testkit::WithFrameTranslator;
using Addrs = std::vector<ControlPointAddress>;

// Checks an address pattern as a value: its text and byte forms, its size, the addresses it
// yields, and how it matches, orders and combines with others. A pattern is a list of components,
// each a list of index ranges, and the addresses it names are the product of those components. A
// component with no ranges is a wildcard, which names no concrete address but can match when the
// caller allows it. Parse reads one-based text while A builds zero-based addresses, so "Input 1"
// in a pattern is A(kInput, 0) in an expectation.
class IndexedBlockAddressSetTest : public WithFrameTranslator {
 protected:
  static IndexedBlockAddressSet Parse(const char* text) {
    IndexedBlockAddressSet set;
    EXPECT_EQ(set.SetFromString(text, true), 0);
    return set;
  }
  static std::string Text(const IndexedBlockAddressSet& set) { return set.ToString(true, true).Cstr(); }
};

TEST_F(IndexedBlockAddressSetTest, ParsesAndPrintsPatterns) {
  const IndexedBlockAddressSet set = Parse("Input 1-8,12 Level");
  ASSERT_EQ(set.GetNumComponents(), 3u);
  EXPECT_EQ(Text(set), "Input 1-8,12 Level");
  // The last flag only picks the base for printing; the set itself holds 0-7,11.
  EXPECT_STREQ(set.ToString(true, false).Cstr(), "Input 0-7,11 Level");
  EXPECT_EQ(Text(Parse("  Aux   *  Mute ")), "Aux * Mute");
  EXPECT_EQ(Parse("1 2 3 4 5 6 7 8 9").GetNumComponents(), 8u);  // the ninth token is ignored
}

TEST_F(IndexedBlockAddressSetTest, TreatsAStarAsAWildcard) {
  const IndexedBlockAddressSet star = Parse("*");
  ASSERT_EQ(star.GetNumComponents(), 1u);
  EXPECT_TRUE(star.IsBlockEmpty(0));
  // There is no component 1, and a missing component does not count as an empty one.
  EXPECT_FALSE(star.IsBlockEmpty(1));
  EXPECT_EQ(star.GetNumWildcardComponents(), 1u);
  // A size of 0 does not mean the pattern is useless: it can still match addresses, but there is
  // nothing definite to iterate.
  EXPECT_EQ(star.GetSize(), 0u);
  EXPECT_TRUE(Addresses(star).empty());
  EXPECT_STREQ(star.ToString(true, true).Cstr(), "*");
  // With the first flag off, a wildcard leaves no mark in the text, so that form cannot be parsed
  // back to the same set.
  EXPECT_STREQ(star.ToString(false, true).Cstr(), "");
  EXPECT_EQ(IndexedBlockAddressSet().GetSize(), 0u);
}

TEST_F(IndexedBlockAddressSetTest, NamesNothingWithANoneComponent) {
  const IndexedBlockAddressSet none = Parse("Input None Level");
  EXPECT_EQ(Text(none), "Input None Level");
  EXPECT_EQ(none.GetSize(), 0u);
  EXPECT_TRUE(Addresses(none).empty());  // never the address Input 32766 Level
  // The none index does not match even itself: an address that carries it is refused although
  // wildcards are allowed.
  EXPECT_FALSE(none.Contains(A(kInput, kIndexNone, kLevel), true));
  Queue<BlockAddressSet> blocks;
  ASSERT_EQ(none.GetBlockAddressSets(blocks), 0);
  EXPECT_TRUE(blocks.IsEmpty());
}

TEST_F(IndexedBlockAddressSetTest, IteratesLastComponentFastest) {
  // Four indexes times two names make 8.
  EXPECT_EQ(Parse("Input 1-4 Level,Mute").GetSize(), 8u);
  EXPECT_EQ(Addresses(Parse("Input 1-2 Level,Mute")),
            (Addrs{A(kInput, 0, kLevel), A(kInput, 0, kMute), A(kInput, 1, kLevel), A(kInput, 1, kMute)}));
  // Ranges in list order, as given.
  EXPECT_EQ(Addresses(Parse("Input 6,1-2")), (Addrs{A(kInput, 5), A(kInput, 0), A(kInput, 1)}));
}

TEST_F(IndexedBlockAddressSetTest, IteratesRangesEndingAt32767) {
  IndexedBlockAddressSet set;
  // 32767 is the largest int16_t, so a 16-bit counter cannot step past it to see that the range is
  // done. The walk must still end there and go on to the 3.
  ASSERT_EQ(set.SetFromString("32766-32767,3 0-1", false), 0);
  EXPECT_EQ(Addresses(set), (Addrs{A(32766, 0), A(32766, 1), A(32767, 0), A(32767, 1), A(3, 0), A(3, 1)}));
}

TEST_F(IndexedBlockAddressSetTest, YieldsNothingFromRangesThatHoldNoValue) {
  // A component whose only packed range has last < first.
  const Bytes bytes = {2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0, 4, 0, 0, 0, 5, 0, 3, 0};
  IndexedBlockAddressSet set;
  // A component with no ranges is a wildcard, so dropping this lone range would turn a component
  // that names nothing into one that can match everything.
  ASSERT_EQ(set.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  EXPECT_EQ(set.GetSize(), 0u);
  EXPECT_TRUE(Addresses(set).empty());
  // Such ranges are dropped as read where others remain.
  const Bytes mixed = {1, 0, 0, 0, 12, 0, 0, 0, 5, 0, 3, 0, 7, 0, 7, 0, 9, 0, 1, 0};
  ASSERT_EQ(set.Unflatten(mixed.data(), uint32_t(mixed.size())), 0);
  // Of three ranges read, only 7-7 is left.
  EXPECT_EQ(set.GetComponents()[0].GetNumRanges(), 1u);
  EXPECT_EQ(set.GetSize(), 1u);
  EXPECT_EQ(Addresses(set), (Addrs{A(7)}));
  // Held directly, they are stepped over.
  IndexedBlockAddressSet direct;
  // Components filled in through GetComponents skip the filtering that Unflatten does, so the
  // iterator has to cope with empty ranges by itself.
  ASSERT_EQ(direct.GetComponents().AppendItem(IndexRangeSet()), 0);
  IndexRange empty;
  // The packed form keeps the last index in the high half and the first in the low half: first 5,
  // last 3, thus no value.
  empty.SetFromPacked(0x00030005);
  ASSERT_EQ(direct.GetComponents()[0].AppendRange(empty), 0);
  ASSERT_EQ(direct.GetComponents()[0].AppendRange(IndexRange(7, 8)), 0);
  // An empty range on each side of 7-8 checks that the walk steps over one both before the first
  // address and after the last.
  ASSERT_EQ(direct.GetComponents()[0].AppendRange(empty), 0);
  EXPECT_EQ(Addresses(direct), (Addrs{A(7), A(8)}));
}

TEST_F(IndexedBlockAddressSetTest, LogsASizeThatOverflows) {
  IndexedBlockAddressSet set;
  // 2048 × 2048 × 2048 is 2^33, too large for a 32-bit size.
  ASSERT_EQ(set.SetFromString("0-2047 0-2047 0-2047", false), 0);
  LogCapture log;
  EXPECT_EQ(set.GetSize(), 0u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "IndexedBlockAddressSet::GetSize():  multiplication overflow error!");
  AddressIteratorRef iterator;
  // GetSize gives 0 both for a set that names nothing and for one that overflows, so the refusal
  // here is what tells a caller the two apart.
  EXPECT_EQ(set.GetIterator(iterator), -1);  // never walked, though its size reads 0
}

TEST_F(IndexedBlockAddressSetTest, ReadsTheFirstAddressTheIteratorWouldYield) {
  // The first address and the size are read off the pattern without walking it, so each
  // row's literal is also checked against what the iterator yields first.
  struct Row {
    const char* name;
    const char* pattern;
    uint64_t size;
    ControlPointAddress first;
  };
  // A wildcard must win over overflow: five components of 30,000 already pass 64 bits, yet the
  // wildcard after them makes the size 0. The first address follows list order, so "6,1-2" starts
  // at index 5. "1-2048 1-2048" has a valid size but gives no first address, in step with the
  // iterator that refuses to walk it.
  const Row rows[] = {
      {"OneAddress", "Input 3 Level", 1, A(kInput, 2, kLevel)},
      {"RangesInListOrder", "Input 6,1-2 Level,Mute", 6, A(kInput, 5, kLevel)},
      {"WildcardNamesNothing", "Input * Level", 0, A()},
      {"WildcardAfterAHugeProductStillNothing", "1-30000 1-30000 1-30000 1-30000 1-30000 *", 0, A()},
      {"NoneNamesNothing", "Input None Level", 0, A()},
      {"NoComponents", "", 0, A()},
      {"TooLargeToWalk", "1-2048 1-2048", 4194304, A()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IndexedBlockAddressSet set;
    ASSERT_EQ(set.SetFromString(row.pattern, true), 0);
    EXPECT_EQ(set.GetSize64(), row.size);
    LogCapture log;  // the set too large to walk is refused, logged
    EXPECT_EQ(set.GetFirstAddress(), row.first);
    const std::vector<ControlPointAddress> walked = Addresses(set);
    // Rows that yield nothing have no front to compare, so for them the literal above is the only
    // check.
    if (!walked.empty()) EXPECT_EQ(walked.front(), row.first);
  }
  // A product past 64 bits saturates.
  EXPECT_EQ(Parse("1-30000 1-30000 1-30000 1-30000 1-30000").GetSize64(), UINT64_MAX);
  // A component of only empty ranges, held directly, names nothing.
  IndexedBlockAddressSet direct;
  ASSERT_EQ(direct.GetComponents().AppendItem(IndexRangeSet(int16_t(4))), 0);
  ASSERT_EQ(direct.GetComponents().AppendItem(IndexRangeSet()), 0);
  IndexRange empty;
  empty.SetFromPacked(0x00030005);
  ASSERT_EQ(direct.GetComponents()[1].AppendRange(empty), 0);
  // The leading 4 is usable, but one component without values empties the whole product.
  EXPECT_EQ(direct.GetFirstAddress(), A());
  ASSERT_EQ(direct.GetComponents()[1].AppendRange(IndexRange(7, 8)), 0);
  // The first range of the second component is still the empty one, so the first value comes from
  // the range after it.
  EXPECT_EQ(direct.GetFirstAddress(), A(4, 7));
}

TEST_F(IndexedBlockAddressSetTest, FlattensOneRecordPerComponent) {
  IndexedBlockAddressSet set;
  ASSERT_EQ(set.SetFromString("0-3 *", false), 0);
  const Bytes expected = {2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
  // Four bytes for the count, 4 + 4 for the component with one range, and 4 for the wildcard,
  // which is only a length of zero.
  EXPECT_EQ(set.FlattenedSize(), 16u);
  EXPECT_EQ(Flattened(set), expected);
  IndexedBlockAddressSet back;
  ASSERT_EQ(back.Unflatten(expected.data(), uint32_t(expected.size())), 0);
  EXPECT_EQ(back, set);
  // The position is added in for each component, so the trailing wildcard still changes the hash
  // although it has no ranges to contribute.
  EXPECT_EQ(set.HashCode(), 0x00030000u + 1u);  // (0 + [0,3] packed) + (1 + 0)
}

struct BadIndexedBlockRow {
  const char* name;
  Bytes bytes;
};

TEST_F(IndexedBlockAddressSetTest, RefusesMalformedBytes) {
  // The rules broken here: a component's length is a multiple of four, lies within the buffer and
  // is itself there in full, and a set has at most eight components.
  const BadIndexedBlockRow rows[] = {
      {"length not a multiple of 4", {1, 0, 0, 0, 6, 0, 0, 0, 1, 0, 2, 0, 3, 0}},
      {"length past the end", {1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 2, 0}},
      {"length word cut short", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"more than eight components", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"count claims far more than the bytes", {0xff, 0xff, 0xff, 0xff}},
  };
  for (const BadIndexedBlockRow& row : rows) {
    SCOPED_TRACE(row.name);
    IndexedBlockAddressSet set;
    EXPECT_EQ(set.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), -1);
  }
  // Starts with two components so that the count of 0 below proves they were cleared. Input too
  // short to hold a count reads as an empty set and succeeds, unlike the rows above.
  IndexedBlockAddressSet set = Parse("Input 1");
  const uint8_t three[] = {1, 0, 0};
  EXPECT_EQ(set.Unflatten(three, 3), 0);
  EXPECT_EQ(set.GetNumComponents(), 0u);
}

TEST_F(IndexedBlockAddressSetTest, BuildsFromAddressesAndBlocks) {
  EXPECT_EQ(IndexedBlockAddressSet(A()).GetNumComponents(), 0u);
  const IndexedBlockAddressSet fromAddress(A(kInput, 0, 5));
  EXPECT_STREQ(fromAddress.ToString(true, false).Cstr(), "Input 0 5");
  const IndexedBlockAddressSet fromBlock(BlockAddressSet(A(kInput, 1), A(kInput, 4, kLevel)));
  ASSERT_EQ(fromBlock.GetNumComponents(), 3u);
  EXPECT_EQ(fromBlock.GetComponents()[1].GetRanges()[0], IndexRange(1, 4));
  // The first corner has no third component, which reads as 0, so the range runs between kLevel
  // and 0.
  EXPECT_EQ(fromBlock.GetComponents()[2].GetRanges()[0], IndexRange(kLevel, 0));
}

TEST_F(IndexedBlockAddressSetTest, CutsItselfIntoBlocks) {
  Queue<BlockAddressSet> blocks;
  // Two index ranges times two names give four blocks, with the last component changing fastest. A
  // block is one range per component, so 1-2 stays whole while 5 needs blocks of its own.
  ASSERT_EQ(Parse("Input 1-2,5 Level,Mute").GetBlockAddressSets(blocks), 0);
  ASSERT_EQ(blocks.GetNumItems(), 4u);
  EXPECT_EQ(blocks[0].GetCorner0(), A(kInput, 0, kLevel));
  EXPECT_EQ(blocks[0].GetCorner1(), A(kInput, 1, kLevel));
  EXPECT_EQ(blocks[1].GetCorner1(), A(kInput, 1, kMute));
  EXPECT_EQ(blocks[2].GetCorner0(), A(kInput, 4, kLevel));
  EXPECT_EQ(blocks[3].GetCorner0(), A(kInput, 4, kMute));
  Queue<BlockAddressSet> none;
  // A wildcard has no corners to give, so the result is success with no blocks, not an error.
  ASSERT_EQ(Parse("Input * Level").GetBlockAddressSets(none), 0);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(IndexedBlockAddressSetTest, RefusesToCutIntoMillionsOfBlocks) {
  // 2000 × 2000 one-index ranges: four million blocks from a few kilobytes of text.
  IndexedBlockAddressSet set;
  String many;
  // The repeated zeros are not merged, so each stays a range of its own and multiplies the number
  // of blocks.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(many.AppendChars(i == 0 ? "0" : ",0"), 0);
  ASSERT_EQ(set.SetFromString(String(many) + " " + many, false), 0);
  LogCapture log;
  Queue<BlockAddressSet> blocks;
  EXPECT_EQ(set.GetBlockAddressSets(blocks), -1);
  EXPECT_TRUE(blocks.IsEmpty());
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(IndexedBlockAddressSetTest, MatchesAddressesAndPatterns) {
  const IndexedBlockAddressSet pattern = Parse("Input 1-4 Level");
  EXPECT_TRUE(pattern.Contains(A(kInput, 2, kLevel), false));
  EXPECT_TRUE(pattern.Contains(A(kInput, 2, kLevel, 9), false));  // later components unchecked
  // Index 4 is the one-based 5, just past 1-4.
  EXPECT_FALSE(pattern.Contains(A(kInput, 4, kLevel), false));
  EXPECT_TRUE(Parse("Input * Level").Contains(A(kInput, 40, kLevel), true));
  // With the flag off a wildcard matches nothing, so the same address is refused.
  EXPECT_FALSE(Parse("Input * Level").Contains(A(kInput, 40, kLevel), false));

  Queue<IndexedBlockAddressSet> patterns;
  ASSERT_EQ(patterns.AppendItem(Parse("Aux * Mute")), 0);
  ASSERT_EQ(patterns.AppendItem(Parse("Input 1-4")), 0);
  // One matching pattern in the queue is enough, and wildcards count here without a flag: Aux 30
  // matches "Aux * Mute".
  EXPECT_TRUE(IndexedBlockAddressSet::IsAddressMatched(A(kAux, 30, kMute), patterns));
  EXPECT_TRUE(IndexedBlockAddressSet::IsAddressMatched(A(kInput, 3, kPan), patterns));
  EXPECT_FALSE(IndexedBlockAddressSet::IsAddressMatched(A(kInput, 4, kPan), patterns));

  EXPECT_TRUE(Parse("Input 2-3 Level").IsMatchedBy(patterns, true));
  // With true, a pattern must cover the whole set. Here 4-6 shares only 4 with 1-4, which is
  // enough for the looser test below.
  EXPECT_FALSE(Parse("Input 4-6 Level").IsMatchedBy(patterns, true));
  EXPECT_TRUE(Parse("Input 4-6 Level").IsMatchedBy(patterns, false));  // intersects 1-4
  Queue<IndexedBlockAddressSet> anything;
  // A pattern without components sets no condition, so it matches whatever it is compared with.
  ASSERT_EQ(anything.AppendItem(IndexedBlockAddressSet()), 0);
  EXPECT_TRUE(Parse("Output 9 Mute").IsMatchedBy(anything, true));
}

TEST_F(IndexedBlockAddressSetTest, OrdersBySmallestStarts) {
  EXPECT_TRUE(Parse("Input 1").IsLessThan(Parse("Input 2"), true));
  // The flag gives the direction: with false the larger start sorts first.
  EXPECT_TRUE(Parse("Input 2").IsLessThan(Parse("Input 1"), false));
  // Equal patterns are not less than each other, which sorting relies on.
  EXPECT_FALSE(Parse("Input 2").IsLessThan(Parse("Input 2"), true));
  EXPECT_TRUE(Parse("Input 2").IsLessThan(Parse("Input"), true));  // a missing set sorts as 32767
}

TEST_F(IndexedBlockAddressSetTest, ComputesComponentWiseAlgebra) {
  IndexedBlockAddressSet difference = Parse("Input 1-4 Level");
  // The sets differ in one component only, so cutting 2 out of 1-4 there gives the exact
  // difference.
  ASSERT_EQ(difference.Subtract(Parse("Input 2 Level")), 0);
  EXPECT_EQ(Text(difference), "Input 1,3-4 Level");

  IndexedBlockAddressSet wild = Parse("Input * Level");
  // With the flag on, a wildcard on either side yields to the other's component: * takes 3-5, and
  // Level survives the other set's *.
  ASSERT_EQ(wild.IntersectWith(Parse("Input 3-5 *"), true), 0);
  EXPECT_EQ(Text(wild), "Input 3-5 Level");
  IndexedBlockAddressSet plain = Parse("Input 1-4 Level");
  ASSERT_EQ(plain.IntersectWith(Parse("Input 3-9 Level"), false), 0);
  EXPECT_EQ(Text(plain), "Input 3-4 Level");

  IndexedBlockAddressSet united = Parse("Input 1-2 Level");
  // Each component is united on its own, and the fourth, which only the other set has, is taken
  // over. The result can therefore name more than the two sets did together.
  ASSERT_EQ(united.UnionWith(Parse("Input 3 Level 5")), 0);
  EXPECT_EQ(Text(united), "Input 1-3 Level 5");
  IndexedBlockAddressSet fromNothing;
  ASSERT_EQ(fromNothing.UnionWith(Parse("Aux 2")), 0);
  EXPECT_EQ(Text(fromNothing), "Aux 2");
}

TEST_F(IndexedBlockAddressSetTest, FoldsNeighbouringIndexComponents) {
  IndexedBlockAddressSet set = Parse("Input 1-2 3 Level");
  // Two components become one, so the folded pattern names addresses of three components where it
  // named four before.
  ASSERT_EQ(set.FoldAdjacentIndexComponents(false), 0);
  EXPECT_EQ(Text(set), "Input 1-3 Level");
  IndexedBlockAddressSet wild = Parse("Input 1 * 3");
  ASSERT_EQ(wild.FoldAdjacentIndexComponents(false), 0);
  EXPECT_EQ(Text(wild), "Input 1 * 3");  // the wildcard breaks the run
  // With true the wildcard no longer ends the run: it is dropped, and the 1 and 3 around it join.
  ASSERT_EQ(wild.FoldAdjacentIndexComponents(true), 0);
  EXPECT_EQ(Text(wild), "Input 1,3");
}

TEST_F(IndexedBlockAddressSetTest, AbsorbsOnlyExactly) {
  IndexedBlockAddressSet set = Parse("Input 1-3 Level");
  // Index 3 is the one-based 4. Only the index component has to grow, so the result names exactly
  // one address more.
  ASSERT_EQ(set.AbsorbAddress(A(kInput, 3, kLevel)), 0);
  EXPECT_EQ(Text(set), "Input 1-4 Level");
  // Adding Mute to the names would bring in all four inputs with Mute instead of this one, so the
  // call fails and leaves the set as it was.
  EXPECT_EQ(set.AbsorbAddress(A(kInput, 4, kMute)), -1);
  EXPECT_EQ(Text(set), "Input 1-4 Level");
  IndexedBlockAddressSet pair = Parse("Input 1 Level 1");
  EXPECT_EQ(pair.AbsorbAddress(A(kInput, 1, kLevel, 1)), -1);  // 1-2 × 1-2 would hold 4
  // Only the last component differs, so 1 and 2 join there without naming anything extra.
  ASSERT_EQ(pair.AbsorbSet(Parse("Input 1 Level 2")), 0);
  EXPECT_EQ(Text(pair), "Input 1 Level 1-2");
  EXPECT_EQ(pair.AbsorbSet(Parse("Input 1 Level")), -1);  // component counts differ
  IndexedBlockAddressSet shorter = Parse("Input 1");
  ASSERT_EQ(shorter.AbsorbAddress(A(kInput, 0, 5)), 0);  // padded with {0}: Input 1 1 and Input 1 6
  EXPECT_EQ(Text(shorter), "Input 1 1,6");
}

}  // namespace
}  // namespace msgkit
