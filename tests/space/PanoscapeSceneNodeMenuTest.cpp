// PanoscapeSceneNodeMenuTest.cpp — the speaker node menu on a shown view: entries for one and several targets, type changes, links, trims, outputs, and answers that arrive late.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::LinkArchive;
using msgkit_test::NodeArchive;
using msgkit_test::TrisetArchive;

// Drives the speaker node menu by choosing entries through their ids and comparing what the scene
// then writes. Tests load their nodes with Burst, set the selection, clear the recording and call
// SpaceNodeContextMenuItemChosen, which either writes at once or first opens a dialog or a number
// menu as a child of the view. The helpers turn menus, writes and batch titles into strings, so
// that a whole result is compared in one step and in order. Tests whose rows would disturb one
// another rebuild the scene by calling TearDown and SetUp themselves.
constexpr int kLinkId = 100005;
// These ids have to match the numbers in the expected menu text below. The node types 1 to 4 serve
// as menu ids themselves.
constexpr int kTrimId = 100007;
constexpr int kOutputId = 100001;

// The map starts without nodes of this fixture's making, so each test loads the nodes it needs.
class NodeMenuTest : public msgkit_test::SceneFixture {
 protected:
  // Also called by hand from table tests that need a fresh scene for each row, so it must be able
  // to run again after TearDown.
  void SetUp() override {
    SceneFixture::SetUp();
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    view_->resize(600, 600);
    view_->show();
    LoadMapAndTrajectory();
    ClearWrites();
  }
  // The view holds the scene's raw pointer and must be gone before SetUp runs again or the scene
  // is destroyed.
  void TearDown() override { view_.reset(); }
  void ClearWrites() {
    automation_.Clear();
    automation_.writes.clear();
  }
  // The old selection is cleared first, so an empty list leaves nothing selected. The ids must
  // belong to loaded nodes, because the result of FindNode is used without a check.
  void Select(const std::vector<int32_t>& ids) {
    (void)scene_->SelectItems(scene_->items(), false, false);
    for (int32_t id : ids) scene_->FindNode(id)->setSelected(true);
  }
  // The id has to be asked of the menu that holds the action, so a submenu's entries are passed
  // with the submenu. The title of a submenu has no id of its own and shows as -1.
  static std::string Entry(const OrvPopupMenu& menu, QAction* action) {
    if (action->isSeparator()) return "-";
    return std::to_string(menu.GetIdForAction(action)) + " " + action->text().toStdString() +
           (action->isEnabled() ? "" : " (disabled)") + (action->isChecked() ? " (checked)" : "");
  }
  // The open menu's entries (a submenu's entries follow its title, indented), then closes it.
  std::vector<std::string> OpenMenuEntries() {
    std::vector<std::string> out;
    OrvPopupMenu* menu = nullptr;
    // The search stays with direct children because submenus are of the same class and would
    // otherwise be taken for the menu itself.
    for (OrvPopupMenu* m : view_->findChildren<OrvPopupMenu*>(Qt::FindDirectChildrenOnly)) menu = m;
    EXPECT_NE(menu, nullptr);
    if (menu == nullptr) return out;
    for (QAction* action : menu->actions()) {
      out.push_back(Entry(*menu, action));
      // The cast gives null for an entry without a submenu, so plain entries add just their own
      // line.
      if (auto* sub = qobject_cast<OrvPopupMenu*>(action->menu())) {
        for (QAction* a : sub->actions()) out.push_back("  " + Entry(*sub, a));
      }
    }
    delete menu;
    return out;
  }
  // Gives one line per write in the order written: the path, then "remove" for null data, or the
  // fields that matter for the stored type. A node reads "default/maps/3/nodes/4 type 3 out 2",
  // and data of another type leaves the bare path.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& w : automation_.writes) {
      std::string text = w.path;
      if (!w.data) {
        text += " remove";
      } else if (w.data->what == kOrvSpaceNodeTypeCode) {
        OrvSpaceNode node;
        EXPECT_EQ(node.SetFromMessage(*w.data), 0);
        text += " type " + std::to_string(node.GetType()) + " out " + std::to_string(node.GetOutput());
      } else if (w.data->what == kOrvSpaceLinkTypeCode) {
        OrvSpaceLink link;
        EXPECT_EQ(link.SetFromMessage(*w.data), 0);
        text += " link typ " + std::to_string(link.GetType()) + " to " + std::to_string(link.GetTarget());
      }
      out.push_back(text);
    }
    return out;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const std::string& call : automation_.calls) {
      // One title in the result means that the action put its writes into a single batch.
      if (call.rfind("BeginBatch", 0) == 0) out.push_back(call.substr(11));
    }
    return out;
  }
  // Null stands for no dialog and also for more than one, so a caller that needs exactly one
  // asserts on the pointer.
  OrvInputDialog* OpenDialog() {
    const QList<OrvInputDialog*> dialogs = view_->findChildren<OrvInputDialog*>();
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
  }

  std::unique_ptr<PanoscapeGraphicsView> view_;
};

