// CueDocumentTest.cpp — the cue engine's document: put by ID, entry links, timed list, player upkeep, external commands.
#include "zeb9/casl/CueDocument.h"

#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/subsys/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace msgkit::engine;

class CueDocumentTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    ResetCueDocument();
    // Replaces the harness's fake document with the real cue engine, so it has to follow
    // MixerHarness::SetUp, which attaches the fake.
    core_.SetDocument(&GetCueEngineDocument());
  }
  void TearDown() override {
    DestroyCueDocument();
    MixerHarness::TearDown();
  }
  /// A list of `count` entries with IDs 10, 11, ... and cues 100, 101, ...
  CueList* ListOf(int32_t id, int32_t count) {
    CueList* list = CreateCueList(id);
    for (int32_t i = 0; i < count; ++i) {
      CueListEntry* entry = InsertCueListEntry(list, i, 100 + i, 0, 0, 0, 0, false);
      // Fixed IDs let a test name an entry after insertions and removals have changed its index.
      entry->id = 10 + i;
    }
    return list;
  }
  std::vector<int32_t> FollowIndexes(const CueList* list) const {
    std::vector<int32_t> out;
    for (const CueListEntry* e : list->entries) out.push_back(e->followIndex);
    return out;
  }
  std::vector<int32_t> TimedIds(const CueList* list) const {
    std::vector<int32_t> out;
    for (const CueListEntry* e : list->timed) out.push_back(e->id);
    return out;
  }
  engine_test::ScopedLogStorage log_;
};

TEST_F(CueDocumentTest, PutByIdReplacesRemovesAndStoresMinusOneUnderZero) {
  Cue* first = CreateCue(5, 1, 1);
  ASSERT_EQ(FindCue(5), first);
  Cue* second = CreateCue(5, 0, 1);
  EXPECT_EQ(FindCue(5), second);
  // Still one item: the second cue took the place of the first under ID 5.
  EXPECT_EQ(GetCueDocument()->cues.GetNumItems(), 1u);
  Doc_PutCueByID(5, nullptr);
  EXPECT_EQ(FindCue(5), nullptr);
  Cue* zero = CreateCue(-1, 0, 1);
  // ID -1 is filed under 0, so the cue is found there and a search for -1 finds nothing.
  EXPECT_EQ(FindCue(0), zero);
  EXPECT_EQ(FindCue(-1), nullptr);
  DestroyCueDocument();
  Doc_PutCueByID(3, new Cue());
  EXPECT_EQ(engine_test::CountLinesContaining("&eDoc_PutCueByID:  no doc!!!"), 1);
  EXPECT_EQ(CreateCue(4, 0, 1), nullptr);
  EXPECT_EQ(CreateCueList(4), nullptr);
  // One line each from CreateCue and CreateCueList; Doc_PutCueByID words its complaint differently
  // and is counted separately above.
  EXPECT_EQ(engine_test::CountLinesContaining("&eThere is no document."), 2);
  EXPECT_EQ(FindCue(3), nullptr);
}

TEST_F(CueDocumentTest, CreationOperationsCheckTheirKinds) {
  EXPECT_NE(dynamic_cast<ExternalSubcue*>(CreateSubcue(kSubcueExternal, 1, 0, 0, 0)), nullptr);
  // INT32_MIN sets only the top bit, so this shows that a kind with that bit set still selects the
  // mixer parameter subcue.
  EXPECT_NE(dynamic_cast<MixerParameterSubcue*>(CreateSubcue(kSubcueMixerParameter | INT32_MIN, 2, 4, 0, 0)), nullptr);
  EXPECT_EQ(CreateSubcue(26, 3, 0, 0, 0), nullptr);
  EXPECT_EQ(engine_test::CountLinesContaining("&cFailed to create subcue."), 1);
  SyncMapSubcue* sync = CreateSyncMapSubcue(4, 40, 90, 1);
  ASSERT_NE(sync, nullptr);
  EXPECT_EQ(sync->kind, kSubcueSyncMap);
  // The call creates two objects: the subcue, filed under ID 4, and the sync map it holds, with ID
  // 40.
  EXPECT_EQ(sync->syncMap->id, 40);
  EXPECT_EQ(FindSubcue(4), sync);
  std::unique_ptr<ExternalCommand> command = CreateExternalCommand();
  EXPECT_EQ(command->port, 5);
  EXPECT_EQ(command->reserved, -1);
  ASSERT_NE(DefaultExternalSubcue(), nullptr);
  EXPECT_EQ(DefaultExternalSubcue()->id, -1);
}

