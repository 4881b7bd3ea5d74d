// SvdoRavozoTest.cpp — svdo against the real mixer daemon: a player command reaches the frame link's upstream as frame sysex.
#include "support/PeerProcess.h"
#include "svdo/SvdoTestSupport.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;

const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";

// The frame is the Python stand-in as the hub's upstream: it records the player commands it
// hears and answers the mixer daemon's value requests (here, the player's active cue list).
TEST(SvdoRavozoTest, GoReachesTheFrameAsAPlayerCommand) {
  const uint16_t framePort = frame_link_test::ServerPort();
  msgkit_test::PeerProcess frame(kFakeFrame, {"--port", std::to_string(framePort), "--listen", "--record"});
  ASSERT_TRUE(frame.Started());
  ASSERT_TRUE(frame.WaitFor("LISTENING\n")) << frame.Output();
  const zebcpxd_test::ScopedInstanceKey hubKey("Svh");
  const zebcpxd_test::ScopedInstanceKey mixerKey("Svm");
  const uint16_t hubPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey.Text()});

  // The mixer port stays held by this test, so no other program takes it before the daemon listens.
  const svdo_test::HeldInstancePort held = svdo_test::HoldInstancePort(14001, true);
  ASSERT_GE(held.instance, 0);
  const int instance = held.instance;
  const uint16_t mixerPort = held.port;
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "catchsignals", "disableosc", "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output() << hub.Output();

  // svdo may run before the mixer daemon listens on its client port: try until it succeeds.
  int code = -1;
  std::string output;
  for (int attempt = 0; attempt < 20 && code != 0; ++attempt) {
    ProcessRun svdo({frame_link_test::BuildFolder() + "/bin/svdo", "127.0.0.1:" + std::to_string(instance), "go", "3"});
    code = svdo.Finish();
    output = svdo.Output();
    if (code != 0) {
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, 200);
    }
  }
  ASSERT_EQ(code, 0) << output << mixer.Output();
  // Player 3 is index 2: go players {2} to every card.
  EXPECT_TRUE(frame.WaitFor("HEARD 11 3F 50 02\n")) << frame.Output() << mixer.Output();
  EXPECT_EQ(frame.Count("BADSUM"), 0) << frame.Output();
  for (ProcessRun* run : {&mixer, &hub}) EXPECT_EQ(run->Output().find("AddressSanitizer"), std::string::npos);
}

}  // namespace