TEST_F(NodeMenuTest, EntriesFollowTheClickedNodeAndItsSelection) {
  // Speaker nodes 1..4 with outputs, triset 10 of nodes 1..3.
  Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500, 1, 0)},
         {"default/maps/3/nodes/2", NodeArchive(-300, -500, 1, 1)},
         {"default/maps/3/nodes/3", NodeArchive(-400, -300, 1, 2)},
         {"default/maps/3/nodes/4", NodeArchive(300, 300, 1, 3)},
         {"default/maps/3/sets/10", TrisetArchive(1, 2, 3)}});
  // Written as UTF-8 bytes because toStdString() returns UTF-8 and the entries are compared byte
  // for byte.
  const std::string ellipsis = "\xE2\x80\xA6";
  // Three parts of the menu vary between the cases: the title of the type submenu, whether the two
  // triset entries are enabled, and the delete text. Speaker is checked since the clicked nodes
  // have type 1, and the link entries stay disabled with no Virtual or Derived node on the map.
  const auto menu = [&](const char* typeTitle, bool triset, const char* deleteText) {
    return std::vector<std::string>{std::string("-1 ") + typeTitle,
                                    "  1 Speaker (checked)",
                                    "  2 Virtual",
                                    "  3 Derived",
                                    "  4 Silent",
                                    "100001 Set Output" + ellipsis,
                                    "100007 Set Node Trim",
                                    "100002 Rename Node",
                                    "-",
                                    std::string("100003 Add Triset") + (triset ? "" : " (disabled)"),
                                    "-",
                                    std::string("100004 Delete Triset") + (triset ? "" : " (disabled)"),
                                    "-",
                                    "100005 Link Virtual/Derived Nodes (disabled)",
                                    "100006 Unlink Virtual/Derived Nodes (disabled)",
                                    "-",
                                    std::string("100000 ") + deleteText};
  };
  // A click outside the selection targets the clicked node alone, so the third row expects the
  // same menu as the first although three nodes are selected.
  const struct {
    const char* what;
    std::vector<int32_t> selected;
    int32_t clicked;
    std::vector<std::string> entries;
  } cases[] = {
      {"one node", {}, 4, menu("Set Node Type", false, "Delete Node")},
      {"three selected nodes of a triset", {1, 2, 3}, 2, menu("Set Nodes Types", true, "Delete Nodes")},
      {"an unselected node while three are selected", {1, 2, 3}, 4, menu("Set Node Type", false, "Delete Node")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    // The menu is opened by position and not by id, so the scene has to find the node under that
    // point itself.
    scene_->ShowContextMenu(ToSceneCoordinates(scene_->FindNode(c.clicked)->GetPosition()));
    EXPECT_EQ(OpenMenuEntries(), c.entries);
  }
}

