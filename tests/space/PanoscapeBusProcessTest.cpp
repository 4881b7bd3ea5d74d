// PanoscapeBusProcessTest.cpp — a shown Panoscape bus page on the real mixer daemon, frame link hub and cue server: its transport drives bus 1's trajectory player for another mixer client, slot B follows the mixer, and recall on record reaches the frame.
#include "space/PanoscapeBus.h"

#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "cued/CueServerProcessSupport.h"
#include "space/PanoscapeBusTestSupport.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/TrajectoryTransportButton.h"
#include "space/WatchSelectedItemIDFrame.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::BusMap;
using msgkit_test::BusTrajectory;
using msgkit_test::WaitUntilTrue;

// An echoing, recording fake frame behind the hub, the mixer daemon and the cue server;
// a page of bus 1 on both of a window's chains.
class PanoscapeBusProcessTest : public cued_process_test::CueServerProcessFixture {
 protected:
  // Each stage waits for the one before it, since the hub connects to framePort, the mixer to
  // hubPort_ and the two client chains to the cue server and the mixer. Starting a stage early
  // would leave it dialling a port that nobody listens on yet. The page is built last, on chains
  // that are already connected.
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    const uint16_t framePort = frame_link_test::ServerPort();
    frame_ = std::make_unique<test::FakeFrameProcess>(framePort, std::vector<std::string>{"--record", "--echo"});
    ASSERT_TRUE(frame_->Started());
    ASSERT_TRUE(frame_->WaitFor("LISTENING\n")) << frame_->Output();
    hub_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort_),
        "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey_.Text()});
    ASSERT_TRUE(hub_->Started());
    // READY is awaited only once the hub runs, while LISTENING had to come before it: the first
    // line says the port is open, the second belongs to the connection.
    ASSERT_TRUE(frame_->WaitFor("READY\n")) << frame_->Output();
    mixer_ = std::make_unique<frame_link_test::ProcessRun>(std::vector<std::string>{
        frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort_),
        "port=" + std::to_string(mixerPort_), "catchsignals", "disableosc", "shmem=" + mixerKey_.Text()});
    ASSERT_TRUE(mixer_->WaitForOutput("Connected!")) << mixer_->Output();
    StartCued();
    ASSERT_TRUE(WaitUntilServing()) << cued_->Output();
    ASSERT_TRUE(msgkit_test::ConnectChain(cueConnection_, pool_, automation_, cuePort_, cueConnected_));
    // Throwaway connections probe mixerPort_ until one opens, so that the single ConnectChain call
    // below meets a listening port.
    ASSERT_TRUE(WaitUntilTrue([&] { return frame_link_test::SysexPeer::Connect(mixerPort_).IsOpen(); }));
    ASSERT_TRUE(msgkit_test::ConnectChain(mixerConnection_, pool_, values_, mixerPort_, mixerConnected_));
    // The page gets raw pointers to fixture members, so it must be destroyed before them. values_
    // is passed twice, so both of those roles are served by the one mixer chain.
    page_ = std::make_unique<PanoscapeBus>(&host_, &automation_, &values_, &values_, &pages_, ConfigRef(), nullptr);
    pages_.PageChanged(1, 0, 0);
    page_->SetDisplayBits(kDefaultMapDisplayFlags);
    page_->resize(1000, 800);
    page_->show();
  }
  void TearDown() override {
    // The page goes while the gateways, the host and the page controller it points to still exist,
    // and before the base class tears down its part of the setup.
    page_.reset();
    CueServerProcessFixture::TearDown();
  }
  /// Sets values on the mixer as another control of the window would.
  void Set(const ControlPointAddress& address, const ControlPointValue& value) {
    // A failed ASSERT here returns from this helper only; the calling test carries on and would
    // notice the lost value at its next wait.
    ListAddressSet addresses(address);
    ListValueSet values(value);
    ASSERT_EQ(values_.SetControlPointValues(addresses, values, nullptr, 0), 0);
  }
  [[nodiscard]] bool CachedIs(const ControlPointAddress& address, const ControlPointValue& value) const {
    // An address without a cached value counts as a mismatch. Polls can therefore start before the
    // first update arrives and simply keep waiting.
    const ControlPointValue* cached = values_.GetCachedValue(address);
    return cached != nullptr && *cached == value;
  }

  // Members are destroyed in reverse order, so the declarations run from what is used to what uses
  // it: connection, transmitter, gateway, page. The two connected flags stand before their
  // connections and so outlive them.
  msgkit_test::FakeSceneHost host_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool cueConnected_ = false;
  OrvMessageTransceiverHandler cueConnection_;
  msgkit_test::HandlerTransmitter cueTransmitter_{cueConnection_};
  CompleteAutomationUpdateGateway automation_{nullptr, false, true, &cueTransmitter_, 1};
  bool mixerConnected_ = false;
  OrvMessageTransceiverHandler mixerConnection_;
  msgkit_test::HandlerTransmitter mixerTransmitter_{mixerConnection_};
  CompleteControlPointValueUpdateGateway values_{nullptr, &mixerTransmitter_, 0, 100};
  SimplePageController pages_;
  std::unique_ptr<PanoscapeBus> page_;
};

