// MixerParameterEntryPackingTest.cpp — expanding mixer-settings entries per address and packing them into few exact entries.
#include "db/MixerParameterEntryPacking.h"

#include "MixerParameterTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "db/MixerParameterSubcueData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace mptest;
using msgkit_test::FailureGuard;
using msgkit_test::LogCapture;

class MixerParameterEntryPackingTest : public msgkit::testkit::WithFrameTranslator {};

// Rows hold one-based pattern text: pattern is what goes in, and fitted is the complete text
// expected once the number of component sets has been adjusted.
struct FitCase {
  const char* name;
  const char* pattern;
  const char* fitted;
};

// Text indices are one-based, so a trailing 1 stands for index 0. Padding "Input Level" adds a set
// that holds index 0 and gives "Input Level 1"; trimming "Input Level 3 1 1" removes two such sets
// and gives "Input Level 3". The addresses meant are the same before and after.
TEST_F(MixerParameterEntryPackingTest, FitComponentCountPadsAndTrimsWithoutRenaming) {
  const FitCase kCases[] = {
      {"TrailingZeroBlockPadded", "Input Level", "Input Level 1"},
      {"TwoIndexKindPadded", "Input Aux Level 3", "Input Aux Level 3 1"},
      {"SurplusZeroSetsDropped", "Input Level 3 1 1", "Input Level 3"},
      // Dropping a set that holds other indices would rename the addresses: it stays.
      {"SurplusIndexSetKept", "Input Level 3 2 1", "Input Level 3 2"},
      {"UnknownKindUnchanged", "Cue 2 1", "Cue 2 1"},
      {"AlreadyFitted", "Output Level 1-8", "Output Level 1-8"},
  };
  for (const FitCase& row : kCases) {
    SCOPED_TRACE(row.name);
    // FitComponentCount edits its argument in place, so every row parses a set of its own.
    IndexedBlockAddressSet set = Pattern(row.pattern);
    // Zero is also the result when there is nothing to fit: the unknown kind "Cue 2 1" and the
    // already fitted "Output Level 1-8" both pass here unchanged.
    EXPECT_EQ(FitComponentCount(set), 0);
    // This form of the text includes trailing zero indices. Without them "Input Level" and "Input
    // Level 1" would print alike and the padding could not be checked.
    EXPECT_STREQ(set.ToString(true, true).Cstr(), row.fitted);
  }
}

// A merge table of one-based pattern texts under the given keys, in order.
IndexedBlockMergeTable MergeTable(std::initializer_list<std::pair<uint32_t, const char*>> sets) {
  IndexedBlockMergeTable table;
  for (const auto& [key, text] : sets) {
    Ref<IndexedBlockAddressSet> set(NewObject<IndexedBlockAddressSet>(Pattern(text)));
    EXPECT_TRUE(set);
    // Insertion order becomes table order, and the expectations depend on it: which sets count as
    // neighbours follows from the order of the rows, not from the size of the keys.
    EXPECT_EQ(table.PutValue(key, set), 0);
  }
  return table;
}

// "key: pattern" per remaining set, in table order.
std::vector<std::string> Remaining(const IndexedBlockMergeTable& table) {
  std::vector<std::string> out;
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  const uint32_t* key = nullptr;
  Ref<IndexedBlockAddressSet>* set = nullptr;
  while (it.GetNextKeyAndValue(key, set) == 0) {
    // Key and pattern share one string, so a comparison also shows which of two merged sets
    // survived and where it stands in the table.
    out.push_back(std::to_string(*key) + ": " + (*set)->ToString(true, true).Cstr());
  }
  return out;
}

// Both lists are in table order. The remaining texts carry the surviving keys, so a merge that
// kept the wrong one of two sets fails even if the addresses are right.
struct PackingMergeCase {
  const char* name;
  std::initializer_list<std::pair<uint32_t, const char*>> sets;
  std::vector<std::string> remaining;
};

