// CueServerProcessSupport.h — the cue server as a real process beside the frame link hub (and, when asked, the real mixer daemon and the recording fake frame), with Python clients on loopback.
#pragma once

#include "CueMixerLinkSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cued_process_test {

using frame_link_test::NowMillis;
using frame_link_test::ProcessRun;

inline const std::string kCuedClient = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/cued_client.py";
inline const std::string kNoHubLine = "No connection to zebtcpcomd!  Will try to reconnect in two seconds.";
inline const std::string kMixerConnectedLine = "cued's mixerd session is now connected to mixerd.";

class CueServerProcessFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.Path().empty());
    setenv("CUED_HTTP_PORT", std::to_string(httpPort_).c_str(), 1);
    setenv("CUED_DISCOVERY_PORT", std::to_string(discoveryPort_).c_str(), 1);
    setenv("CUED_MIXER_PORT", std::to_string(mixerPort_).c_str(), 1);
  }
  void TearDown() override {
    for (ProcessRun* run : {cued_.get(), hub_.get(), mixer_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  void StartHub() {
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "zebtcpcomd",
                                                                 "port=" + std::to_string(hubPort_), "noudp",
                                                                 "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
  }
  std::vector<std::string> CuedArgs(uint16_t clientPort) const {
    std::vector<std::string> args{frame_link_test::SimframePath(),
                                  "cued",
                                  "host=127.0.0.1:" + std::to_string(hubPort_),
                                  "ravozo=127.0.0.1:" + std::to_string(mixerPort_),
                                  "port=" + std::to_string(clientPort),
                                  "httpport=" + std::to_string(httpPort_),
                                  "discoveryport=" + std::to_string(discoveryPort_)};
    if (cuedCatchesSignals_) args.push_back("catchsignals");
    args.insert(args.end(), extraCuedArgs_.begin(), extraCuedArgs_.end());
    args.push_back("shmem=" + key_.Text());  // the key stays last
    return args;
  }
  void StartCued() {
    cued_ = std::make_unique<ProcessRun>(CuedArgs(cuePort_));
    ASSERT_TRUE(cued_->Started());
  }
  // Hub and cue server, the server serving clients.
  void StartAll() {
    StartHub();
    StartCued();
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output() << hub_->Output();
  }
  bool WaitUntilServing() {
    const int64_t deadline = NowMillis() + frame_link_test::kDeadlineMillis;
    while (NowMillis() < deadline) {
      frame_link_test::SysexPeer probe = frame_link_test::SysexPeer::Connect(cuePort_);
      if (probe.IsOpen()) return true;
    }
    return false;
  }
  // The recording fake frame as the hub's upstream link, the real mixer daemon telling
  // the cue server which processors run, and the cue server serving clients.
  void StartWithRecordingFrame() {
    const uint16_t framePort = frame_link_test::ServerPort();
    frame_ = std::make_unique<msgkit::test::FakeFrameProcess>(framePort, std::vector<std::string>{"--record"});
    ASSERT_TRUE(frame_->Started());
    ASSERT_TRUE(frame_->WaitFor("LISTENING\n")) << frame_->Output();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
        "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output();
    mixer_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
        "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc", "shmem=" + mixerKey_.Text()});
    ASSERT_TRUE(mixer_->Started());
    StartCued();
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
  }
  /// Runs a scenario of the Python peer to its end; its output (and the server's) on failure.
  void RunScenario(const std::string& name) {
    msgkit_test::PythonPeer peer(kCuedClient, name, cuePort_);
    ASSERT_TRUE(peer.Started());
    const int code = peer.Finish();
    EXPECT_EQ(code, 0) << peer.Output() << (cued_ ? cued_->Output() : std::string());
  }

  ScopedRuntimeFolder runtime_;  // first: outlives the processes and the keys
  zebcpxd_test::ScopedInstanceKey key_{"Cq"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Ch"};
  zebcpxd_test::ScopedInstanceKey mixerKey_{"Cf"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  uint16_t cuePort_ = frame_link_test::ServerPort();
  uint16_t httpPort_ = frame_link_test::ServerPort();
  uint16_t discoveryPort_ = frame_link_test::ServerPort();
  uint16_t mixerPort_ = frame_link_test::ServerPort();
  std::vector<std::string> extraCuedArgs_;  // before the key, for every cue server started
  bool cuedCatchesSignals_ = true;           // "catchsignals", as the tests' servers run
  std::unique_ptr<msgkit::test::FakeFrameProcess> frame_;
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> mixer_;
  std::unique_ptr<ProcessRun> cued_;  // declared last: ended first
};

}  // namespace cued_process_test
