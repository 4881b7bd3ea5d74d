// SubcueDropHandlingTest.cpp — what each drop parses into, value-table merging, and the commands that store a drop.
#include "editors/SubcueDropHandling.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvDBObject.h"
#include "db/SyncMapData.h"
#include "db/SysexSubcueData.h"
#include "editors/EditorTestSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using edtest::MessagesMatch;

// Checks the path from a drop to stored objects: recognising mime data, parsing it into compressed
// subcue data with a title, suffix and name, and sending the commands that create a cue, its
// subcue and a list entry. Value tables are merged first and then become mixer settings. Parsing
// tests share the fixture's output fields, filled through Parse(), while UploadTest reuses that
// fixture but records gateway calls instead. A last test covers the choice of a default playback
// unit from a lookup.
ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress{kInput, kLevel, n}; }
ControlPointAddress InputMeter(int16_t n) { return ControlPointAddress{kInput, kMeter, n}; }

/// A "tklA" table of `addresses` with `values` (fewer values repeat the last).
MessageRef ValueTable(const std::vector<ControlPointAddress>& addresses, const std::vector<ControlPointValue>& values) {
  ListAddressSet a;
  for (const ControlPointAddress& x : addresses) EXPECT_EQ(a.GetAddresses().AppendItem(x), 0);
  ListValueSet v;
  for (const ControlPointValue& x : values) EXPECT_EQ(v.GetValues().AppendItem(x), 0);
  return CreateAddressValueMessage(kSubscriberValueTableTypeCode, &a, &v);
}

std::unique_ptr<QMimeData> PayloadMime(const Message& payload) {
  return std::unique_ptr<QMimeData>(NewDragMimeData(1, "drag", payload, QStringLiteral("drag")));
}

// Returns -999 for an address the table lacks and -1 for one that is present but unset, so tables
// under test should hold neither number as a real value.
int32_t IntValue(const ControlPointValueTable& table, const ControlPointAddress& a) {
  ControlPointValue v;
  if (table.ReadValue(a, v) != 0) return -999;
  return v.GetType() == kValueTypeUnset ? -1 : v.GetInt32();
}

class SubcueDropHandlingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  /// Parses `mime`; the plain data Message (inflated) or null.
  MessageRef Parse(const QMimeData* mime, int32_t expectedLevelByte = -1) {
    if (ParseDroppedSubcueData(mime, title, suffix, name, data, 4, fromFiles, whole) != 0 || !data) return MessageRef();
    EXPECT_TRUE(data->HasField("_zlib"));
    if (expectedLevelByte >= 0) {
      const void* bytes = nullptr;
      // The size stays 0 if the lookup finds nothing, so the byte at offset 9 is read only when
      // the field reaches that far. Dropped files expect 0xDA there, the dragged payloads in the
      // rows table 0x9C.
      uint32_t size = 0;
      EXPECT_EQ(data->LocateItemData("_zlib", kRawTypeCode, 0, bytes, &size), 0);
      if (size > 9) EXPECT_EQ(static_cast<const uint8_t*>(bytes)[9], expectedLevelByte);
    }
    return edtest::InflateZlibField(*data);
  }
  // Parse() passes these to the parser as outputs, so compare them before the next Parse() call
  // replaces them.
  QString title, suffix, name;
  MessageRef data;
  bool fromFiles = false;
  bool whole = false;
};

TEST_F(SubcueDropHandlingTest, MergingATableRepeatsTheLastValueAndSkipsStatusAddresses) {
  ControlPointValueTable table;
  ASSERT_EQ(table.PutValue(InputLevel(3), ControlPointValue(int32_t(77))), 0);
  // One value serves four addresses: 5 goes to level 1, the meter is passed over, and levels 2 and
  // 3 reuse it, with level 3 losing its earlier 77.
  MergeMessageIntoValueTable(
      *ValueTable({InputLevel(1), InputMeter(1), InputLevel(2), InputLevel(3)}, {ControlPointValue(int32_t(5))}), table);
  EXPECT_EQ(IntValue(table, InputLevel(1)), 5);
  EXPECT_EQ(IntValue(table, InputLevel(2)), 5) << "the last value repeats";
  EXPECT_EQ(IntValue(table, InputLevel(3)), 5) << "a set value replaces";
  EXPECT_EQ(IntValue(table, InputMeter(1)), -999) << "status address skipped";

  // Unset values only fill addresses not yet present; nested tables merge too.
  Message outer(MakeTypeCode("abcd"));
  // A single unset value covers both addresses: level 3 keeps its 5, while level 9 is added as
  // unset and reads back as -1.
  ASSERT_EQ(outer.AppendMessage("x", ValueTable({InputLevel(3), InputLevel(9)}, {ControlPointValue()})), 0);
  MergeMessageIntoValueTable(outer, table);
  EXPECT_EQ(IntValue(table, InputLevel(3)), 5);
  EXPECT_EQ(IntValue(table, InputLevel(9)), -1);
}

