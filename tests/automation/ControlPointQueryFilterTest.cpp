// ControlPointQueryFilterTest.cpp — the control-point query filter: text form, archive, match modes and node verdicts.
#include "automation/ControlPointQueryFilter.h"

#include "automation/AutomationQueryFilterFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Component codes of the address model, as the library names them.
using component::kAux;
using component::kInput;
using component::kLevel;
using component::kOutput;
// The none marker of an index.
constexpr int16_t kNone = 32766;

using Ranges = std::vector<std::pair<int16_t, int16_t>>;
using Components = std::vector<Ranges>;

// A component of one value is a range whose two ends coincide. Both ends are inclusive, so V(4)
// covers index 4 and nothing else.
Ranges V(int16_t value) { return {{value, value}}; }
Ranges R(int16_t first, int16_t last) { return {{first, last}}; }
// A component without ranges is the wildcard: the parser yields it for "*", and the rows below use
// it on the pattern side and on the entry side.
const Ranges kAny = {};

// Shifting the value out byte by byte fixes the order whatever the byte order of the host:
// 0x01020304 is appended as 04 03 02 01.
void PutLittle32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(v >> shift));
}

// The flattened address pattern written by hand: uint32 component count, then per
// component uint32 byte length (4 per range) and each range packed as first | last << 16.
std::vector<uint8_t> PatternBytes(const Components& components) {
  // For {Input, 4, Level} this gives 4 bytes of count and three components of 4 + 4 bytes, 28 in
  // all. A wildcard component writes the length 0 and no ranges.
  std::vector<uint8_t> out;
  PutLittle32(out, uint32_t(components.size()));
  for (const Ranges& ranges : components) {
    PutLittle32(out, uint32_t(4 * ranges.size()));
    // The step through uint16_t keeps a negative bound from sign-extending into the other half of
    // the word. V(4) packs as 4 | 4 << 16, that is 0x00040004.
    for (const auto& [first, last] : ranges) PutLittle32(out, uint32_t(uint16_t(first)) | (uint32_t(uint16_t(last)) << 16));
  }
  return out;
}

// Builds the same components through the library's own classes, while PatternBytes writes them by
// hand, so the two forms can be checked against each other.
IndexedBlockAddressSet Pattern(const Components& components) {
  IndexedBlockAddressSet set;
  for (const Ranges& ranges : components) {
    IndexRangeSet component;
    // EXPECT is used in the helpers that return a value, because ASSERT returns without one and
    // compiles only in void functions.
    for (const auto& [first, last] : ranges) EXPECT_EQ(component.AppendRange(IndexRange(first, last)), 0);
    EXPECT_EQ(set.GetComponents().AppendItem(component), 0);
  }
  return set;
}

// Reverses Pattern, turning the library's set back into plain vectors that EXPECT_EQ can compare.
// The order of components and ranges is kept, so a test also notices a wrong order.
Components ComponentsOf(const IndexedBlockAddressSet& set) {
  Components out;
  for (uint32_t i = 0; i < set.GetNumComponents(); ++i) {
    Ranges ranges;
    const IndexRangeSet& c = set.GetComponents()[i];
    for (uint32_t r = 0; r < c.GetNumRanges(); ++r) ranges.emplace_back(c.GetRanges()[r].GetFirst(), c.GetRanges()[r].GetLast());
    out.push_back(ranges);
  }
  return out;
}

// A mixer-settings subcue data message as the database stores it: one "mpsd_ae"
// entry message ('csi5' with the pattern bytes in "cpas") per entry.
MessageRef SubcueData(const std::vector<Components>& entries, uint32_t what = MakeTypeCode("dbon")) {
  // The what-code is a parameter because the filter judges by it as well: the same entries pass
  // under "dbon" or 0 and fail under "dbou".
  MessageRef data = ObtainMessageFromPool(what);
  for (const Components& entry : entries) {
    MessageRef e = ObtainMessageFromPool(MakeTypeCode("csi5"));
    // An entry without components still gets its 4-byte count of 0, so the field is present and
    // readable rather than empty.
    const std::vector<uint8_t> bytes = PatternBytes(entry);
    EXPECT_EQ(e->AppendTypedData("cpas", bytes.data(), uint32_t(bytes.size()), kRawTypeCode, false), 0);
    EXPECT_EQ(data->AppendMessage("mpsd_ae", e), 0);
  }
  return data;
}

