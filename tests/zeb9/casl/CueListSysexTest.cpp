// CueListSysexTest.cpp — class 17 cue-list commands: entries, extras, players and their notices, with their faults.
#include "zeb9/casl/CueListSysex.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/MSCReception.h"
#include "zeb9/subsys/SV4TestSupport.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace cue_list_sysex_test {

using namespace msgkit::engine;
using namespace msgkit::engine::cuelist_cmd;
using engine_test::Bytes;
using engine_test::Cat;
using msgkit::EngineAddress;
using msgkit::IndexRange;

// Encodes a number as two 7-bit bytes, low part first, because bytes inside a SysEx message must
// stay below 0x80. 300 becomes {0x2C, 0x02}, as 2 * 128 + 44 = 300. Bits above the 14th are
// dropped, so the largest value that survives is 0x3FFF, which these commands use for "none".
Bytes W(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }
// The same low-first packing over four bytes, used for trigger times. 5000 becomes {8, 39, 0, 0},
// since 39 * 128 + 8 = 5000.
Bytes W28(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 21) & 0x7F)}; }
// A full 32-bit value needs a fifth byte: W28 carries bits 0 to 27 and the last byte holds the
// remaining four, so it is at most 15.
Bytes W32(uint32_t v) { return Cat({W28(v), {uint8_t((v >> 28) & 0x7F)}}); }

// One notice as decoded by Record. The two numbers depend on the command: for steps and gos they
// are the list and an index, for a select with notice the first is the list the player left.
struct Notice {
  uint8_t command;
  int32_t a, b;
  // Lets whole notices, and vectors of them, be compared in a single EXPECT_EQ.
  bool operator==(const Notice&) const = default;
};

// Tests drive the engine by sending framed commands, then read lists and players directly rather
// than through replies. Notices come back through Record. The cue document is reached through free
// functions and so is not owned by the fixture, which is why TearDown destroys it explicitly.
class CueListSysexTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    // After this, players 0, 1 and 2 exist. The tests use 9 as the number of a missing player.
    ASSERT_EQ(ConfigureWithDocument(2, 2, 3, true), 0);
    // This device number comes back as the sixth byte of each notice that Record checks, and it is
    // the port that the cycle figures answer to further down.
    core_.SetOwnDevice(0x22);
    core_.SetNoticeOutput(&Record, this);
  }
  void TearDown() override {
    // Detached first, because Record casts its target back to this fixture and must not be called
    // once the fixture is being taken apart.
    core_.SetNoticeOutput(nullptr, nullptr);
    core_.SetOwnDevice(0);
    DestroyCueDocument();
    MixerHarness::TearDown();
  }
  // Checks the frame of a notice before storing its content: six fixed header bytes, the command,
  // two 14-bit numbers, a checksum byte and the closing 0xF7.
  static void Record(void* target, const MIDISysEx& m) {
    auto* self = static_cast<CueListSysexTest*>(target);
    const Bytes bytes(m.Data(), m.Data() + m.Length());
    // The fixed offsets below rely on this length. A failed ASSERT returns from this callback
    // alone, so the notice is then not stored and the test itself runs on.
    ASSERT_EQ(bytes.size(), 13u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0xF0, 0x1F, 0x7E, 0x11, 0x3E, 0x22}));
    EXPECT_EQ(bytes[12], 0xF7);
    uint8_t sum = 0;
    // Sums from the byte after 0xF0 up to and including the checksum at index 11. The checksum is
    // chosen so that the low seven bits of that sum are zero.
    for (size_t i = 1; i < 12; ++i) sum = uint8_t(sum + bytes[i]);
    EXPECT_EQ(sum & 0x7F, 0) << "checksum";
    // Shifts bind tighter than the OR, so bytes 0x7F 0x7F decode to 127 + 127 * 128 = 0x3FFF.
    self->notices_.push_back({bytes[6], bytes[7] | bytes[8] << 7, bytes[9] | bytes[10] << 7});
  }
  // Returns the engine's result code. The codes these tests expect are 0 for success, 10 no
  // document, 11 no such subcue, 12 no such entry in a cue, 13 no such cue, 14 no such list, 15 no
  // such list entry, 20 list not created and 24 no such player. Success can also mean that nothing
  // was changed, with just a log line to tell.
  int32_t Send(uint8_t command, const Bytes& payload) {
    MIDISysEx sysex;
    casl_test::FillSysex(&sysex, engine_test::Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, command}, payload})));
    return CaslSysex(nullptr, nullptr, &sysex);
  }
  /// Command 3: an entry for `cue` at `position` (wait 0) with the link and trigger kind.
  int32_t Insert(int32_t list, int32_t cue, int32_t position, int32_t link = 0, uint8_t kind = 0,
                 uint32_t trigger = 0) {
    // The link is sent as the target's index plus 2, so 2 means index 0 and 3 means index 1. The
    // trigger comes before the wait, link and kind on the wire, unlike in this helper's parameter
    // order.
    return Send(kInsertEntry, Cat({W(list), W(cue), W(position), W28(trigger), W(0), W(link), {kind}}));
  }
  /// List `id` with entries for cues 100, 101, ... ; entry ids 10, 11, ... set through command 106.
  void MakeList(int32_t id, int32_t count) {
    // Creating a list that already exists starts it over, which the tests that resend a list
    // depend on. The ASSERTs in this helper leave the helper, not the calling test.
    ASSERT_EQ(Send(kCreateList, W(id)), 0);
    for (int32_t i = 0; i < count; ++i) {
      // Two steps are needed for each entry: command 106 files it by id among the list's extras,
      // and the 'i' operation then moves it into the list at position i.
      ASSERT_EQ(PutById(id, 10 + i, 100 + i), 0);
      ASSERT_EQ(Send(kExtrasOperation, Cat({W(id), W(10 + i), {'i'}, W(i)})), 0);
    }
  }
  int32_t PutById(int32_t list, int32_t entry, int32_t cue, uint32_t trigger = 0, uint8_t kind = 0,
                  uint32_t waitMs = 0) {
    // The 0x3FFF in the middle is stored as the entry's followKey, and the final 1 as its enabled
    // flag. The wait travels in milliseconds here, whereas kSetWait and kInsertOnce take tenths of
    // a second.
    return Send(kPutEntryById, Cat({W(list), W(entry), W(cue), W28(trigger), W(0x3FFF), W32(waitMs), {kind, 1}}));
  }
  // Entry ids in list order. The result of FindCueList is used directly, so the list must exist;
  // the same holds for the two helpers below.
  std::vector<int32_t> Ids(int32_t list) const {
    std::vector<int32_t> ids;
    for (const CueListEntry* e : FindCueList(list)->entries) ids.push_back(e->id);
    return ids;
  }
  std::vector<int32_t> Cues(int32_t list) const {
    std::vector<int32_t> cues;
    for (const CueListEntry* e : FindCueList(list)->entries) cues.push_back(e->cue);
    return cues;
  }
  // Ids from the list's second ordering, which holds the entries of kinds 2 and 3 sorted by
  // trigger time. Kinds 0 and 1 are absent from it.
  std::vector<int32_t> Timed(int32_t list) const {
    std::vector<int32_t> ids;
    for (const CueListEntry* e : FindCueList(list)->timed) ids.push_back(e->id);
    return ids;
  }
  // Gives a live reference, so tests can also set a player's fields to reach a state without
  // sending commands. "None" is -1 in cueList but 0x3FFF in entryId and standbyId.
  CueListPlayer& Player(int32_t p) { return *core_.GetPlayer(p); }

  // Keeps growing until a test clears it, so a test that checks the size after one command clears
  // it first.
  std::vector<Notice> notices_;
  engine_test::ScopedLogStorage log_;
};

