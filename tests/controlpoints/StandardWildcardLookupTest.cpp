// StandardWildcardLookupTest.cpp — mappings narrowed by selection modes, index sets and allowed indices.
#include "controlpoints/StandardWildcardLookup.h"

#include "ControlPointTestSupport.h"
#include "MappingTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Mapping;
using testkit::Set;
using testkit::SetRef;
using testkit::Text;

// The two categories are parent and child: dynamics units lie below inputs. A double mapping
// stored under the child therefore maps input indices to unit indices, and selections for either
// category can narrow it.
const ControlPointAddress kInputs = A(kInput);
const ControlPointAddress kDynamicsUnits = A(kInput, kDynamics);

// The window side of the lookup: a configuration, a mode, selections and index sets.
class TestLookup final : public StandardWildcardLookup {
 public:
  ConfigRef GetConfig() const override { return config; }
  int32_t GetSelectionMode() const override { return mode; }
  // A null reference says that nothing is selected. A selection that exists but is empty is passed
  // on as a set, and the lookup treats the two differently.
  Ref<IndexRangeSet> GetSelectedIndices(const ControlPointAddress& category) const override {
    const Ref<IndexRangeSet>* selection = selections.GetValuePointer(category);
    return selection != nullptr ? *selection : Ref<IndexRangeSet>();
  }
  // Answers null, not an empty table, until a test assigns something.
  const IndexSetAssignmentTable* GetIndexSetAssignments() const override {
    return assignments.IsEmpty() ? nullptr : &assignments;
  }
  // An unknown id returns -1 and leaves both outputs untouched. UsesFallbackSetsAndAllowedIndices
  // relies on this when it removes set 9 while the assignment still names it.
  int32_t GetIndexSet(int32_t id, IndexRangeSet& indices, IndexRangeSet& allowed) const override {
    const std::pair<IndexRangeSet, IndexRangeSet>* set = indexSets.GetValuePointer(id);
    if (set == nullptr) return -1;
    indices = set->first;
    allowed = set->second;
    return 0;
  }

  // Replaces an earlier selection for the category. A failed ASSERT leaves only this helper; the
  // test that called it runs on.
  void Select(const ControlPointAddress& category, const char* indices) {
    ASSERT_EQ(selections.PutValue(category, SetRef(indices)), 0);
  }
  // Assigns index set `id` (indices, allowed) to a category.
  void Assign(const ControlPointAddress& category, int32_t id, const char* indices, const char* allowed) {
    // The assignment's own fallback set stays empty here, because the indices come from
    // `indexSets` through the id. Assigning a category again replaces its earlier assignment,
    // fallback or not.
    ASSERT_EQ(assignments.PutValue(category, IndexSetAssignment{id, IndexRangeSet()}), 0);
    ASSERT_EQ(indexSets.PutValue(id, {Set(indices), Set(allowed)}), 0);
  }

  // Gives a category a fallback set of its own (no project index set).
  void AssignFallback(const ControlPointAddress& category, const char* indices) {
    // The id -1 stands for no project index set, and the indices travel in the assignment itself.
    ASSERT_EQ(assignments.PutValue(category, IndexSetAssignment{-1, Set(indices)}), 0);
  }

  ConfigRef config{NewObject<Config>()};
  // Selections have no effect until a test chooses another mode.
  int32_t mode = kSelectionIgnored;
  Hashtable<ControlPointAddress, Ref<IndexRangeSet>> selections;
  IndexSetAssignmentTable assignments;
  Hashtable<int32_t, std::pair<IndexRangeSet, IndexRangeSet>> indexSets;
};

// A missing result prints as "null", so it can't be mistaken for a set or mapping that exists. The
// text is copied into the std::string before the temporary it came from is destroyed.
std::string TextOrNull(const Ref<IndexRangeSet>& set) { return set ? set->ToString(true, false).Cstr() : "null"; }
std::string TextOrNull(const Ref<DoubleMapping>& mapping) { return mapping ? testkit::Text(*mapping) : "null"; }

class StandardWildcardLookupTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, so all start from inputs 0-47 with no selections or index sets.
  void SetUp() override { ASSERT_EQ(lookup_.config->PutSingleMapping(kInputs, Set("0-47")), 0); }
  TestLookup lookup_;
};

TEST_F(StandardWildcardLookupTest, NarrowsSingleMappingsBySelectionMode) {
  struct Case {
    const char* name;
    int32_t mode;
    const char* selection;  // null: nothing selected
    const char* indexSet;   // null: no fallback index set assigned
    const char* expected;
  };
  const Case cases[] = {
      {"IgnoredSelectionUsesTheConfiguration", kSelectionIgnored, "0-7", nullptr, "0-47"},
      {"SelectionAloneWhateverTheIndexSet", kSelectionAlone, "0-7", "8-23", "0-7"},
      {"SelectionWithinTheIndexSet", kSelectionWithinIndexSet, "0-15", "8-23", "8-15"},
      {"SelectionPlusTheIndexSet", kSelectionPlusIndexSet, "0-3", "8-11", "0-3,8-11"},
      {"IndexSetWithoutSelection", kSelectionWithinIndexSet, nullptr, "8-23", "8-23"},
      {"NarrowedToTheConfiguration", kSelectionAlone, "40-60", nullptr, "40-47"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh lookup for each row keeps one row's selection and index set out of the next. For
    // "SelectionWithinTheIndexSet", 0-15 cut to 8-23 leaves 8-15, which the configured 0-47 does
    // not narrow further; for "NarrowedToTheConfiguration", 40-60 is cut to 40-47.
    TestLookup lookup;
    ASSERT_EQ(lookup.config->PutSingleMapping(kInputs, Set("0-47")), 0);
    lookup.mode = c.mode;
    if (c.selection != nullptr) lookup.Select(kInputs, c.selection);
    if (c.indexSet != nullptr) lookup.AssignFallback(kInputs, c.indexSet);
    EXPECT_EQ(TextOrNull(lookup.GetSingleMapping(kInputs)), c.expected);
  }
}

TEST_F(StandardWildcardLookupTest, WidensByTheConfigurationWhenTheIndexSetMeansAll) {
  lookup_.mode = kSelectionPlusIndexSet;
  lookup_.Select(kInputs, "60-63");
  // An empty index set stands for all indices, so adding it to the selection adds the configured
  // 0-47. GetIndicesForCategory does not cut its result to the configuration, which is why 60-63
  // survives although no such input is configured.
  lookup_.AssignFallback(kInputs, "");
  IndexRangeSet allowed;
  EXPECT_EQ(TextOrNull(lookup_.GetIndicesForCategory(kInputs, allowed)), "0-47,60-63");
  lookup_.mode = kSelectionWithinIndexSet;  // any other mode drops it
  EXPECT_EQ(TextOrNull(lookup_.GetIndicesForCategory(kInputs, allowed)), "60-63");
}

TEST_F(StandardWildcardLookupTest, UsesFallbackSetsAndAllowedIndices) {
  lookup_.AssignFallback(kInputs, "2-5");
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(kInputs)), "2-5");

  // Replaces the fallback 2-5. GetSingleMapping applies the allowed indices, so 0-31 becomes 0-15,
  // whereas GetIndicesForCategory returns 0-31 as it is and hands the allowed set back separately.
  lookup_.Assign(kInputs, 9, "0-31", "0-15");
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(kInputs)), "0-15");
  IndexRangeSet allowed;
  EXPECT_EQ(TextOrNull(lookup_.GetIndicesForCategory(kInputs, allowed)), "0-31");
  EXPECT_EQ(allowed, Set("0-15"));

  // With a selection, a project index set gives way to it, but its allowed indices hold.
  lookup_.mode = kSelectionWithinIndexSet;
  lookup_.Select(kInputs, "10-20");
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(kInputs)), "10-15");
  // Takes the selection 10-20 out of play, so the next result depends on the missing index set
  // alone.
  lookup_.mode = kSelectionIgnored;

  // A missing index set restricts nothing.
  ASSERT_EQ(lookup_.indexSets.RemoveEntry(9), 0);
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(kInputs)), "0-47");
}

