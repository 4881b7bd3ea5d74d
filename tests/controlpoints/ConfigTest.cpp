// ConfigTest.cpp — mapping configuration: archive layout, restore rules, look-ups, merging and print.
#include "controlpoints/Config.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/DoubleMapping.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::A;

// Both ends are zero-based and inclusive: {0, 7} covers eight indices and prints one-based as 1-8,
// while {10, 10} is a single index.
IndexRangeSet RangeSetOf(std::initializer_list<std::pair<int16_t, int16_t>> ranges) {
  IndexRangeSet set;
  for (const auto& r : ranges) EXPECT_EQ(set.AppendRange(IndexRange(r.first, r.second)), 0);
  return set;
}

// Holds one marker range that stands for no index. It must not be confused with a
// default-constructed set, which has no ranges and means every index.
IndexRangeSet NoneSet() {
  IndexRangeSet set;
  EXPECT_EQ(set.AppendRange(IndexRange::None()), 0);
  return set;
}

// Names come back in the order the message iterates them, so comparing the result checks the order
// of the fields as well as their presence.
std::vector<std::string> FieldNames(const Message& message) {
  std::vector<std::string> names;
  auto it = message.IterateFieldNames();
  for (const String* name = it.NextName(); name != nullptr; name = it.NextName()) names.emplace_back(name->Cstr());
  return names;
}

// Reads items by position until the first failed read. A missing field therefore gives an empty
// vector and shows up in the caller's comparison.
std::vector<int32_t> Int32s(const Message& message, const char* field) {
  std::vector<int32_t> out;
  int32_t v = 0;
  for (uint32_t k = 0; message.ReadInt32(field, k, v) == 0; ++k) out.push_back(v);
  return out;
}

// Looks at the first item only. Callers dereference the result at once, so the field has to exist;
// a failed read is recorded here but leaves the reference null.
MessageRef Sub(const Message& message, const char* field) {
  MessageRef sub;
  EXPECT_EQ(message.ReadMessage(field, 0, sub), 0);
  return sub;
}

// In each pair the first set is the source and becomes the key; the second is the target. Pairs go
// in as listed, which matters to the tests that check numbering and order.
DoubleMappingRef MappingOfPairs(std::initializer_list<std::pair<IndexRangeSet, IndexRangeSet>> pairs) {
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  EXPECT_TRUE(mapping);
  for (const auto& p : pairs) EXPECT_EQ(mapping->PutValue(p.first, p.second), 0);
  return mapping;
}

class ConfigTest : public ::testing::Test {
 protected:
  // Each call makes a separate object, so a test that saves and restores cannot pass on tables
  // left over from the saved configuration.
  ConfigRef NewConfig() {
    ConfigRef config(NewObject<Config>());
    EXPECT_TRUE(config);
    return config;
  }
};

TEST_F(ConfigTest, AnEmptyConfigSavesFourEmptySubMessages) {
  ConfigRef config = NewConfig();
  Message archive;
  ASSERT_EQ(config->SaveToMessage(archive), 0);
  // Empty tables are written too, and the order of the four names is part of the check.
  EXPECT_EQ(FieldNames(archive), (std::vector<std::string>{"single", "double", "singlevr", "doublevr"}));
  for (const char* field : {"single", "double", "singlevr", "doublevr"}) {
    SCOPED_TRACE(field);
    ASSERT_EQ(archive.CountFieldItems(field, kMessageTypeCode), 1u);
    EXPECT_EQ(Sub(archive, field)->GetNumFields(), 0u);
  }
  ConfigRef loaded = NewConfig();
  ASSERT_EQ(loaded->RestoreFromMessage(archive), 0);
  EXPECT_TRUE(loaded->GetSingleMappings().IsEmpty());
  EXPECT_TRUE(loaded->GetDoubleMappingTable().IsEmpty());
}