// Player commands that reach an empty engine before its first project is confirmed wait
// for it and then run in order; past the bound they are refused with a log line.
TEST_F(CueListSysexTest, PlayerCommandsBeforeTheFirstProjectWaitForIt) {
  ResetPlayerCommandHold();
  // Taken from player 2, which receives nothing but the refused go. Its index serves as the
  // reference for "has not played".
  const int32_t idle = Player(2).currentIndex;
  ASSERT_EQ(Send(kSelect, Cat({W(5), {0}})), 0);
  ASSERT_EQ(Send(kGo, {0}), 0);
  ASSERT_EQ(Send(kNext, {0}), 0);
  ASSERT_EQ(Send(kGo, {0}), 0);
  // Four commands are already waiting, so these twelve fill the hold to sixteen. They address
  // player 1 and so do not disturb what is checked on player 0.
  for (int i = 4; i < 16; ++i) ASSERT_EQ(Send(kTop, {1}), 0);
  ASSERT_EQ(engine_test::CountLinesContaining("refused"), 0);
  // The refused command still answers 0. Refusal shows in the log line and in player 2 staying
  // idle, not in the result.
  ASSERT_EQ(Send(kGo, {2}), 0);  // the 17th
  EXPECT_EQ(engine_test::CountLinesContaining("Player command go refused: too many commands"), 1);
  MakeList(5, 3);  // the project arrives
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(Player(0).currentIndex, idle) << "nothing runs before the project is confirmed";
  // Runs the sixteen held commands in order. On player 0 the select puts it at index 0, the go
  // plays 0 and moves on to 1, next moves to 2, and the second go plays 2.
  RunHeldPlayerCommands();
  EXPECT_EQ(Player(0).cueList, 5);
  EXPECT_EQ(Player(0).currentIndex, 2) << "go played entry 0, next skipped entry 1, go played entry 2";
  EXPECT_EQ(Player(2).currentIndex, idle) << "the refused go";
  // Confirmed once, an empty document takes commands at once again.
  DestroyCueDocument();
  ResetCueDocument();
  // A held command would have answered 0, as above, so a non-zero result shows that this go was
  // tried at once and failed.
  EXPECT_NE(Send(kGo, {0}), 0);
}

// A configuration that comes before the project (as after a restart: the cue server
// delivers the project seconds after the mixer daemon configures the frame) finds no
// list; once the project is confirmed player 0 takes its lowest list, unless a list (or
// none) was picked for it meanwhile.
TEST_F(CueListSysexTest, PlayersConfiguredBeforeTheProjectTakeItsFirstListOnceConfirmed) {
  core_.SetDocument(&GetCueEngineDocument());
  struct Row {
    const char* name;
    // The marker is -2 because -1 is already what a player without a list reports, and 0x3FFF is a
    // real pick meaning none.
    int32_t picked;  // list picked for player 0 after the lists came; -2 none picked
    int32_t expected;
  };
  const Row rows[] = {
      {"NothingPicked", -2, 5},
      {"AListPicked", 7, 7},
      {"NonePicked", 0x3FFF, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetPlayerCommandHold();
    // Configuring again for each row puts the players back to having no list, which the next line
    // confirms before any list arrives.
    ASSERT_EQ(ConfigureWithDocument(2, 2, 3, true), 0);
    ASSERT_EQ(Player(0).cueList, -1) << "no list yet";
    // List 7 is created before list 5, so expecting 5 shows that the lowest id is taken and not
    // the first one created.
    MakeList(7, 2);
    MakeList(5, 3);
    if (row.picked != -2) ASSERT_EQ(Send(kSelect, Cat({W(uint32_t(row.picked)), {0}})), 0);
    RunHeldPlayerCommands();  // the cue server's signature check matched
    EXPECT_EQ(Player(0).cueList, row.expected);
    EXPECT_EQ(Player(1).cueList, -1) << "only player 0 takes a list by itself";
    if (row.expected == 5) {
      ASSERT_EQ(Send(kGo, {0}), 0);
      EXPECT_EQ(Player(0).currentIndex, 0) << "the first go plays the first entry";
    }
  }
}

TEST_F(CueListSysexTest, InsertShiftsLaterLinksAndMovesPlayersOnTheList) {
  ASSERT_EQ(Send(kCreateList, W(5)), 0);
  ASSERT_EQ(Insert(5, 100, 0), 0);
  // Player byte 127 addresses all players, which puts 1 and 2 on the list before their positions
  // are set by hand.
  ASSERT_EQ(Send(kSelect, Cat({W(5), {127}})), 0);
  EXPECT_EQ(Player(1).entryIndex, 0);
  ASSERT_EQ(Insert(5, 101, 1, /*link to index 0*/ 2), 0);
  // Kind 2 with trigger 900 also enters the trigger order, so the insert below has something to be
  // sorted against.
  ASSERT_EQ(Insert(5, 102, 2, /*link to index 1*/ 3, 2, 900), 0);
  Player(1).entryIndex = 1;
  Player(2).entryIndex = 2;
  // Entry 101 moves from index 1 to 2 and 102 from 2 to 3. The link of 102 therefore goes from 3
  // to 4, while the link of 101 names index 0, which lies before the insert, and stays 2.
  ASSERT_EQ(Insert(5, 103, 1, 0, 3, 300), 0);  // before the player's entry and the link's target
  EXPECT_EQ(Cues(5), (std::vector<int32_t>{100, 103, 101, 102}));
  const CueList* list = FindCueList(5);
  EXPECT_EQ(list->At(2)->followIndex, 2) << "a link to index 0 stays";
  EXPECT_EQ(list->At(3)->followIndex, 4) << "a link to index 1 follows its entry to 2";
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list->At(i)->index, i);
  // Command 3 carries no entry id, so an entry made this way has -1 and cannot be reached by the
  // commands that look up by id.
  EXPECT_EQ(list->At(1)->id, -1);
  // Only players beyond the insert position shift. This one keeps index 1 and so now stands on the
  // new entry for cue 103 instead of on 101.
  EXPECT_EQ(Player(1).entryIndex, 1) << "at the position: stays";
  EXPECT_EQ(Player(2).entryIndex, 3) << "after the position: moves with its entry";
  ASSERT_EQ(list->timed.size(), 2u);
  // Sorted by trigger, 300 before 900, which here happens to match the list order as well.
  EXPECT_EQ(list->timed[0]->cue, 103);
  EXPECT_EQ(list->timed[1]->cue, 102);
  EXPECT_EQ(Insert(5, 0x3FFF, 0), 0);
  EXPECT_EQ(FindCueList(5)->At(0)->cue, -1) << "0x3FFF names no cue";
}

TEST_F(CueListSysexTest, InsertOnceTakesTheExpectedCount) {
  ASSERT_EQ(Send(kCreateList, W(5)), 0);
  // The fourth number is the entry count the list should have after the insert. The first send
  // takes the list from 0 to 1. The repeat finds 1 already there, answers 0, logs, and adds
  // nothing, so a resent message does no harm.
  const Bytes once = Cat({W(5), W(100), W(0), W(1), W28(0), W(20), W(0), {0}});
  EXPECT_EQ(Send(kInsertOnce, once), 0);
  EXPECT_EQ(Send(kInsertOnce, once), 0);
  EXPECT_EQ(FindCueList(5)->Count(), 1);
  // The stored delay is in ticks, not tenths. 2 s gives 187 and 1 s gives 93 elsewhere, which fits
  // 93.75 ticks a second with the fraction cut off.
  EXPECT_EQ(FindCueList(5)->At(0)->followDelay, 187) << "20 tenths";
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue list entry already present. (zeb9/casl/caslsx2:"), 1);
  // Now the list holds one entry and two are expected, so this one is inserted at position 1.
  EXPECT_EQ(Send(kInsertOnce, Cat({W(5), W(101), W(1), W(2), W28(0), W(0), W(0), {0}})), 0);
  EXPECT_EQ(Cues(5), (std::vector<int32_t>{100, 101}));
}

TEST_F(CueListSysexTest, EntrySettersChangeOneFieldAndTheTriggerOrder) {
  MakeList(5, 3);
  ASSERT_EQ(Send(kSetKind, Cat({W(5), W(10), {2}})), 0);
  ASSERT_EQ(Send(kSetKind, Cat({W(5), W(11), {3}})), 0);
  // Both triggers are still 0 here, so the order shown is that of a tie.
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{10, 11}));
  // Entry 10 now triggers at 5000 against 0 for entry 11, so it must move behind it although its
  // place in the list is unchanged.
  ASSERT_EQ(Send(kSetTrigger, Cat({W(5), W(10), W28(5000)})), 0);
  EXPECT_EQ(FindCueList(5)->WithId(10)->time, 5000);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{11, 10})) << "re-sorted by trigger";
  ASSERT_EQ(Send(kSetKind, Cat({W(5), W(11), {1}})), 0);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{10})) << "kind 1 leaves the trigger order";
  // Going from kind 1 back to kind 3 must put the entry into the trigger order again, with its
  // trigger of 5000 kept.
  ASSERT_EQ(Send(kSetKind, Cat({W(5), W(10), {3}})), 0);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{10}));

  struct Case {
    uint8_t command;
    uint32_t value;
    // A pointer to member lets one loop check a different field of the same entry in each row.
    int32_t CueListEntry::*field;
    int32_t expected;
  };
  // The cue is set to 777 before 0x3FFF is sent, so the final -1 has to come from that last
  // command. The wait of 10 tenths is one second, 93 ticks.
  const Case cases[] = {
      {kSetLink, 4, &CueListEntry::followIndex, 4},
      {kSetWait, 10, &CueListEntry::followDelay, 93},
      {kSetCue, 777, &CueListEntry::cue, 777},
      {kSetCue, 0x3FFF, &CueListEntry::cue, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.command, Cat({W(5), W(12), W(c.value)})), 0);
    EXPECT_EQ(FindCueList(5)->WithId(12)->*c.field, c.expected) << int(c.command);
  }
  EXPECT_EQ(FindCueList(5)->WithId(11)->cue, 101) << "other entries keep their fields";
}

