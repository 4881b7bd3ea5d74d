// TrajectoryEditorWidgetTest.cpp — the trajectory editor's node table from updates in any order, selection, read-only state and keys.
#include "space/TrajectoryEditorWidget.h"

#include "space/SpaceTestApplication.h"
#include "automation/CompleteAutomationUpdateGateway.h"
#include "space/TrajectoryEditorTestSupport.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <limits>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FeedTrajectory;
using msgkit_test::NodePath;
using msgkit_test::ShownEditor;
using msgkit_test::TrajectoryNodeMessage;

// Each test plays the part of the server: it calls the editor's notification methods directly,
// with no network, and then reads back state or counts the signals sent. The usual path is
// FollowTrajectory to choose an id, node data and index entries in some order, then
// NodeUpdatesDone to close the burst. A node counts towards the order and the total duration only
// when it has both a data record and an index entry. Editing state depends on three things
// together: a loaded trajectory object, its permission bits and the gateway's access policy. Each
// test builds its own editor, so no state passes between them.
String S(const std::string& text) { return String(text.c_str()); }

// A bare "I" parses as key 0, while a wrong letter, a lower-case "i" or an empty label gives -1.
// MakeNodeLabel mirrors this by turning -1 into an empty label, so an invalid key never becomes a
// label that parses as a node.
TEST(TrajectoryEditorWidgetTest, NodeLabelsAreIAndANumber) {
  const std::pair<const char*, int32_t> rows[] = {{"I0", 0}, {"I12", 12}, {"I", 0}, {"J3", -1}, {"", -1}, {"i4", -1}};
  for (const auto& [label, key] : rows) {
    SCOPED_TRACE(label);
    EXPECT_EQ(ParseNodeLabel(label), key);
  }
  EXPECT_STREQ(MakeNodeLabel(7).Cstr(), "I7");
  EXPECT_STREQ(MakeNodeLabel(-1).Cstr(), "");
}

TEST(TrajectoryEditorWidgetTest, NodesAndIndexEntriesArriveInAnyOrder) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  std::vector<float> durations;
  QObject::connect(&editor, &TrajectoryEditorWidget::TrajectoryDurationChanged, &editor,
                   [&](float total) { durations.push_back(total); });
  msgkit_test::FollowTrajectory(editor, 5);
  ASSERT_EQ(editor.GetTrajectoryId(), 5);
  const String index = S("default/traj/5");
  // Index first for I2, data first for I0; I9 has data but no index entry.
  editor.IndexEntryInserted(index, 0, S("I2"));
  // Key 0 has data but no index entry yet, so the record has to be kept until line-up with the
  // index is possible.
  editor.NodeDataUpdated(S(NodePath(5, 0)), TrajectoryNodeMessage({1000}));
  editor.NodeDataUpdated(S(NodePath(5, 2)), TrajectoryNodeMessage({2000}));
  // Inserting at position 0 pushes I2 to position 1, which gives the order 0, 2. Positions come
  // from the index, not from the numeric keys.
  editor.IndexEntryInserted(index, 0, S("I0"));
  editor.NodeDataUpdated(S(NodePath(5, 9)), TrajectoryNodeMessage({50000}));
  // Labels that are not node labels, and a removal past the end, change nothing.
  editor.IndexEntryInserted(index, 1, S("X1"));
  editor.IndexEntryInserted(index, 1, S("note"));
  editor.IndexEntryRemoved(index, 7, S("I7"));
  editor.NodeUpdatesDone();
  // The order lists two keys while three records are held, because key 9 is stored but unlisted.
  // The total is 1000 + 2000 = 3000, without the 50000 of key 9.
  EXPECT_EQ(editor.GetNodeOrder(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(editor.GetNumNodeRecords(), 3u);
  EXPECT_FLOAT_EQ(editor.GetTotalDuration(), 3000.0f);
  // A burst that changes nothing emits nothing.
  editor.NodeUpdatesDone();
  // NodeUpdatesDone has run twice by now, yet the signal came once: it reports a changed total,
  // not the end of a burst.
  EXPECT_EQ(durations, (std::vector<float>{3000.0f}));
  // I9's index entry arrives: now it counts.
  editor.IndexEntryInserted(index, 1, S("I9"));
  editor.NodeUpdatesDone();
  // Position 1 lies between the two listed nodes, so key 9 lands before key 2 although its number
  // is higher. The record stored earlier is used without being sent again, and the total becomes
  // 3000 + 50000 = 53000.
  EXPECT_EQ(editor.GetNodeOrder(), (std::vector<int32_t>{0, 9, 2}));
  EXPECT_EQ(durations, (std::vector<float>{3000.0f, 53000.0f}));
  editor.IndexEntryRemoved(index, 0, S("I0"));
  editor.NodeUpdatesDone();
  EXPECT_EQ(editor.GetNodeOrder(), (std::vector<int32_t>{9, 2}));
  // Clearing the index alone empties the order and brings the total to 0, with no removal of the
  // node data.
  editor.IndexCleared(index);
  editor.NodeUpdatesDone();
  EXPECT_TRUE(editor.GetNodeOrder().empty());
  EXPECT_EQ(durations.back(), 0.0f);
}

TEST(TrajectoryEditorWidgetTest, ReplacedNodesKeepSelectionWhileListed) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  FeedTrajectory(editor, 5, {{1000}, {1000}, {0}});
  editor.SelectAllNodes(true);
  // New data for a key that is listed and selected takes over the selection, so a value changed on
  // the server does not disturb what the user has selected. Nodes are fetched again through
  // GetNode after each update, as an earlier pointer may no longer be the current node.
  editor.NodeDataUpdated(S(NodePath(5, 1)), TrajectoryNodeMessage({1500}));
  ASSERT_NE(editor.GetNode(1), nullptr);
  EXPECT_TRUE(editor.GetNode(1)->IsSelected());
  EXPECT_FLOAT_EQ(editor.GetNode(1)->GetDuration(), 1500.0f);
  // Removed and added again: a new node, unselected.
  editor.NodeDataUpdated(S(NodePath(5, 2)), MessageRef());
  EXPECT_EQ(editor.GetNode(2), nullptr);
  editor.NodeDataUpdated(S(NodePath(5, 2)), TrajectoryNodeMessage({0}));
  EXPECT_FALSE(editor.GetNode(2)->IsSelected());
  // Data for a key not in the order starts unselected even after a selection.
  editor.NodeDataUpdated(S(NodePath(5, 8)), TrajectoryNodeMessage({10}));
  editor.NodeDataUpdated(S(NodePath(5, 8)), TrajectoryNodeMessage({20}));
  EXPECT_FALSE(editor.GetNode(8)->IsSelected());
}

