// OrvStandardWindowProcessTest.cpp — a standard window's Mixer menu against the mixer daemon, seen by an independent Python client.
#include "windows/OrvStandardWindow.h"

#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <string>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;

// Starts three processes in a row, each connecting to the port of the one before: the Python frame
// script, a hub daemon linked to it, and the mixer daemon linked to the hub. A window and an
// independent Python client then both connect to the mixer daemon. The window's commands travel to
// the daemon, and the client's exit code tells whether they came through. Each stage waits for
// text in a process's output before the next begins, so nothing connects to a port that is not
// served yet.
const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";

class MixerMenuWindow : public OrvStandardWindow {
 public:
  MixerMenuWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kMixerConfigurationWindowType; }
};

TEST(OrvStandardWindowProcessTest, MixerMenuCommandsReachAnotherClientThroughTheMixerDaemon) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const zebcpxd_test::ScopedInstanceKey mixerKey("Wq");
  const zebcpxd_test::ScopedInstanceKey hubKey("Wr");
  // The ports are chosen before any process starts, because each command line names the port of
  // the process it connects to as well as its own.
  const uint16_t framePort = frame_link_test::ServerPort();
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  const uint16_t oscPort = frame_link_test::ServerPort();
  ProcessRun frame({SONAVO_PYTHON3, kFakeFrame, "--port", std::to_string(framePort), "--listen", "--echo"});
  ASSERT_TRUE(frame.WaitForOutput("LISTENING\n")) << frame.Output();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey.Text()});
  ASSERT_TRUE(frame.WaitForOutput("READY\n")) << frame.Output() << hub.Output();
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "oscport=" + std::to_string(oscPort), "catchsignals",
                    "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output();

  // The cue server's place: a listener that takes the connection and stays quiet.
  uint16_t cuePort = 0;
  // Port 0 lets the kernel pick a free port, which comes back in cuePort. Nothing here calls
  // accept: the kernel completes the connection from the backlog, and that is enough for the
  // window to count as connected.
  const platform::UniqueDescriptor cue(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
  ASSERT_TRUE(cue.IsValid());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  MixerMenuWindow window;
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixerPort, cuePort);
  window.SetHostDaemonPort(1);
  window.InitializeWindow();
  window.show();
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(
      msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }, 20000));
  EXPECT_TRUE(window.GetMixerMenu()->isEnabled());

  msgkit_test::PythonPeer client(kMixerClient, "window_mixer_menu", mixerPort);
  ASSERT_TRUE(client.Started());
  // The client has to be watching before the commands go out, or it could miss them. It then waits
  // for Continue.
  ASSERT_TRUE(client.WaitForLine("READY watching")) << client.Output() << mixer.Output();
  ASSERT_TRUE(client.Continue());
  window.CancelTrajectories();
  window.Silence();
  window.PauseFades();
  EXPECT_EQ(client.Finish(), 0) << client.Output() << mixer.Output() << frame.Output();
  // The window's own chain hears its pause back: Resume Fades takes over.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.AreFadesPaused(); }, 20000));

  // A sanitizer report in a daemon's output need not upset the checks above, so the output is
  // searched for it. The frame is a Python script and is left out.
  for (ProcessRun* run : {&mixer, &hub}) {
    const std::string output = run->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace msgkit
