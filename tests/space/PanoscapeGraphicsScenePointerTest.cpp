// PanoscapeGraphicsScenePointerTest.cpp — mouse and keys on a shown Panoscape view: drag, scale, rubber band, editing modes, typed output numbers, context-menu targets.
#include "space/PanoscapeGraphicsScene.h"

#include "controlpoints/ComponentCodes.h"
#include "db/OrvSpaceNode.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"

#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPen>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::NodeArchive;
using msgkit_test::PictureArchive;
using msgkit_test::TrisetArchive;

// The map runs from -1000 to 1000 and the scene from 0 to 1000, so two map units make one scene
// unit: Scene(200, 0) is (600, 500).
QPointF Scene(float mapX, float mapY) { return ToSceneCoordinates(Point(mapX, mapY)); }

// Records which items the context menu was asked to open, and refuses the kinds listed.
class MenuRecordingScene : public PanoscapeGraphicsScene {
 public:
  using PanoscapeGraphicsScene::PanoscapeGraphicsScene;
  // Kinds in the order they were asked for, refused ones included.
  std::vector<MapItemKind> opened;
  std::vector<MapItemKind> refused;

 protected:
  // The kind is recorded before the lookup, so a refused request shows up in opened as well. The
  // false result tells the caller that no menu was opened for this kind.
  bool OpenItemContextMenu(QGraphicsItem*, MapItemKind kind, const QPointF&) override {
    opened.push_back(kind);
    return std::find(refused.begin(), refused.end(), kind) == refused.end();
  }
};

