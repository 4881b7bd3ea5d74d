// ControlCommandsTest.cpp — class 16 control and class 31 alert commands: players, value sets, replies, length faults.
#include "zeb9/casl/caslsx.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/SV4TestSupport.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <gtest/gtest.h>

// Named, so that its helpers never meet other tests' in a unity build.
namespace control_commands_test {

using namespace msgkit::engine;
using engine_test::Bytes;
using engine_test::Cat;

// Encodes a 14-bit word as two 7-bit bytes, low first: W(700) is {0x3C, 0x05}, since 5 * 128 + 60
// = 700. Higher bits are dropped.
Bytes W(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }

struct Sent {
  uint8_t letter;
  Bytes bytes;
};

// The target is the vector given to SetControlOutput together with this function. The bytes are
// copied out, so a record stays valid after the message is gone.
void Record(void* target, uint8_t letter, const MIDISysEx& message) {
  static_cast<std::vector<Sent>*>(target)->push_back({letter, engine_test::BytesOf(message)});
}

// Sends framed commands through CaslSysex and watches their effects in four places: the core's
// players, the sets recorded by table_, the replies in sent_ and the captured log.
class ControlCommandsTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    ASSERT_EQ(ConfigureWithDocument(4, 2, 3, false), 0);
    // One cycle is run on the new configuration before the value table and the output are
    // attached, so neither can hold anything from it.
    core_.Cycle();
    SetEngineValueAccess(&table_);
    SetControlOutput(&Record, &sent_);
    // These settings are shared by the process; without the reset a time limit or countdown from
    // an earlier test would still be there.
    GetControlSettings() = ControlSettings();
  }
  void TearDown() override {
    // The output and the value access point at members of this fixture, so they are detached
    // before those members are destroyed.
    SetControlOutput(nullptr, nullptr);
    SetEngineValueAccess(nullptr);
    DestroyCueDocument();
    MixerHarness::TearDown();
  }
  int32_t SendClass(uint8_t classByte, uint8_t command, const Bytes& payload) {
    MIDISysEx sysex;
    casl_test::FillSysex(&sysex, engine_test::Framed(Cat({{0x1F, 0x7E, classByte, 0x3F, command}, payload})));
    return CaslSysex(nullptr, nullptr, &sysex);
  }
  int32_t Send(uint8_t command, const Bytes& payload) { return SendClass(kClassControl, command, payload); }
  std::vector<PlayerMode> Modes() {
    std::vector<PlayerMode> modes;
    // Three matches the player count that SetUp configures.
    for (int32_t p = 0; p < 3; ++p) modes.push_back(core_.GetPlayer(p)->mode);
    return modes;
  }
  void SetModes(PlayerMode mode) {
    for (int32_t p = 0; p < 3; ++p) core_.ResetPlayer(p, mode);
  }
  /// The reply the engine should send: its own device after 3E, checksum by the independent helper.
  static Bytes Reply(uint8_t command, const Bytes& fields) {
    // A reply has 3E and a device number before its command, where a request from SendClass has 3F
    // and no device byte.
    return engine_test::Framed(Cat({{0x1F, 0x7E, 0x10, 0x3E, uint8_t(OwnDeviceNumber()), command}, fields}));
  }

  sv4_test::TableValues table_;
  std::vector<Sent> sent_;
  engine_test::ScopedLogStorage log_;
};

constexpr PlayerMode kRun = PlayerMode::kRunning, kStop = PlayerMode::kStop, kDone = PlayerMode::kComplete,
                     kUnused = PlayerMode::kUnused;

TEST_F(ControlCommandsTest, PlayerModeCodesMapOntoModesAndCodeFourIsIgnored) {
  struct Case {
    Bytes payload;
    std::vector<PlayerMode> modes;
  };
  // Codes 0 and 1 both run a player, 2 stops it and 3 completes it. The second byte is a
  // zero-based player, so {2, 2} stops the third one, and 127 selects all. Codes 4 and 9 change
  // nothing yet still answer 0.
  const Case cases[] = {
      {{0, 1}, {kUnused, kRun, kUnused}},   {{1, 1}, {kUnused, kRun, kUnused}},
      {{2, 2}, {kUnused, kUnused, kStop}},  {{3, 0}, {kDone, kUnused, kUnused}},
      {{2, 127}, {kStop, kStop, kStop}},    {{3}, {kDone, kDone, kDone}},  // no player byte: all
      {{4, 1}, {kUnused, kUnused, kUnused}}, {{9}, {kUnused, kUnused, kUnused}},
  };
  for (const Case& c : cases) {
    // Starting every case from kUnused shows which players the command reached and that the others
    // were left alone.
    SetModes(kUnused);
    EXPECT_EQ(Send(1, c.payload), 0);
    EXPECT_EQ(Modes(), c.modes) << int(c.payload[0]);
  }
}

