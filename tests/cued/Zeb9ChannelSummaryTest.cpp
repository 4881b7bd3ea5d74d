// Zeb9ChannelSummaryTest.cpp — per cue the playback channels of its deck subcues ("c_rlch"), deck marks and file users.
#include "cued/Zeb9CueTestSupport.h"

#include "db/OrvCue.h"
#include "db/OrvSubcueHeader.h"

#include <gtest/gtest.h>

namespace msgkit::test {
namespace {

// Stores deck subcues and cues as project nodes and checks what the session derives from them:
// channel texts, the deck mark in a subcue's header and the table of file users. A subcue's own
// text can be read straight after Store, while a cue's stored summary is read after Pulse. Both
// write a channel as unit * 256 + channel, then a colon and a count, so channel 2 of unit 1 played
// once gives ",258:1".
class ChannelSummaryTest : public Zeb9CueProjectSessionTest {
 protected:
  static MessageRef Saved(const OrvDBObject& object) {
    MessageRef m = ObtainMessageFromPool();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(object.SaveToMessage(*m), 0);
    return m;
  }
  // Deck data on `units` and `decks` with one entry per channel list (kind 0 unless given).
  static MessageRef Deck(std::initializer_list<int16_t> units, std::initializer_list<int16_t> decks,
                         std::initializer_list<std::vector<int16_t>> entries, uint8_t kind = 0) {
    ReelixDeckData deck;
    // Indices are appended in the caller's order, so a test can pass units that are not ascending.
    for (int16_t u : units) EXPECT_EQ(deck.GetUnits().AppendRange(IndexRange(u, u)), 0);
    for (int16_t d : decks) EXPECT_EQ(deck.GetDecks().AppendRange(IndexRange(d, d)), 0);
    uint8_t id = 0;
    for (const std::vector<int16_t>& channels : entries) {
      ReelixDeckEntryRef entry(new ReelixDeckEntry);
      entry->SetKind(kind);
      entry->SetFileName(String("take.wav"));
      for (int16_t c : channels) EXPECT_EQ(entry->GetChannels().AppendItem(c), 0);
      EXPECT_EQ(deck.GetEntries().PutValue(id++, entry), 0);
    }
    MessageRef m = ObtainMessageFromPool(3);
    EXPECT_EQ(deck.SaveToMessage(*m), 0);
    // Set after the save, so the code is 3 whatever the save left there.
    m->what = 3;
    return m;
  }
  void DeckSubcue(int32_t id, const char* name, const char* typeText) {
    OrvSubcueHeader header;
    header.SetSubcueType(3);
    header.SetName(String(name));
    header.SetTypeText(String(typeText));
    Store("subcues/" + std::to_string(id), Saved(header));
  }
  void CueUsing(int32_t cue, std::initializer_list<int32_t> subcues, const char* summary = nullptr) {
    MessageRef m = Saved(OrvCue());
    if (summary != nullptr) EXPECT_EQ(m->AppendString("c_rlch", String(summary)), 0);
    Store("cues/" + std::to_string(cue), m);
    // Entries are numbered from 1, and a subcue listed twice gets two entries: {5, 5} fills
    // cues/1/1 and cues/1/2.
    int32_t n = 0;
    for (int32_t s : subcues) {
      OrvSubcueEntry entry;
      entry.SetSubcueID(s);
      Store("cues/" + std::to_string(cue) + "/" + std::to_string(++n), Saved(entry));
    }
  }
  std::string Summary(int32_t cue) {
    const MessageRef m = Payload("cues/" + std::to_string(cue));
    String text;
    if (!m || m->ReadString("c_rlch", 0, text) != 0) return "<none>";
    return text.Cstr();
  }
  std::string Text(int32_t subcue) {
    const String* text = session_->GetDeckChannelTexts().GetValuePointer(subcue);
    return text != nullptr ? text->Cstr() : "<none>";
  }
  void Batch(uint32_t what) {
    MessageRef m = ObtainMessageFromPool(what);
    ASSERT_EQ(m->AppendString("undotitle", "Edit"), 0);
    Command(m);
  }
};

TEST_F(ChannelSummaryTest, CueSumsTheChannelsOfItsDeckSubcuesWhicheverIsStoredFirst) {
  // Data before the cue uses it, and the cue before the data exists.
  Store("subcues/5/scd", Deck({1}, {0}, {{2, 3}}));
  EXPECT_EQ(Text(5), ",259:1,258:1");  // channels walked from the last
  // Using subcue 5 twice doubles its counts, so 258 and 259 go from 1 to 2.
  CueUsing(1, {5, 5});
  CueUsing(2, {6});
  // Both entries play channel 1 on units 0 and 2, so 0 * 256 + 1 = 1 and 2 * 256 + 1 = 513 are
  // each counted twice.
  Store("subcues/6/scd", Deck({0, 2}, {0}, {{1}, {1}}));
  Pulse();
  EXPECT_EQ(Summary(1), ",258:2,259:2");
  EXPECT_EQ(Text(6), ",513:2,1:2");
  EXPECT_EQ(Summary(2), ",1:2,513:2");
}

TEST_F(ChannelSummaryTest, OnlyPlayingEntryKindsCount) {
  struct Case {
    uint8_t kind;
    bool counts;
  };
  const Case cases[] = {{0, true}, {1, false}, {5, true}, {6, true}, {7, true}, {8, true}, {9, false},
                        {10, false}, {12, true}, {13, true}, {14, false}};
  for (const Case& c : cases) {
    // The cast makes the trace print a number, as a uint8_t would be streamed as a character.
    SCOPED_TRACE(int(c.kind));
    // The same node is overwritten each time, so a kind that does not count must also clear the
    // text left by the kind before it, as 1 does after 0.
    Store("subcues/5/scd", Deck({0}, {0}, {{4}}, c.kind));
    EXPECT_EQ(Text(5), c.counts ? ",4:1" : "<none>");
  }
}

TEST_F(ChannelSummaryTest, SummariesFollowChangesAndRemovals) {
  Store("subcues/5/scd", Deck({1}, {0}, {{2}}));
  CueUsing(1, {5});
  CueUsing(2, {}, ",300:1");  // a stale summary without deck subcues
  CueUsing(3, {});            // none: never written
  Pulse();
  EXPECT_EQ(Summary(1), ",258:1");
  // The stale field is emptied, not removed.
  EXPECT_EQ(Summary(2), "");
  EXPECT_EQ(Summary(3), "<none>");

  Store("subcues/5/scd", Deck({1}, {0}, {{7}}));
  Pulse();
  EXPECT_EQ(Summary(1), ",263:1");

  // A deck subcue no cue uses changes only its own text.
  Store("subcues/9/scd", Deck({0}, {0}, {{1}}));
  Store("subcues/9/scd", Deck({0}, {0}, {{2}}));
  Pulse();
  EXPECT_EQ(Text(9), ",2:1");
  EXPECT_EQ(Summary(1), ",263:1");

  Remove("subcues/5/scd");
  // The text is gone before the pulse; the cue's summary is checked only after it.
  EXPECT_EQ(Text(5), "<none>");
  Pulse();
  EXPECT_EQ(Summary(1), "");
}

TEST_F(ChannelSummaryTest, DeckMarkFollowsTheDecksOnlyInsideABatch) {
  DeckSubcue(5, "Walk-in (1,*)", "Deck (1,*)");
  Store("subcues/5/scd", Deck({0}, {1}, {{1}}));  // outside a batch: left alone
  OrvSubcueHeader header;
  ASSERT_EQ(header.SetFromMessage(*Payload("subcues/5")), 0);
  EXPECT_STREQ(header.GetName().Cstr(), "Walk-in (1,*)");

  Batch(MakeTypeCode("CdIo"));
  Store("subcues/5/scd", Deck({0}, {1, 2}, {{1}}));
  ASSERT_EQ(header.SetFromMessage(*Payload("subcues/5")), 0);
  EXPECT_STREQ(header.GetName().Cstr(), "Walk-in (1,*)");  // stored when the batch closes
  Batch(MakeTypeCode("CdIp"));
  ASSERT_EQ(header.SetFromMessage(*Payload("subcues/5")), 0);
  // The mark is one-based: unit 0 and decks 1 and 2 give "(1,2,3)".
  EXPECT_STREQ(header.GetName().Cstr(), "Walk-in (1,2,3)");
  EXPECT_STREQ(header.GetTypeText().Cstr(), "Deck (1,2,3)");

  // A name without the old mark keeps its text; the type text still follows.
  DeckSubcue(6, "Intro", "Deck (,*)");
  Batch(MakeTypeCode("CdIo"));
  // With no units the part before the comma stays empty, and deck 0 shows as 1.
  Store("subcues/6/scd", Deck({}, {0}, {{1}}));
  Batch(MakeTypeCode("CdIp"));
  ASSERT_EQ(header.SetFromMessage(*Payload("subcues/6")), 0);
  EXPECT_STREQ(header.GetName().Cstr(), "Intro");
  EXPECT_STREQ(header.GetTypeText().Cstr(), "Deck (,1)");
}

TEST_F(ChannelSummaryTest, FileUsersAreKeyedByTheLowestUnit) {
  Store("subcues/5/scd", Deck({3, 1}, {0}, {{1}}));
  Store("subcues/6/scd", Deck({}, {0}, {{1}}));
  ReelixDeckEntry entry;
  // Must be the name that Deck() gives its entries, or the keys below would not match.
  entry.SetFileName(String("take.wav"));
  const Queue<int32_t>* unit1 = session_->GetDeckFileUsers().GetValuePointer(entry.GetCacheKey(1));
  const Queue<int32_t>* unit0 = session_->GetDeckFileUsers().GetValuePointer(entry.GetCacheKey(0));
  ASSERT_NE(unit1, nullptr);
  ASSERT_NE(unit0, nullptr);
  EXPECT_EQ(unit1->GetNumItems(), 1u);
  EXPECT_EQ((*unit1)[0], 5);
  EXPECT_EQ((*unit0)[0], 6);
  Remove("subcues/5/scd");
  // Looked up again because unit1 pointed into the table; with its last user gone the key itself
  // disappears.
  EXPECT_EQ(session_->GetDeckFileUsers().GetValuePointer(entry.GetCacheKey(1)), nullptr);
}

}  // namespace
}  // namespace msgkit::test