// Fixture that drives the scene as a user would: Mouse and Key send real Qt events to a shown
// view, the view passes them to the scene, and the scene's edits end up in the recording
// automation_ and values_ objects that the tests read back. Recorded writes do not return to the
// scene as node updates, so stored items keep their places from one table case to the next, and
// Burst is what changes them.
class ScenePointerTest : public msgkit_test::SceneFixture {
 protected:
  // Builds the scene here instead of calling the base SetUp, because scene_ has to be a
  // MenuRecordingScene for Menus() to work.
  void SetUp() override {
    scene_ = std::make_unique<MenuRecordingScene>(kMapSlotA, &host_, &automation_, &values_);
    // Bus index 2 becomes the scene's own bus. The bus mode test expects its values at this
    // address.
    scene_->SetBaseAddress(ControlPointAddress(component::kBus, component::kPosition, 2));
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    // Somewhat larger than the 1000 scene units the map takes on a side.
    view_->resize(1100, 1100);
    view_->show();
    LoadMapAndTrajectory();
    // Comes last to drop the calls that loading itself recorded, so a test counts just what it
    // caused.
    Clear();
  }
  // The view goes first, while the scene it points to still exists.
  void TearDown() override { view_.reset(); }
  // The cast is unchecked and holds as long as scene_ is the object made in SetUp.
  MenuRecordingScene& Menus() { return static_cast<MenuRecordingScene&>(*scene_); }
  // Empties the recorded calls and writes but leaves items, selection and editing mode alone, so a
  // test can set up a state, call this and then count.
  void Clear() {
    automation_.Clear();
    automation_.writes.clear();
    values_.calls.clear();
  }
  // Speaker nodes 1..n: node i at map (100 i, 0) with output i - 1.
  void LoadNodes(int n) {
    // Collected first and sent as one burst, so the scene sees the nodes arrive together.
    std::vector<std::pair<std::string, MessageRef>> updates;
    for (int i = 1; i <= n; ++i) {
      updates.emplace_back("default/maps/3/nodes/" + std::to_string(i),
                           NodeArchive(float(100 * i), 0.0f, 1, int16_t(i - 1)));
    }
    Burst(updates);
  }
  // Sends one mouse event at a scene point. The held argument is the button state after the event,
  // as Qt defines it: a left press includes the left button and its release does not.
  void Mouse(QEvent::Type type, const QPointF& scenePoint, Qt::MouseButtons held,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton) {
    // A graphics view gets its mouse input through the viewport widget, so the event has to go
    // there and not to the view itself.
    QWidget* viewport = view_->viewport();
    // The result is a whole pixel, so a point between pixels reaches the scene rounded. Tests that
    // compare positions exactly pick points that fall on whole scene units.
    const QPoint at = view_->mapFromScene(scenePoint);
    // Qt reports no causing button for a move, whatever is held, so the button argument is
    // replaced for that type.
    QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, modifiers);
    // sendEvent delivers before it returns, so the scene has already reacted when the next
    // expectation runs, and the event may live on the stack.
    QApplication::sendEvent(viewport, &event);
  }
  // Goes through a half-way point, so the scene handles two moves and the final result must depend
  // on the total distance, not on the number of steps. The modifiers stay the same through press,
  // moves and release.
  void Drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton, modifiers);
  }
  // A drag of zero length. The two moves at the same point also show that a move without distance
  // changes nothing.
  void Click(const QPointF& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Drag(at, at, modifiers); }
  // Returns whether the key was used. The event is sent to the view, which forwards keys to its
  // scene, and the accept flag is read after delivery.
  bool Key(int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(view_.get(), &event);
    return event.isAccepted();
  }
  // Ids come out in ascending order, so results compare directly with a sorted list. It looks at
  // ids 1 to 16, which covers the nodes these tests load.
  std::vector<int32_t> SelectedNodes() const {
    std::vector<int32_t> out;
    for (int32_t id = 1; id <= 16; ++id) {
      if (scene_->FindNode(id) != nullptr && scene_->FindNode(id)->isSelected()) out.push_back(id);
    }
    return out;
  }
  // Clears the whole selection first, pictures included, then selects exactly the given nodes.
  // Each id must belong to a loaded node, because the lookup result is used without a null check.
  void Select(const std::vector<int32_t>& ids) {
    (void)scene_->SelectItems(scene_->items(), false, false);
    for (int32_t id : ids) scene_->FindNode(id)->setSelected(true);
  }
  // Batch titles in the order they were opened. One user action is expected to be one batch, so
  // comparing the full list also catches an extra batch.
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const std::string& call : automation_.calls) {
      // The rfind at position 0 is a starts-with test. "BeginBatch" and its space take 11
      // characters, so "BeginBatch Insert Triset" yields "Insert Triset".
      if (call.rfind("BeginBatch", 0) == 0) out.push_back(call.substr(11));
    }
    return out;
  }
  // Reads a node back from a recorded write. The data must not be null, so it suits stored nodes
  // and not removals. A failed decode marks the test as failed but still returns the node.
  static OrvSpaceNode Decoded(const MessageRef& data) {
    OrvSpaceNode node;
    EXPECT_EQ(node.SetFromMessage(*data), 0);
    return node;
  }

  // Holds a plain pointer to scene_ and does not own it.
  std::unique_ptr<PanoscapeGraphicsView> view_;
};

