// MixerParameterSubcueDataEditsTest.cpp — merging values and subcues, restricting, batch edits, channel swaps and 'ovtO'.
#include "db/MixerParameterSubcueData.h"

#include "MixerParameterTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/LogCapture.h"
#include "util/DisplayNormalizerForCategory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace mptest;
using msgkit_test::FailureGuard;
using msgkit_test::LogCapture;

// Address/value pairs as a mixer reply carries them.
struct Incoming {
  // The two sets are parallel lists: the value at position i belongs to the address at position i.
  // Each pair therefore appends to both, and a failed append on one side would shift every later
  // value.
  std::vector<std::pair<const char*, ControlPointValue>> pairs;
  ListAddressSet addresses;
  ListValueSet values;
  explicit Incoming(std::vector<std::pair<const char*, ControlPointValue>> list) : pairs(std::move(list)) {
    for (const auto& [text, value] : pairs) {
      EXPECT_EQ(addresses.GetAddresses().AppendItem(Addr(text)), 0);
      EXPECT_EQ(values.GetValues().AppendItem(value), 0);
    }
  }
};

// The value type matters in these tests, not just the number: times arrive as int32, and a fade
// time sent as a float is read as 0. Separate helpers keep the type visible in the tables.
ControlPointValue F(float v) { return ControlPointValue(v); }
ControlPointValue I(int32_t v) { return ControlPointValue(v); }

class MixerParameterSubcueDataEditsTest : public msgkit::testkit::WithFrameTranslator {};

// The incoming list may mix plain addresses with WaitTime and FadeTime ones, whereas expected
// describes whole targets, into which those times have been folded.
struct EditsMergeCase {
  const char* name;
  std::vector<MixerParameterAddressesEntryRef> entries;
  std::vector<std::pair<const char*, ControlPointValue>> incoming;
  bool addNew;
  std::vector<std::pair<const char*, std::string>> expected;  // pattern -> target
  bool changed;
};

// A time address never becomes an entry here; it only fills in the wait or fade of a value that
// arrives with it. In "TimesChangeAnExistingAddress" the value 0.5 is unchanged but the wait
// becomes 10, so 3 is split from 1-4 and leaves 1-2,4. A disabled address takes the new value and
// stays disabled.
TEST_F(MixerParameterSubcueDataEditsTest, MergeValuesTakesNewValuesAndTheirTimes) {
  const EditsMergeCase kCases[] = {
      {"ValueWithBothTimesIntoEmpty", {},
       {{"Input Level 1", F(0.5f)}, {"WaitTime Input Level 1", I(1000)}, {"FadeTime Input Level 1", I(2000)}}, true,
       {{"Input Level 1", TargetText(0.5f, 1000, 2000)}}, true},
      {"TimeAloneChangesNothing", {}, {{"FadeTime Input Level 1", I(2000)}}, true, {}, false},
      {"DisabledAddressStaysDisabled", {Entry("Input Level 1", 0.2f, 0, 0, false)}, {{"Input Level 1", F(0.5f)}},
       true, {{"Input Level 1", TargetText(0.5f, 0, 0, false)}}, true},
      {"WithoutAddNewOnlyKnownAddresses", {Entry("Input Level 1", 0.2f)},
       {{"Input Level 2", F(0.5f)}, {"Input Level 1", F(0.3f)}}, false, {{"Input Level 1", TargetText(0.3f)}}, true},
      {"FloatFadeCountsAsZero", {}, {{"Input Level 1", F(0.5f)}, {"FadeTime Input Level 1", F(2.0f)}}, true,
       {{"Input Level 1", TargetText(0.5f)}}, true},
      {"EqualValueIsNoChange", {Entry("Input Level 1", 0.5f)}, {{"Input Level 1", F(0.5f)}}, true,
       {{"Input Level 1", TargetText(0.5f)}}, false},
      {"TimesChangeAnExistingAddress", {Entry("Input Level 1-4", 0.5f)},
       {{"Input Level 3", F(0.5f)}, {"WaitTime Input Level 3", I(10)}}, true,
       {{"Input Level 1-2,4", TargetText(0.5f)}, {"Input Level 3", TargetText(0.5f, 10)}}, true},
  };
  for (const EditsMergeCase& row : kCases) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    for (const MixerParameterAddressesEntryRef& entry : row.entries) Add(data, entry);
    Incoming incoming(row.incoming);
    // Starting with the opposite of the expected answer proves that MergeValues writes the flag in
    // both cases, also when nothing changed.
    bool changed = !row.changed;
    ASSERT_EQ(data.MergeValues(incoming.addresses, incoming.values, row.addNew, nullptr, &changed), 0);
    EXPECT_EQ(changed, row.changed);
    PairMap expected;
    for (const auto& [pattern, target] : row.expected) Expect(expected, pattern, target);
    EXPECT_EQ(Pairs(data), expected);
  }
}

