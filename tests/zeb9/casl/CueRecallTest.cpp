// CueRecallTest.cpp — the cue engine's recall: pass order, delays, recursion and loop limits, autofollows, external MIDI.
#include "zeb9/casl/CueRecall.h"

#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace msgkit::engine;
using msgkit::EngineAddress;
using msgkit::IndexRange;
using Bytes = std::vector<uint8_t>;

// Holds one outgoing MIDI message. The bytes are copied because the caller's buffer may be a local
// array, as in the short-message sender that SetUp installs.
struct Sent {
  int32_t port;
  Bytes bytes;
};

// What the recall did, in order: "mp <value>", "sync <id>", "midi <port>".
std::vector<std::string>& Events() {
  // The logs are function-local statics because the hooks are plain function pointers and cannot
  // capture the fixture. They outlive a test, so SetUp has to clear them.
  static std::vector<std::string> events;
  return events;
}
std::vector<Sent>& Midi() {
  static std::vector<Sent> sent;
  return sent;
}
// A hook run by the recording apply (re-entry tests).
void (*&ApplyHook())(int32_t player) {
  // Handing out a reference to the pointer lets a test install a hook by assigning to ApplyHook().
  // Null means no re-entry.
  static void (*hook)(int32_t) = nullptr;
  return hook;
}

// Writes to both logs: Midi() keeps the bytes for exact comparison, Events() keeps the position of
// the message among mixer and sync map steps.
void RecordMidi(int32_t port, const uint8_t* bytes, uint32_t count) {
  Midi().push_back({port, Bytes(bytes, bytes + count)});
  Events().push_back("midi " + std::to_string(port));
}
// Logs first and runs the hook second, so an outer apply appears before whatever the hook recalls
// from inside it. The event count is therefore the number of applies that got through, at whatever
// depth.
void RecordApply(const MixerParameterEntry& item, int32_t, int32_t, bool instant, int32_t player) {
  Events().push_back("mp " + std::to_string(item.value) + (instant ? " instant" : ""));
  if (ApplyHook() != nullptr) ApplyHook()(player);
}
void RecordSyncMap(int32_t id) { Events().push_back("sync " + std::to_string(id)); }

// Fixture with a fresh cue document holding the empty list 1, a two-input, two-output mixer and
// two running players. Its output hooks record instead of sending, so a test presses Go, moves the
// clock with Cycle and compares the logs.
class CueRecallTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    Events().clear();
    Midi().clear();
    ApplyHook() = nullptr;
    // The document is emptied before the list is made, and list_ points into it. Resetting the
    // document again inside a test leaves list_ stale, so it must then be assigned anew.
    ResetCueDocument();
    list_ = CreateCueList(1);
    core_.SetDocument(&GetCueEngineDocument());
    MixerCounts counts;
    counts.inputs = 2;
    counts.outputs = 2;
    ASSERT_EQ(Configure(counts, 2), 0);
    // The engine's time and the players restart at the test clock's 0, whatever ran before.
    core_.Cycle();
    for (int32_t p = 0; p < 2; ++p) core_.ResetPlayer(p, PlayerMode::kRunning);
    // Player 0 is the one attached to list 1, so position and preload checks on it refer to the
    // entries that Entry() appends.
    core_.GetPlayer(0)->cueList = 1;
    SetMidiPortOutput(&RecordMidi);
    SetParameterApply(&RecordApply);
    // A short message arrives as two values and is padded with a zero, so it is logged in the same
    // three-byte form as a note.
    SetShortMessageSender([](int32_t port, uint8_t first, uint8_t second) {
      const uint8_t m[3] = {first, second, 0};
      RecordMidi(port, m, 3);
    });
    GetCueEngineSeams().syncMapRecalled = &RecordSyncMap;
  }
  // The hooks are global and point at functions of this test program, so they are put back before
  // the document and the base fixture go. Otherwise a later test would still write into these
  // logs.
  void TearDown() override {
    GetCueEngineSeams() = CueEngineSeams();
    SetMidiPortOutput(nullptr);
    SetParameterApply(nullptr);
    SetShortMessageSender(nullptr);
    DestroyCueDocument();
    MixerHarness::TearDown();
  }
  /// A mixer parameter subcue whose one single item carries `value`.
  int32_t MixerSubcue(int32_t id, uint32_t value, int32_t duration = 0) {
    // The last three arguments match the numbers of single, linear and planar entries added later:
    // 1, 0, 0 here and 4, 1, 1 in BuildSubcue.
    MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, id, 1, 0, 0);
    SingleMixerParameterEntry item;
    item.value = int32_t(value);
    EXPECT_TRUE(s->single.AddTail(item));
    s->duration = duration;
    return id;
  }
  /// An external subcue of one command to this card's device.
  ExternalCommand* ExternalSubcueWith(int32_t id, int32_t type, uint8_t data1, int32_t delay = 0) {
    ExternalSubcue* s = CreateExternalSubcue(kSubcueExternal, id);
    s->commands.push_back(CreateExternalCommand());
    ExternalCommand* x = s->commands.back().get();
    // The type is set before the data bytes, so nothing the setter writes into the message can
    // replace them. The status byte is not written here, yet the tests expect 0x90 for types 1 and
    // 3, so it comes from the type.
    SetExternalCommandType(x, type);
    x->message[1] = data1;
    x->message[2] = 100;
    // Device 63 reaches every device, this card included; the card's own number in these tests is
    // 56.
    x->device = 63;
    x->port = 2;
    x->delay = delay;
    // The subcue's command list keeps ownership. The pointer is for adjusting the command and is
    // dead once the subcue is replaced.
    return x;
  }
  /// Entry `entryId` at the end of the list playing `cue`.
  CueListEntry* Entry(int32_t entryId, int32_t cue, int32_t followIndex = 0, int32_t followDelay = 0) {
    // Inserting at Count() appends. A followIndex is the target's list index plus 2, so 3 follows
    // index 1 and 2 follows index 0; the default 0 follows nothing.
    CueListEntry* e = InsertCueListEntry(list_, list_->Count(), cue, 0, 0, followIndex, followDelay, false);
    // The id is overwritten with a chosen one so tests can spell out the entry's key, for example
    // EntryKey(1, 10) for entry 10 of list 1.
    e->id = entryId;
    return e;
  }

  CueList* list_ = nullptr;
  engine_test::ScopedLogStorage log_;
};