// Field contents are hand-packed: first in the low 16 bits, last in the high 16 bits.
TEST_F(ConfigTest, WritesAddressTextsAndNumberedPairs) {
  ConfigRef config = NewConfig();
  ASSERT_EQ(config->PutSingleMapping(A(1, 2), RangeSetOf({{0, 7}, {10, 10}})), 0);
  ASSERT_EQ(config->PutSingleMapping(A(3), IndexRangeSet()), 0);
  ASSERT_EQ(config->PutDoubleMapping(A(4), MappingOfPairs({{RangeSetOf({{0, 7}}), RangeSetOf({{0, 3}})},
                                                  {RangeSetOf({{8, 15}}), RangeSetOf({{4, 7}})},
                                                  {RangeSetOf({{16, 16}}), RangeSetOf({{8, 8}})}})),
            0);
  // The reference is kept so that the end of the test can compare object identity, not just
  // content.
  MessageRef described = ObtainMessageFromPool(77);
  ASSERT_EQ(config->PutSingleValueRangeMapping(A(5), described), 0);

  Message archive;
  ASSERT_EQ(config->SaveToMessage(archive), 0);
  MessageRef single = Sub(archive, "single");
  // With no translator installed the address text is plain zero-based numbers, and that text is
  // the field name.
  EXPECT_EQ(FieldNames(*single), (std::vector<std::string>{"1 2", "3"}));
  // One item per range: 0-7 packs as 7 * 65536 + 0 = 0x00070000, and the single index 10 fills
  // both halves as 0x000a000a.
  EXPECT_EQ(Int32s(*single, "1 2"), (std::vector<int32_t>{0x00070000, 0x000a000a}));
  // An empty set has no range to pack, so its field holds a bool instead. That keeps "every index"
  // distinct from a field whose ranges could not be read.
  bool marker = false;
  EXPECT_EQ(single->ReadBool("3", 0, marker), 0);  // the empty set: every index
  EXPECT_TRUE(marker);

  MessageRef pairs = Sub(*Sub(archive, "double"), "4");
  // Pair N takes two fields, fN for the source and tN for the target, numbered from 0 in the order
  // of the mapping.
  EXPECT_EQ(FieldNames(*pairs), (std::vector<std::string>{"f0", "t0", "f1", "t1", "f2", "t2"}));
  // Source 8-15 has 8 in the low half and 15 (0x000f) in the high half.
  EXPECT_EQ(Int32s(*pairs, "f1"), (std::vector<int32_t>{0x000f0008}));
  EXPECT_EQ(Int32s(*pairs, "t2"), (std::vector<int32_t>{0x00080008}));
  // The archive refers to the very message that was put in, not a copy, so a later change to that
  // message would show in the archive as well.
  EXPECT_EQ(Sub(*Sub(archive, "singlevr"), "5").GetItem(), described.GetItem());
}

TEST_F(ConfigTest, RestoresWhatItSavedInOrder) {
  ConfigRef config = NewConfig();
  // Address 9 1 goes in before 1 1, so an archive or a restore that sorted its entries would fail
  // the check on the first key.
  ASSERT_EQ(config->PutSingleMapping(A(9, 1), RangeSetOf({{2, 4}})), 0);
  ASSERT_EQ(config->PutSingleMapping(A(1, 1), NoneSet()), 0);
  // The pairs are also out of numeric order, 8-15 before 0-7, to make their stored order visible
  // after loading.
  ASSERT_EQ(config->PutDoubleMapping(A(4), MappingOfPairs({{RangeSetOf({{8, 15}}), RangeSetOf({{4, 7}})},
                                                  {RangeSetOf({{0, 7}}), RangeSetOf({{0, 3}})}})),
            0);
  MessageRef described = ObtainMessageFromPool(77);
  ASSERT_EQ(described->AppendString("unit", "dB"), 0);
  DoubleValueRangeMappingRef ranges(NewObject<DoubleValueRangeMapping>());
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->PutValue(RangeSetOf({{0, 3}}), described), 0);
  ASSERT_EQ(config->PutDoubleValueRangeMapping(A(6), ranges), 0);
  ASSERT_EQ(config->PutSingleValueRangeMapping(A(5), described), 0);

  Message archive;
  ASSERT_EQ(config->SaveToMessage(archive), 0);
  ConfigRef loaded = NewConfig();
  ASSERT_EQ(loaded->RestoreFromMessage(archive), 0);

  ASSERT_EQ(loaded->GetSingleMappings().GetNumItems(), 2u);
  EXPECT_EQ(*loaded->GetSingleMappings().GetKeyAt(0), A(9, 1));
  // The none marker has to survive the round trip. If it came back as an empty set, the address
  // would change from no index to every index.
  EXPECT_TRUE(loaded->GetSingleMappingPointer(A(1, 1))->IsNone());
  DoubleMappingRef mapping;
  ASSERT_EQ(loaded->GetDoubleMapping(A(4), mapping), 0);
  ASSERT_EQ(mapping->GetNumItems(), 2u);
  EXPECT_EQ(*mapping->GetKeyAt(0), RangeSetOf({{8, 15}}));
  EXPECT_EQ(*mapping->GetValuePointer(RangeSetOf({{0, 7}})), RangeSetOf({{0, 3}}));
  ASSERT_TRUE(loaded->GetSingleValueRangeMapping(A(5)));
  // Compared by content, which the "unit" string makes more than an empty message.
  EXPECT_EQ(*loaded->GetSingleValueRangeMapping(A(5)), *described);
  DoubleValueRangeMappingRef loadedRanges = loaded->GetValueRangeMapping(A(6));
  ASSERT_TRUE(loadedRanges);
  // The first dereference reaches the stored message reference, the second the message it refers
  // to.
  EXPECT_EQ(**loadedRanges->GetValuePointer(RangeSetOf({{0, 3}})), *described);
}