// Three ways to have nothing: a category without a single mapping, one without a double mapping,
// and no configuration at all. Each gives a null reference.
TEST_F(StandardWildcardLookupTest, GivesNothingWithoutAConfiguredMapping) {
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(A(kAux))), "null");
  EXPECT_EQ(TextOrNull(lookup_.GetDoubleMappings(kDynamicsUnits)), "null");
  lookup_.config.ReleaseItem();
  EXPECT_EQ(TextOrNull(lookup_.GetSingleMapping(kInputs)), "null");
}

TEST_F(StandardWildcardLookupTest, NarrowsDoubleMappingsBySelections) {
  // Indices are given from 0 but printed from 1, so the pair 0-7 to 0-3 reads "(1-8)->(1-4)" in
  // the expected texts.
  const DoubleMappingRef configured = Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}});
  ASSERT_EQ(lookup_.config->PutDoubleMapping(kDynamicsUnits, configured), 0);
  // Without selections or allowed sets: the configuration's own mapping.
  EXPECT_EQ(lookup_.GetDoubleMappings(kDynamicsUnits).GetItem(), configured.GetItem());

  struct Case {
    const char* name;
    const char* inputs;  // selected parent indices, or null
    const char* units;   // selected child indices, or null
    const char* expected;
  };
  // Parents and children are cut separately. Inputs 0-3 with units 0-1 shrink the first pair to
  // "(1-4)->(1-2)", and the second pair vanishes because no parent is left. With only unit 2
  // selected, parents 8-15 stay but map to nothing.
  const Case cases[] = {
      {"BothSelections", "0-3", "0-1", "(1-4)->(1-2)"},
      {"ParentSelectionOnly", "8-9", nullptr, "(9-10)->(5-8)"},
      // Empty targets sort first.
      {"ChildSelectionOnly", nullptr, "2", "(9-16)->() (1-8)->(3)"},
      {"SelectionMeaningAll", "", "0-1", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lookup_.mode = kSelectionAlone;
    // The rows share one lookup, so the units selected by "BothSelections" would otherwise still
    // narrow "ParentSelectionOnly".
    lookup_.selections.Clear();
    if (c.inputs != nullptr) lookup_.Select(kInputs, c.inputs);
    if (c.units != nullptr) lookup_.Select(kDynamicsUnits, c.units);
    EXPECT_EQ(TextOrNull(lookup_.GetDoubleMappings(kDynamicsUnits)), c.expected);
  }
  EXPECT_EQ(Text(*configured), "(1-8)->(1-4) (9-16)->(5-8)");  // never changed
}

// No selection is involved; the allowed sets alone cut the mapping. The first pair keeps parents
// 0-3 and units 1-3, printed "(1-4)->(2-4)". The second has no allowed parent among 8-15 and
// disappears, although its units 4-7 are allowed.
TEST_F(StandardWildcardLookupTest, RestrictsDoubleMappingsToAllowedIndices) {
  ASSERT_EQ(lookup_.config->PutDoubleMapping(kDynamicsUnits, Mapping({{"0-7", "0-3"}, {"8-15", "4-7"}})), 0);
  lookup_.Assign(kInputs, 1, "", "0-3");         // all indices, but only 0-3 allowed
  lookup_.Assign(kDynamicsUnits, 2, "", "1-9");
  EXPECT_EQ(TextOrNull(lookup_.GetDoubleMappings(kDynamicsUnits)), "(1-4)->(2-4)");
}

}  // namespace
}  // namespace msgkit
