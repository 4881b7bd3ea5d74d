// IndexDimensionTableTest.cpp — the full pattern table, its order, entry building and the index categories.
#include "controlpoints/IndexDimensionTable.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::FrameTranslatorScope;

// The whole table in ascending byte order of the pattern texts, with each pattern's
// dimensions joined by "|"; listed from the table's description by a separate script.
struct DimensionTableRow {
  // Text as ToString(true, true) prints it with the frame translator installed; each "*" stands
  // for a wildcard index.
  const char* pattern;
  // An empty string means the pattern is in the table but has no dimensions, as for "System
  // Label". The number of names need not match the number of wildcards: "Ambra Channel VGroup * *
  // *" has three wildcards and two dimensions, "Ambra Reverb Damping Type * *" two wildcards and
  // one.
  const char* dimensions;
};
// Row order is part of the expectation, because the test walks this array and the real table in
// step. In byte order a space or "*" sorts before letters, so "Aux Delay * *" precedes "Aux Delay
// Enable *", and a text that is a prefix of another comes first, as with the two "Ambra Reverb
// DeltaMax" rows. A new pattern must be inserted at its sorted place, and
// kNumIndexDimensionPatterns must grow with it.
const DimensionTableRow kExpectedTable[] = {
    {"Ambra Channel Attenuation * *", "Ambra|Ambra Channel"},
    {"Ambra Channel Delay * *", "Ambra|Ambra Channel"},
    {"Ambra Channel EarlyReflection Delay * *", "Ambra|Ambra Channel"},
    {"Ambra Channel EarlyReflection Level * *", "Ambra|Ambra Channel"},
    {"Ambra Channel Input * *", "Ambra|Ambra Channel"},
    {"Ambra Channel Mute * *", "Ambra|Ambra Channel"},
    {"Ambra Channel VGroup * * *", "Ambra|Ambra Channel"},
    {"Ambra EarlyReflection Attenuation *", "Ambra"},
    {"Ambra EarlyReflection Frequency *", "Ambra"},
    {"Ambra EarlyReflection Input Config *", "Ambra"},
    {"Ambra EarlyReflection Output Config *", "Ambra"},
    {"Ambra Label *", "Ambra"},
    {"Ambra Reverb Channel Count *", "Ambra"},
    {"Ambra Reverb Damping Type * *", "Ambra"},
    {"Ambra Reverb DeltaMax *", "Ambra"},
    {"Ambra Reverb DeltaMax * *", "Ambra|Ambra Reverb"},
    {"Ambra Reverb Duration *", "Ambra"},
    {"Ambra Reverb Input Config *", "Ambra"},
    {"Ambra Reverb Level *", "Ambra"},
    {"Ambra Reverb ShapeFactor *", "Ambra"},
    {"Ambra Reverb ShapeFactor * *", "Ambra|Ambra Reverb"},
    {"Ambra Type *", "Ambra"},
    {"Automation Active Cue ID *", "Automation"},
    {"Automation Active CueEntry Index *", "Automation"},
    {"Automation Active CueList ID *", "Automation"},
    {"Automation Next CueEntry Index *", "Automation"},
    {"Automation TimeCode Enable *", "Automation"},
    {"Aux Active Channel Set *", "Aux"},
    {"Aux Delay * *", "Aux|Aux Delay"},
    {"Aux Delay Enable *", "Aux"},
    {"Aux Dynamics AttackTime * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics BandEnable * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Hold * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Level * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Link Channel * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Link Enable * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Ratio * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics ReleaseTime * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Threshold * *", "Aux|Aux Dynamics"},
    {"Aux Dynamics Type * *", "Aux|Aux Dynamics"},
    {"Aux EQ BandEnable * *", "Aux|Aux EQ"},
    {"Aux EQ Enable *", "Aux"},
    {"Aux EQ Frequency * *", "Aux|Aux EQ"},
    {"Aux EQ Label * *", "Aux|Aux EQ"},
    {"Aux EQ Level * *", "Aux|Aux EQ"},
    {"Aux EQ Q * *", "Aux|Aux EQ"},
    {"Aux EQ Type * *", "Aux|Aux EQ"},
    {"Aux Invert *", "Aux"},
    {"Aux Isolate *", "Aux"},
    {"Aux Label *", "Aux"},
    {"Aux Level *", "Aux"},
    {"Aux Listen Enable *", "Aux"},
    {"Aux Mute *", "Aux"},
    {"Aux Scale *", "Aux"},
    {"Aux Solo *", "Aux"},
    {"Aux Trim *", "Aux"},
    {"Aux VGroup * *", "Aux|VGroup Index"},
    {"Bus Active Channel Set *", "Bus"},
    {"Bus Invert *", "Bus"},
    {"Bus Isolate *", "Bus"},
    {"Bus Label *", "Bus"},
    {"Bus Level *", "Bus"},
    {"Bus Mute *", "Bus"},
    {"Bus Output Level * *", "Bus|Output"},
    {"Bus Panoscape A *", "Panoscape Bus"},
    {"Bus Panoscape B *", "Panoscape Bus"},
    {"Bus Position *", "Panoscape Bus"},
    {"Bus Solo *", "Bus"},
    {"Bus Trajectory Divergence *", "Panoscape Bus"},
    {"Bus Trajectory Duration *", "Panoscape Bus"},
    {"Bus Trajectory Enable *", "Panoscape Bus"},
    {"Bus Trajectory Hold *", "Panoscape Bus"},
    {"Bus Trajectory ID *", "Panoscape Bus"},
    {"Bus Trajectory Isolate *", "Panoscape Bus"},
    {"Bus Trajectory Level *", "Panoscape Bus"},
    {"Bus Trajectory Offset X *", "Panoscape Bus"},
    {"Bus Trajectory Offset Y *", "Panoscape Bus"},
    {"Bus Trajectory Pan *", "Panoscape Bus"},
    {"Bus Trajectory Position *", "Panoscape Bus"},
    {"Bus Trajectory PositionPercent *", "Panoscape Bus"},
    {"Bus Trajectory Rate *", "Panoscape Bus"},
    {"Bus Trajectory Repetitions *", "Panoscape Bus"},
    {"Bus Trajectory Rotation *", "Panoscape Bus"},
    {"Bus Trajectory Scale X *", "Panoscape Bus"},
    {"Bus Trajectory Scale Y *", "Panoscape Bus"},
    {"Bus Trim *", "Bus"},
    {"Bus VGroup * *", "Bus|VGroup Index"},
    {"Input Active Channel Set *", "Input"},
    {"Input Assign Enable * *", "Input|Assign"},
    {"Input Assign Index * *", "Input|Assign"},
    {"Input Aux EffectPre * *", "Input|Aux"},
    {"Input Aux Level * *", "Input|Aux"},
    {"Input Aux Pan * *", "Input|Aux"},
    {"Input Channel Enable *", "Input"},
    {"Input Delay * *", "Input|Input Delay"},
    {"Input Delay Enable *", "Input"},
    {"Input Dynamics AttackTime * *", "Input|Input Dynamics"},
    {"Input Dynamics BandEnable * *", "Input|Input Dynamics"},
    {"Input Dynamics Hold * *", "Input|Input Dynamics"},
    {"Input Dynamics Level * *", "Input|Input Dynamics"},
    {"Input Dynamics Link Channel * *", "Input|Input Dynamics"},
    {"Input Dynamics Link Enable * *", "Input|Input Dynamics"},
    {"Input Dynamics Ratio * *", "Input|Input Dynamics"},
    {"Input Dynamics ReleaseTime * *", "Input|Input Dynamics"},
    {"Input Dynamics Threshold * *", "Input|Input Dynamics"},
    {"Input Dynamics Type * *", "Input|Input Dynamics"},
    {"Input EQ BandEnable * *", "Input|Input EQ"},
    {"Input EQ Enable *", "Input"},
    {"Input EQ Frequency * *", "Input|Input EQ"},
    {"Input EQ Label * *", "Input|Input EQ"},
    {"Input EQ Level * *", "Input|Input EQ"},
    {"Input EQ Q * *", "Input|Input EQ"},
    {"Input EQ Type * *", "Input|Input EQ"},
    {"Input Invert *", "Input"},
    {"Input Isolate *", "Input"},
    {"Input Label *", "Input"},
    {"Input Level *", "Input"},
    {"Input Listen Enable *", "Input"},
    {"Input Mute *", "Input"},
    {"Input Pan *", "Input"},
    {"Input Patch *", "Input"},
    {"Input Phantom Enable *", "Input"},
    {"Input Scale *", "Input"},
    {"Input Solo *", "Input"},
    {"Input Trim *", "Input"},
    {"Input VGroup * *", "Input|VGroup Index"},
    {"Output Active Channel Set *", "Output"},
    {"Output Delay * *", "Output|Output Delay"},
    {"Output Delay Enable *", "Output"},
    {"Output Dynamics AttackTime * *", "Output|Output Dynamics"},
    {"Output Dynamics BandEnable * *", "Output|Output Dynamics"},
    {"Output Dynamics Hold * *", "Output|Output Dynamics"},
    {"Output Dynamics Level * *", "Output|Output Dynamics"},
    {"Output Dynamics Link Channel * *", "Output|Output Dynamics"},
    {"Output Dynamics Link Enable * *", "Output|Output Dynamics"},
    {"Output Dynamics Ratio * *", "Output|Output Dynamics"},
    {"Output Dynamics ReleaseTime * *", "Output|Output Dynamics"},
    {"Output Dynamics Threshold * *", "Output|Output Dynamics"},
    {"Output Dynamics Type * *", "Output|Output Dynamics"},
    {"Output EQ BandEnable * *", "Output|Output EQ"},
    {"Output EQ Enable *", "Output"},
    {"Output EQ Frequency * *", "Output|Output EQ"},
    {"Output EQ Label * *", "Output|Output EQ"},
    {"Output EQ Level * *", "Output|Output EQ"},
    {"Output EQ Q * *", "Output|Output EQ"},
    {"Output EQ Type * *", "Output|Output EQ"},
    {"Output Invert *", "Output"},
    {"Output Isolate *", "Output"},
    {"Output Label *", "Output"},
    {"Output Level *", "Output"},
    {"Output Listen Enable *", "Output"},
    {"Output Mute *", "Output"},
    {"Output Scale *", "Output"},
    {"Output Solo *", "Output"},
    {"Output Trim *", "Output"},
    {"Output VGroup * *", "Output|VGroup Index"},
    {"Panoscape TimeCode Enable", ""},
    {"Panoscape Trajectory Divergence *", "Panoscape Bus"},
    {"Panoscape Trajectory Level *", "Panoscape Bus"},
    {"Panoscape Trajectory Offset X *", "Panoscape Bus"},
    {"Panoscape Trajectory Offset Y *", "Panoscape Bus"},
    {"Panoscape Trajectory Pan *", "Panoscape Bus"},
    {"Panoscape Trajectory Rate *", "Panoscape Bus"},
    {"Panoscape Trajectory Rotation *", "Panoscape Bus"},
    {"Panoscape Trajectory Scale X *", "Panoscape Bus"},
    {"Panoscape Trajectory Scale Y *", "Panoscape Bus"},
    {"Reelix Deck Hold * *", "Reelix|Reelix Deck"},
    {"Reelix Deck Isolate * *", "Reelix|Reelix Deck"},
    {"Reelix Deck Media * *", "Reelix|Reelix Deck"},
    {"Reelix Deck Position * *", "Reelix|Reelix Deck"},
    {"Reelix Deck Status * *", "Reelix|Reelix Deck"},
    {"Reelix Label *", "Reelix"},
    {"Reelix Media Path *", "Reelix"},
    {"Reelix Recording Path *", "Reelix"},
    {"Reelix TimeCode Enable *", "Reelix"},
    {"Script Command *", "Script"},
    {"Script Label *", "Script"},
    {"Script Status *", "Script"},
    {"System Label", ""},
    {"System Level", ""},
    {"System LowLevel FadeTime", ""},
    {"System LowLevel Meter Server", ""},
    {"System TimeCode Enable", ""},
    {"System Trim", ""},
    {"VGroup Invert *", "VGroup"},
    {"VGroup Isolate *", "VGroup"},
    {"VGroup Label *", "VGroup"},
    {"VGroup Level *", "VGroup"},
    {"VGroup Mute *", "VGroup"},
    {"VGroup Solo *", "VGroup"},
    {"VGroup Trim *", "VGroup"},
};

