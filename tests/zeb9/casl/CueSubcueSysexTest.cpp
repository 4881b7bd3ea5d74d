// CueSubcueSysexTest.cpp — class 17 subcue commands: external commands, audition, sync maps, recalls, with their faults.
#include "zeb9/casl/CueSubcueSysex.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/MIDISubSystemManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cue_subcue_sysex_test {

using namespace msgkit::engine;
using namespace msgkit::engine::subcue_cmd;
using engine_test::Bytes;
using engine_test::Cat;

Bytes W(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }
Bytes W21(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t((v >> 14) & 0x7F)}; }
Bytes N(uint8_t b) { return {uint8_t(b & 0x0F), uint8_t(b >> 4)}; }

struct Sent {
  int32_t port;
  Bytes bytes;
};
std::vector<Sent>& Midi() {
  static std::vector<Sent> midi;
  return midi;
}
void RecordMidi(int32_t port, const uint8_t* bytes, uint32_t count) { Midi().push_back({port, Bytes(bytes, bytes + count)}); }

/// An external command block: type, byte parameters, wait, second time, then data (or
/// the six values when `data` is empty), then the marker.
Bytes Block(uint8_t type, uint8_t device, uint8_t port, uint32_t wait, const Bytes& data, const Bytes& values,
            uint8_t marker = 'U') {
  Bytes out = Cat({{type, device, 0, port}, W(wait), W(3), W(uint32_t(data.size()))});
  for (uint8_t b : data.empty() ? values : data) out = Cat({out, N(b)});
  out.push_back(marker);
  return out;
}

class CueSubcueSysexTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    ClearAudition();
    Midi().clear();
    ASSERT_EQ(ConfigureWithDocument(2, 2, 2, true), 0);
    core_.SetNoticeOutput(&RecordNotice, this);
    core_.SetOwnDevice(0x22);
    SetMidiPortOutput(&RecordMidi);
  }
  void TearDown() override {
    ClearAudition();
    SetMidiPortOutput(nullptr);
    core_.SetNoticeOutput(nullptr, nullptr);
    core_.SetOwnDevice(0);
    DestroyCueDocument();
    GetEngineValues().SetProjectCount(0);
    MixerHarness::TearDown();
  }
  static void RecordNotice(void* target, const MIDISysEx& m) {
    static_cast<CueSubcueSysexTest*>(target)->notices_.emplace_back(m.Data(), m.Data() + m.Length());
  }
  int32_t Send(uint8_t command, const Bytes& payload) {
    MIDISysEx sysex;
    casl_test::FillSysex(&sysex, engine_test::Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, command}, payload})));
    return CaslSysex(nullptr, nullptr, &sysex);
  }
  ExternalSubcue* External(int32_t id) {
    if (FindSubcue(id) == nullptr) CreateSubcue(kSubcueExternal, id, 0, 0, 0);
    return dynamic_cast<ExternalSubcue*>(FindSubcue(id));
  }

  std::vector<Bytes> notices_;
  engine_test::ScopedLogStorage log_;
};

TEST_F(CueSubcueSysexTest, ExternalBlockTakesValuesOrDataBeforeItsMarker) {
  ExternalSubcue* subcue = External(40);
  const Bytes values = {0x93, 60, 100, 0, 0, 0};
  ASSERT_EQ(Send(kPutExternal, Cat({W(40), W(0), Block(2, 63, 2, 20, {}, values)})), 0);
  ASSERT_EQ(subcue->commands.size(), 1u);
  const ExternalCommand& x = *subcue->commands[0];
  EXPECT_EQ(x.type, 2);
  EXPECT_EQ(x.device, 63);
  EXPECT_EQ(x.port, 2);
  EXPECT_EQ(x.delay, 187);
  EXPECT_EQ(x.noteLength, 28);
  EXPECT_EQ(x.message[0], 0x93);
  EXPECT_EQ(x.message[1], 60);
  EXPECT_EQ(x.message[2], 100);
  EXPECT_EQ(subcue->duration, 187) << "the longest wait";

  ASSERT_EQ(Send(kPutExternal, Cat({W(40), W(5), Block(19, 63, 1, 2, {0xF0, 0x7F, 0xF7}, {})})), 0);
  ASSERT_EQ(subcue->commands.size(), 2u) << "no command at 5: appended";
  EXPECT_EQ(subcue->commands[1]->longMessage, (std::vector<int32_t>{0xF0, 0x7F, 0xF7}));
  EXPECT_EQ(subcue->duration, 187);

  // 'U' one byte late: the marker position holds a value byte.
  Bytes late = Block(2, 63, 2, 0, {}, {0x95, 70, 1, 0, 0, 0}, 0x10);
  late.push_back('U');
  EXPECT_EQ(Send(kPutExternal, Cat({W(40), W(0), late})), 101);
  EXPECT_EQ(engine_test::CountLinesContaining("&eCASL sysex end marker not found."), 1);
  EXPECT_EQ(subcue->commands[0]->message[1], 60) << "values without a marker are not taken";
  EXPECT_EQ(Send(kPutExternal, Cat({W(40), W(0), Block(2, 63, 2, 0, {}, {})})), 101) << "too short for six values";
  EXPECT_EQ(Send(kPutExternal, Cat({W(41), W(0), Block(2, 63, 2, 0, {}, values)})), 11);
  EXPECT_EQ(Send(kPutExternal, Cat({W(40), W(0), {2, 63, 0, 2}, W(0)})), kResultBadLength);
}

