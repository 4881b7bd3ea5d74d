// ReelixDeckDataTest.cpp — playback deck content: 'dbow' archives, entry ids, channel assignment and texts.
#include "db/ReelixDeckData.h"

#include "DBObjectTestSupport.h"
#include "msgkit/message/MessagePeer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// INT64_MAX is an ordinary value to the archive: once set as recall position it is written to
// 'rld_rof', whereas a new deck writes no such field.
constexpr int64_t kDeckNoTime = INT64_MAX;

// Saves the deck and returns the flattened bytes for comparison with Python's. The checks are
// EXPECT because the ASSERT macros return without a value and do not compile in a function that
// returns one.
Bytes DeckBytes(const ReelixDeckData& deck) {
  Message archive;
  EXPECT_EQ(deck.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, kReelixDeckDataTypeCode);
  return FlattenedBytes(archive);
}

// This helper returns void so that ASSERT can be used. A failed ASSERT leaves only the helper, and
// the calling test continues with whatever the deck then holds.
void RestoreDeck(const Bytes& bytes, ReelixDeckData& deck) {
  Message archive;
  ASSERT_EQ(archive.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  ASSERT_EQ(deck.SetFromMessage(archive), 0);
}

// The records are pasted as Python source into a list literal, so several are separated by commas
// and an empty string gives a message without fields.
Bytes PeerDeck(const std::string& records) {
  return PythonBytes("sys.stdout.write(msg('dbow', [" + records + "]).hex())");
}

// Channel texts count from one while the stored numbers count from zero: "1,3" becomes channels 0
// and 2.
ReelixDeckEntryRef NewEntry(uint8_t kind, int32_t mode, const char* channels) {
  ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
  entry->SetKind(kind);
  entry->SetChannelsFromText(channels, mode);
  return entry;
}

std::vector<int16_t> Channels(const ReelixDeckEntryRef& entry) {
  std::vector<int16_t> out;
  for (uint32_t i = 0; i < entry->GetChannels().GetNumItems(); ++i) out.push_back(entry->GetChannels()[i]);
  return out;
}

// Lists ids in the table's own order, without sorting. Several tests rely on this, since the order
// of entries is part of the archive and shows in which sequence channels were assigned.
std::vector<uint8_t> EntryIds(const ReelixDeckData::EntryTable& table) {
  std::vector<uint8_t> out;
  auto it = table.MakeIterator(kHashtableIteratorNoRegister);
  for (const uint8_t* id = it.NextKey(); id != nullptr; id = it.NextKey()) out.push_back(*id);
  return out;
}

// The text counts from one and the set from zero, so "1-4,7" holds the ranges 0 to 3 and 6 to 6.
IndexRangeSet Ranges(const char* oneBasedText) {
  IndexRangeSet set;
  EXPECT_EQ(set.SetFromString(oneBasedText, true), 0);
  return set;
}

TEST(ReelixDeckDataTest, NewDeckSavesOnlyItsRecallAction) {
  ReelixDeckData deck;
  // A new deck starts with action 6, PlayFromTop. An absent field would be read as Play, so even
  // an untouched deck must write this one.
  EXPECT_EQ(DeckBytes(deck), PeerDeck("rec('rld_ra', 'LONG', struct.pack('<i', 6))"));
}

TEST(ReelixDeckDataTest, EmptyArchiveRestoresDefaultsWithPlay) {
  ReelixDeckData deck;
  // The deck gets values that differ from the defaults before the empty archive is read, which
  // shows that missing fields reset old content, the entry table included.
  deck.SetEnabled(false);
  deck.SetOnComplete(3);
  deck.SetUnits(Ranges("1-4"));
  deck.SetDeckKey("k");
  ASSERT_EQ(deck.GetEntries().PutValue(3, NewEntry(0, 0, "1")), 0);
  RestoreDeck(PeerDeck(""), deck);
  EXPECT_TRUE(deck.IsEnabled());
  EXPECT_EQ(deck.GetOnRecall(), kRecallPlay);
  EXPECT_EQ(deck.GetOnComplete(), 0);
  EXPECT_TRUE(deck.GetUnits().IsEmpty());
  EXPECT_TRUE(deck.GetDecks().IsEmpty());
  EXPECT_TRUE(deck.GetEntries().IsEmpty());
  EXPECT_STREQ(deck.GetDeckKey().Cstr(), "");
  EXPECT_EQ(DeckBytes(deck), PeerDeck(""));  // Play is the value an absent field means
}

TEST(ReelixDeckDataTest, ArchiveMatchesPeerFieldByField) {
  // Ranges are packed with the first index in the low 16 bits and the last in the high 16, so "7"
  // becomes 6 | 6 << 16. Each entry carries its own id in a trailing 'rld_id' byte, and entries
  // follow table order, here 5 before 0. The address -3 is stored as the byte 128 - 3 = 125, and
  // its selection as one-based text.
  const Bytes expected = PeerDeck(R"PY(
    rec('rld_enb', 'BOOL', b'\x00'), rec('rld_ra', 'LONG', struct.pack('<i', 4)),
    rec('rld_ca', 'LONG', struct.pack('<i', 5)), rec('rld_off', 'LLNG', struct.pack('<q', -480)),
    rec('rld_rof', 'LLNG', struct.pack('<q', 0x7FFFFFFFFFFFFFFF)), rec('rld_sen', 'BOOL', b'\x01'),
    rec('rld_stm', 'LLNG', struct.pack('<q', 96000)), rec('rld_cdd', 'BOOL', b'\x01'),
    rec('rld_key', 'CSTR', cstr([b'deck A'])),
    rec('rld_uni', 'RAWT', raw([u32(0 | 3 << 16) + u32(6 | 6 << 16)])),
    rec('rld_dek', 'RAWT', raw([u32(1 | 1 << 16)])),
    rec('rld_e', 'MSGG', msgg([msg(0, [rec('rle_fn', 'CSTR', cstr([b'a.wav'])), rec('rld_id', 'BYTE', b'\x05')]),
                               msg(0, [rec('rle_acn', 'BYTE', b'\x06'), rec('rld_id', 'BYTE', b'\x00')])])),
    rec('a_n', 'RAWT', raw([u32(1) + bytes([0x11, 128 - 3])])),
    rec('v', 'CSTR', cstr([b'1-8,12']))
)PY");
  ReelixDeckData deck;
  deck.SetEnabled(false);
  deck.SetOnRecall(4);
  deck.SetOnComplete(5);
  deck.SetPlayOffset(-480);
  deck.SetRecallPosition(kDeckNoTime);
  deck.SetLockedToTimeCode(true);
  deck.SetLockTime(96000);
  deck.SetAnyDeck(true);
  deck.SetDeckKey("deck A");
  deck.SetUnits(Ranges("1-4,7"));
  deck.SetDecks(Ranges("2"));
  // This entry never sets a kind, and its message accordingly has a file name but no 'rle_acn',
  // which the entry of kind 6 does have.
  ReelixDeckEntryRef file(NewObject<ReelixDeckEntry>());
  file->SetFileName("a.wav");
  ASSERT_EQ(deck.GetEntries().PutValue(5, file), 0);
  ASSERT_EQ(deck.GetEntries().PutValue(0, NewEntry(6, 0, "")), 0);
  IndexRangeSetRef selected(NewObject<IndexRangeSet>());
  ASSERT_EQ(selected->SetFromString("1-8,12", true), 0);
  ASSERT_EQ(deck.GetSelectionTable().PutValue(ControlPointAddress(-3), selected), 0);
  EXPECT_EQ(DeckBytes(deck), expected);

  ReelixDeckData read;
  // Reading into a fresh deck and saving again must give the same bytes, so nothing in the archive
  // is lost or reordered on the way through.
  RestoreDeck(expected, read);
  EXPECT_EQ(DeckBytes(read), expected);
  EXPECT_EQ(read.GetRecallPosition(), kDeckNoTime);
  EXPECT_EQ(EntryIds(read.GetEntries()), (std::vector<uint8_t>{5, 0}));
  ASSERT_EQ(read.GetSelectionTable().GetNumItems(), 1u);
  // GetFirstValue gives a pointer to a reference, hence the two dereferences. The sets are
  // compared by content, since the restored one is a separate object.
  EXPECT_TRUE(*(*read.GetSelectionTable().GetFirstValue()) == *selected);
}

TEST(ReelixDeckDataTest, LaterEntryWithSameIdReplacesInPlaceAndEntriesWithoutIdDrop) {
  ReelixDeckData deck;
  // Id 2 occurs twice: "second" takes over the value but keeps the place of "first", so the ids
  // read 2, 7 and not 7, 2. An id only counts as a BYTE field, so the entry with a LONG id of 9 is
  // dropped just like the one without an id.
  RestoreDeck(PeerDeck(R"PY(
    rec('rld_e', 'MSGG', msgg([
        msg(0, [rec('rle_fn', 'CSTR', cstr([b'first'])), rec('rld_id', 'BYTE', b'\x02')]),
        msg(0, [rec('rle_fn', 'CSTR', cstr([b'other'])), rec('rld_id', 'BYTE', b'\x07')]),
        msg(0, [rec('rle_fn', 'CSTR', cstr([b'no id']))]),
        msg(0, [rec('rle_fn', 'CSTR', cstr([b'second'])), rec('rld_id', 'BYTE', b'\x02')]),
        msg(0, [rec('rle_fn', 'CSTR', cstr([b'wide id'])), rec('rld_id', 'LONG', struct.pack('<i', 9))])]))
)PY"),
              deck);
  EXPECT_EQ(EntryIds(deck.GetEntries()), (std::vector<uint8_t>{2, 7}));
  EXPECT_STREQ((*deck.GetEntries().GetValuePointer(2))->GetFileName().Cstr(), "second");
}

TEST(ReelixDeckDataTest, MalformedUnitRangesLeaveSetEmpty) {
  ReelixDeckData deck;
  // Five bytes are not a whole number of four-byte ranges. The complete first range, 1 to 2, is
  // not salvaged and the set stays empty. The restore itself still succeeds and goes on to the
  // next field, where 2 to 3 is shown as "3-4".
  RestoreDeck(PeerDeck("rec('rld_uni', 'RAWT', raw([b'\\x01\\x00\\x02\\x00\\x09'])), "
                       "rec('rld_dek', 'RAWT', raw([u32(2 | 3 << 16)]))"),
              deck);
  EXPECT_TRUE(deck.GetUnits().IsEmpty());
  EXPECT_STREQ(deck.GetDecks().ToString(true, true).Cstr(), "3-4");
}

TEST(ReelixDeckDataTest, HandsOutFreeIdsUntilAllAreTaken) {
  ReelixDeckData deck;
  ASSERT_EQ(deck.GetEntries().PutValue(0, NewEntry(0, 0, "")), 0);
  ASSERT_EQ(deck.GetEntries().PutValue(2, NewEntry(0, 0, "")), 0);
  // With 0 and 2 taken, the gap at 1 is handed out before any higher id.
  EXPECT_EQ(deck.GetFirstFreeEntryID(), 1);
  ReelixDeckData::EntryTable incoming;
  ReelixDeckEntryRef a = NewEntry(5, 0, "");
  ReelixDeckEntryRef b = NewEntry(6, 0, "");
  ASSERT_EQ(incoming.PutValue(40, a), 0);
  ASSERT_EQ(incoming.PutValue(41, b), 0);
  // The incoming keys 40 and 41 are not kept. The entries move to the lowest free ids in turn,
  // first 1, then 3, because 2 is occupied.
  ASSERT_EQ(deck.AddEntriesWithNewIDs(incoming), 0);
  EXPECT_TRUE(*deck.GetEntries().GetValuePointer(1) == a);  // the same entry, not a copy
  EXPECT_TRUE(*deck.GetEntries().GetValuePointer(3) == b);

  // PutValue replaces an entry whose id is already in use, so after the loop the table holds each
  // id from 0 to the maximum exactly once. The count of 127 below means that the highest id handed
  // out is 126.
  for (uint32_t id = 0; id <= kMaxReelixEntryID; ++id) {
    ASSERT_EQ(deck.GetEntries().PutValue(uint8_t(id), NewEntry(0, 0, "")), 0);
  }
  EXPECT_EQ(deck.GetFirstFreeEntryID(), kNoFreeEntryID);
  ReelixDeckData::EntryTable one;
  ASSERT_EQ(one.PutValue(0, NewEntry(0, 0, "")), 0);
  // A full deck refuses the new entry with -1 and keeps its 127 entries.
  EXPECT_EQ(deck.AddEntriesWithNewIDs(one), -1);
  EXPECT_EQ(deck.GetEntries().GetNumItems(), 127u);
}

TEST(ReelixDeckDataTest, FindsFreeChannels) {
  ReelixDeckData deck;
  // One-based "1,3" occupies channels 0 and 2, the gaps that the rows below work around.
  ASSERT_EQ(deck.GetEntries().PutValue(0, NewEntry(0, 1, "1,3")), 0);
  ASSERT_EQ(deck.GetEntries().PutValue(1, NewEntry(0, 1, "0")), 0);  // unassigned
  struct Row {
    const char* name;
    int32_t count, first;
    bool allowUsed;
    std::vector<int16_t> channels;
  };
  // With 0 and 2 used, three channels from 0 are 1, 3 and 4. The search ends at 511, so asking for
  // three from 510 gives just two. A first channel of -9 is treated as 0, which is in use, so that
  // result starts at 1.
  const Row rows[] = {
      {"PassesOverUsed", 3, 0, false, {1, 3, 4}},
      {"UsedAllowed", 3, 0, true, {0, 1, 2}},
      {"StopsBelow512", 3, 510, false, {510, 511}},
      {"NegativeFirstIsZero", 2, -9, false, {1, 3}},
      {"NoneWanted", 0, 0, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<int16_t> out;
    // The 77 must be gone afterwards: the method replaces the content of the queue and does not
    // append to it.
    ASSERT_EQ(out.AppendItem(77), 0);
    // The return value is 0 in every row, even when fewer channels were found than wanted. A
    // caller that needs the full count has to check the size of the queue.
    ASSERT_EQ(deck.GetFreeChannels(row.count, row.first, row.allowUsed, out), 0);
    std::vector<int16_t> got;
    for (uint32_t i = 0; i < out.GetNumItems(); ++i) got.push_back(out[i]);
    EXPECT_EQ(got, row.channels);
  }
}

TEST(ReelixDeckDataTest, ReassignsChannelsInThreePasses) {
  ReelixDeckData deck;
  auto& entries = deck.GetEntries();
  ASSERT_EQ(entries.PutValue(0, NewEntry(0, kChannelCountFixed, "1-2")), 0);         // settled: stays
  ASSERT_EQ(entries.PutValue(1, NewEntry(0, kChannelCountOpen, "6")), 0);            // 2 tracks
  ASSERT_EQ(entries.PutValue(2, NewEntry(5, kChannelCountOpen, "")), 0);             // sine, no count
  ASSERT_EQ(entries.PutValue(3, NewEntry(0, kChannelCountFromFirst, "11-12")), 0);   // 3 tracks from 11
  ASSERT_EQ(entries.PutValue(4, NewEntry(1, kChannelCountOpen, "8")), 0);            // records: no output
  ASSERT_EQ(entries.PutValue(5, NewEntry(0, kChannelCountFromFirst, "1")), 0);       // keeps a used first
  ASSERT_EQ(entries.PutValue(6, NewEntry(0, kChannelCountFromFirst, "")), 0);        // no first to keep
  // The table maps entry ids to track counts. Entry 2 has no count on purpose, and entry 4 has one
  // that must not matter because it records.
  ReelixDeckData::TrackCountTable counts;
  ASSERT_EQ(counts.PutValue(1, 2), 0);
  ASSERT_EQ(counts.PutValue(3, 3), 0);
  ASSERT_EQ(counts.PutValue(5, 1), 0);
  ASSERT_EQ(counts.PutValue(6, 2), 0);
  ASSERT_EQ(counts.PutValue(4, 2), 0);

  // Entry 0 holds channels 0 and 1 throughout. Entry 3 keeps its first channel 10 and grows to 10,
  // 11, 12. Entry 5 keeps channel 0 although entry 0 uses it, and entry 6, with no first channel,
  // takes the free 2 and 3. Entry 1 gives up its old channel 5 and gets 4 and 5, the lowest free
  // pair. Entry 2 ends with 6.
  ASSERT_EQ(deck.ReassignChannels(counts), 0);
  // Mode-2 entries first (3, 5, 6), then those with a track count (1), then one channel
  // for each remaining entry that produces output (2) and none for the recorder (4).
  EXPECT_EQ(EntryIds(entries), (std::vector<uint8_t>{0, 3, 5, 6, 1, 2, 4}));
  // The rows are indexed by entry id, not by the table order checked above.
  const std::vector<std::vector<int16_t>> expected = {{0, 1}, {4, 5}, {6}, {10, 11, 12}, {}, {0}, {2, 3}};
  for (uint8_t id = 0; id < 7; ++id) {
    SCOPED_TRACE(int(id));
    const ReelixDeckEntryRef& entry = *entries.GetValuePointer(id);
    EXPECT_EQ(Channels(entry), expected[id]);
    // Every entry ends in the fixed mode, including the recorder without channels.
    EXPECT_EQ(entry->GetChannelCountMode(), kChannelCountFixed);
  }
}

TEST(ReelixDeckDataTest, AssignChannelsLeavesEntriesTheFilterRefuses) {
  ReelixDeckData deck;
  ReelixDeckData::EntryTable source;
  ASSERT_EQ(source.PutValue(1, NewEntry(0, kChannelCountOpen, "")), 0);
  ASSERT_EQ(source.PutValue(2, NewEntry(0, kChannelCountFromFirst, "")), 0);
  ASSERT_EQ(source.PutValue(3, NewEntry(7, kChannelCountOpen, "")), 0);
  ReelixDeckData::TrackCountTable counts;
  ASSERT_EQ(counts.PutValue(1, 600), 0);  // more than the deck has
  ASSERT_EQ(counts.PutValue(2, 1), 0);
  // Only entry 1 passes, having both the wanted mode and a track count. Accepted entries move from
  // the source into the deck, and the 600 wanted channels are cut to the 512 that exist.
  ASSERT_EQ(deck.AssignChannels(source, counts, false, kChannelCountOpen), 0);
  EXPECT_EQ(EntryIds(source), (std::vector<uint8_t>{2, 3}));  // 2: other mode; 3: no count
  EXPECT_EQ(EntryIds(deck.GetEntries()), (std::vector<uint8_t>{1}));
  EXPECT_EQ((*deck.GetEntries().GetValuePointer(1))->GetChannels().GetNumItems(), 512u);
  // With true the filter is lifted: entry 2 is taken despite its mode and entry 3 despite its
  // missing count.
  ASSERT_EQ(deck.AssignChannels(source, counts, true, kChannelCountOpen), 0);
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_TRUE(Channels(*deck.GetEntries().GetValuePointer(3)).empty());  // every channel taken
}

TEST(ReelixDeckDataTest, SwapsChannelsBetweenUnits) {
  ReelixDeckData deck;
  deck.SetUnits(Ranges("2"));  // unit 1
  ASSERT_EQ(deck.GetEntries().PutValue(0, NewEntry(0, 1, "1,2")), 0);
  ASSERT_EQ(deck.GetEntries().PutValue(1, NewEntry(0, 1, "2-3")), 0);
  // Both refusals return -1 and leave the deck as it was. The first names units outside the deck's
  // set, the second a valid unit but channels that no entry uses.
  EXPECT_EQ(deck.SwapUnitChannels(4, 0, 5, 1), -1);  // neither unit addressed
  EXPECT_EQ(deck.SwapUnitChannels(1, 7, 2, 8), -1);  // no entry uses either channel
  EXPECT_STREQ(deck.GetUnits().ToString(true, true).Cstr(), "2");

  // Channels 0 and 1 trade places in every entry: {0, 1} becomes {1, 0} and {1, 2} becomes {0, 2}.
  // The position within an entry is kept and the list is not sorted again.
  ASSERT_EQ(deck.SwapUnitChannels(1, 0, 2, 1), 0);
  EXPECT_EQ(Channels(*deck.GetEntries().GetValuePointer(0)), (std::vector<int16_t>{1, 0}));
  EXPECT_EQ(Channels(*deck.GetEntries().GetValuePointer(1)), (std::vector<int16_t>{0, 2}));
  EXPECT_STREQ(deck.GetUnits().ToString(true, true).Cstr(), "3");  // unit 1 became unit 2

  // When the deck already addresses both units, exchanging them changes nothing in the set. The
  // second swap also undoes the first, so entry 0 is back at {0, 1}.
  deck.SetUnits(Ranges("2-3"));  // both units: only the channels move
  ASSERT_EQ(deck.SwapUnitChannels(1, 0, 2, 1), 0);
  EXPECT_EQ(Channels(*deck.GetEntries().GetValuePointer(0)), (std::vector<int16_t>{0, 1}));
  EXPECT_STREQ(deck.GetUnits().ToString(true, true).Cstr(), "2-3");
}

TEST(ReelixDeckDataTest, TextsNameActionsAndEntries) {
  ReelixDeckData deck;
  // FindText returning 0 means that the text starts with these words. Whatever follows is left
  // open here.
  EXPECT_EQ(deck.ToString(0).FindText("DeckEnabled=1 OnRecall=PlayFromTop OnComplete=Stop"), 0);
  // An offset of 48000 is printed as one second, so offsets count 48000 steps per second.
  deck.SetPlayOffset(48000);
  deck.SetDecks(Ranges("1-2"));
  deck.SetOnComplete(4);
  ReelixDeckEntryRef entry = NewEntry(5, 1, "3");
  ASSERT_EQ(deck.GetEntries().PutValue(9, entry), 0);
  EXPECT_EQ(deck.ToString(1), String(" DeckEnabled=1 OnRecall=PlayFromTop OnComplete=??? DeckPlayOffset=00:00:01.00000 "
                                     "Units=[*] Decks=[1-2]\n 9. ") +
                                  entry->ToString(0) + "\n");

  // Actions 0 to 7 have names. The value 8 and the separately tested -1 lie just outside on either
  // side and must give the placeholder.
  const char* recall[] = {"Continue", "Stop", "Play", "PlayNow", "Record", "RecordNow", "PlayFromTop",
                          "RecordFromTop", "???"};
  for (int32_t i = 0; i < 9; ++i) EXPECT_STREQ(GetRecallActionName(i), recall[i]);
  EXPECT_STREQ(GetRecallActionName(-1), "???");
  // The numbering has a hole: 4 has no name although 5 does, so a simple upper bound check would
  // not be enough.
  const char* complete[] = {"Stop", "Pause", "Clear Deck", "Disable Deck", "???", "Reset Deck", "???"};
  for (int32_t i = 0; i < 7; ++i) EXPECT_STREQ(GetCompleteActionName(i), complete[i]);
}

TEST(ReelixDeckDataTest, PrintsSummaryAndEntries) {
  ReelixDeckData deck;
  deck.SetPlayOffset(-5);
  deck.SetUnits(Ranges("1-2"));
  ReelixDeckEntryRef entry = NewEntry(6, 1, "1");
  ASSERT_EQ(deck.GetEntries().PutValue(3, entry), 0);
  ::testing::internal::CaptureStdout();
  // Print shows actions and offsets as plain numbers, OnRecall=6 and -5, where ToString gives
  // names and a time.
  deck.Print();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  const std::string expected = ": Enabled=1 DynamicDeck=0 OnRecall=6 OnComplete=0 DeckPlayOffset=-5 1 entries "
                               "Units=[1-2] Decks=[*]\n Entry 3: [" + std::string(entry->ToString(0).Cstr()) + "]\n";
  EXPECT_EQ(printed.rfind("ReelixDeckData ", 0), 0u);
  ASSERT_NE(printed.find(": "), std::string::npos);
  // Only the class name at the start and the text from the first ": " on are compared. What stands
  // between them may vary.
  EXPECT_EQ(printed.substr(printed.find(": ")), expected);
}

TEST(ReelixDeckDataTest, SuggestsFirstEntryDisplayName) {
  ReelixDeckData deck;
  EXPECT_STREQ(deck.GetSuggestedName().Cstr(), "");
  // Table order decides, not the id. Entry 4 comes first but has no file to take a name from, so
  // entry 1 supplies it. Entry 0 has the lowest id but was put in last and does not win. The
  // directory is left out of the suggested name.
  ASSERT_EQ(deck.GetEntries().PutValue(4, NewEntry(0, 0, "")), 0);  // playback without a file
  ReelixDeckEntryRef file = NewEntry(0, 0, "");
  file->SetFileName("/show/intro.wav");
  ASSERT_EQ(deck.GetEntries().PutValue(1, file), 0);
  ASSERT_EQ(deck.GetEntries().PutValue(0, NewEntry(6, 0, "")), 0);
  EXPECT_STREQ(deck.GetSuggestedName().Cstr(), "intro.wav");
}

TEST(ReelixDeckDataTest, CopySharesEntriesAndSelections) {
  ReelixDeckData deck;
  deck.SetOnRecall(1);
  deck.SetUnits(Ranges("3"));
  ReelixDeckEntryRef entry = NewEntry(0, 0, "1");
  ASSERT_EQ(deck.GetEntries().PutValue(8, entry), 0);
  IndexRangeSetRef selected(NewObject<IndexRangeSet>());
  ASSERT_EQ(deck.GetSelectionTable().PutValue(ControlPointAddress(-2), selected), 0);
  ReelixDeckData copy;
  // The copy has its own tables, but they refer to the same entry and selection objects. Changing
  // an entry through one deck therefore shows in the other as well.
  copy.CopyFrom(deck);
  EXPECT_EQ(copy.GetOnRecall(), 1);
  EXPECT_TRUE(copy.GetUnits() == deck.GetUnits());
  EXPECT_TRUE(*copy.GetEntries().GetValuePointer(8) == entry);
  EXPECT_TRUE(*copy.GetSelectionTable().GetFirstValue() == selected);
  EXPECT_EQ(DeckBytes(copy), DeckBytes(deck));
}

// Deck content a peer can observe: its archive, with each entry's archive and the
// selections compared through their texts.
void ExpectSameDeck(const ReelixDeckData& a, const ReelixDeckData& b) {
  EXPECT_EQ(a.IsEnabled(), b.IsEnabled());
  EXPECT_EQ(a.GetOnRecall(), b.GetOnRecall());
  EXPECT_EQ(a.GetOnComplete(), b.GetOnComplete());
  EXPECT_EQ(a.GetPlayOffset(), b.GetPlayOffset());
  EXPECT_EQ(a.GetRecallPosition(), b.GetRecallPosition());
  EXPECT_EQ(a.IsLockedToTimeCode(), b.IsLockedToTimeCode());
  EXPECT_EQ(a.GetLockTime(), b.GetLockTime());
  EXPECT_EQ(a.IsAnyDeck(), b.IsAnyDeck());
  EXPECT_TRUE(a.GetDeckKey() == b.GetDeckKey());
  EXPECT_TRUE(a.GetUnits() == b.GetUnits());
  EXPECT_TRUE(a.GetDecks() == b.GetDecks());
  // This compares the order of the ids too, not just which ones are present.
  EXPECT_EQ(EntryIds(a.GetEntries()), EntryIds(b.GetEntries()));
  auto it = a.GetEntries().MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* id;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    const ReelixDeckEntryRef* other = b.GetEntries().GetValuePointer(*id);
    // Ends the helper when an id is missing, since the next line dereferences the pointer.
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(**entry == **other);
  }
  // The qualified call picks the text of the base class, which covers the selections, instead of
  // the deck's own ToString.
  EXPECT_STREQ(a.AutoSelectState::ToString().Cstr(), b.AutoSelectState::ToString().Cstr());
  EXPECT_EQ(a.GetSelectionTable().GetNumItems(), b.GetSelectionTable().GetNumItems());
}

TEST(ReelixDeckDataTest, RandomDecksSurviveMessageBytes) {
  dbtest::RandomFields random(0x64626f77);
  // Fills a set with up to three ascending ranges. The lambda returns nothing, so ASSERT can be
  // used inside it.
  auto randomRanges = [&random](IndexRangeSet& set) {
    set.Clear();
    for (int32_t i = random.Int(0, 3), first = 0; i > 0; --i) {
      first += random.Int(0, 100);
      const int32_t last = first + random.Int(0, 50);
      ASSERT_EQ(set.AppendRange(IndexRange(int16_t(first), int16_t(last))), 0);
      // The gap of two keeps ranges from overlapping or touching: after 10 to 20 the next one
      // starts at 22 or later. The largest possible end is 454, well within int16_t.
      first = last + 2;
    }
  };
  for (int32_t round = 0; round < dbtest::kRoundTripCount; ++round) {
    SCOPED_TRACE(round);
    ReelixDeckData deck;
    deck.SetEnabled(random.Bool());
    // Half of the draws use Play, the action that leaves no field, so both the written and the
    // omitted form are covered. The draws with 0 below add a plain value to the random ones in the
    // same way.
    deck.SetOnRecall(random.Bool() ? kRecallPlay : int32_t(random.Uint()));
    deck.SetOnComplete(random.Bool() ? 0 : int32_t(random.Uint()));
    deck.SetPlayOffset(random.Bool() ? 0 : int64_t(random.Uint64()));
    deck.SetRecallPosition(random.Bool() ? kDeckNoTime : int64_t(random.Uint64()));
    deck.SetLockedToTimeCode(random.Bool());
    deck.SetLockTime(random.Bool() ? 0 : int64_t(random.Uint64()));
    deck.SetAnyDeck(random.Bool());
    deck.SetDeckKey(random.Text());
    randomRanges(deck.GetUnits());
    randomRanges(deck.GetDecks());
    for (int32_t i = random.Int(0, 4); i > 0; --i) {
      ReelixDeckEntryRef entry = NewEntry(uint8_t(random.Int(0, 13)), random.Int(0, 2), "");
      entry->SetFileName(random.Text());
      entry->SetPlayAt(int64_t(random.Uint64()));
      // The value -1 is included so that unassigned channels have to survive as well.
      for (int32_t c = random.Int(0, 4); c > 0; --c) ASSERT_EQ(entry->AddChannel(int16_t(random.Int(-1, 511))), 0);
      // A repeated id replaces the earlier entry, so a deck may end up with fewer entries than
      // were drawn. Ids run up to 255, beyond the 126 that the deck hands out itself, because any
      // byte must survive the archive.
      ASSERT_EQ(deck.GetEntries().PutValue(uint8_t(random.Int(0, 255)), entry), 0);
    }
    for (int32_t i = random.Int(0, 3); i > 0; --i) {
      IndexRangeSetRef set(NewObject<IndexRangeSet>());
      // A set holding only the None() range is tried besides sets of ordinary ranges and sets left
      // empty.
      if (random.Int(0, 4) == 0) {
        ASSERT_EQ(set->AppendRange(IndexRange::None()), 0);
      } else {
        randomRanges(*set);
      }
      // The first component is always negative, the second either negative or 0. Keys can repeat,
      // in which case the later set replaces the earlier one.
      const ControlPointAddress key(int16_t(-random.Int(1, 40)), random.Bool() ? int16_t(-random.Int(1, 40)) : 0);
      ASSERT_EQ(deck.GetSelectionTable().PutValue(key, set), 0);
    }

    ReelixDeckData read;
    // The restored deck is a new object, so each value compared next comes from the bytes or from
    // a default.
    RestoreDeck(DeckBytes(deck), read);
    ExpectSameDeck(read, deck);
  }
}

}  // namespace
}  // namespace msgkit