TEST_F(CueListSysexTest, DeleteAndMoveEntries) {
  MakeList(5, 4);
  FindCueList(5)->At(3)->followIndex = 2;  // links to entry 10
  // The target position counts after the entry is taken out: removing index 0 leaves 11, 12, 13,
  // and inserting at 2 gives 11, 12, 10, 13. The link to entry 10 becomes 2 + 2 = 4.
  ASSERT_EQ(Send(kMoveEntry, Cat({W(5), W(0), W(2)})), 0);
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{11, 12, 10, 13}));
  EXPECT_EQ(FindCueList(5)->WithId(13)->followIndex, 4) << "the link follows its entry";
  // This command names entries by index, so 9 is out of range in a list of four. Deletion below
  // names them by id.
  EXPECT_EQ(Send(kMoveEntry, Cat({W(5), W(9), W(0)})), 15);
  ASSERT_EQ(Send(kDeleteEntry, Cat({W(5), W(12)})), 0);
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{11, 10, 13}));
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 0u) << "deleted, not kept";
  EXPECT_EQ(Send(kDeleteEntry, Cat({W(5), W(12)})), 15);
  EXPECT_EQ(Send(kDeleteList, W(5)), 0);
  EXPECT_EQ(FindCueList(5), nullptr);
  EXPECT_EQ(Send(kDeleteList, W(5)), 0) << "a missing list is no fault";
}

TEST_F(CueListSysexTest, PlayersStepThroughTheListWithNotices) {
  MakeList(5, 4);
  ASSERT_EQ(Send(kSelect, Cat({W(5), {0}})), 0);
  EXPECT_EQ(Player(0).entryId, 10);
  EXPECT_TRUE(notices_.empty()) << "36 sends no notice";
  struct Step {
    uint8_t command;
    Bytes payload;
    int32_t index;
    Notice notice;
  };
  // The rows run in order on one player, each starting where the one before left it. Steps report
  // the index they arrive at, while go reports the index it played: it plays 0, moves on to 1 and
  // sends 0.
  const Step steps[] = {
      {kNext, {0}, 1, {kNext, 5, 1}},
      {kNext, {0}, 2, {kNext, 5, 2}},
      {kNext, {0}, 3, {kNext, 5, 3}},
      {kNext, {0}, 3, {kNext, 5, 3}},  // the last entry: stays, still told
      {kPrevious, {0}, 2, {kPrevious, 5, 2}},
      {kTop, {0}, 0, {kTop, 5, 0}},
      {kPrevious, {0}, 0, {kPrevious, 5, 0}},
      {kGo, {0}, 1, {kGo, 5, 0}},
  };
  for (const Step& s : steps) {
    notices_.clear();
    EXPECT_EQ(Send(s.command, s.payload), 0);
    EXPECT_EQ(Player(0).entryIndex, s.index) << int(s.command);
    ASSERT_EQ(notices_.size(), 1u) << int(s.command);
    EXPECT_EQ(notices_[0], s.notice) << int(s.command);
  }
  // A go moves the index forward but leaves no entry id on the player, unlike select and move.
  EXPECT_EQ(Player(0).entryId, 0x3FFF) << "after a go";
  EXPECT_EQ(Player(0).currentIndex, 0) << "the go played index 0";

  Player(0).entryIndex = 3;
  // The move is sent offset by 0x2000, since a 14-bit field has no sign: 0x2000 - 3 means three
  // back, so 3 becomes 0.
  EXPECT_EQ(Send(kMoveStandby, Cat({W(0x2000 - 3), {0}})), 0);
  EXPECT_EQ(Player(0).entryIndex, 0);
  EXPECT_EQ(Player(0).entryId, 10);
  EXPECT_EQ(Send(kMoveStandby, W(0x2000 + 2)), 0) << "player byte absent: player 0";
  EXPECT_EQ(Player(0).entryIndex, 2);
  // 2 + 9 would be 11, past the last index of 3. The move is cut to the end and still answers 0.
  EXPECT_EQ(Send(kMoveStandby, W(0x2000 + 9)), 0);
  EXPECT_EQ(Player(0).entryIndex, 3) << "clamped to the last";
  EXPECT_EQ(Send(kMoveStandby, Cat({W(0x2000 - 9), {0}})), 0);
  EXPECT_EQ(Player(0).entryIndex, 0) << "clamped to the first";
}

TEST_F(CueListSysexTest, PlayerBytesNameOneSeveralOrAllPlayers) {
  MakeList(5, 4);
  ASSERT_EQ(Send(kSelect, Cat({W(5), {127}})), 0);
  for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(Player(p).cueList, 5);
  // A list of player bytes addresses just those players, so player 1 has to stay at 0.
  EXPECT_EQ(Send(kNext, {0, 2}), 0);
  EXPECT_EQ(Player(0).entryIndex, 1);
  EXPECT_EQ(Player(1).entryIndex, 0);
  EXPECT_EQ(Player(2).entryIndex, 1);
  EXPECT_EQ(Send(kNext, {127}), 0);
  EXPECT_EQ(Player(0).entryIndex, 2);
  EXPECT_EQ(Player(1).entryIndex, 1);
  // Before this the players stand at 2, 1 and 2. Moving players 1 and 2 forward by one gives 2, 2
  // and 3.
  EXPECT_EQ(Send(kMoveStandby, Cat({W(0x2000 + 1), {1, 2}})), 0);
  EXPECT_EQ(Player(0).entryIndex, 2);
  EXPECT_EQ(Player(1).entryIndex, 2);
  EXPECT_EQ(Player(2).entryIndex, 3);
  EXPECT_EQ(Send(kNext, {9}), 24);
  EXPECT_EQ(Send(kSelect, Cat({W(5), {9}})), 24);
  // Written straight into the player, because selecting a list that does not exist would be
  // refused.
  Player(2).cueList = 77;
  EXPECT_EQ(Send(kNext, {2}), 14) << "a player on a missing list";
}

TEST_F(CueListSysexTest, SelectWithNoticeKeepsAPlayerAlreadyOnTheList) {
  MakeList(5, 2);
  MakeList(6, 3);
  ASSERT_EQ(Send(kSelectWithNotice, Cat({W(5), {1}})), 0);
  ASSERT_EQ(notices_.size(), 1u);
  // The first number in this notice is the list being left, not the one chosen.
  EXPECT_EQ(notices_[0], (Notice{kSelectWithNotice, 0x3FFF, 0})) << "no list before";
  // Both fields are set to values that a real selection would reset, so finding them unchanged
  // proves that selecting the same list did nothing.
  Player(1).entryIndex = 1;
  Player(1).standbyId = 11;
  ASSERT_EQ(Send(kSelectWithNotice, Cat({W(5), {1}})), 0);
  EXPECT_EQ(Player(1).entryIndex, 1) << "the same list changes nothing";
  EXPECT_EQ(Player(1).standbyId, 11);
  ASSERT_EQ(Send(kSelectWithNotice, Cat({W(6), {1}})), 0);
  EXPECT_EQ(notices_.back(), (Notice{kSelectWithNotice, 5, 0}));
  EXPECT_EQ(Player(1).entryIndex, 0);
  EXPECT_EQ(Player(1).entryId, 10);
  EXPECT_EQ(Player(1).standbyId, 0x3FFF);
  EXPECT_EQ(Player(1).currentCue, 100);
  notices_.clear();
  // The notice goes out before the list is looked up, so one is sent even though the command fails
  // with 14 and the player remains on list 6.
  EXPECT_EQ(Send(kSelectWithNotice, Cat({W(9), {1}})), 14);
  EXPECT_EQ(notices_.size(), 1u) << "the notice goes first";
  EXPECT_EQ(Player(1).cueList, 6);
  EXPECT_EQ(Send(kSelect, Cat({W(0x3FFF), {1}})), 0);
  EXPECT_EQ(Player(1).cueList, -1) << "0x3FFF selects none";
}