// The pressed node decides what a drag would carry: pressing inside the selection keeps it,
// pressing outside replaces it, and Shift toggles just the pressed node.
TEST_F(ScenePointerTest, PressOnANodePicksTheSelectionItDrags) {
  LoadNodes(4);
  const struct {
    const char* what;
    std::vector<int32_t> before;
    int32_t pressed;
    Qt::KeyboardModifiers modifiers;
    std::vector<int32_t> after;
  } cases[] = {
      {"a selected node keeps the selection", {1, 2, 3}, 2, Qt::NoModifier, {1, 2, 3}},
      {"an unselected node replaces it", {1, 2, 3}, 4, Qt::NoModifier, {4}},
      {"Shift click adds a node", {1, 2}, 3, Qt::ShiftModifier, {1, 2, 3}},
      {"Shift click removes a node", {1, 2, 3}, 3, Qt::ShiftModifier, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own selection, since the previous click has changed it.
    Select(c.before);
    Clear();
    // Node i sits at map x 100 i, so node 4 is clicked at map (400, 0), scene (700, 500).
    Click(Scene(100.0f * float(c.pressed), 0.0f), c.modifiers);
    EXPECT_EQ(SelectedNodes(), c.after);
    EXPECT_TRUE(automation_.writes.empty());  // no motion, nothing moved or scaled
    EXPECT_FALSE(scene_->GetRubberBand()->isVisible());
    EXPECT_FALSE(scene_->IsDragging());
  }
}

TEST_F(ScenePointerTest, DragMovesTheWholeSelectionInsideTheInnerArea) {
  LoadNodes(3);  // scene x 550, 600, 650 at y 500
  Select({1, 2, 3});
  // Measured before any drag, so the expected end position can be worked out from the offset
  // alone. It covers the drawn extent of the nodes, not just their centres, and that extent is
  // what the clamp holds inside the area.
  const QRectF box = ItemsBoundingRect(scene_->GetItemsBySelection(scene_->items(), true));
  const struct {
    const char* what;
    QPointF to;  // the pointer's end, from node 2's centre (600, 500)
    bool exact;  // else the box ends on the inner area's edge
  } cases[] = {
      {"by (10, 20) scene units", QPointF(610, 520), true},
      {"far right and down", QPointF(5000, 5000), false},
      {"far left and up", QPointF(-5000, -5000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select({1, 2, 3});
    Clear();
    // Starts at node 2's centre, inside the selection, so the press keeps all three nodes
    // selected.
    Drag(Scene(200, 0), c.to);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Move Panoscape Items"});
    // Stops the test here if a write is missing, because the lines below index into the list.
    ASSERT_EQ(automation_.writes.size(), 3u);
    // Every node moved by the same offset.
    const Point first = Decoded(automation_.writes[0].data).GetPosition();
    const Point last = Decoded(automation_.writes[2].data).GetPosition();
    // Nodes 1 and 3 start 200 map units apart. The same distance afterwards shows that clamping
    // shifted the group and did not squeeze it.
    EXPECT_FLOAT_EQ(last.X() - first.X(), 200.0f);
    EXPECT_FLOAT_EQ(last.Y(), first.Y());
    // Measured from node 1's original place in each case, as the recorded moves are not sent back
    // to the scene.
    const QPointF offset = ToSceneCoordinates(first) - Scene(100, 0);
    const QRectF moved = box.translated(offset);
    if (c.exact) {
      // The pointer moved (10, 20) scene units, which is (20, 40) map units, so node 1 goes from
      // (100, 0) to (120, 40).
      EXPECT_EQ(first, Point(120, 40));
    } else {
      // The far cases are diagonal, so the x direction also tells which horizontal edge to check:
      // right goes with bottom, left with top.
      const bool right = c.to.x() > 600;
      // The inner area leaves 10 scene units on each side of the 1000 unit map, so the box stops
      // at 990 or at 10.
      EXPECT_NEAR(right ? moved.right() : moved.left(), right ? 990.0 : 10.0, 1e-3);
      EXPECT_NEAR(right ? moved.bottom() : moved.top(), right ? 990.0 : 10.0, 1e-3);
    }
    // Idle again: the clamp area is the whole map once more.
    EXPECT_EQ(scene_->GetGrid().GetClampArea(), QRectF(0, 0, 1000, 1000));
  }
}

// Both cases make the same motion, and Shift alone decides between moving and scaling. The scale
// case has to stay last, because the checks after the loop read the writes it left.
TEST_F(ScenePointerTest, DragBoxIsRedWhileMovingAndYellowWhileScaling) {
  LoadNodes(3);
  const struct {
    Qt::KeyboardModifiers modifiers;
    QColor pen;
    const char* title;
  } cases[] = {
      {Qt::NoModifier, QColor(255, 0, 0), "Move Panoscape Items"},
      {Qt::ShiftModifier, QColor(255, 255, 0), "Scale Panoscape Items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Select({1, 2, 3});
    Clear();
    const QPointF from = Scene(300, 0);  // the right edge of the selection
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, c.modifiers);
    // The box is inspected in the middle of the drag, before the release hides it.
    Mouse(QEvent::MouseMove, from + QPointF(25, 0), Qt::LeftButton, c.modifiers);
    QGraphicsRectItem* box = scene_->GetRubberBand();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->pen().color(), c.pen);
    EXPECT_EQ(scene_->IsScaling(), c.modifiers != Qt::NoModifier);
    Mouse(QEvent::MouseButtonRelease, from + QPointF(25, 0), Qt::NoButton, c.modifiers);
    EXPECT_EQ(Titles(), std::vector<std::string>{c.title});
    EXPECT_FALSE(box->isVisible());
  }
  // Scaled about its centre: the grabbed right side went 25 scene units out, so the left
  // side went 25 the other way; node 2 in the middle stays.
  ASSERT_EQ(automation_.writes.size(), 3u);
  // Writes are expected in node order, so index 0 is node 1 and index 2 is node 3.
  const float x1 = Decoded(automation_.writes[0].data).GetPosition().X();
  const float x3 = Decoded(automation_.writes[2].data).GetPosition().X();
  EXPECT_NEAR(Decoded(automation_.writes[1].data).GetPosition().X(), 200.0f, 1e-3);
  // Nodes 1 and 3 lie at equal distances from the centre at 200, so their x values must keep
  // adding up to 400 at any scale factor.
  EXPECT_NEAR(x1 + x3, 400.0f, 1e-2);
  // Node 3 started at 300. The lower bound shows real growth without fixing the exact factor.
  EXPECT_GT(x3, 330.0f);
}

TEST_F(ScenePointerTest, RubberBandSelectsWhatItTouchesButNeverALockedPicture) {
  LoadNodes(4);
  // The last argument is the lock: picture 1 is locked and picture 2 is not.
  Burst({{"default/maps/3/pics/1", PictureArchive(-900, -900, -700, -700, true)},
         {"default/maps/3/pics/2", PictureArchive(-600, -900, -400, -700, false)}});
  // The band runs over both pictures and nodes 1 and 2.
  const QPointF from = Scene(-950, -950);
  // The band ends at x 250, between node 2 at 200 and node 3 at 300, so node 3 stays out of it.
  // Node 4 at 400 is outside as well and can be selected afterwards only if it was kept.
  const QPointF to = Scene(250, 50);
  const struct {
    const char* what;
    Qt::KeyboardModifiers modifiers;
    std::vector<int32_t> after;
  } cases[] = {
      {"without Shift it replaces the selection", Qt::NoModifier, {1, 2}},
      {"with Shift it adds to it", Qt::ShiftModifier, {1, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This also deselects picture 2 from the previous case, so finding it selected below is the
    // work of this band.
    Select({4});
    Drag(from, to, c.modifiers);
    EXPECT_EQ(SelectedNodes(), c.after);
    EXPECT_FALSE(scene_->FindPicture(1)->isSelected());
    EXPECT_TRUE(scene_->FindPicture(2)->isSelected());
    EXPECT_FALSE(scene_->GetRubberBand()->isVisible());
  }
  // Selecting is local to the scene and stores nothing.
  EXPECT_TRUE(automation_.writes.empty());
}

TEST_F(ScenePointerTest, OnALockedMapANodeClickStartsARubberBand) {
  LoadNodes(2);
  // An update of the map object itself, with its edit permission cleared, locks the map while its
  // nodes stay loaded.
  Burst({{"default/maps/3", msgkit_test::OwnerArchive<OrvPanoscape>(false)}});
  ASSERT_TRUE(scene_->IsMapEditingLocked());
  // The point is node 1's centre, where an editable map would begin a drag.
  Mouse(QEvent::MouseButtonPress, Scene(100, 0), Qt::LeftButton);
  EXPECT_FALSE(scene_->IsDragging());
  EXPECT_TRUE(scene_->GetRubberBand()->isVisible());
  // The band now covers both nodes, yet neither may become selected on a locked map.
  Mouse(QEvent::MouseMove, Scene(300, 100), Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, Scene(300, 100), Qt::NoButton);
  EXPECT_TRUE(SelectedNodes().empty());
  EXPECT_TRUE(automation_.writes.empty());
}

TEST_F(ScenePointerTest, InsertModesStoreANodeOfTheirTypeAtTheSnappedPoint) {
  // Types 1 and 3 are expected to take 3, the first output listed, while types 2 and 4 get -1,
  // which means no output.
  host_.outputs = {3, 7};
  const struct {
    int mode;
    int16_t output;
  } cases[] = {{1, 3}, {2, -1}, {3, 3}, {4, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Clear();
    scene_->SetEditingMode(c.mode, false);
    Click(Scene(100, -200));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Insert SpaceNode"});
    ASSERT_EQ(automation_.writes.size(), 1u);
    // The path ends in a slash without an id: a new node is stored under its parent and not under
    // a number picked here.
    EXPECT_EQ(automation_.writes[0].path, "default/maps/3/nodes/");
    const OrvSpaceNode node = Decoded(automation_.writes[0].data);
    EXPECT_EQ(node.GetType(), c.mode);
    EXPECT_EQ(node.GetOutput(), c.output);
    // The clicked point already lies on the grid, so snapping must give back the same coordinates.
    EXPECT_EQ(node.GetPosition(), Point(100, -200));
  }
  // A locked map takes no new nodes.
  Burst({{"default/maps/3", msgkit_test::OwnerArchive<OrvPanoscape>(false)}});
  // Editing mode 4 is still active from the last case, so it is the lock that stops the insertion.
  Clear();
  Click(Scene(100, -200));
  EXPECT_TRUE(automation_.writes.empty());
}

// The click acts on whatever triangle is highlighted. A highlight over a stored triset deletes it
// by id, and a highlight over a free triangle inserts a new triset under the parent path.
TEST_F(ScenePointerTest, TrisetModeRemovesOrInsertsTheHighlightedTriangle) {
  // Nodes 1..3 with triset 10; nodes 4..6 far off with none.
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(-300, -500)},
         {"default/maps/3/nodes/3", NodeArchive(-400, -300)},
         {"default/maps/3/nodes/4", NodeArchive(300, 300)},
         {"default/maps/3/nodes/5", NodeArchive(500, 300)},
         {"default/maps/3/nodes/6", NodeArchive(400, 500)},
         {"default/maps/3/sets/10", TrisetArchive(1, 2, 3)}});
  scene_->SetEditingMode(kEditModeTrisets, false);
  const struct {
    const char* what;
    QPointF at;
    std::vector<std::string> titles;
    std::string path;
  } cases[] = {
      {"over the stored triset", Scene(-400, -430), {"Delete Triset"}, "default/maps/3/sets/10"},
      {"inside a proposed triangle", Scene(400, 370), {"Insert Triset"}, "default/maps/3/sets/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    // A hover without a button puts up the highlight, and it must come before the click that uses
    // it.
    Mouse(QEvent::MouseMove, c.at, Qt::NoButton);
    ASSERT_TRUE(scene_->GetHilightTriset()->isVisible());
    Click(c.at);
    EXPECT_EQ(Titles(), c.titles);
    ASSERT_EQ(automation_.writes.size(), 1u);
    EXPECT_EQ(automation_.writes[0].path, c.path);
  }
  // Nothing highlighted: nothing to do.
  scene_->ShowHilightTriset(nullptr);
  Clear();
  // A press without a move, since a move over this point would bring the highlight back.
  Mouse(QEvent::MouseButtonPress, Scene(-400, -430), Qt::LeftButton);
  EXPECT_TRUE(automation_.writes.empty());
}

// Four events give two values: the press and the move with the button held send one each, the
// hover and the release send nothing.
TEST_F(ScenePointerTest, BusModeSendsTheUnsnappedMapPointOfEachPressAndMove) {
  scene_->SetEditingMode(kEditModeBusPosition, false);
  Mouse(QEvent::MouseButtonPress, Scene(100, 200), Qt::LeftButton);
  Mouse(QEvent::MouseMove, Scene(-300, 40), Qt::LeftButton);
  Mouse(QEvent::MouseMove, Scene(0, 0), Qt::NoButton);  // hover: nothing
  Mouse(QEvent::MouseButtonRelease, Scene(0, 0), Qt::NoButton);
  const auto sets = values_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 2u);
  // These points fall on whole scene units, (550, 600) and (350, 520), so rounding to pixels does
  // not disturb the exact comparison.
  const Point expected[] = {Point(100, 200), Point(-300, 40)};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sets[i].addresses[0], ControlPointAddress(component::kBus, component::kPosition, 2));
    EXPECT_EQ(sets[i].values[0].GetPoint(), expected[i]);
  }
}

