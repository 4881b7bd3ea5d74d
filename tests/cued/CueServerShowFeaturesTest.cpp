// CueServerShowFeaturesTest.cpp — project report, track from top, support files and summaries through the real servers and the recording fake frame.
#include "CueServerProcessSupport.h"

#include <gtest/gtest.h>

namespace {

// The hub over the recording fake frame, the real mixer daemon and the cue server.
class CueServerShowFeaturesTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
  }
};

TEST_F(CueServerShowFeaturesTest, AClientReceivesTheProjectReport) {
  RunScenario("project_report");
}

}  // namespace
