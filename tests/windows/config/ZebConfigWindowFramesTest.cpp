// ZebConfigWindowFramesTest.cpp — a configuration made in the window and sent to the frames
// reaches the real mixer daemon through the real cue server, the simulated frame on line.
#include "windows/config/ZebConfigWindow.h"

#include "e2e/SimframeInstanceSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMessageBox>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;

// The script connects to the mixer daemon as a client of its own, so the result is judged from
// outside the window.
const std::string kFramesMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";
// The test searches the output of the daemons for this text, and finding it means that the
// configuration was refused.
constexpr const char* kFramesConfigError = "&e[ERROR] Please fix mixer configuration";

/// The frame link hub, frame 1's simulated DSP, the mixer daemon and the cue server of one
/// reserved instance, each a child process whose output the test reads.
class ZebConfigWindowFramesTest : public ::testing::Test {
 protected:
  // The order matters: the ports and the key come from the reserved instance, the hub must accept
  // connections before its clients start, and the window connects last, when the servers are up.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_FALSE(runtime_.Path().empty());
    ASSERT_EQ(home_.Create("sonavo-cfgframes", "HOME"), 0);
    // The ports follow from the instance number, so reserving an instance keeps tests that run at
    // the same time from meeting on one port. Instance 0 means that none was free.
    reservation_ = simframe_instance::ReserveFreeInstance();
    ASSERT_NE(reservation_.Instance(), 0u) << "no instance has all its ports free";
    key_ = std::make_unique<zebcpxd_test::ScopedInstanceKey>("Simframe-" + std::to_string(reservation_.Instance()));
    ports_ = PortsForInstance(reservation_.Instance());
    const std::string program = frame_link_test::SimframePath();
    // The four processes get the same key text, which belongs to this instance and keeps them
    // apart from others on the machine.
    const std::string shmem = "shmem=" + key_->Text();
    const std::string link = "host=127.0.0.1:" + std::to_string(ports_.frameLink);
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        program, "zebtcpcomd", "port=" + std::to_string(ports_.frameLink), "noudp", "catchsignals", shmem});
    ASSERT_TRUE(hub_->Started());
    // The others retry a missing hub only every two seconds.
    ASSERT_TRUE(msgkit_test::WaitForGui(
        [&] { return frame_link_test::SysexPeer::Connect(ports_.frameLink).IsOpen(); }))
        << hub_->Output();
    frame_ = std::make_unique<ProcessRun>(std::vector<std::string>{program, "zarudoduvo", link, "id=1", "catchsignals", shmem});
    mixer_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        program, "ravozo", link, "port=" + std::to_string(ports_.ravozo), "disableosc", "catchsignals", shmem});
    cued_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        program, "cued", link, "ravozo=127.0.0.1:" + std::to_string(ports_.ravozo), "port=" + std::to_string(ports_.cued),
        "httpport=" + std::to_string(ports_.cuedHtmlLog), "discoveryport=" + std::to_string(ports_.cued),
        "disablelemurdetect", "catchsignals", shmem});
    ASSERT_TRUE(frame_->Started() && mixer_->Started() && cued_->Started());
    // The window's configuration travels through the cue server to the mixer daemon, so the
    // session between those two must stand before anything is sent.
    ASSERT_TRUE(cued_->WaitForOutput("cued's mixerd session is now connected to mixerd.")) << cued_->Output();

    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(ports_.ravozo, ports_.cued);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }))
        << cued_->Output() << mixer_->Output();
    // A question would mean that the window objects to the configuration. It is answered with
    // Cancel, so nothing goes on by itself, and recorded for the test to report.
    window_->SetModalAnswerer([this](QMessageBox& box) {
      questions_.push_back(box.text().toStdString());
      return int(QMessageBox::Cancel);
    });
  }
  // Runs after a failed SetUp too, so the window and any of the processes may be null.
  void TearDown() override {
    if (window_) window_->DisconnectFromServers();
    window_.reset();
    // The output is read before the processes are released below. A report of the address or
    // undefined behaviour sanitizer in a child process fails the test here, even when the test
    // body passed.
    for (ProcessRun* run : {cued_.get(), mixer_.get(), frame_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
    // The processes end in the reverse order of their start, so the hub goes last and its clients
    // do not lose it first.
    cued_.reset();
    mixer_.reset();
    frame_.reset();
    hub_.reset();
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the processes
  msgkit_test::ScopedTemporaryFolder home_;
  simframe_instance::InstanceReservation reservation_;
  std::unique_ptr<zebcpxd_test::ScopedInstanceKey> key_;
  InstancePorts ports_{};
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> frame_;
  std::unique_ptr<ProcessRun> mixer_;
  std::unique_ptr<ProcessRun> cued_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
  std::vector<std::string> questions_;
};

// The configuration is followed along its whole way: ticked and filled in the window, sent, seen
// by a watching client, and worked through by the mixer daemon without an error.
TEST_F(ZebConfigWindowFramesTest, PrimaryFrameSentFromTheWindowIsInstalledByTheMixerDaemon) {
  // The frame must be on line before the configuration goes out, since the test is about a
  // configuration sent to a running frame.
  ASSERT_TRUE(mixer_->WaitForOutput("DSP #1 is now online+")) << mixer_->Output() << frame_->Output();
  msgkit_test::PythonPeer watcher(kFramesMixerClient, "watch_system_config", ports_.ravozo);
  ASSERT_TRUE(watcher.Started());
  // The watcher has to be ready before the window sends, or the change could pass unnoticed.
  ASSERT_TRUE(watcher.WaitForLine("READY")) << watcher.Output();

  // Ticking the first row creates the frame's page, so the lookup below depends on it.
  window_->GetFrameList()->item(0)->setCheckState(Qt::Checked);
  auto* frame = dynamic_cast<ZebFrame*>(window_->GetFrameListItem(0)->GetPage());
  ASSERT_NE(frame, nullptr);
  frame->ApplyTemplate(1);
  // Lets events queued by the template run before the configuration is sent.
  QCoreApplication::processEvents();
  ASSERT_EQ(window_->SendToFrames(), 0);
  // gtest evaluates the streamed part only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(questions_.empty()) << questions_.front();

  // The summary of the configuration the cue server passed on: none before.
  ASSERT_TRUE(watcher.WaitForLine("CHANGED")) << watcher.Output() << mixer_->Output() << cued_->Output();
  EXPECT_EQ(watcher.Finish(), 0) << watcher.Output();
  // The generator's last word on the configuration: any error line of its came before.
  EXPECT_TRUE(mixer_->WaitForOutput("HSB channels allocated for this config.")) << mixer_->Output();
  // Installing the configuration must not cost the frame its connection. The check comes after the
  // wait for the generator's last line, when the output covers the installation.
  EXPECT_EQ(mixer_->Output().find("is now OFFLINE"), std::string::npos) << mixer_->Output();
  for (ProcessRun* run : {mixer_.get(), frame_.get(), cued_.get()}) {
    EXPECT_EQ(run->Output().find(kFramesConfigError), std::string::npos) << run->Output();
  }
}

}  // namespace
}  // namespace msgkit