TEST_F(MixerParameterSubcueDataEditsTest, MergeValuesPacksTheResult) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.5f));
  Incoming incoming({{"Input Level 5", F(0.5f)}, {"Input Level 6", F(0.5f)}, {"Input Level 7-8", F(0.5f)}});
  // Addr yields a single address, so "Input Level 7-8" contributes just Input Level 7. Three
  // addresses arrive, and the packed result ends at 7, not 8.
  EXPECT_EQ(incoming.addresses.GetSize(), 3u);
  bool changed = false;
  ASSERT_EQ(data.MergeValues(incoming.addresses, incoming.values, true, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  // The new addresses 5, 6 and 7 have the same target as the existing 1-4, so all of them end up
  // in one entry.
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input Level 1-7"});
}

TEST_F(MixerParameterSubcueDataEditsTest, MergeValuesKeepsWildcardEntriesAndTheirPlace) {
  // Without a lookup a wildcard entry cannot be expanded: it stays unchanged, after the
  // entries of its kind it may override and ahead of the new values.
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 3", 0.5f));
  Add(data, Entry("Input * Level", 0.0f));
  Add(data, Entry("Output Level 1", 0.1f));
  // Output Level 2 can pack with the existing Output Level 1, while Input Level 3 replaces the
  // value of an entry that stands ahead of the wildcard.
  Incoming incoming({{"Output Level 2", F(0.1f)}, {"Input Level 3", F(0.6f)}});
  bool changed = false;
  ASSERT_EQ(data.MergeValues(incoming.addresses, incoming.values, true, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(WildcardTexts(data), std::vector<std::string>{"Input * Level = value(f)=0.000000 w0 f0"});
  PairMap expected;
  // The old 0.5 is gone completely: a new value replaces the address in the merged data instead of
  // being laid over it.
  Expect(expected, "Input Level 3", TargetText(0.6f));
  Expect(expected, "Output Level 1-2", TargetText(0.1f));
  EXPECT_EQ(Pairs(data), expected);
  // Input Level 3 now comes after the wildcard, because a new value must win over it on recall.
  // Left in its old place, the wildcard's 0.0 would override the 0.6 just merged.
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input * Level", "Output Level 1-2", "Input Level 3"}));

  // An unrelated merge must not move the wildcard ahead of the entry it overrides.
  MixerParameterSubcueData ordered;
  Add(ordered, Entry("Input Level 3", 0.5f));
  Add(ordered, Entry("Input Level *", 0.0f));
  Incoming other({{"Output Level 1", F(0.1f)}});
  ASSERT_EQ(ordered.MergeValues(other.addresses, other.values, true, nullptr, &changed), 0);
  // No new value touches the Input kind, so Input Level 3 stays ahead of the wildcard and is still
  // overridden by it. The unrelated output is added at the end.
  EXPECT_EQ(PatternTexts(ordered), (std::vector<std::string>{"Input Level 3", "Input Level *", "Output Level 1"}));
}

TEST_F(MixerParameterSubcueDataEditsTest, MergeValuesExpandsWildcardsThroughTheLookup) {
  FixedLookup lookup;
  // The zero-based "0-3" stands for inputs 1-4 in pattern text. Output has no mapping, so the same
  // call expands one wildcard and leaves the other.
  lookup.Map(ControlPointAddress(component::kInput), "0-3");
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level *", 0.9f));
  Add(data, Entry("Output Level *", 0.8f));  // no mapping: stays as it is
  // The incoming value equals what the wildcard already gives to Input Level 2. The change
  // reported below can therefore come only from the expansion.
  Incoming incoming({{"Input Level 2", F(0.9f)}});
  bool changed = false;
  ASSERT_EQ(data.MergeValues(incoming.addresses, incoming.values, true, &lookup, &changed), 0);
  EXPECT_TRUE(changed);  // the expansion itself is a change
  PairMap expected;
  Expect(expected, "Input Level 1-4", TargetText(0.9f));
  EXPECT_EQ(Pairs(data), expected);
  EXPECT_EQ(WildcardTexts(data), std::vector<std::string>{"Output Level * = value(f)=0.800000 w0 f0"});
}

TEST_F(MixerParameterSubcueDataEditsTest, MergeValuesOutOfMemoryLeavesTheEntries) {
  bool succeeded = false;
  // The failing allocation moves one step further with each pass, so the merge is interrupted at
  // every stage until it completes. A fresh subcue per pass keeps an earlier attempt from
  // affecting the next.
  for (uint32_t countdown = 1; countdown < 400 && !succeeded; ++countdown) {
    SCOPED_TRACE(countdown);
    MixerParameterSubcueData data;
    Add(data, Entry("Input Level 1-8", 0.5f));
    Add(data, Entry("Input Level *", 0.1f));
    Incoming incoming({{"Input Level 3", F(0.9f)}, {"Output Level 1", F(0.2f)}});
    const std::vector<std::string> before = PatternTexts(data);
    LogCapture log;
    int32_t result;
    {
      FailureGuard fail(countdown);
      // The last argument is null: a caller that does not need the changed flag may leave it out.
      result = data.MergeValues(incoming.addresses, incoming.values, true, nullptr, nullptr);
    }
    if (result == 0) {
      succeeded = true;
      PairMap expected;
      // Input Level 3 has left the old range 1-8, which now reads 1-2,4-8. The wildcard is still
      // in the data but does not appear among the pairs.
      Expect(expected, "Input Level 1-2,4-8", TargetText(0.5f));
      Expect(expected, "Input Level 3", TargetText(0.9f));
      Expect(expected, "Output Level 1", TargetText(0.2f));
      EXPECT_EQ(Pairs(data), expected);
    } else {
      // A failed merge must leave the old entries and their order, even if part of the new result
      // had already been built.
      EXPECT_EQ(PatternTexts(data), before);
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(MixerParameterSubcueDataEditsTest, RestrictToAddressesDropsWhatKeepLacks) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-8", 0.5f));
  Add(data, Entry("Output Level 1", 0.2f));
  ListAddressSet keep;
  // The set to keep also names Aux Level 1, which the data lacks. Restricting ignores it: the call
  // can remove addresses but does not add any.
  for (const char* text : {"Input Level 2", "Input Level 5", "Aux Level 1", "Output Level 1"}) {
    ASSERT_EQ(keep.GetAddresses().AppendItem(Addr(text)), 0);
  }
  bool changed = false;
  ASSERT_EQ(data.RestrictToAddresses(keep, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  PairMap expected;
  Expect(expected, "Input Level 2,5", TargetText(0.5f));
  Expect(expected, "Output Level 1", TargetText(0.2f));
  EXPECT_EQ(Pairs(data), expected);

  // Keeping everything changes nothing.
  const std::vector<std::string> before = PatternTexts(data);
  // The flag is still true from the call before, so the false expected next proves that it is
  // written when nothing is removed.
  ASSERT_EQ(data.RestrictToAddresses(keep, nullptr, &changed), 0);
  EXPECT_FALSE(changed);
  EXPECT_EQ(PatternTexts(data), before);

  // An empty set keeps nothing.
  ListAddressSet none;
  ASSERT_EQ(data.RestrictToAddresses(none, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(data.GetEntries().IsEmpty());
}

// Without a lookup the wildcard cannot be compared with the set to keep; it stays and nothing has
// changed. With one, "0-1" expands it to inputs 1-2 at 0.5, which the other entry already gives.
// The recalled values are the same, but the wildcard entry is gone, and that counts as a change.
TEST_F(MixerParameterSubcueDataEditsTest, RestrictToAddressesCountsAWildcardExpansionAsAChange) {
  FixedLookup lookup;
  lookup.Map(ControlPointAddress(component::kInput), "0-1");
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-2", 0.5f));
  Add(data, Entry("Input Level *", 0.5f));
  ListAddressSet keep(Addr("Input Level 1"), Addr("Input Level 2"));
  bool changed = false;
  ASSERT_EQ(data.RestrictToAddresses(keep, nullptr, &changed), 0);
  EXPECT_FALSE(changed);
  ASSERT_EQ(data.RestrictToAddresses(keep, &lookup, &changed), 0);
  EXPECT_TRUE(changed);
  EXPECT_EQ(PatternTexts(data), std::vector<std::string>{"Input Level 1-2"});
}

// The other subcue brings a value for Input Level only, its output being disabled. Input Level is
// therefore rebuilt and placed last, while Output Level and Aux Level keep their order at the
// front. From the old range 1-4, address 2 already belonged to a later entry and 4 is taken over,
// which leaves 1,3 at 0.1.
TEST_F(MixerParameterSubcueDataEditsTest, MergeFromMovesTheTouchedKindsToTheEnd) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.1f));
  Add(data, Entry("Output Level 1", 0.2f));
  Add(data, Entry("Input Level 2", 0.5f));  // overrides the first entry for Input Level 2
  Add(data, Entry("Aux Level 1", 0.3f));
  data.SetFromString("Input 1; Output 2");
  MixerParameterSubcueData other;
  Add(other, Entry("Input Level 4-6", 0.9f, 0, 500));
  Add(other, Entry("Output Level 7", Target(ControlPointValue(0.9f), 0, 0, false)));  // disabled: left out
  other.SetFromString("Input 3");
  bool changed = false;
  ASSERT_EQ(data.MergeFrom(other, true, false, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  PairMap expected;
  Expect(expected, "Input Level 1,3", TargetText(0.1f));
  Expect(expected, "Input Level 2", TargetText(0.5f));
  Expect(expected, "Input Level 4-6", TargetText(0.9f, 0, 500));
  Expect(expected, "Output Level 1", TargetText(0.2f));
  Expect(expected, "Aux Level 1", TargetText(0.3f));
  EXPECT_EQ(Pairs(data), expected);
  const std::vector<std::string> patterns = PatternTexts(data);
  // The size is asserted before the list is indexed. Only the first two positions are fixed; how
  // the rebuilt Input Level entries are ordered among themselves is left open.
  ASSERT_GE(patterns.size(), 3u);
  EXPECT_EQ(patterns[0], "Output Level 1");
  EXPECT_EQ(patterns[1], "Aux Level 1");
  // Auto-select is replaced per kind: the other side's "Input 3" takes the place of "Input 1", and
  // Output, which it does not mention, keeps 2. The qualified call picks the text of that part of
  // the subcue.
  EXPECT_STREQ(data.AutoSelectState::ToString().Cstr(), "Input 3; Output 2");

  // Without addNew only the addresses this data holds take other's values.
  MixerParameterSubcueData known;
  // Of the incoming 4-6 this data holds only 5, so 4 and 6 must not appear. Value and fade time
  // are taken over together.
  Add(known, Entry("Input Level 5", 0.1f));
  ASSERT_EQ(known.MergeFrom(other, false, true, nullptr, &changed), 0);
  PairMap onlyKnown;
  Expect(onlyKnown, "Input Level 5", TargetText(0.9f, 0, 500));
  EXPECT_EQ(Pairs(known), onlyKnown);
}

TEST_F(MixerParameterSubcueDataEditsTest, MergeFromCarriesOverWildcardEntries) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1", 0.1f));
  MixerParameterSubcueData other;
  Add(other, Entry("Input Level *", 0.4f));
  bool changed = false;
  ASSERT_EQ(data.MergeFrom(other, true, false, nullptr, &changed), 0);
  EXPECT_TRUE(changed);
  // The wildcard goes after the existing entry, so it overrides Input Level 1 on recall, as values
  // merged in from another subcue should.
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input Level 1", "Input Level *"}));
  EXPECT_NE(data.GetEntries()[1].GetItem(), other.GetEntries()[0].GetItem());  // a copy, not shared
}

// The raw value the level display normalizer reads from typed text.
ControlPointValue TypedLevel(const char* text, bool relative) {
  // Expected values pass through the display normalizer instead of being written as raw numbers,
  // so the tests do not depend on the scale behind the typed text.
  const ControlPointValueNormalizerRef display = GetDisplayNormalizerForCategory(12, 5, relative);
  EXPECT_TRUE(display);
  // EXPECT_TRUE does not leave the function, so a missing normalizer is handled here; the caller
  // then gets a default value instead of a null dereference.
  return display ? display->Denormalize(ControlPointValue(text)) : ControlPointValue();
}

Queue<IndexedBlockAddressSet> Filter(std::initializer_list<const char*> patterns) {
  Queue<IndexedBlockAddressSet> filter;
  for (const char* text : patterns) EXPECT_EQ(filter.AppendItem(Pattern(text)), 0);
  return filter;
}

// The filter covers 3-4 of the entry 1-8. Plain, the operation edits 3-4 and leaves 1-2,5-8;
// inverted, it edits 1-2,5-8 and leaves 3-4. Either way one entry becomes two that do not overlap.
TEST_F(MixerParameterSubcueDataEditsTest, BatchSetSplitsAnEntryThatMatchesInPart) {
  const ControlPointValue level = TypedLevel("-10", false);
  // Should "-10" not be read as a number, the comparisons below would be meaningless, so the type
  // is checked first.
  ASSERT_EQ(level.GetType(), kValueTypeFloat);
  const std::string edited = TargetText(Target(level));
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "inverted" : "plain");
    MixerParameterSubcueData data;
    Add(data, Entry("Input Level 1-8", 0.5f));
    ASSERT_EQ(data.ApplyBatchOperation(kEntryOperationSet, invert, Filter({"Input 3-4 Level"}), "-10", 5, nullptr), 0);
    PairMap expected;
    Expect(expected, "Input Level 3-4", invert ? TargetText(0.5f) : edited);
    Expect(expected, "Input Level 1-2,5-8", invert ? edited : TargetText(0.5f));
    EXPECT_EQ(Pairs(data), expected);
    // The edited part comes first and the untouched rest follows it, whichever of the two the
    // filter named.
    EXPECT_EQ(PatternTexts(data), invert ? (std::vector<std::string>{"Input Level 1-2,5-8", "Input Level 3-4"})
                                         : (std::vector<std::string>{"Input Level 3-4", "Input Level 1-2,5-8"}));
  }
}

TEST_F(MixerParameterSubcueDataEditsTest, BatchSplitIsExactInEveryDimension) {
  // Both index components differ from the filter's: no address may be lost or gained.
  MixerParameterSubcueData data;
  Add(data, Entry("Input Aux Level 1-4 1-4", 0.5f));
  ASSERT_EQ(data.ApplyBatchOperation(kEntryOperationDisable, false, Filter({"Input 2-3 Aux 2-3 Level"}), "", 5,
                                     nullptr),
            0);
  // The first line fills in all 16 addresses and the second overwrites the inner 2-3 by 2-3. That
  // leaves 4 disabled and 12 as before, with no need to name the blocks into which the rest is
  // split.
  PairMap expected;
  Expect(expected, "Input Aux Level 1-4 1-4", TargetText(0.5f));
  Expect(expected, "Input Aux Level 2-3 2-3", TargetText(0.5f, 0, 0, false));
  EXPECT_EQ(Pairs(data), expected);
}

// Splitting 1-8 leaves a rest of 1-2,5-8 that still includes 5. The pieces have to stay where the
// split entry stood: moved behind the second entry, the rest would give Input Level 5 the value
// 0.5 instead of 0.9.
TEST_F(MixerParameterSubcueDataEditsTest, BatchSplitKeepsLaterEntriesWinning) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-8", 0.5f));
  Add(data, Entry("Input Level 5", 0.9f));
  struct OnlyFirst : IMixerParameterEntrySelector {
    // Positions count the entries in list order, so 0 selects the range 1-8 and keeps the single
    // Input Level 5 out of the operation.
    bool IsEntrySelected(uint32_t position) const override { return position == 0; }
  } onlyFirst;
  ASSERT_EQ(data.ApplyBatchOperation(kEntryOperationSet, false, Filter({"Input 3-4 Level"}), "-10", 5, &onlyFirst), 0);
  PairMap expected;
  Expect(expected, "Input Level 1-2,6-8", TargetText(0.5f));
  Expect(expected, "Input Level 3-4", TargetText(Target(TypedLevel("-10", false))));
  Expect(expected, "Input Level 5", TargetText(0.9f));
  EXPECT_EQ(Pairs(data), expected);
}

// A result of 0 means that something was changed, and -1 that nothing was; expected lists the
// pairs in both cases.
struct BatchCase {
  const char* name;
  std::vector<MixerParameterAddressesEntryRef> entries;
  uint32_t operation;
  bool invert;
  std::vector<const char*> filter;
  const char* operand;
  int32_t result;
  std::vector<std::pair<const char*, std::string>> expected;
};

// Each address is judged against all patterns together. In "PatternsCoveringTogetherTakeTheWhole"
// 1-4 and 5-8 cover the entry between them, so the inverted operation finds nothing to act on and
// returns -1. Judged one by one, each pattern would leave half of the entry. An operation that
// would give an address the target it already has counts as no change.
TEST_F(MixerParameterSubcueDataEditsTest, BatchOperationsOnWholeAndPartEntries) {
  const BatchCase kCases[] = {
      {"DisableDisabledChangesNothing", {Entry("Input Level 1-8", 0.5f, 0, 0, false)}, kEntryOperationDisable, false,
       {"Input * Level"}, "", -1, {{"Input Level 1-8", TargetText(0.5f, 0, 0, false)}}},
      {"RemovePart", {Entry("Input Level 1-8", 0.5f)}, kEntryOperationRemove, false, {"Input 3-4 Level"}, "", 0,
       {{"Input Level 1-2,5-8", TargetText(0.5f)}}},
      {"RemoveWhole", {Entry("Input Level 1-8", 0.5f), Entry("Output Level 1", 0.5f)}, kEntryOperationRemove, false,
       {"Input * Level"}, "", 0, {{"Output Level 1", TargetText(0.5f)}}},
      {"PatternsCoveringTogetherTakeTheWhole", {Entry("Input Level 1-8", 0.5f)}, kEntryOperationEnable, true,
       {"Input 1-4 Level", "Input 5-8 Level"}, "", -1, {{"Input Level 1-8", TargetText(0.5f)}}},
      {"NoMatchWithoutInvertChangesNothing", {Entry("Input Level 1-8", 0.5f)}, kEntryOperationDisable, false,
       {"Output * Level"}, "", -1, {{"Input Level 1-8", TargetText(0.5f)}}},
      {"NoMatchWithInvertTakesTheWhole", {Entry("Input Level 1-8", 0.5f)}, kEntryOperationDisable, true,
       {"Output * Level"}, "", 0, {{"Input Level 1-8", TargetText(0.5f, 0, 0, false)}}},
      {"SetToTheSameValueChangesNothing", {Entry("Input Level 1-2", Target(TypedLevel("-10", false)))},
       kEntryOperationSet, false, {"Input * Level"}, "-10", -1,
       {{"Input Level 1-2", TargetText(Target(TypedLevel("-10", false)))}}},
      {"OperandThatDoesNotReadChangesNothing", {Entry("Input Level 1-2", 0.5f)}, kEntryOperationSet, false,
       {"Input * Level"}, "", -1, {{"Input Level 1-2", TargetText(0.5f)}}},
  };
  for (const BatchCase& row : kCases) {
    SCOPED_TRACE(row.name);
    MixerParameterSubcueData data;
    for (const MixerParameterAddressesEntryRef& entry : row.entries) Add(data, entry);
    Queue<IndexedBlockAddressSet> filter;
    for (const char* text : row.filter) ASSERT_EQ(filter.AppendItem(Pattern(text)), 0);
    EXPECT_EQ(data.ApplyBatchOperation(row.operation, row.invert, filter, row.operand, 5, nullptr), row.result);
    PairMap expected;
    for (const auto& [pattern, target] : row.expected) Expect(expected, pattern, target);
    // The pairs are compared after a -1 as well, since an operation without effect must leave the
    // data as it was.
    EXPECT_EQ(Pairs(data), expected);
  }
}

TEST_F(MixerParameterSubcueDataEditsTest, BatchDivideByATypedZeroOnAnIntegerCategoryIsNoChange) {
  // Input EQ Status: category 1, whole numbers typed as they are.
  const ControlPointValueNormalizerRef display = GetDisplayNormalizerForCategory(1, 5, true);
  ASSERT_TRUE(display);
  // The typed zero arrives as an int32. The division below is therefore a whole-number one, where
  // a zero divisor has no result at all.
  ASSERT_EQ(display->Denormalize(ControlPointValue("0")).GetType(), kValueTypeInt32);
  MixerParameterSubcueData data;
  Add(data, Entry("Input EQ Status 1-2", Target(ControlPointValue(int32_t(8)))));
  // An empty filter matches nothing, so with invert set the operation applies to every entry.
  const Queue<IndexedBlockAddressSet> everything;
  // Dividing by zero is treated as an operation without effect: -1 comes back and the 8 stays.
  EXPECT_EQ(data.ApplyBatchOperation(kEntryOperationDivide, true, everything, "0", 5, nullptr), -1);
  EXPECT_EQ(TargetText(data.GetEntries()[0]->GetTarget()), TargetText(Target(ControlPointValue(int32_t(8)))));
  // The same call with "2" gives 8 / 2 = 4, which shows that the refusal above was due to the
  // operand and not to the filter or the category.
  EXPECT_EQ(data.ApplyBatchOperation(kEntryOperationDivide, true, everything, "2", 5, nullptr), 0);
  EXPECT_EQ(TargetText(data.GetEntries()[0]->GetTarget()), TargetText(Target(ControlPointValue(int32_t(4)))));
}

// An exchange goes both ways within one pass: "Input Level 1-2" becomes 1,5 and the entry for 5
// becomes 2. The channel is also found behind the WaitTime prefix. Output Level 2 has the same
// number but another kind, so it stays, as does "Output 2" in the auto-select state.
TEST_F(MixerParameterSubcueDataEditsTest, SwapChannelIndicesExchangesTwoInputs) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-2", 0.5f));
  Add(data, Entry("WaitTime Input Level 5", 0.5f));
  Add(data, Entry("Output Level 2", 0.5f));
  data.SetFromString("Input 2; Output 2");
  const MixerParameterSubcueData copy(data);
  // Inputs 2 and 5 (one-based): indices 1 and 4.
  EXPECT_EQ(data.SwapChannelIndices(0, 2, component::kInput, 1, 4, 0), 0);
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input Level 1,5", "WaitTime Input Level 2",
                                                          "Output Level 2"}));
  EXPECT_STREQ(data.AutoSelectState::ToString().Cstr(), "Input 5; Output 2");
  // The copy made before still names what it did; swapping it once swaps it once.
  EXPECT_EQ(PatternTexts(copy), (std::vector<std::string>{"Input Level 1-2", "WaitTime Input Level 5",
                                                          "Output Level 2"}));
  EXPECT_STREQ(copy.AutoSelectState::ToString().Cstr(), "Input 2; Output 2");
  MixerParameterSubcueData copyToSwap(copy);
  EXPECT_EQ(copyToSwap.SwapChannelIndices(0, 2, component::kInput, 1, 4, 0), 0);
  // Swapping a copy of the copy gives what the first swap gave. Had the entries been changed
  // through a shared object, this second swap would have turned them back.
  EXPECT_EQ(PatternTexts(copyToSwap), PatternTexts(data));
  EXPECT_STREQ(PatternTexts(data)[0].c_str(), "Input Level 1,5");

  MixerParameterSubcueData both;
  both.SetFromString("Input 2,5");
  // With inputs 2 and 5 both selected, the exchange gives the same selection again, and there are
  // no entries to change. The result is -1, for no change.
  EXPECT_EQ(both.SwapChannelIndices(0, 2, component::kInput, 1, 4, 0), -1);
  EXPECT_STREQ(both.AutoSelectState::ToString().Cstr(), "Input 2,5");
}