TEST_F(CueRecallTest, SubcuesStartByKindMixerThenSyncMapThenExternal) {
  Cue* cue = CreateCue(5, 1, 1);
  (void)ExternalSubcueWith(31, 3, 60);
  (void)CreateSyncMapSubcue(32, 77, 0, 1);
  // The keys run external, sync map, mixer, the reverse of the expected order. A recall that
  // simply walked the entries by key would fail the event check.
  PutCueSubcueEntry(cue, 1, 31, 0, 0, 0, 1);
  PutCueSubcueEntry(cue, 2, 32, 0, 0, 0, 1);
  PutCueSubcueEntry(cue, 3, MixerSubcue(33, 9), 0, 0, 0, 1);
  GoCueListEntry(0, Entry(10, 5));
  EXPECT_EQ(Events(), (std::vector<std::string>{"mp 9", "sync 77", "midi 2"}));
  EXPECT_NE(FindSyncMap(77), nullptr);
  EXPECT_EQ(Midi()[0].bytes, (Bytes{0x90, 60, 100}));
  EXPECT_EQ(core_.GetPlayer(0)->currentCue, 5);
  // The external subcue sits under the first key but is recalled in the last pass, so its id is
  // the one left as the last subcue.
  EXPECT_EQ(core_.GetPlayer(0)->lastSubcue, 31);
}

TEST_F(CueRecallTest, DelayedSubcuesRunFromThePlayersSchedulerAndSetBusyUntil) {
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, MixerSubcue(40, 1, 30), 50, 0, 0, 1);  // ends at 80
  PutCueSubcueEntry(cue, 2, MixerSubcue(41, 2, 10), 0, 0, 0, 0);   // entry disabled
  FindSubcue(40)->enabled = 1;
  // The clock leaves 0 before the Go so that busyUntil is seen to be a point in time: 100 now,
  // plus 50 delay, plus 30 duration, gives 180.
  Cycle(100);
  GoCueListEntry(0, Entry(10, 5));
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(core_.GetPlayer(0)->busyUntil, 100 + 80);
  // The subcue is due at 100 + 50 = 150. At 149 nothing may have run, and the next tick brings it.
  Cycle(49);
  EXPECT_TRUE(Events().empty());
  Cycle(1);
  EXPECT_EQ(Events(), std::vector<std::string>{"mp 1"});
}

TEST_F(CueRecallTest, SelfRecallingSubcueStopsAtTheRecursionLimit) {
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, MixerSubcue(7, 3), 0, 0, 0, 1);
  // Each apply recalls the same entry again from inside itself, one level deeper. The lambda finds
  // the cue by id because a captureless function pointer cannot carry the local variable.
  ApplyHook() = [](int32_t player) { Subcue_Recall(player, *FindCue(5)->entries.GetValuePointer(1)); };
  GoCueListEntry(0, Entry(10, 5));
  // Sixteen nested recalls apply their value; the seventeenth is refused before it applies
  // anything. That refusal ends the chain, so the error is logged once.
  EXPECT_EQ(Events().size(), size_t(kMaxRecallDepth));
  EXPECT_EQ(engine_test::CountLinesContaining(
                "&eSubcue_Recall:  Couldn't recall subcue #7, recall recursion limit (16) reached!"),
            1);
  // The depths are gone afterwards: a second Go recalls again.
  Events().clear();
  // With the hook off, one Go must give one event. A depth count not taken back while unwinding
  // would still stand at the limit and refuse this recall.
  ApplyHook() = nullptr;
  GoCueListEntry(0, list_->At(0));
  EXPECT_EQ(Events().size(), 1u);
}

TEST_F(CueRecallTest, InstantRecallRefusesToReenterASubcue) {
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, MixerSubcue(8, 4), 0, 0, 0, 1);
  // Unlike the normal recall, which permits 16 levels, the instant one refuses the first re-entry.
  // The outer apply has already been logged, so one instant event remains.
  ApplyHook() = [](int32_t player) { Subcue_InstantRecall(player, *FindCue(5)->entries.GetValuePointer(1)); };
  RecallCueInstant(cue, 0, 5);
  EXPECT_EQ(Events(), std::vector<std::string>{"mp 4 instant"});
  EXPECT_EQ(engine_test::CountLinesContaining(
                "&eSubcue_InstantRecall:  Couldn't recall subcue #8, because doing so would cause an infinite loop!"),
            1);
}