TEST_F(NodeMenuTest, TypeChangesGiveFreeOutputsAndDropLinksAndTrisets) {
  // The expected outputs follow from the nodes loaded in the loop. Outputs 2, 3, 4 and 6 are in
  // use, so nodes 1 and 2 get 0 and 1, and the second must not be given the one just handed to the
  // first. Node 3 keeps 6. When node 4 becomes Derived it keeps output 2, but the link from 5 and
  // the triset that contains it are removed.
  const struct {
    const char* what;
    std::vector<int32_t> selected;
    int32_t clicked;
    int type;
    std::vector<std::string> writes;
  } cases[] = {
      {"Silent to Speaker: free outputs 0 and 1, a kept output stays",
       {1, 2, 3},
       1,
       1,
       {"default/maps/3/nodes/1 type 1 out 0", "default/maps/3/nodes/2 type 1 out 1",
        "default/maps/3/nodes/3 type 1 out 6"}},
      {"Virtual to Speaker drops its links", {}, 5, 1,
       {"default/maps/3/nodes/5 type 1 out 0", "default/maps/3/nodes/5/0 remove"}},
      {"Speaker to Derived drops links to it and its trisets", {}, 4, 3,
       {"default/maps/3/nodes/4 type 3 out 2", "default/maps/3/nodes/5/0 remove", "default/maps/3/sets/10 remove"}},
      {"the same type writes nothing", {}, 4, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a new scene, because its free outputs, links and trisets must be those
    // described below.
    TearDown();
    SetUp();
    // Silent 1, 2 without output and 3 with output 6; Speaker 4 on output 2; Virtual 5
    // linked to 4; triset 10 of 4, 6 and 7.
    Burst({{"default/maps/3/nodes/1", NodeArchive(-500, 0, 4, -1)},
           {"default/maps/3/nodes/2", NodeArchive(-400, 0, 4, -1)},
           {"default/maps/3/nodes/3", NodeArchive(-300, 0, 4, 6)},
           {"default/maps/3/nodes/4", NodeArchive(0, 0, 1, 2)},
           {"default/maps/3/nodes/5", NodeArchive(100, 0, 2, -1)},
           {"default/maps/3/nodes/6", NodeArchive(0, 200, 1, 3)},
           {"default/maps/3/nodes/7", NodeArchive(200, 200, 1, 4)},
           {"default/maps/3/nodes/5/0", LinkArchive(4)},
           {"default/maps/3/sets/10", TrisetArchive(4, 6, 7)}});
    // Selecting comes after Burst since the nodes must exist, and the recording is cleared last so
    // that it holds the type change alone.
    Select(c.selected);
    ClearWrites();
    scene_->SpaceNodeContextMenuItemChosen(1, c.clicked, c.type);
    // The batch is opened even in the row where the type stays the same and nothing is written.
    EXPECT_EQ(Titles(), std::vector<std::string>{"Set Node Type"});
    EXPECT_EQ(Writes(), c.writes);
  }
}

TEST_F(NodeMenuTest, LinkingStoresOneLinkPerUnjoinedPair) {
  // Speakers 1 and 2, Derived 3 already linked to 1, Virtual 4, Silent 5.
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 0)},
         {"default/maps/3/nodes/2", NodeArchive(100, 0, 1, 1)},
         {"default/maps/3/nodes/3", NodeArchive(200, 0, 3, 2)},
         {"default/maps/3/nodes/4", NodeArchive(300, 0, 2, -1)},
         {"default/maps/3/nodes/5", NodeArchive(400, 0, 4, -1)},
         {"default/maps/3/nodes/3/0", LinkArchive(1)}});
  Select({1, 2, 3, 4, 5});
  scene_->SpaceNodeContextMenuItemChosen(1, 1, kLinkId);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Link Nodes"});
  // Virtual 4 is joined to both Speakers with link type 0. Derived 3 gets a type 1 link to Speaker
  // 2 only, as it already has one to Speaker 1. No link joins 3 and 4, and Silent 5 takes no part.
  // The paths end in a slash because the links are new and have no index yet.
  EXPECT_EQ(Writes(), (std::vector<std::string>{"default/maps/3/nodes/4/ link typ 0 to 2",
                                                "default/maps/3/nodes/4/ link typ 0 to 1",
                                                "default/maps/3/nodes/3/ link typ 1 to 2"}));
}

