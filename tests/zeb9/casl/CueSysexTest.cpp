// CueSysexTest.cpp — class 17 cue commands: cue creation, subcue entries and recall on a player, with their faults.
#include "zeb9/casl/CueSysex.h"

#include "zeb9/casl/CaslSubsystem.h"
#include "zeb9/casl/CaslTestSupport.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/subsys/EngineTestSupport.h"
#include "zeb9/subsys/SV4TestSupport.h"

#include <gtest/gtest.h>

// Named, so that its helpers never meet other tests' in a unity build.
namespace cue_sysex_test {

using namespace msgkit::engine;
using engine_test::Bytes;
using engine_test::Cat;
using msgkit::IndexRange;

Bytes W(uint32_t v) { return {uint8_t(v & 0x7F), uint8_t((v >> 7) & 0x7F)}; }

class CueSysexTest : public casl_test::MixerHarness {
 protected:
  void SetUp() override {
    MixerHarness::SetUp();
    ASSERT_EQ(ConfigureWithDocument(4, 2, 2, false), 0);
    core_.Cycle();
    for (int32_t p = 0; p < 2; ++p) core_.ResetPlayer(p, PlayerMode::kRunning);
    SetEngineValueAccess(&table_);
  }
  void TearDown() override {
    SetEngineValueAccess(nullptr);
    DestroyCueDocument();
    MixerHarness::TearDown();
  }
  int32_t Send(uint8_t command, const Bytes& payload) {
    MIDISysEx sysex;
    casl_test::FillSysex(&sysex, engine_test::Framed(Cat({{0x1F, 0x7E, 0x11, 0x3F, command}, payload})));
    return CaslSysex(nullptr, nullptr, &sysex);
  }
  /// Mixer-settings subcue `id` setting input 1's level to `value` at once.
  void LevelSubcue(int32_t id, int32_t value) {
    MixerParameterSubcue* s = CreateMixerParameterSubcue(kSubcueMixerParameter, id, 1, 0, 0);
    SingleMixerParameterEntry e;
    e.parameterNumber = 14;
    e.value = value;
    e.ranges[0] = IndexRange(1, 1);
    ASSERT_TRUE(s->single.AddTail(e));
  }

  sv4_test::TableValues table_;
  engine_test::ScopedLogStorage log_;
};

TEST_F(CueSysexTest, CreateCueTakesItsFlagsAndReplacesAnOlderCue) {
  struct Case {
    Bytes payload;
    uint8_t keepRunning, enabled;
  };
  const Case cases[] = {
      {Cat({W(300), {1, 0}}), 1, 0},
      {Cat({W(300), {0, 5}}), 0, 1},
      {Cat({W(300), {1}}), 1, 1},  // n = 11: enabled by default
  };
  for (const Case& c : cases) {
    const Cue* before = FindCue(300);
    EXPECT_EQ(Send(kCmdCreateCue, c.payload), 0);
    const Cue* cue = FindCue(300);
    ASSERT_NE(cue, nullptr);
    EXPECT_NE(cue, before);
    EXPECT_EQ(cue->keepRunning, c.keepRunning);
    EXPECT_EQ(cue->enabled, c.enabled);
  }
  DestroyCueDocument();
  EXPECT_EQ(Send(kCmdCreateCue, Cat({W(301), {0, 1}})), 20);
  EXPECT_EQ(engine_test::CountLinesContaining("&eThere is no document."), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("&cFailed to create Cue."), 1);
}

TEST_F(CueSysexTest, SubcueEntryTimesBecomeTicks) {
  ASSERT_EQ(Send(kCmdCreateCue, Cat({W(7), {1, 1}})), 0);
  // Subcue 40, entry 3, wait 1.0 s, second time 0 (at least one tick), value 200, disabled.
  EXPECT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(7), W(40), W(3), W(10), W(0), W(200), {0}})), 0);
  const CueSubcueEntry* e = *FindCue(7)->entries.GetValuePointer(3);
  EXPECT_EQ(e->subcue, 40);
  EXPECT_EQ(e->delay, 93);
  EXPECT_EQ(e->value1, 1);
  EXPECT_EQ(e->value2, 200);
  EXPECT_EQ(e->enabled, 0);
  // Without the enabled byte the entry is enabled; the same id replaces the entry.
  EXPECT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(7), W(41), W(3), W(0), W(20), W(0)})), 0);
  e = *FindCue(7)->entries.GetValuePointer(3);
  EXPECT_EQ(e->subcue, 41);
  EXPECT_EQ(e->value1, 187);
  EXPECT_EQ(e->enabled, 1);
  EXPECT_EQ(FindCue(7)->entries.GetNumItems(), 1u);
  EXPECT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(8), W(41), W(3), W(0), W(20), W(0)})), 13);
}