TEST_F(CueRecallTest, UndelayedAutofollowLoopIsReportedAndNotFollowed) {
  (void)CreateCue(5, 1, 1);
  PutCueSubcueEntry(FindCue(5), 1, MixerSubcue(50, 5), 0, 0, 0, 1);
  CueListEntry* a = Entry(10, 5, 3);  // -> index 1
  (void)Entry(11, 5, 2);              // -> index 0
  GoCueListEntry(0, a);
  // The single event is A's own subcue. The loop A to B to A is found before the first follow is
  // taken, so B does not play even once.
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_EQ(engine_test::CountLinesContaining("&eAutofollows form an infinite, undelayed loop.  Autofollow aborted!"),
            1);
  EXPECT_EQ(core_.GetPlayer(0)->pending, kEntryKeyNone);
  // A delay of 100 on B breaks the loop: B plays at once, A 100 ticks later.
  list_->At(1)->followDelay = 100;
  Events().clear();
  GoCueListEntry(0, a);
  EXPECT_EQ(Events().size(), 2u);
  // B has already played, so the pending follow is A, entry 10 of list 1.
  EXPECT_EQ(core_.GetPlayer(0)->pending, EntryKey(1, 10));
  Cycle(100);
  EXPECT_EQ(Events().size(), 4u);  // A, then B again at once
}

TEST_F(CueRecallTest, GoMovesThePlayerAndPreloadsTheNextCue) {
  (void)CreateCue(5, 1, 1);
  (void)CreateCue(6, 1, 1);
  Entry(10, 5);
  Entry(11, 6);
  CueListEntry* last = Entry(12, 5);
  last->followKey = kEntryKeyNext;
  CueListPlayer* player = core_.GetPlayer(0);
  GoCueListEntry(0, list_->At(0));
  // currentIndex is the entry just played and entryIndex the one the next Go would take, so after
  // playing index 0 they read 0 and 1.
  EXPECT_EQ(player->currentIndex, 0);
  EXPECT_EQ(player->entryIndex, 1);
  EXPECT_EQ(player->entryId, 11);
  // Cue 6 belongs to the entry now standing next. It stays set in this fixture; in
  // PlayerUpdateTest the same Go sends an update and ends with the value back at -1.
  EXPECT_EQ(player->preloadCue, 6);
  EXPECT_EQ(player->lastEntryKey, EntryKey(1, 10));
  // The next-entry key on the last entry follows nothing; nothing to preload.
  GoCueListEntry(0, last);
  EXPECT_EQ(player->pending, kEntryKeyNone);
  EXPECT_EQ(player->preloadCue, -1);
  // The position does not run past the end: after the last of three entries it stays at index 2.
  EXPECT_EQ(player->entryIndex, 2);
  EXPECT_EQ(player->currentEntryKey, EntryKey(1, 12));
  // An entry of another list plays but is not the player's position.
  CueList* other = CreateCueList(2);
  CueListEntry* foreign = InsertCueListEntry(other, 0, 6, 0, 0, 0, 0, false);
  foreign->id = 3;
  GoCueListEntry(0, foreign);
  // The foreign entry has no index in the player's list, so the current index becomes none. The
  // next position keeps its 2, while the current cue does change to 6.
  EXPECT_EQ(player->currentIndex, kEntryKeyNone);
  EXPECT_EQ(player->entryIndex, 2);
  EXPECT_EQ(player->currentCue, 6);
}

TEST_F(CueRecallTest, CueWithoutKeepRunningStopsThePlayersPendingWork) {
  Cue* slow = CreateCue(5, 1, 1);
  // This subcue is left waiting for time 500, giving the next Go something to cancel. Cue 6 is
  // created with 0 as its second argument, where the other cues have 1, and so clears that work.
  PutCueSubcueEntry(slow, 1, MixerSubcue(60, 1), 500, 0, 0, 1);
  (void)CreateCue(6, 0, 1);
  GoCueListEntry(0, Entry(10, 5));
  GoCueListEntry(0, Entry(11, 6));
  // Runs past 500, so the delayed subcue would have appeared by now had it survived.
  Cycle(600);
  EXPECT_TRUE(Events().empty());
  // A disabled cue does nothing at all.
  FindCue(5)->enabled = 0;
  GoCueListEntry(0, list_->At(0));
  // The current cue is still 6, so a disabled cue is turned away before the player's state is
  // touched, not just before its subcues run.
  EXPECT_EQ(core_.GetPlayer(0)->currentCue, 6);
}

TEST_F(CueRecallTest, NoteOnIsReleasedAfterItsNoteLength) {
  Cue* cue = CreateCue(5, 1, 1);
  ExternalCommand* note = ExternalSubcueWith(70, 1, 64);
  note->noteLength = 500;
  PutCueSubcueEntry(cue, 1, 70, 0, 0, 0, 1);
  GoCueListEntry(0, Entry(10, 5));
  ASSERT_EQ(Midi().size(), 1u);
  EXPECT_EQ(Midi()[0].bytes, (Bytes{0x90, 64, 100}));
  // The note length counts from the Go at 0: nothing is sent at 499, and the release comes at 500.
  Cycle(499);
  EXPECT_EQ(Midi().size(), 1u);
  Cycle(1);
  ASSERT_EQ(Midi().size(), 2u);
  EXPECT_EQ(Midi()[1].port, 2);
  // The release is a second note-on with velocity 0, not a note-off status, and goes to the port
  // that the note used.
  EXPECT_EQ(Midi()[1].bytes, (Bytes{0x90, 64, 0}));
}

