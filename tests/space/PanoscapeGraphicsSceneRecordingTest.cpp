// PanoscapeGraphicsSceneRecordingTest.cpp — recording a trajectory from the mouse or the bus, one recording per connection, and the triset search.
#include "space/PanoscapeGraphicsScene.h"

#include "space/MapGeometry.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/SceneTestSupport.h"

#include <QGraphicsLineItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using component::kBus;
using component::kPosition;
using msgkit_test::NodeArchive;
using msgkit_test::TrisetArchive;

// The scene point of a map point.
QPointF At(float x, float y) { return ToSceneCoordinates(Point(x, y)); }

// Fixture for recording into trajectory 5. The calls stand for input and time: HandleSceneMouse
// takes 1 for a press, 0 for a move and -1 for a release, and UpdateRecordingDurationDisplay
// stands for one timer tick. The first sample of a recording clears the trajectory, each sample
// appends a node, and the next sample completes the node before it with its duration. The results
// are read from the recorded writes and messages.
class SceneRecordingTest : public msgkit_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    LoadMapAndTrajectory();
    // Without snapping a recorded point equals the pressed one, so the tests can compare exact
    // coordinates.
    scene_->SetDisplayFlags(kDefaultMapDisplayFlags & ~0x180000u);  // no snapping
    // The false chooses the mouse as the source of samples, and true would choose the bus.
    scene_->SetEditingMode(kEditModeRecord, false);
    automation_.Clear();
    automation_.writes.clear();
  }
  // Counts the appended nodes. A write to the bare parent path that carries data is an append, and
  // each match adds one to the sum.
  size_t CreatedNodes() const {
    size_t n = 0;
    for (const auto& w : automation_.writes) n += w.path == "default/traj/5/" && w.data;
    return n;
  }
  // A wildcard write without data removes all nodes of trajectory 5, which happens once at the
  // start of a recording.
  size_t Clears() const {
    size_t n = 0;
    for (const auto& w : automation_.writes) n += w.path == "default/traj/5/*" && !w.data;
    return n;
  }
};

TEST_F(SceneRecordingTest, PressRecordsAndAStillMouseAddsNothing) {
  QSignalSpy begins(scene_.get(), &PanoscapeGraphicsScene::TrajectoryRecordingBegins);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(100, 200));
  EXPECT_TRUE(scene_->IsRecording());
  EXPECT_EQ(begins.count(), 1);
  EXPECT_TRUE(scene_->GetRecordLine()->isVisible());
  // The order matters: the old nodes are removed in a batch of their own before the first new node
  // is created, or the new node would be removed with them.
  EXPECT_EQ(automation_.Batches(),
            (std::vector<std::string>{"BeginBatch Begin Trajectory Record",
                                      "Set default/traj/5/* remove flags=0 pos=- owner=-", "EndBatch",
                                      "BeginBatch Create Trajectory Node",
                                      "Set default/traj/5/ flags=1 pos=- owner=-", "EndBatch"}));
  Point p;
  // The last write is the created node, and its position is stored under the name "p".
  ASSERT_EQ(automation_.writes.back().data->ReadPoint("p", 0, p), 0);
  EXPECT_EQ(p, Point(100, 200));
  // The bus follows the sample.
  const auto sets = values_.CallsOf("Set");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().addresses[0], ControlPointAddress(kBus, kPosition, 2));
  EXPECT_EQ(sets.back().values[0].GetPoint(), Point(100, 200));

  // The pointer has not moved since the press, so these ticks have no new position to record.
  for (int tick = 0; tick < 5; ++tick) scene_->UpdateRecordingDurationDisplay();
  EXPECT_EQ(CreatedNodes(), 1u);
  // A node's duration is known only when the next sample arrives, so a single node is not
  // completed yet.
  EXPECT_TRUE(automation_.toSubscribed.empty());
}

