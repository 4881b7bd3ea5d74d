// FakeTransporterTest.cpp — the software transport module: its control id table, the IP buttons, the cue display, GO and the two knobs.
#include "simframe/FakeTransporter.h"

#include "simframe/ModuleLayoutTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using module_layout_test::ControlAt;
using module_layout_test::ControlRow;
using module_layout_test::PacketBytes;
using TransporterWithDaemon = module_layout_test::ModuleWithDaemon<FakeTransporter>;

// Checks the transport module from both sides: its widgets are looked up by control id, and its
// traffic is compared byte for byte at the daemon's end. The first test needs only a shown module,
// while the others use a peer that joins a module to a daemon, whose SetUp must succeed first. In
// the last test commands travel from the daemon to a display, and mouse events on the widgets come
// back as reports.
TEST(FakeTransporterTest, EveryControlAnswersToItsIdOfTheTable) {
  (void)msgkit_test::TestApplication();
  FakeTransporter transporter;
  transporter.show();
  EXPECT_EQ(transporter.GetModuleKind(), 2);
  EXPECT_EQ(transporter.GetSecondIdentityByte(), 1);
  EXPECT_STREQ(transporter.GetModuleTypeName(), "transporter");
  // A group takes five ids from 3072, Enable and then four Updates, so group 3's last Update is
  // 3072 + 3 * 5 + 4 = 3091. The LCDs take four per group from 3092, so group 2 starts at 3092 + 2
  // * 4 = 3100. The "none" rows are ids just past a run, where no control may answer.
  const ControlRow kRows[] = {
      // The third cue-list group: Enable 3082, Update 3083-3086, LCDs 3100-3103.
      {"Group2Enable", 3082, "mono", "Enable"},
      {"Group2Update0", 3083, "mono", "Update"},
      {"Group2Update3", 3086, "mono", "Update"},
      {"Group2LCD0", 3100, "lcd"},
      {"Group2LCD3", 3103, "lcd"},
      {"Group0Enable", 3072, "mono", "Enable"},
      {"Group3Update3", 3091, "mono", "Update"},
      {"Group3LCD3", 3107, "lcd"},
      {"ActiveCue", 3328, "text"},
      {"SecondCue", 3329, "text"},
      {"MainMute", 3584, "mono", "MAIN"},
      {"AuxMute", 3585, "mono", "AUX"},
      {"ConsoleLock", 3586, "mono", "Console\nLOCK"},
      {"Bright", 3587, "mono", "bright +"},
      {"Dim", 3588, "mono", "dim -"},
      {"LogAlert", 3589, "mono", "LOG\nALERT"},
      {"Status", 3590, "mono", "Tactora\nstatus"},
      {"Mute", 3591, "mono", "mute"},
      {"A", 3592, "mono", "A"},
      {"CueKnob", 3593, "knob"},
      {"StandbyCue", 3594, "mono", "Standby Cue"},
      {"CueList", 3595, "mono", "Cue List"},
      {"RowLCD0", 3596, "lcd"},
      {"Go", 3600, "lcd"},
      {"MuteLCD", 3601, "lcd"},
      {"B", 3602, "mono", "B"},
      {"Fader", 3840, "fader"},
      {"PastTheRightKeys", 3603, "none"},
      {"BetweenGroupsAndDisplays", 3108, "none"},
  };
  module_layout_test::ExpectControls(transporter, kRows, std::size(kRows));

  // Each Update key sits beside the lower half of its LCD button; groups run left to right.
  auto* update = ControlAt<QWidget>(transporter, FakeTransporter::UpdateKeyId(2, 1));
  auto* lcd = ControlAt<QWidget>(transporter, FakeTransporter::GroupLCDId(2, 1));
  const int updateMiddle = update->mapTo(&transporter, update->rect().center()).y();
  // Both positions are mapped to the module's coordinates, because a widget's own rect starts at
  // its own corner and the two couldn't be compared.
  const QRect lcdArea(lcd->mapTo(&transporter, QPoint(0, 0)), lcd->size());
  EXPECT_GT(updateMiddle, lcdArea.center().y());
  EXPECT_LE(updateMiddle, lcdArea.bottom());
  // 3095 is the last LCD of group 0 and 3100 the first of group 2.
  EXPECT_LT(ControlAt<QWidget>(transporter, 3095)->mapTo(&transporter, QPoint(0, 0)).x(),
            ControlAt<QWidget>(transporter, 3100)->mapTo(&transporter, QPoint(0, 0)).x());
  EXPECT_GE(ControlAt<QWidget>(transporter, FakeTransporter::kFaderId)->width(), 35);
}

TEST(FakeTransporterTest, FirstGroupsLCDsAreTheIPButtons) {
  TransporterWithDaemon peer;
  ASSERT_TRUE(peer.SetUp());
  // 3092 to 3095 are group 0's LCDs; 3096 is the first of group 1.
  module_layout_test::ExpectIPButtons(peer, {3092, 3093, 3094, 3095}, 3096);
}