TEST_F(SubcueDropHandlingTest, MergingStopsAtSixtyFourLevels) {
  // Wraps a table in the given number of messages. With 63 wrappers the table is the 64th level
  // and still merges; with 64 it is the 65th and nothing is merged.
  auto nest = [](int levels) {
    MessageRef inner = ValueTable({InputLevel(1)}, {ControlPointValue(int32_t(1))});
    for (int i = 0; i < levels; ++i) {
      MessageRef outer = ObtainMessageFromPool(1);
      EXPECT_EQ(outer->AppendMessage("n", inner), 0);
      inner = outer;
    }
    return inner;
  };
  ControlPointValueTable shallow, deep;
  MergeMessageIntoValueTable(*nest(63), shallow);
  MergeMessageIntoValueTable(*nest(64), deep);
  EXPECT_EQ(shallow.GetNumItems(), 1u);
  EXPECT_EQ(deep.GetNumItems(), 0u);
}

TEST_F(SubcueDropHandlingTest, FilesBecomeADeckSubcueOnTheDefaultUnit) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/d/tapxaudio/show/intro.wav"), QUrl::fromLocalFile("/d/b.wav")});
  bool probe = false;
  EXPECT_TRUE(CanParseDroppedSubcueData(&mime, probe));
  const MessageRef plain = Parse(&mime, 0xDA);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->what, 3u);
  EXPECT_EQ(title, QStringLiteral("Create Reelix Deck Subcue"));
  EXPECT_EQ(suffix, QStringLiteral(" (4,*)"));
  EXPECT_EQ(name, QStringLiteral("intro.wav"));
  EXPECT_TRUE(fromFiles);
  EXPECT_TRUE(whole);
  ReelixDeckData deck;
  ASSERT_EQ(deck.SetFromMessage(*plain), 0);
  EXPECT_EQ(deck.GetEntries().GetNumItems(), 2u);
  // Files carry no unit of their own, so the deck gets the default 4 that Parse() supplies.
  EXPECT_EQ(deck.GetUnits().ToString(false, false), String("4"));

  ReelixDeckData withUnits;
  IndexRangeSet units;
  // Stored units count from zero: the range 1 to 2 is shown as 2-3, and it wins over the default
  // 4.
  ASSERT_EQ(units.AppendRange(IndexRange(1, 2)), 0);
  withUnits.SetUnits(units);
  ASSERT_EQ(withUnits.GetEntries().PutValue(0, ReelixDeckEntryRef(NewObject<ReelixDeckEntry>())), 0);
  Message saved;
  ASSERT_EQ(withUnits.SaveToMessage(saved), 0);
  const auto deckDrop = PayloadMime(saved);
  ASSERT_TRUE(Parse(deckDrop.get()));
  EXPECT_EQ(suffix, QStringLiteral(" (2-3,*)")) << "printed one-based";
  EXPECT_FALSE(fromFiles);
}