TEST_F(ControlCommandsTest, StopCommandsReachTheListedPlayers) {
  struct Case {
    uint8_t command;
    Bytes players;
    std::vector<bool> eventsStopped;
    std::vector<PlayerMode> modes;
  };
  // Command 2 clears pending events and leaves the modes alone. Command 13 also puts the players
  // in stop mode, except with 127, which clears all events but changes no mode.
  const Case cases[] = {
      {2, {}, {true, true, true}, {kRun, kRun, kRun}},
      {2, {0, 2}, {true, false, true}, {kRun, kRun, kRun}},
      {13, {}, {true, true, true}, {kStop, kStop, kStop}},
      {13, {127}, {true, true, true}, {kRun, kRun, kRun}},  // every player's events, no mode change
      {13, {1}, {false, true, false}, {kRun, kStop, kRun}},
  };
  for (const Case& c : cases) {
    SetModes(kRun);
    // Any value other than kNoId will do here: a stopped player is recognised by pending having
    // gone back to kNoId.
    for (int32_t p = 0; p < 3; ++p) core_.GetPlayer(p)->pending = 5;
    EXPECT_EQ(Send(c.command, c.players), 0);
    for (int32_t p = 0; p < 3; ++p) {
      EXPECT_EQ(core_.GetPlayer(p)->pending == kNoId, c.eventsStopped[p]) << int(c.command) << " player " << p;
    }
    EXPECT_EQ(Modes(), c.modes) << int(c.command);
  }
}

TEST_F(ControlCommandsTest, ValueSetsGoThroughTheValueAccess) {
  struct Case {
    uint8_t command;
    Bytes payload;
    int32_t result;
    std::vector<sv4_test::TableValues::SetCall> sets;
  };
  // In {14}, W(2), W(0), W(700) the fields are parameter, two indexes and value, giving Key(0, 14,
  // 2, 0) = 700. Command 14 adds wait and fade words. Command 15 sends a parameter and a group
  // count, then groups of two indexes, value and fade, and its wait is recorded as 0. Command 9
  // answers 0 where the others answer -1.
  const Case cases[] = {
      {3, Cat({{14}, W(2), W(0), W(700)}), -1, {{sv4_test::Key(0, 14, 2, 0), 700, "", -1, -1}}},
      {3, Cat({{9}, W(3), W(4), W(1), {2}}), -1, {{sv4_test::Key(2, 9, 3, 4), 1, "", -1, -1}}},  // n = 16: kind byte
      {9, Cat({{30}, W(1), W(0), W(500)}), 0, {{sv4_test::Key(0, 30, 1, 0), 500, "", -1, -1}}},
      {14, Cat({{14}, W(1), W(0), W(600), W(20), W(35)}), -1, {{sv4_test::Key(0, 14, 1, 0), 600, "", 20, 35}}},
      {15,
       Cat({{38, 2}, W(1), W(0), W(100), W(7), W(2), W(0), W(200), W(0)}),
       -1,
       {{sv4_test::Key(0, 38, 1, 0), 100, "", 0, 7}, {sv4_test::Key(0, 38, 2, 0), 200, "", 0, 0}}},
      {15, {38, 0}, -1, {}},
      {23, Cat({{0, 4, 60}, W(5), W(0), {3, 'a', 'b', 'c'}}), -1, {{sv4_test::Key(4, 60, 5, 0), 0xFFFFFFFFu, "abc", -1, -1}}},
  };
  for (const Case& c : cases) {
    table_.sets.clear();
    EXPECT_EQ(Send(c.command, c.payload), c.result) << int(c.command);
    // Must be an assertion that ends the test: the loop below indexes table_.sets by the expected
    // count.
    ASSERT_EQ(table_.sets.size(), c.sets.size()) << int(c.command);
    for (size_t i = 0; i < c.sets.size(); ++i) {
      EXPECT_EQ(table_.sets[i].key, c.sets[i].key) << int(c.command);
      EXPECT_EQ(table_.sets[i].number, c.sets[i].number) << int(c.command);
      EXPECT_EQ(table_.sets[i].text, c.sets[i].text) << int(c.command);
      EXPECT_EQ(table_.sets[i].wait, c.sets[i].wait) << int(c.command);
      EXPECT_EQ(table_.sets[i].fade, c.sets[i].fade) << int(c.command);
    }
  }
  // A text of length 0 is set as no text at all.
  table_.sets.clear();
  EXPECT_EQ(Send(23, Cat({{0, 4, 60}, W(5), W(0), {0}})), -1);
  ASSERT_EQ(table_.sets.size(), 1u);
  // Looks at the stored value because a recorded set shows "" for numeric sets too, which would
  // not tell an empty text from none.
  EXPECT_FALSE(table_.values[sv4_test::Key(4, 60, 5, 0)].hasText);
}

