// TKFaderMeterProcessTest.cpp — fader pack and meter module in a real console daemon: the frame's data binds their strips to the mixer's inputs, and keys, faders and channel states travel both ways.
#include "support/TKUDPSession.h"
#include "tkd/PeerProcess.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;
using tkd_test::PeerProcess;

const std::string kFaderFrameClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
const std::string kFaderStandIn = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/daemon_standin.py";
const std::string kFaderFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";
// Software modules of the instance: the fader pack (type 0) at 10.0.1.5, the meter module
// (type 1) at 10.0.1.6.
uint32_t ModuleAddress(uint8_t type) { return 0x0A000105u + type; }

std::string FaderHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[3];
  for (const uint8_t b : bytes) {
    snprintf(two, sizeof(two), "%02x", b);
    out += two;
  }
  return out;
}

// The console sysex that hands module data of `type` to the logic of `moduleType`.
std::string FaderModuleData(uint8_t moduleType, uint8_t type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> sysex{0x1F, 0x7E, 0x32, 0x3F, type, moduleType};
  for (const char c : "01000000100" + std::to_string(5 + moduleType)) sysex.push_back(uint8_t(c));
  sysex.insert(sysex.end(), data.begin(), data.end());
  return FaderHex(sysex);
}

// Each component + 1024 in two 7-bit bytes, low first.
void PutFaderAddress(std::vector<uint8_t>& out, std::vector<int32_t> components) {
  components.resize(8, 0);
  for (const int32_t c : components) {
    out.push_back(uint8_t((c + 1024) & 0x7F));
    out.push_back(uint8_t(((c + 1024) >> 7) & 0x7F));
  }
}

// A hub, mixer and cue stand-ins, a Python module of `moduleType_` and the console daemon.
class TKFaderMeterProcessTest : public ::testing::Test {
 protected:
  explicit TKFaderMeterProcessTest(uint8_t moduleType = 0) : moduleType_(moduleType) {}
  void SetUp() override {
    hubPort_ = frame_link_test::ServerPort();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "zebtcpcomd",
                                                                 "port=" + std::to_string(hubPort_), "shmem=" + key_.Text()});
    ASSERT_TRUE(hub_->Started());
    mixer_ = std::make_unique<PeerProcess>(kFaderStandIn, std::vector<std::string>{"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
    cued_ = std::make_unique<PeerProcess>(kFaderStandIn, std::vector<std::string>{"cued", "--port", std::to_string(frame_link_test::ServerPort())});
    const std::string mixerPort = mixer_->LineAfter("LISTENING ");
    const std::string cuedPort = cued_->LineAfter("LISTENING ");
    ASSERT_FALSE(mixerPort.empty()) << mixer_->Output();
    ASSERT_FALSE(cuedPort.empty()) << cued_->Output();
    int32_t instance = -1;
    for (int32_t n = 1; n <= 100 && instance < 0; ++n) {
      const uint16_t port = msgkit::TKUDPSession::GetModulePort(n, ModuleAddress(moduleType_));
      module_ = std::make_unique<PeerProcess>(kFaderFakeModule,
                                              std::vector<std::string>{"--port", std::to_string(port), "--type",
                                                                       std::to_string(moduleType_)});
      if (!module_->LineAfter("LISTENING tcp=").empty()) instance = n;
    }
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
  void Frame(const std::string& sysex) {
    ProcessRun frame({"/usr/bin/python3", kFaderFrameClient, "--port", std::to_string(hubPort_), "--type", "13",
                      "--send", sysex});
    (void)frame.Finish();
  }
  // The daemon may still be registering, so the frame sends until the module is reached.
  void Configure(const std::vector<uint8_t>& description) {
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
      Frame(FaderModuleData(moduleType_, 2, description));
      reached = module_->WaitFor("CONNECTED\n");
    }
    ASSERT_TRUE(reached) << tkd_->Output();
    ASSERT_TRUE(mixer_->WaitFor("CONNECTED\n")) << tkd_->Output();
  }
  // The daemon routes a module's reports only once the module has answered its first
  // identify with its type; a report sent before that reaches no logic. The logic going
  // live shows as its first output: wait for that one (" <command> <control id> ").
  void WaitUntilLive(const std::string& firstOutput) {
    ASSERT_TRUE(module_->WaitFor(firstOutput)) << module_->Output() << tkd_->Output();
  }
  void Press(uint16_t id) {
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/01"));
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/00"));
  }

  const uint8_t moduleType_;
  zebcpxd_test::ScopedInstanceKey key_{"Tf"};
  uint16_t hubPort_ = 0;
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<PeerProcess> mixer_;
  std::unique_ptr<PeerProcess> cued_;
  std::unique_ptr<PeerProcess> module_;
  std::unique_ptr<ProcessRun> tkd_;
};

