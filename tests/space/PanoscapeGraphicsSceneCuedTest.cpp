// PanoscapeGraphicsSceneCuedTest.cpp — a scene and its view on the real cue server: a Python client writes the map, the scene edits and records, the client reads back and undoes.
#include "space/PanoscapeGraphicsScene.h"

#include "cued/CueServerProcessSupport.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/MapStorage.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using component::kBus;
using component::kPosition;
using msgkit_test::WaitUntilTrue;

const std::string kPeer = std::string(SONAVO_SOURCE_DIR) + "/tests/space/panoscape_peer.py";

class SceneCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    StartAll();
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    scene_ = std::make_unique<PanoscapeGraphicsScene>(kMapSlotA, &host_, &chain_, &values_);
    scene_->SetBaseAddress(ControlPointAddress(kBus, kPosition, 2));
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    view_->resize(500, 500);
    view_->show();
  }
  void TearDown() override {
    view_.reset();
    scene_.reset();
    CueServerProcessFixture::TearDown();
  }
  /// Starts the peer's scenario and waits for its first "READY".
  std::unique_ptr<msgkit_test::PythonPeer> StartPeer(const char* scenario) {
    auto peer = std::make_unique<msgkit_test::PythonPeer>(kPeer, scenario, cuePort_);
    EXPECT_TRUE(peer->Started());
    EXPECT_TRUE(peer->WaitForLine("READY")) << peer->Output();
    return peer;
  }
  void Finish(msgkit_test::PythonPeer& peer) {
    EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
    EXPECT_NE(peer.Output().find("OK"), std::string::npos) << peer.Output();
  }

  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
  msgkit_test::FakeSceneHost host_;
  testkit::RecordingGateway values_;
  std::unique_ptr<PanoscapeGraphicsScene> scene_;
  std::unique_ptr<PanoscapeGraphicsView> view_;
};

TEST_F(SceneCuedTest, EditsAreOneUndoStepEachAndTheSceneFollowsTheServer) {
  auto peer = StartPeer("map_edits");
  scene_->SetPanoscapeID(3);
  ASSERT_TRUE(WaitUntilTrue([&] {
    const OrvSpaceLinkItem* link = scene_->FindLinkFromTo(1, 0);
    const OrvTrisetItem* triset = scene_->FindTriset(0);
    return scene_->GetNumNodes() == 3 && link != nullptr && link->isVisible() && triset != nullptr &&
           triset->isVisible() && !scene_->IsMapEditingLocked();
  })) << cued_->Output();

  ASSERT_TRUE(scene_->MoveItems({scene_->FindNode(1)}, QPointF(5, -5)));
  ASSERT_TRUE(WaitUntilTrue([&] { return scene_->FindNode(1)->GetPosition() == Point(-490, -510); }));
  ASSERT_TRUE(peer->Continue());
  ASSERT_TRUE(peer->WaitForLine("UNDONE")) << peer->Output();
  // The peer's undo comes back to the scene as node updates.
  ASSERT_TRUE(WaitUntilTrue([&] { return scene_->FindNode(1)->GetPosition() == Point(-500, -500); }))
      << peer->Output() << cued_->Output();

  scene_->DeleteItems({scene_->FindNode(2)});
  ASSERT_TRUE(WaitUntilTrue([&] {
    return scene_->FindNode(2) == nullptr && scene_->GetNumLinks() == 0 && scene_->GetNumTrisets() == 0;
  })) << cued_->Output();
  ASSERT_TRUE(peer->Continue());
  Finish(*peer);
}

