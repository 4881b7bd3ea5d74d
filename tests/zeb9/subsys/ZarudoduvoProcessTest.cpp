// ZarudoduvoProcessTest.cpp — the simulator as a real process behind a real frame link hub, driven by an independent Python client.
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using frame_link_test::Bytes;
using frame_link_test::ProcessRun;
using frame_link_test::SysexPeer;

const std::string kPythonClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
constexpr uint8_t kAllHearing = 3;

// Class 16 command 0's words from byte 6 on, two 7-bit bytes each, low first: inputs at
// 10, players 12, buses 14, bus assigns 16, metas 22, manual level 32, outputs 34, aux
// outputs 36.
Bytes ConfigurationWords(int inputs, int players, int buses, int assigns, int metas, int manual, int outputs,
                         int aux) {
  Bytes words(34, 0x00);
  auto put = [&words](size_t at, int value) {
    words[at - 6] = uint8_t(value & 0x7F);
    words[at - 5] = uint8_t(value >> 7);
  };
  put(10, inputs);
  put(12, players);
  put(14, buses);
  put(16, assigns);
  put(22, metas);
  put(32, manual);
  put(34, outputs);
  put(36, aux);
  return words;
}

// Fixture: a hub on a free port and the simulator linked to it, each with its own instance key.
class ZarudoduvoProcessTest : public ::testing::Test {
 protected:
  void StartHub() {
    hub_ = std::make_unique<ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_), "noudp", "catchsignals",
        "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
  }
  void StartSimulator(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args{frame_link_test::SimframePath(), "zarudoduvo",
                                  "host=127.0.0.1:" + std::to_string(hubPort_), "catchsignals"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("shmem=" + key_.Text());
    simulator_ = std::make_unique<ProcessRun>(args);
    ASSERT_TRUE(simulator_->Started());
    ASSERT_TRUE(simulator_->WaitForOutput("zarudoduvo running as DSP #57, boot ID is ")) << simulator_->Output();
    ASSERT_TRUE(AnswersThroughTheHub()) << simulator_->Output();
  }
  // The simulator's hello may still be on its way to the hub, which drops requests for a
  // frame until someone plays it: ask until a status reply comes back (about 20 s at most).
  bool AnswersThroughTheHub() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (RunPython({"--send", "1f7e003f2100", "--expect", "1f7e003e3821", "--timeout", "2"}) == 0) return true;
    }
    return false;
  }
  // The Python client as an All-Hearing listener: sends the payloads, waits for the expected prefixes.
  std::unique_ptr<ProcessRun> Python(const std::vector<std::string>& words) {
    std::vector<std::string> args{SONAVO_PYTHON3, kPythonClient, "--port", std::to_string(hubPort_), "--type",
                                  std::to_string(kAllHearing)};
    args.insert(args.end(), words.begin(), words.end());
    return std::make_unique<ProcessRun>(args);
  }
  int RunPython(const std::vector<std::string>& words, std::string* output = nullptr) {
    std::unique_ptr<ProcessRun> client = Python(words);
    const int code = client->Finish();
    if (output != nullptr) *output = client->Output();
    EXPECT_EQ(client->Output().find("BADSUM"), std::string::npos) << client->Output();
    return code;
  }
  int BootId() {
    std::smatch match;
    const std::string out = simulator_->Output();
    const std::regex pattern("boot ID is ([0-9]+)");
    return std::regex_search(out, match, pattern) ? std::stoi(match[1]) : -1;
  }

  void TearDown() override {
    for (ProcessRun* run : {simulator_.get(), hub_.get()}) {
      if (run == nullptr) continue;
      const std::string output = run->Output();
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
  }

  zebcpxd_test::ScopedInstanceKey key_{"Zs"};
  zebcpxd_test::ScopedInstanceKey hubKey_{"Zh"};
  uint16_t hubPort_ = frame_link_test::ServerPort();
  std::unique_ptr<ProcessRun> hub_;
  std::unique_ptr<ProcessRun> simulator_;  // declared last: ended first
};

std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