TEST_F(SubcueDropHandlingTest, EachKindParsesWithItsTitleNameAndCode) {
  SyncMapData map;
  Message mapMessage;
  ASSERT_EQ(map.SaveToMessage(mapMessage), 0);
  SysexSubcueData externals;
  Message externalsMessage;
  ASSERT_EQ(externals.SaveToMessage(externalsMessage), 0);
  MixerParameterSubcueData mixer;
  Message mixerMessage;
  ASSERT_EQ(mixer.SaveToMessage(mixerMessage), 0);
  Message numberedMap(mapMessage);
  // A sync map whose type code is already the subcue code 2 still parses as one, but no longer
  // counts as whole data.
  numberedMap.what = 2;

  struct Row {
    const char* what;
    Message payload;
    uint32_t code;
    const char* title;
    const char* name;
    bool whole;
  } rows[] = {
      {"sync map", mapMessage, 2, "Create SyncMap Subcue", "SyncMap Data", true},
      {"numbered sync map", numberedMap, 2, "Create SyncMap Subcue", "SyncMap Data", false},
      {"externals", externalsMessage, 1, "Create Externals Subcue", "Externals", true},
      {"mixer settings", mixerMessage, 0, "Create Mixer Settings Subcue", "", true},
  };
  // The type code of the result is the subcue kind: 2 for sync maps, 1 for externals, 0 for mixer
  // settings, and 3 for the decks tested above.
  for (Row& row : rows) {
    const auto mime = PayloadMime(row.payload);
    const MessageRef plain = Parse(mime.get(), 0x9C);
    ASSERT_TRUE(plain) << row.what;
    EXPECT_EQ(plain->what, row.code) << row.what;
    EXPECT_EQ(title, QString::fromLatin1(row.title)) << row.what;
    EXPECT_EQ(name, QString::fromLatin1(row.name)) << row.what;
    EXPECT_TRUE(suffix.isEmpty());
    EXPECT_EQ(whole, row.whole) << row.what;
  }

  const auto values = PayloadMime(*ValueTable({InputLevel(1), InputLevel(2)}, {ControlPointValue(int32_t(3))}));
  const MessageRef fromValues = Parse(values.get());
  ASSERT_TRUE(fromValues);
  MixerParameterSubcueData merged;
  ASSERT_EQ(merged.SetFromMessage(*fromValues), 0);
  EXPECT_FALSE(merged.GetEntries().IsEmpty()) << "values merged into the settings";
  EXPECT_FALSE(whole) << "a value table is not whole data";

  const auto empty = PayloadMime(*ValueTable({InputMeter(1)}, {ControlPointValue(int32_t(3))}));
  EXPECT_NE(ParseDroppedSubcueData(empty.get(), title, suffix, name, data, 4, fromFiles, whole), 0)
      << "only status addresses: an empty table";
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  bool probe = false;
  EXPECT_FALSE(CanParseDroppedSubcueData(&text, probe));
  EXPECT_NE(ParseDroppedSubcueData(&text, title, suffix, name, data, 4, fromFiles, whole), 0);
}

class UploadTest : public SubcueDropHandlingTest {
 protected:
  // The type code decides the kind name and the follow-up message of an upload. The x field is
  // filler that must arrive unchanged in capdata.
  MessageRef SubcueData(uint32_t type) {
    MessageRef m = ObtainMessageFromPool(type);
    EXPECT_EQ(m->AppendInt32("x", 1), 0);
    return m;
  }
  edtest::EditorAutomationGateway db;
};

TEST_F(UploadTest, ANewCueWithItsSubcueAndListEntryIsOneBatch) {
  const MessageRef subcue = SubcueData(0);
  // The empty name asks for an automatic one, list 6 receives the entry, and 3 is its position.
  ASSERT_EQ(UploadNewCueWithSubcue(db, "Create Mixer Settings Subcue", "", "", subcue, 6, 3, false), 0);
  // The cue comes first because the subcue's key refers to it, and the list entry comes last. The
  // subcue step opens a batch inside the outer one, which adds no second title, so the whole
  // upload stays one step.
  EXPECT_EQ(db.calls, (std::vector<std::string>{"BeginBatch Create Mixer Settings Subcue",
                                                "Set default/cues/ flags=0 pos=- owner=-",
                                                "BeginBatch Create Mixer Settings Subcue", "Send", "Send", "EndBatch",
                                                "Send", "EndBatch"}));
  EXPECT_EQ(db.titles.size(), 1u);
  ASSERT_EQ(db.writes.size(), 1u);
  String autoname;
  EXPECT_EQ(db.writes[0].data->ReadString("autoname", 0, autoname), 0);
  EXPECT_EQ(autoname, String("Cue"));
  EXPECT_EQ(db.writes[0].data->what, kOrvCueTypeCode);

  ASSERT_EQ(db.messages.size(), 3u);
  // The cue was set under default/cues/ without a number, so the key uses a placeholder where
  // adding to an existing cue has the ID, as in default/cues/17.
  Message create(MakeTypeCode("CueL"));
  ASSERT_EQ(create.AppendMessage("capdata", subcue), 0);
  ASSERT_EQ(create.AppendString("ststr", "Mixer Settings"), 0);
  ASSERT_EQ(create.AppendString("autoname", ""), 0);
  ASSERT_EQ(create.AppendString("!SnKy", "default/cues/%lgid=default_cues%"), 0);
  EXPECT_TRUE(MessagesMatch(*db.messages[0], create));
  Message update(MakeTypeCode("CueU"));
  ASSERT_EQ(update.AppendString("!SnKy", "default/subcues/%lgid=default_subcues%"), 0);
  ASSERT_EQ(update.AppendBool("uquiet", true), 0);
  ASSERT_EQ(update.AppendBool("ublanks", true), 0);
  EXPECT_TRUE(MessagesMatch(*db.messages[1], update));
  // Position 3 is sent as I3, and the list ID 6 becomes part of the key.
  Message move(MakeTypeCode("CueM"));
  ASSERT_EQ(move.AppendString("addbefore", "I3"), 0);
  ASSERT_EQ(move.AppendString("!SnKy", "default/cuelists/6"), 0);
  EXPECT_TRUE(MessagesMatch(*db.messages[2], move));
}