// Typed numbers count from 1 and stored outputs from 0. Digits gather on the selected node until
// Return or Enter, which stores the output if it is in the window's list.
TEST_F(ScenePointerTest, TypedOutputNumbersStoreOnlyValidOutputs) {
  // The gaps matter: typing 11 means output 10, which is not listed, and the largest output 24
  // makes 25 the highest number that can be typed.
  host_.outputs = {0, 1, 2, 11, 24};
  // Node 1 already has output 2. The case that types 3 stores 2 again, so an unchanged output is
  // still written.
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 2)}});
  const struct {
    const char* what;
    std::vector<int> keys;
    int16_t stored;  // -1: nothing stored
    // True where Return found nothing valid to store. The case with many digits sends no Return
    // and so does not stop playback.
    bool stopsPlayback;
  } cases[] = {
      {"12 stores output 11", {Qt::Key_1, Qt::Key_2, Qt::Key_Return}, 11, false},
      {"Enter works as Return", {Qt::Key_1, Qt::Key_Enter}, 0, false},
      {"11 is output 10, not valid", {Qt::Key_1, Qt::Key_1, Qt::Key_Return}, -1, true},
      {"Backspace takes the last digit back", {Qt::Key_2, Qt::Key_5, Qt::Key_Backspace, Qt::Key_Return}, 1, false},
      {"Delete takes the last digit back", {Qt::Key_1, Qt::Key_2, Qt::Key_Delete, Qt::Key_Return}, 0, false},
      {"a digit past the largest output is dropped", {Qt::Key_3, Qt::Key_4, Qt::Key_Return}, 2, false},
      {"Escape clears the digits", {Qt::Key_1, Qt::Key_Escape, Qt::Key_Return}, -1, true},
      {"many digits stop growing", std::vector<int>(20, Qt::Key_9), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select({1});
    Clear();
    // Made anew for each case, so its count starts at zero.
    QSignalSpy stopped(scene_.get(), &PanoscapeGraphicsScene::StopTrajectoryPlayback);
    // Digits that are dropped count as used too, so they do not travel on to other widgets.
    for (int key : c.keys) EXPECT_TRUE(Key(key));
    // With 3 typed, a following 4 would make 34, which is over 25, so the pending number stays 3.
    // In the same way twenty nines stay at 9.
    EXPECT_LE(scene_->FindNode(1)->GetPendingOutput(), 25);  // one past output 24
    if (c.stored < 0) {
      EXPECT_TRUE(automation_.writes.empty());
    } else {
      EXPECT_EQ(Titles(), std::vector<std::string>{"Set Node Output"});
      ASSERT_EQ(automation_.writes.size(), 1u);
      EXPECT_EQ(automation_.writes[0].path, "default/maps/3/nodes/1");
      EXPECT_EQ(Decoded(automation_.writes[0].data).GetOutput(), c.stored);
    }
    EXPECT_EQ(stopped.count(), c.stopsPlayback ? 1 : 0);
    // Typed digits belong to the node and would otherwise run into the next case's number.
    scene_->FindNode(1)->ClearPendingOutput();
  }
}

