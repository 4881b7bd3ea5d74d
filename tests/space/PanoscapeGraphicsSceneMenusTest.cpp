// PanoscapeGraphicsSceneMenusTest.cpp — the trajectory node menu on a shown view: entries, targets, answers that look their node up again, the duration dialog and splitting.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvTrajectoryNode.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/MapGeometry.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// These numbers must equal the ids the menu gives its entries, because the tests pass them in as
// if the user had chosen one. The split entry is the one labelled "Insert TrajectoryNode".
constexpr int kDeleteId = 100000;
constexpr int kDurationId = 100002;
constexpr int kSplitId = 100004;

class SceneMenusTest : public msgkit_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    // Menus and dialogs are found further down as children of this view, so it has to exist and be
    // shown before a test opens one.
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    view_->resize(600, 600);
    view_->show();
    LoadMapAndTrajectory();
    // Nodes 1..4 of 100, 200, 300 and 400 ms.
    scene_->NodeUpdatesBegin();
    // Each node needs its data and an index entry, which gives its place in playing order: I1 at
    // index 0 up to I4 at index 3. Positions are (100, 0) to (400, 0).
    for (int32_t id = 1; id <= 4; ++id) {
      const std::string name = "I" + std::to_string(id);
      scene_->NodeDataUpdated(String(("default/traj/5/" + name).c_str()),
                              msgkit_test::TrajectoryNodeArchive(float(100 * id), 0.0f, float(100 * id)));
      scene_->IndexEntryInserted(String("default/traj/5"), id - 1, String(name.c_str()));
    }
    scene_->NodeUpdatesDone();
    ClearWrites();
  }
  // The view goes before the scene it was given. One test also calls this between its cases,
  // paired with SetUp.
  void TearDown() override { view_.reset(); }
  void ClearWrites() {
    automation_.Clear();
    automation_.writes.clear();
  }
  void Select(const std::vector<int32_t>& ids) {
    (void)scene_->SelectItems(scene_->items(), false, false);
    for (int32_t id : ids) scene_->FindTrajectoryNode(id)->setSelected(true);
  }
  // The entries of the menu that is open now, as "id text" or "id text (disabled)", and closes it.
  std::vector<std::string> OpenMenuEntries() {
    std::vector<std::string> out;
    const QList<OrvPopupMenu*> menus = view_->findChildren<OrvPopupMenu*>();
    EXPECT_EQ(menus.size(), 1);
    if (menus.isEmpty()) return out;
    for (QAction* action : menus.first()->actions()) {
      if (action->isSeparator()) {
        out.push_back("-");
        continue;
      }
      out.push_back(std::to_string(menus.first()->GetIdForAction(action)) + " " + action->text().toStdString() +
                    (action->isEnabled() ? "" : " (disabled)"));
    }
    delete menus.first();
    return out;
  }
  // Gives null for no dialog and also for more than one, so a test has to delete its dialog before
  // opening another.
  OrvInputDialog* OpenDialog() {
    const QList<OrvInputDialog*> dialogs = view_->findChildren<OrvInputDialog*>();
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
  }
  // Parses each write as a whole node, so it suits edits that store nodes; a removal carries no
  // data to dereference.
  std::vector<float> WrittenDurations() const {
    std::vector<float> out;
    for (const auto& w : automation_.writes) {
      OrvTrajectoryNode node;
      EXPECT_EQ(node.SetFromMessage(*w.data), 0);
      out.push_back(node.GetDuration());
    }
    return out;
  }

  std::unique_ptr<PanoscapeGraphicsView> view_;
};