TEST_F(ControlCommandsTest, TextSetsOnMixerParametersCarryMinusOne) {
  // Replaces the recording table with the engine's real values, so only the returned codes are
  // checked here.
  SetEngineValueAccess(&GetEngineValues());
  for (uint8_t parameter : {14, 88, 97, 123}) {
    EXPECT_EQ(Send(23, Cat({{0, 0, parameter}, W(0), W(0), {2, 'o', 'k'}})), -1) << int(parameter);
  }
  EXPECT_EQ(Send(3, Cat({{97}, W(0), W(0), W(1)})), -1);
}

TEST_F(ControlCommandsTest, ShortMessagesAreRefusedAndChangeNothing) {
  struct Case {
    uint8_t command;
    Bytes payload;
  };
  // Most payloads stop short of the last field. Command 3 takes at least 7 bytes (1 + 2 + 2 + 2)
  // and gets 6; {38, 100} announces 100 groups and carries none.
  const Case cases[] = {
      {1, {}},
      {3, Cat({{14}, W(2), W(0), {0x7F}})},
      {4, Cat({{14}, W(2), W(0)})},
      {9, Cat({{14}, W(2), W(0), {1}})},
      {10, {14}},
      {14, Cat({{14}, W(1), W(0), W(600), W(20), {1}})},
      {15, Cat({{38, 2}, W(1), W(0), W(100), W(7), W(2), W(0), W(200)})},  // the second group lacks its fade
      {15, {38, 100}},
      {21, {1, 2, 0}},
      {22, {1, 0}},
      {23, Cat({{0, 4, 60}, W(5), W(0), {4, 'a', 'b', 'c'}})},  // length 4, three bytes
      {23, Cat({{0, 4, 60}, W(5)})},
  };
  for (const Case& c : cases) {
    table_.sets.clear();
    SetModes(kUnused);
    EXPECT_EQ(Send(c.command, c.payload), kResultBadLength) << int(c.command) << " of " << c.payload.size();
    // Matters most for command 15, whose first group is complete: no set at all means that the
    // whole length is checked before the first group is applied.
    EXPECT_TRUE(table_.sets.empty()) << int(c.command);
    EXPECT_EQ(Modes(), (std::vector<PlayerMode>{kUnused, kUnused, kUnused}));
    EXPECT_TRUE(sent_.empty());
  }
  // Commands 21 and 22 write to the control settings and not to the value table, so their refusal
  // shows in the untouched defaults.
  EXPECT_EQ(GetControlSettings().timeLimit, -1);
  EXPECT_EQ(GetControlSettings().countdownRates[0], 0);
  EXPECT_EQ(SendClass(kClassAlert, 3, {}), kResultBadLength);
}

