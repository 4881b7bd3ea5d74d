// CueMixerProgrammingTest.cpp — subcues programmed from the real mixer daemon on the frame link hub, a fake frame holding the values.
#include "cued/CueProjectSession.h"

#include "CueMixerLinkSupport.h"
#include "CueTestSupport.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit::test {
namespace {

using frame_link_test::ProcessRun;

const std::string kMixerPeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/capture_peer.py";

// Input levels 5 and 7 as the frame addresses them: group 0, parameter 14, index n.
constexpr const char* kStoreLevel5 = "store 0.14.5.0=100";
constexpr const char* kStoreLevel7 = "store 0.14.7.0=200";

/// Fake frame, frame link hub and mixer daemon as processes, the project server linked to
/// the daemon through a mixer link session.
class CueMixerProgrammingTest : public CueServerFixture {
 protected:
  // Fake frame, hub and mixer daemon, then the cue server linked to the daemon.
  void StartAll() {
    frame_ = std::make_unique<FakeFrameProcess>(framePort_);
    ASSERT_TRUE(frame_->Started());
    ASSERT_TRUE(frame_->WaitFor("LISTENING\n")) << frame_->Output();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
        "host=127.0.0.1:" + std::to_string(framePort_), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output();
    ravozo_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
        "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc", "shmem=" + key_.Text()});
    ASSERT_TRUE(ravozo_->Started());
    ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
    // Requests reach the frame's processing targets once the daemon has seen them report.
    ASSERT_TRUE(ravozo_->WaitForOutput("is now online+")) << ravozo_->Output();
    ASSERT_TRUE(frame_->Order(kStoreLevel5));
    ASSERT_TRUE(frame_->Order(kStoreLevel7));

    StartServer();
    // The daemon listens a moment after it reached the hub: connect until the link holds.
    const int64_t deadline = frame_link_test::NowMillis() + frame_link_test::kDeadlineMillis;
    bool connected = false;
    while (!connected && frame_link_test::NowMillis() < deadline) {
      ASSERT_TRUE(loop_->RunOnLoop([&] {
        if (link_ && link_->Chain().IsConnected()) {
          connected = true;
          return;
        }
        if (link_ && link_->IsConnectingAsync()) return;
        if (link_) project_->IControlPointValueSubscriber::SetGateway(nullptr);
        link_ = Ref<MixerLinkSession>(new MixerLinkSession);
        ASSERT_EQ(server_->AddNewConnectSession(link_, kLoopbackIPAddress, mixerPort_), 0);
        project_->IControlPointValueSubscriber::SetGateway(&link_->Chain());
      }));
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 50);
    }
    ASSERT_TRUE(connected) << ravozo_->Output();
  }
  void TearDown() override {
    if (loop_) {
      (void)loop_->RunOnLoop([&] {
        if (project_) project_->IControlPointValueSubscriber::SetGateway(nullptr);
        if (link_) link_->EndSession();
      });
    }
    CueServerFixture::TearDown();
    link_.ReleaseItem();
    for (ProcessRun* run : {ravozo_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }
  // The scenario learns the mixer daemon's port after "@".
  void RunMixerScenario(const std::string& name) {
    msgkit_test::PythonPeer peer(kMixerPeerScript, name + "@" + std::to_string(mixerPort_), port_);
    ASSERT_TRUE(peer.Started());
    const int code = peer.Finish();
    EXPECT_EQ(code, 0) << peer.Output() << ravozo_->Output() << frame_->Output();
  }

  zebcpxd_test::ScopedInstanceKey key_{"Cz"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Ch"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  uint16_t framePort_ = frame_link_test::ServerPort();
  uint16_t mixerPort_ = frame_link_test::ServerPort();
  std::unique_ptr<FakeFrameProcess> frame_;
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> ravozo_;
  Ref<MixerLinkSession> link_;
};

TEST_F(CueMixerProgrammingTest, CueUpdateStoresTheValuesTheFrameHolds) {
  StartAll();
  RunMixerScenario("mixer_update");
}

TEST_F(CueMixerProgrammingTest, ProgrammingByTypeAnswersWithTheKeyOnceTheMixerHasAnswered) {
  StartAll();
  RunMixerScenario("mixer_program");
}

}  // namespace
}  // namespace msgkit::test
