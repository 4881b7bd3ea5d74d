// TKFaderMeterProcessTest.cpp — fader pack and meter module in a real console daemon: the frame's data binds their strips to the mixer's inputs, and keys, faders and channel states travel both ways.
#include "tkd/ConsoleProcessTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tkd_test::PutFrameAddressBytes;

// The fader pack (type 0) at 10.0.1.5 and the meter module (type 1) at 10.0.1.6, each the
// software module of its instance.
class TKFaderMeterProcessTest : public tkd_test::ConsoleProcessTest {
 protected:
  explicit TKFaderMeterProcessTest(uint8_t moduleType = 0)
      : ConsoleProcessTest(moduleType, uint8_t(5 + moduleType), "Tf") {}
};

TEST_F(TKFaderMeterProcessTest, FaderPackStripsFollowTheDescriptionAndSetInputLevels) {
  // Group 0, strips 4..15, base {Input, Level, 0}, step one index per strip.
  std::vector<uint8_t> description{0, 4, 15};
  PutFrameAddressBytes(description, {-114, -94, 0});
  PutFrameAddressBytes(description, {0, 0, 1});
  ASSERT_NO_FATAL_FAILURE(Configure(description));
  // Strip 15 watches input 11's level, mute and listen.
  ASSERT_TRUE(mixer_->WaitFor("-114,-94,11,0,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  EXPECT_TRUE(mixer_->WaitFor("-114,-91,11,0,0,0,0,0")) << mixer_->Output();
  EXPECT_TRUE(mixer_->WaitFor("-114,-76,-41,11,0,0,0,0")) << mixer_->Output();
  ASSERT_NO_FATAL_FAILURE(WaitUntilLive(" 11 773 "));

  // Fader of strip 5 (id 773) moved half way: the mixer gets input 1's level set.
  ASSERT_TRUE(module_->Order("send tcp 2/773/f401"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-94,1,0,0,0,0,0\n")) << mixer_->Output() << tkd_->Output();
  // Strip 3 lies before the first bound strip: its fader sets nothing.
  const int setsBefore = mixer_->Count("SETADDR -114,-94,");
  ASSERT_TRUE(module_->Order("send tcp 2/771/f401"));
  ASSERT_TRUE(module_->Order("send tcp 2/773/0000"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-94,1,0,0,0,0,0\n", 2)) << mixer_->Output();
  EXPECT_EQ(mixer_->Count("SETADDR -114,-94,"), setsBefore + 1) << mixer_->Output();

  // Mute key of strip 4 (516) sets input 0's mute.
  ASSERT_TRUE(module_->Order("send tcp 3/516/01"));
  ASSERT_TRUE(module_->Order("send tcp 3/516/00"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-91,0,0,0,0,0,0\n")) << mixer_->Output() << tkd_->Output();
}

TEST_F(TKFaderMeterProcessTest, PageDataShowsAnotherKeyPageOnTheModulesPageKeys) {
  std::vector<uint8_t> description{0, 4, 15};
  PutFrameAddressBytes(description, {-114, -94, 0});
  PutFrameAddressBytes(description, {0, 0, 1});
  ASSERT_NO_FATAL_FAILURE(Configure(description));
  ASSERT_NO_FATAL_FAILURE(WaitUntilLive(" 11 773 "));
  // Key 537 (first key of page 2) recalls cue 5, key 529 (first key of page 0) cue 6;
  // key 537 reads "PAGE 2" (a display override: lines 1 and 2 untouched, no LEDs).
  Frame(ModuleData(3, {537 & 0x7F, 537 >> 7, 0, 0, 0, 5, 0, 529 & 0x7F, 529 >> 7, 0, 0, 0, 6, 0}));
  std::vector<uint8_t> override{537 & 0x7F, 537 >> 7, 16, 16};
  for (const char* line : {"PAGE 2", "######", "######"}) override.insert(override.end(), line, line + 6);
  Frame(ModuleData(4, override));
  ASSERT_TRUE(cued_->WaitFor("CONNECTED\n")) << tkd_->Output();

  // Page data {0, 2}: page 2 by number. The module's key 529 now shows key 537 and
  // pressing it recalls 537's cue.
  Frame(ModuleData(48, {0, 2}));
  EXPECT_TRUE(module_->WaitFor(" 10 529 00005000410047004500200032"))
      << module_->Output() << tkd_->Output();
  ASSERT_NO_FATAL_FAILURE(Press(529));
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/5 player=0\n")) << cued_->Output() << tkd_->Output();

  // {2, 5}: five pages back from page 2 stops at page 0, where 529 is itself again. The
  // page data comes through the frame link and the press through the module's own
  // connection: the press waits until the module shows 529 again, or it may come first.
  const int shown = module_->Count(" 10 529 ");
  Frame(ModuleData(48, {2, 5}));
  ASSERT_TRUE(module_->WaitFor(" 10 529 ", shown + 1)) << module_->Output() << tkd_->Output();
  ASSERT_NO_FATAL_FAILURE(Press(529));
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/6 player=0\n")) << cued_->Output() << tkd_->Output();
  EXPECT_EQ(cued_->Count("key=default/cues/5 "), 1) << cued_->Output();
}

class TKMeterModuleProcessTest : public TKFaderMeterProcessTest {
 protected:
  TKMeterModuleProcessTest() : TKFaderMeterProcessTest(1) {}
};

TEST_F(TKMeterModuleProcessTest, MeterStripsBindFromStripData) {
  // Strips 0..3 over inputs 10.., meter mode 0.
  std::vector<uint8_t> strips{0, 0, 3};
  PutFrameAddressBytes(strips, {-114, -94, 10});
  strips.resize(36, 0);
  ASSERT_NO_FATAL_FAILURE(Configure(strips));
  // Strip 3 is the last bound: inputs 10..13's levels are watched (in whichever of the
  // subscription requests the gateway packs them), input 14's is not, and the scribble
  // strips (command 10) name inputs 11..14 and leave strip 4 blank.
  ASSERT_TRUE(mixer_->WaitFor("-114,-94,13,0,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  std::string levels;
  const std::string output = mixer_->Output();
  for (size_t at = output.find("SUB "); at != std::string::npos; at = output.find("SUB ", at + 1)) {
    levels += output.substr(at, output.find('\n', at) - at) + ";";
  }
  for (const char* level : {"-114,-94,10,0,0,0,0,0;", "-114,-94,11,0,0,0,0,0;", "-114,-94,12,0,0,0,0,0;",
                            "-114,-94,13,0,0,0,0,0;"}) {
    EXPECT_NE(levels.find(level), std::string::npos) << level << " in " << output;
  }
  EXPECT_EQ(levels.find("-114,-94,14,0,0,0,0,0;"), std::string::npos) << output;
  EXPECT_TRUE(module_->WaitFor(" 10 1536 000049004e005000200031003100\n")) << module_->Output();  // "INP 11"
  EXPECT_TRUE(module_->WaitFor(" 10 1539 000049004e005000200031003400\n")) << module_->Output();  // "INP 14"
  EXPECT_TRUE(module_->WaitFor(" 10 1540 0000200020002000200020002000\n")) << module_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 2304 0100460061006400650072002000\n")) << module_->Output();  // "Fader"

  // The mute LED of strip 0 (1816) lights while input 10's channel is disabled.
  ASSERT_TRUE(mixer_->WaitFor("-114,-40,-41,10,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("bool -114,-40,-41,10 0"));
  EXPECT_TRUE(module_->WaitFor(" 3 1816 33\n")) << module_->Output() << tkd_->Output();
  ASSERT_TRUE(mixer_->Order("bool -114,-40,-41,10 1"));
  EXPECT_TRUE(module_->WaitFor(" 3 1816 00\n", 2)) << module_->Output();
}

}  // namespace
