// DoubleMappingTest.cpp — range-to-range mappings: text, expansion, narrowing, intersection and normalising.
#include "controlpoints/DoubleMapping.h"

#include "MappingTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::Mapping;
using testkit::Set;
using testkit::Text;

// The copy keeps the queue's own order, so comparing the result with a vector also checks how the
// mapping sorted its output.
std::vector<int16_t> IndexItems(const Queue<int16_t>& queue) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < queue.GetNumItems(); ++i) out.push_back(queue[i]);
  return out;
}

TEST(DoubleMappingTest, PrintsEntriesOneBasedInOrder) {
  EXPECT_EQ(Text(*Mapping({})), "");
  const DoubleMappingRef mapping = Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}});
  EXPECT_EQ(Text(*mapping), "(1-8)->(1-4) (9-16)->(5-8)");
  ::testing::internal::CaptureStdout();
  Mapping({{"0-7", ""}})->PrintToStream();
  // Reading the captured text also ends the capture, so the expected string must cover the whole
  // output, type name and closing newline included.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DoubleMapping: [(1-8)->(*)]\n");
}

TEST(DoubleMappingTest, MapsAnIndexThroughTheFirstEntryHoldingIt) {
  const DoubleMappingRef mapping = Mapping({{"0-7", "0-3"}, {"4-11", "4-7"}});
  Queue<int16_t> out;
  // Seeded with a value larger than any mapped one: it must survive the call and end up behind the
  // items added after it.
  ASSERT_EQ(out.AppendItem(9), 0);
  // Index 5 lies in both sources, 0-7 and 4-11, but only the first entry's target is added; using
  // both would bring in 4-7 as well.
  ASSERT_EQ(mapping->GetMappedIndices(5, out), 0);
  EXPECT_EQ(IndexItems(out), (std::vector<int16_t>{0, 1, 2, 3, 9}));  // appended, then all sorted

  Queue<int16_t> untouched;
  // An index outside every source counts as success with nothing added, so callers must look at
  // the queue, not the return code.
  ASSERT_EQ(mapping->GetMappedIndices(20, untouched), 0);
  EXPECT_TRUE(untouched.IsEmpty());
  ASSERT_EQ(Mapping({})->GetMappedIndices(0, untouched), 0);
  EXPECT_TRUE(untouched.IsEmpty());

  DoubleMapping::IndexTable table;
  ASSERT_EQ(mapping->GetIndexTable(table), 0);
  // The sources 0-7 and 4-11 cover indices 0 to 11; the shared 4-7 get one table entry each, which
  // makes 12 and not 16.
  EXPECT_EQ(table.GetNumItems(), 12u);
  EXPECT_EQ(**table.GetValuePointer(5), Set("4-7"));  // the later entry wins in the table
  EXPECT_EQ(**table.GetValuePointer(2), Set("0-3"));
}

TEST(DoubleMappingTest, RestrictsSourcesAndDropsEmptiedEntries) {
  const DoubleMappingRef mapping = Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}});
  // The source 8-15 shares nothing with 0-3, so its whole entry goes instead of staying with an
  // empty source.
  ASSERT_EQ(mapping->RestrictSources(Set("0-3")), 0);
  EXPECT_EQ(Text(*mapping), "(1-4)->(1-4)");

  // Two sources narrowed to the same set: the later entry's target stays.
  const DoubleMappingRef overlapping = Mapping({{"0-7", "0"}, {"2-9", "1"}});
  // Both 0-7 and 2-9 shrink to 2-3 and now compete for one key.
  ASSERT_EQ(overlapping->RestrictSources(Set("2-3")), 0);
  EXPECT_EQ(Text(*overlapping), "(3-4)->(2)");
}

TEST(DoubleMappingTest, IntersectsSourceBySourceAndRegroupsEqualTargets) {
  struct Case {
    const char* name;
    DoubleMappingRef mine;
    DoubleMappingRef theirs;
    const char* expected;
  };
  const Case cases[] = {
      {"OverlappingSources", Mapping({{"0-7", "0-3"}}), Mapping({{"4-11", "2-5"}}), "(5-8)->(3-4)"},
      {"DisjointTargetsLeaveAnEmptyTarget", Mapping({{"0-7", "0-3"}}), Mapping({{"0-7", "4-7"}}), "(1-8)->()"},
      {"EqualTargetsJoin", Mapping({{"0-3", "0-9"}, {"4-7", "0-9"}}), Mapping({{"0-7", "0-9"}}), "(1-8)->(1-10)"},
      // Sorted by target: fewer ranges first, then by first value.
      {"SplitSourcesGroup", Mapping({{"0-1", "5"}, {"2-3", "6"}, {"4-5", "5"}}), Mapping({{"0-5", "0-9"}}),
       "(1-2,5-6)->(6) (3-4)->(7)"},
      {"NothingShared", Mapping({{"0-3", "0"}}), Mapping({{"4-7", "0"}}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call changes mine in place, so each row builds its own pair. In the first row sources
    // 0-7 and 4-11 share 4-7, targets 0-3 and 2-5 share 2-3, and one-based printing gives
    // (5-8)->(3-4).
    ASSERT_EQ(c.mine->IntersectWith(*c.theirs), 0);
    EXPECT_EQ(Text(*c.mine), c.expected);
  }
}

TEST(DoubleMappingTest, KeepsItselfWhenACopyRunsOutOfMemory) {
  msgkit_test::LogCapture log;
  const DoubleMappingRef mapping = Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}});
  const DoubleMappingRef other = Mapping({{"0-3", "0-1"}});
  {
    // The guard lives only in this inner scope, so the second AssignFrom below runs without a
    // forced failure.
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(mapping->AssignFrom(*other), -1);
  }
  // Both old entries must still be there: a copy that fails part way may not leave a mixture
  // behind.
  EXPECT_EQ(Text(*mapping), "(1-8)->(1-4) (9-16)->(5-8)");
  ASSERT_EQ(mapping->AssignFrom(*other), 0);
  EXPECT_EQ(Text(*mapping), "(1-4)->(1-2)");
  EXPECT_FALSE(log.lines.empty());
}

TEST(DoubleMappingTest, MergesRedundantRangesOfSourcesAndTargets) {
  IndexRangeSet source, target;
  ASSERT_EQ(source.AppendRange(IndexRange(1, 3)), 0);
  ASSERT_EQ(source.AppendRange(IndexRange(2, 6)), 0);
  ASSERT_EQ(target.AppendRange(IndexRange(5, 5)), 0);
  ASSERT_EQ(target.AppendRange(IndexRange(4, 4)), 0);
  DoubleMappingRef mapping = Mapping({});
  // The ranges go in overlapping (1-3 with 2-6) and touching in reverse order (5, then 4), so the
  // merge has to handle both the key and the value of an entry.
  ASSERT_EQ(mapping->PutValue(source, target), 0);
  MergeRedundantRanges(*mapping);
  ASSERT_EQ(mapping->GetNumItems(), 1u);
  EXPECT_EQ(*mapping->GetFirstKey(), Set("1-6"));
  EXPECT_EQ(*mapping->GetFirstValue(), Set("4-5"));
}

}  // namespace
}  // namespace msgkit