// Two sets may join only if the result names exactly the addresses of both. In
// "MergeMadePossibleByAnother" the sets cover 4, 8 and 4 addresses: 1-2 by 1-2 and 1-2 by 3-4 give
// 1-2 by 1-4, which then joins 3-4 by 1-4 to make all 16. In "InexactPairsStay" two squares of 4
// would need a block of 16, so they stay apart.
TEST_F(MixerParameterEntryPackingTest, MergeIndexedBlockSetsMergesEveryExactPair) {
  const PackingMergeCase kCases[] = {
      {"Neighbours", {{0, "Input Level 1-4"}, {1, "Input Level 5-8"}, {2, "Input Level 9"}}, {"0: Input Level 1-9"}},
      {"AcrossAnotherKind",
       {{0, "Input Level 1-4"}, {1, "Output Level 1"}, {2, "Input Level 5-8"}},
       {"0: Input Level 1-8", "1: Output Level 1"}},
      // The first and second only merge once the first has taken the third (not its
      // neighbour); the set that absorbs keeps its key.
      {"MergeMadePossibleByAnother",
       {{0, "Input Aux Level 1-2 1-2"}, {1, "Input Aux Level 3-4 1-4"}, {2, "Input Aux Level 1-2 3-4"}},
       {"1: Input Aux Level 1-4 1-4"}},
      {"ChainOfNonNeighbours",
       {{0, "Input Aux Level 1 1"}, {1, "Output Level 1"}, {2, "Input Aux Level 2 2"}, {3, "Output Level 3"},
        {4, "Input Aux Level 1 2"}, {5, "Input Aux Level 2 1"}},
       {"0: Input Aux Level 1-2 1-2", "1: Output Level 1,3"}},
      {"InexactPairsStay",
       {{0, "Input Aux Level 1-2 1-2"}, {1, "Input Aux Level 3-4 3-4"}},
       {"0: Input Aux Level 1-2 1-2", "1: Input Aux Level 3-4 3-4"}},
      {"NamesNeverJoin", {{0, "Input Level 1"}, {1, "Output Level 1"}}, {"0: Input Level 1", "1: Output Level 1"}},
      {"ComponentCountsMustMatch", {{0, "Input Level 2"}, {1, "Input Level 1 1"}},
       {"0: Input Level 2", "1: Input Level 1 1"}},
      {"KeysThatAreNotPositions",
       {{100, "Input Level 1-2"}, {7, "Output Level 1"}, {55, "Input Level 3"}},
       {"100: Input Level 1-3", "7: Output Level 1"}},
  };
  for (const PackingMergeCase& row : kCases) {
    SCOPED_TRACE(row.name);
    IndexedBlockMergeTable table = MergeTable(row.sets);
    // Nothing is returned; the merge works in the table itself, where absorbed sets disappear and
    // the others keep their keys and order.
    MergeIndexedBlockSets(table);
    EXPECT_EQ(Remaining(table), row.remaining);
  }
}

// With the matrix refused, only sets next to each other in the table join: 1-4 takes 5. Input
// Level 6 would fit exactly too, but key 2 stands between them, so it keeps its own entry under
// key 3.
TEST_F(MixerParameterEntryPackingTest, MergeWithoutRoomForThePairMatrixStillMergesNeighbours) {
  LogCapture log;
  IndexedBlockMergeTable table =
      MergeTable({{0, "Input Level 1-4"}, {1, "Input Level 5"}, {2, "Output Level 1"}, {3, "Input Level 6"}});
  {
    // The table is built before the guard starts, so its allocations do not use up the countdown.
    // The guard's scope ends before the checks, which allocate strings of their own.
    FailureGuard failMatrix(1);  // the matrix is the first allocation
    MergeIndexedBlockSets(table);
  }
  // One line is expected, so the fallback reports the failed allocation once. The assertion also
  // has to stop the test here if nothing was logged, because the next check reads the first line.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
  EXPECT_EQ(Remaining(table), (std::vector<std::string>{"0: Input Level 1-5", "2: Output Level 1", "3: Input Level 6"}));
}

TEST_F(MixerParameterEntryPackingTest, MergeRefusesAPairMatrixAboveItsLimit) {
  // Alternating kinds: no neighbours merge, and the all-pairs passes would need
  // 4097 x 4097 bytes, above the limit.
  IndexedBlockMergeTable table;
  const uint32_t h = 4097;
  for (uint32_t k = 0; k < h; ++k) {
    // The indices run k = 0: Input 1, k = 1: Output 1, k = 2: Input 2, up to k = 4096: Input 2049.
    // Sets of the same kind could join if all pairs were tried, so the table shrinks unless the
    // large pass is refused.
    Ref<IndexedBlockAddressSet> set(NewObject<IndexedBlockAddressSet>(
        ControlPointAddress(k % 2 ? component::kOutput : component::kInput, component::kLevel, int16_t(k / 2 + 1))));
    ASSERT_TRUE(set);
    ASSERT_EQ(table.PutValue(k, set), 0);
  }
  LogCapture log(kLogWarning);
  MergeIndexedBlockSets(table);
  // An unchanged count shows that refusing the matrix drops no sets: the table is merely packed
  // less tightly.
  EXPECT_EQ(table.GetNumItems(), h);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("pair matrix"), std::string::npos) << log.lines[0];
}

