// WaveformRenderListProcessTest.cpp — batch waveform rendering through the mixer daemon to a playback unit of a fake frame.
#include "tapxd/WaveformRenderList.h"

#include "controlpoints/ControlPointTestSupport.h"
#include "tapxd/DriveSetupDialog.h"
#include "widgets/MixerChainTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// "<state> <key>" of each job in list order.
std::vector<std::string> JobRows(const WaveformRenderList& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.GetList()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list.GetList()->topLevelItem(i);
    rows.push_back((item->text(0) + QLatin1Char(' ') + item->text(1)).toStdString());
  }
  return rows;
}

// The frame's "TAPX" lines in order.
std::vector<std::string> UnitCommands(const std::string& out) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    if (out.compare(at, 5, "TAPX ") == 0) lines.push_back(out.substr(at, end - at));
  }
  return lines;
}

TEST(WaveformRenderListProcessTest, RenderAllExpandsOnTheUnitAndWorksThroughEachFileInTurn) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::FrameTranslatorScope translator;  // the daemon names the configuration's mappings by address text
  msgkit_test::MixerChain run({"--unit", "0"});
  ASSERT_TRUE(run.Started()) << run.Output();
  msgkit_test::MixerCard inputs;
  inputs.rows.push_back({{0}, {1}, {2}, {3}});
  msgkit_test::MixerCard playback;
  playback.cardType = 17;
  playback.tapxid = 0;
  playback.rows.push_back({{1}, {2}});
  ASSERT_EQ(run.connection.SendMessageToSession(msgkit_test::MixerConfig({inputs, playback}, 2, 1, 1)), 0);

  // What the unit answers: the audio folders hold two files; the first renders a quarter,
  // then does not advance; the second is done in one step.
  const std::string intro = "/mnt/scsi0/tapxaudio/show/intro.wav";
  const std::string take = "/mnt/scsi1/tapxaudio/take(1).wav";
  ASSERT_TRUE(run.FrameOrder("expand /mnt/scsi*/tapxaudio " + intro + " " + take));
  ASSERT_TRUE(run.FrameOrder("render " + intro + " 2000000 8000000"));
  ASSERT_TRUE(run.FrameOrder("render " + intro + " 2000000 8000000"));
  ASSERT_TRUE(run.FrameOrder("render " + take + " 4000000 4000000"));
  // The second rendering answer waits, so the list can be read between the two.
  ASSERT_TRUE(run.FrameOrder("hold 5.28.0.0 1"));

  // No render unit given: the configuration names frame 0's.
  SetupDriveDialog dialog(nullptr, &run.chain, 0, -1);
  dialog.show();
  WaveformRenderList& list = *dialog.GetRenderList();
  ASSERT_TRUE(WaitUntilTrue([&] { return list.GetRenderUnit() == 0 && list.currentIndex() == 1; })) << run.Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return dialog.isEnabled(); })) << run.Output();  // the showing's ping answered
  list.renderAllButton->click();

  ASSERT_TRUE(WaitUntilTrue([&] { return run.Output().find("HELD ") != std::string::npos; }))
      << testing::PrintToString(JobRows(list)) << " " << list.GetPendingKey().Cstr() << "\n" << run.Output();
  EXPECT_EQ(JobRows(list), (std::vector<std::string>{"25.0% " + intro, "Waiting /mnt/scsi1/tapxaudio/take\\(1\\).wav"}));
  EXPECT_EQ(std::string(list.GetPendingKey().Cstr()), "__tapx_pr_2000000_2000000_" + intro);
  const RenderWaveformsItem* first = list.GetJob(String(intro.c_str()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->background(0).color(), GetRenderJobColor(true, 0.25f));
  EXPECT_TRUE(list.IsRenderingActive());

  ASSERT_TRUE(run.FrameOrder("release"));
  ASSERT_TRUE(WaitUntilTrue([&] { return !list.IsRenderingActive(); })) << run.Output();
  EXPECT_EQ(JobRows(list), (std::vector<std::string>{"Error " + intro, "Complete " + take}));
  EXPECT_EQ(list.GetPendingKey().Length(), 0u);
  const RenderWaveformsItem* second = list.GetJob(String(take.c_str()));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->background(0).color(), GetRenderJobColor(false, 1.0f));
  // One request at a time, each file to its end before the next. The unit's log of what it
  // was asked comes through a pipe and may trail its answer to the dialog.
  (void)WaitUntilTrue([&] { return UnitCommands(run.Output()).size() >= 6; });
  EXPECT_EQ(UnitCommands(run.Output()), (std::vector<std::string>{
                                            "TAPX 64 ep /mnt/scsi*/tapxaudio",
                                            "TAPX 64 ep " + intro,
                                            "TAPX 64 pr 2000000 0 " + intro,
                                            "TAPX 64 pr 2000000 2000000 " + intro,
                                            "TAPX 64 ep /mnt/scsi1/tapxaudio/take\\(1\\).wav",
                                            "TAPX 64 pr 2000000 0 " + take,
                                        }))
      << run.Output();

  // Frame 1 has no playback unit: its list fills but asks nothing.
  SetupDriveDialog other(nullptr, &run.chain, 1, -1);
  other.show();
  WaveformRenderList& idle = *other.GetRenderList();
  ASSERT_TRUE(WaitUntilTrue([&] { return idle.currentIndex() == 1; })) << run.Output();
  EXPECT_EQ(idle.GetRenderUnit(), -1);
  ASSERT_TRUE(WaitUntilTrue([&] { return other.isEnabled(); })) << run.Output();
  idle.renderAllButton->click();
  EXPECT_EQ(JobRows(idle), std::vector<std::string>{"Waiting /mnt/scsi*/tapxaudio"});
  EXPECT_EQ(idle.GetPendingKey().Length(), 0u);

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

}  // namespace
}  // namespace msgkit