TEST_F(ZarudoduvoProcessTest, AnswersAStatusRequestThroughTheHubWithItsBootId) {
  StartHub();
  StartSimulator();
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e003f2100", "--expect", "1f7e003e3821"}, &output), 0) << output;
  const int boot = BootId();
  ASSERT_GT(boot, 0);
  ASSERT_LE(boot, 16383);
  // The whole reply, memory share aside: 15 values after it, the boot ID third from the end.
  const std::regex reply("RECV 1f7e003e38210000(....)(.{60})\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(output, match, reply)) << output;
  Bytes tail(22, 0x00);
  tail.insert(tail.end(), {0x00, 0x00, 0x00, 0x00, uint8_t(boot & 0x7F), uint8_t(boot >> 7), 0x00, 0x00});
  EXPECT_EQ(match[2].str(), Hex(tail));
}

TEST_F(ZarudoduvoProcessTest, ListsItsSubsystemsAndRunsTheConfigurationCycleWithAMatrixDump) {
  StartHub();
  StartSimulator();
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e7f3f4000", "--expect",
                       "1f7e7f3e3840" "14" "00101112131415161718191a1b1c1d1e1f257d31"},
                      &output),
            0)
      << output;
  ASSERT_EQ(RunPython({"--send", "1f7e7d38050000", "--send", "1f7e7d38060000", "--send", "1f7e7d38000000", "--send",
                       "1f7e7d38010000", "--send", "1f7e7d380a00", "--expect", "1f7e7d3e386100", "--expect",
                       "1f7e7d3e386200"},
                      &output),
            0)
      << output << simulator_->Output();
}

TEST_F(ZarudoduvoProcessTest, ConfiguresTheMixerAndReportsItsCountsInTheStatus) {
  StartHub();
  StartSimulator();
  // 10 inputs, 1 player, 3 buses, 1 bus assign, 2 metas, manual level 760, 4 outputs, 5 aux outputs.
  const Bytes words = ConfigurationWords(10, 1, 3, 1, 2, 760, 4, 5);
  // Link input is dispatched without acknowledgement: the status asked after it shows the result.
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e103f00" + Hex(words), "--send", "1f7e003f2100", "--expect", "1f7e003e3821"},
                      &output),
            0)
      << output << simulator_->Output();
  // The configuration sum 10 + 3 + 2 + 4 + 5 = 24 stands after the object count.
  const std::regex reply("RECV 1f7e003e38210000(....)(.{60})\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(output, match, reply)) << output;
  EXPECT_EQ(match[2].str().substr(48, 4), "1800") << output;
}

// The status reply's object count is the document's: subcue 40, cue 7 with one subcue
// entry, Panoscape map 5 and cue list 6 with two entries make 7.
TEST_F(ZarudoduvoProcessTest, StatusCountsTheObjectsOfTheDocument) {
  StartHub();
  StartSimulator();
  const Bytes words = ConfigurationWords(10, 1, 3, 1, 0, 760, 4, 5);
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e103f00" + Hex(words),
                       "--send", "1f7e113f68" "2800" "0100" "0000" "0000" "0000",
                       "--send", "1f7e113f02" "0700" "01" "01",
                       "--send", "1f7e113f05" "0700" "2800" "0100" "0000" "0000" "0000" "01",
                       "--send", "1f7e123801" "0500",
                       "--send", "1f7e113f01" "0600",
                       "--send", "1f7e113f03" "0600" "0700" "0000" "00000000" "0000" "0000" "00",
                       "--send", "1f7e113f03" "0600" "0700" "0100" "00000000" "0000" "0000" "00",
                       "--send", "1f7e003f2100", "--expect", "1f7e003e3821"},
                      &output),
            0)
      << output << simulator_->Output();
  const std::regex reply("RECV 1f7e003e38210000(....)(.{60})\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(output, match, reply)) << output;
  EXPECT_EQ(match[2].str().substr(44, 4), "0700") << output;
}

