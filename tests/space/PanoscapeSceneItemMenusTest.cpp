// PanoscapeSceneItemMenusTest.cpp — the picture, link and triset menus: entries for one and several targets, lock, duplicate, display priority and link weight answers.
#include "space/PanoscapeGraphicsScene.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpacePic.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvPopupMenu.h"
#include "space/MapGeometry.h"
#include "space/OrvSpaceLinkItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrisetItem.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/SceneTestSupport.h"

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::NodeArchive;
using msgkit_test::PictureArchive;

// Opens the context menus of pictures, links and trisets on a shown view and feeds menu choices
// back to the scene. The fixture loads one map with three nodes, two links, a triset and two
// pictures. A test then either shows a menu and reads its entries, or calls a chosen-item method
// directly with an item's id and a menu id, which needs no open menu. Results are read from the
// recording in automation_, writes for stored data and calls for batch titles, so it has to be
// emptied before the step under test.
class ItemMenusTest : public msgkit_test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    view_ = std::make_unique<PanoscapeGraphicsView>(scene_.get());
    view_->resize(600, 600);
    view_->show();
    LoadMapAndTrajectory();
    // Nodes 1 and 2; a derived link 1/0 and a virtual link 2/0 between them; triset 10;
    // pictures 1 (200 x 100, unlocked) and 2 (locked).
    msgkit::OrvSpaceLink derived;
    derived.SetType(1);
    derived.SetTarget(2);
    msgkit::OrvSpaceLink virtualLink;
    virtualLink.SetTarget(1);
    virtualLink.SetWeight(0.5f);
    // NodeArchive takes x, y, type and output: node 1 has type 3 (Derived) on output 0, node 2 has
    // type 2 (Virtual) and -1 for no output. In a link path such as 1/0 the last number is the
    // link's own index under its source node, not its target.
    Burst({{"default/maps/3/nodes/1", NodeArchive(-500, -500, 3, 0)},
           {"default/maps/3/nodes/2", NodeArchive(-300, -500, 2, -1)},
           {"default/maps/3/nodes/3", NodeArchive(-400, -300, 1, 1)},
           {"default/maps/3/nodes/1/0", msgkit_test::Archive(derived)},
           {"default/maps/3/nodes/2/0", msgkit_test::Archive(virtualLink)},
           {"default/maps/3/sets/10", msgkit_test::TrisetArchive(1, 2, 3)},
           {"default/maps/3/pics/1", PictureArchive(100, 100, 300, 200, false)},
           {"default/maps/3/pics/2", PictureArchive(400, 100, 500, 200, true)}});
    // Drops whatever loading recorded, so that the write counts in the tests start from zero.
    automation_.Clear();
    automation_.writes.clear();
  }
  // The view was built on the scene's raw pointer, so it goes while the scene still lives. Menus
  // and dialogs found as its children go with it.
  void TearDown() override { view_.reset(); }
  // Reads the menu as a child of the view and turns an entry into its id and text, a separator
  // into "-". The menu is deleted at the end, so a second call without opening another one fails
  // the count.
  std::vector<std::string> OpenMenuEntries() {
    std::vector<std::string> out;
    const QList<OrvPopupMenu*> menus = view_->findChildren<OrvPopupMenu*>();
    // EXPECT and an early return, because the fatal ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(menus.size(), 1);
    if (menus.isEmpty()) return out;
    for (QAction* action : menus.first()->actions()) {
      out.push_back(action->isSeparator() ? "-"
                                          : std::to_string(menus.first()->GetIdForAction(action)) + " " +
                                                action->text().toStdString());
    }
    delete menus.first();
    return out;
  }
  // Answers the one open dialog with `text`.
  std::string AnswerDialog(const char* text, int accepted = 1) {
    const QList<OrvInputDialog*> dialogs = view_->findChildren<OrvInputDialog*>();
    EXPECT_EQ(dialogs.size(), 1);
    if (dialogs.size() != 1) return "";
    auto* edit = dialogs.first()->findChild<QLineEdit*>();
    // The offered text is kept before it is overwritten, so that callers can check what the dialog
    // started with.
    const std::string initial = edit->text().toStdString();
    edit->setText(QString::fromUtf8(text));
    dialogs.first()->done(accepted);
    delete dialogs.first();
    return initial;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const std::string& call : automation_.calls) {
      // rfind with position 0 is a prefix test. "BeginBatch" has 10 characters and substr(11) also
      // skips the separator after it, so "BeginBatch Lock Image" gives "Lock Image". A call with
      // this prefix must be at least 11 characters long, or substr throws.
      if (call.rfind("BeginBatch", 0) == 0) out.push_back(call.substr(11));
    }
    return out;
  }

  std::unique_ptr<PanoscapeGraphicsView> view_;
};