TEST_F(ConfigTest, StopsReadingPairsAtTheFirstGap) {
  Message archive;
  MessageRef dbl = ObtainMessageFromPool();
  MessageRef pairs = ObtainMessageFromPool();
  // Pair 0 is complete and maps 0-1 to index 2. Pair 2 below is complete too, but no pair 1
  // exists.
  ASSERT_EQ(pairs->AppendInt32("f0", 0x00010000), 0);
  ASSERT_EQ(pairs->AppendInt32("t0", 0x00020002), 0);
  ASSERT_EQ(pairs->AppendInt32("f2", 0x00050005), 0);
  ASSERT_EQ(pairs->AppendInt32("t2", 0x00060006), 0);
  ASSERT_EQ(dbl->AppendMessage("4", pairs), 0);
  ASSERT_EQ(archive.AppendMessage("double", dbl), 0);
  ConfigRef loaded = NewConfig();
  // Only "double" is present here; the absence of the other three tables does not fail the
  // restore.
  ASSERT_EQ(loaded->RestoreFromMessage(archive), 0);
  DoubleMappingRef mapping = loaded->GetDoubleMappings(A(4));
  ASSERT_TRUE(mapping);
  // Numbers are tried upwards from 0 and reading ends at the first missing one, so f2 and t2 are
  // not loaded. Whatever writes pairs must number them without holes.
  EXPECT_EQ(mapping->GetNumItems(), 1u);
}

// "Nowhere" names no component in any vocabulary: that field is skipped. A field that
// holds no ranges (a string) would read as the empty set, which means every index, and
// is skipped too. The rest still loads, also without "singlevr".
TEST_F(ConfigTest, SkipsFieldsItCannotRead) {
  Message archive;
  MessageRef single = ObtainMessageFromPool();
  ASSERT_EQ(single->AppendInt32("Nowhere 3", 0x00010001), 0);
  ASSERT_EQ(single->AppendString("7", "1-4"), 0);
  // The one readable field: 2 in the low half and 4 in the high half give the range 2-4.
  ASSERT_EQ(single->AppendInt32("8", 0x00040002), 0);
  ASSERT_EQ(archive.AppendMessage("single", single), 0);
  MessageRef doublevr = ObtainMessageFromPool();
  ASSERT_EQ(archive.AppendMessage("doublevr", doublevr), 0);
  ConfigRef loaded = NewConfig();
  // The capture must be in place before the restore, since the report is made while the fields are
  // read.
  testkit::LogCapture log;
  ASSERT_EQ(loaded->RestoreFromMessage(archive), 0);
  ASSERT_EQ(loaded->GetSingleMappings().GetNumItems(), 1u);
  EXPECT_EQ(*loaded->GetSingleMappingPointer(A(8)), RangeSetOf({{2, 4}}));
  ASSERT_EQ(log.lines.size(), 1u);  // the unknown name is reported with its table
  // Only the part naming the field and its table is matched, so the wording around it is free to
  // change.
  EXPECT_NE(log.lines[0].find("\"Nowhere 3\" of \"single\""), std::string::npos) << log.lines[0];
}