TEST_F(CueSubcueSysexTest, ExternalFieldCommandsEditOneCommand) {
  ExternalSubcue* subcue = External(40);
  ASSERT_EQ(Send(kAddExternal, Cat({W(40), W(9)})), 0);
  ASSERT_EQ(Send(kAddExternal, Cat({W(40), W(9)})), 0);
  ASSERT_EQ(Send(kAddExternal, Cat({W(40), W(0)})), 0) << "a command is at 0: nothing added";
  ASSERT_EQ(subcue->commands.size(), 2u);
  EXPECT_EQ(subcue->commands[0]->port, 5) << "third byte parameter 5 when made";
  ASSERT_EQ(Send(kSetExternalType, Cat({W(40), W(1), {3}})), 0);
  EXPECT_EQ(subcue->commands[1]->message[0], 0x90) << "type 3 sets its status byte";
  struct Case {
    uint8_t command;
    Bytes value;
    int32_t ExternalCommand::*field;
    int32_t expected;
  };
  const Case cases[] = {
      {kSetExternalWait, W(10), &ExternalCommand::delay, 93},
      {kSetExternalFirst, {7}, &ExternalCommand::device, 7},
      {kSetExternalThird, {3}, &ExternalCommand::port, 3},
      {kSetExternalSecond, {9}, &ExternalCommand::parameter, 9},
      {kSetExternalSecondTime, W(20), &ExternalCommand::noteLength, 187},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(c.command, Cat({W(40), W(1), c.value})), 0) << int(c.command);
    EXPECT_EQ(subcue->commands[1].get()->*c.field, c.expected) << int(c.command);
  }
  EXPECT_EQ(subcue->duration, 93);
  ASSERT_EQ(Send(kSetExternalChannel, Cat({W(40), W(1), {0x1A}})), 0);
  EXPECT_EQ(subcue->commands[1]->message[0], 0x9A) << "the status keeps its high nibble";
  ASSERT_EQ(Send(kSetExternalValue2, Cat({W(40), W(1), {61}})), 0);
  ASSERT_EQ(Send(kSetExternalValue3, Cat({W(40), W(1), {99}})), 0);
  EXPECT_EQ(subcue->commands[1]->message[1], 61);
  EXPECT_EQ(subcue->commands[1]->message[2], 99);
  ASSERT_EQ(Send(kSetExternalData, Cat({W(40), W(1), W(2), N(0xF0), N(0xF7)})), 0);
  EXPECT_EQ(subcue->commands[1]->longMessage, (std::vector<int32_t>{0xF0, 0xF7}));
  EXPECT_EQ(Send(kSetExternalData, Cat({W(40), W(1), W(3), N(0xF0), N(0xF7)})), kResultBadLength);
  EXPECT_EQ(subcue->commands[1]->longMessage.size(), 2u);
  ASSERT_EQ(Send(kSetExternalType, Cat({W(40), W(1), {1}})), 0);
  EXPECT_TRUE(subcue->commands[1]->longMessage.empty()) << "a type drops the data";

  ASSERT_EQ(Send(kRemoveExternal, Cat({W(40), W(0)})), 0);
  ASSERT_EQ(subcue->commands.size(), 1u);
  EXPECT_EQ(subcue->commands[0]->device, 7) << "renumbered";
  EXPECT_EQ(Send(kRemoveExternal, Cat({W(40), W(1)})), 16);
  EXPECT_EQ(Send(kSetExternalFirst, Cat({W(40), W(4), {1}})), 16);
  EXPECT_EQ(engine_test::CountLinesContaining("&eExternal Cmd 4 not found."), 1);
  EXPECT_EQ(Send(kSetExternalFirst, Cat({W(41), W(0), {1}})), 11);
  for (uint8_t accepted : {kAccepted55, kAccepted58, kAccepted59}) EXPECT_EQ(Send(accepted, {}), 0);
}

