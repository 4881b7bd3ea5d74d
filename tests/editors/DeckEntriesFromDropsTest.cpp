// DeckEntriesFromDropsTest.cpp — deck entries from file URLs and hints, deck data, dragged cues and subcues, nesting limits.
#include "editors/DeckEntriesFromDrops.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "db/OrvDBObject.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "util/SingleAddressSubscriber.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Turns drops into deck entries and reads the resulting ReelixDeckData back by entry id. File
// drops are QMimeData with URLs and optional length and channel hints, and go through
// InsertDeckEntriesFromMimeData; dragged objects and deck data are Messages handed to
// AddDeckEntriesFromMessage. Files and dragged objects are added under free ids, while whole deck
// data replaces what the deck held. Both functions return 0 or -1 and report through reference
// arguments, which the fixture's flags receive.
std::unique_ptr<QMimeData> FileDrop(const std::vector<const char*>& paths, const std::vector<int64_t>& lengths = {},
                                    const std::vector<uint8_t>& channels = {}) {
  auto mime = std::make_unique<QMimeData>();
  QList<QUrl> urls;
  for (const char* p : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(p)));
  mime->setUrls(urls);
  // Each length takes eight bytes, lowest first: 48000 is 0xBB80 and starts with 80 BB. The hint
  // carries no count or names, so lengths match files by position.
  if (!lengths.empty()) {
    QByteArray bytes;
    for (int64_t l : lengths) {
      for (int b = 0; b < 8; ++b) bytes.append(char((uint64_t(l) >> (8 * b)) & 0xFF));
    }
    mime->setData(QString::fromLatin1(kDeckLengthsHintMimeType), bytes);
  }
  // One byte per file, matched by position like the lengths.
  if (!channels.empty()) {
    mime->setData(QString::fromLatin1(kDeckChannelsHintMimeType),
                  QByteArray(reinterpret_cast<const char*>(channels.data()), qsizetype(channels.size())));
  }
  return mime;
}

// The unique_ptr takes over the object that NewDragMimeData returns.
std::unique_ptr<QMimeData> PayloadDrop(const Message& payload) {
  return std::unique_ptr<QMimeData>(NewDragMimeData(1, "drag", payload, QStringLiteral("drag")));
}

std::string NameOf(const ReelixDeckData& deck, uint8_t id) {
  ReelixDeckEntryRef entry;
  if (deck.GetEntries().ReadValue(id, entry) != 0 || !entry) return "<none>";
  return entry->GetFileName().Cstr();
}

// The lookup result is dropped and callers dereference the entry at once, so ask only for an id
// the deck holds.
ReelixDeckEntryRef EntryOf(const ReelixDeckData& deck, uint8_t id) {
  ReelixDeckEntryRef entry;
  (void)deck.GetEntries().ReadValue(id, entry);
  return entry;
}

// gtest makes a new fixture for each test, so the deck starts empty. Within one test the flags and
// the table carry over from call to call.
class DeckEntriesFromDropsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  ReelixDeckData deck;
  NewDeckEntryTable added;
  bool filesAdded = false;
  bool content = false;
};

// The name starts after the first tapxaudio folder, even if a second one follows; outside such a
// folder only the last path part is kept. Dashes, parentheses and a leading tilde get a backslash,
// a semicolon becomes "?", and spaces, dots and slashes stay.
TEST_F(DeckEntriesFromDropsTest, FileNamesComeFromTheAudioFolderAndAreEscaped) {
  struct Row {
    const char* path;
    const char* name;
  } rows[] = {
      {"/mnt/drive/tapxaudio/show/intro.wav", "show/intro.wav"},
      {"/home/op/Music/outro.wav", "outro.wav"},
      {"/a/tapxaudio/x/tapxaudio/y.wav", "x/tapxaudio/y.wav"},
      {"/a/my-song (live).wav", "my\\-song \\(live\\).wav"},
      {"/a/part;1.wav", "part?1.wav"},
      {"/a/~home.wav", "\\~home.wav"},
  };
  for (const Row& row : rows) {
    // A new deck for each path, so the entry is at id 0 every time.
    ReelixDeckData fresh;
    const auto mime = FileDrop({row.path});
    ASSERT_EQ(InsertDeckEntriesFromMimeData(mime.get(), fresh, nullptr, -1, filesAdded, 99, false, content), 0);
    EXPECT_EQ(NameOf(fresh, 0), row.name) << row.path;
    EXPECT_NE(EntryOf(fresh, 0)->GetPlayAt(), 99) << "files keep the default play-at time";
  }
  EXPECT_TRUE(filesAdded);
  EXPECT_TRUE(content);
}

