// CueServerShowFeaturesTest.cpp — project report, track from top, support files and summaries through the real servers and the recording fake frame.
#include "CueServerProcessSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

// The hub over the recording fake frame, the real mixer daemon and the cue server.
class CueServerShowFeaturesTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    // Lemurs live on loopback: the fake one's ping and upload ports, the detector's own.
    const uint16_t pingPort = frame_link_test::ServerPort();
    const uint16_t probePort = frame_link_test::ServerPort();
    setenv("CUED_LEMUR_PING_PORT", std::to_string(pingPort).c_str(), 1);
    setenv("CUED_LEMUR_PROBE_PORT", std::to_string(probePort).c_str(), 1);
    extraCuedArgs_ = {"lemurping=127.0.0.1:" + std::to_string(pingPort),
                      "lemurlistenport=" + std::to_string(frame_link_test::ServerPort()),
                      "lemurprobeport=" + std::to_string(probePort)};
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
  }
};

TEST_F(CueServerShowFeaturesTest, AClientReceivesTheProjectReport) {
  RunScenario("project_report");
}

TEST_F(CueServerShowFeaturesTest, TrackFromTopAnswersTheClientAndPositionsThePlayerInTheFrame) {
  // The values go through the mixer daemon: its link and the running processors first.
  msgkit::test::FakeFrameProcess& frame = *frame_;
  ASSERT_TRUE(cued_->WaitForOutput(cued_process_test::kMixerConnectedLine)) << cued_->Output();
  ASSERT_TRUE(frame.WaitFor("BATCH 124 ")) << frame.Output() << cued_->Output();
  RunScenario("track_from_top");
  // Player 2 (address 0.117.x.2): the active list 7 and the next entry, first 0, then
  // behind what was tracked: 2 entries, none (-1 tracks nothing), 1 entry.
  const std::string activeList = "SET 63 0.117.16.2=i7\n";
  const std::string nextEntry = "SET 63 0.117.1.2=";
  EXPECT_TRUE(frame.WaitFor(activeList, 3)) << frame.Output() << cued_->Output();
  EXPECT_TRUE(frame.WaitFor(nextEntry + "i2\n")) << frame.Output();
  EXPECT_TRUE(frame.WaitFor(nextEntry + "i1\n")) << frame.Output();
  EXPECT_EQ(frame.Count(nextEntry + "i0\n"), 4) << frame.Output();  // three tops and the run that tracked nothing
  EXPECT_EQ(frame.Count(activeList), 3) << frame.Output();            // the missing list wrote nothing
  EXPECT_EQ(frame.Count("BADSUM"), 0) << frame.Output();
}

TEST_F(CueServerShowFeaturesTest, SupportFilesReachTcpAndUdpDevicesAndLemurs) {
  RunScenario("send_support_files");
}

TEST_F(CueServerShowFeaturesTest, ClientsSeeChannelSummariesAndDeckMarks) {
  RunScenario("channel_summaries");
}

TEST_F(CueServerShowFeaturesTest, ARestartedLemurIsProbedAndItsCueRecalled) {
  RunScenario("lemur_restart");
  EXPECT_TRUE(cued_->WaitForOutput("A Lemur has come online at 127.0.0.1.")) << cued_->Output();
  EXPECT_TRUE(cued_->WaitForOutput("Lemur at 127.0.0.1 has been restarted, recalling cue #12")) << cued_->Output();
}

}  // namespace