TEST_F(NodeMenuTest, TrimDialogReadsAttenuationsAndStaysInRange) {
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 0)}});
  // A number without a sign is an attenuation, so "3" stores -3 and a boost needs its plus. The
  // stored trim stays between -90 and 10, which turns "-120" into -90 and "+30" into 10. A leading
  // blank and a trailing unit are accepted, as in " 6dB".
  const struct {
    const char* typed;
    int accepted;
    float stored;  // NaN: nothing written
  } cases[] = {
      {"3", 1, -3.0f},    {"+3", 1, 3.0f}, {"+30", 1, 10.0f}, {"-120", 1, -90.0f}, {" 6dB", 1, -6.0f},
      {"1e999", 1, NAN},  // reads as 0, the trim the node has
      {"nan", 1, NAN},    {"0", 1, NAN},   {"3", 0, NAN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ClearWrites();
    scene_->SpaceNodeContextMenuItemChosen(1, 1, kTrimId);
    OrvInputDialog* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>();
    // The text is the same in each row because the recorded writes do not come back to the scene,
    // so the node keeps its trim of 0.
    EXPECT_EQ(edit->text().toStdString(), "0.0dB");
    edit->setText(QString::fromUtf8(c.typed));
    dialog->done(c.accepted);
    delete dialog;
    // NaN is unequal to everything, itself included, so the marker has to be tested with isnan.
    if (std::isnan(c.stored)) {
      EXPECT_TRUE(automation_.writes.empty());  // equal to the trim it has, or cancelled
      continue;
    }
    ASSERT_EQ(automation_.writes.size(), 1u);
    OrvSpaceNode node;
    ASSERT_EQ(node.SetFromMessage(*automation_.writes[0].data), 0);
    EXPECT_FLOAT_EQ(node.GetAttenuation(), c.stored);
  }
}

TEST_F(NodeMenuTest, OutputMenuOffersTheValidOutputsAndStoresTheChoice) {
  host_.outputs = {4, 2, 9};
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 2)}, {"default/maps/3/nodes/2", NodeArchive(50, 0, 1, 9)}});
  Select({1, 2});
  scene_->SpaceNodeContextMenuItemChosen(1, 1, kOutputId);
  const QList<OrvNumericMenu*> menus = view_->findChildren<OrvNumericMenu*>();
  ASSERT_EQ(menus.size(), 1);
  // The menu counts positions in the list of valid outputs, here 0 to 2 for three outputs, and not
  // the output numbers themselves.
  EXPECT_EQ(menus.first()->First(), 0);
  EXPECT_EQ(menus.first()->Last(), 2);
  // Emitting the signal takes the place of a click on the entry. Position 2 must be turned into
  // output 9 before it is stored, or the node would keep its old output 2.
  Q_EMIT menus.first()->NumberSelected(2);  // the third entry: output 9
  EXPECT_EQ(Titles(), std::vector<std::string>{"Set Node Output"});
  EXPECT_EQ(Writes(), std::vector<std::string>{"default/maps/3/nodes/1 type 1 out 9"});  // node 2 has it already
}

TEST_F(NodeMenuTest, LateAnswersLookTheNodeUpAgain) {
  // The choice carries a node id and not a pointer, so a change made before the call has the same
  // effect as one made while the menu was open. The id 4 is the type Silent, which differs from
  // the loaded type 1 and so causes a write if nothing prevents it.
  const struct {
    const char* what;
    int id;
    std::function<void()> inBetween;
    size_t writes;
  } cases[] = {
      {"a chosen type", 4, [] {}, 1},
      {"a menu closed without a choice", -1, [] {}, 0},
      {"the node removed meanwhile", 4, [&] { Burst({{"default/maps/3/nodes/1", MessageRef()}}); }, 0},
      {"the map locked meanwhile", 4,
       [&] { Burst({{"default/maps/3", msgkit_test::OwnerArchive<OrvPanoscape>(false)}}); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // A removed node or a locked map would otherwise carry over into the next row.
    SetUp();
    Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 0)}});
    c.inBetween();
    // Cleared after the change in between, so the count covers the answer alone.
    ClearWrites();
    scene_->SpaceNodeContextMenuItemChosen(1, 1, c.id);
    EXPECT_EQ(automation_.writes.size(), c.writes);
  }
}

}  // namespace
}  // namespace msgkit