// Flattens a dimension queue into one string so that a mismatch shows up as readable text. A queue
// holding Aux and Aux Delay gives "Aux|Aux Delay"; an empty queue gives "", which is what rows
// without dimensions expect.
std::string DimensionsText(const Queue<ControlPointAddress>& dimensions) {
  std::string text;
  for (uint32_t i = 0; i < dimensions.GetNumItems(); ++i) {
    // The separator goes before every item but the first, so there is no trailing "|".
    if (i > 0) text += "|";
    text += dimensions[i].ToString(false).Cstr();
  }
  return text;
}

// Parses a pattern text into a lookup key. The text holds component names, so callers keep a
// FrameTranslatorScope alive around the call.
IndexedBlockAddressSet Pattern(const char* text) {
  IndexedBlockAddressSet set;
  // EXPECT is used because a fatal ASSERT returns without a value and cannot appear in a function
  // that returns one. After a failed parse the set is still returned, and the lookup that uses it
  // goes on with that content.
  EXPECT_EQ(set.SetFromString(text, true), 0);
  return set;
}

// Runs first, while no translator is installed: the order must not depend on the
// translator present when the table was built.
TEST(IndexDimensionTableTest, HoldsEveryPatternInTextOrder) {
  const IndexDimensionTable& table = GetIndexDimensionTable();
  // Installed only after the table has been fetched; moving it up would let the table be built
  // with a translator present. From here on it is needed, because the comparisons below use names.
  FrameTranslatorScope translator;
  ASSERT_EQ(table.GetNumItems(), kNumIndexDimensionPatterns);
  // The two size checks together tie the real table and the expected rows to the same count, so
  // the walk below covers both completely, with no surplus entry left unseen at the end.
  ASSERT_EQ(sizeof(kExpectedTable) / sizeof(kExpectedTable[0]), size_t(kNumIndexDimensionPatterns));
  // Nothing changes the table while this iterator walks it.
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  const IndexedBlockAddressSet* pattern = nullptr;
  Queue<ControlPointAddress>* dimensions = nullptr;
  for (const DimensionTableRow& row : kExpectedTable) {
    SCOPED_TRACE(row.pattern);
    // Must be fatal: if no entry came back, the pointers could still be null when the next lines
    // dereference them.
    ASSERT_EQ(it.GetNextKeyAndValue(pattern, dimensions), 0);
    EXPECT_STREQ(pattern->ToString(true, true).Cstr(), row.pattern);
    // Compares the dimensions in queue order as well as by name, so "Input|Aux" and "Aux|Input"
    // would count as different.
    EXPECT_EQ(DimensionsText(*dimensions), row.dimensions);
  }
  EXPECT_EQ(&GetIndexDimensionTable(), &table);  // built once
}