// A mixer's archive names its addresses by the frame's names; a process that installed
// no translator (or another one) reads every table of it the same.
TEST_F(ConfigTest, ReadsFrameNamedArchivesWithOrWithoutATranslator) {
  // Written as raw numbers: -114 and -94 are the codes that the frame translator prints as Input
  // and Level.
  const ControlPointAddress inputLevel = A(-114, -94, 3);
  ConfigRef written = NewConfig();
  ASSERT_EQ(written->PutSingleMapping(inputLevel, RangeSetOf({{2, 4}})), 0);
  ASSERT_EQ(written->PutDoubleMapping(inputLevel, MappingOfPairs({{RangeSetOf({{0, 7}}), RangeSetOf({{0, 3}})}})), 0);
  MessageRef described = ObtainMessageFromPool(77);
  ASSERT_EQ(written->PutSingleValueRangeMapping(inputLevel, described), 0);
  DoubleValueRangeMappingRef ranges(NewObject<DoubleValueRangeMapping>());
  ASSERT_TRUE(ranges);
  ASSERT_EQ(ranges->PutValue(RangeSetOf({{0, 3}}), described), 0);
  ASSERT_EQ(written->PutDoubleValueRangeMapping(inputLevel, ranges), 0);
  Message archive;
  {
    // The translator is installed for the save only. The scope closes before the loop, so the
    // first pass really loads without one.
    testkit::FrameTranslatorScope frame;
    ASSERT_EQ(written->SaveToMessage(archive), 0);
  }
  // Makes sure the archive contains names. With numeric field names both passes below would
  // succeed without testing anything about translation.
  ASSERT_EQ(FieldNames(*Sub(archive, "single")), (std::vector<std::string>{"Input Level 3"}));

  for (const bool withTranslator : {false, true}) {
    SCOPED_TRACE(withTranslator ? "frame translator" : "no translator");
    // The optional keeps the scope alive until the end of the pass; a scope declared inside the if
    // would be gone before the restore.
    std::optional<testkit::FrameTranslatorScope> frame;
    if (withTranslator) frame.emplace();
    ConfigRef loaded = NewConfig();
    ASSERT_EQ(loaded->RestoreFromMessage(archive), 0);
    ASSERT_NE(loaded->GetSingleMappingPointer(inputLevel), nullptr);
    EXPECT_EQ(*loaded->GetSingleMappingPointer(inputLevel), RangeSetOf({{2, 4}}));
    DoubleMappingRef mapping;
    ASSERT_EQ(loaded->GetDoubleMapping(inputLevel, mapping), 0);
    EXPECT_EQ(mapping->GetNumItems(), 1u);
    EXPECT_TRUE(loaded->GetSingleValueRangeMapping(inputLevel));
    EXPECT_TRUE(loaded->GetValueRangeMapping(inputLevel));
  }
}

TEST_F(ConfigTest, LooksUpTheStoredSetItself) {
  ConfigRef config = NewConfig();
  // Look-ups returning a reference report an unknown address as null, while the form with an
  // output argument returns -1.
  EXPECT_FALSE(config->GetSingleMapping(A(1)));
  EXPECT_FALSE(config->GetDoubleMappings(A(1)));
  EXPECT_FALSE(config->GetValueRangeMapping(A(1)));
  DoubleMappingRef none;
  EXPECT_EQ(config->GetDoubleMapping(A(1), none), -1);
  ASSERT_EQ(config->PutSingleMapping(A(1), RangeSetOf({{1, 2}})), 0);
  Ref<IndexRangeSet> found = config->GetSingleMapping(A(1));
  ASSERT_TRUE(found);
  // The reference does not count, so it keeps nothing alive: it points into the configuration's
  // own table and is usable only while that entry exists.
  EXPECT_FALSE(found.IsCounting());
  EXPECT_EQ(found.GetItem(), config->GetSingleMappingPointer(A(1)));
  const IWildcardLookup& lookup = *config;
  // The look-up through the interface must reach the same stored set, not a copy or another table.
  EXPECT_EQ(lookup.GetSingleMapping(A(1)).GetItem(), found.GetItem());
}

TEST_F(ConfigTest, MergesSingleAndDoubleMappings) {
  ConfigRef config = NewConfig();
  // 2-6 and 1-3 overlap and become 1-6. 8-9 stays separate because index 7 lies in neither range.
  ASSERT_EQ(config->PutSingleMapping(A(1), RangeSetOf({{2, 6}, {1, 3}, {8, 9}})), 0);
  ASSERT_EQ(config->PutSingleMapping(A(2), NoneSet()), 0);
  ASSERT_EQ(config->PutDoubleMapping(
                A(3), MappingOfPairs({{RangeSetOf({{1, 3}, {2, 6}}), RangeSetOf({{5, 5}, {4, 4}})}})),
            0);
  config->MergeRanges();
  EXPECT_EQ(*config->GetSingleMappingPointer(A(1)), RangeSetOf({{1, 6}, {8, 9}}));
  // The marker must pass through merging unchanged, or the address would stop meaning no index.
  EXPECT_TRUE(config->GetSingleMappingPointer(A(2))->IsNone());
  DoubleMappingRef mapping = config->GetDoubleMappings(A(3));
  ASSERT_EQ(mapping->GetNumItems(), 1u);
  EXPECT_EQ(*mapping->GetKeyAt(0), RangeSetOf({{1, 6}}));
  // The source set is the key, so merging it changes the key; this look-up shows that the entry
  // can be found under the merged set. In the target, 5 and 4 touch without overlapping and still
  // join to 4-5.
  EXPECT_EQ(*mapping->GetValuePointer(RangeSetOf({{1, 6}})), RangeSetOf({{4, 5}}));
}