// Hints may be shorter than the file list. With two lengths and one channel count for three files,
// the third file keeps the default length, and the second gets one channel and count mode 0.
TEST_F(DeckEntriesFromDropsTest, HintsGiveLengthsAndSends) {
  const auto mime = FileDrop({"/a/1.wav", "/a/2.wav", "/a/3.wav"}, {48000, 96000}, {2});
  ASSERT_EQ(InsertDeckEntriesFromMimeData(mime.get(), deck, &added, -1, filesAdded, 0, false, content), 0);
  EXPECT_EQ(added.GetNumItems(), 3u);
  EXPECT_EQ(EntryOf(deck, 0)->GetLengthHint(), 48000);
  EXPECT_EQ(EntryOf(deck, 1)->GetLengthHint(), 96000);
  EXPECT_EQ(EntryOf(deck, 2)->GetLengthHint(), ReelixDeckEntry().GetLengthHint()) << "no third length";
  EXPECT_EQ(EntryOf(deck, 0)->GetChannels().GetNumItems(), 2u);
  EXPECT_EQ(EntryOf(deck, 0)->GetChannelCountMode(), 1);
  EXPECT_EQ(EntryOf(deck, 1)->GetChannels().GetNumItems(), 1u);
  EXPECT_EQ(EntryOf(deck, 1)->GetChannelCountMode(), 0);

  ReelixDeckData lane;
  const auto one = FileDrop({"/a/4.wav"});
  // Passing 4 in place of -1 puts the file's only channel at 4 and sets count mode 2.
  ASSERT_EQ(InsertDeckEntriesFromMimeData(one.get(), lane, nullptr, 4, filesAdded, 0, false, content), 0);
  ASSERT_EQ(EntryOf(lane, 0)->GetChannels().GetNumItems(), 1u);
  EXPECT_EQ(EntryOf(lane, 0)->GetChannels()[0], 4);
  EXPECT_EQ(EntryOf(lane, 0)->GetChannelCountMode(), 2);
}

TEST_F(DeckEntriesFromDropsTest, IdsFillTheLowestGapAndAFullDeckRefuses) {
  for (uint8_t id : {0, 1, 3}) ASSERT_EQ(deck.GetEntries().PutValue(id, ReelixDeckEntryRef(NewObject<ReelixDeckEntry>())), 0);
  const auto one = FileDrop({"/a/x.wav"});
  ASSERT_EQ(InsertDeckEntriesFromMimeData(one.get(), deck, nullptr, -1, filesAdded, 0, false, content), 0);
  EXPECT_EQ(NameOf(deck, 2), "x.wav");

  ReelixDeckData full;
  // Ids 0 to 124 are taken, which leaves 125 and 126. The first two files use them, the third
  // finds none and the call returns -1 without undoing the others.
  for (int id = 0; id < 125; ++id) {
    ASSERT_EQ(full.GetEntries().PutValue(uint8_t(id), ReelixDeckEntryRef(NewObject<ReelixDeckEntry>())), 0);
  }
  const auto three = FileDrop({"/a/1.wav", "/a/2.wav", "/a/3.wav"});
  EXPECT_EQ(InsertDeckEntriesFromMimeData(three.get(), full, nullptr, -1, filesAdded, 0, false, content), -1);
  EXPECT_EQ(full.GetEntries().GetNumItems(), 127u) << "what was added stays";
  EXPECT_EQ(NameOf(full, 126), "2.wav");

  // The cue is well formed and objects are accepted, so only the full deck can make this call
  // fail.
  Message cues(kOrvCueTypeCode);
  ASSERT_EQ(cues.AppendInt32("drg_key", 5), 0);
  ASSERT_EQ(cues.AppendMessage("drg_obj", ObtainMessageFromPool(kOrvCueTypeCode)), 0);
  EXPECT_EQ(AddDeckEntriesFromMessage(cues, full, nullptr, 0, true, content), -1) << "no id for an object";
}