// Entries that carry a message are taken out of the data and divided by address: "Input Aux Level
// 1-2 3" becomes one subcue for 1 3 and one for 2 3. The plain level entry stays where it was.
TEST_F(MixerParameterSubcueDataEditsTest, SplitOutMessageValuesMakesOneSubcuePerAddress) {
  MessageRef payload = ObtainMessageFromPool(MakeTypeCode("test"));
  ASSERT_TRUE(payload);
  MixerParameterSubcueData data;
  Add(data, Entry("Input Aux Level 1-2 3", Target(ControlPointValue(payload))));
  Add(data, Entry("Input Level 1", 0.5f));
  Add(data, Entry("Input Level *", Target(ControlPointValue(payload))));  // names no address: stays
  Queue<Ref<MixerParameterSubcueData>> subcues;
  Queue<String> labels;
  ASSERT_EQ(data.SplitOutMessageValues(subcues, labels), 0);
  EXPECT_EQ(PatternTexts(data), (std::vector<std::string>{"Input Level 1", "Input Level *"}));
  // Subcues and labels are parallel queues. Both sizes are asserted, because the checks below read
  // position 0 and 1 of each.
  ASSERT_EQ(subcues.GetNumItems(), 2u);
  ASSERT_EQ(labels.GetNumItems(), 2u);
  // The label holds the one-based indices of the address in brackets, led by a space, so it can be
  // appended to a name: Input Aux Level 1 3 gives " (1,3)".
  EXPECT_STREQ(labels[0].Cstr(), " (1,3)");
  EXPECT_STREQ(labels[1].Cstr(), " (2,3)");
  EXPECT_EQ(PatternTexts(*subcues[0]), std::vector<std::string>{"Input Aux Level 1 3"});
  EXPECT_EQ(PatternTexts(*subcues[1]), std::vector<std::string>{"Input Aux Level 2 3"});
  EXPECT_TRUE(subcues[1]->GetEntries()[0]->GetTarget().value.GetMessage() == payload);
}

