// TKTransporterProcessTest.cpp — the transport module in a real console daemon: a frame configures it over the hub, a Python module presses its keys, and the cue stand-in gets the recalls and updates.
#include "tkd/ConsoleProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using tkd_test::CapLine;

// The transport module (type 2) at 10.0.1.5, the software module of its instance.
class TKTransporterProcessTest : public tkd_test::ConsoleProcessTest {
 protected:
  TKTransporterProcessTest() : ConsoleProcessTest(2, 5, "Tt") {}
};

TEST_F(TKTransporterProcessTest, RecallKeysShowAndSendTheFramesCuesAndUpdateKeysFollowTheirColumn) {
  // Type 2: fader group 0, recall key 0 = cue 5 "Intro", recall key 5 = subcue 42.
  std::vector<uint8_t> records{0};
  for (const auto& [key, number, kind] : {std::tuple{0, 5, 0}, std::tuple{5, 42, 1}}) {
    std::vector<uint8_t> record{uint8_t(key), uint8_t(number & 0x7F), uint8_t(number >> 7), uint8_t(kind), 3, 3};
    record.resize(24, 0);
    if (key == 0) memcpy(record.data() + 6, "Intro", 5);
    records.insert(records.end(), record.begin(), record.end());
  }
  ASSERT_NO_FATAL_FAILURE(Configure(records));
  // Once the module reports type 2 the recall keys show their cues (command 10): key 0
  // (3092) the number on top and its name at the bottom, key 5 (3097) the subcue.
  ASSERT_TRUE(module_->WaitFor(" 10 3092 " + CapLine(0, "Cue #5"))) << module_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 3092 " + CapLine(2, "Intro ")));
  EXPECT_TRUE(module_->WaitFor(" 10 3097 " + CapLine(0, "Su #42")));

  // Column 0 on: its update keys light (command 3, 255).
  Frame(ModuleData(48, {1, 0, 0, 0}));
  EXPECT_TRUE(module_->WaitFor(" 3 3073 ff\n")) << module_->Output();

  // Presses: recall key 0 and recall key 5 (3097), then update key 0 (3073) let go.
  Press(3092);
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/5 player=0\n")) << cued_->Output() << tkd_->Output();
  Press(3097);
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/subcues/42 player=0\n")) << cued_->Output();
  Press(3073);
  EXPECT_TRUE(cued_->WaitFor("CUE CueU key=default/cues/5 player=-\n")) << cued_->Output() << tkd_->Output();
}

TEST_F(TKTransporterProcessTest, PlayerKeysAndTrackFromTopFollowTheMixersPlayerState) {
  Frame("1f7e323f070000000000");  // debounce 0: the test presses faster than a hand
  ASSERT_NO_FATAL_FAILURE(Configure(std::vector<uint8_t>(25, 0)));  // no records: page group 126, page 0
  // The configuration has players 0..3 and frames 0..1: the module follows player 0.
  ASSERT_TRUE(mixer_->WaitFor("-115,-95,0,0,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("config 4 2"));
  ASSERT_TRUE(mixer_->WaitFor("-107,-51,-18,-47,0,0,0,0")) << mixer_->Output() << tkd_->Output();  // its list
  // Player 0 plays list 7 with entry 3 standing by: the transport keys light and act.
  ASSERT_TRUE(mixer_->Order("value -107,-51,-18,-47,0 7"));
  ASSERT_TRUE(mixer_->Order("value -107,-50,-17,-46,0 3"));
  ASSERT_TRUE(module_->WaitFor(" 3 3600 cc\n")) << module_->Output();
  Press(3600);  // GO
  EXPECT_TRUE(mixer_->WaitFor("PLAYER ovt9 player=0 delta=-\n")) << mixer_->Output();
  Press(3597);  // TOP
  EXPECT_TRUE(mixer_->WaitFor("PLAYER ovt? player=0 delta=-1000000\n")) << mixer_->Output();

  ASSERT_TRUE(cued_->Order("tftc 17"));
  Press(3592);  // from idle: lights only
  EXPECT_TRUE(module_->WaitFor(" 3 3592 03\n")) << module_->Output();
  Press(3592);
  ASSERT_TRUE(cued_->WaitFor("CUEJ list=7 entry=2 player=0\n")) << cued_->Output() << tkd_->Output();
  // The reply makes the daemon watch the frames' track counts (one indexed block set);
  // the key stays lit until frames 0 and 1 both report 17.
  ASSERT_TRUE(mixer_->WaitFor("SUBKIND csi5\n")) << mixer_->Output() << tkd_->Output();
  const int darkBefore = module_->Count(" 3 3592 00\n");
  ASSERT_TRUE(mixer_->Order("value -30,-9,-72,0 17"));
  EXPECT_EQ(module_->Count(" 3 3592 00\n"), darkBefore);
  ASSERT_TRUE(mixer_->Order("value -30,-9,-72,1 17"));
  EXPECT_TRUE(module_->WaitFor(" 3 3592 00\n", darkBefore + 1)) << module_->Output() << tkd_->Output();
}

TEST_F(TKTransporterProcessTest, DisplaysShowTheCueServersCuesForThePlayersEntries) {
  ASSERT_NO_FATAL_FAILURE(Configure(std::vector<uint8_t>(25, 0)));
  ASSERT_TRUE(mixer_->WaitFor("-115,-95,0,0,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("config 4 2"));
  ASSERT_TRUE(mixer_->WaitFor("-107,-51,-18,-47,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  // The cue server's project: cues 11 and 12, list 7 playing them as entries I100, I101.
  ASSERT_TRUE(cued_->Order("cue 11 Intro"));
  ASSERT_TRUE(cued_->Order("cue 12 Verse"));
  ASSERT_TRUE(cued_->Order("list 7 Main"));
  ASSERT_TRUE(mixer_->Order("value -107,-51,-18,-47,0 7"));
  ASSERT_TRUE(cued_->WaitFor("SUBSCRIBE svproj/default/cuelists/7/*\n")) << cued_->Output() << tkd_->Output();
  ASSERT_TRUE(cued_->Order("entry 7 100 11"));
  ASSERT_TRUE(cued_->Order("entry 7 101 12"));
  ASSERT_TRUE(cued_->Order("order 7 0 100"));
  ASSERT_TRUE(cued_->Order("order 7 1 101"));
  // Entry 0 is active, entry 1 stands by (both of list 7: the high half of the entry id).
  for (const char* value : {"-107,-51,-17,-46,0 0", "-107,-50,-17,-46,0 1", "-107,-51,-17,-47,0 458852",
                            "-107,-50,-17,-47,0 458853"}) {
    ASSERT_TRUE(mixer_->Order(std::string("value ") + value));
  }
  // 32-character displays in blocks of 8: the active one (3328) and the standby one (3329).
  EXPECT_TRUE(module_->WaitFor(" 10 3328 " + CapLine(0, "#0: Intr"))) << module_->Output() << tkd_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 3329 " + CapLine(0, "#1: Vers"))) << module_->Output();
  // A renamed standby cue shows at once.
  ASSERT_TRUE(cued_->Order("cue 12 Chorus"));
  EXPECT_TRUE(module_->WaitFor(" 10 3329 " + CapLine(0, "#1: Chor"))) << module_->Output();
}

}  // namespace