// A list sent again (alone, or after a new document, as when the hub comes back) keeps
// each player on it at the entry it was on, found by id wherever that entry went.
TEST_F(CueListSysexTest, AListSentAgainKeepsItsPlayersAtTheirEntries) {
  struct Row {
    const char* name;
    bool newDocument;
    std::vector<int32_t> resent;  // entry ids in list order; entry n plays cue 90 + n
    int32_t index0;               // player 0 was on entry 12, player 1 on entry 11
    int32_t index1;
  };
  // Expected indexes follow the ids, not the old positions. With entry 14 put in front, entry 12
  // is found at 3 and entry 11 at 2. With 11 removed, 12 moves up to 1.
  const Row rows[] = {
      {"unchanged", false, {10, 11, 12, 13}, 2, 1},
      {"after a new document", true, {10, 11, 12, 13}, 2, 1},
      {"an entry added before", false, {14, 10, 11, 12, 13}, 3, 2},
      {"entry 11 removed", false, {10, 12, 13}, 1, -1},  // player 1's entry is gone
  };
  int32_t listId = 5;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh list id for each row keeps the entries and players of one row from affecting the
    // next.
    ++listId;
    MakeList(listId, 4);
    ASSERT_EQ(Send(kSelect, Cat({W(listId), {127}})), 0);
    ASSERT_EQ(Send(kNext, {0}), 0);
    ASSERT_EQ(Send(kNext, {0}), 0);
    // Going once is enough for player 1: it plays entry 10 and then stands on entry 11. Player 0
    // reached entry 12 with two steps and has played nothing.
    ASSERT_EQ(Send(kGo, {1}), 0);
    ASSERT_EQ(Player(0).entryIndex, 2);
    ASSERT_EQ(Player(1).entryIndex, 1);
    if (row.newDocument) ASSERT_EQ(Send(0x00, {}), 0);
    ASSERT_EQ(Send(kCreateList, W(listId)), 0);
    for (size_t i = 0; i < row.resent.size(); ++i) {
      // Cue 90 + n gives the same cues as MakeList, where entry 10 + i plays cue 100 + i, so a
      // resent entry is the same as before.
      ASSERT_EQ(PutById(listId, row.resent[i], 90 + row.resent[i]), 0);
      ASSERT_EQ(Send(kExtrasOperation, Cat({W(listId), W(row.resent[i]), {'i'}, W(uint32_t(i))})), 0);
    }
    EXPECT_EQ(Player(0).cueList, listId);
    EXPECT_EQ(Player(0).entryIndex, row.index0);
    EXPECT_EQ(Player(0).entryId, 12);
    if (row.index1 >= 0) EXPECT_EQ(Player(1).entryIndex, row.index1);
    ASSERT_EQ(Send(kGo, {0}), 0);
    EXPECT_EQ(Player(0).currentIndex, row.index0) << "the next go plays the entry the player was on";
  }
}

// The edits of a cue list reach the engine as entries taken out ('r') and inserted ('i')
// by id; a player on deck keeps its entry through a move (taken out and inserted again),
// and the next entry goes on deck when its entry is deleted.
TEST_F(CueListSysexTest, EditsDuringTheShowLeaveThePlayerOnDeckAtItsEntry) {
  struct Edit {
    char operation;
    int32_t id;
    int32_t position;
  };
  struct Row {
    const char* name;
    std::vector<Edit> edits;
    std::vector<int32_t> order;  // entry ids afterwards
    int32_t onDeck;              // entry id on deck afterwards
  };
  // Entries 10, 11, 12, 13; entry 11 is on deck.
  const Row rows[] = {
      {"ItsEntryMovedDown", {{'r', 11, 0}, {'i', 11, 3}}, {10, 12, 13, 11}, 11},
      {"ItsEntryMovedUp", {{'r', 11, 0}, {'i', 11, 0}}, {11, 10, 12, 13}, 11},
      {"AnotherEntryMovedAcross", {{'r', 13, 0}, {'i', 13, 0}}, {13, 10, 11, 12}, 11},
      {"ItsEntryDeleted", {{'r', 11, 0}}, {10, 12, 13}, 12},
      {"ItsEntryDeletedThenANewOneWithItsId", {{'r', 11, 0}, {'i', 14, 3}, {'i', 11, 4}}, {10, 12, 13, 14, 11}, 12},
      {"TheListEmptiedAndFilledAgain",
       {{'c', 0, 0}, {'i', 10, 0}, {'i', 11, 1}, {'i', 12, 2}, {'i', 13, 3}},
       {10, 11, 12, 13},
       11},
      {"AnEntryAddedBefore", {{'i', 14, 0}}, {14, 10, 11, 12, 13}, 11},
  };
  int32_t listId = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ++listId;
    MakeList(listId, 4);
    // Filing entry 14 beforehand gives it cue 104. The 'i' operation makes an entry for an unknown
    // id by itself, but has no cue to give it.
    ASSERT_EQ(PutById(listId, 14, 104), 0);  // an entry of the list's extras, inserted by some rows
    ASSERT_EQ(Send(kSelect, Cat({W(listId), {0}})), 0);
    ASSERT_EQ(Send(kGo, {0}), 0);  // entry 10 played, entry 11 on deck
    for (const Edit& edit : row.edits) {
      ASSERT_EQ(Send(kExtrasOperation, Cat({W(listId), W(uint32_t(edit.id)), {uint8_t(edit.operation)},
                                            W(uint32_t(edit.position))})),
                0);
    }
    ASSERT_EQ(Ids(listId), row.order);
    EXPECT_EQ(Player(0).cueList, listId);
    // The reference packs the list into the upper bits and the entry id into the lower sixteen:
    // list 21 with entry 11 is 21 * 65536 + 11 = 1376267.
    EXPECT_EQ(GetCurrentEntryRef(0), listId << 16 | row.onDeck);
  }
}

// A player whose last entry played stands past the end; the list sent again (alone, or
// in the project the cue server resends when the hub comes back) leaves it there, so the
// next go does not start the show again from the top.
TEST_F(CueListSysexTest, APlayerPastTheEndStaysThereWhenItsListIsSentAgain) {
  for (const bool newDocument : {false, true}) {
    SCOPED_TRACE(newDocument ? "after a new document" : "the list alone");
    // Separate list ids make both passes start from a list that no player has played yet.
    const int32_t listId = newDocument ? 8 : 7;
    MakeList(listId, 3);
    ASSERT_EQ(Send(kSelect, Cat({W(listId), {0}})), 0);
    // Three gos on three entries play indexes 0, 1 and 2 and leave the player past the end, with
    // nothing on deck.
    for (int go = 0; go < 3; ++go) ASSERT_EQ(Send(kGo, {0}), 0);
    ASSERT_EQ(Player(0).currentIndex, 2);
    if (newDocument) ASSERT_EQ(Send(0x00, {}), 0);
    ASSERT_EQ(Send(kCreateList, W(listId)), 0);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(PutById(listId, 10 + i, 100 + i), 0);
      ASSERT_EQ(Send(kExtrasOperation, Cat({W(listId), W(10 + i), {'i'}, W(uint32_t(i))})), 0);
    }
    EXPECT_EQ(GetCurrentEntryRef(0), 0x3FFF) << "nothing on deck";
    notices_.clear();
    ASSERT_EQ(Send(kGo, {0}), 0);
    EXPECT_TRUE(notices_.empty()) << "the go played nothing";
    EXPECT_EQ(Player(0).currentIndex, 2);
    // Past the end counts as one step beyond the last entry, so a single step back lands on index
    // 2 and not on 1.
    ASSERT_EQ(Send(kPrevious, {0}), 0);
    EXPECT_EQ(Player(0).entryIndex, 2) << "previous brings back the last entry";
  }
}