TEST_F(DeckEntriesFromDropsTest, DraggedCuesAndSubcuesBecomeReferenceEntries) {
  Message drag(kOrvCueEntryTypeCode);
  // Keys and objects are parallel fields: the n-th key belongs to the n-th object, so each call
  // appends one of both. A failed ASSERT leaves only this lambda, not the test.
  auto add = [&](int32_t key, uint32_t what, const char* field, int32_t value) {
    MessageRef object = ObtainMessageFromPool(what);
    if (field != nullptr) ASSERT_EQ(object->AppendInt32(field, value), 0);
    ASSERT_EQ(drag.AppendInt32("drg_key", key), 0);
    ASSERT_EQ(drag.AppendMessage("drg_obj", object), 0);
  };
  // A cue entry is named by the cue it refers to, so the result is "12" and not its key 100. Cues
  // and subcue headers are named by the key itself.
  add(100, kOrvCueEntryTypeCode, "ce_cueid", 12);
  add(101, kOrvCueEntryTypeCode, nullptr, 0);  // no cue: skipped
  add(7, kOrvCueTypeCode, nullptr, 0);
  add(8, kOrvSubcueHeaderTypeCode, nullptr, 0);
  add(102, kOrvSubcueEntryTypeCode, "se_scid", 33);
  add(9, kOrvCueListTypeCode, nullptr, 0);  // another kind: skipped
  add(-3, kOrvCueTypeCode, nullptr, 0);     // negative: skipped
  ASSERT_EQ(AddDeckEntriesFromMessage(drag, deck, &added, 4800, true, content), 0);
  EXPECT_TRUE(content);
  struct Row {
    uint8_t id;
    const char* name;
    // Kind 9 marks cues and 10 subcues. Skipped objects use up no id, so the four entries sit at 0
    // to 3.
    uint8_t kind;
  } rows[] = {{0, "12", 9}, {1, "7", 9}, {2, "8", 10}, {3, "33", 10}};
  ASSERT_EQ(deck.GetEntries().GetNumItems(), 4u);
  for (const Row& row : rows) {
    EXPECT_EQ(NameOf(deck, row.id), row.name);
    EXPECT_EQ(EntryOf(deck, row.id)->GetKind(), row.kind);
    EXPECT_EQ(EntryOf(deck, row.id)->GetPlayAt(), 4800);
  }

  // The only object refers to no cue. Skipping it leaves nothing to add, and that counts as
  // failure.
  ReelixDeckData other;
  Message lone(kOrvCueEntryTypeCode);
  ASSERT_EQ(lone.AppendInt32("drg_key", 1), 0);
  ASSERT_EQ(lone.AppendMessage("drg_obj", ObtainMessageFromPool(kOrvCueEntryTypeCode)), 0);
  EXPECT_EQ(AddDeckEntriesFromMessage(lone, other, nullptr, 0, true, content), -1);
  EXPECT_EQ(AddDeckEntriesFromMessage(drag, other, nullptr, 0, false, content), -1) << "objects not accepted";
  // The same payload wrapped as a drop: the flag for accepting objects decides whether any deck
  // data comes back.
  const auto mime = PayloadDrop(drag);
  bool probe = false;
  EXPECT_FALSE(CreateDeckDataFromMimeData(mime.get(), false, probe));
  EXPECT_TRUE(CreateDeckDataFromMimeData(mime.get(), true, probe));
}