// The page and a separate Python client share one mixer daemon. Every state the client reports has
// therefore travelled through the daemon and was not just set in the page's own cache. Each "go"
// line releases the script's next step, which keeps the two sides in lockstep.
TEST_F(PanoscapeBusProcessTest, TransportDrivesBusOnesPlayerForAnotherMixerClient) {
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "bus_transport", mixerPort_);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY")) << client.Output() << mixer_->Output();
  // The client has stopped the player: repetitions 0, not enabled.
  TrajectoryTransportButton* play = page_->GetTransportButton(kTransportPlay);
  // Both values must have arrived before the click, because what Play does depends on them: a
  // stopped player is started with repetitions, a paused one is only enabled.
  ASSERT_TRUE(WaitUntilTrue([&] {
    return play->isEnabled() && play->GetLastRepetitions() == 0.0f &&
           CachedIs(BusTrajectory(component::kEnable, 1), ControlPointValue(false));
  }));

  play->click();
  ASSERT_TRUE(client.SendLine("go"));
  ASSERT_TRUE(client.WaitForLine("PLAYING")) << client.Output() << mixer_->Output();
  // The limit just below 3 accepts a float that lands slightly under the expected repetitions.
  ASSERT_TRUE(WaitUntilTrue([&] { return play->GetLastRepetitions() > 2.99f; })) << play->GetLastRepetitions();
  ASSERT_TRUE(WaitUntilTrue([&] { return CachedIs(BusTrajectory(component::kEnable, 1), ControlPointValue(true)); }));
  // Space in a scene while it plays pauses.
  Q_EMIT page_->GetScene(0)->TogglePlayPause();
  // The animated click lands on the event loop.
  ASSERT_TRUE(WaitUntilTrue([&] { return CachedIs(BusTrajectory(component::kEnable, 1), ControlPointValue(false)); }));
  // The client is released only after the page's own cache shows the pause, so it never looks for
  // a state that has not been requested yet.
  ASSERT_TRUE(client.SendLine("go"));
  ASSERT_TRUE(client.WaitForLine("PAUSED")) << client.Output();
  // Play on the paused player only enables it again.
  play->click();
  ASSERT_TRUE(client.SendLine("go"));
  ASSERT_TRUE(client.WaitForLine("RESUMED")) << client.Output();
  page_->GetTransportButton(kTransportStop)->click();
  ASSERT_TRUE(client.SendLine("go"));
  // No line is awaited after the stop; the script's exit status of 0 is what confirms it.
  EXPECT_EQ(client.Finish(), 0) << client.Output() << mixer_->Output();
}