// An empty pattern list is allowed and gives a filter that matches nothing. That differs from a
// list holding one pattern without components, which matches every entry when the mode is
// containing.
ControlPointQueryFilterRef FilterOf(int32_t mode, const std::vector<Components>& patterns) {
  ControlPointQueryFilterRef filter(NewObject<ControlPointQueryFilter>(mode));
  for (const Components& p : patterns) EXPECT_EQ(filter->AddPattern(Pattern(p)), 0);
  return filter;
}

// ---------------------------------------------------------------------------------
// Text form

class ControlPointQueryFilterTextTest : public msgkit::testkit::WithFrameTranslator {};

TEST_F(ControlPointQueryFilterTextTest, ParsesPatternsSeparatedBySemicolons) {
  const ControlPointQueryFilterRef filter = ParseControlPointQueryFilter("  Input 5 Level;Output *\n", 2);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->GetMatchMode(), 2);
  ASSERT_EQ(filter->GetPatterns().GetNumItems(), 2u);
  // Numbers in the text count from 1 and indices in the components from 0, so "Input 5" becomes
  // index 4.
  EXPECT_EQ(ComponentsOf(filter->GetPatterns()[0]), (Components{V(kInput), V(4), V(kLevel)}));
  EXPECT_EQ(ComponentsOf(filter->GetPatterns()[1]), (Components{V(kOutput), kAny}));
}

TEST_F(ControlPointQueryFilterTextTest, FoldsNeighbouringIndexComponentsAndMergesRanges) {
  // "1-3 2-6" are two index components: folded into one, then the ranges merged.
  const ControlPointQueryFilterRef filter = ParseControlPointQueryFilter("Input 1-3 2-6 Level", 0);
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->GetPatterns().GetNumItems(), 1u);
  // "1-3" is 0 to 2 and "2-6" is 1 to 5 once counted from 0. The two overlap, and their union is
  // the single range 0 to 5.
  EXPECT_EQ(ComponentsOf(filter->GetPatterns()[0]), (Components{V(kInput), R(0, 5), V(kLevel)}));
}

TEST_F(ControlPointQueryFilterTextTest, BlankTokensAddNoMatchEverythingPattern) {
  // The text splits into four tokens, of which the second is a space and the third is empty. A
  // pattern made from either would have no components and, in containing mode, would let every
  // entry through.
  const ControlPointQueryFilterRef filter = ParseControlPointQueryFilter("Input 5 Level; ;;Output", 0);
  ASSERT_TRUE(filter);
  ASSERT_EQ(filter->GetPatterns().GetNumItems(), 2u);
  // Data that names neither Input 5 nor Output must not pass.
  EXPECT_FALSE(filter->ComputeMatch(SubcueData({{V(kAux), V(0), V(kLevel)}})));
}

