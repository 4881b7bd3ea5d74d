// IndexRangeSetTest.cpp — index ranges and range sets: text, Message and packed forms, and set algebra.
#include "controlpoints/IndexRangeSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace msgkit {
namespace {

using testkit::FrameTranslatorScope;
using RangeList = std::vector<std::pair<int, int>>;

// Builds a set exactly as listed: order, overlaps and duplicates stay, since AppendRange does not
// merge. IndexRange orders its two ends, so a range with last below first cannot be made this way;
// tests that need one read packed bytes instead. The int values are narrowed and must fit in
// int16_t.
IndexRangeSet SetOfRanges(const RangeList& ranges) {
  IndexRangeSet set;
  for (const auto& [first, last] : ranges) EXPECT_EQ(set.AppendRange(IndexRange(int16_t(first), int16_t(last))), 0);
  return set;
}

// Copies the ranges in stored order, so comparing two lists checks the order and the splitting of
// the ranges and not just which indices they hold.
RangeList RangesOf(const IndexRangeSet& set) {
  RangeList out;
  for (uint32_t i = 0; i < set.GetNumRanges(); ++i) out.emplace_back(set.GetRanges()[i].GetFirst(), set.GetRanges()[i].GetLast());
  return out;
}

// The None set holds one special range and differs from the empty set, which holds no range: the
// first prints as "None", the second as "*" or "".
const RangeList kNoneRanges = {{kIndexNone, kIndexNone}};

TEST(IndexRangeSetTest, UnpacksAndCountsRanges) {
  IndexRange range;
  // The low half of the word is the first index and the high half the last, so 0x00070002 gives 2
  // to 7, which is 7 - 2 + 1 = 6 indices.
  range.SetFromPacked(0x00070002);
  EXPECT_EQ(range.GetFirst(), 2);
  EXPECT_EQ(range.GetLast(), 7);
  EXPECT_EQ(range.GetNumIndices(), 6);
  range.SetFromPacked(0x7FFE7FFE);
  EXPECT_TRUE(range.IsNone());
  range.SetFromPacked(0xFF8EFFA2);  // halves are sign-extended: -94 … -114, kept unordered
  EXPECT_EQ(range.GetFirst(), -94);
  EXPECT_EQ(range.GetLast(), -114);
  // The plain formula would give -114 + 94 + 1 = -19; a range whose last lies below its first
  // counts as empty instead.
  EXPECT_EQ(range.GetNumIndices(), 0);
  EXPECT_EQ(IndexRange(7, 2).GetFirst(), 2);  // built ranges are ordered
  // -114 is 0xFF8E in 16 bits and stays in the low half. Its sign bits must not spill into the
  // high half, which holds the 3.
  EXPECT_EQ(IndexRange(-114, 3).GetPacked(), 0x0003FF8Eu);
}

TEST(IndexRangeSetTest, TellsRangeContainment) {
  const IndexRange r(2, 7), none = IndexRange::None();
  EXPECT_TRUE(r.ContainsRange(IndexRange(3, 5)));
  EXPECT_TRUE(r.ContainsRange(IndexRange(2, 7)));
  EXPECT_FALSE(r.ContainsRange(IndexRange(1, 3)));
  EXPECT_FALSE(r.ContainsRange(IndexRange(6, 8)));
  // None counts as contained in an ordinary range and in itself, but contains no ordinary range.
  EXPECT_TRUE(r.ContainsRange(none));
  EXPECT_TRUE(none.ContainsRange(none));
  // The constructor swaps the ends, giving 32765 to 32766. That is an ordinary range which merely
  // reaches the value None uses.
  EXPECT_FALSE(none.ContainsRange(IndexRange(32766, 32766 - 1)));
  EXPECT_FALSE(none.ContainsRange(r));
}

TEST(IndexRangeSetTest, OrdersRangesEitherWay) {
  // True asks for ascending order, by first index and then by last; false reverses both keys.
  EXPECT_TRUE(IndexRange(1, 9).IsLessThan(IndexRange(2, 3), true));
  EXPECT_TRUE(IndexRange(2, 3).IsLessThan(IndexRange(2, 5), true));
  EXPECT_FALSE(IndexRange(2, 3).IsLessThan(IndexRange(1, 9), true));
  EXPECT_TRUE(IndexRange(2, 3).IsLessThan(IndexRange(1, 9), false));
  EXPECT_TRUE(IndexRange(2, 5).IsLessThan(IndexRange(2, 3), false));
  // Equal ranges are not less than each other in either direction, as a sort comparison requires.
  EXPECT_FALSE(IndexRange(2, 5).IsLessThan(IndexRange(2, 5), true));
  EXPECT_FALSE(IndexRange(2, 5).IsLessThan(IndexRange(2, 5), false));
}

TEST(IndexRangeSetTest, MergesOverlappingOrAdjoiningRanges) {
  IndexRange r(1, 3);
  // 4 follows directly after 3, so the ranges join even though they share no index.
  EXPECT_EQ(r.MergeWith(IndexRange(4, 6)), 0);
  EXPECT_EQ(r, IndexRange(1, 6));
  IndexRange s(1, 3);
  // Index 4 would be missing between them, so the merge is refused and the range stays as it was.
  EXPECT_EQ(s.MergeWith(IndexRange(5, 6)), -1);
  EXPECT_EQ(s, IndexRange(1, 3));
  EXPECT_TRUE(IndexRange(1, 5).Overlaps(IndexRange(5, 9)));
  EXPECT_TRUE(IndexRange(1, 9).Overlaps(IndexRange(4, 5)));
  // Overlapping needs a shared index, which makes it stricter than merging: adjoining ranges merge
  // but do not overlap.
  EXPECT_FALSE(IndexRange(1, 3).Overlaps(IndexRange(4, 5)));
  EXPECT_FALSE(IndexRange::None().Overlaps(IndexRange::None()));
}

TEST(IndexRangeSetTest, WalksRangesEndingAt32767) {
  // 32767 is the largest int16_t, so a loop that counts in that type until it passes the last
  // index would never end. The walks below must stop on reaching the end and not after it.
  const IndexRange top(32765, 32767);
  Queue<int16_t> values;
  ASSERT_EQ(top.AppendIndices(values), 0);
  ASSERT_EQ(values.GetNumItems(), 3u);
  EXPECT_EQ(values[2], 32767);
  Hashtable<int16_t, bool> table;
  ASSERT_EQ(top.PutIndices(table, true), 0);
  EXPECT_EQ(table.GetNumItems(), 3u);
  Queue<int16_t> sorted;
  // The second range gives 8 values and the first repeats 32767, so 9 items come back, sorted and
  // with the duplicate kept.
  ASSERT_EQ(SetOfRanges({{32767, 32767}, {32760, 32767}}).GetIndexQueue(sorted), 0);
  EXPECT_EQ(sorted.GetNumItems(), 9u);
  EXPECT_EQ(sorted[8], 32767);
  IndexRangeSet rebuilt;
  // Going back to ranges drops the duplicate 32767 and must again avoid stepping past the largest
  // value.
  ASSERT_EQ(rebuilt.SetFromIndexQueue(sorted), 0);
  EXPECT_EQ(RangesOf(rebuilt), (RangeList{{32760, 32767}}));
}

TEST(IndexRangeSetTest, PrintsOneIndexOrCode) {
  {
    FrameTranslatorScope frame;
    EXPECT_STREQ(IndexToString(4, false).Cstr(), "4");
    EXPECT_STREQ(IndexToString(4, true).Cstr(), "5");
    // The one-based flag shifts plain indices only; a code is looked up by name and printed
    // unshifted.
    EXPECT_STREQ(IndexToString(component::kInput, true).Cstr(), "Input");
    EXPECT_STREQ(IndexToString(-100, false).Cstr(), "Unknown");  // a code without a name
  }
  // The translator scope has closed, so even kInput has no name to print.
  EXPECT_STREQ(IndexToString(-100, false).Cstr(), "???");
  EXPECT_STREQ(IndexToString(component::kInput, false).Cstr(), "???");
  // The added 1 must not wrap around to a negative number at the top of the int16_t range.
  EXPECT_STREQ(IndexToString(32767, true).Cstr(), "32768");
}

struct RangeTextRow {
  const char* name;
  const char* text;
  bool oneBased;
  // Expected ranges as stored: zero-based whatever the text's base, in text order and not merged.
  RangeList ranges;
};

TEST(IndexRangeSetTest, ParsesTheTextForm) {
  // For "1-5,7" read as one-based, each number drops by 1, giving 0 to 4 and 6. In "-5" the dash
  // is taken as the range sign: the empty part before it yields -1 and the part after it 5.
  const RangeTextRow rows[] = {
      {"ranges and singles one-based", "1-5,7", true, {{0, 4}, {6, 6}}},
      {"reversed range", "5-1", true, {{0, 4}}},
      {"NONE", "NONE", false, kNoneRanges},
      {"None", "None", true, kNoneRanges},
      {"none", "none", false, kNoneRanges},
      {"star", "*", false, {}},
      {"empty text", "", false, {}},
      {"empty tokens skipped", ",,3,,", false, {{3, 3}}},
      {"name with a tail", "Inputs", false, {{component::kInput, component::kInput}}},
      {"neither name nor number", "klm", false, {{-1, -1}}},
      // Dropping letters from the end reaches "x", the name X.
      {"word whose first letter is a name", "xyz", false, {{component::kX, component::kX}}},
      {"names", "input,OUTPUT", false, {{component::kInput, component::kInput}, {component::kOutput, component::kOutput}}},
      {"one-based 0 and 1 are both 0", "0,1", true, {{0, 0}, {0, 0}}},
      {"blanks around the dash", " 2 - 4 ", false, {{2, 4}}},
      {"unsorted and overlapping kept", "9,1-3,2", false, {{9, 9}, {1, 3}, {2, 2}}},
      {"leading minus is not a number", "-5", false, {{-1, 5}}},
  };
  FrameTranslatorScope frame;
  for (const RangeTextRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from a filled set, so a row that expects no ranges proves the old content was
    // cleared.
    IndexRangeSet set = SetOfRanges({{40, 50}});  // replaced
    // Parsing returns 0 even for text that is neither name nor number; such a token shows only as
    // -1 in the result.
    EXPECT_EQ(set.SetFromString(row.text, row.oneBased), 0);
    EXPECT_EQ(RangesOf(set), row.ranges);
  }
}

TEST(IndexRangeSetTest, PrintsTheTextForm) {
  FrameTranslatorScope frame;
  const IndexRangeSet set = SetOfRanges({{0, 4}, {6, 6}});
  EXPECT_STREQ(set.ToString(true, true).Cstr(), "1-5,7");
  EXPECT_STREQ(set.ToString(true, false).Cstr(), "0-4,6");
  EXPECT_STREQ(SetOfRanges(kNoneRanges).ToString(true, false).Cstr(), "None");
  // The first flag decides how the empty set prints: "*" when true, nothing when false.
  EXPECT_STREQ(IndexRangeSet().ToString(true, true).Cstr(), "*");
  EXPECT_STREQ(IndexRangeSet().ToString(false, true).Cstr(), "");
  EXPECT_STREQ(SetOfRanges({{component::kInput, component::kInput}, {component::kOutput, component::kOutput}}).ToString(true, true).Cstr(),
               "Input,Output");
  // This is how an unreadable token such as "klm", stored as -1, looks when printed again.
  EXPECT_STREQ(SetOfRanges({{-1, -1}}).ToString(true, true).Cstr(), "Unknown");
}

TEST(IndexRangeSetTest, PrintsUnnamedCodesAsUnknownOnlyWithANamingTranslator) {
  EXPECT_STREQ(SetOfRanges({{-1, -1}}).ToString(true, true).Cstr(), "???");
}

TEST(IndexRangeSetTest, StoresItselfInAMessageField) {
  Message message;
  ASSERT_EQ(IndexRangeSet().AddToMessage("empty", message), 0);
  // An empty set has no words to store, so a single bool item marks the field as present.
  EXPECT_EQ(message.CountFieldItems("empty", kBoolTypeCode), 1u);
  ASSERT_EQ(SetOfRanges({{1, 3}, {-114, -114}, {7, 7}}).AddToMessage("three", message), 0);
  ASSERT_EQ(message.CountFieldItems("three", kInt32TypeCode), 3u);
  int32_t word = 0;
  ASSERT_EQ(message.ReadInt32("three", 1, word), 0);
  // The second word holds -114 in both halves. The cast to unsigned lets it be compared with the
  // hex constant.
  EXPECT_EQ(uint32_t(word), 0xFF8EFF8Eu);

  IndexRangeSet restored = SetOfRanges({{9, 9}});
  ASSERT_EQ(restored.SetFromMessageField("three", message), 0);
  EXPECT_EQ(RangesOf(restored), (RangeList{{1, 3}, {-114, -114}, {7, 7}}));
  ASSERT_EQ(restored.SetFromMessageField("empty", message), 0);
  EXPECT_TRUE(restored.IsEmpty());
  // A missing field is no error and also yields the empty set, so a reader cannot tell it from a
  // stored empty one.
  ASSERT_EQ(restored.SetFromMessageField("missing", message), 0);
  EXPECT_TRUE(restored.IsEmpty());
}

TEST(IndexRangeSetTest, ReadsPackedRanges) {
  // Four bytes per range, first index before last, low byte first: 02 00 07 00 is 2 to 7, and 8e
  // ff is 0xFF8E, or -114.
  const uint8_t bytes[] = {0x02, 0x00, 0x07, 0x00, 0x8e, 0xff, 0x8e, 0xff};
  IndexRangeSet set = SetOfRanges({{40, 50}});
  // 6 is not a multiple of 4, so the input is refused before the old ranges are touched.
  EXPECT_EQ(set.SetFromPackedRanges(bytes, 6), -1);
  EXPECT_EQ(RangesOf(set), (RangeList{{40, 50}}));
  ASSERT_EQ(set.SetFromPackedRanges(bytes, 8), 0);
  EXPECT_EQ(RangesOf(set), (RangeList{{2, 7}, {-114, -114}}));
  uint8_t written[8] = {};
  // No size is passed, so the buffer must have room for four bytes per range, here 2 * 4 = 8.
  set.WritePackedRanges(written);
  EXPECT_EQ(std::vector<uint8_t>(written, written + 8), std::vector<uint8_t>(bytes, bytes + 8));
  ASSERT_EQ(set.SetFromPackedRanges(nullptr, 0), 0);
  EXPECT_TRUE(set.IsEmpty());
}

TEST(IndexRangeSetTest, AnswersQueriesOnItsRanges) {
  // The cast makes the argument an int16_t, giving a set with the single index 5.
  const IndexRangeSet five(int16_t(5));
  EXPECT_TRUE(five.ContainsIndex(5));
  EXPECT_FALSE(five.ContainsIndex(4));
  EXPECT_FALSE(IndexRangeSet().ContainsIndex(0));
  const IndexRangeSet set = SetOfRanges({{4, 9}, {1, 2}});
  // Looks through all ranges, since they need not be sorted; the argument is returned only for a
  // set without ranges.
  EXPECT_EQ(set.GetSmallestFirst(-7), 1);
  EXPECT_EQ(set.GetLargestLast(-7), 9);
  EXPECT_EQ(IndexRangeSet().GetSmallestFirst(-7), -7);
  EXPECT_EQ(IndexRangeSet().GetLargestLast(-7), -7);
  EXPECT_EQ(set.GetNumIndices(), 8);
  // None counts as one index, although it overlaps nothing.
  EXPECT_EQ(SetOfRanges(kNoneRanges).GetNumIndices(), 1);
  EXPECT_TRUE(SetOfRanges(kNoneRanges).IsNone());
  // A set is None only if None is all it holds; an ordinary range beside it ends that.
  EXPECT_FALSE(SetOfRanges({{1, 1}, {kIndexNone, kIndexNone}}).IsNone());
  EXPECT_TRUE(SetOfRanges({{-114, -114}}).HasNegativeRange());
  EXPECT_FALSE(set.HasNegativeRange());
  // Sum of the packed words: 0x00090004 + 0x00020001.
  EXPECT_EQ(set.HashCode(), 0x000B0005u);
  EXPECT_EQ(IndexRangeSet().HashCode(), 0u);
  // Both sets hash alike, because a sum ignores order, yet they compare as different.
  EXPECT_TRUE(SetOfRanges({{1, 2}, {4, 9}}) != set);  // order matters
}

TEST(IndexRangeSetTest, TellsContainmentAndIntersectionOfSets) {
  const IndexRangeSet set = SetOfRanges({{1, 5}, {10, 20}});
  EXPECT_TRUE(set.ContainsRange(IndexRange(11, 19)));
  // A single stored range has to hold the whole argument; 4 to 11 starts in one range and ends in
  // the other, across the gap 6 to 9.
  EXPECT_FALSE(set.ContainsRange(IndexRange(4, 11)));
  EXPECT_TRUE(set.ContainsRange(IndexRange::None()));
  // The None range is found in a set that has some range, but not in the empty set.
  EXPECT_FALSE(IndexRangeSet().ContainsRange(IndexRange::None()));
  EXPECT_TRUE(set.ContainsAll(SetOfRanges({{2, 3}, {12, 12}})));
  EXPECT_FALSE(set.ContainsAll(SetOfRanges({{2, 3}, {7, 7}})));
  // Nothing is asked for, so nothing can be missing.
  EXPECT_TRUE(set.ContainsAll(IndexRangeSet()));
  // One shared index is enough: 20 ends one range and starts the other.
  EXPECT_TRUE(set.Intersects(SetOfRanges({{6, 9}, {20, 30}})));
  EXPECT_FALSE(set.Intersects(SetOfRanges({{6, 9}, {21, 30}})));
  EXPECT_FALSE(set.Intersects(IndexRangeSet()));
  EXPECT_FALSE(SetOfRanges(kNoneRanges).Intersects(SetOfRanges(kNoneRanges)));
  EXPECT_TRUE(SetOfRanges({{1, 1}}).IsLessThan(SetOfRanges({{2, 9}}), true));
  EXPECT_TRUE(SetOfRanges({{2, 9}}).IsLessThan(SetOfRanges({{1, 1}}), false));
  EXPECT_TRUE(SetOfRanges({{1, 1}}) < IndexRangeSet());  // the empty set sorts as 32767
}

TEST(IndexRangeSetTest, MergesOverlappingRangesIntoSortedOrder) {
  IndexRangeSet set = SetOfRanges({{5, 9}, {1, 3}, {4, 4}, {12, 12}});
  set.MergeOverlappingRanges();
  // After sorting, 1-3, 4-4 and 5-9 adjoin and become 1-9; 12 stays apart because 10 and 11 are
  // missing.
  EXPECT_EQ(RangesOf(set), (RangeList{{1, 9}, {12, 12}}));
  IndexRangeSet unordered;  // a packed range with last < first holds nothing
  const uint8_t bytes[] = {0x05, 0x00, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00};
  ASSERT_EQ(unordered.SetFromPackedRanges(bytes, 8), 0);
  unordered.MergeOverlappingRanges();
  EXPECT_EQ(RangesOf(unordered), (RangeList{{1, 2}, {5, 3}}));
  // One short of holding a value, starting right after [1, 3]: it merges into it.
  const uint8_t oneShort[] = {0x04, 0x00, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00};
  ASSERT_EQ(unordered.SetFromPackedRanges(oneShort, 8), 0);
  unordered.MergeOverlappingRanges();
  EXPECT_EQ(RangesOf(unordered), (RangeList{{1, 3}}));
}

struct AlgebraRow {
  const char* name;
  RangeList left;
  RangeList right;
  // Expected content of the left set after the operation, which changes it in place; order counts.
  RangeList result;
};

TEST(IndexRangeSetTest, UnitesSets) {
  // None gives way to any ordinary range in a union. A right side that adds no new index leaves
  // order and splitting alone, yet uniting with the empty set still sorts the ranges.
  const AlgebraRow rows[] = {
      {"overlapping", {{1, 3}}, {{2, 6}}, {{1, 6}}},
      {"none with a range", kNoneRanges, {{2, 2}}, {{2, 2}}},
      {"a range with none", {{2, 2}}, kNoneRanges, {{2, 2}}},
      {"many singles use tables", {{1, 1}, {3, 3}, {5, 5}}, {{2, 2}, {4, 4}}, {{1, 5}}},
      {"nothing new keeps the ranges", {{3, 3}, {1, 1}, {2, 2}}, {{1, 1}, {2, 2}, {3, 3}}, {{3, 3}, {1, 1}, {2, 2}}},
      {"with the empty set", {{4, 6}, {1, 2}}, {}, {{1, 2}, {4, 6}}},
  };
  for (const AlgebraRow& row : rows) {
    SCOPED_TRACE(row.name);
    IndexRangeSet set = SetOfRanges(row.left);
    ASSERT_EQ(set.UnionWith(SetOfRanges(row.right)), 0);
    EXPECT_EQ(RangesOf(set), row.result);
  }
}

TEST(IndexRangeSetTest, IntersectsSets) {
  // None on either side makes the result None, while an empty right side makes it empty. If every
  // index on the left survives, the ranges keep their stored order.
  const AlgebraRow rows[] = {
      {"overlap", {{1, 10}}, {{5, 20}}, {{5, 10}}},
      {"with the empty set", {{1, 10}}, {}, {}},
      {"with none", {{1, 10}}, kNoneRanges, kNoneRanges},
      {"none with a range", kNoneRanges, {{1, 10}}, kNoneRanges},
      {"unchanged keeps its order", {{7, 8}, {1, 2}}, {{0, 20}}, {{7, 8}, {1, 2}}},
      {"split", {{0, 9}}, {{1, 2}, {5, 6}}, {{1, 2}, {5, 6}}},
  };
  for (const AlgebraRow& row : rows) {
    SCOPED_TRACE(row.name);
    IndexRangeSet set = SetOfRanges(row.left);
    ASSERT_EQ(set.IntersectWith(SetOfRanges(row.right)), 0);
    EXPECT_EQ(RangesOf(set), row.result);
  }
}

TEST(IndexRangeSetTest, SubtractsSets) {
  // In the first row 3-4 lies wholly inside 1-10 and vanishes, and 8-12 keeps only 11-12. Removing
  // everything leaves the empty set, not None, and None on either side leaves the left set as it
  // was.
  const AlgebraRow rows[] = {
      {"covered range removed", {{3, 4}, {8, 12}}, {{1, 10}}, {{11, 12}}},
      {"minus none", {{3, 4}}, kNoneRanges, {{3, 4}}},
      {"none minus", kNoneRanges, {{3, 4}}, kNoneRanges},
      {"hole", {{1, 9}}, {{4, 5}}, {{1, 3}, {6, 9}}},
      {"all covered", {{1, 2}, {5, 6}}, {{0, 10}}, {}},
      {"nothing shared keeps order", {{7, 8}, {1, 2}}, {{4, 4}}, {{7, 8}, {1, 2}}},
  };
  for (const AlgebraRow& row : rows) {
    SCOPED_TRACE(row.name);
    IndexRangeSet set = SetOfRanges(row.left);
    ASSERT_EQ(set.Subtract(SetOfRanges(row.right)), 0);
    EXPECT_EQ(RangesOf(set), row.result);
  }
}

TEST(IndexRangeSetTest, RebuildsFromIndices) {
  Queue<int16_t> values;
  for (int16_t v : {5, 0, 1, 2, 9}) ASSERT_EQ(values.AppendItem(v), 0);
  IndexRangeSet set;
  // A portion after the head that begins with 0 keeps it.
  ASSERT_EQ(set.SetFromIndexQueue(values, 1, 3), 0);
  EXPECT_EQ(RangesOf(set), (RangeList{{0, 2}}));
  Queue<int16_t> repeats;
  for (int16_t v : {7, 3, 4, 3, 4}) ASSERT_EQ(repeats.AppendItem(v), 0);
  // Sorted, the values are 3, 3, 4, 4, 7; repeats are skipped, so they give 3-4 and 7.
  ASSERT_EQ(set.SetFromIndexQueue(repeats), 0);
  EXPECT_EQ(RangesOf(set), (RangeList{{3, 4}, {7, 7}}));
  EXPECT_EQ(repeats[0], 3);  // the queue was sorted in place
  ASSERT_EQ(set.SetFromIndexQueue(repeats, 9, 3), 0);  // nothing at or past the end
  EXPECT_TRUE(set.IsEmpty());

  Hashtable<int16_t, bool> table;
  for (int16_t v : {-3, 12, -2, 10, 11}) ASSERT_EQ(table.PutValue(v, true), 0);
  // The table's keys come in insertion order and must be sorted before neighbours can join: -3, -2
  // and 10, 11, 12. The negative values are treated like other indices.
  ASSERT_EQ(set.SetFromIndexTable(table), 0);
  EXPECT_EQ(RangesOf(set), (RangeList{{-3, -2}, {10, 12}}));
}

}  // namespace
}  // namespace msgkit