TEST_F(SceneRecordingTest, EachSampleCompletesThePreviousNode) {
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
  scene_->HandleSceneMouse(0, Qt::NoButton, At(10, 0));
  // Move and tick together give one sample.
  scene_->UpdateRecordingDurationDisplay();
  scene_->HandleSceneMouse(0, Qt::NoButton, At(20, 0));
  scene_->UpdateRecordingDurationDisplay();
  EXPECT_EQ(CreatedNodes(), 3u);
  EXPECT_EQ(Clears(), 1u);
  // Three nodes give two completions, since the last one is still open.
  ASSERT_EQ(automation_.toSubscribed.size(), 2u);
  // Each completion carries the previous node with the time to this sample.
  const Point previous[] = {Point(0, 0), Point(10, 0)};
  for (size_t i = 0; i < 2; ++i) {
    const MessageRef& m = automation_.toSubscribed[i];
    EXPECT_EQ(m->what, kOrvTrajectoryNodeTypeCode);
    Point p;
    // Starts at a value that the check for a positive duration would reject, in case the read left
    // it untouched.
    float d = -1;
    ASSERT_EQ(m->ReadPoint("p", 0, p), 0);
    ASSERT_EQ(m->ReadFloat("d", 0, d), 0);
    EXPECT_EQ(p, previous[i]);
    // The duration is real elapsed time, so just its sign can be checked.
    EXPECT_GT(d, 0.0f);
  }
  // Released, the recording goes on without samples; the next press appends.
  scene_->HandleSceneMouse(-1, Qt::LeftButton, At(20, 0));
  // The mouse moved to a new place but the button is up, so the tick below must not sample it.
  scene_->HandleSceneMouse(0, Qt::NoButton, At(30, 0));
  scene_->UpdateRecordingDurationDisplay();
  EXPECT_EQ(CreatedNodes(), 3u);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(40, 0));
  EXPECT_EQ(CreatedNodes(), 4u);
  // Still one: a press inside the same recording continues the trajectory and does not clear it.
  EXPECT_EQ(Clears(), 1u);
  // Another mode and back starts a new recording, which clears the trajectory again.
  scene_->SetEditingMode(kEditModeSelect, false);
  EXPECT_FALSE(scene_->IsRecording());
  EXPECT_FALSE(scene_->GetRecordLine()->isVisible());
  scene_->SetEditingMode(kEditModeRecord, false);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
  EXPECT_EQ(Clears(), 2u);
}

TEST_F(SceneRecordingTest, FromTheBusOnlyOwnPositionValuesRecord) {
  // The samples now come from the bus, so the mouse press below has to be ignored.
  scene_->SetEditingMode(kEditModeRecord, true);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
  EXPECT_EQ(CreatedNodes(), 0u);
  const struct {
    const char* what;
    int16_t bus;
    size_t created;
  } steps[] = {{"own bus", 2, 1}, {"another bus moves but never records", 1, 1}, {"own bus again", 2, 2}};
  float x = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // Each step uses a new position, so a step that records nothing cannot be explained by a value
    // that stood still.
    x += 100;
    scene_->ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, s.bus), ControlPointValue(Point(x, 0)));
    EXPECT_EQ(CreatedNodes(), s.created);
  }
  // Bus 1 received x 200 in the second step. Its marker moved there although nothing was recorded.
  EXPECT_EQ(scene_->FindBusPosition(1)->pos(), At(200, 0));
}

TEST_F(SceneRecordingTest, NothingRecordsWithoutAnEditableTrajectory) {
  const struct {
    const char* what;
    // Runs after the mode is set, so recording is refused at the time of the press and not merely
    // on entering the mode. The lambdas look up scene_ when called and thus reach the scene made
    // for their case.
    std::function<void()> make;
  } cases[] = {
      {"no trajectory", [&] { scene_->SetTrajectoryID(-1); }},
      {"editing denied", [&] { automation_.denied = {kActionEditTrajectories}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case, because the removed trajectory would otherwise carry over.
    MakeScene();
    LoadMapAndTrajectory();
    scene_->SetEditingMode(kEditModeRecord, false);
    c.make();
    automation_.writes.clear();
    scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
    scene_->HandleSceneMouse(0, Qt::NoButton, At(10, 0));
    scene_->UpdateRecordingDurationDisplay();
    EXPECT_FALSE(scene_->IsRecording());
    EXPECT_TRUE(automation_.writes.empty());
    // The denied actions belong to the automation object, which outlives the scene, so they have
    // to be reset here.
    automation_.denied.clear();
  }
}

TEST_F(SceneRecordingTest, OneSceneRecordsAtATimeOnAConnection) {
  // The second page of the same window: the cue server completes what the connection
  // created last, so the first page's recording must stop.
  msgkit::PanoscapeGraphicsScene other(kMapSlotA, &host_, &automation_, &values_);
  // It has its own bus 3 and trajectory 6 but shares the automation connection. CreatedNodes and
  // Clears count paths of trajectory 5, so they ignore this scene's writes.
  other.SetBaseAddress(ControlPointAddress(kBus, kPosition, 3));
  other.ViewShown();
  other.SetTrajectoryID(6);
  // Marks trajectory 6 as editable, without which this scene could not record.
  other.NodeDataUpdated(String("default/traj/6"), msgkit_test::OwnerArchive<OrvTrajectory>(true));
  other.NodeUpdatesDone();
  scene_->SetEditingMode(kEditModeRecord, true);
  // Both scenes may be in record mode together. The conflict begins with the first sample, not
  // with the mode.
  other.SetEditingMode(kEditModeRecord, true);

  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 2), ControlPointValue(Point(1, 1)));
  ASSERT_TRUE(scene_->IsRecording());
  // The first sample of this scene takes the recording over from the other one.
  other.ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 3), ControlPointValue(Point(2, 2)));
  EXPECT_TRUE(other.IsRecording());
  EXPECT_FALSE(scene_->IsRecording());
  // The stopped page starts again only by a new first sample, which stops the other.
  automation_.writes.clear();
  scene_->ControlPointValueUpdated(ControlPointAddress(kBus, kPosition, 2), ControlPointValue(Point(3, 3)));
  EXPECT_TRUE(scene_->IsRecording());
  EXPECT_FALSE(other.IsRecording());
  // The return is a new recording and not a continuation, so trajectory 5 is cleared again.
  EXPECT_EQ(Clears(), 1u);
}