TEST_F(CueListSysexTest, OldFormStepsLogMismatchesAndGoOn) {
  MakeList(5, 4);
  MakeList(6, 2);
  ASSERT_EQ(Send(kSelect, Cat({W(6), {0}})), 0);
  // The old form also carries the list and index that the sender believes the player is at. Player
  // 0 is on list 6 at index 0 but the message says list 5, index 1. Both differences are logged,
  // then the message wins: the player is put on list 5 and steps from 1 to 2.
  EXPECT_EQ(Send(kOldNext, Cat({W(5), W(1), {0}})), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("Cuelist id was mismatched. 5 6"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("Entry id was mismatched. 1 0"), 1);
  EXPECT_EQ(Player(0).cueList, 5);
  EXPECT_EQ(Player(0).entryIndex, 2) << "moved from the payload's index";
  // The notice uses the newer command number, so listeners see the same kNext whichever form was
  // sent.
  EXPECT_EQ(notices_.back(), (Notice{kNext, 5, 2}));
  EXPECT_EQ(Send(kOldPrevious, Cat({W(5), W(2)})), 0) << "no player byte: player 0";
  EXPECT_EQ(Player(0).entryIndex, 1);
  EXPECT_EQ(engine_test::CountLinesContaining("mismatched"), 2) << "a matching step logs nothing";
  // Unlike the old steps, the old go names its entry by id: 13 is the last entry, at index 3.
  EXPECT_EQ(Send(kOldGo, Cat({W(5), W(13), {0}})), 0);
  EXPECT_EQ(Player(0).currentIndex, 3) << "entry 13 played";
  EXPECT_EQ(Send(kOldNext, Cat({W(8), W(0), {0}})), 14);
}

TEST_F(CueListSysexTest, PlayAndCheckCommandsLookUpListEntryAndPlayer) {
  MakeList(5, 2);
  ASSERT_EQ(Send(kSelect, Cat({W(5), {0}})), 0);
  struct Case {
    uint8_t command;
    Bytes payload;
    int32_t result;
  };
  // Playing entry 11 succeeds although its cue is missing from the document, while releasing it
  // reports 13. The standby check gives 15 because no standby has been set yet, and player 2 gives
  // 14 because it is on no list.
  const Case cases[] = {
      {kPlayEntry, Cat({W(5), W(11), {1}}), 0},
      {kPlayEntry, Cat({W(5), W(19), {1}}), 15},
      {kPlayEntry, Cat({W(7), W(11), {1}}), 14},
      {kPlayEntry, Cat({W(5), W(11), {9}}), 24},
      {kReleaseEntry, Cat({W(5), W(11), {1}}), 13},  // cue 101 is not in the document
      {kCheckStandby, {0}, 15},
      {kCheckCurrent, {0}, 0},
      {kCheckCurrent, {2}, 14},
      {kCheckCurrent, {9}, 24},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.command, c.payload), c.result) << int(c.command);
  EXPECT_EQ(Player(1).lastEntryKey, EntryKey(5, 11)) << "29 played entry 11 on player 1";
  Player(0).standbyId = 11;
  EXPECT_EQ(Send(kCheckStandby, {}), 0);
  EXPECT_EQ(Send(kClearStandby, {}), 0);
  EXPECT_EQ(Player(0).standbyId, 0x3FFF);
  // The first byte is the new setting and the rest name players, so this turns recall off for
  // player 2 alone.
  EXPECT_EQ(Send(kTimeCodeRecall, {0, 2}), 0);
  EXPECT_FALSE(Player(2).timeCodeRecall);
  EXPECT_TRUE(Player(0).timeCodeRecall);
  EXPECT_EQ(Send(kTimeCodeRecall, {0}), 0);
  // Without player bytes this command applies to every player, whereas kMoveStandby and
  // kClearStandby fall back to player 0.
  EXPECT_FALSE(Player(0).timeCodeRecall) << "absent player byte: all";
}

TEST_F(CueListSysexTest, ExtrasKeepEntriesTakenOutUnlessMarked) {
  ASSERT_EQ(Send(kCreateList, W(5)), 0);
  ASSERT_EQ(PutById(5, 10, 100), 0);
  EXPECT_EQ(FindCueList(5)->Count(), 0) << "106 files a new entry in the extras";
  ASSERT_NE(FindCueList(5)->extras, nullptr);
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 1u);
  ASSERT_EQ(Send(kExtrasOperation, Cat({W(5), W(10), {'i'}, W(0)})), 0);
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{10}));
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 0u);
  // The entry is in the list already, so a second insert adds nothing. It answers 0 and leaves a
  // log line.
  EXPECT_EQ(Send(kExtrasOperation, Cat({W(5), W(10), {'i'}, W(0)})), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue List Entry already present."), 1);
  ASSERT_EQ(Send(kExtrasOperation, Cat({W(5), W(20), {'i'}, W(0)})), 0) << "an unknown id is made";
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{20, 10}));

  ASSERT_EQ(Send(kSelect, Cat({W(5), {0}})), 0);
  // Puts the player on entry 10, the second of {20, 10}, so the removal of entry 20 before it must
  // shift the index down to 0.
  Player(0).entryIndex = 1;
  // No position is sent, since 'r' does not need one. An 'i' without its position is rejected as
  // too short.
  ASSERT_EQ(Send(kExtrasOperation, Cat({W(5), W(20), {'r'}})), 0);
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{10}));
  EXPECT_EQ(Player(0).entryIndex, 0);
  EXPECT_EQ(Player(0).entryId, 10) << "players name the entry at their index";
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 1u) << "kept for a later insert";

  // Entry 10 is in the list, so this only marks it. The deletion happens when 'r' takes it out,
  // instead of the usual move to the extras.
  ASSERT_EQ(Send(kMarkForDeletion, Cat({W(5), W(10)})), 0);
  ASSERT_EQ(Send(kExtrasOperation, Cat({W(5), W(10), {'r'}})), 0);
  EXPECT_EQ(FindCueList(5)->Count(), 0);
  // The one extra left is entry 20 from the earlier removal.
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 1u) << "the marked entry was deleted";
  EXPECT_EQ(Player(0).entryId, 0x3FFF);
  EXPECT_EQ(Send(kExtrasOperation, Cat({W(5), W(10), {'r'}})), 0) << "missing: logged only";
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue Entry 10 not found."), 1);

  // Entry 20 sits in the extras, so no later removal has to be awaited and it is deleted right
  // here. That is why repeating the command finds nothing and gives 15.
  ASSERT_EQ(Send(kMarkForDeletion, Cat({W(5), W(20)})), 0);
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 0u) << "107 deletes an extra";
  EXPECT_EQ(Send(kMarkForDeletion, Cat({W(5), W(20)})), 15);
}

TEST_F(CueListSysexTest, ClearKeepsEveryEntryAndAnOlderExtraIsReplaced) {
  MakeList(5, 3);
  ASSERT_EQ(PutById(5, 30, 300), 0);  // in the extras
  CueListEntry* inList = FindCueList(5)->WithId(11);
  // An entry in the list whose id is also in the extras: taking it out replaces the extra.
  inList->id = 30;
  // The id field is sent as 0 because 'c' works on the whole list. Entries 10, 30 and 12 go to the
  // extras, where 30 meets the one filed earlier, so the count is 3 and not 4.
  ASSERT_EQ(Send(kExtrasOperation, Cat({W(5), W(0), {'c'}})), 0);
  EXPECT_EQ(FindCueList(5)->Count(), 0);
  EXPECT_EQ(FindCueList(5)->extras->GetNumItems(), 3u);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCueList 5:  entry 30 was already in extras table!?"), 1);
  // The table stores pointers to entries, hence the extra dereference. Cue 101 shows that the
  // entry from the list took the place of the older one with cue 300.
  EXPECT_EQ((*FindCueList(5)->extras->GetValuePointer(30))->cue, 101);
}