TEST_F(CueRecallTest, ExternalCommandsGoOnlyToThisCardOrEveryDevice) {
  struct Case {
    int32_t type, device, port;
    std::vector<Bytes> sent;
  };
  // Device numbers are compared by their low six bits: 56 + 64 = 120, and 120 & 63 = 56, which
  // matches this card, while 12 matches nothing. An empty list means nothing may be sent.
  const Case cases[] = {
      {9, 63, 3, {{0xF0, 0x7F, 0x00, 0x06, 0x01, 0xF7}}},
      {3, 56 + 64, 1, {{0x90, 60, 100}}},  // low 6 bits: this card
      {3, 12, 1, {}},                      // another device
      {0, 63, 1, {}},                      // no type
      {3, 63, 0, {}},                      // no port
      {19, 63, 4, {{0xF0, 0x7F, 0x00, 0x06, 0x44, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7}}},
  };
  for (const Case& c : cases) {
    Midi().clear();
    std::unique_ptr<ExternalCommand> x = CreateExternalCommand();
    SetExternalCommandType(x.get(), c.type);
    // Stored again directly, so the field holds the case's type, 0 included, whatever the setter
    // made of it.
    x->type = c.type;
    // Types 9 and 19 are expected to send system exclusive messages of their own, so the note data
    // bytes must not be written over them.
    if (c.type < 9) {
      x->message[1] = 60;
      x->message[2] = 100;
    }
    x->device = c.device;
    x->port = c.port;
    ExecuteExternalCommand(-1, *x);
    // This is an ASSERT because the loop below indexes Midi() by the expected count and would read
    // past its end if fewer messages had been sent.
    ASSERT_EQ(Midi().size(), c.sent.size()) << c.type << "/" << c.device;
    for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(Midi()[i].bytes, c.sent[i]);
    EXPECT_EQ(CurrentExternalPlayer(), -1);
  }
}

TEST_F(CueRecallTest, ByteListsSplitAtEachSysexStart) {
  const int32_t bytes[] = {0x90, 1, 2, 0xF0, 5, 0xF7, 0xF0, 6, 0xF7};
  // The first argument is the number of values, 9. Values before the first 0xF0 form a message of
  // their own, and each 0xF0 then opens a new one, giving three messages of three bytes.
  SendByteList(9, 4, bytes);
  ASSERT_EQ(Midi().size(), 3u);
  EXPECT_EQ(Midi()[0].bytes, (Bytes{0x90, 1, 2}));
  EXPECT_EQ(Midi()[1].bytes, (Bytes{0xF0, 5, 0xF7}));
  EXPECT_EQ(Midi()[2].bytes, (Bytes{0xF0, 6, 0xF7}));
}

TEST_F(CueRecallTest, MixerParameterRecallNeedsAMixerParameterSubcue) {
  (void)CreateExternalSubcue(kSubcueExternal, 80);
  // Subcue 80 exists but is of the external kind. The mixer lookup treats that like a missing id,
  // with return code 11 and the same "not found" line.
  const CueSubcueEntry entry{0, 80, 0, 0, 0, 1};
  EXPECT_EQ(RecallMixerParameterSubcue(&entry, false, 0), 11);
  EXPECT_EQ(engine_test::CountLinesContaining("&eSubcue 80 not found."), 1);
  MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, 81, 0, 1, 1);
  LinearMixerParameterEntry linear;
  linear.value = 1;
  // Three one-address ranges along the single list give three applies, independent of the order
  // they are made in.
  for (int16_t k = 0; k < 3; ++k) EXPECT_TRUE(linear.rangeList.AddTail(IndexRange(k, k)));
  EXPECT_TRUE(s->linear.AddTail(linear));
  PlanarMixerParameterEntry planar;
  planar.value = 2;
  // A planar entry is applied at each pairing of its two lists: 2 ranges times 3 ranges, one
  // address each, gives 6.
  for (int16_t k = 0; k < 2; ++k) EXPECT_TRUE(planar.rangeLists[0].AddTail(IndexRange(k, k)));
  for (int16_t k = 0; k < 3; ++k) EXPECT_TRUE(planar.rangeLists[1].AddTail(IndexRange(k, k)));
  EXPECT_TRUE(s->planar.AddTail(planar));
  const CueSubcueEntry mixer{0, 81, 0, 0, 0, 1};
  EXPECT_EQ(RecallMixerParameterSubcue(&mixer, true, 0), 0);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "mp 1 instant"), 3);
  EXPECT_EQ(std::count(Events().begin(), Events().end(), "mp 2 instant"), 6);
}

// Ranges include both ends, so 0 to 255 is 256 addresses and 256 * 256 = 65536 is still accepted.
// One more row makes 257 * 256 = 65792, which is refused as a whole; nothing is applied up to the
// limit first.
TEST_F(CueRecallTest, EntryNamingTooManyAddressesIsRefused) {
  struct Case {
    IndexRange first, second;
    size_t applied;
  };
  const Case cases[] = {
      {IndexRange(0, 255), IndexRange(0, 255), 65536},  // at the limit
      {IndexRange(0, 256), IndexRange(0, 255), 0},
      {IndexRange(0, 16383), IndexRange(0, 16383), 0},
      {IndexRange(3, 3), IndexRange(5, 5), 1},
  };
  for (const Case& c : cases) {
    Events().clear();
    SingleMixerParameterEntry entry;
    entry.parameterNumber = 14;
    ApplyEntryOverRanges(entry, c.first, c.second, true, 0);
    EXPECT_EQ(Events().size(), c.applied);
  }
  // Parameter number 14 of class 0 is logged as 0.14. The count is 1 because the larger refused
  // case, 16384 * 16384 addresses, does not contain this number.
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue recall:  entry of parameter 0.14 over 65792 addresses refused"), 1);
}