TEST(IndexDimensionTableTest, FindsPatternsByTheirSkeleton) {
  FrameTranslatorScope translator;
  const IndexDimensionTable& table = GetIndexDimensionTable();
  const Queue<ControlPointAddress>* level = table.GetValuePointer(Pattern("System Level"));
  // A non-null pointer to an empty queue means a known pattern without dimensions, whereas an
  // unknown pattern such as "System Mute" gives null. Callers have to test the pointer before they
  // look at the queue.
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->IsEmpty());
  EXPECT_EQ(table.GetValuePointer(Pattern("System Mute")), nullptr);
  // Stored without their leading modifier.
  EXPECT_NE(table.GetValuePointer(Pattern("Input Scale *")), nullptr);
  // The lookup does not strip the modifier itself, so a key that still carries "Analog" finds
  // nothing.
  EXPECT_EQ(table.GetValuePointer(Pattern("Analog Input Scale *")), nullptr);
  // The fixed index of Damping Type is stored as a wildcard.
  EXPECT_NE(table.GetValuePointer(Pattern("Ambra Reverb Damping Type * *")), nullptr);
}

TEST(IndexDimensionTableTest, BuildsEntriesFromPatternArrays) {
  FrameTranslatorScope translator;
  // W marks an index position that becomes "*", and K marks the position where the entry's kind is
  // filled in, both in the pattern and in the dimension addresses.
  constexpr int16_t W = kIndexDimensionWildcard;
  constexpr int16_t K = kIndexDimensionKind;
  IndexDimensionTable table;
  // The arrays always have eight slots; those not listed are zero and add nothing to the pattern
  // text.
  const int16_t low[8] = {kAnalog, K, kAux, kLevel, W, 3};
  // Differs from the low array in two places: 0 against the wildcard, and 5 against 3. Both
  // positions come out as "*" in the stored pattern, so neither the 0 nor the range 3 to 5
  // survives.
  const int16_t high[8] = {kAnalog, K, kAux, kLevel, 0, 5};
  // A dimension template with the kind still open. With kOutput filled in it becomes "Output Aux",
  // just as A(K) becomes "Output".
  const ControlPointAddress second(K, kAux);
  ASSERT_EQ(AddIndexDimensionEntry(table, low, high, A(K), kOutput, &second), 0);
  ASSERT_EQ(table.GetNumItems(), 1u);
  // The leading kAnalog is gone, K has turned into Output, and the two index slots are wildcards.
  EXPECT_STREQ(table.GetFirstKey()->ToString(true, true).Cstr(), "Output Aux Level * *");
  EXPECT_EQ(DimensionsText(*table.GetFirstValue()), "Output|Output Aux");

  // A name range between the two arrays stays a range; a zero first dimension adds nothing.
  const int16_t names[8] = {kInput, kLevel, W};
  const int16_t namesHigh[8] = {kOutput, kLevel, W};
  // The pattern has no K, so the kind is passed as 0, and a null second dimension is accepted.
  ASSERT_EQ(AddIndexDimensionEntry(table, names, namesHigh, ControlPointAddress(), 0, nullptr), 0);
  const Queue<ControlPointAddress>* entry = table.GetValuePointer(Pattern("Input-Output Level *"));
  ASSERT_NE(entry, nullptr);
  // The entry exists although both dimensions were left out; it is stored with an empty queue and
  // not skipped.
  EXPECT_TRUE(entry->IsEmpty());

  // An equal pattern replaces the earlier entry; kinds go in last first.
  const int16_t pattern[8] = {K, kMute, W};
  const int16_t kinds[2] = {kInput, kAux};
  // One call makes one entry per kind. Working from the last kind back, it adds "Aux Mute *" first
  // and "Input Mute *" second, each with its own kind as the dimension.
  ASSERT_EQ(AddIndexDimensionEntries(table, pattern, kinds, 2, A(K), nullptr), 0);
  // A count of 1 uses only kInput, so just "Input Mute *" is written again. A(kVGroup) holds no K,
  // so the dimension is VGroup whatever the kind.
  ASSERT_EQ(AddIndexDimensionEntries(table, pattern, kinds, 1, A(kVGroup), nullptr), 0);
  // Two entries from the first half plus the two Mute patterns; the repeated "Input Mute *" adds
  // none.
  ASSERT_EQ(table.GetNumItems(), 4u);
  // Keys 0 and 1 come from the earlier calls, so position 2 shows which kind was inserted first.
  EXPECT_STREQ(table.GetKeyAt(2)->ToString(true, true).Cstr(), "Aux Mute *");
  // The dimension was "Input" after the first call, so "VGroup" proves the later entry won.
  EXPECT_EQ(DimensionsText(*table.GetValuePointer(Pattern("Input Mute *"))), "VGroup");
}

TEST(IndexDimensionTableTest, ListsTheIndexCategoriesInMenuOrder) {
  FrameTranslatorScope translator;
  // Order matters, as each position is compared with the same position in the list. A new category
  // needs its name here at the matching place, because the loop is bounded by kNumIndexCategories
  // and not by the length of this array.
  const char* const kExpected[] = {
      "Input", "Output", "Aux", "VGroup", "Bus", "Assign", "Frame", "Reelix", "Reelix Channel", "Reelix Deck",
      "Input EQ", "Output EQ", "Aux EQ", "Input Dynamics", "Output Dynamics", "Aux Dynamics", "Input Delay",
      "Output Delay", "Aux Delay", "Panoscape Bus", "Ambra", "Ambra EarlyReflection", "VGroup Index", "PageGroup"};
  const Queue<ControlPointAddress>& list = GetIndexCategoryList();
  // Fatal so that the loop never reads past the end of a shorter list.
  ASSERT_EQ(list.GetNumItems(), kNumIndexCategories);
  for (uint32_t i = 0; i < kNumIndexCategories; ++i) EXPECT_STREQ(list[i].ToString(false).Cstr(), kExpected[i]);
}

}  // namespace
}  // namespace msgkit
