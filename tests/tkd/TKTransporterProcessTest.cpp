// TKTransporterProcessTest.cpp — the transport module in a real console daemon: a frame configures it over the hub, a Python module presses its keys, and the cue stand-in gets the recalls and updates.
#include "support/TKUDPSession.h"
#include "tkd/PeerProcess.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;
using tkd_test::PeerProcess;

const std::string kTransportFrameClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
const std::string kTransportStandIn = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/daemon_standin.py";
const std::string kTransportFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";
constexpr uint32_t kTransportModuleAddress = 0x0A000105;  // 10.0.1.5, a software module of the instance

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (const uint8_t b : bytes) {
    snprintf(two, sizeof(two), "%02x", b);
    out += two;
  }
  return out;
}

// A key cap line as the module gets it: line and attribute bytes, then 16-bit characters.
std::string CapLine(uint8_t line, const std::string& text) {
  std::vector<uint8_t> bytes{line, 0};
  for (const char c : text) {
    bytes.push_back(uint8_t(c));
    bytes.push_back(0);
  }
  return Hex(bytes);
}

// The console sysex that hands module data of `type` to the transport logic (2) of 10.0.1.5.
std::string ModuleData(uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> sysex{0x1F, 0x7E, 0x32, 0x3F, type, 2};
  for (const char c : std::string("010000001005")) sysex.push_back(uint8_t(c));
  sysex.insert(sysex.end(), data.begin(), data.end());
  return Hex(sysex);
}

TEST(TKTransporterProcessTest, AFrameConfiguredTransportModuleRecallsAndUpdatesCues) {
  zebcpxd_test::ScopedInstanceKey key{"Tt"};
  const uint16_t hubPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort), "shmem=" + key.Text()});
  ASSERT_TRUE(hub.Started());
  PeerProcess mixer(kTransportStandIn, {"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
  PeerProcess cued(kTransportStandIn, {"cued", "--port", std::to_string(frame_link_test::ServerPort())});
  const std::string mixerPort = mixer.LineAfter("LISTENING ");
  const std::string cuedPort = cued.LineAfter("LISTENING ");
  ASSERT_FALSE(mixerPort.empty()) << mixer.Output();
  ASSERT_FALSE(cuedPort.empty()) << cued.Output();
  std::unique_ptr<PeerProcess> module;
  int32_t instance = -1;
  for (int32_t n = 1; n <= 100 && instance < 0; ++n) {
    const uint16_t port = msgkit::TKUDPSession::GetModulePort(n, kTransportModuleAddress);
    module = std::make_unique<PeerProcess>(kTransportFakeModule, std::vector<std::string>{"--port", std::to_string(port), "--type", "2"});
    if (!module->LineAfter("LISTENING tcp=").empty()) instance = n;
  }
  ASSERT_GE(instance, 0);
  ProcessRun tkd({frame_link_test::SimframePath(), "tkd", "host=127.0.0.1:" + std::to_string(hubPort),
                  "udpport=" + std::to_string(frame_link_test::ServerPort()), "mixerdport=" + mixerPort,
                  "cuedport=" + cuedPort, "fakemodules=" + std::to_string(instance), "shmem=" + key.Text()});
  ASSERT_TRUE(tkd.Started());
  ASSERT_TRUE(tkd.WaitForOutput("Control Session")) << tkd.Output();

  // Type 2: fader group 0, recall key 0 = cue 5 "Intro", recall key 5 = subcue 42.
  std::vector<uint8_t> records{0};
  for (const auto& [key, number, kind] : {std::tuple{0, 5, 0}, std::tuple{5, 42, 1}}) {
    std::vector<uint8_t> record{uint8_t(key), uint8_t(number & 0x7F), uint8_t(number >> 7), uint8_t(kind), 3, 3};
    record.resize(24, 0);
    if (key == 0) memcpy(record.data() + 6, "Intro", 5);
    records.insert(records.end(), record.begin(), record.end());
  }
  // The daemon may still be registering: the frame sends until the module is reached.
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    ProcessRun frame({"/usr/bin/python3", kTransportFrameClient, "--port", std::to_string(hubPort), "--type", "13", "--send",
                      ModuleData(2, records)});
    (void)frame.Finish();
    reached = module->WaitFor("CONNECTED\n");
  }
  ASSERT_TRUE(reached) << tkd.Output();
  ASSERT_TRUE(cued.WaitFor("CONNECTED\n")) << tkd.Output();
  // Once the module reports type 2 the recall keys show their cues (command 10): key 0
  // (3092) the number on top and its name at the bottom, key 5 (3097) the subcue.
  ASSERT_TRUE(module->WaitFor(" 10 3092 " + CapLine(0, "Cue #5"))) << module->Output();
  EXPECT_TRUE(module->WaitFor(" 10 3092 " + CapLine(2, "Intro ")));
  EXPECT_TRUE(module->WaitFor(" 10 3097 " + CapLine(0, "Su #42")));

  // Column 0 on: its update keys light (command 3, 255).
  ProcessRun columns({"/usr/bin/python3", kTransportFrameClient, "--port", std::to_string(hubPort), "--type", "13", "--send",
                      ModuleData(48, {1, 0, 0, 0})});
  (void)columns.Finish();
  EXPECT_TRUE(module->WaitFor(" 3 3073 ff\n")) << module->Output();

  // Presses: recall key 0 and recall key 5 (3097), then update key 0 (3073) let go.
  ASSERT_TRUE(module->Order("send tcp 3/3092/01"));
  ASSERT_TRUE(module->Order("send tcp 3/3092/00"));
  EXPECT_TRUE(cued.WaitFor("CUE CueG key=default/cues/5 player=0\n")) << cued.Output() << tkd.Output();
  ASSERT_TRUE(module->Order("send tcp 3/3097/01"));
  EXPECT_TRUE(cued.WaitFor("CUE CueG key=default/subcues/42 player=0\n")) << cued.Output();
  ASSERT_TRUE(module->Order("send tcp 3/3073/01"));
  ASSERT_TRUE(module->Order("send tcp 3/3073/00"));
  EXPECT_TRUE(cued.WaitFor("CUE CueU key=default/cues/5 player=-\n")) << cued.Output() << tkd.Output();

  const std::string output = tkd.Output();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