TEST_F(CueRecallTest, PlayEntryFromTimeCodeGoesThroughTheDocument) {
  (void)CreateCue(5, 1, 1);
  PutCueSubcueEntry(FindCue(5), 1, MixerSubcue(90, 7), 0, 0, 0, 1);
  // The entry starts at frame 150, which the time code reaches as 5 seconds of 30 frames. No Go is
  // called here: the core finds the entry through the document it was given in SetUp.
  CueListEntry* timed = InsertCueListEntry(list_, 0, 5, 150, 3, 0, 0, false);
  timed->id = 4;
  core_.SetTimeCodeParsing(true);
  const uint8_t tc[8] = {0, 0, 5, 0, 0, 30, 0, 1};  // frame 150
  core_.HandleTimeCode(tc);
  EXPECT_EQ(Events(), std::vector<std::string>{"mp 7"});
  EXPECT_EQ(core_.GetPlayer(0)->currentEntryKey, EntryKey(1, 4));
}

}  // namespace

namespace {

// Static for the same reason as the other logs: the port sender is a captureless lambda. The base
// fixture does not clear it, so its users do so themselves.
std::vector<Bytes>& SentNotices() {
  static std::vector<Bytes> notices;
  return notices;
}

TEST_F(CueRecallTest, GoSendsTheSubcueNoticesThenTheCueNoticeWhenItEnds) {
  MIDISubSystemManager manager;
  manager.Setup(56, nullptr, nullptr, nullptr);
  ASSERT_TRUE(InitSV4Subsystem(&manager));
  SentNotices().clear();
  GetSV4Subsystem()->SetPortSender(
      [](void*, int32_t, const MIDISysEx& m) { SentNotices().push_back(Bytes(m.Data(), m.Data() + m.Length())); },
      nullptr);
  Cue* cue = CreateCue(300, 1, 1);
  PutCueSubcueEntry(cue, 1, MixerSubcue(61, 1), 0, 0, 0, 1);
  PutCueSubcueEntry(cue, 2, MixerSubcue(62, 2), 0, 0, 0, 1);
  GoCueListEntry(1, Entry(10, 300));
  // Released before the first ASSERT, which returns from the test on failure. The subsystem was
  // initialised with the address of the local manager and must not outlive it.
  ReleaseSV4Subsystem();
  ASSERT_EQ(SentNotices().size(), 2u);
  // Both subcues share one notice. Ids are split into two 7-bit bytes, low part first, so 61 is
  // 61, 0, and cue 300 in the next notice is 0x2C, 0x02, since 44 + 2 * 128 = 300.
  EXPECT_EQ(SentNotices()[0], engine_test::Framed({0x1F, 0x7E, 0x31, 0x3E, 0x38, 50, 61, 0, 1, 62, 0, 1}));
  EXPECT_EQ(SentNotices()[1], engine_test::Framed({0x1F, 0x7E, 0x31, 0x3E, 0x38, 51, 0x2C, 0x02, 1}));
  EXPECT_EQ(core_.GetPlayer(1)->changeNesting, 0);
  EXPECT_EQ(core_.GetPlayer(1)->changeGeneration, 2);  // the subcue brackets nest inside the cue's
}

TEST_F(CueRecallTest, TheProjectSignatureCountsTheDocument) {
  // SetUp has already created list 1, so the document is not empty at the start and the fifth
  // count is 1. The cue and the subcue made next raise the first and the last count.
  EXPECT_EQ(GetEngineValues().ProjectSignature(), ComputeProjectSignature({0, 0, 0, 0, 1, 0}));  // the cue list
  (void)CreateCue(1, 0, 1);
  (void)MixerSubcue(2, 0);
  EXPECT_EQ(GetEngineValues().ProjectSignature(), ComputeProjectSignature({1, 0, 0, 0, 1, 1}));
  // TearDown destroys the document again after this, so destroying must also work when nothing is
  // left.
  DestroyCueDocument();
  EXPECT_EQ(GetEngineValues().ProjectSignature(), 0u);
}

}  // namespace

namespace {

TEST_F(CueRecallTest, ReplacedObjectsTakeTheirPendingWorkWithThem) {
  // A delayed subcue entry, a delayed external command and a delayed autofollow, each
  // replaced or removed before it is due: nothing runs and nothing reads freed memory.
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, MixerSubcue(20, 1), 50, 0, 0, 1);
  (void)ExternalSubcueWith(21, 3, 60, 50);
  PutCueSubcueEntry(cue, 2, 21, 0, 0, 0, 1);
  CueListEntry* a = Entry(10, 5, 3, 50);  // follows the next entry after 50
  (void)Entry(11, -1);
  GoCueListEntry(0, a);
  // The three waiting items are the delayed subcue entry, the external command's own delay and the
  // autofollow, each 50 ticks away. The count proves that there is something to cancel below.
  EXPECT_EQ(core_.GetPlayer(0)->scheduler.Count(), 3);
  // Putting an entry under a key already in use replaces the old object, and work scheduled for
  // the old one must go with it.
  PutCueSubcueEntry(cue, 1, 20, 0, 0, 0, 0);                  // the entry is replaced (disabled)
  Doc_PutSubcueByID(21, nullptr);                              // the external subcue goes
  RemoveCueListEntry(list_, list_->At(1));                     // the autofollow target goes
  Cycle(100);
  EXPECT_TRUE(Events().empty());
  // The follow to index 1 did not happen, so the player still stands on the entry that was played.
  EXPECT_EQ(core_.GetPlayer(0)->currentIndex, 0);
}

}  // namespace