TEST_F(CueDocumentTest, FollowIndexRelinkingTable) {
  // A `from` of -1 is an insertion at `to`; a `to` of -1 or INT32_MAX is a removal. For the move 1
  // -> 3, n = 3 targets position 1, which is now 3, so n becomes 5; n = 4 targets position 2,
  // which slides down to 1, so n becomes 3.
  struct Row {
    int32_t from, to, before, after;
  };
  // Follow index n targets position n - 2; indexes below 2 never change.
  const Row rows[] = {
      {-1, 2, 5, 6},  {-1, 2, 4, 5}, {-1, 2, 3, 3},  // inserted at 2: targets from 2 on shift up
      {2, -1, 5, 4},  {2, -1, 4, 0},         // removed from 2: later targets down, the removed one none
      {2, -1, 3, 3},                         // an earlier target stays
      {2, INT32_MAX, 4, 3}, {0, INT32_MAX, 2, 1},  // removal by the list: a link to it names the one before
      {1, 3, 4, 3},   {1, 3, 5, 4}, {1, 3, 3, 5}, {1, 3, 6, 6},  // moved forward 1 -> 3
      {3, 1, 3, 4},   {3, 1, 4, 5}, {3, 1, 5, 3}, {3, 1, 6, 6},  // moved backward 3 -> 1
      {-1, 0, 1, 1},  {2, INT32_MAX, 0, 0},  // 0 and 1 are untouched
  };
  // One entry is enough, because relinking works on the numbers alone: a link of 6 names position
  // 4, which this list does not have.
  CueList* list = ListOf(1, 1);
  for (const Row& row : rows) {
    list->entries[0]->followIndex = row.before;
    RelinkFollowIndexes(list, row.from, row.to);
    EXPECT_EQ(list->entries[0]->followIndex, row.after) << row.from << " -> " << row.to << " n=" << row.before;
  }
}

TEST_F(CueDocumentTest, InsertingShiftsFollowIndexesOnlyWhenAsked) {
  CueList* list = ListOf(1, 2);
  list->entries[0]->followIndex = 2;
  list->entries[1]->followIndex = 3;
  (void)InsertCueListEntry(list, 0, 7, 0, 0, 0, 0, true);
  // Both old links move up by one with their targets, and the new entry in front has none.
  EXPECT_EQ(FollowIndexes(list), (std::vector<int32_t>{0, 3, 4}));
  (void)InsertCueListEntry(list, 0, 7, 0, 0, 0, 0, false);
  // Without relinking, 3 and 4 stay as they were although the entries they meant have moved down a
  // place.
  EXPECT_EQ(FollowIndexes(list), (std::vector<int32_t>{0, 0, 3, 4}));
  for (int32_t i = 0; i < list->Count(); ++i) EXPECT_EQ(list->entries[size_t(i)]->index, i);
  // A position past the end appends.
  CueListEntry* last = InsertCueListEntry(list, 99, 8, 0, 0, 0, 0, false);
  // The list holds four entries by now, so position 99 ends up as index 4.
  EXPECT_EQ(last->index, 4);
}

TEST_F(CueDocumentTest, TimedListKeepsEqualTimesInFilingOrder) {
  CueList* list = CreateCueList(1);
  const struct {
    int32_t id, time, kind;
  } entries[] = {{1, 100, 2}, {2, 100, 3}, {3, 50, 0}, {4, 50, 2}, {5, 100, 2}};
  for (const auto& e : entries) InsertCueListEntry(list, list->Count(), 0, e.time, e.kind, 0, 0, false)->id = e.id;
  // Kinds 2 and 3 are timed and kind 0 is not, so entry 3 is left out. Entry 4 leads with time 50;
  // 1, 2 and 5 share time 100 and keep the order they were inserted in.
  EXPECT_EQ(TimedIds(list), (std::vector<int32_t>{4, 1, 2, 5}));
  list->entries[0]->time = 200;
  // Writing the time field does not move the entry in the timed list, so it must be filed again
  // after each change.
  RefileTimedEntry(list, list->entries[0]);
  EXPECT_EQ(TimedIds(list), (std::vector<int32_t>{4, 2, 5, 1}));
  const TriggerEntry* order = nullptr;
  ASSERT_EQ(GetCueEngineDocument().TriggerOrder(1, &order), 4);
  // The trigger order is sorted by time but carries list positions: the earliest trigger is entry
  // 4, which sits at index 3.
  EXPECT_EQ(order[0].index, 3);
  EXPECT_EQ(order[3].time, 200);
}