TEST(TrajectoryEditorWidgetTest, AnotherTrajectoryDropsEverything) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  FeedTrajectory(editor, 5, {{1000}, {0}});
  editor.SetDisplayRange(0, 4000, false);
  editor.SetViewModeInt(2);
  // Only the id changes here and nothing is fed for trajectory 6, so whatever remains afterwards
  // would be left over from trajectory 5.
  msgkit_test::FollowTrajectory(editor, 6);
  EXPECT_EQ(editor.GetTrajectoryId(), 6);
  EXPECT_EQ(editor.GetNumNodeRecords(), 0u);
  EXPECT_TRUE(editor.GetNodeOrder().empty());
  EXPECT_FLOAT_EQ(editor.GetTotalDuration(), 0.0f);
  EXPECT_FALSE(editor.IsTrajectoryLoaded());
  // Range and modes stay.
  EXPECT_FLOAT_EQ(editor.GetViewEnd(), 4000.0f);
  EXPECT_EQ(editor.GetViewMode(), 2);
  // A player value that is no int32 means no trajectory.
  editor.ControlPointValueUpdated(editor.GetSubscribedAddress(), ControlPointValue(1.0f));
  EXPECT_EQ(editor.GetTrajectoryId(), -1);
}

TEST(TrajectoryEditorWidgetTest, EditableOnlyWithTheEditBitAndAFlipDeselects) {
  struct Row {
    const char* name;
    int32_t permissionBits;
    bool readOnly;
  };
  // The edit bit has the value 2. In -1 every bit is set, including that one, while 0x5 is binary
  // 101 and lacks it.
  const Row rows[] = {{"UnsetPermissionsAllowEverything", -1, false},
                      {"EditBitAlone", 2, false},
                      {"WithoutTheEditBit", 0x5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown;
    FeedTrajectory(shown.editor, 5, {{1000}, {0}}, row.permissionBits);
    EXPECT_EQ(shown.editor.IsReadOnly(), row.readOnly);
  }
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  FeedTrajectory(editor, 5, {{1000}, {0}});
  editor.SelectAllNodes(true);
  std::vector<uint32_t> emitted;
  QObject::connect(&editor, &TrajectoryEditorWidget::NodeSelectionChanged, &editor,
                   [&](const TrajectoryNodeTable& table) { emitted.push_back(table.GetNumItems()); });
  // The trajectory object arrives alone, with no NodeUpdatesDone after it, so the switch to
  // read-only and the deselection must happen at once. Listeners get one signal with an empty
  // table, not one for each node.
  editor.NodeDataUpdated(S("default/traj/5"), msgkit_test::TrajectoryMessage(0));
  EXPECT_TRUE(editor.IsReadOnly());
  EXPECT_EQ(editor.CountSelectedNodes(), 0u);
  EXPECT_EQ(emitted, (std::vector<uint32_t>{0}));
  // A removed trajectory object is not loaded: read-only.
  editor.NodeDataUpdated(S("default/traj/5"), msgkit_test::TrajectoryMessage(-1));
  ASSERT_FALSE(editor.IsReadOnly());
  editor.NodeDataUpdated(S("default/traj/5"), MessageRef());
  EXPECT_FALSE(editor.IsTrajectoryLoaded());
  EXPECT_TRUE(editor.IsReadOnly());
}

// Grants everything but "Edit Trajectories" (31) on trajectory 5.
class NoEditsOnFive : public IAccessPolicyProvider {
 public:
  // The refusal needs action 31 and an address whose first two components are 5 and 0. A null
  // address, another action or another trajectory is permitted.
  [[nodiscard]] bool IsActionPermitted(int32_t action, const ControlPointAddress* address) const override {
    return !(action == 31 && address != nullptr && address->GetComponent(0) == 5 && address->GetComponent(1) == 0);
  }
};

TEST(TrajectoryEditorWidgetTest, EditingNeedsTheEditTrajectoriesPrivilege) {
  NoEditsOnFive policies;
  gwtest::RecordingTransmitter wire;
  CompleteAutomationUpdateGateway automation(&policies, false, true, &wire, 1);
  ShownEditor shown;
  // A separate editor is needed because the one inside ShownEditor sits on a gateway without a
  // policy provider. From the fixture only the value chain is used.
  TrajectoryEditorWidget editor(&automation, &shown.chain, nullptr, nullptr);
  editor.show();
  FeedTrajectory(editor, 5, {{1000}, {0}});
  EXPECT_TRUE(editor.IsTrajectoryLoaded());
  // The object is loaded and its permission bits default to -1, so the policy is the only thing
  // left that can make the editor read-only.
  EXPECT_TRUE(editor.IsReadOnly());
  // The same editor then moves to trajectory 6, which shows that the privilege is looked up again
  // for the new id.
  FeedTrajectory(editor, 6, {{1000}, {0}});
  EXPECT_FALSE(editor.IsReadOnly());
}

TEST(TrajectoryEditorWidgetTest, OutlivesItsAutomationGateway) {
  // The window may take its gateway chain down before its pages: the editor must not
  // unsubscribe through the gone gateway when it is destroyed later (ASan catches it).
  ShownEditor shown;
  gwtest::RecordingTransmitter wire;
  auto automation = std::make_unique<CompleteAutomationUpdateGateway>(nullptr, false, true, &wire, 1);
  auto editor = std::make_unique<TrajectoryEditorWidget>(automation.get(), &shown.chain, nullptr, nullptr);
  editor->show();
  FeedTrajectory(*editor, 5, {{1000}, {0}});
  // Both objects are held by unique_ptr to force this order. As plain locals the editor would be
  // destroyed first, being declared last, and the case would not arise. There is nothing to
  // assert: the test passes if the destructor leaves the gateway alone.
  automation.reset();
  editor.reset();
}

TEST(TrajectoryEditorWidgetTest, MapSelectionSelectsWithoutEchoing) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  FeedTrajectory(editor, 5, {{1000}, {1000}, {0}});
  int emitted = 0;
  QObject::connect(&editor, &TrajectoryEditorWidget::NodeSelectionChanged, &editor,
                   [&](const TrajectoryNodeTable&) { ++emitted; });
  TrajectoryNodeTable fromMap;
  // Only the keys of the table matter for the selection, so the node pointers can be null.
  ASSERT_EQ(fromMap.PutValue(1, nullptr), 0);
  ASSERT_EQ(fromMap.PutValue(2, nullptr), 0);
  editor.SetSelectedNodes(fromMap);
  EXPECT_FALSE(editor.GetNode(0)->IsSelected());
  EXPECT_TRUE(editor.GetNode(1)->IsSelected());
  EXPECT_TRUE(editor.GetNode(2)->IsSelected());
  // Sending the signal here would hand the map its own selection back and could start a loop
  // between the two views.
  EXPECT_EQ(emitted, 0);
  // A selection made in the editor does signal, and just once, although three nodes change state.
  editor.SelectOnlyNode(0);
  EXPECT_EQ(editor.CountSelectedNodes(), 1u);
  EXPECT_EQ(emitted, 1);
}