// A target table from one-based pattern texts, each with its target, in order.
MixerParameterTargetTable TargetTable(std::initializer_list<std::pair<const char*, MixerParameterTarget>> rows) {
  MixerParameterTargetTable table;
  for (const auto& [pattern, target] : rows) {
    // The table holds one row per address, so a pattern such as "Input Level 1-8" becomes eight
    // rows with the same target.
    for (const ControlPointAddress& address : msgkit::testkit::Addresses(Pattern(pattern))) {
      EXPECT_EQ(table.PutValue(address, target), 0);
    }
  }
  return table;
}

// The table serves both as input and as the source of the expected pairs; entries is the exact
// number of entries the packed result must have.
struct PackCase {
  const char* name;
  std::initializer_list<std::pair<const char*, MixerParameterTarget>> table;
  uint32_t entries;
};

// Two checks work together: equal pairs prove that no address was lost, gained or given another
// target, and the count proves that packing took place. "LShapeNeedsTwo" has 4 + 1 = 5 addresses,
// while the smallest single block around them, 1-3 by 1-2, has 6, so one entry would add Input Aux
// Level 3 2. "TimesAndEnabledSplitTargets" uses the value 0.5 throughout and still needs four
// entries, because wait, fade and enabled state belong to the target.
TEST_F(MixerParameterEntryPackingTest, TargetTablesPackIntoTheFewestExactEntries) {
  const MixerParameterTarget half = Target(ControlPointValue(0.5f));
  const PackCase kCases[] = {
      {"TwoKindsOneTarget", {{"Input Level 1-2", half}, {"Input Mute 3", half}}, 2},
      {"RunsOfTwoValues",
       {{"Input Level 1-8", half}, {"Input Level 9-16", Target(ControlPointValue(0.7f))}, {"Input Pan 1-16", half}},
       3},
      {"ScatteredAddressesOfOneRange", {{"Input Level 5", half}, {"Input Level 1", half}, {"Input Level 2-4", half}}, 1},
      {"SquareFromInterleavedRows", {{"Input Aux Level 1-4 1", half}, {"Input Aux Level 1-4 3", half},
                                     {"Input Aux Level 1-4 2", half}, {"Input Aux Level 1-4 4", half}}, 1},
      {"LShapeNeedsTwo", {{"Input Aux Level 1-2 1-2", half}, {"Input Aux Level 3 1", half}}, 2},
      {"TimesAndEnabledSplitTargets",
       {{"Input Level 1-2", Target(ControlPointValue(0.5f), 10)},
        {"Input Level 3-4", Target(ControlPointValue(0.5f), 0, 10)},
        {"Input Level 5-6", Target(ControlPointValue(0.5f), 0, 0, false)},
        {"Input Level 7-8", half}},
       4},
      {"NeighbouringNamesSplitIntoOneEach", {{"Input Level 1-4", half}, {"Output Level 1-4", half}}, 2},
  };
  for (const PackCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const MixerParameterTargetTable table = TargetTable(row.table);
    PairMap expected;
    // Expectations come from the patterns and not from the target table, so a mistake made while
    // filling the table would show up as well.
    for (const auto& [pattern, target] : row.table) Expect(expected, pattern, TargetText(target));
    MixerParameterSubcueData data;
    // If this entry outlived the call, the pairs would contain an extra Output Level 9 at 0.1.
    Add(data, Entry("Output Level 9", 0.1f));  // replaced
    ASSERT_EQ(data.SetFromTargetTable(table), 0);
    EXPECT_EQ(Pairs(data), expected);
    EXPECT_EQ(data.GetEntries().GetNumItems(), row.entries);
  }
}