TEST_F(CueDocumentTest, PlayersFollowInsertionsAndRemovals) {
  CueList* list = ListOf(3, 3);
  MixerCounts counts;
  counts.inputs = 2;
  counts.outputs = 2;
  ASSERT_EQ(Configure(counts, 2), 0);
  for (int32_t p = 0; p < 2; ++p) core_.ResetPlayer(p, PlayerMode::kRunning);  // whatever ran before
  CueListPlayer* player = core_.GetPlayer(0);
  player->cueList = 3;
  player->entryIndex = 2;
  // The key names the entry by ID, not by position, so it still means the same entry after others
  // are inserted before it.
  player->currentEntryKey = EntryKey(3, 11);
  (void)InsertCueListEntry(list, 1, 0, 0, 0, 0, 0, false);
  // Position 1 lies before the go index, so the index moves from 2 to 3 and still names the same
  // entry. The next insertion, at 4, lies behind it and changes nothing.
  EXPECT_EQ(player->entryIndex, 3);
  (void)InsertCueListEntry(list, 4, 0, 0, 0, 0, 0, false);
  EXPECT_EQ(player->entryIndex, 3);
  // Removing the entry played last leaves no current entry; the go index falls.
  RemoveCueListEntry(list, list->WithId(11));
  EXPECT_EQ(player->currentEntryKey, kEntryKeyNone);
  // Entry 11 had moved to index 2, in front of the go index 3, so its removal pulls the go index
  // down by one.
  EXPECT_EQ(player->entryIndex, 2);
  // Into an empty list: the go index starts at 0.
  CueList* other = CreateCueList(4);
  core_.GetPlayer(1)->cueList = 4;
  core_.GetPlayer(1)->entryIndex = 7;
  (void)InsertCueListEntry(other, 0, 0, 0, 0, 0, 0, false);
  // The old value 7 is not shifted to 8 but replaced, since no entry stood at that position.
  EXPECT_EQ(core_.GetPlayer(1)->entryIndex, 0);
  // A new timed entry also clears the current entry.
  player->currentEntryKey = EntryKey(3, 12);
  (void)InsertCueListEntry(list, 0, 0, 10, 2, 0, 0, false);
  EXPECT_EQ(player->currentEntryKey, kEntryKeyNone);
}

TEST_F(CueDocumentTest, RemovingAnEntryRelinksAndRebuildsTheTimedList) {
  CueList* list = ListOf(1, 4);
  list->entries[1]->kind = 2;
  list->entries[3]->kind = 3;
  // The kinds were written straight into the entries, so the timed list has to be rebuilt before
  // it reflects them.
  RebuildTimedList(list);
  list->entries[3]->followIndex = 2;  // -> the first entry
  list->entries[2]->followIndex = 5;  // -> the last
  RemoveCueListEntry(list, list->entries[0]);
  // The links before were 0, 0, 5, 2. Link 5 follows its target from position 3 to 2 and becomes
  // 4. Link 2 named the removed entry and falls to 1, as in the INT32_MAX rows of the relinking
  // table.
  EXPECT_EQ(FollowIndexes(list), (std::vector<int32_t>{0, 4, 1}));
  EXPECT_EQ(TimedIds(list), (std::vector<int32_t>{11, 13}));
  EXPECT_EQ(list->entries[2]->index, 2);
}