TEST_F(CueSubcueSysexTest, AuditionWithTheSchedulerStoppedSendsAtOnceAndWarnsOnce) {
  const Bytes note = {0x90, 60, 100, 0, 0, 0};
  ASSERT_EQ(Send(kPutAudition, Cat({W(0), Block(1, 63, 2, 10, {}, note)})), 0);
  ASSERT_EQ(Send(kPutAudition, Cat({W(1), Block(1, 63, 3, 20, {}, note)})), 0);
  ASSERT_EQ(Send(kPutAudition, Cat({W(0), Block(1, 63, 2, 10, {}, {0x90, 61, 100, 0, 0, 0})})), 0) << "updates 0";
  EXPECT_EQ(AuditionCount(), 2);
  core_.FreeConfiguration();
  ASSERT_TRUE(core_.Init());
  ASSERT_FALSE(core_.SchedulerRunning());
  EXPECT_EQ(Send(kRunAudition, {}), 0);
  EXPECT_EQ(AuditionCount(), 0);
  ASSERT_EQ(Midi().size(), 2u);
  EXPECT_EQ(Midi()[0].port, 2);
  EXPECT_EQ(Midi()[0].bytes, (Bytes{0x90, 61, 100}));
  EXPECT_EQ(Midi()[1].port, 3);
  EXPECT_EQ(engine_test::CountLinesContaining("Ignoring wait time(s) because the CASL scheduler isn't running."), 1);
  EXPECT_EQ(Send(kPutAudition, Cat({W(0), Block(1, 63, 2, 0, {}, note, 'X')})), 101);
}

TEST_F(CueSubcueSysexTest, AuditionWithTheSchedulerRunningWaitsOnPlayerZero) {
  core_.Cycle();
  ASSERT_TRUE(core_.SchedulerRunning());
  ASSERT_EQ(Send(kPutAudition, Cat({W(0), Block(1, 63, 2, 10, {}, {0x90, 60, 100, 0, 0, 0})})), 0);
  EXPECT_EQ(Send(kRunAudition, {}), 0);
  EXPECT_TRUE(Midi().empty()) << "waits 10 tenths";
  EXPECT_EQ(engine_test::CountLinesContaining("Ignoring wait time(s)"), 0);
  for (int i = 0; i < 20 && Midi().empty(); ++i) Cycle(10);
  ASSERT_FALSE(Midi().empty());
  EXPECT_EQ(Midi()[0].bytes, (Bytes{0x90, 60, 100}));
}