TEST_F(PanoscapeBusProcessTest, ViewBFollowsTheMixersSlotBValue) {
  EXPECT_FALSE(page_->GetView(1)->isVisible());
  Set(BusMap(component::kB, 1), ControlPointValue(int32_t(2)));
  // The view reacts to the value coming back from the daemon, hence the wait. The scene's ID is
  // set by then and can be checked directly.
  ASSERT_TRUE(WaitUntilTrue([&] { return page_->GetView(1)->isVisible(); })) << mixer_->Output();
  EXPECT_EQ(page_->GetScene(1)->GetPanoscapeID(), 2);
  // -1 means that the slot holds no map, whereas 0 is a valid map ID, as the last step for slot A
  // shows.
  Set(BusMap(component::kB, 1), ControlPointValue(int32_t(-1)));
  ASSERT_TRUE(WaitUntilTrue([&] { return !page_->GetView(1)->isVisible(); })) << mixer_->Output();
  // Slot A's map enables the tools.
  Set(BusMap(component::kA, 1), ControlPointValue(int32_t(-1)));
  ASSERT_TRUE(WaitUntilTrue([&] { return !page_->GetToolsFrame()->isEnabled(); })) << mixer_->Output();
  Set(BusMap(component::kA, 1), ControlPointValue(int32_t(0)));
  ASSERT_TRUE(WaitUntilTrue([&] { return page_->GetToolsFrame()->isEnabled(); })) << mixer_->Output();
}

TEST_F(PanoscapeBusProcessTest, AutoRecallOnRecordReachesTheFrameThroughTheCueServer) {
  // The processors hold the project first.
  ASSERT_TRUE(frame_->WaitFor("BATCH 124 ")) << frame_->Output() << cued_->Output();
  // The project's trajectory, as the server names it.
  struct Probe : IAutomationSubscriber {
    using IAutomationSubscriber::IAutomationSubscriber;
    // Updates with null data carry no node and are skipped, so paths[0] names a trajectory that
    // had content when it arrived.
    void NodeDataUpdated(const String& path, const MessageRef& data) override {
      if (data) paths.push_back(path.Cstr());
    }
    std::vector<std::string> paths;
  } probe(&automation_);
  ASSERT_EQ(automation_.SubscribeToNodes(String("default/traj/*"), ConstQueryFilterRef(), &probe, false), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return !probe.paths.empty(); })) << cued_->Output();
  // The subscription matches only paths below this prefix, so skipping its length lands on the ID:
  // "default/traj/7" gives 7.
  const int32_t id = std::atoi(probe.paths[0].c_str() + std::strlen("default/traj/"));
  PanoscapeGraphicsScene* scene = page_->GetScene(0);
  scene->SetTrajectoryID(id);
  ASSERT_TRUE(WaitUntilTrue([&] {
    // The button state is worked out again in each round, from whatever map and trajectory data
    // has arrived by then.
    page_->UpdateButtonsStatus();
    return page_->GetToolButton(kEditModeRecord)->isEnabled();
  })) << cued_->Output();

  page_->GetAutoCheckBox()->setChecked(true);
  page_->GetCueField()->setText(QStringLiteral("12abc"));
  // Entering the record mode trims the field, so "12abc" becomes "12" before any recording can
  // recall it.
  page_->GetToolButton(kEditModeRecord)->click();
  EXPECT_EQ(page_->GetCueField()->text(), QStringLiteral("12"));
  // The press (1) starts the recording and with it the recall; the release (-1) comes only after
  // the frame has heard the cue.
  scene->HandleSceneMouse(1, Qt::LeftButton, QPointF(200, 200));
  ASSERT_TRUE(scene->IsRecording());
  // Cue 12 for player 0.
  EXPECT_TRUE(frame_->WaitFor("HEARD 11 3F 1C 0C 00 00\n")) << frame_->Output() << cued_->Output();
  scene->HandleSceneMouse(-1, Qt::LeftButton, QPointF(200, 200));
  // Leaving the view is what ends the recording and returns the page to the select mode.
  Q_EMIT page_->GetView(0)->MouseLeftSceneView();
  EXPECT_EQ(page_->GetToolMode(), kEditModeSelect);
  EXPECT_FALSE(scene->IsRecording());
}

}  // namespace
}  // namespace msgkit