TEST_F(ControlPointQueryFilterTextTest, OutOfMemoryGivesNullAndLogs) {
  // The string and the log capture are set up before the guard, so that the failing allocation
  // falls into the parser and not into the test's own preparation.
  const String text("Input 5 Level");
  msgkit_test::LogCapture log;
  msgkit_test::FailureGuard fail(1);
  EXPECT_FALSE(ParseControlPointQueryFilter(text, 0));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

// ---------------------------------------------------------------------------------
// Match modes

struct ModeRow {
  const char* name;
  Components pattern;
  // The position in the array is the mode number itself, 0 to 3, which the loop in the test uses
  // as the index.
  bool expected[4];  // containing, equal to, starting with, ending with
};

// Against one entry whose components are Input, 4, Level.
const ModeRow kModeRows[] = {
    {"WholeEntry", {V(kInput), V(4), V(kLevel)}, {true, true, true, true}},
    {"Head", {V(kInput), V(4)}, {true, false, true, false}},
    {"LastName", {V(kLevel)}, {true, false, false, true}},
    {"Tail", {V(4), V(kLevel)}, {true, false, false, true}},
    {"MiddleOnly", {V(4)}, {true, false, false, false}},
    {"Wildcards", {kAny, V(4), kAny}, {true, true, true, true}},
    {"RangeOverlapsIndex", {V(kInput), R(2, 9), V(kLevel)}, {true, true, true, true}},
    {"OtherIndex", {V(kInput), V(5), V(kLevel)}, {false, false, false, false}},
    {"OtherKind", {V(kOutput)}, {false, false, false, false}},
    {"LongerThanEntry", {V(kInput), V(4), V(kLevel), kAny}, {false, false, false, false}},
    {"NotContiguous", {V(kInput), V(kLevel)}, {false, false, false, false}},
    {"NoComponents", {}, {true, false, true, true}},
};

TEST(ControlPointQueryFilterTest, ComparesPatternWithEntryInEachMode) {
  const MessageRef data = SubcueData({{V(kInput), V(4), V(kLevel)}});
  for (const ModeRow& row : kModeRows) {
    SCOPED_TRACE(row.name);
    for (int32_t mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(mode);
      // A pattern is laid over consecutive components of the entry. {4} fits only at the second of
      // three places, so it counts as contained but is neither head, tail nor whole; a pattern of
      // four components fits nowhere, even if its last one is a wildcard.
      EXPECT_EQ(FilterOf(mode, {row.pattern})->ComputeMatch(data), row.expected[mode]);
    }
    // An unknown mode compares as containing.
    EXPECT_EQ(FilterOf(7, {row.pattern})->ComputeMatch(data), row.expected[0]);
  }
}

// Here the entry varies too, so each row names one mode and one verdict instead of four.
struct EntryRow {
  const char* name;
  int32_t mode;
  Components pattern;
  Components entry;
  bool expected;
};

// The none marker and a wildcard in an entry are both met only by a wildcard in the pattern; a
// pattern that names 32766 itself fails as well. Otherwise overlapping ranges decide: against 0-2
// and 6-8, index 7 matches and index 4 lies in the gap.
const EntryRow kEntryRows[] = {
    // Entries are compared in display order, whatever order they were stored in.
    {"StoredIndexLast", kControlPointMatchEqualTo, {V(kInput), V(4), V(kLevel)}, {V(kInput), V(kLevel), V(4)}, true},
    {"StoredIndexFirst", kControlPointMatchStartingWith, {V(kInput), V(4)}, {V(4), V(kInput), V(kLevel)}, true},
    {"StarMatchesNoneMarker", kControlPointMatchEqualTo, {V(kInput), kAny, V(kLevel)}, {V(kInput), V(kNone), V(kLevel)}, true},
    {"IndexMissesNoneMarker", kControlPointMatchContaining, {V(kInput), V(4)}, {V(kInput), V(kNone), V(kLevel)}, false},
    {"NoneMarkerMatchesNothing", kControlPointMatchEqualTo, {V(kInput), V(kNone), V(kLevel)}, {V(kInput), V(kNone), V(kLevel)}, false},
    {"IndexMissesWildcardEntry", kControlPointMatchContaining, {V(kInput), V(4)}, {V(kInput), kAny, V(kLevel)}, false},
    {"StarMatchesWildcardEntry", kControlPointMatchContaining, {V(kInput), kAny, V(kLevel)}, {V(kInput), kAny, V(kLevel)}, true},
    {"OneOfSeveralRanges", kControlPointMatchContaining, {V(kInput), V(7)}, {V(kInput), {{0, 2}, {6, 8}}, V(kLevel)}, true},
    {"BetweenRanges", kControlPointMatchContaining, {V(kInput), V(4)}, {V(kInput), {{0, 2}, {6, 8}}, V(kLevel)}, false},
    {"EmptyPatternEqualsEmptyEntry", kControlPointMatchEqualTo, {}, {}, true},
    // Containing finds a later start when the first candidate fails.
    {"ContainsAtLaterStart", kControlPointMatchContaining, {V(5), V(kLevel)}, {V(kInput), V(5), V(kAux), V(5), V(kLevel)}, true},
};

TEST(ControlPointQueryFilterTest, ComparesComponentsInDisplayOrder) {
  for (const EntryRow& row : kEntryRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FilterOf(row.mode, {row.pattern})->ComputeMatch(SubcueData({row.entry})), row.expected);
  }
}

