// PanoscapeSceneBusItemsProcessTest.cpp — a scene's bus items on the real mixer daemon, with its map from the real cue server: positions another mixer client writes place them.
#include "space/PanoscapeGraphicsScene.h"

#include "cued/CueServerProcessSupport.h"
#include "space/MapGeometry.h"
#include "space/OrvBusPositionItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using component::kBus;
using component::kPosition;
using msgkit_test::WaitUntilTrue;

// Runs a scene against a live cue server and a live mixer daemon, with separate Python processes
// acting as the other clients. One peer stores the map that the scene shows as three nodes; a
// second writes bus positions and names, which reach the scene through the mixer chain. Updates
// arrive asynchronously, so the tests poll with WaitUntilTrue for the map and for each bus item.
const std::string kMapPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/space/panoscape_peer.py";

class SceneBusItemsTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    StartAll();
    // Needs the servers from StartAll to be running, since it connects to their port. If it fails,
    // SetUp returns here and mixer_ stays null, which TearDown allows for.
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    mixer_ = std::make_unique<msgkit_test::MixerChain>();
    ASSERT_TRUE(mixer_->Started()) << mixer_->Output();
  }
  void TearDown() override {
    if (mixer_) {
      const std::string output = mixer_->DaemonOutput();
      // A sanitizer report in the daemon would not show in the scene's items, so its output is
      // searched for one after each test.
      EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
      EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
    CueServerProcessFixture::TearDown();
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  // Uses transmitter_, which in turn refers to connection_, so the three are declared in that
  // order and destroyed in reverse.
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  msgkit_test::FakeSceneHost host_;  // buses 0-3 valid
  std::unique_ptr<msgkit_test::MixerChain> mixer_;
};

TEST_F(SceneBusItemsTest, PositionsAnotherMixerClientWritesPlaceTheBusItems) {
  msgkit_test::PythonPeer map(kMapPeer, "stage_map", cuePort_);
  ASSERT_TRUE(map.Started());
  // Waits for the peer to exit, so the map is already stored when the scene asks for it.
  ASSERT_EQ(map.Finish(), 0) << map.Output() << cued_->Output();

  PanoscapeGraphicsScene scene(kMapSlotA, &host_, &chain_, &mixer_->chain);
  // Makes bus 2 the scene's own. Items for the other buses come from the kAllBuses flag added on
  // the next line.
  scene.SetBaseAddress(ControlPointAddress(kBus, kPosition, 2));
  scene.SetDisplayFlags(kDefaultMapDisplayFlags | display_bit::kAllBuses);
  scene.SetPanoscapeID(3);
  PanoscapeGraphicsView view(&scene);
  view.resize(500, 500);
  view.show();
  ASSERT_TRUE(WaitUntilTrue([&] { return scene.GetNumNodes() == 3; })) << cued_->Output();

  // Buses 1-4 (named 2-5) at (500, -500), (10, 10), (0, 0) and (-250, 125), and names for
  // buses 3 and 4; bus 4 is not one of the window's.
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "bus_positions_set", mixer_->mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_EQ(client.Finish(), 0) << client.Output() << mixer_->Output();
  struct Row {
    const char* name;
    int16_t bus;
    bool visible;
    Point at;
  };
  const Row rows[] = {
      {"another bus", 1, true, Point(500, -500)},
      {"the scene's own bus", 2, true, Point(10, 10)},
      {"a first position of (0, 0) stays hidden", 3, false, Point(0, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WaitUntilTrue([&] {
      const OrvBusPositionItem* item = scene.FindBusPosition(row.bus);
      // A hidden item is checked for existence and visibility alone. For the others the map
      // position is converted first, because pos() is in scene coordinates.
      return item != nullptr && item->isVisible() == row.visible &&
             (!row.visible || item->pos() == ToSceneCoordinates(row.at));
    })) << mixer_->Output();
  }
  EXPECT_EQ(scene.FindBusPosition(4), nullptr);
  EXPECT_EQ(scene.FindBusPosition(3)->GetLabelItem()->text(), QStringLiteral("4. Band"));

  // Display bit 7 off: only the scene's own bus keeps its item.
  scene.SetDisplayFlags(kDefaultMapDisplayFlags);
  // Checked without waiting: clearing the flag has to remove the items of buses 1 and 3 before the
  // call returns. The map's three nodes are not affected.
  EXPECT_EQ(scene.GetNumBusPositions(), 1u);
  ASSERT_NE(scene.FindBusPosition(2), nullptr);
  EXPECT_TRUE(scene.FindBusPosition(2)->isVisible());
  EXPECT_EQ(scene.GetNumNodes(), 3u);
}

}  // namespace
}  // namespace msgkit