namespace {

// Player updates: after a Go, each player about to play a cue with the DSP-notify flag
// tells the DSPs that cue's flagged subcues (a DSP notification, class 49 command 51).
class PlayerUpdateTest : public CueRecallTest {
 protected:
  void SetUp() override {
    CueRecallTest::SetUp();
    InstallCueEngine();
    // Set again after InstallCueEngine so that the recorder is the MIDI output whatever the
    // installation put there.
    SetMidiPortOutput(&RecordMidi);
    manager_.Setup(56, nullptr, nullptr, nullptr);
    ASSERT_TRUE(InitSV4Subsystem(&manager_));
    SentNotices().clear();
    GetSV4Subsystem()->SetPortSender(
        [](void*, int32_t, const MIDISysEx& m) { SentNotices().push_back(Bytes(m.Data(), m.Data() + m.Length())); },
        nullptr);
  }
  void TearDown() override {
    // The subsystem goes first because it was initialised with manager_ and the base teardown then
    // takes away the cue document and the mixer under it.
    ReleaseSV4Subsystem();
    CueRecallTest::TearDown();
  }
  /// The DSP notifications sent (the forward command 8 to every device).
  static std::vector<Bytes> Updates() {
    std::vector<Bytes> found;
    for (const Bytes& b : SentNotices()) {
      // Offsets count the leading F0, so the three bytes 1F 7E 31 sit at 1 to 3 and the command
      // class and number at 4 and 5. The size check keeps shorter messages from being read past
      // their end.
      if (b.size() > 5 && b[4] == 0x3F && b[5] == 0x08) found.push_back(b);
    }
    return found;
  }
  /// A player update from this engine (DSP 56: group 17, bit 1) with `payload`.
  static Bytes Update(const Bytes& payload) {
    // The message carries a second header inside the first: the outer one forwards, the inner one
    // holds command 51. These 13 bytes, plus the F0 added by Framed, put the payload at offset 14.
    Bytes b{0x1F, 0x7E, 0x31, 0x3F, 0x08, 17, 1, 0x02, 0x1F, 0x7E, 0x31, 0x3F, 51};
    b.insert(b.end(), payload.begin(), payload.end());
    return engine_test::Framed(b);
  }
  void FlaggedEntry(Cue* cue, int32_t key, int32_t subcue, uint8_t flagged) {
    // The entry is stored first and flagged afterwards, on the stored object, because the put call
    // takes no flag. Putting the same key again would replace the entry, so the flag has to be set
    // anew.
    PutCueSubcueEntry(cue, key, subcue, 0, 0, 0, 1);
    (*cue->entries.GetValuePointer(key))->dspNotify = flagged;
  }

  MIDISubSystemManager manager_;
};

TEST_F(PlayerUpdateTest, GoNamesTheFlaggedSubcuesOfTheCueToPreload) {
  (void)CreateCue(5, 1, 1);
  Cue* next = CreateCue(6, 1, 1);
  next->dspNotify = 1;
  // Subcues 70, 71 and 300 are never created. The update is built from the ids and flags in the
  // cue's entries alone, and of these just the id -1 counts as none.
  FlaggedEntry(next, 1, 70, 1);
  FlaggedEntry(next, 2, 71, 0);   // not flagged
  FlaggedEntry(next, 3, 300, 1);  // two 7-bit bytes
  FlaggedEntry(next, 4, -1, 1);   // no subcue yet
  CueListEntry* first = Entry(10, 5);
  (void)Entry(11, 6);
  // The Go is on player 1, so player 0 has no preload of its own; setting it by hand shows that
  // one Go serves all waiting players, in player order.
  core_.GetPlayer(0)->preloadCue = 6;  // another player waiting for the same cue
  GoCueListEntry(1, first);
  const std::vector<Bytes> updates = Updates();
  ASSERT_EQ(updates.size(), 2u);
  // The payload starts with the player in two bytes, followed by two 7-bit bytes per flagged
  // subcue: 70 as 70, 0 and 300 as 0x2C, 0x02.
  EXPECT_EQ(updates[0], Update({0, 0, 70, 0, 0x2C, 0x02}));
  EXPECT_EQ(updates[1], Update({1, 0, 70, 0, 0x2C, 0x02}));
  // The update follows the cue notice, and every pending cue is spent.
  EXPECT_EQ(SentNotices().back(), updates[1]);
  EXPECT_EQ(core_.GetPlayer(0)->preloadCue, -1);
  EXPECT_EQ(core_.GetPlayer(1)->preloadCue, -1);
  EXPECT_FALSE(GetSV4Subsystem()->PlayerUpdatePending());
}

TEST_F(PlayerUpdateTest, OnlyAnExistingFlaggedCueIsAnnounced) {
  struct Case {
    const char* name;
    int32_t nextCue;   // the cue of the entry after the one played (-1 none)
    bool createNext;
    uint8_t flag;
    bool announced;
  };
  const Case cases[] = {
      {"flagged", 6, true, 1, true},
      {"not flagged", 6, true, 0, false},
      {"missing cue", 6, false, 1, false},
      {"no cue", -1, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reset discards the objects of the previous case, so the list is created again and list_
    // renewed before Entry() uses it.
    ResetCueDocument();
    list_ = CreateCueList(1);
    SentNotices().clear();
    (void)CreateCue(5, 1, 1);
    if (c.createNext) {
      Cue* next = CreateCue(c.nextCue, 1, 1);
      next->dspNotify = c.flag;
    }
    CueListEntry* first = Entry(10, 5);
    (void)Entry(11, c.nextCue);
    GoCueListEntry(0, first);
    EXPECT_EQ(Updates().size(), c.announced ? 1u : 0u);
    if (c.announced) EXPECT_EQ(Updates()[0], Update({0, 0}));  // a flagged cue without flagged entries
    // The waiting cue is cleared in all four cases, including those where nothing was announced,
    // so a later Go cannot send a stale one.
    EXPECT_EQ(core_.GetPlayer(0)->preloadCue, -1);
  }
}

TEST_F(PlayerUpdateTest, PayloadStopsAt1024Bytes) {
  (void)CreateCue(5, 1, 1);
  Cue* next = CreateCue(6, 1, 1);
  next->dspNotify = 1;
  // Key and subcue id are the same number, so the ids read back show which entries were kept and
  // in which order.
  for (int32_t key = 0; key < 600; ++key) FlaggedEntry(next, key, key, 1);
  CueListEntry* first = Entry(10, 5);
  (void)Entry(11, 6);
  GoCueListEntry(0, first);
  ASSERT_EQ(Updates().size(), 1u);
  const Bytes update = Updates()[0];
  const size_t payload = update.size() - 14 - 2;  // after the two headers, before checksum and F7
  EXPECT_EQ(payload, kPlayerUpdatePayloadBytes);
  std::vector<int32_t> ids;
  // Reading begins after the two player bytes, and the bound leaves out the checksum and F7. The
  // limit holds 2 + 511 * 2 = 1024 bytes, so ids 0 to 510 fit and the other 89 are dropped; 510 is
  // read from 126 and 3, as 126 + 3 * 128.
  for (size_t at = 14 + 2; at + 2 < update.size(); at += 2) ids.push_back(update[at] | update[at + 1] << 7);
  ASSERT_EQ(ids.size(), 511u);
  EXPECT_EQ(ids.front(), 0);
  EXPECT_EQ(ids.back(), 510);
}

TEST_F(PlayerUpdateTest, DuplicateCueKeepsTheFlags) {
  Cue* source = CreateCue(6, 1, 1);
  source->dspNotify = 1;
  FlaggedEntry(source, 1, 70, 1);
  FlaggedEntry(source, 2, 71, 0);
  const Cue* copy = DuplicateCue(source, 7);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->dspNotify, 1);
  // The copy must carry the flags on both levels, the cue's own and those of its entries, or a
  // duplicated cue would no longer be announced in the same way.
  EXPECT_EQ((*copy->entries.GetValuePointer(1))->dspNotify, 1);
  EXPECT_EQ((*copy->entries.GetValuePointer(2))->dspNotify, 0);
}

}  // namespace

