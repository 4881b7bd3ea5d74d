// TKMixerSessionProcessTest.cpp — the console daemon's mixer session against the real mixer daemon, its hub and a fake frame.
#include "tkd/TKMixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "support/PeerProcess.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using msgkit::ControlPointAddress;
using msgkit::test::LoopThread;
using msgkit_test::PeerProcess;
namespace component = msgkit::component;

const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";

ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress(component::kInput, component::kLevel, n); }

// A console control bound to one control point: keeps the last value it was told.
class ValueWatcher : public msgkit::IControlPointValueSubscriber {
 public:
  void ControlPointValueUpdated(const ControlPointAddress& address, const msgkit::ControlPointValue& value) override {
    // Updates are counted, not stored. An unset value is skipped, so a wait for values > 0 ends on
    // a real value for input 3 and not on an empty one.
    if (address == InputLevel(3) && value.GetType() != msgkit::kValueTypeUnset) ++values;
  }
  int values = 0;
};

// The processes form a chain: the fake frame listens on framePort_, the hub links to it and is
// reached on hubPort_, and the mixer daemon links to the hub and is reached on mixerPort_. The
// session under test connects to that last port.
class TKMixerSessionProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<PeerProcess>(kFakeFrame, std::vector<std::string>{"--port", std::to_string(framePort_), "--listen"});
    ASSERT_TRUE(frame_->Started());
    // The hub is started after the frame reports its listener, so its first connection attempt
    // finds an open port.
    ASSERT_TRUE(frame_->WaitFor("LISTENING\n")) << frame_->Output();
    hub_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
        "host=127.0.0.1:" + std::to_string(framePort_), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
    // READY is printed by the frame, not by the hub, so this wait looks at the far end of the link
    // before the mixer daemon is added.
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output() << hub_->Output();
    ravozo_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
        "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc", "shmem=" + key_.Text()});
    ASSERT_TRUE(ravozo_->Started());
    ASSERT_TRUE(ravozo_->WaitForOutput("Connected!")) << ravozo_->Output();
  }
  void TearDown() override {
    // A failed assertion in SetUp leaves the loop unstarted, so there is no loop thread to run on
    // or stop. Otherwise the watcher is released on that thread while it still runs, before the
    // server is cleaned up.
    if (started_) {
      (void)loop_.RunOnLoop([&] { watcher_.reset(); });
      (void)loop_.Stop();
    }
    server_.Cleanup();
    for (frame_link_test::ProcessRun* run : {ravozo_.get(), hub_.get()}) {
      // SetUp may have stopped before this process was created.
      if (run == nullptr) continue;
      const std::string output = run->Output();
      // A sanitizer report in a child process does not fail this test by itself, so the child's
      // output is searched for one.
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  zebcpxd_test::ScopedInstanceKey key_{"Tm"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Th"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  uint16_t framePort_ = frame_link_test::ServerPort();
  uint16_t mixerPort_ = frame_link_test::ServerPort();
  std::unique_ptr<PeerProcess> frame_;
  std::unique_ptr<frame_link_test::ProcessRun> hub_;
  std::unique_ptr<frame_link_test::ProcessRun> ravozo_;
  msgkit::ReflectServer server_;
  // Holds a reference to server_, so it must stay declared after it: members are destroyed in
  // reverse order.
  LoopThread loop_{server_};
  bool started_ = false;
  std::unique_ptr<ValueWatcher> watcher_;
};

TEST_F(TKMixerSessionProcessTest, SubscribesHearsTheFrameAndSetsThroughTheMixerDaemon) {
  msgkit::Ref<msgkit::TKMixerSession> session(new msgkit::TKMixerSession(false));
  loop_.Start();
  started_ = true;
  // The daemon may still be starting its listener: the session retries on its own.
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    // An ASSERT in a lambda leaves just the lambda; the test body goes on.
    ASSERT_EQ(server_.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, mixerPort_), 0);
  }));
  ASSERT_TRUE(loop_.WaitOnLoop([&] { return session->GetChain().IsConnected(); })) << ravozo_->Output();
  ASSERT_TRUE(loop_.RunOnLoop([&] {
    watcher_ = std::make_unique<ValueWatcher>();
    watcher_->SetGateway(session->GetMixerGateway());
    EXPECT_EQ(session->GetMixerGateway()->AddMixerSubscription(msgkit::SingleAddressSet(InputLevel(3)), watcher_.get()), 0);
  }));
  ASSERT_TRUE(frame_->WaitFor("SUB 56 0.14.3.0")) << frame_->Output() << ravozo_->Output();
  ASSERT_TRUE(frame_->Order("report 0.14.3.0=100"));
  EXPECT_TRUE(loop_.WaitOnLoop([&] { return watcher_->values > 0; })) << ravozo_->Output();

  ASSERT_TRUE(loop_.RunOnLoop([&] {
    const msgkit::SingleValueSet half(msgkit::ControlPointValue(0.5f));
    EXPECT_EQ(session->GetMixerGateway()->SetControlPointValues(msgkit::SingleAddressSet(InputLevel(2)), half, nullptr, 0), 0);
  }));
  // The match stops at the equals sign, so the test proves that input 2 was set but does not check
  // how 0.5 was encoded.
  EXPECT_TRUE(frame_->WaitFor("SET 63 0.14.2.0=")) << frame_->Output() << ravozo_->Output();
}

}  // namespace