// A target table holds only concrete addresses and cannot say anything about a wildcard. An empty
// table therefore removes the entry for 1-4 but leaves "Input * Level" in place; without a
// wildcard the data ends up empty.
TEST_F(MixerParameterEntryPackingTest, EmptyTargetTableLeavesOnlyWildcardEntries) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.5f));
  Add(data, Entry("Input * Level", 0.25f));
  ASSERT_EQ(data.SetFromTargetTable(MixerParameterTargetTable()), 0);
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input * Level"});
  MixerParameterSubcueData plain;
  Add(plain, Entry("Input Level 1-4", 0.5f));
  ASSERT_EQ(plain.SetFromTargetTable(MixerParameterTargetTable()), 0);
  EXPECT_TRUE(plain.GetEntries().IsEmpty());
}

TEST_F(MixerParameterEntryPackingTest, TargetTableExpansionLetsTheLaterEntryWin) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.7f));
  Add(data, Entry("Input Level 3", 0.5f, 100));
  Add(data, Entry("Input Level *", 0.9f));
  MixerParameterTargetTable table;
  bool hadWildcards = false;
  ASSERT_EQ(data.GetTargetTable(table, nullptr, hadWildcards), 0);
  // The flag tells whether wildcards were expanded, not whether any exist: the data does hold
  // "Input Level *", but without a lookup it adds no addresses and the table stays at four.
  EXPECT_FALSE(hadWildcards);
  ASSERT_EQ(table.GetNumItems(), 4u);
  EXPECT_EQ(TargetText(*table.GetValuePointer(Addr("Input Level 3"))), TargetText(0.5f, 100));
  EXPECT_EQ(TargetText(*table.GetValuePointer(Addr("Input Level 4"))), TargetText(0.7f));

  FixedLookup lookup;
  // Lookup indices are zero-based, so "0-5" stands for the one-based inputs 1-6. That gives the
  // six rows expected below.
  lookup.Map(ControlPointAddress(component::kInput), "0-5");
  MixerParameterTargetTable resolved;
  ASSERT_EQ(data.GetTargetTable(resolved, &lookup, hadWildcards), 0);
  EXPECT_TRUE(hadWildcards);
  ASSERT_EQ(resolved.GetNumItems(), 6u);
  // Once expanded, the wildcard counts as the last entry and overrides both earlier ones, so Input
  // Level 3 changes from 0.5 with a wait of 100 to 0.9.
  EXPECT_EQ(TargetText(*resolved.GetValuePointer(Addr("Input Level 3"))), TargetText(0.9f));
}

// Expansion costs one row per address, here 2000 x 1000 = 2,000,000, so GetTargetTable refuses
// with -1 and an error in the log. Compact must still accept the same entry.
TEST_F(MixerParameterEntryPackingTest, TargetTableRefusesMoreAddressesThanItsLimit) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Aux Level 1-2000 1-1000", 0.5f));  // two million control points
  LogCapture log(kLogError);
  MixerParameterTargetTable table;
  bool hadWildcards = false;
  EXPECT_EQ(data.GetTargetTable(table, nullptr, hadWildcards), -1);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("limit"), std::string::npos) << log.lines[0];
  // Packing works on blocks and keeps such an entry whole.
  ASSERT_EQ(data.Compact(), 0);
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input Aux Level 1-2000 1-1000"});
}

TEST_F(MixerParameterEntryPackingTest, ScatteredTablePacksExactlyInBoundedRuns) {
  // 3000 addresses, no two adjacent: 3000 blocks, merged in runs.
  MixerParameterTargetTable table;
  const MixerParameterTarget half = Target(ControlPointValue(0.5f));
  PairMap expected;
  for (int16_t i = 0; i < 3000; ++i) {
    // Indices are the zero-based odd numbers 1, 3, 5 up to 5999, which fit in int16_t. The gaps
    // keep any two of them from forming a range.
    const ControlPointAddress address(component::kInput, component::kLevel, int16_t(2 * i + 1));
    ASSERT_EQ(table.PutValue(address, half), 0);
    expected[address.ToString(true).Cstr()] = TargetText(half);
  }
  MixerParameterSubcueData data;
  ASSERT_EQ(data.SetFromTargetTable(table), 0);
  EXPECT_EQ(Pairs(data), expected);
  // The bound is 3000 divided by the run size, rounded up: each run may leave one entry, since a
  // single component set can list many separate indices. With runs of 1000 it would be 3999 / 1000
  // = 3. Fewer entries are fine too.
  EXPECT_LE(data.GetEntries().GetNumItems(), (3000 + kMaxBlocksPerMerge - 1) / kMaxBlocksPerMerge);
}