// (one-based address, value text) of an 'ovtO' message's "a" and "v".
std::map<std::string, std::string> WaitFadePairs(const Message& message) {
  std::map<std::string, std::string> out;
  const ControlPointAddressSetRef addresses = GetArchivedAddressSet(message, 0);
  const ControlPointValueSetRef values = GetArchivedValueSet(message, 0);
  EXPECT_TRUE(addresses && values);
  // The expectation above does not end the function, so a message without addresses or values
  // returns an empty map here before the iterators are used.
  if (!addresses || !values) return out;
  AddressIteratorRef a;
  ValueIteratorRef v;
  EXPECT_EQ(addresses->GetIterator(a), 0);
  EXPECT_EQ(values->GetIterator(v), 0);
  // Both iterators advance in step, as the n-th value belongs to the n-th address. If the values
  // run out first, the remaining addresses are recorded as "missing" and the comparison fails with
  // a readable text.
  for (const ControlPointAddress* address = a->GetNextAddress(); address != nullptr; address = a->GetNextAddress()) {
    const ControlPointValue* value = v->GetNextValue();
    out[address->ToString(true).Cstr()] = value != nullptr ? value->ToDebugString().Cstr() : "missing";
  }
  return out;
}

// Each enabled level address yields two pairs, one for its wait and one for its fade: 8 addresses
// give 16. The script entry has times as well but no time pairs; it contributes its own value, and
// only when the message is asked for with both flags set.
TEST_F(MixerParameterSubcueDataEditsTest, WaitFadeMessageCarriesTheTimesOfEnabledTimedEntries) {
  MixerParameterSubcueData data;
  Add(data, Entry("Input Level 1-4", 0.5f, 1000, 2000));
  Add(data, Entry("Input Level 5-8", 0.7f, 1000, 3000));
  Add(data, Entry("Aux Mute 1", Target(ControlPointValue(true), 4, 4)));  // no time control points
  Add(data, Entry("Input Level 9", 0.5f, 9, 9, false));                   // disabled
  Add(data, Entry("Script 1", Target(ControlPointValue("go"), 5, 5)));
  std::map<std::string, std::string> expected;
  for (int i = 1; i <= 8; ++i) {
    // Index 1 in the text is index 0 in the address and, as the last component, is not printed.
    // The first key is therefore "WaitTime Input Level", without a number.
    const std::string index = i == 1 ? "" : " " + std::to_string(i);
    expected["WaitTime Input Level" + index] = "value(i)=1000";
    expected["FadeTime Input Level" + index] = i <= 4 ? "value(i)=2000" : "value(i)=3000";
  }
  const MessageRef message = data.CreateWaitFadeMessage(false, false);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->what, kWaitFadeMessageCode);
  EXPECT_EQ(WaitFadePairs(*message), expected);
  // Equal waits share one run of values.
  const Ref<MultiValueSet> values(GetArchivedValueSet(*message, 0));
  // The conversion to MultiValueSet gives an empty reference if the values were archived as
  // another type, so it is checked before use.
  ASSERT_TRUE(values);
  // Three runs cover the 16 values: eight waits of 1000, four fades of 2000 and four of 3000. The
  // waits come first and span both entries although their fades differ.
  ASSERT_EQ(values->GetSubsets().GetNumItems(), 3u);
  EXPECT_EQ(Ref<SingleValueSet>(values->GetSubsets()[0])->GetCount(), 8u);

  expected["Script"] = "value(s)=go";  // index 0 is a trailing zero: not printed
  const MessageRef withScript = data.CreateWaitFadeMessage(true, true);
  ASSERT_TRUE(withScript);
  EXPECT_TRUE(withScript->HasField("_zlib"));
  // The compressed message has to be inflated before its addresses and values can be read. It must
  // keep its code through this, as a receiver tells messages apart by it.
  const MessageRef inflated = DecompressMessage(withScript);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(inflated->what, kWaitFadeMessageCode);
  EXPECT_EQ(WaitFadePairs(*inflated), expected);
}

