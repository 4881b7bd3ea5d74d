// SvdoRavozoTest.cpp — svdo against the real mixer daemon: a player command reaches the frame link's upstream as frame sysex.
#include "svdo/SvdoTestSupport.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;

TEST(SvdoRavozoTest, GoReachesTheFrameAsAPlayerCommand) {
  frame_link_test::UpstreamListener upstream;
  const zebcpxd_test::ScopedInstanceKey hubKey("Svh");
  const zebcpxd_test::ScopedInstanceKey mixerKey("Svm");
  const uint16_t hubPort = frame_link_test::ServerPort();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  upstream.HostOption(), "noudp", "catchsignals", "shmem=" + hubKey.Text()});
  frame_link_test::SysexPeer frame = upstream.Accept();
  ASSERT_TRUE(frame.IsOpen()) << hub.Output();

  // The mixer port stays held by this test, so no other program takes it before the daemon listens.
  const svdo_test::HeldInstancePort held = svdo_test::HoldInstancePort(14001, true);
  ASSERT_GE(held.instance, 0);
  const int instance = held.instance;
  const uint16_t mixerPort = held.port;
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "catchsignals", "disableosc", "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output();

  // svdo may run before the mixer daemon listens on its client port: try until it delivers.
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
  const auto go = frame.WaitFor({0x1F, 0x7E, 0x11, 0x3F, 0x50});
  ASSERT_TRUE(go.has_value()) << mixer.Output();
  EXPECT_EQ(*go, (frame_link_test::Bytes{0x1F, 0x7E, 0x11, 0x3F, 0x50, 0x02}));
  EXPECT_EQ(frame.BadChecksums(), 0);
  for (ProcessRun* run : {&mixer, &hub}) EXPECT_EQ(run->Output().find("AddressSanitizer"), std::string::npos);
}

}  // namespace