TEST(ControlPointQueryFilterTest, AnyEntryAgainstAnyPatternMatches) {
  // Neither pattern fits the first entry below, so a match needs the second pattern tried on the
  // second entry. Changing that entry's index from 3 to 2 removes the only pair that fits.
  const ControlPointQueryFilterRef filter = FilterOf(0, {{V(kOutput), V(1)}, {V(kAux), V(3)}});
  EXPECT_TRUE(filter->ComputeMatch(SubcueData({{V(kInput), V(0), V(kLevel)}, {V(kAux), V(3), V(kLevel)}})));
  EXPECT_FALSE(filter->ComputeMatch(SubcueData({{V(kInput), V(0), V(kLevel)}, {V(kAux), V(2), V(kLevel)}})));
  // With no pattern to satisfy, the verdict is false and not a pass for everything.
  EXPECT_FALSE(FilterOf(0, {})->ComputeMatch(SubcueData({{V(kInput), V(0), V(kLevel)}})));
}

TEST(ControlPointQueryFilterTest, LooksOnlyIntoMixerSettingsData) {
  const Components entry = {V(kInput), V(4), V(kLevel)};
  const ControlPointQueryFilterRef filter = FilterOf(0, {{V(kInput), V(4)}});
  EXPECT_TRUE(filter->ComputeMatch(SubcueData({entry}, 0)));  // older data: what-code 0
  // The entry is the one that has just matched, so the what-code alone causes the refusal.
  EXPECT_FALSE(filter->ComputeMatch(SubcueData({entry}, MakeTypeCode("dbou"))));
  EXPECT_FALSE(filter->ComputeMatch(MessageRef()));

  // The entries now sit inside the compressed field, and the filter has to inflate the message
  // before it can find "mpsd_ae".
  const MessageRef compressed = CompressMessage(SubcueData({entry}), 6, true);
  ASSERT_TRUE(compressed);
  // This proves that compression took place. Had the message come back plain, the next expectation
  // would hold without testing anything new.
  ASSERT_TRUE(compressed->HasField("_zlib"));
  EXPECT_TRUE(filter->ComputeMatch(compressed));

  // The what-code is one the filter accepts, so the verdict depends on the compressed field alone.
  // Data that cannot be inflated counts as no match.
  MessageRef damaged = ObtainMessageFromPool(MakeTypeCode("dbon"));
  const uint8_t junk[] = {0x78, 0x9c, 0xFF, 0xFF, 0x00, 0x11};
  ASSERT_EQ(damaged->AppendTypedData("_zlib", junk, sizeof(junk), kRawTypeCode, false), 0);
  EXPECT_FALSE(filter->ComputeMatch(damaged));
}

// ---------------------------------------------------------------------------------
// Archive and factory

TEST(ControlPointQueryFilterTest, StoresModeOnlyWhenNotContainingAndEachPatternFlattened) {
  const Components pattern = {V(kInput), V(4), V(kLevel)};
  Message archive;
  ASSERT_EQ(FilterOf(0, {pattern, {V(kOutput)}})->StoreIntoMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("qsv4"));
  // Mode 0 is left out of the archive and its absence is read back as 0, so writer and reader must
  // keep the same default.
  EXPECT_FALSE(archive.HasField("cpq_op"));
  ASSERT_EQ(archive.CountFieldItems("cpq_s", MakeTypeCode("csi5")), 2u);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(archive.LocateItemData("cpq_s", MakeTypeCode("csi5"), 0, data, &size), 0);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Comparing with handwritten bytes pins the stored format. A store and load round trip would
  // still succeed if both sides changed together, while archives already written became
  // unreadable.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), PatternBytes(pattern));

  Message withMode;
  ASSERT_EQ(FilterOf(3, {pattern})->StoreIntoMessage(withMode), 0);
  // The start value is no valid mode, so the 3 below can only come from the archive.
  int32_t mode = -1;
  ASSERT_EQ(withMode.ReadInt32("cpq_op", 0, mode), 0);
  EXPECT_EQ(mode, 3);
}

