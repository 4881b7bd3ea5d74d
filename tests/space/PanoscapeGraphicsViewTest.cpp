// PanoscapeGraphicsViewTest.cpp — zoom steps and limits, fit zoom, keys, Ctrl panning, coupled views and the saved state.
#include "space/PanoscapeGraphicsView.h"

#include "space/PanoscapeGridSpacing.h"
#include "space/SceneTestSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace msgkit {
namespace {

// Counts the keys the view passes on (the Ctrl key's own press aside).
class KeyCountingScene : public PanoscapeGraphicsScene {
 public:
  using PanoscapeGraphicsScene::PanoscapeGraphicsScene;
  // Set back to zero before each case of the key test, so a count covers one key click only.
  int keys = 0;
  // Returning true reports the key as handled and the base class's own handling is not run.
  // Key_Control is left out because QTest::keyClick with ControlModifier also sends a separate
  // press of Ctrl itself, which would otherwise add one to the Ctrl cases.
  bool HandleSceneKey(int key, Qt::KeyboardModifiers) override {
    if (key != Qt::Key_Control) ++keys;
    return true;
  }
};

class PanoscapeGraphicsViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = std::make_unique<PanoscapeGraphicsView>(&scene_);
    // Scroll ranges and the visible part of the scene depend on the widget's size, so it is fixed
    // for the tests that use absolute scroll values.
    view_->resize(400, 300);
    view_->show();
  }
  // Delivers one mouse event to the viewport, the child widget through which a QGraphicsView gets
  // its mouse input. sendEvent runs the handlers before it returns, so the effect can be checked
  // at once. A release carries no held buttons, since Qt reports the state after the event.
  void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWidget* viewport = view_->viewport();
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), modifiers);
    QApplication::sendEvent(viewport, &event);
  }

  // Declaration order matters: members are destroyed in reverse, so the view goes before its
  // scene, and the scene before the host and gateways it points to.
  msgkit_test::FakeSceneHost host_;
  msgkit_test::SceneAutomationGateway automation_;
  testkit::RecordingGateway values_;
  KeyCountingScene scene_{kMapSlotA, &host_, &automation_, &values_};
  std::unique_ptr<PanoscapeGraphicsView> view_;
};

TEST_F(PanoscapeGraphicsViewTest, ZoomStepsStayWithinTheirRange) {
  const struct {
    float from;
    bool in;
    float expected;
    bool changes;
  } cases[] = {
      {9.0f, true, 10.0f, true},   {10.0f, true, 10.0f, false}, {1.0f, true, 1.2f, true},
      {0.11f, false, 0.1f, true},  {0.1f, false, 0.1f, false},  {1.2f, false, 1.0f, true},
      {0.05f, true, 0.1f, true},  // a restored factor below the steps comes back into them
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << (c.in ? " in" : " out"));
    view_->SetZoomFactor(c.from);
    // The spy is attached after the starting factor is set, so it counts only the signal of the
    // step itself. A step that is already at its limit must emit nothing.
    QSignalSpy zoomed(view_.get(), &PanoscapeGraphicsView::ZoomFactorChanged);
    c.in ? view_->ZoomIn() : view_->ZoomOut();
    EXPECT_FLOAT_EQ(view_->GetZoomFactor(), c.expected);
    EXPECT_EQ(zoomed.count(), c.changes ? 1 : 0);
    // m11 is the horizontal scale of the view's transform; it must agree with the reported factor
    // even when the step was cut short.
    EXPECT_FLOAT_EQ(float(view_->transform().m11()), view_->GetZoomFactor());
  }
}