TEST_F(CueSysexTest, RecallCueAppliesItsMixerSettingsOnThePlayer) {
  LevelSubcue(40, 640);
  ASSERT_EQ(Send(kCmdCreateCue, Cat({W(7), {1, 1}})), 0);
  ASSERT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(7), W(40), W(1), W(0), W(0), W(0), {1}})), 0);
  EXPECT_EQ(Send(kCmdRecallCue, Cat({W(7), {1}})), 0);
  ASSERT_EQ(table_.sets.size(), 1u);
  EXPECT_EQ(table_.sets[0].key, sv4_test::Key(0, 14, 1, 0));
  EXPECT_EQ(table_.sets[0].number, 640u);
  EXPECT_EQ(core_.GetPlayer(1)->currentCue, 7);
  struct Case {
    Bytes payload;
    int32_t result;
  };
  const Case faults[] = {
      {Cat({W(8), {0}}), 13},  // missing cue
      {Cat({W(7), {5}}), 24},  // missing player
  };
  for (const Case& c : faults) EXPECT_EQ(Send(kCmdRecallCue, c.payload), c.result);
  MIDISysEx cut;  // seven bytes: no room for a cue id
  casl_test::FillSysex(&cut, {0xF0, 0x1F, 0x7E, 0x11, 0x3F, kCmdRecallCue, 0xF7});
  EXPECT_EQ(CaslSysex(nullptr, nullptr, &cut), -1);
  EXPECT_EQ(table_.sets.size(), 1u);
}

TEST_F(CueSysexTest, EntryFieldsFlagsAndRemovalsChangeOnlyWhatTheyName) {
  ASSERT_EQ(Send(kCmdCreateCue, Cat({W(7), {0, 1}})), 0);
  ASSERT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(7), W(40), W(3), W(0), W(0), W(0)})), 0);
  struct Step {
    const char* name;
    uint8_t command;
    Bytes payload;
    int32_t result;
  };
  const Step steps[] = {
      {"wait", kCmdSetEntryWait, Cat({W(7), W(3), W(10)}), 0},
      {"second time", kCmdSetEntrySecondTime, Cat({W(7), W(3), W(0)}), 0},
      {"value", kCmdSetEntryValue, Cat({W(7), W(3), W(300)}), 0},
      {"subcue", kCmdSetEntrySubcue, Cat({W(7), W(3), W(41)}), 0},
      {"missing entry", kCmdSetEntryWait, Cat({W(7), W(9), W(10)}), 12},
      {"missing cue", kCmdSetEntryValue, Cat({W(8), W(3), W(1)}), 13},
      {"keep running", kCmdSetCueKeepRunning, Cat({W(7), {1}}), 0},
      {"both flags", kCmdSetCueFlags, Cat({W(7), {0, 0}}), 0},
      {"duplicate", kCmdDuplicateCue, Cat({W(7), W(8)}), 0},
      {"remove missing entry", kCmdRemoveCueEntry, Cat({W(7), W(9)}), 12},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    EXPECT_EQ(Send(step.command, step.payload), step.result);
  }
  const CueSubcueEntry* e = *FindCue(7)->entries.GetValuePointer(3);
  EXPECT_EQ(e->delay, 93);
  EXPECT_EQ(e->value1, 1);
  EXPECT_EQ(e->value2, 300);
  EXPECT_EQ(e->subcue, 41);
  EXPECT_EQ(FindCue(7)->keepRunning, 0);
  EXPECT_EQ(FindCue(7)->enabled, 0);
  // The copy: the entries under their keys, keep-running off and enabled.
  const Cue* copy = FindCue(8);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ((*copy->entries.GetValuePointer(3))->subcue, 41);
  EXPECT_EQ(copy->keepRunning, 0);
  EXPECT_EQ(copy->enabled, 1);
  EXPECT_EQ(Send(kCmdSetCueFlags, Cat({W(7), {1}})), 0);  // n = 11: enabled again
  EXPECT_EQ(FindCue(7)->keepRunning, 1);
  EXPECT_EQ(FindCue(7)->enabled, 1);
  EXPECT_EQ(Send(kCmdRemoveCueEntry, Cat({W(7), W(3)})), 0);
  EXPECT_EQ(FindCue(7)->entries.GetNumItems(), 0u);
  ASSERT_EQ(Send(kCmdPutCueSubcueEntry, Cat({W(8), W(40), W(4), W(0), W(0), W(0)})), 0);
  EXPECT_EQ(Send(kCmdClearCueEntries, W(8)), 0);
  EXPECT_EQ(FindCue(8)->entries.GetNumItems(), 0u);
  EXPECT_EQ(Send(kCmdDeleteCue, W(8)), 0);
  EXPECT_EQ(FindCue(8), nullptr);
  EXPECT_EQ(Send(kCmdDeleteCue, W(8)), 13);
}