// Having nothing to send is not an error: a message with the right code and no fields comes back.
// That holds for times on an address without time control points, for a disabled entry, and for a
// script that was not asked for.
TEST_F(MixerParameterSubcueDataEditsTest, WaitFadeMessageWithoutTimedEntriesHasNoFields) {
  MixerParameterSubcueData untimed;
  Add(untimed, Entry("Aux Mute 1", Target(ControlPointValue(true), 4, 4)));
  Add(untimed, Entry("Input Level 1", 0.5f, 9, 9, false));
  MixerParameterSubcueData scriptOnly;
  Add(scriptOnly, Entry("Script 1", Target(ControlPointValue("go"))));
  for (const MixerParameterSubcueData* data : {&untimed, &scriptOnly}) {
    const MessageRef message = data->CreateWaitFadeMessage(false, false);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->what, kWaitFadeMessageCode);
    EXPECT_EQ(message->GetNumFields(), 0u);
  }
}

TEST_F(MixerParameterSubcueDataEditsTest, AppendEntryToSetsMakesRoomForThePrefixOrRefuses) {
  // The two sets are filled together and must stay in step, so the test passes the same pair to
  // each call and follows its growth.
  Ref<MultiAddressSet> addresses(NewObject<MultiAddressSet>());
  Ref<MultiValueSet> values(NewObject<MultiValueSet>());
  ASSERT_TRUE(addresses && values);
  // Nothing for an entry of no addresses.
  EXPECT_EQ(AppendEntryToSets(*Entry("Input Level *", 0.5f), component::kWaitTime, I(1), *addresses, *values), 0);
  EXPECT_EQ(addresses->GetSubsets().GetNumItems(), 0u);
  // Eight component sets, the last only 0: it goes to make room.
  EXPECT_EQ(AppendEntryToSets(*Entry("Input Aux Level 1 2 3 4 1", 0.5f), component::kWaitTime, I(1), *addresses,
                              *values),
            0);
  ASSERT_EQ(addresses->GetSubsets().GetNumItems(), 1u);
  // The entry has three names and five indices, eight sets in all. Dropping the last, which is
  // only index 0, leaves seven, and the WaitTime prefix makes eight again. The entry still stands
  // for a single address.
  EXPECT_EQ(msgkit::testkit::Addresses(*addresses->GetSubsets()[0]).size(), 1u);
  // Eight meaningful sets leave no room: refused, both sets as they were.
  EXPECT_EQ(AppendEntryToSets(*Entry("Input Aux Level 1 2 3 4 5", 0.5f), component::kWaitTime, I(1), *addresses,
                              *values),
            -1);
  // The last 5 means index 4, and dropping it would name a different control point, so the call
  // refuses. Neither set may have grown: an address without its value would put all later pairs
  // out of step.
  EXPECT_EQ(addresses->GetSubsets().GetNumItems(), 1u);
  EXPECT_EQ(values->GetSubsets().GetNumItems(), 1u);
}

}  // namespace
}  // namespace msgkit