TEST(FakeTransporterTest, CueDisplayGoAndKnobsTalkToTheDaemon) {
  TransporterWithDaemon peer;
  ASSERT_TRUE(peer.SetUp());
  ASSERT_TRUE(peer.Connect());
  // The Active Cue display shows "ABCDEFGH"; then "0012.3" writes 12.3 at its start.
  auto* active = ControlAt<FakeTextWidget>(peer.module, FakeTransporter::kActiveCueDisplayId);
  ASSERT_NE(active, nullptr);
  active->ControlPointValueUpdated(ControlPointAddress{int16_t(FakeTransporter::kActiveCueDisplayId)},
                                   ControlPointValue("00ABCDEFGH"));
  peer.Send({0xEF, 0xBE, 0x01, 0x00, 0x12, 0x00,                                                       //
             0x0A, 0x0A, 0x00, 0x0D, 0x00, 0x00, 0x31, 0x00, 0x32, 0x00, 0x2E, 0x00, 0x33, 0x00,  //
             0x01, 0x00, 0x00, 0x00});
  const PacketBytes identity = {0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, 0x02, 0x01, 0x02, 0x01};
  // Waiting for the identity reply gives the module time to handle the packet before the display
  // is read. Only the end of the received bytes is compared, so earlier traffic doesn't matter.
  ASSERT_TRUE(TransporterWithDaemon::EndsWith(peer.ReceiveUntil(identity), identity));
  // The four characters of "12.3" replace "ABCD", and the rest of the old line stays.
  EXPECT_EQ(std::string(active->GetRawValue().GetString()), "12.3EFGH");

  // GO (3600) pressed and released: command 3 with 1, then 0.
  auto* go = ControlAt<QWidget>(peer.module, 3600);
  ASSERT_NE(go, nullptr);
  module_layout_test::Mouse(go, QEvent::MouseButtonPress, 5, 5, Qt::LeftButton);
  module_layout_test::Mouse(go, QEvent::MouseButtonRelease, 5, 5, Qt::LeftButton);
  PacketBytes press = module_layout_test::Report(3, 3600, {0x01});
  const PacketBytes release = module_layout_test::Report(3, 3600, {0x00});
  // Both reports are joined into one sequence, so the check also fails if the release arrives
  // before the press.
  press.insert(press.end(), release.begin(), release.end());
  EXPECT_TRUE(TransporterWithDaemon::EndsWith(peer.ReceiveUntil(press), press));

  // The knob beside "mute" has no id: its turn sends nothing, so the next thing the
  // daemon gets is the cue knob's: 4 pixels are +4 for 3593, and a right click a press and a release.
  QList<FakeKnobWidget*> knobs = peer.module.findChildren<FakeKnobWidget*>();
  // Without an id this knob can't be found through ControlAt, so its black colour picks it out.
  FakeKnobWidget* silent = nullptr;
  for (FakeKnobWidget* knob : knobs) {
    if (knob->GetKnobColor() == QColor(Qt::black)) silent = knob;
  }
  ASSERT_NE(silent, nullptr);
  module_layout_test::Mouse(silent, QEvent::MouseButtonPress, 2, 5, Qt::LeftButton);
  // A drag of 28 pixels, far more than the 4 that make the cue knob report.
  module_layout_test::Mouse(silent, QEvent::MouseMove, 30, 5, Qt::LeftButton);
  // Called by hand before the release, as for the cue knob below, so the silence isn't just a
  // timeout that never came.
  silent->Timeout();
  module_layout_test::Mouse(silent, QEvent::MouseButtonRelease, 30, 5, Qt::LeftButton);
  auto* cue = ControlAt<FakeKnobWidget>(peer.module, FakeTransporter::kCueKnobId);
  ASSERT_NE(cue, nullptr);
  module_layout_test::Mouse(cue, QEvent::MouseButtonPress, 2, 5, Qt::LeftButton);
  module_layout_test::Mouse(cue, QEvent::MouseMove, 6, 5, Qt::LeftButton);
  cue->Timeout();
  module_layout_test::Mouse(cue, QEvent::MouseButtonRelease, 6, 5, Qt::LeftButton);
  module_layout_test::Mouse(cue, QEvent::MouseButtonPress, 2, 5, Qt::RightButton);
  module_layout_test::Mouse(cue, QEvent::MouseButtonRelease, 2, 5, Qt::RightButton);
  // Command 4 carries the turn, from x = 2 to x = 6, and command 3 the push, with 1 for down and 0
  // for up.
  PacketBytes expected = module_layout_test::Report(4, 3593, {0x04});
  for (const uint8_t pressed : {0x01, 0x00}) {
    const PacketBytes push = module_layout_test::Report(3, 3593, {pressed});
    expected.insert(expected.end(), push.begin(), push.end());
  }
  // Compares everything received, not just its end: a report from the silent knob would come first
  // and break the match.
  EXPECT_EQ(peer.ReceiveUntil(expected), expected);
}

}  // namespace
}  // namespace msgkit