TEST_F(CueSubcueSysexTest, SyncMapItemsAreScaledAndEndTime127IsNone) {
  Bytes item1 = Cat({{1, 2, 3, 4}, W(3), W(8), W(5), W(6), W(2), W21(1'001'500), W21(998'000), {127, 0, 0, 0},
                     W(8192 + 150), W(8192 - 25), W(8192 + 900), {127, 0, 64}});
  Bytes item2 = Cat({{0, 0, 1, 0}, W(1), W(1), W(1), W(0), W(0), W21(1'000'000), W21(1'000'000), {0, 1, 0, 15},
                     W(8192), W(8192), W(8192), {0, 127, 0}});
  ASSERT_EQ(item1.size(), kSyncMapItemBytes);
  const Bytes head = Cat({W(0x3FFF), W(12), {1}, {0, 1, 2, 3}, W(2)});
  ASSERT_EQ(Send(kPutSyncMap, Cat({head, item1, item2})), 0);
  const SyncMap* map = FindSyncMap(12);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->enabled, 1);
  EXPECT_EQ(map->start, 3 + 30 * 2 + 1800 * 1);
  ASSERT_EQ(map->points.size(), 2u);
  const SyncMapPoint& p = map->points[0];
  EXPECT_EQ(p.start, 4 + 30 * 3 + 1800 * 2 + 108000 * 1);
  EXPECT_EQ(p.bus, 2);
  EXPECT_EQ(p.trajectory, 7);
  EXPECT_EQ(p.map, 4);
  EXPECT_EQ(p.secondMap, 5);
  EXPECT_EQ(p.loops, 2);
  EXPECT_EQ(p.duration, -1);
  const float expected[8] = {1.5f, -2.0f, 1.5f, -0.25f, 90.0f, 0.0f, 1.0f, 64.0f / 127.0f};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(p.settings[i], expected[i], 1e-3) << i;
  EXPECT_EQ(map->points[1].duration, 15 + 1800);
  EXPECT_NEAR(map->points[1].settings[5], 1.0f, 1e-6) << "the first fraction is at offset 31";

  ASSERT_EQ(Send(kPutSyncMap, Cat({Cat({W(0x3FFF), W(12), {0}, {0, 0, 0, 0}, W(1)}), item2})), 0);
  ASSERT_EQ(FindSyncMap(12)->points.size(), 1u) << "replaced";
  ASSERT_EQ(Send(kPutSyncMap, Cat({Cat({W(30), W(13), {0}, {0, 0, 0, 0}, W(1)}), item1})), 0);
  const auto* subcue = dynamic_cast<const SyncMapSubcue*>(FindSubcue(30));
  ASSERT_NE(subcue, nullptr);
  EXPECT_EQ(subcue->syncMap->id, 13);
  EXPECT_EQ(subcue->syncMap->points.size(), 1u);
  EXPECT_EQ(FindSyncMap(13), nullptr) << "a subcue's map is not free";

  // Two items announced, one sent: refused before anything changes.
  Bytes shortBlock = Cat({Cat({W(0x3FFF), W(12), {0}, {0, 0, 0, 0}, W(2)}), item1});
  EXPECT_EQ(Send(kPutSyncMap, shortBlock), kResultBadLength);
  EXPECT_EQ(FindSyncMap(12)->points.size(), 1u);
  EXPECT_EQ(Send(kPutSyncMap, Cat({W(0x3FFF), W(12), {0}, {0, 0}})), kResultBadLength);
}

TEST_F(CueSubcueSysexTest, RecallsAndReleasesLookUpCueEntrySubcueAndPlayer) {
  External(40)->commands.push_back(CreateExternalCommand());
  ExternalCommand& x = *External(40)->commands[0];
  SetExternalCommandType(&x, 2);
  x.device = 63;
  x.port = 2;
  x.message[1] = 60;
  ASSERT_NE(CreateCue(7, 1, 1), nullptr);
  PutCueSubcueEntry(FindCue(7), 1, 40, 0, 1, 0, 1);
  core_.Cycle();
  struct Case {
    uint8_t command;
    Bytes payload;
    int32_t result;
    size_t midi;  // messages sent once the scheduler ran
  };
  const Case cases[] = {
      {kRecallSubcue, W(40), 0, 1},  // n = 10: wait, fade and value 0 on player 0
      {kRecallSubcue, Cat({W(40), W(0), W(0), W(0), {1}}), 0, 1},
      {kRecallSubcue, W(41), 11, 0},
      {kRecallSubcue, Cat({W(40), W(0), W(0), W(0), {9}}), 24, 0},
      {kRecallSubcue, {40}, 10, 0},
      {kRecallCueEntry, Cat({W(7), W(1), {1}}), 0, 1},
      {kRecallCueEntry, Cat({W(7), W(2), {1}}), 12, 0},
      {kRecallCueEntry, Cat({W(8), W(1), {1}}), 13, 0},
      {kRecallCueWithNotice, Cat({W(7), {0}}), 0, 1},
      {kReleaseSubcue, Cat({W(40), W(0), {0}}), 0, 0},
      {kReleaseSubcue, Cat({W(40), W(0), {5}}), 24, 0},
      {kReleaseCueEntry, Cat({W(7), W(1), {0}}), 0, 0},
      {kReleaseCue, Cat({W(7), {0}}), 0, 0},
      {kReleaseCue, Cat({W(9), {0}}), 13, 0},
      {kReleaseCue, {}, kResultBadLength, 0},
  };
  for (const Case& c : cases) {
    Midi().clear();
    notices_.clear();
    EXPECT_EQ(Send(c.command, c.payload), c.result) << int(c.command) << " " << c.payload.size();
    Cycle(1);
    EXPECT_EQ(Midi().size(), c.midi) << int(c.command) << " " << c.payload.size();
    EXPECT_EQ(notices_.size(), c.command == kRecallCueWithNotice ? 1u : 0u);
  }
  const Bytes expected = Cat({{0xF0, 0x1F, 0x7E, 0x11, 0x3E, 0x22, 28}, W(7), W(0)});
  Send(kRecallCueWithNotice, Cat({W(7), {0}}));
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(Bytes(notices_[0].begin(), notices_[0].begin() + 11), expected);
}