TEST_F(CueListSysexTest, PutByIdUpdatesInPlaceAndResortsOnlyForANewTrigger) {
  MakeList(5, 3);
  // For an id that is already in the list, command 106 changes the entry where it stands rather
  // than filing a new one in the extras.
  ASSERT_EQ(PutById(5, 10, 100, 900, 2, 1000), 0);
  ASSERT_EQ(PutById(5, 11, 101, 300, 2), 0);
  CueListEntry* entry = FindCueList(5)->WithId(10);
  EXPECT_EQ(entry->followDelay, 93) << "1000 ms";
  EXPECT_EQ(entry->followKey, 0x3FFF);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{11, 10}));
  // A trigger of 100 now comes before the 300 of entry 11, so the trigger order flips while the
  // list order stays.
  ASSERT_EQ(PutById(5, 10, 100, 100, 2), 0);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{10, 11}));
  // Kind 0 takes the entry out of the trigger order even though its trigger is unchanged.
  ASSERT_EQ(PutById(5, 10, 100, 100, 0), 0);
  EXPECT_EQ(Timed(5), (std::vector<int32_t>{11}));
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{10, 11, 12})) << "updates keep the order";
  // Sent directly because PutById fixes the last byte, the enabled flag, at 1.
  EXPECT_EQ(Send(kPutEntryById, Cat({W(5), W(12), W(100), W28(0), W(0), W32(0), {0, 0}})), 0);
  EXPECT_EQ(FindCueList(5)->WithId(12)->enabled, 0);
}