TEST_F(PanoscapeGraphicsViewTest, RestoresOnlyAcceptableZoomFactors) {
  const struct {
    const char* what;
    bool hasZoom;
    float zoom;
    float expected;
  } cases[] = {
      {"0.05 below the steps is taken", true, 0.05f, 0.05f},
      {"0.01 is ignored", true, 0.01f, 1.0f},
      {"2000000 is ignored", true, 2000000.0f, 1.0f},
      {"1e6 is the largest taken", true, 1000000.0f, 1000000.0f},
      {"no field is 1.0", false, 0.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from 1.0 makes an ignored value visible as an unchanged factor.
    view_->SetZoomFactor(1.0f);
    Message state;
    if (c.hasZoom) ASSERT_EQ(state.AppendFloat("pncv_zoom", c.zoom), 0);
    // An unacceptable factor is not an error: the call still returns 0.
    EXPECT_EQ(view_->RestoreState(state), 0);
    EXPECT_FLOAT_EQ(view_->GetZoomFactor(), c.expected);
  }
}

TEST_F(PanoscapeGraphicsViewTest, SavesZoomOnlyWhenNotOneAndBothScrollValues) {
  // Zooming in first widens the scroll ranges; a QScrollBar would otherwise clamp the values set
  // next.
  view_->SetZoomFactor(4.0f);
  view_->horizontalScrollBar()->setValue(300);
  view_->verticalScrollBar()->setValue(200);
  Message zoomed;
  ASSERT_EQ(view_->SaveState(zoomed), 0);
  float zoom = 0.0f;
  int32_t h = -1;
  int32_t v = -1;
  ASSERT_EQ(zoomed.ReadFloat("pncv_zoom", zoom), 0);
  EXPECT_FLOAT_EQ(zoom, 4.0f);
  // Both offsets share one field name: index 0 is horizontal, index 1 vertical.
  ASSERT_EQ(zoomed.ReadInt32("pncv_sbo", 0, h), 0);
  ASSERT_EQ(zoomed.ReadInt32("pncv_sbo", 1, v), 0);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(v, 200);

  view_->SetZoomFactor(1.0f);
  Message plain;
  ASSERT_EQ(view_->SaveState(plain), 0);
  // A nonzero result means the field was not written, which is how a factor of 1.0 is stored.
  EXPECT_NE(plain.ReadFloat("pncv_zoom", zoom), 0);
}

TEST_F(PanoscapeGraphicsViewTest, ScrollOffsetsWaitForRestoreScrollBarOffsets) {
  Message state;
  ASSERT_EQ(state.AppendFloat("pncv_zoom", 4.0f), 0);
  ASSERT_EQ(state.AppendInt32("pncv_sbo", 250), 0);
  ASSERT_EQ(state.AppendInt32("pncv_sbo", 120), 0);
  // The view already has the state's zoom, so the restore brings no zoom change that could move
  // the bar by itself.
  view_->SetZoomFactor(4.0f);
  const int h = view_->horizontalScrollBar()->value();
  ASSERT_EQ(view_->RestoreState(state), 0);
  EXPECT_EQ(view_->horizontalScrollBar()->value(), h);
  view_->RestoreScrollBarOffsets();
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 250);
  EXPECT_EQ(view_->verticalScrollBar()->value(), 120);
  // A state without offsets leaves the bars alone.
  Message noOffsets;
  // An offset kept from the first state would move the bar to 250 below instead of leaving it at
  // 10.
  ASSERT_EQ(view_->RestoreState(noOffsets), 0);
  view_->SetZoomFactor(4.0f);
  view_->horizontalScrollBar()->setValue(10);
  view_->RestoreScrollBarOffsets();
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 10);
}

TEST_F(PanoscapeGraphicsViewTest, SavedScrollOffsetsApplyOnceTheMapHasLoaded) {
  Message state;
  ASSERT_EQ(state.AppendFloat("pncv_zoom", 4.0f), 0);
  ASSERT_EQ(state.AppendInt32("pncv_sbo", 900), 0);
  ASSERT_EQ(state.AppendInt32("pncv_sbo", 700), 0);
  ASSERT_EQ(view_->RestoreState(state), 0);
  scene_.SetPanoscapeID(3);
  // Choosing the map is not enough; the offsets must still be waiting until its data has arrived.
  EXPECT_NE(view_->horizontalScrollBar()->value(), 900);
  scene_.NodeUpdatesBegin();
  scene_.NodeDataUpdated(String("default/maps/3"), msgkit_test::OwnerArchive<OrvPanoscape>(true));
  scene_.NodeUpdatesDone();
  EXPECT_EQ(view_->horizontalScrollBar()->value(), 900);
  EXPECT_EQ(view_->verticalScrollBar()->value(), 700);
}

TEST_F(PanoscapeGraphicsViewTest, ZoomKeysNeedCtrlAndNeverReachTheScene) {
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    float expected;
    int sceneKeys;
  } cases[] = {
      {"Ctrl+] zooms in", Qt::Key_BracketRight, Qt::ControlModifier, 1.2f, 0},
      {"Ctrl+[ zooms out", Qt::Key_BracketLeft, Qt::ControlModifier, 1.0f / 1.2f, 0},
      {"Ctrl+= fits an empty map at 1.0", Qt::Key_Equal, Qt::ControlModifier, 1.0f, 0},
      {"= alone does nothing", Qt::Key_Equal, Qt::NoModifier, 1.0f, 0},
      {"] alone does nothing", Qt::Key_BracketRight, Qt::NoModifier, 1.0f, 0},
      {"other keys go to the scene", Qt::Key_A, Qt::NoModifier, 1.0f, 1},
  };
  // Bracket and equals keys are kept from the scene even without Ctrl, so their expected count is
  // 0 in both forms. Zooming out from 1.0 gives 1 / 1.2, about 0.833.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view_->SetZoomFactor(1.0f);
    scene_.keys = 0;
    QTest::keyClick(view_.get(), c.key, c.modifiers);
    EXPECT_FLOAT_EQ(view_->GetZoomFactor(), c.expected);
    EXPECT_EQ(scene_.keys, c.sceneKeys);
  }
}