TEST_F(CueSubcueSysexTest, ProjectCountAndTheDocumentTest) {
  EXPECT_EQ(Send(kSetProjectCount, W(300)), 0);
  EXPECT_EQ(GetEngineValues().ProjectCount(), 300u);
  EXPECT_EQ(Send(kSetProjectCount, {}), kResultBadLength);
  MIDISysEx bare;  // no room for a count nor a checksum
  casl_test::FillSysex(&bare, {0xF0, 0x1F, 0x7E, 0x11, 0x3F, kSetProjectCount, 0xF7});
  EXPECT_EQ(CaslSysex(nullptr, nullptr, &bare), 0);
  EXPECT_EQ(engine_test::CountLinesContaining("sxSV4SetProjectCount length too short!!"), 1);
  EXPECT_EQ(GetEngineValues().ProjectCount(), 300u);
  DestroyCueDocument();
  EXPECT_EQ(Send(kSetProjectCount, W(2)), 0) << "needs no document";
  EXPECT_EQ(GetEngineValues().ProjectCount(), 2u);
  EXPECT_EQ(Send(kAddExternal, Cat({W(40), W(0)})), 10);
  EXPECT_EQ(Send(kPutSyncMap, Cat({W(0x3FFF), W(12), {0}, {0, 0, 0, 0}, W(0)})), 10);
  EXPECT_EQ(Send(kRunAudition, {}), 10);
}

}  // namespace cue_subcue_sysex_test

namespace cue_subcue_sysex_test {

TEST_F(CueSubcueSysexTest, ShortMessagesChangeNothing) {
  ASSERT_NE(CreateCue(7, 1, 1), nullptr);
  PutCueSubcueEntry(FindCue(7), 1, 40, 0, 1, 0, 1);
  External(40)->commands.push_back(CreateExternalCommand());
  struct Case {
    uint8_t command;
    Bytes payload;  // one byte short of the highest field each reads
  };
  const Case cases[] = {
      {2, Cat({W(8)})},
      {4, Cat({W(18), {50}})},
      {5, Cat({W(7), W(40), W(2), W(0), W(0), {3}})},
      {7, Cat({W(7), {9}})},
      {22, Cat({W(7), W(1), {5}})},
      {23, Cat({W(7), W(1), {5}})},
      {24, Cat({W(7), W(1), {5}})},
      {25, Cat({W(7), W(1), {5}})},
      {28, {7}},
      {44, {7}},
      {49, Cat({W(7), {1}})},
      {92, W(7)},
      {99, {7}},
      {100, {40}},
      {109, W(7)},
      {kRecallCueEntry, Cat({W(7), {1}})},
      {kRecallCueWithNotice, {7}},
      {kReleaseSubcue, Cat({W(40), {0}})},
      {kAddExternal, Cat({W(40), {0}})},
      {kRemoveExternal, Cat({W(40), {0}})},
      {kSetExternalType, Cat({W(40), W(0)})},
      {kSetExternalWait, Cat({W(40), W(0), {9}})},
      {kSetExternalFirst, Cat({W(40), W(0)})},
      {kSetExternalSecondTime, Cat({W(40), W(0), {9}})},
      {kSetExternalData, Cat({W(40), W(0), {1}})},
      {kPutAudition, Cat({W(0), {1, 63, 0, 2}, W(0), W(0), {0}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.command, c.payload), kResultBadLength) << int(c.command);
  ASSERT_NE(FindCue(7), nullptr);
  EXPECT_EQ(FindCue(7)->entries.GetNumItems(), 1u);
  EXPECT_EQ((*FindCue(7)->entries.GetValuePointer(1))->subcue, 40);
  EXPECT_EQ(FindCue(9), nullptr);
  EXPECT_NE(FindSubcue(40), nullptr);
  EXPECT_EQ(External(40)->commands.size(), 1u);
  EXPECT_EQ(External(40)->commands[0]->type, 0);
  EXPECT_EQ(AuditionCount(), 0);
  EXPECT_EQ(FindSubcue(50), nullptr);
}

}  // namespace cue_subcue_sysex_test
