// ZarudoduvoRavozoTest.cpp — the real mixer daemon, the hub and the simulator as processes: the daemon sees the card on line and configures it.
#include "msgkit/reflector/ServerTestSupport.h"
#include "ravozo/ConfigGeneratorTestSupport.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"
#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;
using msgkit::MessageRef;

const std::string kLinkClient = std::string(SONAVO_SOURCE_DIR) + "/tests/zebtcpcomd/frame_link_client.py";
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";

// The texts of the class-0 debug replies a Python client printed ("RECV 1f7e003e38 00|01 <len> <text>").
std::vector<std::string> DebugTexts(const std::string& output) {
  std::vector<std::string> texts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("RECV 1f7e003e3800", 0) != 0 || line.size() < 19) continue;
    std::string text;
    for (size_t at = 19; at + 1 < line.size(); at += 2) text += char(std::stoi(line.substr(at, 2), nullptr, 16));
    texts.push_back(text);
  }
  return texts;
}

// One card of type 12 playing DSP 56 (the simulator's device), with one row holding an input
// and an output channel: a fixture of the configuration editor's keys.
MessageRef CardFiftySixConfig() {
  using namespace msgkit_test;  // NOLINT: the configuration builders read as the editor's tree
  MessageRef row = RowOf({ChannelEntry(0), ChannelEntry(1, 0)});
  MessageRef config = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("ovt5"));
  SetInt32(config, "numbuses", 4);
  return WithFrames(config, {FrameOfCards({CardOf(12, 56, {row})})});
}

// Starts hub, simulator and mixer daemon, has a client configure card 56 and checks that
// the card stored its I/O points. `batched`: the daemon sends the configuration as
// compressed file uploads, which the simulator's SV4 subsystem unpacks and executes.
void ConfigureThroughTheMixerDaemon(bool batched, const char* keyPrefix) {
  zebcpxd_test::ScopedInstanceKey hubKey((std::string(keyPrefix) + "h").c_str());
  zebcpxd_test::ScopedInstanceKey simKey((std::string(keyPrefix) + "s").c_str());
  zebcpxd_test::ScopedInstanceKey ravozoKey((std::string(keyPrefix) + "r").c_str());
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort), "noudp",
                  "catchsignals", "shmem=" + hubKey.Text()});
  ProcessRun simulator({frame_link_test::SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(hubPort),
                        "catchsignals", "shmem=" + simKey.Text()});
  ASSERT_TRUE(simulator.WaitForOutput("zarudoduvo running as DSP #57, boot ID is ")) << simulator.Output();
  std::vector<std::string> ravozoArgs{frame_link_test::SimframePath(), "ravozo",
                                      "host=127.0.0.1:" + std::to_string(hubPort), "port=" + std::to_string(mixerPort),
                                      "catchsignals", "disableosc", "shmem=" + ravozoKey.Text()};
  if (!batched) ravozoArgs.push_back("disablebatchsend");
  ProcessRun ravozo(ravozoArgs);
  // The daemon polls every 5 s: the card answers, with the boot ID it printed.
  ASSERT_TRUE(ravozo.WaitForOutput("zarudoduvo is now online+")) << ravozo.Output();
  const std::string printed = simulator.Output();
  const std::string boot = printed.substr(printed.find("boot ID is ") + 11, printed.find('\n', printed.find("boot ID is ")) - printed.find("boot ID is ") - 11);
  EXPECT_NE(ravozo.Output().find("zarudoduvo is now using boot ID " + boot + "."), std::string::npos) << ravozo.Output();

  msgkit::test::TestClient client;
  ASSERT_TRUE(client.Connect(mixerPort));
  ASSERT_TRUE(client.Send(CardFiftySixConfig()));
  // The daemon configures the card; its debug storage then holds the end of the plug-in
  // list and the number of points stored. Ask until it does (the daemon sends on its own time).
  // Each answer is one text per payload: the client waits for the one with the count, as
  // on a loaded machine the first text ("Start IOPoint") may come on its own.
  std::string storedHex;
  for (const char c : std::string("IO Points stored: ")) {
    char hex[3];
    snprintf(hex, sizeof(hex), "%02x", unsigned(static_cast<unsigned char>(c)));
    storedHex += hex;
  }
  std::vector<std::string> texts;
  bool configured = false;
  for (int attempt = 0; attempt < 10 && !configured; ++attempt) {
    ProcessRun ask({SONAVO_PYTHON3, kLinkClient, "--port", std::to_string(hubPort), "--type", "3", "--send",
                    "1f7e003f2302020200", "--expect-containing", storedHex, "--timeout", "2"});
    (void)ask.Finish();
    texts = DebugTexts(ask.Output());
    for (const std::string& t : texts) configured = configured || t.rfind("IO Points stored: ", 0) == 0;
  }
  ASSERT_TRUE(configured) << simulator.Output() << ravozo.Output();
  int stored = 0;
  for (const std::string& t : texts) {
    if (t.rfind("IO Points stored: ", 0) == 0) stored = std::stoi(t.substr(18));
  }
  EXPECT_GT(stored, 0);
  EXPECT_EQ(simulator.Output().find("[ERROR]"), std::string::npos) << simulator.Output();
  EXPECT_EQ(simulator.Output().find("Checksum error"), std::string::npos) << simulator.Output();
  EXPECT_EQ(simulator.Output().find("decompression"), std::string::npos) << simulator.Output();
  for (ProcessRun* run : {&hub, &simulator, &ravozo}) {
    EXPECT_EQ(run->Output().find("AddressSanitizer"), std::string::npos) << run->Output();
    EXPECT_EQ(run->Output().find("runtime error"), std::string::npos) << run->Output();
  }
}