namespace {

// Mixer-settings subcues recalled through the engine's value access.
class MixerSettingsRecallTest : public PlayerUpdateTest {
 protected:
  void SetUp() override {
    PlayerUpdateTest::SetUp();
    // Without the recording apply, recalled values go to the engine's value access, here a table
    // that notes each set with its wait and fade.
    SetParameterApply(nullptr);
    SetEngineValueAccess(&table_);
  }
  void TearDown() override {
    // The access points at a member of this fixture, so it is withdrawn before the fixture is
    // destroyed.
    SetEngineValueAccess(nullptr);
    PlayerUpdateTest::TearDown();
  }
  struct Set {
    uint32_t key;
    uint32_t number;
    std::string text;
    int32_t wait, fade;
    bool operator==(const Set& o) const {
      return key == o.key && number == o.number && text == o.text && wait == o.wait && fade == o.fade;
    }
  };
  std::vector<Set> Sets() const {
    std::vector<Set> sets;
    for (const auto& s : table_.sets) sets.push_back({s.key, s.number, s.text, s.wait, s.fade});
    return sets;
  }
  template <class Entry>
  static void Fill(Entry* e, uint8_t parameterClass, uint8_t number, int32_t value, int32_t wait, int32_t fade) {
    // A template because the single, linear and planar entries are separate types that share these
    // field names.
    e->parameterClass = parameterClass;
    e->parameterNumber = number;
    e->value = value;
    e->waitTime = wait;
    e->fadeTime = fade;
  }
  /// Subcue 90: a level with wait and fade, a label text, a linear and a planar entry, an
  /// entry of another parameter class and one on an isolated input.
  void BuildSubcue() {
    MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, 90, 4, 1, 1);
    SingleMixerParameterEntry level;
    Fill(&level, 0, 14, 700, 5, 20);
    level.ranges[0] = IndexRange(2, 2);
    SingleMixerParameterEntry label;
    Fill(&label, 0, 1, 0, 0, 0);
    label.ranges[0] = IndexRange(1, 1);
    ASSERT_TRUE(label.SetText("Vox"));
    SingleMixerParameterEntry plugIn;
    // For this class 4 entry the wait of 9 is not passed on: the expected set has wait 0 and keeps
    // the fade of 30. The class 0 entries keep both times.
    Fill(&plugIn, 4, 3, 1234, 9, 30);
    plugIn.ranges[0] = IndexRange(7, 7);
    plugIn.ranges[1] = IndexRange(1, 1);
    SingleMixerParameterEntry isolated;
    Fill(&isolated, 0, 14, 100, 0, 0);
    isolated.ranges[0] = IndexRange(3, 3);
    for (const auto* e : {&level, &label, &plugIn, &isolated}) ASSERT_TRUE(s->single.AddTail(*e));
    LinearMixerParameterEntry linear;
    Fill(&linear, 0, 55, 500, 0, 10);
    // With this flag the list runs over the second index and the fixed range gives the first, so
    // the sets land on (1, 0), (1, 1) and (1, 3).
    linear.listIsSecond = 1;
    linear.fixedRange = IndexRange(1, 1);
    ASSERT_TRUE(linear.rangeList.AddTail(IndexRange(0, 1)));
    ASSERT_TRUE(linear.rangeList.AddTail(IndexRange(3, 3)));
    ASSERT_TRUE(s->linear.AddTail(linear));
    PlanarMixerParameterEntry planar;
    Fill(&planar, 0, 57, 600, 1, 2);
    ASSERT_TRUE(planar.rangeLists[0].AddTail(IndexRange(0, 0)));
    ASSERT_TRUE(planar.rangeLists[0].AddTail(IndexRange(2, 2)));
    ASSERT_TRUE(planar.rangeLists[1].AddTail(IndexRange(4, 5)));
    ASSERT_TRUE(s->planar.AddTail(planar));
    // Marks parameter 14 of input 3 as isolated. Its entry is then skipped, so the value 100 is
    // absent from the expected sets.
    table_.isolated[sv4_test::Key(0, 14, 3, 0)] = true;
  }

