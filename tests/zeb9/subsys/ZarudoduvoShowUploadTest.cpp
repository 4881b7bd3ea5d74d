// ZarudoduvoShowUploadTest.cpp — a show uploaded by the real cue server through the hub into the real frame engine simulator.
#include "support/EngineDocumentCounts.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Named, so that its helpers never meet other tests' in a unity build.
namespace show_upload_test {

using frame_link_test::NowMillis;
using frame_link_test::ProcessRun;

const std::string kCuedClient = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/cued_client.py";
using engine_document::DocumentCounts;

class ZarudoduvoShowUploadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (ProcessRun* run : {cued_.get(), ravozo_.get(), simulator_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the processes and the keys
  zebcpxd_test::ScopedInstanceKey hubKey_{"Uh"};
  zebcpxd_test::ScopedInstanceKey simulatorKey_{"Us"};
  zebcpxd_test::ScopedInstanceKey ravozoKey_{"Ur"};
  zebcpxd_test::ScopedInstanceKey cuedKey_{"Uc"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  uint16_t mixerPort_ = frame_link_test::ServerPort();
  uint16_t cuePort_ = frame_link_test::ServerPort();
  uint16_t httpPort_ = frame_link_test::ServerPort();
  uint16_t discoveryPort_ = frame_link_test::ServerPort();
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> simulator_;
  std::unique_ptr<ProcessRun> ravozo_;
  std::unique_ptr<ProcessRun> cued_;  // declared last: ended first
};

// The mixer daemon tells the cue server that the simulator runs; the cue server then
// delivers its project (and later edits) through the hub, and the engine's own count of
// its document is the proof that it took the show.
TEST_F(ZarudoduvoShowUploadTest, CueServerUploadsAShowThatTheEngineHolds) {
  ASSERT_FALSE(runtime_.Path().empty());
  const std::string simframe = frame_link_test::SimframePath();
  const std::string hub = "host=127.0.0.1:" + std::to_string(hubPort_);
  hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
      simframe, "zebtcpcomd", "port=" + std::to_string(hubPort_), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
  simulator_ = std::make_unique<ProcessRun>(
      std::vector<std::string>{simframe, "zarudoduvo", hub, "catchsignals", "shmem=" + simulatorKey_.Text()});
  ASSERT_TRUE(simulator_->WaitForOutput("zarudoduvo running as DSP #57, boot ID is ")) << simulator_->Output();
  ravozo_ = std::make_unique<ProcessRun>(std::vector<std::string>{simframe, "ravozo", hub,
                                                                  "port=" + std::to_string(mixerPort_), "catchsignals",
                                                                  "disableosc", "shmem=" + ravozoKey_.Text()});
  ASSERT_TRUE(ravozo_->WaitForOutput("zarudoduvo is now online+")) << ravozo_->Output();
  cued_ = std::make_unique<ProcessRun>(std::vector<std::string>{
      simframe, "cued", hub, "ravozo=127.0.0.1:" + std::to_string(mixerPort_), "port=" + std::to_string(cuePort_),
      "httpport=" + std::to_string(httpPort_), "discoveryport=" + std::to_string(discoveryPort_), "catchsignals",
      "shmem=" + cuedKey_.Text()});
  ASSERT_TRUE(cued_->Started());
  bool serving = false;
  for (const int64_t until = NowMillis() + frame_link_test::kDeadlineMillis; !serving && NowMillis() < until;) {
    serving = frame_link_test::SysexPeer::Connect(cuePort_).IsOpen();
  }
  ASSERT_TRUE(serving) << cued_->Output();

  msgkit_test::PythonPeer peer(kCuedClient, "show_upload", cuePort_);
  ASSERT_TRUE(peer.Started());
  ASSERT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();

  // subcues, cues, cue lists, Panoscape maps, trajectories, free sync maps, list entries,
  // subcue entries, external commands: the show's sync-map subcue, cues and list with its
  // three entries, beside the default project's cue list, Panoscape map and trajectory.
  const std::vector<int> expected{1, 3, 2, 1, 1, 0, 3, 0, 0};
  std::vector<int> counts;
  const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
  while (NowMillis() < deadline && counts != expected) counts = DocumentCounts(hubPort_);
  EXPECT_EQ(counts, expected) << cued_->Output() << simulator_->Output();
  // No command of the upload failed in the engine's handlers.
  EXPECT_EQ(simulator_->Output().find("(zeb9/casl/caslsx"), std::string::npos) << simulator_->Output();
}

}  // namespace show_upload_test