TEST(TrajectoryEditorWidgetTest, NonFiniteNodeDataIsHeldAtTheRangeEdge) {
  ShownEditor shown(400, 213);
  TrajectoryEditorWidget& editor = shown.editor;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fields are duration, level, pan and divergence. NaN goes to the lower edge of a range and
  // an infinity to the edge on its side: level NaN becomes -90 and +inf becomes 10, while pan NaN
  // becomes -1 and +inf becomes 1. The durations then add up to 0 + 1000 + 0, so one bad value
  // cannot spoil the total.
  FeedTrajectory(editor, 5, {{nan, nan, inf, -inf}, {1000, inf, nan, nan}, {0}});
  const TrajectoryEditorNodeItem* first = editor.GetNode(0);
  const TrajectoryEditorNodeItem* second = editor.GetNode(1);
  EXPECT_FLOAT_EQ(first->GetDuration(), 0.0f);
  EXPECT_FLOAT_EQ(first->GetLevel(), -90.0f);
  EXPECT_FLOAT_EQ(first->GetPan(), 1.0f);
  EXPECT_FLOAT_EQ(first->GetDivergence(), 0.0f);
  EXPECT_FLOAT_EQ(second->GetLevel(), 10.0f);
  EXPECT_FLOAT_EQ(second->GetPan(), -1.0f);
  EXPECT_FLOAT_EQ(editor.GetTotalDuration(), 1000.0f);
  // Drawn at the top row of the pan view, in the stored curve's colour.
  editor.SetViewModeInt(1);
  EXPECT_EQ(editor.ValueToY(first->GetPan()), 12);
  const QImage image = editor.grab().toImage();
  EXPECT_EQ(QColor(image.pixel(1, 12)), editor.palette().color(QPalette::Active, QPalette::Text));
}