TEST_F(ZarudoduvoProcessTest, BuildsPanoscapeMapsFromClass18AndRepliesToBusRanges) {
  StartHub();
  StartSimulator();
  // Map 5, a speaker on map 6 (missing), one on map 5, the removal of a missing speaker,
  // a short triset command (dropped), then a stop of every bus, whose reply ends the script.
  const std::string speaker = "01" "0000" "40043d" "40043d";  // type 1, output 0, at (0, 0)
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e123801" "0500", "--send", "1f7e123802" "0600" "0100" + speaker, "--send",
                       "1f7e123802" "0500" "0100" + speaker, "--send", "1f7e123806" "0500" "0900", "--send",
                       "1f7e123803" "0500" "0100", "--send", "1f7e123817", "--expect", "1f7e123e3817" "0000" "0000"},
                      &output),
            0)
      << output << simulator_->Output();
  EXPECT_TRUE(simulator_->WaitForOutput("&ePanoscape 6 not found. (zeb9/casl/caslsx8:")) << simulator_->Output();
  EXPECT_TRUE(simulator_->WaitForOutput("&eSpeaker 9 not found. (zeb9/casl/caslsx8:")) << simulator_->Output();
  EXPECT_EQ(simulator_->Output().find("Speaker 1 not found"), std::string::npos);
}

TEST_F(ZarudoduvoProcessTest, ControlCommandsRelayAndReportTheDocumentThroughTheHub) {
  StartHub();
  StartSimulator();
  // The alert test, a class the engine ignores, a relay of three bytes, then the
  // document status of the fresh empty document: nine zero counts.
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e1f3f06", "--send", "1f7e143f0102", "--send", "1f7e103f18" "1f7e55", "--expect",
                       "1f7e55", "--send", "1f7e103f1a", "--expect", "1f7e103e381b" + std::string(36, '0')},
                      &output),
            0)
      << output << simulator_->Output();
  EXPECT_TRUE(simulator_->WaitForOutput("Alert Test 1,2,3...")) << simulator_->Output();
}

TEST_F(ZarudoduvoProcessTest, ExternalSubsystemRunsWrappedSysexAndAnswersValueQueries) {
  StartHub();
  StartSimulator();
  // An acknowledged wrapper around a status request (ack to every device, identifier
  // 1..5), then a range query of 38 points, which is refused with its own ack 124.
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e253f06" "3f" "0102030405" "1f7e003f2100", "--send",
                       "1f7e253f42" "0a4d0e" "0300" "0100" "2800" "0100" "00",
                       "--expect", "1f7e003e3821", "--expect", "1f7e253e3844" "0102030405",
                       "--expect", "1f7e7f3e387f03" "25427c"},
                      &output),
            0)
      << output << simulator_->Output();
  EXPECT_TRUE(simulator_->WaitForOutput("&eBad GetValue1: F0 1F 7E 25 3F 42  A 4D  E  3  0  1  0 28  0  1"))
      << simulator_->Output();
}

TEST_F(ZarudoduvoProcessTest, UploadedCueSetsMixerValuesThatASubscriberSees) {
  StartHub();
  StartSimulator();
  // A mixer of 10 inputs and one player (class 16 command 0, words from byte 6).
  const Bytes words = ConfigurationWords(10, 1, 3, 1, 0, 760, 4, 5);
  // Subscribe to input 2's level (parameter 14): the forced first report comes at once.
  const std::string subscribe = "1f7e313f00" "00" "000e" "0200" "0000" "00" "7f";
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e103f00" + Hex(words), "--send", subscribe, "--expect",
                       "1f7e313e3830" "000e" "0200" "0000" "40"},
                      &output),
            0)
      << output << simulator_->Output();
  // Subcue 40 (one single block: input 2's level to 700 at once), cue 7 playing it as
  // entry 1, then the cue recalled on player 0; the subscriber sees 700 (two 7-bit groups).
  ASSERT_EQ(RunPython({"--send", "1f7e313f00" "00" "000e" "0200" "0000" "00" "7f",
                       "--send", "1f7e113f68" "2800" "0100" "0000" "0000" "0000",
                       "--send", "1f7e113f69" "2800" "0000000e" "0100" "0200" "0100" "0000" "00" "00" "023c05",
                       "--send", "1f7e113f02" "0700" "01" "01",
                       "--send", "1f7e113f05" "0700" "2800" "0100" "0000" "0000" "0000" "01",
                       "--send", "1f7e113f1c" "0700" "00",
                       "--expect", "1f7e313e3830" "000e" "0200" "0000" "00" "02" "0200" "3c05",
                       "--expect", "1f7e313e3833" "0700" "00",
                       "--timeout", "30"},
                      &output),
            0)
      << output << simulator_->Output();
}