TEST_F(ControlCommandsTest, CommandsThatNeedTheDocumentReportItsAbsence) {
  DestroyCueDocument();
  struct Case {
    uint8_t command;
    Bytes payload;
    int32_t result;
    bool logged;
  };
  // Commands 9, 10, 21 and 22 log and answer 10. Command 23 logs too but keeps its usual -1.
  // Command 24 answers 0 silently and, as the check after the loop shows, relays nothing.
  const Case cases[] = {
      {9, Cat({{14}, W(2), W(0), W(700)}), 10, true},
      {10, Cat({{14}, W(2), W(0), W(700)}), 10, true},
      {21, Cat({{1}, W(2), {3}}), 10, true},
      {22, Cat({W(2), {6}}), 10, true},
      {23, Cat({{0, 4, 60}, W(5), W(0), {1, 'a'}}), -1, true},
      {24, {0x1F, 0x7E}, 0, false},
      {3, Cat({{14}, W(2), W(0), W(700)}), -1, false},  // sets the value all the same
  };
  for (const Case& c : cases) {
    // Log lines pile up over the cases, so each case compares the count before and after its own
    // command.
    const int before = engine_test::CountLinesContaining("&eThere is no document. (zeb9/casl/caslsx:");
    EXPECT_EQ(Send(c.command, c.payload), c.result) << int(c.command);
    EXPECT_EQ(engine_test::CountLinesContaining("&eThere is no document. (zeb9/casl/caslsx:") - before, c.logged ? 1 : 0)
        << int(c.command);
  }
  EXPECT_TRUE(sent_.empty());
  // The single set comes from command 3; the text set of command 23 did not get through without a
  // document.
  ASSERT_EQ(table_.sets.size(), 1u);
  EXPECT_EQ(GetControlSettings().timeLimit, -1);
}

TEST_F(ControlCommandsTest, SetForAllReachesEveryChannelAndTheEchoRepeatsTheFields) {
  // The message names index 0 only, yet all four inputs are expected to move.
  const Bytes fields = Cat({{14}, W(0), W(0), W(640)});
  const float before = core_.Faders(14)->Value(3);
  EXPECT_EQ(Send(4, fields), -1);
  EXPECT_TRUE(sent_.empty());
  // Channels are compared with each other and not with a figure worked out from 640, so the test
  // does not depend on the fader taper.
  for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(core_.Faders(14)->Value(i), core_.Faders(14)->Value(0));
  // Without this the loop above would also pass if the command had changed nothing, as equal
  // faders would stay equal.
  EXPECT_NE(core_.Faders(14)->Value(3), before);

  EXPECT_EQ(Send(10, Cat({{14}, W(0), W(0), W(300)})), -1);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].letter, '=');
  // Command 10 sets like command 4 and then sends the fields back under command 4, not under its
  // own number.
  EXPECT_EQ(sent_[0].bytes, Reply(0x04, Cat({{14}, W(0), W(0), W(300)})));
  EXPECT_FLOAT_EQ(core_.Faders(14)->Value(2), core_.Faders(14)->Value(0));
}

TEST_F(ControlCommandsTest, RelaySendsThePayloadWithItsOwnChecksum) {
  const Bytes payload = {0x1F, 0x7E, 0x22, 0x05, 0x7F, 0x40};
  EXPECT_EQ(Send(24, payload), 0);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].letter, '=');
  // The payload becomes the entire body of the sent message, with no reply header put in front.
  EXPECT_EQ(sent_[0].bytes, engine_test::Framed(payload));
  sent_.clear();
  EXPECT_EQ(Send(24, {}), 0);
  ASSERT_EQ(sent_.size(), 1u);
  // An empty payload still produces a message: the sum of no bytes is 0, so the checksum byte is
  // 0.
  EXPECT_EQ(sent_[0].bytes, (Bytes{0xF0, 0x00, 0xF7}));
}