  sv4_test::TableValues table_;
};

TEST_F(MixerSettingsRecallTest, EachEntryIsSetOverItsRangesWithItsTimes) {
  BuildSubcue();
  MixerParameterSubcue* other = CreateMixerParameterSubcue(kSubcueMixerParameter, 91, 1, 0, 0);
  SingleMixerParameterEntry skipped;
  Fill(&skipped, 0, 14, 999, 0, 0);
  ASSERT_TRUE(other->single.AddTail(skipped));
  Cue* cue = CreateCue(5, 1, 1);
  PutCueSubcueEntry(cue, 1, 90, 0, 0, 0, 1);
  PutCueSubcueEntry(cue, 2, 91, 0, 0, 0, 0);  // a disabled entry recalls nothing
  using sv4_test::Key;
  // Order matters in this comparison: three single entries, then three linear addresses, then the
  // four planar ones with the second index running fastest. A set of 999 would mean the disabled
  // entry had been recalled.
  const std::vector<Set> timed{
      {Key(0, 14, 2, 0), 700, "", 5, 20},   {Key(0, 1, 1, 0), 0, "Vox", 0, 0},     {Key(4, 3, 7, 1), 1234, "", 0, 30},
      {Key(0, 55, 1, 0), 500, "", 0, 10},   {Key(0, 55, 1, 1), 500, "", 0, 10},    {Key(0, 55, 1, 3), 500, "", 0, 10},
      {Key(0, 57, 0, 4), 600, "", 1, 2},    {Key(0, 57, 0, 5), 600, "", 1, 2},     {Key(0, 57, 2, 4), 600, "", 1, 2},
      {Key(0, 57, 2, 5), 600, "", 1, 2},
  };
  GoCueListEntry(0, Entry(10, 5));
  EXPECT_EQ(Sets(), timed);
  // An instant recall sets the same values at once.
  table_.sets.clear();
  RecallCueInstant(cue, 0, 5);
  std::vector<Set> instant = timed;
  // An instant recall drops both times but keeps addresses, values, text and order.
  for (Set& s : instant) s.wait = s.fade = 0;
  EXPECT_EQ(Sets(), instant);
}

TEST_F(MixerSettingsRecallTest, AcceleratorRecallsAWholeFaderRangeAtOnce) {
  // Uses the real engine values in place of the recording table, because this test reads the
  // levels back after the recall.
  SetEngineValueAccess(&GetEngineValues());
  MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, 92, 1, 0, 0);
  SingleMixerParameterEntry levels;
  Fill(&levels, 0, 14, 700, 0, 0);
  levels.ranges[0] = IndexRange(0, 1);
  ASSERT_TRUE(s->single.AddTail(levels));
  const CueSubcueEntry entry{0, 92, 0, 0, 0, 1};
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "accelerator on" : "accelerator off");
    const uint8_t command[] = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 10, 0, uint8_t(on ? 1 : 0), 0, 0xF7};
    MIDISysEx sysex;
    for (uint8_t b : command) (void)sysex.AppendUncounted(b);
    (void)GetSV4Subsystem()->HandleSysex(sysex);
    EngineAddress a;
    a.parameter = 14;
    // Both levels go back to 0 before each recall, so the second pass cannot succeed on the 700
    // left by the first.
    for (a.index1 = 0; a.index1 < 2; ++a.index1) GetEngineValues().SetEngineValue(a, 0, nullptr, -1, -1, -1);
    EXPECT_EQ(RecallMixerParameterSubcue(&entry, true, 0), 0);
    for (a.index1 = 0; a.index1 < 2; ++a.index1) {
      EngineValue v;
      ASSERT_TRUE(GetEngineValues().GetEngineValue(a, false, &v));
      EXPECT_EQ(v.number, 700u);
    }
  }
  // The handler was used once: the next accelerator command logs the count.
  const uint8_t off[] = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 10, 0, 0, 0, 0xF7};
  MIDISysEx sysex;
  for (uint8_t b : off) (void)sysex.AppendUncounted(b);
  (void)GetSV4Subsystem()->HandleSysex(sysex);
  // The recall covered two inputs but counts as one acceleration, so the whole range was handed
  // over in a single call. The pass with the accelerator off added nothing to the count.
  EXPECT_EQ(engine_test::CountLinesContaining("Accelerator 0 is now 0 - 1 accelerations,"), 1);
}

}  // namespace
