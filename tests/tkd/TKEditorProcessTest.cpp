// TKEditorProcessTest.cpp — the editor module in a real console daemon: the frame's view records choose the edited channel, which the mixer's selection point gets.
#include "tkd/ConsoleProcessTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The editor module (type 3) at 10.0.1.5, the software module of its instance.
class TKEditorProcessTest : public tkd_test::ConsoleProcessTest {
 protected:
  TKEditorProcessTest() : ConsoleProcessTest(3, 5, "Te") {}
};

TEST_F(TKEditorProcessTest, ViewRecordsSetTheSelectionPointOfTheirEditor) {
  // Editor 2: side 0 input 3, side 1 output 0 (kind + 128, channel as a 7-bit pair).
  ASSERT_NO_FATAL_FAILURE(Configure({0, 128 - 114, 3, 0, 128 - 113, 0, 0, 2}));
  ASSERT_TRUE(mixer_->WaitFor("SETADDR -128,-127,2,0,0,0,0,0\n")) << mixer_->Output() << tkd_->Output();
  const int before = mixer_->Count("SETADDR -128,-127,2,0,0,0,0,0\n");

  // The same record again changes nothing; another channel is sent once more.
  Frame(ModuleData(2, {0, 128 - 114, 3, 0, 128 - 113, 0, 0, 2}));
  Frame(ModuleData(2, {0, 128 - 112, 5, 0, 128 - 113, 0, 0, 2}));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -128,-127,2,0,0,0,0,0\n", before + 1)) << mixer_->Output();
  EXPECT_EQ(mixer_->Count("SETADDR -128,-127,2,0,0,0,0,0\n"), before + 1) << mixer_->Output();
}

TEST_F(TKEditorProcessTest, TheMixersConfigurationLightsTheModuleAndAKindKeyMovesTheFader) {
  // Input 3 on side 0: nothing shows until the mixer says which channels exist.
  ASSERT_NO_FATAL_FAILURE(Configure({0, 128 - 114, 3, 0, 128 - 113, 0, 0}));
  ASSERT_TRUE(mixer_->Order("config 0 0 Input=8 Output=4"));
  // The input kind key lit (command 3, 0x1402 = 5122, 0xCC) and the fader on (Input, Level, 3).
  EXPECT_TRUE(module_->WaitFor(" 3 5122 cc\n")) << module_->Output() << tkd_->Output();
  EXPECT_TRUE(mixer_->WaitFor("-114,-94,3,0,0,0,0,0")) << mixer_->Output();

  // The output kind key (0x1408) edits output 0: the fader follows.
  Press(0x1408);
  EXPECT_TRUE(mixer_->WaitFor("-113,-94,0,0,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  EXPECT_TRUE(module_->WaitFor(" 3 5128 cc\n")) << module_->Output();
}

}  // namespace