TEST_F(ControlCommandsTest, DocumentStatusCountsEveryTableAndTheNestedRecords) {
  EXPECT_EQ(Send(26, {}), 0);
  ASSERT_EQ(sent_.size(), 1u);
  // Nine counters of two 7-bit bytes each make 18 bytes. The request is command 26 and the reply
  // carries 27 (0x1B).
  EXPECT_EQ(sent_[0].bytes, Reply(0x1B, Bytes(18, 0)));

  CueList* first = CreateCueList(1);
  CueList* second = CreateCueList(2);
  for (int32_t i = 0; i < 2; ++i) (void)InsertCueListEntry(first, i, 10, 0, 0, 0, 0, false);
  (void)InsertCueListEntry(second, 0, 11, 0, 0, 0, 0, false);
  Cue* cue = CreateCue(10, 0, 1);
  PutCueSubcueEntry(cue, 1, 300, 0, 0, 0, 1);
  PutCueSubcueEntry(cue, 2, 301, 0, 0, 0, 1);
  // Subcue 300 is used by two cues, so there are three subcue entries but only two subcues: nested
  // records are counted per entry, not per distinct target.
  PutCueSubcueEntry(CreateCue(11, 0, 1), 1, 300, 0, 0, 0, 1);
  auto* external = static_cast<ExternalSubcue*>(CreateSubcue(kSubcueExternal, 300, 0, 0, 0));
  for (int32_t i = 0; i < 3; ++i) external->commands.push_back(CreateExternalCommand());
  (void)CreateSubcue(kSubcueMixerParameter, 301, 0, 0, 0);
  Doc_PutSyncMapByID(5, CreateSyncMap(5, 0, 1));

  sent_.clear();
  EXPECT_EQ(Send(26, {}), 0);
  ASSERT_EQ(sent_.size(), 1u);
  // subcues, cues, cue lists, maps, trajectories, sync maps, list entries, subcue entries, external commands
  EXPECT_EQ(sent_[0].bytes, Reply(0x1B, Cat({W(2), W(2), W(2), W(0), W(0), W(1), W(3), W(3), W(3)})));
  DestroyCueDocument();
  sent_.clear();
  // With no document the status is still answered, with all counts at zero, and is not treated as
  // an error.
  EXPECT_EQ(Send(26, {}), 0);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].bytes, Reply(0x1B, Bytes(18, 0)));
}

TEST_F(ControlCommandsTest, CountdownsTimeLimitAndLevelAreKeptForTheMainLoop) {
  struct Case {
    uint8_t slot;
    int32_t index;
  };
  // Slots 1 to 5 map to indexes 0 to 4, so slot 5 lands in 4. Slots 0 and 6 lie outside that range
  // and fall back to index 0.
  for (const Case& c : {Case{1, 0}, Case{5, 4}, Case{0, 0}, Case{6, 0}}) {
    // Three of the four cases write index 0; without the reset a value left by the first would
    // hide a later one that wrote nothing.
    GetControlSettings() = ControlSettings();
    EXPECT_EQ(Send(21, Cat({{c.slot}, W(300), {7}})), 0);
    EXPECT_EQ(GetControlSettings().countdownRates[c.index], 300 * 50) << int(c.slot);
    EXPECT_EQ(GetControlSettings().countdownFactors[c.index], 7) << int(c.slot);
  }
  EXPECT_EQ(Send(22, Cat({W(3), {0}})), 0);
  // The word is multiplied by 100 and then by the 38000 host ticks of a millisecond, so 3 gives
  // 300 ms or 11,400,000 ticks. A word of 0 means no limit and is kept as -1.
  EXPECT_EQ(GetControlSettings().timeLimit, int64_t(300) * 38000);
  EXPECT_EQ(GetControlSettings().globalLevel, int64_t(1) << 31);
  EXPECT_EQ(Send(22, Cat({W(0), {20}})), 0);
  EXPECT_EQ(GetControlSettings().timeLimit, -1);
  // A level byte of 0 gives full scale, 2^31, and 20 gives a tenth of it, as 20 dB of attenuation
  // does. The tolerance of 1 allows for rounding 214748364.8 to an integer.
  EXPECT_NEAR(double(GetControlSettings().globalLevel), double(int64_t(1) << 31) / 10.0, 1.0);
}