TEST(ControlPointQueryFilterTest, LoadsHandWrittenArchiveUpToFirstUnreadablePattern) {
  Message archive(MakeTypeCode("qsv4"));
  ASSERT_EQ(archive.AppendInt32("cpq_op", 1), 0);
  const std::vector<uint8_t> good = PatternBytes({V(kInput), V(4), V(kLevel)});
  const std::vector<uint8_t> cut = {0x02, 0x00, 0x00, 0x00, 0x04};  // two components claimed, one byte given
  // The good pattern after the cut one shows that loading stops at the first unreadable item
  // instead of skipping it: one pattern remains, not two, and the load still returns 0.
  for (const std::vector<uint8_t>* bytes : {&good, &cut, &good}) {
    ASSERT_EQ(archive.AppendTypedData("cpq_s", bytes->data(), uint32_t(bytes->size()), MakeTypeCode("csi5"), false), 0);
  }
  ControlPointQueryFilter filter;
  ASSERT_EQ(filter.AddPattern(Pattern({V(kOutput)})), 0);  // replaced by the load
  ASSERT_EQ(filter.LoadFromMessage(archive), 0);
  EXPECT_EQ(filter.GetMatchMode(), 1);
  ASSERT_EQ(filter.GetPatterns().GetNumItems(), 1u);
  EXPECT_EQ(ComponentsOf(filter.GetPatterns()[0]), (Components{V(kInput), V(4), V(kLevel)}));

  // The filter still holds mode 1 and one pattern from the load above. An archive with neither
  // field must reset both, or the old state would leak into the new filter.
  Message containing(MakeTypeCode("qsv4"));
  ASSERT_EQ(filter.LoadFromMessage(containing), 0);
  EXPECT_EQ(filter.GetMatchMode(), 0);
  EXPECT_EQ(filter.GetPatterns().GetNumItems(), 0u);

  // A foreign type code is refused with an error, whereas missing fields are not an error.
  Message other(MakeTypeCode("qfl?"));
  EXPECT_EQ(filter.LoadFromMessage(other), -1);
}

// Installs the automation factory for one test and puts the built-in one back.
class InstalledFactoryTest : public ::testing::Test {
 protected:
  InstalledFactoryTest() { EXPECT_EQ(InstallAutomationQueryFilterFactory(), 0); }
  // The installed factory is reached through CurrentQueryFilterFactory and not through this
  // object, so without this call it would stay in force for later tests of the same process. A
  // null reference selects the built-in one.
  ~InstalledFactoryTest() override { InstallQueryFilterFactory(QueryFilterFactoryRef()); }
};

TEST_F(InstalledFactoryTest, RestoresControlPointFilterInsideAnyOfFilter) {
  AndOrQueryFilter anyOf;
  // One matching child is enough, which makes this an any-of filter. Its archive nests those of
  // the children, so restoring it needs a factory that knows both the built-in code and the
  // control-point code.
  anyOf.SetMinMatches(1);
  ASSERT_EQ(anyOf.AddChild(ConstQueryFilterRef(FilterOf(2, {{V(kOutput)}}))), 0);
  ASSERT_EQ(anyOf.AddChild(ConstQueryFilterRef(FilterOf(0, {{V(kInput), V(4)}}))), 0);
  Message archive;
  ASSERT_EQ(anyOf.StoreIntoMessage(archive), 0);

  const QueryFilterRef restored = CurrentQueryFilterFactory()->FilterFromMessage(archive);
  ASSERT_TRUE(restored);
  // The cast pointers here and below are borrowed from the restored filter and stay valid only as
  // long as that reference is held.
  const auto* multi = dynamic_cast<const AndOrQueryFilter*>(restored.GetItem());
  ASSERT_NE(multi, nullptr);
  ASSERT_EQ(multi->Children().GetNumItems(), 2u);
  const auto* first = dynamic_cast<const ControlPointQueryFilter*>(multi->Children()[0].GetItem());
  ASSERT_NE(first, nullptr);
  // The first child has a stored mode and the second relies on the omitted default, so both ways
  // of archiving the mode pass through the factory.
  EXPECT_EQ(first->GetMatchMode(), 2);
  const auto* second = dynamic_cast<const ControlPointQueryFilter*>(multi->Children()[1].GetItem());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->ComputeMatch(SubcueData({{V(kInput), V(4), V(kLevel)}})));
}