TEST_F(TKFaderMeterProcessTest, FaderPackStripsFollowTheDescriptionAndSetInputLevels) {
  // Group 0, strips 4..15, base {Input, Level, 0}, step one index per strip.
  std::vector<uint8_t> description{0, 4, 15};
  PutFaderAddress(description, {-114, -94, 0});
  PutFaderAddress(description, {0, 0, 1});
  ASSERT_NO_FATAL_FAILURE(Configure(description));
  // Strip 15 watches input 11's level, mute and listen.
  ASSERT_TRUE(mixer_->WaitFor("-114,-94,11,0,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  EXPECT_TRUE(mixer_->WaitFor("-114,-91,11,0,0,0,0,0")) << mixer_->Output();
  EXPECT_TRUE(mixer_->WaitFor("-114,-76,-41,11,0,0,0,0")) << mixer_->Output();
  ASSERT_NO_FATAL_FAILURE(WaitUntilLive(" 11 773 "));

  // Fader of strip 5 (id 773) moved half way: the mixer gets input 1's level set.
  ASSERT_TRUE(module_->Order("send tcp 2/773/f401"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-94,1,0,0,0,0,0\n")) << mixer_->Output() << tkd_->Output();
  // Strip 3 lies before the first bound strip: its fader sets nothing.
  const int setsBefore = mixer_->Count("SETADDR -114,-94,");
  ASSERT_TRUE(module_->Order("send tcp 2/771/f401"));
  ASSERT_TRUE(module_->Order("send tcp 2/773/0000"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-94,1,0,0,0,0,0\n", 2)) << mixer_->Output();
  EXPECT_EQ(mixer_->Count("SETADDR -114,-94,"), setsBefore + 1) << mixer_->Output();

  // Mute key of strip 4 (516) sets input 0's mute.
  ASSERT_TRUE(module_->Order("send tcp 3/516/01"));
  ASSERT_TRUE(module_->Order("send tcp 3/516/00"));
  EXPECT_TRUE(mixer_->WaitFor("SETADDR -114,-91,0,0,0,0,0,0\n")) << mixer_->Output() << tkd_->Output();
}

TEST_F(TKFaderMeterProcessTest, PageDataShowsAnotherKeyPageOnTheModulesPageKeys) {
  std::vector<uint8_t> description{0, 4, 15};
  PutFaderAddress(description, {-114, -94, 0});
  PutFaderAddress(description, {0, 0, 1});
  ASSERT_NO_FATAL_FAILURE(Configure(description));
  ASSERT_NO_FATAL_FAILURE(WaitUntilLive(" 11 773 "));
  // Key 537 (first key of page 2) recalls cue 5, key 529 (first key of page 0) cue 6;
  // key 537 reads "PAGE 2" (a display override: lines 1 and 2 untouched, no LEDs).
  Frame(FaderModuleData(0, 3, {537 & 0x7F, 537 >> 7, 0, 0, 0, 5, 0, 529 & 0x7F, 529 >> 7, 0, 0, 0, 6, 0}));
  std::vector<uint8_t> override{537 & 0x7F, 537 >> 7, 16, 16};
  for (const char* line : {"PAGE 2", "######", "######"}) override.insert(override.end(), line, line + 6);
  Frame(FaderModuleData(0, 4, override));
  ASSERT_TRUE(cued_->WaitFor("CONNECTED\n")) << tkd_->Output();

  // Page data {0, 2}: page 2 by number. The module's key 529 now shows key 537 and
  // pressing it recalls 537's cue.
  Frame(FaderModuleData(0, 48, {0, 2}));
  EXPECT_TRUE(module_->WaitFor(" 10 529 00005000410047004500200032"))
      << module_->Output() << tkd_->Output();
  ASSERT_NO_FATAL_FAILURE(Press(529));
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/5 player=0\n")) << cued_->Output() << tkd_->Output();

  // {2, 5}: five pages back from page 2 stops at page 0, where 529 is itself again.
  Frame(FaderModuleData(0, 48, {2, 5}));
  ASSERT_NO_FATAL_FAILURE(Press(529));
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/6 player=0\n")) << cued_->Output() << tkd_->Output();
  EXPECT_EQ(cued_->Count("key=default/cues/5 "), 1) << cued_->Output();
}

class TKMeterModuleProcessTest : public TKFaderMeterProcessTest {
 protected:
  TKMeterModuleProcessTest() : TKFaderMeterProcessTest(1) {}
};

TEST_F(TKMeterModuleProcessTest, MeterStripsBindFromStripData) {
  // Strips 0..3 over inputs 10.., meter mode 0.
  std::vector<uint8_t> strips{0, 0, 3};
  PutFaderAddress(strips, {-114, -94, 10});
  strips.resize(36, 0);
  ASSERT_NO_FATAL_FAILURE(Configure(strips));
  // Strip 3 is the last bound: inputs 10..13's levels are watched, and the scribble strips
  // (command 10) name inputs 11..14 and leave strip 4 blank.
  ASSERT_TRUE(mixer_->WaitFor("SUB 4 -114,-94,10,0,0,0,0,0;-114,-94,11,0,0,0,0,0;-114,-94,12,0,0,0,0,0;"
                              "-114,-94,13,0,0,0,0,0\n"))
      << mixer_->Output() << tkd_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 1536 000049004e005000200031003100\n")) << module_->Output();  // "INP 11"
  EXPECT_TRUE(module_->WaitFor(" 10 1539 000049004e005000200031003400\n")) << module_->Output();  // "INP 14"
  EXPECT_TRUE(module_->WaitFor(" 10 1540 0000200020002000200020002000\n")) << module_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 2304 0100460061006400650072002000\n")) << module_->Output();  // "Fader"

  // The mute LED of strip 0 (1816) lights while input 10's channel is disabled.
  ASSERT_TRUE(mixer_->WaitFor("-114,-40,-41,10,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("bool -114,-40,-41,10 0"));
  EXPECT_TRUE(module_->WaitFor(" 3 1816 33\n")) << module_->Output() << tkd_->Output();
  ASSERT_TRUE(mixer_->Order("bool -114,-40,-41,10 1"));
  EXPECT_TRUE(module_->WaitFor(" 3 1816 00\n", 2)) << module_->Output();
}

}  // namespace