TEST_F(MixerParameterEntryPackingTest, EntryOfManyBlocksPassesThroughPacking) {
  std::string indices;
  // Builds "1,3,5,...,129": 65 separate indices. Used for both index components, they give 65 x 65
  // = 4225 blocks in one entry.
  for (int i = 1; i <= 129; i += 2) indices += (indices.empty() ? "" : ",") + std::to_string(i);
  const std::string pattern = "Input Aux Level " + indices + " " + indices;  // 65 x 65 blocks
  MixerParameterSubcueData data;
  Add(data, Entry(pattern.c_str(), 0.5f));
  // These two small entries share a target and can join. They show that an oversized entry is set
  // aside whole without stopping the packing of the others.
  Add(data, Entry("Output Level 1", 0.5f));
  Add(data, Entry("Output Level 2", 0.5f));
  ASSERT_EQ(data.Compact(), 0);
  const std::vector<std::string> patterns = PatternTexts(data);
  EXPECT_EQ(patterns.size(), 2u);
  // Searching the list leaves the order open: the large entry may come before or after the packed
  // outputs.
  EXPECT_NE(std::find(patterns.begin(), patterns.end(), pattern), patterns.end());
  EXPECT_NE(std::find(patterns.begin(), patterns.end(), "Output Level 1-2"), patterns.end());
}

// The patterns are compared in order, since the position of a wildcard among entries of its kind
// decides what is recalled.
struct CompactCase {
  const char* name;
  std::vector<MixerParameterAddressesEntryRef> entries;
  bool ignoreValues;
  std::vector<std::string> patterns;  // in order
};

// In "OverlapKeepsTheLaterWinner" Input Level 3 belongs to the later 0.5, so the earlier entry
// shrinks to 1-2,4. The two results no longer overlap and their order no longer matters.
TEST_F(MixerParameterEntryPackingTest, CompactEntriesPacksWithoutChangingWhatIsRecalled) {
  const CompactCase kCases[] = {
      {"AdjacentRangesJoin", {Entry("Input Level 1-4", 0.5f), Entry("Input Level 5-8", 0.5f)}, false,
       {"Input Level 1-8"}},
      {"DifferentValuesStay", {Entry("Input Level 1-4", 0.5f), Entry("Input Level 5-8", 0.7f)}, false,
       {"Input Level 1-4", "Input Level 5-8"}},
      {"OverlapKeepsTheLaterWinner", {Entry("Input Level 1-4", 0.7f), Entry("Input Level 3", 0.5f)}, false,
       {"Input Level 3", "Input Level 1-2,4"}},
      {"DuplicateEntriesJoin", {Entry("Input Level 1-4", 0.5f), Entry("Input Level 3-6", 0.5f)}, false,
       {"Input Level 1-6"}},
      {"WildcardPassesThroughUnchanged", {Entry("Input * Level", 0.25f)}, false, {"Input * Level"}},
      // The wildcard may stand for Input Level 1: it stays after it, and before Input Level 2.
      {"WildcardKeepsItsPlaceAmongItsKind",
       {Entry("Input Level 1", 0.1f), Entry("Input Level *", 0.9f), Entry("Input Level 2", 0.1f)}, false,
       {"Input Level 1", "Input Level *", "Input Level 2"}},
      // A wildcard of another kind moves ahead so the others can pack together.
      {"WildcardOfAnotherKindMovesAhead",
       {Entry("Output Level 1", 0.1f), Entry("Input Level *", 0.9f), Entry("Output Level 2", 0.1f)}, false,
       {"Input Level *", "Output Level 1-2"}},
      {"NoneEntryKept", {Entry("Input Level None", 0.1f), Entry("Input Level 1", 0.1f)}, false,
       {"Input Level None", "Input Level 1"}},
  };
  for (const CompactCase& row : kCases) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    for (const MixerParameterAddressesEntryRef& entry : row.entries) Add(data, entry);
    const PairMap before = Pairs(data);
    // Wildcard entries name no concrete address and do not appear in the pairs, so their texts and
    // targets are recorded separately.
    const std::vector<std::string> wildcards = WildcardTexts(data);
    ASSERT_EQ(MixerParameterSubcueData::CompactEntries(data.GetEntries(), row.ignoreValues), 0);
    EXPECT_EQ(PatternTexts(data), row.patterns);
    EXPECT_EQ(Pairs(data), before);
    EXPECT_EQ(WildcardTexts(data), wildcards);
  }
}