TEST(DoubleMappingTest, ExpandsSourcesIntoIndexTablesAndQueues) {
  DoubleMappingRef mapping =
      MappingOfPairs({{RangeSetOf({{0, 7}}), RangeSetOf({{0, 3}})}, {RangeSetOf({{4, 11}}), RangeSetOf({{4, 7}})}, {NoneSet(), RangeSetOf({{9, 9}})}});
  // The table stores plain pointers, so the range sets they point to must outlive it.
  Hashtable<int16_t, const IndexRangeSet*> table;
  ASSERT_EQ(mapping->BuildIndexTable(table), 0);
  // Sources 0-7 and 4-11 name sixteen indices, but 4-7 occur in both, which leaves twelve keys.
  EXPECT_EQ(table.GetNumItems(), 12u);  // 0-11; the none marker adds nothing
  EXPECT_EQ(**table.GetValuePointer(5), RangeSetOf({{4, 7}}));  // the later entry wins
  EXPECT_EQ(**table.GetValuePointer(1), RangeSetOf({{0, 3}}));
  EXPECT_FALSE(table.ContainsKey(kIndexNone));

  Queue<int16_t> indices;
  ASSERT_EQ(mapping->GetFromIndexQueue(indices), 0);
  // The queue lists an index once even where sources overlap: twelve entries, not sixteen.
  ASSERT_EQ(indices.GetNumItems(), 12u);
  EXPECT_EQ(indices[0], 0);
  EXPECT_EQ(indices[11], 11);
  // The text is one-based and keeps the order of the entries, so target 9 prints as 10.
  EXPECT_STREQ(mapping->ToString(true).Cstr(), "(1-8)->(1-4) (5-12)->(5-8) (None)->(10)");
}

TEST_F(ConfigTest, PrintsItsTables) {
  ConfigRef config = NewConfig();
  ASSERT_EQ(config->PutSingleMapping(A(1, 2), RangeSetOf({{0, 7}})), 0);
  ASSERT_EQ(config->PutSingleMapping(A(3), NoneSet()), 0);
  ASSERT_EQ(config->PutSingleMapping(A(4), IndexRangeSet()), 0);
  ASSERT_EQ(config->PutDoubleMapping(A(5), MappingOfPairs({{RangeSetOf({{0, 7}}), RangeSetOf({{0, 3}})}})), 0);
  ::testing::internal::CaptureStdout();
  config->PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char head[64];
  // The heading contains the object's address, which differs from run to run, so this part of the
  // expected text is built here.
  std::snprintf(head, sizeof(head), "Config %p\n", static_cast<const void*>(config.GetItem()));
  // Two bases meet in this output: addresses print zero-based, as 1 2, and ranges one-based, so
  // 0-7 becomes 1-8. None and * tell the marker from the empty set.
  const std::string expected = std::string(head) +
                               "Single mappings (3):\n"
                               "1 2 -> 1-8\n"
                               "3 -> None\n"
                               "4 -> *\n"
                               "Double mappings (1):\n"
                               "  5 ->\n"
                               "DoubleMapping: [(1-8)->(1-4)]\n"
                               "Single value-range mappings (0):\n"
                               "Double value-range mappings (0):\n"
                               "---------\n";
  EXPECT_EQ(out, expected);
}

TEST_F(ConfigTest, SavesItsFlattenFormOnceUntilItChanges) {
  ConfigRef config = NewConfig();
  ASSERT_EQ(config->PutSingleMapping(A(1), RangeSetOf({{0, 1}})), 0);
  // Starts as true so that the check proves the call cleared it.
  bool failed = true;
  MessageRef first = config->GetFlattenArchive(&failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(config->GetFlattenArchive().GetItem(), first.GetItem());
  // A put makes the saved form stale, so the next request has to build a new message.
  ASSERT_EQ(config->PutSingleMapping(A(2), RangeSetOf({{0, 1}})), 0);
  MessageRef second = config->GetFlattenArchive();
  // The first message is still held by its reference, so its memory cannot be reused and differing
  // pointers really mean differing objects.
  EXPECT_NE(second.GetItem(), first.GetItem());
  EXPECT_EQ(Sub(*second, "single")->GetNumFields(), 2u);
}

}  // namespace
}  // namespace msgkit