TEST_F(InstalledFactoryTest, LeavesOtherCodesToBuiltInFactory) {
  const QueryFilterFactoryRef factory = CurrentQueryFilterFactory();
  const QueryFilterRef built = factory->BuildFilter(MakeTypeCode("qsv4"));
  ASSERT_TRUE(built);
  ASSERT_NE(dynamic_cast<ControlPointQueryFilter*>(built.GetItem()), nullptr);
  EXPECT_EQ(dynamic_cast<ControlPointQueryFilter*>(built.GetItem())->GetMatchMode(), 0);
  const QueryFilterRef anyOf = factory->BuildFilter(MakeTypeCode("qfl?"));
  ASSERT_TRUE(anyOf);
  EXPECT_EQ(anyOf->GetTypeCode(), MakeTypeCode("qfl?"));
  // A code that neither factory knows gives a null reference, which callers have to check.
  EXPECT_FALSE(factory->BuildFilter(MakeTypeCode("qsv5")));

  msgkit_test::LogCapture log;
  // The guard comes last, because the filters built above need their allocations to succeed. A
  // failed allocation also yields null, but unlike the unknown code it is expected to leave one
  // log line.
  msgkit_test::FailureGuard fail(1);
  EXPECT_FALSE(factory->BuildFilter(MakeTypeCode("qsv4")));
  EXPECT_EQ(log.lines.size(), 1u);
}

// ---------------------------------------------------------------------------------
// Node verdicts

// A cue daemon's tree: host/session/svproj/default with cues, subcues and a cue list.
// Subcue 7 sets Input 5 Level, subcue 8 Output 1 Level, subcue 9 is of another kind.
class ProjectTreeTest : public ::testing::Test {
 protected:
  // The container pointers must be set before the helpers run, since AddSubcue hangs its nodes
  // below subcues_.
  ProjectTreeTest() {
    root_ = Node("", MessageRef());
    DataNode* project = Add(Add(Add(Add(root_.GetItem(), "127.0.0.1"), "12"), "svproj"), "default");
    cues_ = Add(project, "cues");
    subcues_ = Add(project, "subcues");
    lists_ = Add(Add(project, "lists"), "1");
    AddSubcue("7", SubcueData({{V(kInput), V(4), V(kLevel)}}));
    AddSubcue("8", SubcueData({{V(kOutput), V(0), V(kLevel)}}));
    // The entries equal those of subcue 7, so only the what-code sets the two apart.
    AddSubcue("9", SubcueData({{V(kInput), V(4), V(kLevel)}}, MakeTypeCode("dbou")));
    (void)Add(subcues_, "10", Payload("dboe"));  // header without data yet
    // The non-matching subcue 8 comes first, so cue 3 passes only if the search goes on after a
    // failed entry.
    DataNode* cue3 = Add(cues_, "3", Payload("dbod"));
    (void)Add(cue3, "I0", SubcueEntry(8));
    (void)Add(cue3, "I1", SubcueEntry(7));
    DataNode* cue4 = Add(cues_, "4", Payload("dbod"));
    (void)Add(cue4, "I0", SubcueEntry(8));
    (void)Add(cues_, "5", Payload("dbod"));  // no subcues
    // The filter remembers verdicts per subcue. GoogleTest creates a new fixture for each test, so
    // each one starts with an empty cache.
    filter_ = FilterOf(0, {{V(kInput), V(4)}});
  }

  static MessageRef Payload(const char* what) {
    // Builds the code at run time with the first character in the top byte: "dbod" gives
    // 0x64626F64. The argument must have four characters.
    return ObtainMessageFromPool(uint32_t(what[0]) << 24 | uint32_t(what[1]) << 16 | uint32_t(what[2]) << 8 | uint32_t(what[3]));
  }
  static MessageRef WithId(const char* what, const char* field, int32_t id) {
    MessageRef m = Payload(what);
    EXPECT_EQ(m->AppendInt32(field, id), 0);
    return m;
  }
  static MessageRef SubcueEntry(int32_t id) { return WithId("dbof", "se_scid", id); }
  static MessageRef CueEntry(int32_t id) { return WithId("dboc", "ce_cueid", id); }

  DataNodeRef Node(const char* name, const MessageRef& payload) {
    // A node without a given payload gets a message with a neutral code, because Test dereferences
    // the payload of whatever node it is handed.
    return ObtainDataNode(String(name), payload ? payload : Payload("none"));
  }
  DataNode* Add(DataNode* parent, const char* name, const MessageRef& payload = MessageRef()) {
    DataNodeRef child = Node(name, payload);
    EXPECT_EQ(parent->AdoptChild(child, nullptr, nullptr), 0);
    // The raw pointer outlives the local reference because the parent now holds the child. It is
    // valid as long as the tree below root_ stands.
    return child.GetItem();
  }
  // The data goes into a child named "scd" and not into the header's own payload, so judging a
  // header means looking one level down.
  void AddSubcue(const char* id, const MessageRef& data) { (void)Add(Add(subcues_, id, Payload("dboe")), "scd", data); }