// Space reaches the playback toggle with or without a selection, while Delete acts on the selected
// nodes as one batch.
TEST_F(ScenePointerTest, DeleteAndSpaceKeys) {
  LoadNodes(2);
  QSignalSpy toggled(scene_.get(), &PanoscapeGraphicsScene::TogglePlayPause);
  EXPECT_TRUE(Key(Qt::Key_Space));  // nothing selected
  Select({1, 2});
  EXPECT_TRUE(Key(Qt::Key_Space));
  EXPECT_EQ(toggled.count(), 2);
  EXPECT_TRUE(automation_.writes.empty());
  // Without a pending number Delete deletes the selection.
  EXPECT_TRUE(Key(Qt::Key_Delete));
  EXPECT_EQ(Titles(), std::vector<std::string>{"Delete Panoscape Items"});
  // Keys the scene does not use travel on.
  EXPECT_FALSE(Key(Qt::Key_A));
}

// The three selected nodes are matched as a set, so selecting 3, 1, 2 finds the triset stored as
// 1, 2, 3. These nodes lie on one line, which shows that the toggle goes by ids and not by area.
TEST_F(ScenePointerTest, AddRemoveTrisetTogglesTheTrisetOfThreeSelectedNodes) {
  LoadNodes(4);
  Burst({{"default/maps/3/sets/10", TrisetArchive(1, 2, 3)}});
  const struct {
    std::vector<int32_t> selected;
    std::vector<std::string> titles;
    std::string path;
  } cases[] = {
      {{3, 1, 2}, {"Delete Triset"}, "default/maps/3/sets/10"},
      {{1, 2, 4}, {"Insert Triset"}, "default/maps/3/sets/"},
      {{1, 2}, {}, ""},
  };
  for (const auto& c : cases) {
    Select(c.selected);
    Clear();
    scene_->AddRemoveTriset();
    EXPECT_EQ(Titles(), c.titles);
    // With two nodes selected there is no batch and no path to compare.
    if (!c.path.empty()) {
      ASSERT_EQ(automation_.writes.size(), 1u);
      EXPECT_EQ(automation_.writes[0].path, c.path);
    }
  }
}