TEST_F(CueDocumentTest, PutCueListEntryRefusesAFullList) {
  CueList* list = ListOf(1, 2);
  // The list already holds two entries, so a third argument of 2 is refused with null and a log
  // line, while 3 below is accepted.
  EXPECT_EQ(PutCueListEntry(list, 0, 2, 5, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue list entry already present."), 1);
  CueListEntry* entry = PutCueListEntry(list, 0, 3, 5, 0, 0, 0, 0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->index, 0);
  EXPECT_EQ(entry->enabled, 1);
  // A newly put entry has ID -1, so it cannot be looked up by an ID of its own until one is
  // assigned.
  EXPECT_EQ(entry->id, -1);
}

TEST_F(CueDocumentTest, EntryKeysFindEntriesAcrossLists) {
  (void)ListOf(2, 3);
  EXPECT_EQ(FindCueListEntry(EntryKey(2, 11))->index, 1);
  EXPECT_EQ(FindCueListEntry(EntryKey(2, 19)), nullptr);
  EXPECT_EQ(FindCueListEntry(kEntryKeyNone), nullptr);
  EXPECT_EQ(GetCueEngineDocument().LowestCueListId(), 2);
  EXPECT_EQ(GetCueEngineDocument().EntryIdAt(2, 2), 12);
  // The positions run from 0 to 2; asking one past the end gives the empty key and not an error.
  EXPECT_EQ(GetCueEngineDocument().EntryIdAt(2, 3), kEntryKeyNone);
}

TEST_F(CueDocumentTest, ExternalCommandTypesFillTheirMessage) {
  struct Case {
    int32_t type;
    std::vector<int32_t> message;  // the six short-message words, or the long message
    bool longMessage;
  };
  // Types 9 and 18 differ only in the fifth word, which is the type minus 8 in both: 1 and 0x0A.
  // Type 19 is the one case here that fills the long message; type 20 leaves all six words at
  // zero.
  const Case cases[] = {
      {1, {0x90, 0, 0, 0, 0, 0}, false},
      {2, {0x80, 0, 0, 0, 0, 0}, false},
      {3, {0x90, 0, 0, 0, 0, 0}, false},
      {8, {0xE0, 0, 0, 0, 0, 0}, false},
      {9, {0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7}, false},
      {18, {0xF0, 0x7F, 0x00, 0x06, 0x0A, 0xF7}, false},
      {19, {0xF0, 0x7F, 0x00, 0x06, 0x44, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7}, true},
      {20, {0, 0, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ExternalCommand> command = CreateExternalCommand();
    // Old contents are planted on purpose: a type with a short message has to clear them, and type
    // 19 has to replace them.
    command->longMessage = {1, 2};
    SetExternalCommandType(command.get(), c.type);
    if (c.longMessage) {
      EXPECT_EQ(command->longMessage, c.message) << c.type;
    } else {
      EXPECT_TRUE(command->longMessage.empty()) << c.type;
      EXPECT_EQ(std::vector<int32_t>(command->message, command->message + 6), c.message) << c.type;
    }
  }
}

TEST_F(CueDocumentTest, DuplicateCueCopiesEveryEntryUnderItsKey) {
  Cue* source = CreateCue(1, 1, 0);
  PutCueSubcueEntry(source, 7, 70, 5, 0, 0, 1);
  PutCueSubcueEntry(source, 8, 80, 0, 0, 0, 0);
  PutCueSubcueEntry(source, 9, 90, 0, 0, 0, 1);
  // Key 9 is already taken, so subcue 91 replaces 90 and the cue has three entries, not four.
  PutCueSubcueEntry(source, 9, 91, 0, 0, 0, 1);  // replaces
  Cue* copy = DuplicateCue(source, 2);
  ASSERT_EQ(FindCue(2), copy);
  EXPECT_EQ(copy->keepRunning, 0);
  EXPECT_EQ(copy->enabled, 1);
  ASSERT_EQ(copy->entries.GetNumItems(), 3u);
  // GetValuePointer gives the address of the stored pointer, hence the extra dereference; the key
  // has to be present.
  EXPECT_EQ((*copy->entries.GetValuePointer(7))->delay, 5);
  EXPECT_EQ((*copy->entries.GetValuePointer(8))->enabled, 0);
  EXPECT_EQ((*copy->entries.GetValuePointer(9))->subcue, 91);
  RemoveCueSubcueEntry(copy, 8);
  EXPECT_EQ(copy->entries.GetNumItems(), 2u);
  // The source keeps its three entries, so the copy has an entry table of its own.
  EXPECT_EQ(source->entries.GetNumItems(), 3u);
}

TEST_F(CueDocumentTest, SyncMapPointsRunTheirLoops) {
  SyncMap map;
  SyncMapPoint point;
  // Start and duration are counted in frames at 30 per second, so two loops of 4 s cover the time
  // from 10 s to 18 s.
  point.start = 30 * 10;    // 00:00:10:00
  point.duration = 30 * 4;  // four seconds
  point.loops = 2;
  int32_t loops = -1;
  EXPECT_EQ(SyncMapPointPosition(map, point, 9.0, 0.0, 30, &loops), -1.0);
  EXPECT_DOUBLE_EQ(SyncMapPointPosition(map, point, 11.0, 0.0, 30, &loops), 1.0);
  EXPECT_EQ(loops, 2);
  // 15.5 s is 5.5 s after the start: one full pass of 4 s and 1.5 s into the second, which leaves
  // a loop count of 1.
  EXPECT_DOUBLE_EQ(SyncMapPointPosition(map, point, 15.5, 0.0, 30, &loops), 1.5);
  EXPECT_EQ(loops, 1);
  // The end is exclusive: at exactly 18 s both loops are over and the position is -1, the same
  // answer as before the start.
  EXPECT_EQ(SyncMapPointPosition(map, point, 18.0, 0.0, 30, &loops), -1.0);
  point.loops = 0;  // endless
  // The fourth argument takes one second off: 31 - 1 - 10 = 20 s is five whole passes of 4 s, so
  // the position is 0. Two loops would have ended long before.
  EXPECT_DOUBLE_EQ(SyncMapPointPosition(map, point, 31.0, 1.0, 30, &loops), 0.0);
  EXPECT_EQ(loops, 0);
  point.duration = -1;  // the trajectory's own, unknown here
  EXPECT_EQ(SyncMapPointDuration(point, 30), 0.0);
}

}  // namespace