// The expected 0.5 comes from Input Level 1-4, which was added second. The first value is
// therefore not the one that stands first in the entry list.
TEST_F(MixerParameterEntryPackingTest, CompactEntriesIgnoringValuesTakesTheFirstValue) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 5-8", 0.7f));
  Add(data, Entry("Input Level 1-4", 0.5f));
  ASSERT_EQ(MixerParameterSubcueData::CompactEntries(data.GetEntries(), true), 0);
  PairMap expected;
  Expect(expected, "Input Level 1-8", TargetText(0.5f));
  EXPECT_EQ(Pairs(data), expected);
  EXPECT_EQ(data.GetEntries().GetNumItems(), 1u);
}

// A copied subcue may refer to the same entry objects. Widening the entry for 1-4 in place to 1-8
// would then change the copy as well, so packing has to build new entries.
TEST_F(MixerParameterEntryPackingTest, CompactEntriesMakesNewEntriesAndLeavesCopiesAlone) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.5f));
  Add(data, Entry("Input Level 5-8", 0.5f));
  const MixerParameterSubcueData copy(data);
  ASSERT_EQ(data.Compact(), 0);
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input Level 1-8"});
  EXPECT_EQ(PatternTexts(copy), (std::vector<std::string>{"Input Level 1-4", "Input Level 5-8"}));
}

TEST_F(MixerParameterEntryPackingTest, CompactEntriesOutOfMemoryLeavesTheEntriesAsTheyWere) {
  bool succeeded = false;
  // Each pass makes a later allocation fail, until Compact gets through. The bound of 400 ends the
  // loop if that never happens, and the check after the loop then fails.
  for (uint32_t countdown = 1; countdown < 400 && !succeeded; ++countdown) {
    SCOPED_TRACE(countdown);
    MixerParameterSubcueData data;
    Add(data, Entry("Input Level 5-8", 0.5f));
    Add(data, Entry("Input Level *", 0.2f));
    Add(data, Entry("Input Level 1-4", 0.5f));
    Add(data, Entry("Input Level 3", 0.9f));
    const std::vector<std::string> before = PatternTexts(data);
    const PairMap pairs = Pairs(data);
    LogCapture log;
    int32_t result;
    {
      // The guard covers Compact alone; building the data and taking the snapshots must not use up
      // the countdown.
      FailureGuard fail(countdown);
      result = data.Compact();
    }
    if (result == 0) {
      succeeded = true;
      // Only the recalled pairs are compared on success, not the patterns: a merge that had to do
      // without its pair matrix still completes, but may pack less tightly.
      EXPECT_EQ(Pairs(data), pairs);
    } else {
      // Failure is all or nothing: the same entries in the same order, with at least one log line
      // to tell of it.
      EXPECT_EQ(PatternTexts(data), before);
      EXPECT_FALSE(log.lines.empty());
    }
  }
  EXPECT_TRUE(succeeded);
}

// The text is given only if the entries could become one when their values are ignored: 0.5 and
// 0.7 do not prevent it, but a different kind or a different wait time does, and the result is
// then an empty string.
TEST_F(MixerParameterEntryPackingTest, CombinedAddressTextNeedsOneEntry) {
  MixerParameterSubcueData sameKind;
  Add(sameKind, Entry("Input Level 1-4", 0.5f));
  Add(sameKind, Entry("Input Level 5-8", 0.7f, 0, 0));
  // The index is printed behind the component it belongs to, "Input 1-8 Level", whereas the entry
  // patterns put all indices at the end.
  EXPECT_STREQ(sameKind.GetCombinedAddressText().Cstr(), "Input 1-8 Level");
  EXPECT_EQ(sameKind.GetEntries().GetNumItems(), 2u);  // the data itself is not packed

  MixerParameterSubcueData twoKinds;
  Add(twoKinds, Entry("Input Level 1-4", 0.5f));
  Add(twoKinds, Entry("Output Level 1-4", 0.5f));
  EXPECT_STREQ(twoKinds.GetCombinedAddressText().Cstr(), "");

  MixerParameterSubcueData differentTimes;
  Add(differentTimes, Entry("Input Level 1-4", 0.5f, 100));
  Add(differentTimes, Entry("Input Level 5-8", 0.5f));
  EXPECT_STREQ(differentTimes.GetCombinedAddressText().Cstr(), "");
}

}  // namespace
}  // namespace msgkit
