// PanoscapeScenePointerCuedTest.cpp — mouse and keys on a shown Panoscape view against the real cue server: an inserted node, its drag and its typed output come back from the server.
#include "space/PanoscapeGraphicsScene.h"

#include "cued/CueServerProcessSupport.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Sends mouse and key events to a shown view whose scene writes through a live connection to a
// running cue server. Nothing is checked straight after an edit: the tests wait until the node
// that the server sends back shows the change. The connection must stand before the scene is built
// on the chain, and the view and scene must be gone before the server is shut down. A second test
// leaves the scene aside and runs a Python peer against the same server port.
class PointerCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    CueServerProcessFixture::SetUp();
    StartAll();
    // A failure here ends SetUp at once, and GoogleTest then skips the test body but still runs
    // TearDown, which copes with the view and scene being null.
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
    scene_ = std::make_unique<PanoscapeGraphicsScene>(kMapSlotA, &host_, &chain_, &values_);
    scene_->SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition, 2));
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    view_->resize(1100, 1100);
    view_->show();
  }
  void TearDown() override {
    view_.reset();
    scene_.reset();
    CueServerProcessFixture::TearDown();
  }
  // Takes map coordinates and converts them to scene and then to whole view pixels. The event goes
  // to the viewport, where a graphics view receives its mouse input. As in Qt, held is the button
  // state after the event, so a release passes NoButton, and a move names no button as its cause.
  void Mouse(QEvent::Type type, const Point& map, Qt::MouseButtons held) {
    QWidget* viewport = view_->viewport();
    const QPoint at = view_->mapFromScene(ToSceneCoordinates(map));
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  void Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
  }
  // Searches ids 0 to 63 because the test does not choose the new node's id. Null means that no
  // node has arrived yet.
  OrvSpaceNodeItem* OnlyNode() const {
    for (int32_t id = 0; id < 64; ++id) {
      if (OrvSpaceNodeItem* node = scene_->FindNode(id)) return node;
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the pool outlives the connection, and both outlive
  // the chain and the scene that use them.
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

TEST_F(PointerCuedTest, InsertedDraggedAndRenumberedNodeComesBackFromTheServer) {
  ASSERT_EQ(chain_.SetNodeData(String("default/maps/3"), msgkit_test::OwnerArchive<OrvPanoscape>(true), 0, nullptr,
                               nullptr),
            0);
  host_.outputs = {3, 7};
  scene_->SetPanoscapeID(3);
  // The map counts as locked until its data has come back from the server, and a click before that
  // would insert nothing.
  ASSERT_TRUE(WaitUntilTrue([&] { return !scene_->IsMapEditingLocked(); })) << cued_->Output();

  // Mode 1: a Speaker node on the first free output.
  scene_->SetEditingMode(1, false);
  Mouse(QEvent::MouseButtonPress, Point(100, -200), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Point(100, -200), Qt::NoButton);
  // The lambda tests for null here, and the later waits can then use the node directly.
  ASSERT_TRUE(WaitUntilTrue([&] { return OnlyNode() != nullptr; })) << cued_->Output();
  EXPECT_EQ(OnlyNode()->GetPosition(), Point(100, -200));
  EXPECT_EQ(OnlyNode()->GetType(), 1);
  EXPECT_EQ(OnlyNode()->GetOutput(), 3);

  // Mode 0: a drag by (20, 40) map units.
  scene_->SetEditingMode(kEditModeSelect, false);
  Mouse(QEvent::MouseButtonPress, Point(100, -200), Qt::LeftButton);
  // The drag goes through a midpoint, and the total from (100, -200) to (120, -160) is what the
  // server must return.
  Mouse(QEvent::MouseMove, Point(110, -180), Qt::LeftButton);
  Mouse(QEvent::MouseMove, Point(120, -160), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Point(120, -160), Qt::NoButton);
  ASSERT_TRUE(WaitUntilTrue([&] { return OnlyNode()->GetPosition() == Point(120, -160); })) << cued_->Output();
  // The keys that follow act on the selected node, so the drag must have left it selected.
  ASSERT_TRUE(OnlyNode()->isSelected());

  // Typed 8 and Return: output 7 (the typed number counts from 1).
  Key(Qt::Key_8);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitUntilTrue([&] { return OnlyNode()->GetOutput() == 7; })) << cued_->Output();
  // The typed number is held as pending until Return and must be back at 0 afterwards, or the next
  // digit would add to it.
  EXPECT_EQ(OnlyNode()->GetPendingOutput(), 0);
}

TEST_F(PointerCuedTest, WritesWithoutTheEditActionsAreRefused) {
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/space/panoscape_peer.py",
                               "edits_need_privileges", cuePort_);
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << cued_->Output();
  // The exit code alone is not enough: the script must also have printed OK, which shows that it
  // reached its result.
  EXPECT_NE(peer.Output().find("OK"), std::string::npos) << peer.Output();
}

}  // namespace
}  // namespace msgkit