TEST_F(SceneCuedTest, BusRecordingCompletesDurationsAndStopsWhenAnotherClientLocks) {
  auto peer = StartPeer("recording");
  scene_->SetTrajectoryID(5);
  ASSERT_TRUE(WaitUntilTrue([&] { return !scene_->IsTrajectoryEditingLocked(); })) << cued_->Output();
  scene_->SetEditingMode(kEditModeRecord, true);
  const ControlPointAddress own(kBus, kPosition, 2);
  for (float x : {-100.0f, 0.0f, 100.0f}) {
    const size_t before = scene_->GetNumTrajectoryNodes();
    scene_->ControlPointValueUpdated(own, ControlPointValue(Point(x, 0)));
    // Each sample waits for its node, so the next one's completion finds it stored.
    ASSERT_TRUE(WaitUntilTrue([&] { return scene_->GetNumTrajectoryNodes() == before + 1; })) << cued_->Output();
  }
  ASSERT_TRUE(WaitUntilTrue([&] {
    float total = 0;
    for (int32_t id : scene_->GetTrajectoryNodeOrder()) {
      const OrvTrajectoryNodeItem* item = scene_->FindTrajectoryNode(id);
      total += item != nullptr ? item->GetDuration() : 0.0f;
    }
    return scene_->GetTrajectoryNodeOrder().size() == 3 && total > 0.0f;
  })) << cued_->Output();
  ASSERT_TRUE(scene_->IsRecording());
  (void)scene_->SelectItems(scene_->items(), true, false);
  ASSERT_FALSE(scene_->selectedItems().isEmpty());
  ASSERT_TRUE(peer->Continue());
  ASSERT_TRUE(peer->WaitForLine("LOCKED")) << peer->Output();
  // Locked by another client: the recording stops and its nodes are deselected.
  ASSERT_TRUE(WaitUntilTrue([&] { return !scene_->IsRecording(); })) << cued_->Output();
  EXPECT_TRUE(scene_->selectedItems().isEmpty());
  EXPECT_TRUE(scene_->IsTrajectoryEditingLocked());
  Finish(*peer);
}

TEST_F(SceneCuedTest, PasteReplacesTheSelectedRunInTheServersOrder) {
  ASSERT_EQ(chain_.SetNodeData(String("default/traj/5"), msgkit_test::OwnerArchive<OrvTrajectory>(true), 0, nullptr,
                               nullptr),
            0);
  for (int i = 1; i <= 8; ++i) {
    OrvTrajectoryNode node;
    node.SetPosition(Point(float(100 * i), 0));
    ASSERT_EQ(StoreTrajectoryNode(&chain_, 5, -1, -1, &node), 0);
  }
  scene_->SetTrajectoryID(5);
  // The order may name a node before its item is made: wait for every item too.
  ASSERT_TRUE(WaitUntilTrue([&] {
    const std::vector<int32_t>& order = scene_->GetTrajectoryNodeOrder();
    return order.size() == 8 && !scene_->IsTrajectoryEditingLocked() &&
           std::all_of(order.begin(), order.end(), [&](int32_t id) { return scene_->FindTrajectoryNode(id) != nullptr; });
  })) << cued_->Output();
  const std::vector<int32_t> before = scene_->GetTrajectoryNodeOrder();
  for (size_t i : {2u, 3u, 4u}) scene_->FindTrajectoryNode(before[i])->setSelected(true);
  Hashtable<int32_t, const OrvDBObject*> table;
  OrvTrajectoryNode first;
  OrvTrajectoryNode second;
  first.SetPosition(Point(0, 500));
  second.SetPosition(Point(50, 500));
  ASSERT_EQ(table.PutValue(0, &first), 0);
  ASSERT_EQ(table.PutValue(1, &second), 0);
  const MessageRef drag = CreateDragMessage(table);
  ASSERT_TRUE(drag);
  ASSERT_EQ(scene_->PasteObjects(*drag, true), 0);
  // Nodes 3 to 5 give way to the two pasted ones, the first where node 3 was.
  const auto positions = [&] {
    std::vector<Point> out;
    for (int32_t id : scene_->GetTrajectoryNodeOrder()) {
      const OrvTrajectoryNodeItem* item = scene_->FindTrajectoryNode(id);
      out.push_back(item != nullptr ? item->GetPosition() : Point(-1, -1));
    }
    return out;
  };
  const std::vector<Point> expected{Point(100, 0), Point(200, 0), Point(300, 0), Point(350, 0),
                                    Point(600, 0), Point(700, 0), Point(800, 0)};
  ASSERT_TRUE(WaitUntilTrue([&] { return positions() == expected; })) << cued_->Output();
}

}  // namespace
}  // namespace msgkit
