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

// A hub, mixer and cue stand-ins, a Python transport module (type 2) of a software-module
// instance, and the console daemon between them.
class TKTransporterProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hubPort_ = frame_link_test::ServerPort();
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{frame_link_test::SimframePath(), "zebtcpcomd",
                                                                 "port=" + std::to_string(hubPort_), "shmem=" + key_.Text()});
    ASSERT_TRUE(hub_->Started());
    mixer_ = std::make_unique<PeerProcess>(kTransportStandIn, std::vector<std::string>{"mixer", "--port", std::to_string(frame_link_test::ServerPort())});
    cued_ = std::make_unique<PeerProcess>(kTransportStandIn, std::vector<std::string>{"cued", "--port", std::to_string(frame_link_test::ServerPort())});
    const std::string mixerPort = mixer_->LineAfter("LISTENING ");
    const std::string cuedPort = cued_->LineAfter("LISTENING ");
    ASSERT_FALSE(mixerPort.empty()) << mixer_->Output();
    ASSERT_FALSE(cuedPort.empty()) << cued_->Output();
    int32_t instance = -1;
    for (int32_t n = 1; n <= 100 && instance < 0; ++n) {
      const uint16_t port = msgkit::TKUDPSession::GetModulePort(n, kTransportModuleAddress);
      module_ = std::make_unique<PeerProcess>(kTransportFakeModule,
                                              std::vector<std::string>{"--port", std::to_string(port), "--type", "2"});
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
    ProcessRun frame({"/usr/bin/python3", kTransportFrameClient, "--port", std::to_string(hubPort_), "--type", "13",
                      "--send", sysex});
    (void)frame.Finish();
  }
  // Type-2 data reaches the module's logic; the daemon may still be registering, so the
  // frame sends until the module is reached.
  void Configure(const std::vector<uint8_t>& records) {
    bool reached = false;
    for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
      Frame(ModuleData(2, records));
      reached = module_->WaitFor("CONNECTED\n");
    }
    ASSERT_TRUE(reached) << tkd_->Output();
    ASSERT_TRUE(cued_->WaitFor("CONNECTED\n")) << tkd_->Output();
    ASSERT_TRUE(mixer_->WaitFor("CONNECTED\n")) << tkd_->Output();
  }
  void Press(uint16_t id) {
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/01"));
    ASSERT_TRUE(module_->Order("send tcp 3/" + std::to_string(id) + "/00"));
  }

  zebcpxd_test::ScopedInstanceKey key_{"Tt"};
  uint16_t hubPort_ = 0;
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<PeerProcess> mixer_;
  std::unique_ptr<PeerProcess> cued_;
  std::unique_ptr<PeerProcess> module_;
  std::unique_ptr<ProcessRun> tkd_;
};

TEST_F(TKTransporterProcessTest, RecallKeysShowAndSendTheFramesCuesAndUpdateKeysFollowTheirColumn) {
  // Type 2: fader group 0, recall key 0 = cue 5 "Intro", recall key 5 = subcue 42.
  std::vector<uint8_t> records{0};
  for (const auto& [key, number, kind] : {std::tuple{0, 5, 0}, std::tuple{5, 42, 1}}) {
    std::vector<uint8_t> record{uint8_t(key), uint8_t(number & 0x7F), uint8_t(number >> 7), uint8_t(kind), 3, 3};
    record.resize(24, 0);
    if (key == 0) memcpy(record.data() + 6, "Intro", 5);
    records.insert(records.end(), record.begin(), record.end());
  }
  ASSERT_NO_FATAL_FAILURE(Configure(records));
  // Once the module reports type 2 the recall keys show their cues (command 10): key 0
  // (3092) the number on top and its name at the bottom, key 5 (3097) the subcue.
  ASSERT_TRUE(module_->WaitFor(" 10 3092 " + CapLine(0, "Cue #5"))) << module_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 3092 " + CapLine(2, "Intro ")));
  EXPECT_TRUE(module_->WaitFor(" 10 3097 " + CapLine(0, "Su #42")));

  // Column 0 on: its update keys light (command 3, 255).
  Frame(ModuleData(48, {1, 0, 0, 0}));
  EXPECT_TRUE(module_->WaitFor(" 3 3073 ff\n")) << module_->Output();

  // Presses: recall key 0 and recall key 5 (3097), then update key 0 (3073) let go.
  Press(3092);
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/cues/5 player=0\n")) << cued_->Output() << tkd_->Output();
  Press(3097);
  EXPECT_TRUE(cued_->WaitFor("CUE CueG key=default/subcues/42 player=0\n")) << cued_->Output();
  Press(3073);
  EXPECT_TRUE(cued_->WaitFor("CUE CueU key=default/cues/5 player=-\n")) << cued_->Output() << tkd_->Output();
}