TEST_F(SceneRecordingTest, DurationCountsTheRecordingAndThenTheStoredTotal) {
  // Two nodes of 400 ms each, 800 ms in total.
  LoadTrajectory({{1, Point(0, 0)}, {2, Point(10, 0)}}, 400.0f);
  QSignalSpy durations(scene_.get(), &PanoscapeGraphicsScene::TrajectoryDurationChanged);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
  scene_->UpdateRecordingDurationDisplay();
  ASSERT_GE(durations.count(), 1);
  EXPECT_LT(durations.last().at(0).toFloat(), 400.0f);  // elapsed time, not the 800 ms stored
  scene_->SetEditingMode(kEditModeSelect, false);
  // Leaving record mode reports the stored total again. The removal was merely recorded here, so
  // both nodes are still in the scene and add up to 800.
  EXPECT_FLOAT_EQ(durations.last().at(0).toFloat(), 800.0f);
}

// Fixture for the search that proposes a triangle of nodes around a point. Nodes places them with
// ids from 1 in list order, and Search returns the corners found.
class TrisetSearchTest : public msgkit_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    LoadMapAndTrajectory();
  }
  void Nodes(const std::vector<std::array<float, 3>>& nodes) {  // x, y, type
    std::vector<std::pair<std::string, MessageRef>> updates;
    int id = 1;
    for (const auto& n : nodes) {
      // The type travels as a float in the array and is converted back here. The id grows with
      // each node, so the first entry is node 1.
      updates.emplace_back("default/maps/3/nodes/" + std::to_string(id++), NodeArchive(n[0], n[1], int32_t(n[2])));
    }
    Burst(updates);
  }
  // The proposed corners, sorted, or empty when none was found.
  std::vector<int32_t> Search(float x, float y) {
    // Starts without corners, so a node id of -1 shows that a failed search wrote nothing into it.
    OrvTrisetItem item(nullptr, -1);
    if (scene_->FindTrisetForPoint(At(x, y), item) != 0) {
      EXPECT_EQ(item.GetNodeID(0), -1);  // left unchanged
      return {};
    }
    std::vector<int32_t> ids{item.GetNodeID(0), item.GetNodeID(1), item.GetNodeID(2)};
    // The corner order is not part of the result, so it is sorted away.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(TrisetSearchTest, ProposesTheBestFreeTriangleUnderThePoint) {
  // A square of four speakers (1..4) with a derived node (5) near its middle.
  Nodes({{-500, -500, 1}, {500, -500, 1}, {500, 500, 1}, {-500, 500, 1}, {10, 10, 3}});
  const struct {
    const char* what;
    float x, y;
    // At (-300, -200) both 1-2-4 and 1-3-4 hold the point, and at (300, 200) both 1-2-3 and 2-3-4
    // do, so these cases test the choice and not just the containment. An empty list means that no
    // triangle was found.
    std::vector<int32_t> corners;
  } cases[] = {
      {"outside every triangle", 900, 900, {}},
      {"near corner 1 the triangle around it scores best", -300, -200, {1, 2, 4}},
      {"near corner 3", 300, 200, {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Search(c.x, c.y), c.corners);
  }
}

TEST_F(TrisetSearchTest, NeverOverlapsAnExistingTriset) {
  Nodes({{-500, -500, 1}, {500, -500, 1}, {500, 500, 1}, {-500, 500, 1}});
  // Takes the half of the square below the 2-4 diagonal. Its id 0 is an ordinary id.
  Burst({{"default/maps/3/sets/0", TrisetArchive(1, 2, 4)}});
  // Inside the existing triset every triangle overlaps it.
  EXPECT_EQ(Search(-300, -200), std::vector<int32_t>{});
  // The neighbour sharing the 2-4 edge is allowed.
  EXPECT_EQ(Search(300, 200), (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(TrisetSearchTest, DerivedNodesAreNoCorners) {
  Nodes({{-500, -500, 1}, {500, -500, 3}, {0, 500, 1}});
  // The point lies inside this triangle, but node 2 has type 3, which leaves two usable corners.
  EXPECT_EQ(Search(0, 0), std::vector<int32_t>{});
}

TEST_F(TrisetSearchTest, ACutShortSearchKeepsWhatItFoundSoFar) {
  // Twenty nodes on a curve right of the point come first: no triangle of them holds it
  // (no three are in line). Three far nodes around the point come last.
  std::vector<std::array<float, 3>> nodes;
  // The x values run from 10 to 29, all to the right of the point at x 0, so no triangle of these
  // nodes can reach it.
  for (int i = 0; i < 20; ++i) nodes.push_back({float(10 + i), float((i - 10) * (i - 10)) * 0.1f, 1});
  nodes.push_back({0, -900, 1});
  nodes.push_back({900, 800, 1});
  nodes.push_back({-900, 800, 1});
  Nodes(nodes);
  std::vector<const OrvSpaceNodeItem*> order;
  // The order is given explicitly so that the near nodes are tried first. The far triangle, nodes
  // 21 to 23, comes at the very end.
  for (int32_t id = 1; id <= 23; ++id) order.push_back(scene_->FindNode(id));
  OrvTrisetItem item(nullptr, -1);
  EXPECT_EQ(scene_->SearchBestTriset(Point(0, 0), item, 0, order), -1);  // stopped among the near ones
  // With a large limit the same search gets to the far nodes and succeeds, so the failure above
  // came from the limit.
  EXPECT_EQ(scene_->SearchBestTriset(Point(0, 0), item, 10'000'000, order), 0);
}

TEST_F(SceneRecordingTest, SamplesSnapToTheGridThatIsShownAndSnapped) {
  const struct {
    const char* what;
    uint32_t flags;
  } cases[] = {
      {"cartesian grid (bits 0 and 19)", 0x1u | 0x80000u},
      {"polar grid (bits 15 and 20)", 0x8000u | 0x100000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The mask clears bits 0, 15, 19 and 20, which show and snap both grids. Each case then
    // switches on one grid with its own snap bit.
    scene_->SetDisplayFlags((kDefaultMapDisplayFlags & ~0x188001u) | c.flags);
    scene_->SetEditingMode(kEditModeRecord, false);
    automation_.writes.clear();
    // This is scene (506.5, 503.5), a point meant to lie off both grids.
    const QPointF pressed = At(13, 7);
    scene_->HandleSceneMouse(1, Qt::LeftButton, pressed);
    scene_->HandleSceneMouse(-1, Qt::LeftButton, pressed);
    Point p;
    ASSERT_FALSE(automation_.writes.empty());
    ASSERT_EQ(automation_.writes.back().data->ReadPoint("p", 0, p), 0);
    EXPECT_EQ(p, ToMapCoordinates(scene_->GetGrid().SnapToGrid(pressed)));
    // Guards the comparison above, which would also hold if snapping returned the point unchanged.
    EXPECT_FALSE(p == Point(13, 7));
  }
}

TEST_F(SceneRecordingTest, TheTimerCountsTheRecordingTime) {
  QSignalSpy durations(scene_.get(), &PanoscapeGraphicsScene::TrajectoryDurationChanged);
  scene_->HandleSceneMouse(1, Qt::LeftButton, At(0, 0));
  // Drops what the press itself reported, so the wait below can end only through a later signal.
  durations.clear();
  ASSERT_TRUE(durations.wait(10000));  // the 100 ms tick reports the elapsed time
  EXPECT_GT(durations.last().at(0).toFloat(), 0.0f);
  EXPECT_EQ(CreatedNodes(), 1u);  // the mouse held still
}

}  // namespace
}  // namespace msgkit
