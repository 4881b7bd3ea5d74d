// ConsoleProcessTestSupport.h — a real console daemon between a hub, mixer and cue stand-ins and one Python module of a software-module instance.
#pragma once

#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "support/PeerProcess.h"
#include "support/TKUDPSession.h"
#include "tkd/ModuleTestSupport.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tkd_test {

using msgkit_test::PeerProcess;

inline const std::string kFrameLinkClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
inline const std::string kDaemonStandIn = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/daemon_standin.py";
inline const std::string kFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";

/// Each component + 1024 in two 7-bit bytes, low first, as the frame writes an address.
inline void PutFrameAddressBytes(std::vector<uint8_t>& out, std::vector<int32_t> components) {
  components.resize(8, 0);
  for (const int32_t c : components) {
    out.push_back(uint8_t((c + 1024) & 0x7F));
    out.push_back(uint8_t(((c + 1024) >> 7) & 0x7F));
  }
}

/// A key cap or display line as the module gets it (hex): line and attribute bytes, then
/// 16-bit characters.
inline std::string CapLine(uint8_t line, const std::string& text) {
  std::vector<uint8_t> bytes{line, 0};
  for (const char c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(0);
  }
  return Hex(bytes);
}

/// The console sysex (hex) that hands module data of `type` to the logic of the module of
/// `moduleType` at 10.0.1.`host`.
inline std::string ModuleDataSysex(uint8_t moduleType, uint8_t host, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> sysex{0x1F, 0x7E, 0x32, 0x3F, type, moduleType};
  char address[16];
  snprintf(address, sizeof(address), "010000001%03u", unsigned{host});
  for (const char* c = address; *c != '\0'; ++c) sysex.push_back(uint8_t(*c));
  sysex.insert(sysex.end(), data.begin(), data.end());
  return Hex(sysex);
}

/// A Python module of `moduleType` at 10.0.1.`host`, listening on the port its
/// software-module instance gives it: the first instance whose port is free and held by
/// no other test (the port is taken under the lock test ports and instance reservations
/// take, and `lock` holds it). -1 when none is.
inline int32_t StartModuleOfFreeInstance(uint8_t moduleType, uint8_t host, std::unique_ptr<PeerProcess>& module,
                                         platform::UniqueDescriptor& lock) {
  for (int32_t n = 1; n <= 100; ++n) {
    const uint16_t port = msgkit::TKUDPSession::GetModulePort(n, 0x0A000100u + host);
    platform::UniqueDescriptor held = test_resource::Lock("port", port);
    if (!held.IsValid()) continue;
    module = std::make_unique<PeerProcess>(
        kFakeModule, std::vector<std::string>{"--port", std::to_string(port), "--type", std::to_string(moduleType)});
    if (module->LineAfter("LISTENING tcp=").empty()) continue;
    lock = std::move(held);
    return n;
  }
  module.reset();
  return -1;
}

/// A hub, mixer and cue stand-ins, a Python module of type `moduleType` at 10.0.1.`host`
/// of a software-module instance, and the console daemon between them. Each test gets its
/// own instance key and free ports; the daemon's output is checked for sanitizer reports.
class ConsoleProcessTest : public ::testing::Test {
 protected:
  ConsoleProcessTest(uint8_t moduleType, uint8_t host, const char* keyTag)
      : moduleType_(moduleType), host_(host), key_(keyTag) {}

  void SetUp() override {
    using frame_link_test::ProcessRun;
    hubPort_ = frame_link_test::ServerPort();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "zebtcpcomd",
                                                                 "port=" + std::to_string(hubPort_), "shmem=" + key_.Text()});
    ASSERT_TRUE(hub_->Started());
    mixer_ = std::make_unique<PeerProcess>(
        kDaemonStandIn, std::vector<std::string>{"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
    cued_ = std::make_unique<PeerProcess>(
        kDaemonStandIn, std::vector<std::string>{"cued", "--port", std::to_string(frame_link_test::ServerPort())});
    const std::string mixerPort = mixer_->LineAfter("LISTENING ");
    const std::string cuedPort = cued_->LineAfter("LISTENING ");
    ASSERT_FALSE(mixerPort.empty()) << mixer_->Output();
    ASSERT_FALSE(cuedPort.empty()) << cued_->Output();
    const int32_t instance = StartModuleOfFreeInstance(moduleType_, host_, module_, modulePortLock_);
    ASSERT_GE(instance, 0);
    tkd_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "tkd", "host=127.0.0.1:" + std::to_string(hubPort_),
        "udpport=" + std::to_string(frame_link_test::ServerPort()), "mixerdport=" + mixerPort, "cuedport=" + cuedPort,
        "fakemodules=" + std::to_string(instance), "shmem=" + key_.Text()});
    ASSERT_TRUE(tkd_->Started());
    ASSERT_TRUE(tkd_->WaitForOutput("Control Session")) << tkd_->Output();
  }
  void TearDown() override {
    if (!tkd_) return;
    const std::string output = tkd_->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }

  /// Sends one console sysex (hex) through the hub as a frame does.
  void Frame(const std::string& sysex) {
    frame_link_test::ProcessRun frame({"/usr/bin/python3", kFrameLinkClient, "--port", std::to_string(hubPort_),
                                       "--type", "13", "--send", sysex});
    (void)frame.Finish();
  }
  /// The console sysex that hands module data of `type` to this module's logic.
  std::string ModuleData(uint8_t type, const std::vector<uint8_t>& data) const {
    return ModuleDataSysex(moduleType_, host_, type, data);
  }
  /// Type-2 data reaches the module's logic; the daemon may still be registering, so the
  /// frame sends until the module is reached.
  void Configure(const std::vector<uint8_t>& data) {
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
      Frame(ModuleData(2, data));
      reached = module_->WaitFor("CONNECTED\n");
    }
    ASSERT_TRUE(reached) << tkd_->Output();
    ASSERT_TRUE(cued_->WaitFor("CONNECTED\n")) << tkd_->Output();
    ASSERT_TRUE(mixer_->WaitFor("CONNECTED\n")) << tkd_->Output();
  }
  /// The daemon routes a module's reports only once the module has answered its first
  /// identify with its type; a report sent before that reaches no logic. The logic going
  /// live shows as its first output: wait for that one (" <command> <control id> ").
  void WaitUntilLive(const std::string& firstOutput) {
    ASSERT_TRUE(module_->WaitFor(firstOutput)) << module_->Output() << tkd_->Output();
  }
  /// A key pressed and let go on the module.
  void Press(uint16_t id) {
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/01"));
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/00"));
  }

  const uint8_t moduleType_;
  const uint8_t host_;
  zebcpxd_test::ScopedInstanceKey key_;
  uint16_t hubPort_ = 0;
  std::unique_ptr<frame_link_test::ProcessRun> hub_;
  std::unique_ptr<PeerProcess> mixer_;
  std::unique_ptr<PeerProcess> cued_;
  platform::UniqueDescriptor modulePortLock_;
  std::unique_ptr<PeerProcess> module_;
  std::unique_ptr<frame_link_test::ProcessRun> tkd_;
};

}  // namespace tkd_test