TEST_F(TKTransporterProcessTest, PlayerKeysAndTrackFromTopFollowTheMixersPlayerState) {
  Frame("1f7e323f070000000000");  // debounce 0: the test presses faster than a hand
  ASSERT_NO_FATAL_FAILURE(Configure(std::vector<uint8_t>(25, 0)));  // no records: page group 126, page 0
  // The configuration has players 0..3 and frames 0..1: the module follows player 0.
  ASSERT_TRUE(mixer_->WaitFor("-115,-95,0,0,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("config 4 2"));
  ASSERT_TRUE(mixer_->WaitFor("-107,-51,-18,-47,0,0,0,0")) << mixer_->Output() << tkd_->Output();  // its list
  // Player 0 plays list 7 with entry 3 standing by: the transport keys light and act.
  ASSERT_TRUE(mixer_->Order("value -107,-51,-18,-47,0 7"));
  ASSERT_TRUE(mixer_->Order("value -107,-50,-17,-46,0 3"));
  ASSERT_TRUE(module_->WaitFor(" 3 3600 cc\n")) << module_->Output();
  Press(3600);  // GO
  EXPECT_TRUE(mixer_->WaitFor("PLAYER ovt9 player=0 delta=-\n")) << mixer_->Output();
  Press(3597);  // TOP
  EXPECT_TRUE(mixer_->WaitFor("PLAYER ovt? player=0 delta=-1000000\n")) << mixer_->Output();

  ASSERT_TRUE(cued_->Order("tftc 17"));
  Press(3592);  // from idle: lights only
  EXPECT_TRUE(module_->WaitFor(" 3 3592 03\n")) << module_->Output();
  Press(3592);
  ASSERT_TRUE(cued_->WaitFor("CUEJ list=7 entry=2 player=0\n")) << cued_->Output() << tkd_->Output();
  // The reply makes the daemon watch the frames' track counts (one indexed block set);
  // the key stays lit until frames 0 and 1 both report 17.
  ASSERT_TRUE(mixer_->WaitFor("SUBKIND csi5\n")) << mixer_->Output() << tkd_->Output();
  const int darkBefore = module_->Count(" 3 3592 00\n");
  ASSERT_TRUE(mixer_->Order("value -30,-9,-72,0 17"));
  EXPECT_EQ(module_->Count(" 3 3592 00\n"), darkBefore);
  ASSERT_TRUE(mixer_->Order("value -30,-9,-72,1 17"));
  EXPECT_TRUE(module_->WaitFor(" 3 3592 00\n", darkBefore + 1)) << module_->Output() << tkd_->Output();
}

TEST_F(TKTransporterProcessTest, DisplaysShowTheCueServersCuesForThePlayersEntries) {
  ASSERT_NO_FATAL_FAILURE(Configure(std::vector<uint8_t>(25, 0)));
  ASSERT_TRUE(mixer_->WaitFor("-115,-95,0,0,0,0,0,0")) << mixer_->Output();
  ASSERT_TRUE(mixer_->Order("config 4 2"));
  ASSERT_TRUE(mixer_->WaitFor("-107,-51,-18,-47,0,0,0,0")) << mixer_->Output() << tkd_->Output();
  // The cue server's project: cues 11 and 12, list 7 playing them as entries I100, I101.
  ASSERT_TRUE(cued_->Order("cue 11 Intro"));
  ASSERT_TRUE(cued_->Order("cue 12 Verse"));
  ASSERT_TRUE(cued_->Order("list 7 Main"));
  ASSERT_TRUE(mixer_->Order("value -107,-51,-18,-47,0 7"));
  ASSERT_TRUE(cued_->WaitFor("SUBSCRIBE svproj/default/cuelists/7/*\n")) << cued_->Output() << tkd_->Output();
  ASSERT_TRUE(cued_->Order("entry 7 100 11"));
  ASSERT_TRUE(cued_->Order("entry 7 101 12"));
  ASSERT_TRUE(cued_->Order("order 7 0 100"));
  ASSERT_TRUE(cued_->Order("order 7 1 101"));
  // Entry 0 is active, entry 1 stands by (both of list 7: the high half of the entry id).
  for (const char* value : {"-107,-51,-17,-46,0 0", "-107,-50,-17,-46,0 1", "-107,-51,-17,-47,0 458852",
                            "-107,-50,-17,-47,0 458853"}) {
    ASSERT_TRUE(mixer_->Order(std::string("value ") + value));
  }
  // 32-character displays in blocks of 8: the active one (3328) and the standby one (3329).
  EXPECT_TRUE(module_->WaitFor(" 10 3328 " + CapLine(0, "#0: Intr"))) << module_->Output() << tkd_->Output();
  EXPECT_TRUE(module_->WaitFor(" 10 3329 " + CapLine(0, "#1: Vers"))) << module_->Output();
  // A renamed standby cue shows at once.
  ASSERT_TRUE(cued_->Order("cue 12 Chorus"));
  EXPECT_TRUE(module_->WaitFor(" 10 3329 " + CapLine(0, "#1: Chor"))) << module_->Output();
}

}  // namespace