TEST_F(CueListSysexTest, ShortMessagesChangeNothing) {
  MakeList(5, 2);
  ASSERT_EQ(Send(kSelect, Cat({W(5), {0}})), 0);
  struct Case {
    uint8_t command;
    Bytes payload;  // one byte short of the highest field each reads
  };
  // The list and entry ids are valid in most rows, so a command that acted before checking its
  // length would visibly change list 5. What is required can depend on the content: for
  // kExtrasOperation, 'i' needs a full two-byte position.
  const Case cases[] = {
      {kCreateList, {9}},
      {kInsertEntry, Cat({W(5), W(100), W(0), W28(0), W(0), W(0)})},
      {kSetTrigger, Cat({W(5), W(10), {1, 1, 1}})},
      {kSetKind, Cat({W(5), W(10)})},
      {kSetLink, Cat({W(5), W(10), {3}})},
      {kSetWait, Cat({W(5), W(10), {3}})},
      {kSetCue, Cat({W(5), W(10), {3}})},
      {kPlayEntry, Cat({W(5), W(10)})},
      {kReleaseEntry, Cat({W(5), W(10)})},
      {kSelect, {6}},
      {kSelectWithNotice, {6}},
      {kOldNext, Cat({W(5), {1}})},
      {kOldGo, Cat({W(5), {1}})},
      {kOldTop, {5}},
      {kDeleteEntry, Cat({W(5), {10}})},
      {kMoveEntry, Cat({W(5), W(0), {1}})},
      {kInsertOnce, Cat({W(5), W(100), W(0), W(9), W28(0), W(0), W(0)})},
      {kNext, {}},
      {kTimeCodeRecall, {}},
      {kDeleteList, {5}},
      {kPutEntryById, Cat({W(5), W(10), W(100), W28(0), W(0), W32(0)})},
      {kMarkForDeletion, Cat({W(5), {10}})},
      {kExtrasOperation, Cat({W(5), W(10)})},
      {kExtrasOperation, Cat({W(5), W(10), {'i'}, {0}})},
      {kMoveStandby, {1}},
  };
  for (const Case& c : cases) {
    notices_.clear();
    EXPECT_EQ(Send(c.command, c.payload), kResultBadLength) << int(c.command);
    EXPECT_TRUE(notices_.empty()) << int(c.command);
  }
  EXPECT_EQ(Ids(5), (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(Player(0).entryIndex, 0);
  EXPECT_EQ(Player(0).cueList, 5);
  EXPECT_EQ(FindCueList(5)->WithId(10)->kind, 0);
  // The single byte {9} sent with kCreateList must not have been read as list 9.
  EXPECT_EQ(FindCueList(9), nullptr);
}

TEST_F(CueListSysexTest, WithoutADocumentOrAListCommandsFail) {
  // The document exists at this point and just the list is missing, hence 14. After
  // DestroyCueDocument the same kind of command reports 10, because the document is checked before
  // the list.
  EXPECT_EQ(Send(kInsertEntry, Cat({W(5), W(100), W(0), W28(0), W(0), W(0), {0}})), 14);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue List 5 not found. (zeb9/casl/caslsx2:"), 1);
  EXPECT_EQ(Send(kSetLink, Cat({W(5), W(10), W(3)})), 14);
  DestroyCueDocument();
  EXPECT_EQ(Send(kCreateList, W(5)), 20);
  EXPECT_EQ(engine_test::CountLinesContaining("&cFailed to create CueList."), 1);
  EXPECT_EQ(Send(kSetLink, Cat({W(5), W(10), W(3)})), 10);
  EXPECT_EQ(Send(kNext, {0}), 10);
  // Clearing a standby entry answers 0 even with no document, unlike the step command above it.
  EXPECT_EQ(Send(kClearStandby, {}), 0);
}

// Player control and status through the engine's value access (kind 0, cpMiscValues).
class PlayerValuesTest : public CueListSysexTest {
 protected:
  // The item goes in the first index and the player in the second. For the cycle figures that
  // second index holds a port number instead.
  static EngineAddress Misc(uint16_t item, uint16_t player) {
    EngineAddress a;
    a.parameter = 117;
    a.index1 = item;
    a.index2 = player;
    return a;
  }
  // Operations used here: 16 selects a list, 1 loads an entry by index and 18 by id, 0 loads by
  // index and plays, 17 loads by id and plays.
  void Set(uint16_t operation, uint16_t player, uint32_t value) {
    GetEngineValues().SetEngineValue(Misc(operation, player), value, nullptr, -1, -1, -1);
  }
  // Fills the number only when the engine answers. A missing player still gives an answer, 0x3FFF,
  // so a false result means that the item itself is not served for that address.
  bool Read(uint16_t item, uint16_t player, uint32_t* number) {
    EngineValue v;
    if (!GetEngineValues().GetEngineValue(Misc(item, player), false, &v)) return false;
    *number = v.number;
    return true;
  }
};

// A pick or a go set as a value (the transport window's chooser, svdo set) while the
// restarted engine still waits for its project is held like the player commands and
// runs once the project is confirmed, in order.
TEST_F(PlayerValuesTest, PicksAndGosSetBeforeTheProjectWaitForIt) {
  ResetPlayerCommandHold();
  Set(16, 1, 5);  // pick list 5 on player 1: not there yet
  Set(0, 1, 1);   // load entry 1 and go
  EXPECT_EQ(Player(1).cueList, -1) << "nothing runs before the project";
  MakeList(5, 3);
  // Order matters: the pick has to run before the load, because loading an index needs a list on
  // the player.
  RunHeldPlayerCommands();
  EXPECT_EQ(Player(1).cueList, 5);
  EXPECT_EQ(Player(1).currentIndex, 1) << "the held go played entry 1 of the held pick";
}

TEST_F(PlayerValuesTest, OperationsLoadSelectAndGo) {
  MakeList(5, 3);  // ids 10, 11, 12
  struct Row {
    const char* name;
    uint16_t operation;
    uint32_t value;
    int32_t cueList, index, entryId;
    std::vector<Notice> notices;
  };
  // Rows build on each other. 0x5000A keeps its low 16 bits, 0x000A, so entry 10 is loaded.
  // Operation 0 plays index 1 and moves on to 2 without a notice, while operation 17 plays index
  // 0, moves on to 1 and sends one. The missing id and the unknown operation leave everything as
  // it was.
  const Row rows[] = {
      {"Select", 16, 5, 5, 0, 10, {}},
      {"LoadByIndexCutToTheLast", 1, 7, 5, 2, 12, {}},
      {"LoadById", 18, 11, 5, 1, 11, {}},
      {"LoadByIdTakesTheLow16Bits", 18, 0x5000A, 5, 0, 10, {}},
      {"MissingIdChangesNothing", 18, 40, 5, 0, 10, {}},
      {"LoadByIndexAndGoWithoutNotice", 0, 1, 5, 2, 0x3FFF, {}},
      {"LoadByIdAndGo", 17, 10, 5, 1, 0x3FFF, {{kGo, 5, 0}}},
      {"UnknownOperation", 5, 2, 5, 1, 0x3FFF, {}},
      {"SelectNone", 16, 16383, -1, 0, 0x3FFF, {}},
      {"LoadWithoutAList", 1, 2, -1, 0, 0x3FFF, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    notices_.clear();
    Set(row.operation, 1, row.value);
    EXPECT_EQ(Player(1).cueList, row.cueList);
    EXPECT_EQ(Player(1).entryIndex, row.index);
    EXPECT_EQ(Player(1).entryId, row.entryId);
    EXPECT_EQ(notices_, row.notices);
  }
  EXPECT_EQ(Player(0).cueList, -1) << "only the addressed player";
}

TEST_F(PlayerValuesTest, StatusReadsThePlayerAndItsPendingEntry) {
  MakeList(5, 3);
  ASSERT_EQ(Send(kSelect, Cat({W(5), {1}})), 0);
  Set(18, 1, 11);
  // The pending entry is reported as stored, without a lookup in the list, which is why id 99
  // comes back for player 2 although list 5 lacks it.
  SetPendingEntry(1, 5, 12, 4321);
  SetPendingEntry(2, 5, 99, 77);  // an id the list lacks
  struct Row {
    uint16_t item, player;
    uint32_t expected;
  };
  // Nothing has played yet: no active entry or subcue; the selection made the first cue active.
  const Row rows[] = {
      {0, 1, 0x3FFF},   {1, 1, 1},       {2, 1, 3},       {16, 1, 5},        {18, 1, 5u << 16 | 11},
      {21, 1, 101},     {17, 1, 0x3FFF}, {19, 1, 100},    {20, 1, 0x3FFF},   {22, 1, 5u << 16 | 12},
      {17, 2, 0x3FFF},  {20, 2, 0x3FFF}, {19, 2, 0x3FFF}, {22, 2, 5u << 16 | 99},
      {0, 9, 16383},    {1, 9, 0x3FFF},  {2, 9, 0x3FFF},  {16, 9, 0x3FFF},   {18, 9, 0x3FFF},
      {21, 9, 0x3FFF},  {17, 9, 16383},  {19, 9, 16383},  {20, 9, 16383},    {22, 9, 16383},
      {1, 0, 0x3FFF},   {2, 0, 0x3FFF},  {18, 0, 0x3FFF}, {21, 0, 0x3FFF},  // a player without a cue list
  };
  for (const Row& row : rows) {
    uint32_t n = 0;
    EXPECT_TRUE(Read(row.item, row.player, &n)) << row.item << " of " << row.player;
    EXPECT_EQ(n, row.expected) << row.item << " of " << row.player;
  }
  uint32_t n = 0;
  // Item 15 is not served even for an existing player, in contrast to the missing player 9, which
  // gets 0x3FFF.
  EXPECT_FALSE(Read(15, 1, &n));
}

// What a player reports of its active, on-deck and waiting entries as it is played and moved.
TEST_F(PlayerValuesTest, StatusFollowsGoMovesAndStop) {
  MakeList(5, 3);  // ids 10, 11, 12 for cues 100, 101, 102
  // The cues must exist here so that playing an entry has a real cue behind it.
  for (int32_t cue = 100; cue < 103; ++cue) ASSERT_NE(CreateCue(cue, 1, 1), nullptr);
  constexpr uint32_t kNone = 0x3FFF;
  const auto key = [](uint32_t entry) { return 5u << 16 | entry; };
  // 8192 is the 0x2000 offset of kMoveStandby, so a delta of -5 is sent as 8187.
  const auto move = [this](int32_t delta) { ASSERT_EQ(Send(kMoveStandby, Cat({W(uint32_t(8192 + delta)), {1}})), 0); };
  const auto go = [this] { ASSERT_EQ(Send(kGo, {1}), 0); };
  struct Row {
    const char* name;
    std::function<void()> action;
    uint32_t activeIndex, activeKey, activeCue, nextIndex, nextKey, nextCue, waiting;
  };
  // After the last entry plays, the active values stay at entry 12 while the on-deck values become
  // none. Another go or a step forward keeps it so, and a step back gives index 2. In the
  // autofollow row, 0x3FFE in the follow field means the next entry, so entry 11 shows as waiting
  // until StopPlayer ends the wait.
  const Row rows[] = {
      {"SelectingTheList", [this] { Set(16, 1, 5); }, kNone, kNone, 100, 0, key(10), 100, kNone},
      {"Go", go, 0, key(10), 100, 1, key(11), 101, kNone},
      {"MoveForward", [&] { move(1); }, 0, key(10), 100, 2, key(12), 102, kNone},
      {"MoveBackPastTheTop", [&] { move(-5); }, 0, key(10), 100, 0, key(10), 100, kNone},
      {"OnDeckByKey", [this] { Set(18, 1, 5u << 16 | 12); }, 0, key(10), 100, 2, key(12), 102, kNone},
      {"GoTheLastLeavesNothingOnDeck", go, 2, key(12), 102, kNone, kNone, kNone, kNone},
      {"GoPastTheEndPlaysNothing", go, 2, key(12), 102, kNone, kNone, kNone, kNone},
      {"ForwardPastTheEndStays", [&] { move(1); }, 2, key(12), 102, kNone, kNone, kNone, kNone},
      {"BackFromPastTheEndIsTheLast", [&] { move(-1); }, 2, key(12), 102, 2, key(12), 102, kNone},
      {"GoTheLastAgain", go, 2, key(12), 102, kNone, kNone, kNone, kNone},
      {"Top", [this] { ASSERT_EQ(Send(kTop, {1}), 0); }, 2, key(12), 102, 0, key(10), 100, kNone},
      {"GoWithAnAutofollowWaiting",
       [&] {
         // Entry 10 follows on to the next entry after 5 s.
         ASSERT_EQ(Send(kPutEntryById, Cat({W(5), W(10), W(100), W28(0), W(0x3FFE), W32(5000), {0, 1}})), 0);
         go();
       },
       0, key(10), 100, 1, key(11), 101, key(11)},
      {"StopEndsTheWait", [this] { core_.StopPlayer(1); }, 0, key(10), 100, 1, key(11), 101, kNone},
      {"GoByKey", [this] { Set(17, 1, 5u << 16 | 11); }, 1, key(11), 101, 2, key(12), 102, kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.action();
    // Pairs the item numbers with the row's columns, in the order active, on deck, waiting. All
    // seven are read after each action, so a change in a field that should have stayed still is
    // caught too.
    const std::pair<uint16_t, uint32_t> expected[] = {{0, row.activeIndex}, {17, row.activeKey}, {19, row.activeCue},
                                                      {1, row.nextIndex},   {18, row.nextKey},   {21, row.nextCue},
                                                      {22, row.waiting}};
    for (const auto& [item, value] : expected) {
      uint32_t n = 0;
      EXPECT_TRUE(Read(item, 1, &n)) << "item " << item;
      EXPECT_EQ(n, value) << "item " << item;
    }
  }
  uint32_t n = 0;
  ASSERT_TRUE(Read(17, 0, &n));
  EXPECT_EQ(n, kNone) << "only the addressed player";
}

// A host clock that moves 2 ms on every reading: each cycle takes 2 ms (one reading at its
// start, one at its end), so cycles start 4 ms apart.
uint32_t SteppingHostClock() {
  // Kept across calls and never reset, which is harmless because the figures are differences
  // between readings. Unsigned subtraction also stays right when the counter wraps.
  static uint32_t ticks = 0;
  // One millisecond is 38000 ticks, so each reading moves on by 76000.
  return ticks += 2 * 38000;
}

TEST_F(PlayerValuesTest, CycleFiguresAnswerOnlyTheEnginesOwnPort) {
  core_.SetClocks(&SteppingHostClock, &casl_test::TestClock::ReadEngine);
  uint32_t cyclesBefore = 0;
  // Read before the cycles run, so the test does not depend on how many the engine has already
  // counted.
  ASSERT_TRUE(Read(14, 0x22, &cyclesBefore));
  // A cycle starts at one reading and ends at the next, 2 ms later. The following one starts 4 ms
  // after the first, and 2 of 4 ms gives the load of 50 percent. At least two cycles are needed to
  // have a distance between starts.
  for (int i = 0; i < 3; ++i) core_.Cycle();
  struct Row {
    const char* name;
    uint16_t item;
    uint32_t expected;
  };
  const Row rows[] = {
      {"MillisecondsInTheLastCycle", 11, 2},
      {"LoadPercent", 12, 50},
      {"MillisecondsBetweenCycleStarts", 13, 4},
      {"CyclesRun", 14, cyclesBefore + 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint32_t n = 0;
    EXPECT_TRUE(Read(row.item, 0x22, &n));
    EXPECT_EQ(n, row.expected);
    EXPECT_FALSE(Read(row.item, 0x21, &n)) << "another port";
    EXPECT_FALSE(Read(row.item, 1, &n)) << "a player number";
  }
  uint32_t n = 0;
  EXPECT_FALSE(Read(15, 0x22, &n));
}

TEST_F(PlayerValuesTest, LoadOperationsReportTheirFaults) {
  MakeList(5, 2);
  // Without a list the two loads differ: by index there is simply nothing to do, result 0, while
  // by id the missing list is a fault, 14.
  EXPECT_EQ(LoadEntryByIndex(0, 1), 0) << "no list: nothing to load";
  EXPECT_EQ(LoadEntryById(0, 10), 14);
  EXPECT_EQ(LoadEntryByIndex(9, 0), 24);
  ASSERT_EQ(SelectCueList(0, 5, false), 0);
  EXPECT_EQ(LoadEntryById(0, 12), 15);
  EXPECT_EQ(LoadEntryByIndex(0, -3), 0);
  EXPECT_EQ(Player(0).entryIndex, 0) << "a negative index is cut to the first";
  EXPECT_EQ(PlayCueListEntry(true, 6, 10, 0, false), 14);
  // In a list of two entries with ids 10 and 11, 4 is neither a valid index nor a valid id.
  EXPECT_EQ(PlayCueListEntry(false, 5, 4, 0, false), 15);
  // List and entry are both valid here, so the missing player is the one thing left to fail.
  EXPECT_EQ(PlayCueListEntry(true, 5, 11, 9, false), 24);
}

// Show control on the engine's own player operations.
class ShowControlPlayersTest : public CueListSysexTest {
 protected:
  void SetUp() override {
    CueListSysexTest::SetUp();
    // The manager must be set up before the subsystem is started on it and before the message
    // below is dispatched through it.
    manager_.Setup(56, nullptr, nullptr, nullptr);
    ASSERT_TRUE(InitSV4Subsystem(&manager_));
    (void)manager_.EnableSubsystem(49, 1);
    MIDISysEx on;
    casl_test::FillSysex(&on, engine_test::Framed({0x1F, 0x7E, 0x31, 0x3F, 62, 1, 127, 127}));
    (void)manager_.DispatchMidiMessage(&on, on.Data(), -1, kLinkMarkerLocal);
    InstallMscOperations();
    SetEngineValueAccess(&table_);
  }
  void TearDown() override {
    // Detached first because the table is a member of this fixture and ends with it.
    SetEngineValueAccess(nullptr);
    // Installing an empty set removes the operations from SetUp, so show control no longer reaches
    // the cue lists in later tests.
    SetMscCueOperations(MscCueOperations());
    // Done while the manager, a member of this fixture, still exists.
    ReleaseSV4Subsystem();
    CueListSysexTest::TearDown();
  }
  // Builds a MIDI Show Control message with the cue number as text and, if given, a zero byte
  // followed by the list text. In these tests the list field selects the player, not a cue list:
  // "1" acts on player 1.
  static int32_t Msc(uint8_t command, const std::string& number, const std::string& list = "") {
    Bytes b{0xF0, 0x7F, 0x7F, 0x02, 0x01, command};
    b.insert(b.end(), number.begin(), number.end());
    if (!list.empty()) {
      b.push_back(0);
      b.insert(b.end(), list.begin(), list.end());
    }
    b.push_back(0xF7);
    MIDISysEx sysex;
    casl_test::FillSysex(&sysex, b);
    return HandleMSCSysex(sysex);
  }
  /// Mixer-settings subcue `id` setting input 1's level to `value`.
  static void LevelSubcue(int32_t id, int32_t value) {
    MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, id, 1, 0, 0);
    SingleMixerParameterEntry e;
    e.parameterNumber = 14;
    e.value = value;
    e.ranges[0] = IndexRange(1, 1);
    ASSERT_TRUE(s->single.AddTail(e));
  }
  MIDISubSystemManager manager_;
  sv4_test::TableValues table_;
};

TEST_F(ShowControlPlayersTest, LoadAndGoReachTheListsEntriesAndSubcues) {
  MakeList(5, 3);  // ids 10, 11, 12
  MakeList(6, 2);
  struct Row {
    const char* name;
    uint8_t command;
    std::string number, list;
    int32_t result;
    int32_t cueList, index, entryId;
  };
  // The first part of the number says what the rest means: 3 is a position in a list, 4 an entry
  // id, 2 a subcue and 1 an entry of a cue. A middle number names the list, and without it the
  // player's current list is used, so 3.5.2 is index 2 of list 5. Failed rows keep the state of
  // the row before, list 6 at index 1.
  const Row rows[] = {
      {"LoadPositionOfList", kMscLoad, "3.5.2", "1", 0, 5, 2, 12},
      {"LoadIndexOfTheCurrentList", kMscLoad, "0", "1", 0, 5, 0, 10},
      {"LoadIdOfList", kMscLoad, "4.6.11", "1", 0, 6, 1, 11},
      {"LoadMissingId", kMscLoad, "4.6.12", "1", 15, 6, 1, 11},
      {"LoadIdOfTheCurrentList", kMscLoad, "4.10", "1", 0, 6, 0, 10},
      {"GoPositionPlaysThatEntry", kMscGo, "3.1", "1", 0, 6, 1, 11},
      {"GoMissingPosition", kMscGo, "3.6.4", "1", 15, 6, 1, 11},
      {"GoIdOfAMissingList", kMscGo, "4.9.10", "1", 14, 6, 1, 11},
      {"GoMissingSubcue", kMscGo, "2.40", "1", 11, 6, 1, 11},
      {"GoSubcueEntryOfAMissingCue", kMscGo, "1.70.1", "1", 13, 6, 1, 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Msc(row.command, row.number, row.list), row.result);
    EXPECT_EQ(Player(1).cueList, row.cueList);
    EXPECT_EQ(Player(1).entryIndex, row.index);
    EXPECT_EQ(Player(1).entryId, row.entryId);
  }
}

TEST_F(ShowControlPlayersTest, GoRecallsASubcueOrOneEntryOfACue) {
  LevelSubcue(40, 640);
  LevelSubcue(41, 300);
  ASSERT_EQ(Send(2, Cat({W(7), {1, 1}})), 0);                                  // cue 7
  // The fields are cue, subcue, then entry id. Entries and subcues are crossed on purpose, 3 with
  // 41 and 4 with 40, so that mixing up the two numbers would give the wrong level.
  ASSERT_EQ(Send(5, Cat({W(7), W(41), W(3), W(0), W(0), W(0), {1}})), 0);    // its entry 3 plays subcue 41
  ASSERT_EQ(Send(5, Cat({W(7), W(40), W(4), W(0), W(0), W(0), {1}})), 0);    // entry 4 plays subcue 40
  EXPECT_EQ(Msc(kMscGo, "2.40", "1"), 0);
  // The subcue has set its value by the time the call returns. Playing an entry of a cue below is
  // checked after one engine cycle.
  ASSERT_EQ(table_.sets.size(), 1u);
  EXPECT_EQ(table_.sets[0].number, 640u);
  EXPECT_EQ(Player(1).lastSubcue, 40);
  // Cleared so that the size check below counts just what entry 3 sets. Entry 4 playing as well
  // would add a second value.
  table_.sets.clear();
  EXPECT_EQ(Msc(kMscGo, "1.7.3", "1"), 0);
  core_.Cycle();
  ASSERT_EQ(table_.sets.size(), 1u) << "entry 3 alone";
  // Parameter 14 on input 1, as LevelSubcue built it. The value 300 identifies subcue 41.
  EXPECT_EQ(table_.sets[0].key, sv4_test::Key(0, 14, 1, 0));
  EXPECT_EQ(table_.sets[0].number, 300u);
  EXPECT_EQ(Msc(kMscGo, "1.7.9", "1"), 12) << "a missing entry of the cue";
  EXPECT_EQ(Msc(kMscGo, "2.40", "7"), 24) << "a missing player";
}

}  // namespace cue_list_sysex_test