TEST_F(CueSysexTest, SubcuesAreMadeOfTwoKindsAndDeleted) {
  struct Case {
    uint32_t kind;
    bool made;
  };
  const Case cases[] = {{18, true}, {27, true}, {26, false}, {3, false}};
  int32_t id = 50;
  for (const Case& c : cases) {
    EXPECT_EQ(Send(kCmdCreateSubcue, Cat({W(c.kind), W(uint32_t(id))})), 0);
    EXPECT_EQ(FindSubcue(id) != nullptr, c.made);
    if (c.made) EXPECT_EQ(FindSubcue(id)->kind, int32_t(c.kind));
    ++id;
  }
  EXPECT_EQ(engine_test::CountLinesContaining("&cFailed to create subcue."), 2);
  EXPECT_EQ(Send(kCmdDeleteSubcue, W(50)), 0);
  EXPECT_EQ(FindSubcue(50), nullptr);
  EXPECT_EQ(Send(kCmdDeleteSubcue, W(50)), 11);
}

TEST_F(CueSysexTest, NewDocumentDropsEveryObjectAndOtherCommandsAreIgnored) {
  ASSERT_EQ(Send(kCmdCreateCue, Cat({W(7), {0, 1}})), 0);
  LevelSubcue(40, 1);
  EXPECT_EQ(Send(kCmdNewDocument, {}), 0);
  ASSERT_NE(GetCueDocument(), nullptr);
  EXPECT_EQ(FindCue(7), nullptr);
  EXPECT_EQ(FindSubcue(40), nullptr);
  ASSERT_EQ(Send(kCmdCreateCue, Cat({W(7), {0, 1}})), 0);
  for (const uint8_t unlisted : {uint8_t(8), uint8_t(45), uint8_t(71), uint8_t(111), uint8_t(127)}) {
    EXPECT_EQ(Send(unlisted, Cat({W(7), W(0), W(0)})), 0) << int(unlisted);
  }
  EXPECT_EQ(Send(71, {}), 0) << "even without a payload";
  EXPECT_NE(FindCue(7), nullptr) << "unlisted commands change nothing";
  DestroyCueDocument();
  EXPECT_EQ(Send(kCmdSetEntryValue, Cat({W(7), W(3), W(1)})), 10);
  EXPECT_EQ(Send(kCmdDeleteSubcue, W(40)), 10);
}

}  // namespace cue_sysex_test