TEST_F(DeckEntriesFromDropsTest, DeckDataReplacesTheDestinationEvenInsideArchives) {
  ReelixDeckData source;
  ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
  entry->SetFileName("new.wav");
  ASSERT_EQ(source.GetEntries().PutValue(5, entry), 0);
  MessageRef archived = ObtainMessageFromPool(0);
  ASSERT_EQ(source.SaveToMessage(*archived), 0);
  // These two entries must be gone afterwards, and the new one must keep its own id 5 instead of
  // moving to the lowest free id.
  for (uint8_t id : {0, 1}) ASSERT_EQ(deck.GetEntries().PutValue(id, ReelixDeckEntryRef(NewObject<ReelixDeckEntry>())), 0);

  // Objects are not accepted in this call, yet deck data still gets in.
  ASSERT_EQ(AddDeckEntriesFromMessage(*archived, deck, &added, 0, false, content), 0);
  EXPECT_EQ(deck.GetEntries().GetNumItems(), 1u);
  EXPECT_EQ(NameOf(deck, 5), "new.wav");
  EXPECT_EQ(added.GetNumItems(), 1u);
  EXPECT_TRUE(content) << "\"dbow\" is whole data";

  // The same data as a control's value, nested in its archive.
  ReelixDeckData second;
  // Only the what-code changes. The entries must still load, but the content flag must go back to
  // false.
  archived->what = 3;
  ListAddressSet addresses(ControlPointAddress{int16_t(-104), 1, 1});
  ListValueSet values{ControlPointValue(archived)};
  // Pairs the one address with the deck data as its value; the table then goes into the archive's
  // "subval" field, so the data has to be found two layers down.
  MessageRef table = CreateAddressValueMessage(kSubscriberValueTableTypeCode, &addresses, &values);
  ASSERT_TRUE(table);
  Message outer(kSubscriberArchiveTypeCode);
  ASSERT_EQ(outer.AppendMessage("subval", table), 0);
  ASSERT_EQ(AddDeckEntriesFromMessage(outer, second, nullptr, 0, false, content), 0);
  EXPECT_EQ(NameOf(second, 5), "new.wav");
  EXPECT_FALSE(content) << "what-code 3 is not whole data";
}

TEST_F(DeckEntriesFromDropsTest, NestingIsRefusedAtSixtyFourLevels) {
  ReelixDeckData source;
  ASSERT_EQ(source.GetEntries().PutValue(0, ReelixDeckEntryRef(NewObject<ReelixDeckEntry>())), 0);
  // Wraps the deck data in the given number of archives, each pass enclosing the result of the
  // last. It returns a value, so it uses EXPECT: gtest's ASSERT works only in functions returning
  // void.
  auto nest = [&](int levels) {
    MessageRef inner = ObtainMessageFromPool(0);
    EXPECT_EQ(source.SaveToMessage(*inner), 0);
    for (int i = 0; i < levels; ++i) {
      MessageRef outer = ObtainMessageFromPool(kSubscriberArchiveTypeCode);
      EXPECT_EQ(outer->AppendMessage("subval", inner), 0);
      inner = outer;
    }
    return inner;
  };
  ReelixDeckData a, b;
  // 63 wrappers still load and 64 are refused, with nothing added to the deck. The temporary
  // reference keeps the nested Message alive until the call ends.
  EXPECT_EQ(AddDeckEntriesFromMessage(*nest(63), a, nullptr, 0, false, content), 0);
  EXPECT_EQ(AddDeckEntriesFromMessage(*nest(64), b, nullptr, 0, false, content), -1);
  EXPECT_EQ(b.GetEntries().GetNumItems(), 0u);
}

}  // namespace
}  // namespace msgkit