TEST_F(ControlCommandsTest, OtherClassesAndAlertsAnswerZero) {
  EXPECT_EQ(SendClass(20, 1, {1, 2, 3}), 0);
  EXPECT_EQ(SendClass(kClassControl, 99, {}), 0);
  EXPECT_EQ(SendClass(kClassAlert, 6, {}), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("Alert Test 1,2,3..."), 1);
  // Alert command 3 keeps its byte as the alert output; sent without that byte it is refused as
  // too short.
  EXPECT_EQ(SendClass(kClassAlert, 3, {2}), 0);
  EXPECT_EQ(GetControlSettings().alertOutput, 2);
  EXPECT_EQ(SendClass(kClassAlert, 9, {}), 0);
  EXPECT_TRUE(table_.sets.empty());
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ControlCommandsTest, MissingPlayerIsLoggedOnlyWhileTheMixerIsConfigured) {
  // The player index is zero-based and the logged number one-based, so 6 is reported as player 7.
  EXPECT_EQ(CASL_ERROR(CaslError::kPlayer, 6), 24);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue List Player 7 not found. (ControlCommandsTest.cpp:"), 1);
  core_.ResetGlobals();
  ASSERT_FALSE(core_.IsConfigured());
  // The code is returned whether or not the line is logged, so callers get 24 either way; only the
  // count staying at 1 shows the silence.
  EXPECT_EQ(CASL_ERROR(CaslError::kPlayer, 6), 24);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue List Player 7 not found."), 1);
  // An ID mismatch is logged even now that the mixer is unconfigured; the silence applies to the
  // missing player.
  EXPECT_EQ(CASL_ID_MISMATCH("Cue", 1, 2, 3), 20);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCue ID mismatch. 1 2 3 (ControlCommandsTest.cpp:"), 1);
}

// Each handler's failure line names that handler's source, whichever file of this tree holds
// it; peers and operators match the name, not the line.
TEST_F(ControlCommandsTest, FailureLinesNameTheHandlersSource) {
  struct Row {
    const char* name;
    bool document;
    Bytes before;  // a class 17 message sent first (empty: none)
    uint8_t classByte, command;
    Bytes payload;
    int32_t code;
    const char* line;
  };
  // The setup message for ExternalCommandMissing creates ID 9 first, so that the row fails on
  // command 3 and not on a missing subcue. SubcueTypeRefused logs its line although it answers 0.
  const Row rows[] = {
      {"ControlWithoutDocument", false, {}, kClassControl, 9, Cat({{1}, W(0), W(0), W(0)}), 10,
       "&eThere is no document. (zeb9/casl/caslsx:"},
      {"CueListMissing", true, {}, 17, 19, Cat({W(5), W(10), W(3)}), 14, "&eCue List 5 not found. (zeb9/casl/caslsx2:"},
      {"CueMissing", true, {}, 17, 24, Cat({W(7), W(1), W(3)}), 13, "&eCue 7 not found. (zeb9/casl/caslsx4:"},
      {"SubcueTypeRefused", true, {}, 17, 4, Cat({W(5), W(9)}), 0, "&cFailed to create subcue. (zeb9/casl/caslsx4:"},
      {"ExternalCommandMissing", true, Cat({{4}, W(18), W(9)}), 17, 57, Cat({W(9), W(3)}), 16,
       "&eExternal Cmd 3 not found. (zeb9/casl/caslsx5:"},
      {"MixerBlockKindUnknown", true, Cat({{104}, W(9), W(1), W(0), W(0), W(0)}), 17, 105,
       Cat({W(9), {0, 7, 0, 14, 0, 0, 0, 0}}), 20, "&cFailed to create UnknownMixerParameterBlock. (zeb9/casl/caslsx6:"},
      {"PanoscapeMissing", true, {}, 18, 10, Cat({W(6), W(1), {1}}), 18, "&ePanoscape 6 not found. (zeb9/casl/caslsx8:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DestroyCueDocument();
    // Each row starts with an empty document, so an object made by an earlier row cannot turn a
    // "not found" into a success.
    if (row.document) ResetCueDocument();
    if (!row.before.empty()) {
      // The first byte of `before` is the command and the rest its payload. It has to succeed, or
      // the row would be testing a different failure.
      ASSERT_EQ(SendClass(17, row.before[0], Bytes(row.before.begin() + 1, row.before.end())), 0);
    }
    const int before = engine_test::CountLinesContaining(row.line);
    EXPECT_EQ(SendClass(row.classByte, row.command, row.payload), row.code);
    EXPECT_EQ(engine_test::CountLinesContaining(row.line) - before, 1);
  }
}

}  // namespace control_commands_test