TEST(TrajectoryEditorWidgetTest, NearestNodeIsFoundWithinSixPixels) {
  ShownEditor shown(400, 213);
  TrajectoryEditorWidget& editor = shown.editor;
  editor.SetViewModeInt(1);
  // Columns 0, 40, 40 (a node of no duration before it) and 80; rows 112, 62, 62, 212.
  // The negative duration counts as 0, so the last node does not move back.
  FeedTrajectory(editor, 5, {{1000, 0, 0}, {0, 0, 0.5f}, {1000, 0, 0.5f}, {-500, 0, -1}});
  struct Row {
    const char* name;
    QPoint point;
    int32_t key;
  };
  // The limit of 6 is exclusive: 5 columns away still hits and 6 misses. Nodes 1 and 2 share the
  // point 40, 62, and the lower position in the order wins.
  const Row rows[] = {
      {"TieGoesToTheEarlierNode", {40, 62}, 1},  {"NearOnBothAxes", {41, 64}, 1},
      {"SevenRowsAwayIsTooFar", {40, 69}, -1},   {"FiveColumnsAway", {45, 62}, 1},
      {"SixColumnsAwayIsTooFar", {46, 62}, -1},  {"FirstNode", {0, 112}, 0},
      {"LastNodeAtItsStart", {80, 210}, 3},      {"BetweenNodes", {60, 112}, -1},
      {"LeftOfEverything", {-30, 112}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(editor.FindNearestNode(row.point, 6), row.key);
  }
  EXPECT_FLOAT_EQ(editor.GetTotalDuration(), 2000.0f);
}

TEST(TrajectoryEditorWidgetTest, KeysDriveTheTransport) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  int toggles = 0, stops = 0;
  QObject::connect(&editor, &TrajectoryEditorWidget::TogglePlayPause, &editor, [&] { ++toggles; });
  QObject::connect(&editor, &TrajectoryEditorWidget::StopTrajectoryPlayback, &editor, [&] { ++stops; });
  // Space toggles playback, Return and the keypad's Enter both stop it, and Left must reach
  // neither signal, hence one toggle and two stops.
  QTest::keyClick(&editor, Qt::Key_Space);
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClick(&editor, Qt::Key_Enter);
  QTest::keyClick(&editor, Qt::Key_Left);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(stops, 2);
  EXPECT_EQ(TrajectoryEditorWidget::GetViewModeName(2, true), QStringLiteral("Divergences"));
  EXPECT_EQ(TrajectoryEditorWidget::GetViewModeName(0, false), QStringLiteral("Level"));
  EXPECT_EQ(TrajectoryEditorWidget::GetViewModeName(3, true), QStringLiteral("???"));
  EXPECT_EQ(TrajectoryEditorWidget::GetEditModeName(1), QStringLiteral("Drag to Adjust Timing"));
  EXPECT_EQ(TrajectoryEditorWidget::GetEditModeName(-1), QStringLiteral("???"));
}

}  // namespace
}  // namespace msgkit