TEST_F(ZarudoduvoProcessTest, PlayerNoticesReachAHubClient) {
  StartHub();
  StartSimulator();
  // A mixer of two inputs and one player, an empty cue list 5 with two entries, then
  // player 0 selects it with notice 84 (previous list: none) and steps on with notice 77.
  const Bytes words = ConfigurationWords(2, 1, 1, 1, 0, 760, 4, 5);
  std::string output;
  ASSERT_EQ(RunPython({"--send", "1f7e103f00" + Hex(words),
                       "--send", "1f7e113f01" "0500",
                       "--send", "1f7e113f03" "0500" "6400" "0000" "00000000" "0000" "0000" "00",
                       "--send", "1f7e113f03" "0500" "6500" "0100" "00000000" "0000" "0000" "00",
                       "--send", "1f7e113f54" "0500" "00",
                       "--expect", "1f7e113e3854" "7f7f" "0000",
                       "--send", "1f7e113f4d" "00",
                       "--expect", "1f7e113e384d" "0500" "0100",
                       "--timeout", "30"},
                      &output),
            0)
      << output << simulator_->Output();
}

// Each way of stopping player 0 sends both stop notices through the hub: the DSP
// notification (class 49 command 21 wrapped for the DSPs) and the player report (command 61).
TEST_F(ZarudoduvoProcessTest, EveryStopOfAPlayerSendsTheStopNotices) {
  StartHub();
  StartSimulator();
  const Bytes words = ConfigurationWords(2, 2, 1, 1, 0, 760, 4, 5);
  ASSERT_EQ(RunPython({"--send", "1f7e103f00" + Hex(words), "--send", "1f7e313f3e" "01" "7f" "7f", "--send",
                       "1f7e003f2100", "--expect", "1f7e003e3821"}),
            0)
      << simulator_->Output();
  struct Row {
    const char* name;
    std::string stop;  // one payload; the MIDI Show Control message is sent as it is
    std::string player;
  };
  const Row rows[] = {
      {"StopPlayers", "1f7e103f0d" "01", "01"},
      {"StopPlayerEvents", "1f7e103f02" "00", "00"},
      {"StopPlayerEventsOfAll", "1f7e103f02", "7f"},
      {"ShowControlStop", "7f7f02010a", "7f"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string output;
    EXPECT_EQ(RunPython({"--send", row.stop, "--expect", "1f7e313e383d" + row.player, "--expect", "1f7e313f08",
                         "--timeout", "10"},
                        &output),
              0)
        << output << simulator_->Output();
    EXPECT_NE(output.find("1f7e313f15" + row.player), std::string::npos) << output;
  }
}

// A hub that does not admit the simulator closes each link at once: the simulator says
// so once and retries after pauses of 0.5, 1 and 2 s, instead of at once for ever.
TEST_F(ZarudoduvoProcessTest, AHubThatClosesEachLinkAtOnceIsRetriedWithGrowingPausesAndNamedOnce) {
  frame_link_test::RefusingListener hub(hubPort_);
  ASSERT_TRUE(hub.IsListening());
  simulator_ = std::make_unique<ProcessRun>(std::vector<std::string>{
      frame_link_test::SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(hubPort_), "catchsignals",
      "shmem=" + key_.Text()});
  ASSERT_TRUE(simulator_->Started());
  const std::vector<int64_t> came = hub.RefuseConnections(4, 20'000);
  ASSERT_EQ(came.size(), 4u) << simulator_->Output();
  const int64_t leastPauses[] = {500, 1000, 2000};
  for (size_t i = 0; i < 3; ++i) EXPECT_GE(came[i + 1] - came[i], leastPauses[i] - 5) << "after link " << i + 1;
  const std::string output = simulator_->Output();
  EXPECT_EQ(simulator_->Count("closed as soon as it was made: the hub does not admit this simulator"), 1) << output;
  EXPECT_EQ(simulator_->Count("auto-reconnecting"), 0) << output;
}

TEST_F(ZarudoduvoProcessTest, ReconnectsAfterTheHubRestarts) {
  StartHub();
  StartSimulator();
  ASSERT_EQ(RunPython({"--send", "1f7e003f2100", "--expect", "1f7e003e3821"}), 0);
  hub_->Signal(SIGTERM);
  ASSERT_EQ(hub_->Finish(), 0);
  EXPECT_TRUE(simulator_->WaitForOutput("Socket disconnected, auto-reconnecting to [127.0.0.1]... failed!\n"))
      << simulator_->Output();
  StartHub();
  EXPECT_TRUE(simulator_->WaitForOutput("Socket disconnected, auto-reconnecting to [127.0.0.1]... reconnected!\n"))
      << simulator_->Output();
  // The hello after the reconnect told the new hub who plays the frame.
  EXPECT_TRUE(AnswersThroughTheHub()) << simulator_->Output();
}

TEST_F(ZarudoduvoProcessTest, RemoteShutdownIsRefusedUnlessSwitchedOn) {
  StartHub();
  StartSimulator();
  // Command 24 with count 6 and a word: refused, logged, and the card answers on.
  ASSERT_EQ(RunPython({"--send", "1f7e003f1806576733345038", "--send", "1f7e003f2100", "--expect", "1f7e003e3821"}),
            0);
  EXPECT_TRUE(simulator_->WaitForOutput("Remote shutdown refused"));
  EXPECT_EQ(simulator_->Count("SELF DESTRUCT"), 0);
}

TEST_F(ZarudoduvoProcessTest, RemoteShutdownSwitchedOnCountsDownAndExitsWithZero) {
  StartHub();
  StartSimulator({"remoteshutdown", "shutdownword=Wg34P8"});
  ASSERT_EQ(RunPython({"--send", "1f7e003f1806576733345038", "--expect", "1f7e003e3801"}), 0);  // "activated"
  EXPECT_EQ(simulator_->Finish(), 0) << simulator_->Output();
  const std::string out = simulator_->Output();
  size_t at = 0;
  for (int seconds = 4; seconds >= 0; --seconds) {
    at = out.find("&cSELF DESTRUCT IN " + std::to_string(seconds) + " SECONDS", at);
    EXPECT_NE(at, std::string::npos) << seconds << out;
  }
}

TEST_F(ZarudoduvoProcessTest, AcceptModeListensLocallyAndSendsNoHello) {
  const uint16_t port = frame_link_test::ServerPort();
  simulator_ = std::make_unique<ProcessRun>(std::vector<std::string>{
      frame_link_test::SimframePath(), "zarudoduvo", "accept=" + std::to_string(port), "catchsignals",
      "shmem=" + key_.Text()});
  ASSERT_TRUE(simulator_->WaitForOutput("zarudoduvo running as DSP #57"));
  SysexPeer peer = SysexPeer::Connect(port);
  ASSERT_TRUE(peer.IsOpen());
  ASSERT_TRUE(peer.Send({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00}));
  const std::optional<Bytes> first = peer.Next();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(frame_link_test::StartsWith(*first, {0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21})) << frame_link_test::Hex(*first);
  EXPECT_EQ(simulator_->Count("Socket disconnected"), 0);
}

TEST_F(ZarudoduvoProcessTest, BusyAcceptPortIsAFatalStartUpError) {
  frame_link_test::UpstreamListener taken;  // holds a listening port
  const std::string option = taken.HostOption();
  const std::string port = option.substr(option.rfind(':') + 1);
  ProcessRun run({frame_link_test::SimframePath(), "zarudoduvo", "accept=" + port, "shmem=" + key_.Text()});
  EXPECT_EQ(run.Finish(), 1);
  EXPECT_NE(run.Output().find("FATAL ERROR:  Couldn't bind to accept port\n"), std::string::npos) << run.Output();
}

}  // namespace

namespace {

TEST_F(ZarudoduvoProcessTest, SV4AnswersPingsAndSubscriptionsThroughTheHub) {
  StartHub();
  StartSimulator();
  std::string output;
  // Ping (command 30) with token 5 1 and data 0a 0b: reply 54 with the same bytes.
  ASSERT_EQ(RunPython({"--send", "1f7e313f1e05010a0b", "--expect", "1f7e313e383605010a0b"}, &output), 0) << output;
  // Subscribe to cpMiscValues item 0 of player 0 (readable before any mixer configuration):
  // the forced first report carries 16383, no player, with bit 6 on the kind.
  ASSERT_EQ(RunPython({"--send", "1f7e313f0000007500000000007f", "--expect", "1f7e313e3830007500000000400202007f7f"},
                      &output),
            0)
      << output << simulator_->Output();
}

}  // namespace

namespace {

// The number of the first get result for `address` (hex) in the client's output; all ones when none.
uint32_t GetResult(const std::string& output, const std::string& address) {
  const std::regex item("RECV 1f7e313e3831...." + address + "02(..)00([0-9a-f]*)");
  std::smatch match;
  if (!std::regex_search(output, match, item)) return 0xFFFFFFFFu;
  const std::string digits = match[2].str().substr(0, 2 * std::stoul(match[1].str(), nullptr, 16));
  uint32_t value = 0;
  for (size_t i = digits.size(); i >= 2; i -= 2) {
    value = value << 7 | uint32_t(std::stoul(digits.substr(i - 2, 2), nullptr, 16));
  }
  return value;
}

TEST_F(ZarudoduvoProcessTest, MovesAPanoscapeBusSetThroughSV4AndRendersItsOutputs) {
  StartHub();
  StartSimulator();
  // Two buses over four outputs (class 16 command 0, as above with buses 2).
  const Bytes words = ConfigurationWords(10, 1, 2, 1, 2, 760, 4, 5);
  // Map 5: speakers 1-3 at (0, 0), (4, 0) and (0, 4) on outputs 0-2, one triset over them.
  const std::string zero = "40043d";
  const std::string four = "60233d";
  const std::vector<std::string> setUp{
      "1f7e103f00" + Hex(words),
      "1f7e123801" "0500",
      "1f7e123802" "0500" "0100" "01" "0000" + zero + zero,
      "1f7e123802" "0500" "0200" "01" "0100" + four + zero,
      "1f7e123802" "0500" "0300" "01" "0200" + zero + four,
      "1f7e123803" "0500" "0a00" "0100" "0200" "0300",
  };
  // SV4 set (command 3) of bus 0's position to (4, 0): ((4 + 1000) × 32) << 16 | (0 + 1000) × 32.
  const std::string position = "00" "01" "0000" "0000" "03";
  const std::string set = "1f7e313f03" "00" + position + "0205" "00" "007a016c07" "7f";
  std::vector<std::string> words2;
  for (const std::string& payload : setUp) words2.insert(words2.end(), {"--send", payload});
  words2.insert(words2.end(), {"--send", set});
  // Gets (command 4): the position, then bus 0's matrix levels into outputs 0 and 1.
  const std::string toOutput0 = "00" "37" "0000" "0000" "00";
  const std::string toOutput1 = "00" "37" "0000" "0100" "00";
  words2.insert(words2.end(), {"--send", "1f7e313f04" "00" "0500" + position + "7f", "--expect",
                               "1f7e313e3831" "0500" + position});
  words2.insert(words2.end(), {"--send", "1f7e313f04" "00" "0600" + toOutput0 + "7f", "--expect",
                               "1f7e313e3831" "0600" + toOutput0});
  words2.insert(words2.end(), {"--send", "1f7e313f04" "00" "0700" + toOutput1 + "7f", "--expect",
                               "1f7e313e3831" "0700" + toOutput1});
  std::string output;
  ASSERT_EQ(RunPython(words2, &output), 0) << output << simulator_->Output();
  EXPECT_EQ(GetResult(output, position), 0x7D807D00u) << output;
  EXPECT_EQ(GetResult(output, toOutput0), 0u) << output;
  EXPECT_NEAR(double(GetResult(output, toOutput1)), 760.0, 1.0) << output;
}

// An input's Panoscape map A (parameter 73) and rate (94), set through SV4, are those of
// the bus of its index: with bus 0 at (4, 0), map 5 feeds the speaker there into output 1;
// once input 0 names map 6, whose speaker there is on output 2, the bus's levels follow.
TEST_F(ZarudoduvoProcessTest, AnInputsPanoscapeMapAndRateDriveItsBus) {
  StartHub();
  StartSimulator();
  const Bytes words = ConfigurationWords(10, 1, 2, 1, 2, 760, 4, 5);
  const std::string zero = "40043d";
  const std::string four = "60233d";
  std::vector<std::string> script;
  for (const std::string& payload : {
           "1f7e103f00" + Hex(words),
           std::string("1f7e123801" "0500"),
           "1f7e123802" "0500" "0100" "01" "0000" + zero + zero,
           "1f7e123802" "0500" "0200" "01" "0100" + four + zero,
           "1f7e123802" "0500" "0300" "01" "0200" + zero + four,
           std::string("1f7e123803" "0500" "0a00" "0100" "0200" "0300"),
           std::string("1f7e123801" "0600"),
           "1f7e123802" "0600" "0100" "01" "0300" + zero + zero,
           "1f7e123802" "0600" "0200" "01" "0200" + four + zero,
           "1f7e123802" "0600" "0300" "01" "0100" + zero + four,
           std::string("1f7e123803" "0600" "0a00" "0100" "0200" "0300"),
           // Bus 0 to (4, 0), as above.
           std::string("1f7e313f03" "00" "00010000000003" "0205" "00" "007a016c07" "7f"),
       }) {
    script.insert(script.end(), {"--send", payload});
  }
  const std::string mapA = "00" "49" "0000" "0000" "00";      // parameter 73 of input 0
  const std::string rate = "00" "5e" "0000" "0000" "00";      // parameter 94 of input 0
  const std::string busRate = "00" "0a" "0000" "0000" "03";   // kind 3 value 10 of bus 0
  const std::string toOutput1 = "00" "37" "0000" "0100" "00";
  const std::string toOutput2 = "00" "37" "0000" "0200" "00";
  const auto get = [&script](const std::string& id, const std::string& address) {
    script.insert(script.end(), {"--send", "1f7e313f04" "00" + id + address + "7f", "--expect",
                                 "1f7e313e3831" + id + address});
  };
  get("0500", toOutput1);
  get("0600", toOutput2);
  std::string before;
  ASSERT_EQ(RunPython(script, &before), 0) << before << simulator_->Output();
  EXPECT_NEAR(double(GetResult(before, toOutput1)), 760.0, 1.0) << before;
  EXPECT_EQ(GetResult(before, toOutput2), 0u) << before;

  // Input 0 takes map 6 and twice the rate (20000 in ten-thousandths).
  std::vector<std::string> change{"--send", "1f7e313f03" "00" + mapA + "020100" "06" "7f",
                                  "--send", "1f7e313f03" "00" + rate + "020300" "201c01" "7f"};
  script.swap(change);
  get("0700", mapA);
  get("0800", busRate);
  get("0900", toOutput1);
  get("0a00", toOutput2);
  std::string after;
  ASSERT_EQ(RunPython(script, &after), 0) << after << simulator_->Output();
  EXPECT_EQ(GetResult(after, mapA), 6u) << after;
  EXPECT_EQ(GetResult(after, busRate), 20000u) << after;
  EXPECT_EQ(GetResult(after, toOutput1), 0u) << after;
  EXPECT_NEAR(double(GetResult(after, toOutput2)), 760.0, 1.0) << after;
  EXPECT_EQ(simulator_->Output().find("not available in this engine"), std::string::npos);
}

}  // namespace