TEST_F(ItemMenusTest, EntriesForEachKindAndTargetCount) {
  const struct {
    const char* what;
    std::function<void()> open;
    std::vector<std::string> entries;
  } cases[] = {
      {"an unlocked picture", [&] { scene_->ShowSpacePicContextMenu(scene_->FindPicture(1)); },
       {"100001 Lock Image", "100002 Set Display Priority", "100003 Duplicate Image", "-", "100000 Delete Image"}},
      {"a mixed selection of pictures",
       [&] {
         // The selection is made inside the lambda because the loop clears it just before the menu
         // opens. The click lands on the locked picture 2, and its state decides between Lock and
         // Unlock, while two targets make the titles plural.
         scene_->FindPicture(1)->setSelected(true);
         scene_->FindPicture(2)->setSelected(true);
         scene_->ShowSpacePicContextMenu(scene_->FindPicture(2));
       },
       {"100001 Unlock Images", "100002 Set Display Priority", "100003 Duplicate Image", "-",
        "100000 Delete Images"}},
      {"a derived link", [&] { scene_->ShowSpaceLinkContextMenu(scene_->FindLinkFromTo(1, 0)); },
       {"100002 Set Derived Link Gain", "100001 Rename Link", "-", "100000 Delete Link"}},
      {"a virtual link", [&] { scene_->ShowSpaceLinkContextMenu(scene_->FindLinkFromTo(2, 0)); },
       {"100002 Set Virtual Link Weight", "100001 Rename Link", "-", "100000 Delete Link"}},
      {"a triset", [&] { scene_->ShowTrisetContextMenu(scene_->FindTriset(10)); },
       {"100001 Rename Triset", "-", "100000 Delete Triset"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (void)scene_->SelectItems(scene_->items(), false, false);
    c.open();
    EXPECT_EQ(OpenMenuEntries(), c.entries);
  }
}

TEST_F(ItemMenusTest, PictureLockDuplicateAndPriority) {
  // With both pictures selected, a choice made on picture 1 also applies to picture 2.
  scene_->FindPicture(1)->setSelected(true);
  scene_->FindPicture(2)->setSelected(true);
  // Lock, clicked on the unlocked one: both get locked.
  scene_->SpacePicContextMenuItemChosen(7, 1, 100001);
  // Picture 2 is written as well although it was locked from the start. Both writes belong to one
  // batch, hence the single title below.
  ASSERT_EQ(automation_.writes.size(), 2u);
  for (const auto& w : automation_.writes) {
    OrvSpacePic picture;
    ASSERT_EQ(picture.SetFromMessage(*w.data), 0);
    EXPECT_TRUE(picture.IsImageLocked()) << w.path;
  }
  EXPECT_EQ(Titles(), std::vector<std::string>{"Lock Image"});
  // Duplicate the 200 x 100 one alone: moved by a fifth of its size.
  (void)scene_->SelectItems(scene_->items(), false, false);
  automation_.Clear();
  automation_.writes.clear();
  scene_->SpacePicContextMenuItemChosen(7, 1, 100003);
  ASSERT_EQ(automation_.writes.size(), 1u);
  // The path ends in a slash with no id, which marks a new picture and not a change to picture 1.
  EXPECT_EQ(automation_.writes[0].path, "default/maps/3/pics/");
  OrvSpacePic copy;
  ASSERT_EQ(copy.SetFromMessage(*automation_.writes[0].data), 0);
  // A fifth of 200 x 100 is 40 across and 20 down, so (100, 100, 300, 200) becomes (140, 120, 340,
  // 220) with its size unchanged.
  EXPECT_EQ(copy.GetRect(), Rect(140, 120, 340, 220));
  // Display priority: the leading integer.
  automation_.writes.clear();
  scene_->SpacePicContextMenuItemChosen(7, 1, 100002);
  EXPECT_EQ(AnswerDialog(" 35 over the links"), "1");  // its stored priority
  ASSERT_EQ(automation_.writes.size(), 1u);
  OrvSpacePic raised;
  ASSERT_EQ(raised.SetFromMessage(*automation_.writes[0].data), 0);
  EXPECT_EQ(raised.GetZPosition(), 35);
}

TEST_F(ItemMenusTest, LinkWeightAnswersReadGainsAndWeightsWithinRange) {
  // Source 1 has the derived link, whose answer is a gain in dB. An unsigned number counts as
  // attenuation, so "3" means -3 dB and 10^(-3/10) gives about 0.501, while "+30" would be 1000
  // and stops at the upper limit 163.83. Source 2 has the virtual link, whose answer is the weight
  // itself, held between 0 and 163.83.
  const struct {
    int32_t source;
    const char* typed;
    float weight;
  } cases[] = {
      {1, "3", 0.501f}, {1, "+30", 163.83f}, {1, "-100", 0.0f}, {1, "+0", 1.0f},
      {2, "2.5", 2.5f}, {2, "900", 163.83f}, {2, "-4", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.typed);
    automation_.writes.clear();
    scene_->SpaceLinkContextMenuItemChosen(c.source, 0, 100002);
    (void)AnswerDialog(c.typed);
    ASSERT_EQ(automation_.writes.size(), 1u);
    EXPECT_EQ(automation_.writes[0].path, "default/maps/3/nodes/" + std::to_string(c.source) + "/0");
    OrvSpaceLink link;
    ASSERT_EQ(link.SetFromMessage(*automation_.writes[0].data), 0);
    EXPECT_NEAR(link.GetWeight(), c.weight, 0.001f);
  }
}

TEST_F(ItemMenusTest, LateOrCancelledAnswersWriteNothing) {
  // The rows share one scene and run in order, so their changes stay for the rows after them.
  // Locking the map comes last because it would keep the others from writing for the wrong reason.
  // The id -1 stands for a menu closed without a choice.
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"a cancelled weight dialog",
       [&] {
         // AnswerDialog expects exactly one open dialog, so this row also shows that the dialog
         // did appear before it was cancelled.
         scene_->SpaceLinkContextMenuItemChosen(1, 0, 100002);
         (void)AnswerDialog("3", 0);
       }},
      {"a removed picture", [&] {
         // A null message for a path removes the item, so the delete choice that follows carries
         // the id of a picture the scene no longer has.
         Burst({{"default/maps/3/pics/1", MessageRef()}});
         scene_->SpacePicContextMenuItemChosen(7, 1, 100000);
       }},
      {"a closed triset menu", [&] { scene_->TrisetContextMenuItemChosen(3, 10, -1); }},
      {"a locked map", [&] {
         // The false passed here makes the map locked for editing. The triset still exists, so the
         // lock alone has to stop its deletion.
         Burst({{"default/maps/3", msgkit_test::OwnerArchive<OrvPanoscape>(false)}});
         scene_->TrisetContextMenuItemChosen(3, 10, 100000);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    automation_.writes.clear();
    c.act();
    EXPECT_TRUE(automation_.writes.empty());
  }
}

}  // namespace
}  // namespace msgkit