TEST_F(SceneMenusTest, MenuEntriesFollowTheClickedNodeAndItsSelection) {
  // Durations add up over the targets, while the offset belongs to the clicked node. With 1 to 3
  // selected and 2 clicked that is 100 + 200 + 300 = 600 and 100. Clicking the unselected node 4
  // ignores the selection: its own 400, and 600 before it.
  const struct {
    const char* what;
    std::vector<int32_t> selected;
    int32_t clicked;
    std::vector<std::string> entries;
  } cases[] = {
      {"the first node alone: no offset",
       {},
       1,
       {"100002 Modify Duration (100.0ms)", "100003 Modify Offset (0.0ms) (disabled)", "100004 Insert TrajectoryNode",
        "100001 Rename TrajectoryNode", "-", "100000 Delete TrajectoryNode"}},
      {"three selected nodes",
       {1, 2, 3},
       2,
       {"100002 Modify Duration (600.0ms)", "100003 Modify Offset (100.0ms)", "100004 Insert TrajectoryNodes",
        "100001 Rename TrajectoryNode", "-", "100000 Delete TrajectoryNodes"}},
      {"an unselected node while others are selected",
       {1, 2, 3},
       4,
       {"100002 Modify Duration (400.0ms)", "100003 Modify Offset (600.0ms)", "100004 Insert TrajectoryNode",
        "100001 Rename TrajectoryNode", "-", "100000 Delete TrajectoryNode"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    scene_->ShowContextMenu(ToSceneCoordinates(scene_->FindTrajectoryNode(c.clicked)->GetPosition()));
    EXPECT_EQ(OpenMenuEntries(), c.entries);
  }
}

TEST_F(SceneMenusTest, AnswersLookTheirNodeUpAgainAndCheckEditability) {
  // The menu does not block, so the database may change between opening and answering. The lambdas
  // reach the fixture through this and therefore act on the scene that SetUp has just rebuilt.
  const struct {
    const char* what;
    int id;
    std::function<void()> inBetween;
    size_t writes;
  } cases[] = {
      {"a chosen delete", kDeleteId, [] {}, 1},
      {"a menu closed without a choice", -1, [] {}, 0},
      {"the node removed meanwhile", kDeleteId, [&] { Burst({{"default/traj/5/I2", MessageRef()}}); }, 0},
      {"the trajectory locked meanwhile", kDeleteId,
       [&] { Burst({{"default/traj/5", msgkit_test::OwnerArchive<OrvTrajectory>(false)}}); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();  // a fresh scene for each case
    c.inBetween();
    // Comes after the change in between, so that just the answer's own writes are counted.
    ClearWrites();
    scene_->TrajectoryNodeContextMenuItemChosen(2, 2, c.id);
    EXPECT_EQ(automation_.writes.size(), c.writes);
  }
}

TEST_F(SceneMenusTest, DurationDialogScalesTheTargetsToTheTypedTotal) {
  // The targets last 100 + 200 + 300 = 600 ms, and each is multiplied by typed / 600: 300 halves
  // them to 50, 100 and 150. Text that gives no finite number counts as 0, so "1e999" is not cut
  // to a maximum.
  const struct {
    const char* typed;
    int accepted;
    std::vector<float> durations;  // empty: nothing written
  } cases[] = {
      {"2000ms", 1, {333.3333f, 666.6667f, 1000.0f}},
      {"  300", 1, {50.0f, 100.0f, 150.0f}},
      {"-50", 1, {0.0f, 0.0f, 0.0f}},
      {"1e999", 1, {0.0f, 0.0f, 0.0f}},
      {"nan", 1, {0.0f, 0.0f, 0.0f}},
      {"2000ms", 0, {}},  // cancelled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Select({1, 2, 3});
    ClearWrites();
    scene_->TrajectoryNodeContextMenuItemChosen(2, 1, kDurationId);
    OrvInputDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Stays 600 for every case, since the written durations are not fed back into the scene.
    EXPECT_EQ(edit->text().toStdString(), "600ms");
    edit->setText(QString::fromUtf8(c.typed));
    dialog->done(c.accepted);
    delete dialog;
    const std::vector<float> written = WrittenDurations();
    ASSERT_EQ(written.size(), c.durations.size());
    // The tolerance covers thirds such as 333.3333, which are rounded in the table.
    for (size_t i = 0; i < written.size(); ++i) EXPECT_NEAR(written[i], c.durations[i], 0.01f);
  }
}

TEST_F(SceneMenusTest, OffsetDialogScalesTheNodesBeforeTheClickedOne) {
  // Nothing is selected and node 3 is clicked. Its offset is 100 + 200 = 300, so typing 600
  // doubles the durations of I1 and I2 and leaves I3 and I4 alone.
  scene_->TrajectoryNodeContextMenuItemChosen(2, 3, 100003);
  OrvInputDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  auto* edit = dialog->findChild<QLineEdit*>();
  EXPECT_EQ(edit->text().toStdString(), "300ms");
  edit->setText(QStringLiteral("600"));
  dialog->done(1);
  delete dialog;
  EXPECT_EQ(WrittenDurations(), (std::vector<float>{200.0f, 400.0f}));
  EXPECT_EQ(automation_.writes[0].path, "default/traj/5/I1");
}

TEST_F(SceneMenusTest, DoubleClickOnANodeOpensItsDurationDialog) {
  QWidget* viewport = view_->viewport();
  // mapFromScene gives viewport coordinates, which is why the event is sent to the viewport and
  // not to the view itself.
  const QPoint at = view_->mapFromScene(ToSceneCoordinates(scene_->FindTrajectoryNode(3)->GetPosition()));
  QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
  OrvInputDialog* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // With no selection the clicked node is the sole target, so its own 300 ms is shown.
  EXPECT_EQ(dialog->findChild<QLineEdit*>()->text().toStdString(), "300ms");
  delete dialog;
}

// A segment runs from a node to the next one and lasts as long as its first node's duration. Node
// 3 drops from 300 to 150 ms, and a new node with the other 150 ms goes halfway between x 300 and
// 400, so the total time is unchanged.
TEST_F(SceneMenusTest, SplitHalvesEachSegmentButNeverTheLastNode) {
  Select({3, 4});
  scene_->TrajectoryNodeContextMenuItemChosen(2, 3, kSplitId);
  // The batch must open before the writes, so that both halves belong to one titled step.
  EXPECT_EQ(automation_.calls.front(), "BeginBatch Split Trajectory Segments");
  ASSERT_EQ(automation_.writes.size(), 2u);  // node 4 ends the trajectory: untouched
  EXPECT_EQ(automation_.writes[0].path, "default/traj/5/I3");
  OrvTrajectoryNode halved;
  ASSERT_EQ(halved.SetFromMessage(*automation_.writes[0].data), 0);
  EXPECT_FLOAT_EQ(halved.GetDuration(), 150.0f);
  EXPECT_EQ(halved.GetPosition(), Point(300, 0));
  // The new half goes before node 4, at the midpoint.
  EXPECT_EQ(automation_.writes[1].position, "I4");
  OrvTrajectoryNode inserted;
  ASSERT_EQ(inserted.SetFromMessage(*automation_.writes[1].data), 0);
  EXPECT_FLOAT_EQ(inserted.GetDuration(), 150.0f);
  EXPECT_EQ(inserted.GetPosition(), Point(350, 0));
  // The last node alone: nothing.
  Select({});
  ClearWrites();
  scene_->TrajectoryNodeContextMenuItemChosen(2, 4, kSplitId);
  EXPECT_TRUE(automation_.writes.empty());
  // With no segment to split, not even an empty batch may be opened.
  EXPECT_TRUE(automation_.calls.empty());
}

}  // namespace
}  // namespace msgkit