TEST_F(PanoscapeGraphicsViewTest, FitZoomFramesTheVisibleMapItems) {
  scene_.SetPanoscapeID(3);
  scene_.NodeDataUpdated(String("default/maps/3/pics/1"), msgkit_test::PictureArchive(-40, -40, 40, 40));
  scene_.NodeUpdatesDone();
  view_->ZoomDefault();
  const float zoom = view_->GetZoomFactor();
  EXPECT_GT(zoom, 1.0f);
  EXPECT_LE(zoom, 10.0f);
  // The viewport's corners mapped back to the scene give the area now on screen. It has to contain
  // the square from 480 to 520 on both axes, centred on 500; a margin around it is allowed.
  const QRectF shown = view_->mapToScene(view_->viewport()->rect()).boundingRect();
  EXPECT_TRUE(shown.contains(QRectF(480, 480, 40, 40))) << shown.x() << "," << shown.y() << " " << shown.width();
}

TEST_F(PanoscapeGraphicsViewTest, CtrlDragPansWithTheMouse) {
  // The zoom and the offsets of 1000 leave the bars room to move, so clamping cannot hide part of
  // a pan.
  view_->SetZoomFactor(4.0f);
  view_->horizontalScrollBar()->setValue(1000);
  view_->verticalScrollBar()->setValue(1000);
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SCOPED_TRACE(int(button));
    const int h = view_->horizontalScrollBar()->value();
    const int v = view_->verticalScrollBar()->value();
    SendMouse(QEvent::MouseButtonPress, QPoint(200, 150), button, Qt::ControlModifier);
    EXPECT_TRUE(view_->IsPanning());
    SendMouse(QEvent::MouseMove, QPoint(170, 130), button, Qt::ControlModifier);
    // The release lies beyond the last move, so it must pan too: horizontally 200 to 170 gives 30
    // and 170 to 150 gives 20, together 50; vertically 20 and 20 make 40.
    SendMouse(QEvent::MouseButtonRelease, QPoint(150, 110), button, Qt::ControlModifier);
    EXPECT_FALSE(view_->IsPanning());
    EXPECT_EQ(view_->horizontalScrollBar()->value(), h + 50);  // the map follows the mouse
    EXPECT_EQ(view_->verticalScrollBar()->value(), v + 40);
  }
}

TEST_F(PanoscapeGraphicsViewTest, CoupledViewsFollowEachOther) {
  PanoscapeGraphicsView other(&scene_);
  other.resize(400, 300);
  other.show();
  // Each view names the other as its master, and changes are then checked in both directions.
  view_->SetMasterView(&other);
  other.SetMasterView(view_.get());
  view_->SetZoomFactor(3.0f);
  EXPECT_FLOAT_EQ(other.GetZoomFactor(), 3.0f);
  view_->horizontalScrollBar()->setValue(700);
  EXPECT_EQ(other.horizontalScrollBar()->value(), 700);
  other.verticalScrollBar()->setValue(500);
  EXPECT_EQ(view_->verticalScrollBar()->value(), 500);
  // Uncoupled, they go their own ways.
  view_->SetMasterView(nullptr);
  // Both links are cleared, as each view holds its own. The second view is a local and is
  // destroyed before the fixture's view.
  other.SetMasterView(nullptr);
  view_->horizontalScrollBar()->setValue(100);
  EXPECT_EQ(other.horizontalScrollBar()->value(), 700);
}

TEST_F(PanoscapeGraphicsViewTest, TheCachedGridBackdropFollowsSpacingsAndFlags) {
  scene_.SetPanoscapeID(3);
  // The Cartesian grid replaces the polar one, so that the first case has Cartesian lines whose
  // spacing can change.
  scene_.SetDisplayFlags((kDefaultMapDisplayFlags & ~display_bit::kPolarGrid) | display_bit::kCartesianGrid);
  const QImage fine = view_->grab().toImage();
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"coarser spacings", [&] { scene_.ApplyGridSpacings(PanoscapeGridSpacing(4, 1, 4, 1), PanoscapeGridSpacing()); }},
      {"no grid", [&] { scene_.SetDisplayFlags(kDefaultMapDisplayFlags & ~(display_bit::kCartesianGrid |
                                                                             display_bit::kPolarGrid)); }},
  };
  // Changes add up, so each picture is compared with the one before it: the second case compares
  // no grid with the coarse grid, not with the fine one.
  QImage before = fine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const QImage after = view_->grab().toImage();
    EXPECT_NE(after, before);  // the backdrop was drawn again, not taken from the cache
    before = after;
  }
}

TEST_F(PanoscapeGraphicsViewTest, ShownViewsActivateTheSceneSubscriptions) {
  // The fixture's view is shown: the scene follows its address once given one.
  scene_.SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition, 1));
  EXPECT_FALSE(values_.CallsOf("Subscribe").empty());
  // Drops the calls recorded so far, so the Unsubscribe found below can only come from hiding the
  // view.
  values_.calls.clear();
  view_->hide();
  EXPECT_FALSE(values_.CallsOf("Unsubscribe").empty());
}

}  // namespace
}  // namespace msgkit