  bool Test(const DataNode* node) const { return filter_->TestMessage(*node->GetPayload(), node); }
  bool Test(const ControlPointQueryFilter& filter, const DataNode* node) const {
    return filter.TestMessage(*node->GetPayload(), node);
  }
  // The parent must not be null, as nested calls dereference the inner result. A missing name
  // shows up as a null pointer, which the table test checks before use.
  DataNode* Child(DataNode* parent, const char* name) const { return parent->FindChild(String(name)); }

  // This reference keeps the whole tree alive; the three pointers below only borrow nodes from it.
  DataNodeRef root_;
  DataNode* cues_ = nullptr;
  DataNode* subcues_ = nullptr;
  DataNode* lists_ = nullptr;
  ControlPointQueryFilterRef filter_;
};

TEST_F(ProjectTreeTest, JudgesEachKindOfProjectNode) {
  (void)Add(lists_, "e1", CueEntry(3));
  (void)Add(lists_, "e2", CueEntry(4));
  (void)Add(lists_, "e3", CueEntry(-1));
  (void)Add(lists_, "e4", CueEntry(99));
  (void)Add(lists_, "e5", Payload("dboc"));
  (void)Add(lists_, "e6", CueEntry(5));
  // Subcue 123 does not exist, so this entry fails on its own. Cue 3 still passes through its
  // entry I1.
  DataNode* unattached = Add(Child(cues_, "3"), "I9", SubcueEntry(123));
  struct Row {
    const char* name;
    const DataNode* node;
    bool expected;
  };
  // A verdict follows the references: a list entry leads by "ce_cueid" to a cue, its child entries
  // lead by "se_scid" to subcues, and the subcue's "scd" data is compared. A missing id, cue,
  // subcue or data node ends the path with false.
  const Row rows[] = {
      {"SubcueHeaderThatMatches", Child(subcues_, "7"), true},
      {"SubcueHeaderThatDoesNot", Child(subcues_, "8"), false},
      {"SubcueHeaderOfAnotherKind", Child(subcues_, "9"), false},
      {"SubcueHeaderWithoutData", Child(subcues_, "10"), false},
      {"CueWhoseSecondSubcueMatches", Child(cues_, "3"), true},
      {"CueWithoutMatchingSubcue", Child(cues_, "4"), false},
      {"CueWithoutSubcues", Child(cues_, "5"), false},
      {"SubcueEntryThatMatches", Child(Child(cues_, "3"), "I1"), true},
      {"SubcueEntryToMissingSubcue", unattached, false},
      {"ListEntryOfMatchingCue", Child(lists_, "e1"), true},
      {"ListEntryOfOtherCue", Child(lists_, "e2"), false},
      {"ListEntryWithoutCue", Child(lists_, "e3"), false},
      {"ListEntryOfMissingCue", Child(lists_, "e4"), false},
      {"ListEntryWithoutId", Child(lists_, "e5"), false},
      {"ListEntryOfEmptyCue", Child(lists_, "e6"), false},
      {"OtherKindOfNode", lists_, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // ASSERT ends the test here, because Test would dereference a null node.
    ASSERT_NE(row.node, nullptr);
    EXPECT_EQ(Test(row.node), row.expected);
  }
  // The same payload matches when its node is given. Without a node there is no tree in which to
  // look up subcue 7, so the answer is false.
  EXPECT_FALSE(filter_->TestMessage(*SubcueEntry(7), nullptr));
}

TEST_F(ProjectTreeTest, JudgesEachSubcueOncePerFilter) {
  DataNode* cue3 = Child(cues_, "3");
  // Judging the cue's entry, not the subcue header, shows that the verdict is stored under the id
  // of the subcue that was referred to.
  EXPECT_TRUE(Test(Child(cue3, "I1")));
  bool cached = false;
  ASSERT_EQ(filter_->GetCachedMatch(7, cached), 0);
  EXPECT_TRUE(cached);

  // The subcue's data changes so that it no longer matches: this filter keeps its
  // verdict for every node that refers to subcue 7 ...
  Child(Child(subcues_, "7"), "scd")->SetPayload(SubcueData({{V(kAux), V(0), V(kLevel)}}), nullptr, false);
  // This cue is added after the data changed and was not judged before, so its true verdict can
  // only come from the one remembered for subcue 7.
  DataNode* cue6 = Add(cues_, "6", Payload("dbod"));
  EXPECT_TRUE(Test(Add(cue6, "I0", SubcueEntry(7))));
  EXPECT_TRUE(Test(Child(subcues_, "7")));
  // ... while a new filter judges the new data.
  EXPECT_FALSE(Test(*FilterOf(0, {{V(kInput), V(4)}}), Child(subcues_, "7")));
}

TEST_F(ProjectTreeTest, SubcueWithoutDataIsJudgedWhenItsDataArrives) {
  DataNode* header = Child(subcues_, "10");
  EXPECT_FALSE(Test(header));
  bool cached = false;
  // The header was judged false, yet nothing was recorded. A stored false would hide the data
  // added next, and the last expectation would fail.
  EXPECT_EQ(filter_->GetCachedMatch(10, cached), -1);
  (void)Add(header, "scd", SubcueData({{V(kInput), V(4), V(kLevel)}}));
  EXPECT_TRUE(Test(header));
}

TEST_F(ProjectTreeTest, HeaderNotNamedByNumberIsNotCached) {
  // Verdicts are keyed by the number in the node name, and "x7" gives none. The data would match,
  // yet the header is judged false and the cache stays empty.
  DataNode* odd = Add(subcues_, "x7", Payload("dboe"));
  (void)Add(odd, "scd", SubcueData({{V(kInput), V(4), V(kLevel)}}));
  EXPECT_FALSE(Test(odd));
  EXPECT_EQ(filter_->GetNumCachedMatches(), 0u);
}

TEST_F(ProjectTreeTest, CueThatListsItselfEnds) {
  // A damaged tree: cue 20 holds a cue-list entry that plays cue 20 again.
  DataNode* cue20 = Add(cues_, "20", Payload("dbod"));
  (void)Add(cue20, "I0", CueEntry(20));
  (void)Add(lists_, "loop", CueEntry(20));
  // Following the entry leads from cue 20 back to cue 20, so the walk has to notice the
  // repetition; without that it would recurse without end.
  EXPECT_FALSE(Test(cue20));
  EXPECT_FALSE(Test(Child(lists_, "loop")));
  // A later proper entry of the same cue still counts.
  (void)Add(cue20, "I1", SubcueEntry(7));
  // The self-reference yields nothing, but the search continues to I1 and finds subcue 7. It also
  // shows that the false verdicts above were not kept for cue 20.
  EXPECT_TRUE(Test(Child(lists_, "loop")));
}

TEST(FindDefaultProjectNodeTest, WalksUpToTheProjectNode) {
  DataNodeRef top = ObtainDataNode(String("default"), ObtainMessageFromPool());
  DataNodeRef cues = ObtainDataNode(String("cues"), ObtainMessageFromPool());
  DataNodeRef cue = ObtainDataNode(String("3"), ObtainMessageFromPool());
  ASSERT_EQ(top->AdoptChild(cues, nullptr, nullptr), 0);
  ASSERT_EQ(cues->AdoptChild(cue, nullptr, nullptr), 0);
  // The search climbs from "3" past "cues" to the node named "default" and then looks up the
  // wanted child there, so the start may lie at any depth below the project.
  EXPECT_EQ(FindDefaultProjectNode(cue.GetItem(), String("cues")), cues.GetItem());
  // The project node itself is a valid start, as the climb tests the start node before its
  // parents.
  EXPECT_EQ(FindDefaultProjectNode(top.GetItem(), String("cues")), cues.GetItem());
  EXPECT_EQ(FindDefaultProjectNode(cue.GetItem(), String("subcues")), nullptr);
  // This node has no parent and is not named "default", so the climb runs out and the result is
  // null, as it is for a null start.
  DataNodeRef loose = ObtainDataNode(String("3"), ObtainMessageFromPool());
  EXPECT_EQ(FindDefaultProjectNode(loose.GetItem(), String("cues")), nullptr);
  EXPECT_EQ(FindDefaultProjectNode(nullptr, String("cues")), nullptr);
}

}  // namespace
}  // namespace msgkit