TEST(ZarudoduvoRavozoTest, MixerDaemonSeesTheSimulatorOnLineAndItsIOPointsAreStored) {
  ConfigureThroughTheMixerDaemon(false, "Zr");
}

TEST(ZarudoduvoRavozoTest, BatchedConfigurationArrivesAsAnUploadTheSimulatorExecutes) {
  ConfigureThroughTheMixerDaemon(true, "Zb");
}

// A level is the engine's to hold: unconfigured, the simulator answers every level unset,
// so a set shows once and is gone. A client installs the card's configuration through the
// mixer daemon, which sizes the engine's mixer; then a level another client sets stays.
TEST(ZarudoduvoRavozoTest, InputLevelHoldsOnceAClientConfiguredTheSimulator) {
  zebcpxd_test::ScopedInstanceKey hubKey("Zlh");
  zebcpxd_test::ScopedInstanceKey simKey("Zls");
  zebcpxd_test::ScopedInstanceKey ravozoKey("Zlr");
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort), "noudp",
                  "catchsignals", "shmem=" + hubKey.Text()});
  ProcessRun simulator({frame_link_test::SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(hubPort),
                        "catchsignals", "shmem=" + simKey.Text()});
  ASSERT_TRUE(simulator.WaitForOutput("zarudoduvo running as DSP #57")) << simulator.Output();
  ProcessRun ravozo({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                     "port=" + std::to_string(mixerPort), "catchsignals", "disableosc", "shmem=" + ravozoKey.Text()});
  ASSERT_TRUE(ravozo.WaitForOutput("zarudoduvo is now online+")) << ravozo.Output();

  msgkit_test::PythonPeer client(kMixerClient, "configure_and_hold_level", mixerPort);
  ASSERT_TRUE(client.Started());
  EXPECT_EQ(client.Finish(), 0) << client.Output() << ravozo.Output() << simulator.Output();
  EXPECT_NE(ravozo.Output().find("Sending config to zarudoduvo."), std::string::npos) << ravozo.Output();
  EXPECT_EQ(ravozo.Output().find("no config summary"), std::string::npos) << ravozo.Output();
  EXPECT_EQ(simulator.Output().find("[ERROR]"), std::string::npos) << simulator.Output();
  for (ProcessRun* run : {&hub, &simulator, &ravozo}) {
    EXPECT_EQ(run->Output().find("AddressSanitizer"), std::string::npos) << run->Output();
    EXPECT_EQ(run->Output().find("runtime error"), std::string::npos) << run->Output();
  }
}

}  // namespace