TEST_F(UploadTest, KindsSendTheirFollowUpAndFailuresCloseTheBatch) {
  // List -1 means no list entry, so CueM is missing. Type 3 from files is followed by Cuei, where
  // type 0 is followed by CueU.
  ASSERT_EQ(UploadNewCueWithSubcue(db, "T", " (4,*)", "Intro", SubcueData(3), -1, -1, true), 0);
  ASSERT_EQ(db.messages.size(), 2u) << "CueL and Cuei, no list";
  String s;
  EXPECT_EQ(db.writes[0].data->HasField("autoname"), false) << "a named cue";
  EXPECT_EQ(db.messages[0]->ReadString("ststr", 0, s), 0);
  EXPECT_EQ(s, String("Reelix Deck (4,*)"));
  EXPECT_EQ(db.messages[1]->what, MakeTypeCode("Cuei"));
  EXPECT_EQ(db.messages[1]->ReadString("!SnKy", 0, s), 0);
  EXPECT_EQ(s, String("default/subcues/%lgid=default_subcues%/scd"));

  db.Clear();
  // With a list but position -1 the entry is still sent, only without addbefore.
  ASSERT_EQ(UploadNewCueWithSubcue(db, "T", "", "", SubcueData(3), 2, -1, false), 0);
  ASSERT_EQ(db.messages.size(), 2u) << "deck not from files: no Cuei";
  EXPECT_FALSE(db.messages[1]->HasField("addbefore"));
  db.Clear();
  ASSERT_EQ(AddSubcueToCue(db, "T", "", "n", SubcueData(2), 17, false, true), 0);
  ASSERT_EQ(db.messages.size(), 1u);
  bool replace = true;
  EXPECT_EQ(db.messages[0]->ReadBool("replacesubbytype", 0, replace), 0);
  EXPECT_FALSE(replace);
  EXPECT_EQ(db.messages[0]->ReadString("!SnKy", 0, s), 0);
  EXPECT_EQ(s, String("default/cues/17"));

  db.Clear();
  // Makes the cue write fail. The later commands would refer to a cue that was not made, so
  // sending stops, yet the batch must still be closed and the error returned.
  db.results["Set"] = -1;
  EXPECT_EQ(UploadNewCueWithSubcue(db, "T", "", "", SubcueData(0), 2, 1, false), -1);
  EXPECT_TRUE(db.messages.empty()) << "a failed cue skips the subcue and the list entry";
  EXPECT_EQ(db.batchDepth, 0);
  EXPECT_EQ(AddSubcueToCue(db, "T", "", "", MessageRef(), 1, false, false), -1);
}

}  // namespace
}  // namespace msgkit

namespace msgkit {
namespace {

/// A lookup that maps the playback-unit address to `units` (none when null).
class UnitLookup : public IWildcardLookup {
 public:
  explicit UnitLookup(IndexRangeSet* units) : units_(units) {}
  Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override {
    asked = address;
    // The range sets are locals of the test, so the returned Ref must not delete them.
    return Ref<IndexRangeSet>(units_, false);
  }
  Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress&) const override { return Ref<DoubleMapping>(); }
  mutable ControlPointAddress asked;

 private:
  IndexRangeSet* units_;
};

TEST(SubcueDefaultUnitTest, TheLargestRangeStartOfTheUnitMappingElseTheDefault) {
  // The range starts are 2, 7 and 5. The answer 7 is neither the first nor the last range added,
  // and not 9, the highest unit covered.
  IndexRangeSet units;
  ASSERT_EQ(units.AppendRange(IndexRange(2, 3)), 0);
  ASSERT_EQ(units.AppendRange(IndexRange(7, 9)), 0);
  ASSERT_EQ(units.AppendRange(IndexRange(5, 5)), 0);
  UnitLookup mapped(&units);
  EXPECT_EQ(GetDefaultPlaybackUnit(&mapped, 1), 7);
  EXPECT_EQ(mapped.asked, (ControlPointAddress{int16_t(-104)}));
  // A mapping without ranges, no mapping, and no lookup at all each fall back to the caller's
  // default, here 1, 4 and 3.
  IndexRangeSet none;
  UnitLookup empty(&none);
  EXPECT_EQ(GetDefaultPlaybackUnit(&empty, 1), 1);
  UnitLookup unmapped(nullptr);
  EXPECT_EQ(GetDefaultPlaybackUnit(&unmapped, 4), 4);
  EXPECT_EQ(GetDefaultPlaybackUnit(nullptr, 3), 3);
}

}  // namespace
}  // namespace msgkit