// The places overlap on purpose: at node 1 the node, the triset corner and the picture all lie
// under the pointer, and the expected list holds the node alone.
TEST_F(ScenePointerTest, ContextMenuGoesToTheFirstEditableKindUnderThePointer) {
  // Node 1 at the corner of triset 10, a picture under it all.
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500)},
         {"default/maps/3/nodes/2", NodeArchive(-300, -500)},
         {"default/maps/3/nodes/3", NodeArchive(-400, -300)},
         {"default/maps/3/sets/10", TrisetArchive(1, 2, 3)},
         {"default/maps/3/pics/1", PictureArchive(-900, -900, 0, 0, false)}});
  const struct {
    const char* what;
    QPointF at;
    std::vector<MapItemKind> refused;
    std::vector<MapItemKind> opened;
  } cases[] = {
      {"a node", Scene(-500, -500), {}, {MapItemKind::kSpaceNode}},
      {"a triset over a picture", Scene(-400, -430), {}, {MapItemKind::kTriset}},
      {"a picture alone", Scene(-800, -100), {}, {MapItemKind::kUnlockedPicture}},
      {"nothing", Scene(500, 500), {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Menus().opened.clear();
    Menus().refused = c.refused;
    const QPoint at = view_->mapFromScene(c.at);
    // Sent to the viewport, like the mouse events, with the position in viewport pixels.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view_->viewport(), &event);
    EXPECT_EQ(Menus().opened, c.opened);
  }
  // A locked map offers no menus on its items.
  Burst({{"default/maps/3", msgkit_test::OwnerArchive<OrvPanoscape>(false)}});
  Menus().opened.clear();
  // Called directly at node 1, where the unlocked map opened a node menu above.
  scene_->ShowContextMenu(Scene(-500, -500));
  EXPECT_TRUE(Menus().opened.empty());
}

}  // namespace
}  // namespace msgkit

