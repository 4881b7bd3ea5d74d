// TransportWindowProcessTest.cpp — a transport window on the real mixer daemon before a fake frame: GO, STOP, MASTER STOP and a reported active cue.
#include "windows/cues/TransportWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvPagerWidget.h"
#include "support/PeerProcess.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportView.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;

const std::string kTransportFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";

// The fake frame's lines for player commands: class, device, command and the player bytes.
constexpr const char* kFrameGoPlayer2 = "OTHER 0x11 63 80 [02]";
constexpr const char* kFrameStopPlayer2 = "OTHER 0x10 63 13 [02]";

TEST(TransportWindowProcessTest, RowsCommandAndFollowTheirPlayerThroughTheMixerDaemon) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const zebcpxd_test::ScopedInstanceKey mixerKey("Wt");
  const zebcpxd_test::ScopedInstanceKey hubKey("Wu");
  const uint16_t framePort = frame_link_test::ServerPort();
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  const uint16_t oscPort = frame_link_test::ServerPort();
  msgkit_test::PeerProcess frame(kTransportFakeFrame, {"--port", std::to_string(framePort), "--listen"});
  ASSERT_TRUE(frame.WaitFor("LISTENING\n")) << frame.Output();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey.Text()});
  ASSERT_TRUE(frame.WaitFor("READY\n")) << frame.Output() << hub.Output();
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "oscport=" + std::to_string(oscPort), "catchsignals",
                    "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output();
  // The cue server's place: a listener that takes the connection and stays quiet.
  uint16_t cuePort = 0;
  const platform::UniqueDescriptor cue(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
  ASSERT_TRUE(cue.IsValid());

  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  TransportWindow window(Queue<String>(), kAllWindowTypesAllowed);
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixerPort, cuePort);
  window.SetHostDaemonPort(1);
  window.InitializeWindow();
  window.show();
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsMixerConnected(); }, 20000)) << mixer.Output();

  // Three players, all shown. The daemon, without a frame configuration, names none and
  // may answer after ours: ours is applied again until the rows are there.
  TransportView* view = window.GetView();
  ConfigRef config(new Config);
  IndexRangeSet players;
  ASSERT_EQ(players.AppendRange(IndexRange(0, 2)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kAutomation), players), 0);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    view->GetPagerWidget(true)->SetNumVisibleCells(3);
    return view->GetNumStrips() == 3;
  })) << view->GetNumStrips();
  TransportRow* row = view->GetRow(2);
  ASSERT_EQ(row->GetPlayerIndex(), 2);

  // The row's points reach the frame's cue engine; its report of the active cue comes back.
  ASSERT_TRUE(frame.WaitFor("0.117.19.2")) << frame.Output() << mixer.Output();
  ASSERT_TRUE(frame.Order("report 0.117.19.2=11"));
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return row->GetActiveCueId() == 11; })) << frame.Output();

  row->GoPressed();
  ASSERT_TRUE(frame.WaitFor(kFrameGoPlayer2)) << frame.Output() << mixer.Output();
  row->StopPressed();
  ASSERT_TRUE(frame.WaitFor(kFrameStopPlayer2)) << frame.Output() << mixer.Output();
  // MASTER STOP names no player: every player stops.
  window.MasterStop();
  ASSERT_TRUE(frame.WaitFor("OTHER 0x10 63 13 []")) << frame.Output() << mixer.Output();

  for (ProcessRun* run : {&mixer, &hub}) {
    const std::string output = run->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace msgkit
