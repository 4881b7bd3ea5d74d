// PanoscapeGraphicsSceneEditsTest.cpp — the scene's edits as titled batches of database writes, and its clipboard and Edit menu answers.
#include "space/PanoscapeGraphicsScene.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "space/OrvBusPositionItem.h"
#include "space/OrvSpaceNodeItem.h"
#include "space/OrvSpacePicItem.h"
#include "space/OrvTrajectoryNodeItem.h"
#include "space/OrvTrisetItem.h"
#include "space/SceneTestSupport.h"
#include "support/ScopedTemporaryFolder.h"

#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::LinkArchive;
using msgkit_test::NodeArchive;
using msgkit_test::PictureArchive;
using msgkit_test::TrisetArchive;

// A failed read is reported but does not stop the test, so the caller still gets a point back. A
// mismatch printed right after such a failure is most likely its consequence.
Point StoredPoint(const MessageRef& data, const char* field) {
  Point p;
  EXPECT_EQ(data->ReadPoint(field, 0, p), 0);
  return p;
}

// Tests here load items through the fixture, call one edit on the scene and then inspect what the
// recording doubles collected. Recorded writes are not played back, so the scene keeps its old
// items and positions until a test feeds the new data in with Burst.
class SceneEditsTest : public msgkit_test::SceneFixture {
 protected:
  // Loading the map (3) and the trajectory (5) comes first because the node, picture, link and
  // triset paths used below lie under them. The recorder is emptied last, calls and writes
  // separately, so that a test counts what its own edits send.
  void SetUp() override {
    SceneFixture::SetUp();
    LoadMapAndTrajectory();
    automation_.Clear();
    automation_.writes.clear();
  }
  // Speaker nodes 1..n at (100 i, 0).
  void LoadNodes(int n) {
    // The whole list goes in as one burst, so the nodes arrive together. LoadNodes(2) gives node 1
    // at (100, 0) and node 2 at (200, 0).
    std::vector<std::pair<std::string, MessageRef>> updates;
    for (int i = 1; i <= n; ++i) {
      updates.emplace_back("default/maps/3/nodes/" + std::to_string(i), NodeArchive(float(100 * i), 0.0f));
    }
    Burst(updates);
  }
  // The first call drops the earlier selection, so the list given becomes the whole selection and
  // Select({}) means that nothing is selected. The items must exist: a null from a failed lookup
  // would be dereferenced in the loop.
  void Select(const std::vector<QGraphicsItem*>& items) {
    (void)scene_->SelectItems(scene_->items(), false, false);
    for (QGraphicsItem* item : items) item->setSelected(true);
  }
  // A write without data is a removal and gets the suffix " remove", so one list of strings can
  // check paths, order and kind of write together.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& w : automation_.writes) out.push_back(w.path + (w.data ? "" : " remove"));
    return out;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> out;
    for (const std::string& call : automation_.calls) {
      // "BeginBatch " is eleven characters long with its space, so substr(11) leaves the bare
      // title. Calls of other kinds are passed over.
      if (call.rfind("BeginBatch", 0) == 0) out.push_back(call.substr(11));
    }
    return out;
  }
  // The clipboard's drag data as the bytes say: kind, description and the payload.
  struct ClipboardBytes {
    uint32_t kind = 0;
    std::string description;
    MessageRef payload;
    QString text;
  };
  // Decodes the bytes by hand instead of through the scene's own reader, so that a mistake shared
  // by writing and reading would still show. The layout is a 20-byte header with the kind at
  // offset 4, the description up to its zero byte, the flattened message and 10 trailing bytes.
  static ClipboardBytes ReadClipboard() {
    ClipboardBytes out;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    out.text = data->text();
    const QByteArray bytes = data->data(kSV4DragMimeType);
    EXPECT_GE(bytes.size(), 32);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The kind is put together low byte first, byte by byte, so the result does not depend on the
    // byte order or alignment of the machine running the test.
    out.kind = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    out.description = reinterpret_cast<const char*>(b + 20);
    // The added 1 skips the zero that ends the description. For the 14 characters of
    // "PanoscapeItems" the payload starts at 20 + 14 + 1 = 35.
    const size_t payloadStart = 20 + out.description.size() + 1;
    out.payload = ObtainMessageFromPool(0);
    // The length excludes the 10 bytes after the message. The subtraction is unsigned, so it
    // relies on the buffer being longer than header, description and trailer together.
    EXPECT_EQ(out.payload->Unflatten(b + payloadStart, uint32_t(bytes.size() - payloadStart - 10)), 0);
    return out;
  }
};

// Removing a node also has to remove what refers to it elsewhere: links stored under other nodes
// and trisets using it as a corner. The expected lists fix the order too: a node, then the links
// pointing at it, then the trisets at the end.
TEST_F(SceneEditsTest, DeleteRemovesNodeLinksToItAndEachTrisetOnce) {
  LoadNodes(4);
  Burst({{"default/maps/3/nodes/2/7", LinkArchive(1)},   // a link to node 1
         {"default/maps/3/nodes/1/3", LinkArchive(4)},   // stored under node 1: removed with it
         {"default/maps/3/sets/10", TrisetArchive(1, 2, 3)},
         {"default/maps/3/sets/11", TrisetArchive(4, 1, 3)}});
  // Trisets 10 and 11 both contain nodes 1 and 3, so deleting both nodes reaches each triset
  // twice, and the last case reaches triset 10 by selection as well as through node 3. One removal
  // per triset is expected all the same.
  const struct {
    const char* what;
    std::vector<int32_t> nodes;
    bool withTriset10;
    std::vector<std::string> writes;
  } cases[] = {
      {"a corner of two trisets and a link's target", {1}, false,
       {"default/maps/3/nodes/1 remove", "default/maps/3/nodes/2/7 remove", "default/maps/3/sets/10 remove",
        "default/maps/3/sets/11 remove"}},
      {"two corners of the same trisets", {1, 3}, false,
       {"default/maps/3/nodes/1 remove", "default/maps/3/nodes/2/7 remove", "default/maps/3/nodes/3 remove",
        "default/maps/3/sets/10 remove", "default/maps/3/sets/11 remove"}},
      {"a triset and one of its nodes", {3}, true,
       {"default/maps/3/nodes/3 remove", "default/maps/3/sets/10 remove", "default/maps/3/sets/11 remove"}},
  };
  // The cases share the loaded nodes: DeleteItems sends removals but the items stay in the scene,
  // which is why node 1 can be looked up again in the second case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    automation_.Clear();
    automation_.writes.clear();
    QList<QGraphicsItem*> items;
    if (c.withTriset10) items.append(scene_->FindTriset(10));
    for (int32_t id : c.nodes) items.append(scene_->FindNode(id));
    scene_->DeleteItems(items);
    EXPECT_EQ(Writes(), c.writes);
    // The title counts the items handed in, not the resulting writes. The first case passes one
    // node and is titled "Item" although it sends four removals.
    EXPECT_EQ(Titles(),
              std::vector<std::string>{items.size() == 1 ? "Delete Panoscape Item" : "Delete Panoscape Items"});
  }
}

TEST_F(SceneEditsTest, DeleteKeyWaitsWhileAnOutputNumberIsTyped) {
  // The last argument gives the node output 4, so the digit typed below is a pending change to a
  // node that already has an output.
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 4)}});
  Select({scene_->FindNode(1)});
  scene_->FindNode(1)->AppendOutputDigit(3);
  // Makes sure that the digit really is pending; without that the refused delete below would prove
  // nothing.
  ASSERT_NE(scene_->FindNode(1)->GetPendingOutput(), 0);
  // The argument tells the key (true) from the menu (false). The key press returns 0 like a
  // successful delete, so the empty list of writes is what shows that it was held back.
  EXPECT_EQ(scene_->Delete(true), 0);
  EXPECT_TRUE(automation_.writes.empty());
  EXPECT_EQ(scene_->Delete(false), 0);  // the Edit menu's delete goes ahead
  EXPECT_EQ(Writes(), std::vector<std::string>{"default/maps/3/nodes/1 remove"});
}

// Offsets are given in scene units but stored in map units, and one scene unit is two map units
// here. The four kinds of item keep their positions in different places, yet a single move has to
// cover them all.
TEST_F(SceneEditsTest, MoveStoresMapOffsetsInOneBatch) {
  LoadNodes(1);
  LoadTrajectory({{1, Point(-100, 50)}});
  Burst({{"default/maps/3/pics/2", PictureArchive(-10, -10, 10, 10)}});
  // Bus positions come in as control-point values and not as database nodes, so this update is
  // what makes FindBusPosition(2) return an item.
  scene_->UpdateBusPosition(2, ControlPointValue(Point(300, 300)), false);
  const QList<QGraphicsItem*> items{scene_->FindNode(1), scene_->FindTrajectoryNode(1), scene_->FindPicture(2),
                                    scene_->FindBusPosition(2)};
  // A zero offset must be refused before a batch is opened, hence the check on calls and not just
  // on writes. Otherwise a click without a drag would leave an empty titled step.
  EXPECT_FALSE(scene_->MoveItems(items, QPointF(0, 0)));
  EXPECT_TRUE(automation_.calls.empty());

  // Empties the record of value calls so that the single "Set" counted below can come from this
  // move alone.
  values_.calls.clear();
  EXPECT_TRUE(scene_->MoveItems(items, QPointF(5, -5)));
  EXPECT_EQ(Titles(), std::vector<std::string>{"Move Panoscape Items"});
  // Four items move but three database writes result, because the bus position takes the other
  // route checked at the end.
  ASSERT_EQ(automation_.writes.size(), 3u);
  EXPECT_EQ(automation_.writes[0].path, "default/maps/3/nodes/1");
  // The scene offset (5, -5) becomes (10, -10) in map units: (100, 0) moves to (110, -10). The
  // trajectory node, both corners of the picture and the bus position shift by the same amount.
  EXPECT_EQ(StoredPoint(automation_.writes[0].data, "sn_pos"), Point(110, -10));
  EXPECT_EQ(automation_.writes[1].path, "default/traj/5/I1");
  EXPECT_EQ(StoredPoint(automation_.writes[1].data, "p"), Point(-90, 40));
  EXPECT_EQ(automation_.writes[2].path, "default/maps/3/pics/2");
  Rect r;
  ASSERT_EQ(automation_.writes[2].data->ReadRect("sp_rect", 0, r), 0);
  EXPECT_EQ(r, Rect(0, -20, 20, 0));
  // The bus position goes to the mixer as a control-point value.
  const auto sets = values_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].addresses[0], ControlPointAddress(component::kBus, component::kPosition, 2));
  EXPECT_EQ(sets[0].values[0].GetPoint(), Point(310, 290));
}

// Each position is carried over by its relative place in the old rectangle. Scene x is 500 plus
// half of map x, which gives the scene values used here.
TEST_F(SceneEditsTest, ScaleRemapsPositionsFromTheOldToTheNewRectangle) {
  LoadNodes(2);  // map (100, 0) and (200, 0): scene (550, 500) and (600, 500)
  const QList<QGraphicsItem*> items{scene_->FindNode(1), scene_->FindNode(2)};
  // Equal rectangles change nothing, so the call returns false and opens no batch.
  EXPECT_FALSE(scene_->ScaleItems(items, QRectF(550, 450, 50, 100), QRectF(550, 450, 50, 100)));
  EXPECT_TRUE(automation_.calls.empty());
  // Node 1 sits on the left edge, 550, and goes to the new left edge 500, which is map x 0. Node 2
  // sits on the right edge, 600, which stays where it is, so its map x remains 200. The y range is
  // unchanged.
  EXPECT_TRUE(scene_->ScaleItems(items, QRectF(550, 450, 50, 100), QRectF(500, 450, 100, 100)));
  EXPECT_EQ(Titles(), std::vector<std::string>{"Scale Panoscape Items"});
  ASSERT_EQ(automation_.writes.size(), 2u);
  EXPECT_EQ(StoredPoint(automation_.writes[0].data, "sn_pos"), Point(0, 0));
  EXPECT_EQ(StoredPoint(automation_.writes[1].data, "sn_pos"), Point(200, 0));
  // From a rectangle of no width every x lands on the new left edge.
  automation_.writes.clear();
  // With a width of 0 the relative place cannot be computed by division, and the result must still
  // be finite. Scene x 400 is map x -200 for both nodes. They start from their loaded positions
  // again, since the first scaling was not fed back.
  EXPECT_TRUE(scene_->ScaleItems(items, QRectF(550, 450, 0, 100), QRectF(400, 450, 100, 100)));
  EXPECT_EQ(StoredPoint(automation_.writes[0].data, "sn_pos").X(), -200.0f);
  EXPECT_EQ(StoredPoint(automation_.writes[1].data, "sn_pos").X(), -200.0f);
}

// A node's offset is the sum of the durations before it, so a new offset is reached by scaling
// those durations in proportion. Node 3 starts at 100 + 300 = 400 ms; typing 800 doubles both to
// 200 and 600.
TEST_F(SceneEditsTest, SegmentOffsetSetsTheEarlierDurations) {
  LoadTrajectory({{1, Point(0, 0)}, {2, Point(10, 0)}, {3, Point(20, 0)}});
  // Sends I1 and I2 again with known durations. I3 needs none, because a node's own duration does
  // not count towards its offset.
  Burst({{"default/traj/5/I1", msgkit_test::TrajectoryNodeArchive(0, 0, 100)},
         {"default/traj/5/I2", msgkit_test::TrajectoryNodeArchive(10, 0, 300)}});
  const struct {
    const char* typed;
    std::vector<float> durations;
  } cases[] = {
      {"800", {200, 600}},
      {"  400ms ", {100, 300}},   // the leading number of the trimmed text
      {"-50", {0, 0}},            // below 0 is 0
      {"5000000", {250000, 750000}},  // above 1000000 is 1000000
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    automation_.Clear();
    automation_.writes.clear();
    // The first argument is the dialog's result and 3 is the node whose offset was typed. The
    // arguments are plain values, so the node has to be looked up when the answer arrives.
    scene_->ReOffsetComplete(1, QString::fromUtf8(c.typed), MessageRef(), 3, 0);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Set Segment Offset"});
    // Two writes are expected, for I1 and I2 in playing order. The count is asserted because the
    // loop below indexes the writes by case entry.
    ASSERT_EQ(automation_.writes.size(), c.durations.size());
    for (size_t i = 0; i < c.durations.size(); ++i) {
      float d = -1;
      ASSERT_EQ(automation_.writes[i].data->ReadFloat("d", 0, d), 0);
      EXPECT_FLOAT_EQ(d, c.durations[i]);
    }
  }
  // Not accepted, or a node that is gone: nothing.
  automation_.Clear();
  // The calls are checked and not just the writes, so an answer that is cancelled or names the
  // unknown node 42 must not open a batch either.
  scene_->ReOffsetComplete(0, QStringLiteral("10"), MessageRef(), 3, 0);
  scene_->ReOffsetComplete(1, QStringLiteral("10"), MessageRef(), 42, 0);
  EXPECT_TRUE(automation_.calls.empty());
}

TEST_F(SceneEditsTest, RenameStoresOnlyChangedNames) {
  LoadNodes(2);
  MessageRef request = ObtainMessageFromPool(0);
  // This text ends up in the batch title, giving "Rename Speaker Nodes".
  ASSERT_EQ(request->AppendString("type", String("Speaker Nodes")), 0);
  // Both fields are filled in step, so that an id and its "nids" entry share an index. Node 9 does
  // not exist and has to be skipped without stopping the rename of 1 and 2.
  for (int32_t id : {1, 2, 9}) {
    ASSERT_EQ(request->AppendInt32("ids", id), 0);
    ASSERT_EQ(request->AppendInt32("nids", -1), 0);
  }
  scene_->RenameComplete(1, QStringLiteral("Front"), request, int(MapItemKind::kSpaceNode), 0);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Rename Speaker Nodes"});
  EXPECT_EQ(Writes(), (std::vector<std::string>{"default/maps/3/nodes/1", "default/maps/3/nodes/2"}));
  String name;
  ASSERT_EQ(automation_.writes[0].data->ReadString("o_name", name), 0);
  EXPECT_STREQ(name.Cstr(), "Front");
  // Once the names came back, the same rename writes nothing.
  Burst({{"default/maps/3/nodes/1", automation_.writes[0].data}, {"default/maps/3/nodes/2", automation_.writes[1].data}});
  automation_.writes.clear();
  scene_->RenameComplete(1, QStringLiteral("Front"), request, int(MapItemKind::kSpaceNode), 0);
  EXPECT_TRUE(automation_.writes.empty());
}

TEST_F(SceneEditsTest, EditMenuOffersWhatTheSelectionAndClipboardAllow) {
  LoadNodes(1);
  Burst({{"default/maps/3/pics/2", PictureArchive(-10, -10, 10, 10, true)}});
  // The clipboard belongs to the application and outlives a test, so data left by an earlier one
  // could add the Paste flag to the expected values.
  QGuiApplication::clipboard()->clear();
  // The locked picture, made so by the last argument of PictureArchive, may be copied but not
  // deleted or cut, and Duplicate is withheld too. Select All is offered even with nothing
  // selected.
  const struct {
    const char* what;
    std::vector<QGraphicsItem*> selected;
    uint32_t flags;
  } cases[] = {
      {"nothing selected", {}, kEditSelectAll},
      {"a speaker node", {scene_->FindNode(1)}, kEditSelectAll | kEditCopy | kEditDuplicate | kEditDelete | kEditCut},
      {"only a locked picture: Copy only", {scene_->FindPicture(2)}, kEditSelectAll | kEditCopy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    uint32_t count = 0;
    uint32_t marked = 0;
    // The count returned through the first reference includes locked items: the picture is counted
    // although just Copy applies to it.
    EXPECT_EQ(scene_->GetEditOperationFlags(count, marked), c.flags);
    EXPECT_EQ(count, c.selected.size());
  }
  // With a node on the clipboard Paste is offered.
  Select({scene_->FindNode(1)});
  ASSERT_EQ(scene_->Copy(), 0);
  // Clearing the selection after copying shows that Paste depends on the clipboard and not on what
  // is selected.
  Select({});
  uint32_t count = 0;
  uint32_t marked = 0;
  EXPECT_EQ(scene_->GetEditOperationFlags(count, marked), kEditSelectAll | kEditPaste);
}

TEST_F(SceneEditsTest, CopyPutsNodesFirstThenTrajectoryNodesInPlayingOrder) {
  LoadNodes(2);
  LoadTrajectory({{1, Point(1, 1)}, {2, Point(2, 2)}, {3, Point(3, 3)}});
  // The items are selected in mixed order on purpose, so the sorted result cannot be a by-product
  // of the order of selection.
  Select({scene_->FindTrajectoryNode(3), scene_->FindNode(1), scene_->FindTrajectoryNode(1), scene_->FindNode(2),
          scene_->FindTrajectoryNode(2)});
  ASSERT_EQ(scene_->Copy(), 0);
  const ClipboardBytes clip = ReadClipboard();
  EXPECT_EQ(clip.kind, MakeTypeCode("dboh"));
  // The description in the binary header has no space, whereas the plain text and the "drg_desc"
  // field do.
  EXPECT_EQ(clip.description, "PanoscapeItems");
  EXPECT_EQ(clip.text, QStringLiteral("Panoscape Items"));
  EXPECT_EQ(clip.payload->what, MakeTypeCode("dboh"));
  String description;
  ASSERT_EQ(clip.payload->ReadString("drg_desc", description), 0);
  EXPECT_STREQ(description.Cstr(), "Panoscape Items");
  const struct {
    uint32_t what;
    const char* field;
    Point at;
  } expected[] = {
      {MakeTypeCode("dboh"), "sn_pos", Point(100, 0)}, {MakeTypeCode("dboh"), "sn_pos", Point(200, 0)},
      {MakeTypeCode("dbok"), "p", Point(1, 1)},         {MakeTypeCode("dbok"), "p", Point(2, 2)},
      {MakeTypeCode("dbok"), "p", Point(3, 3)},
  };
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    MessageRef object;
    // Asserted because a missing object would leave the reference empty, and the next line reads
    // through it.
    ASSERT_EQ(clip.payload->ReadMessage("drg_obj", i, object), 0);
    EXPECT_EQ(object->what, expected[i].what);
    EXPECT_EQ(StoredPoint(object, expected[i].field), expected[i].at);
  }
  MessageRef none;
  // Index 5 is one past the five copied objects, so a failed read proves that nothing was added.
  EXPECT_NE(clip.payload->ReadMessage("drg_obj", 5, none), 0);

  Select({scene_->FindNode(1)});
  ASSERT_EQ(scene_->Copy(), 0);
  ASSERT_EQ(ReadClipboard().payload->ReadString("drg_desc", description), 0);
  EXPECT_STREQ(description.Cstr(), "Panoscape Item");
  Select({});
  // With nothing selected Copy reports -1 instead of putting an empty list on the clipboard.
  EXPECT_EQ(scene_->Copy(), -1);
}

// Copies are shifted by 20 map units in x and y so that they do not hide their originals: (100, 0)
// becomes (120, 20), and the rectangle from -10 to 10 becomes 10 to 30.
TEST_F(SceneEditsTest, DuplicateStoresShiftedCopiesOfNodesAndPictures) {
  LoadNodes(1);
  Burst({{"default/maps/3/pics/2", PictureArchive(-10, -10, 10, 10)}});
  Select({scene_->FindNode(1), scene_->FindPicture(2)});
  ASSERT_EQ(scene_->Duplicate(), 0);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Paste Panoscape Items"});
  // In stacking order: the picture lies under the node.
  ASSERT_EQ(Writes(), (std::vector<std::string>{"default/maps/3/pics/", "default/maps/3/nodes/"}));
  EXPECT_EQ(StoredPoint(automation_.writes[1].data, "sn_pos"), Point(120, 20));
  Rect r;
  ASSERT_EQ(automation_.writes[0].data->ReadRect("sp_rect", 0, r), 0);
  EXPECT_EQ(r, Rect(10, 10, 30, 30));
}

// The edits are called with explicit items, so an empty selection alone would not stop them. The
// right to edit has to be checked in every edit listed below.
TEST_F(SceneEditsTest, NothingIsSentForAMapTheUserMayNotEdit) {
  LoadNodes(2);
  LoadTrajectory({{1, Point(0, 0)}});
  Burst({{"default/maps/3/pics/2", PictureArchive(-10, -10, 10, 10)}});
  const QList<QGraphicsItem*> mapItems{scene_->FindNode(1), scene_->FindNode(2), scene_->FindPicture(2)};
  Select({scene_->FindNode(1)});
  // Copying happens before the right is withdrawn, so the paste case has a node on the clipboard
  // and is stopped by the missing right and not by a lack of data.
  ASSERT_EQ(scene_->Copy(), 0);
  automation_.denied = {kActionEditPanoscapes};
  // Setting the denied action is not enough: this notification makes the scene drop the selection
  // of items that may no longer be edited.
  scene_->AccessPoliciesChanged();
  EXPECT_TRUE(scene_->selectedItems().isEmpty());
  MessageRef rename = ObtainMessageFromPool(0);
  ASSERT_EQ(rename->AppendInt32("ids", 1), 0);
  ASSERT_EQ(rename->AppendInt32("nids", -1), 0);
  const struct {
    const char* what;
    std::function<void()> edit;
  } cases[] = {
      {"select all", [&] { (void)scene_->SelectAll(); }},
      {"delete", [&] { scene_->DeleteItems(mapItems); }},
      {"move", [&] { EXPECT_FALSE(scene_->MoveItems(mapItems, QPointF(5, 5))); }},
      {"scale", [&] { EXPECT_FALSE(scene_->ScaleItems(mapItems, QRectF(0, 0, 10, 10), QRectF(0, 0, 20, 20))); }},
      {"rename", [&] { scene_->RenameComplete(1, QStringLiteral("X"), rename, int(MapItemKind::kSpaceNode), 0); }},
      {"paste", [&] { (void)scene_->Paste(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    automation_.writes.clear();
    c.edit();
    EXPECT_TRUE(automation_.writes.empty());
    // Matters most for "select all", which would send no write even if it wrongly selected items.
    for (QGraphicsItem* item : mapItems) EXPECT_FALSE(item->isSelected());
  }
  // The trajectory stays editable.
  EXPECT_TRUE(scene_->MoveItems({scene_->FindTrajectoryNode(1)}, QPointF(5, 5)));
  EXPECT_EQ(automation_.writes.size(), 1u);
}

TEST_F(SceneEditsTest, PictureFilesBecomeCentredPicturesOfTheMap) {
  msgkit_test::ScopedTemporaryFolder folder("panoscape-pictures");
  // The images are generated at run time in a temporary folder, so the sizes that the expected
  // rectangles depend on are visible here.
  const QString wide = QString::fromStdString(folder.Path() + "/wide.png");
  const QString small = QString::fromStdString(folder.Path() + "/small.png");
  const QString text = QString::fromStdString(folder.Path() + "/notes.txt");
  ASSERT_TRUE(QImage(2500, 1000, QImage::Format_RGB32).save(wide));
  ASSERT_TRUE(QImage(200, 100, QImage::Format_RGB32).save(small));
  QFile notes(text);
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  ASSERT_EQ(notes.write("not an image"), 12);
  // Closing flushes the text to disk before the scene opens the file by its path.
  notes.close();
  // One scene unit is two map units, so the 1000 x 400 picture spans 2000 x 800 on the map, from
  // -1000 to 1000 and -400 to 400. The 200 x 100 picture is not shrunk and spans 400 x 200.
  const struct {
    const char* what;
    int32_t map;
    QString path;
    int32_t result;
    Rect rect;  // map coordinates
  } cases[] = {
      // 2500 x 1000 pixels shrink to 1000 x 400 scene units about the centre.
      {"a wide picture", 3, wide, 0, Rect(-1000, -400, 1000, 400)},
      {"a small one keeps its pixels as units", 3, small, 0, Rect(-200, -100, 200, 100)},
      {"no map", -1, small, -1, Rect()},
      {"a missing file", 3, QString::fromStdString(folder.Path() + "/gone.png"), -1, Rect()},
      {"a file that is no image", 3, text, -1, Rect()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    automation_.writes.clear();
    EXPECT_EQ(scene_->LoadPictureFile(c.map, c.path), c.result);
    if (c.result != 0) {
      EXPECT_TRUE(automation_.writes.empty());
      continue;
    }
    ASSERT_EQ(automation_.writes.size(), 1u);
    EXPECT_EQ(automation_.writes[0].path, "default/maps/3/pics/");
    Rect r;
    ASSERT_EQ(automation_.writes[0].data->ReadRect("sp_rect", 0, r), 0);
    EXPECT_EQ(r, c.rect);
  }
}

TEST_F(SceneEditsTest, FreeOutputsFollowTheWindowsTableAndSkipUsedOnes) {
  // The table is deliberately unsorted. The search takes the first entry in table order that is at
  // least the given number and unused: from 3 it finds 5, which stands before 3, and from 6 it
  // passes over the used 7 and gives 9. From 10 nothing is left and the answer is 0.
  host_.outputs = {5, 2, 7, 3, 9};
  Burst({{"default/maps/3/nodes/1", NodeArchive(0, 0, 1, 2)}, {"default/maps/3/nodes/2", NodeArchive(0, 0, 1, 7)}});
  const struct {
    int16_t first;
    int16_t expected;
  } cases[] = {{0, 5}, {6, 9}, {3, 5}, {10, 0}};  // 2 and 7 are used
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(scene_->FindFreeOutput(c.first), c.expected);
  }
  EXPECT_TRUE(scene_->IsOutputInUse(7));
  EXPECT_FALSE(scene_->IsOutputInUse(5));
}

class ScenePasteTest : public SceneEditsTest {
 protected:
  // Eight trajectory nodes I1..I8 at (100 i, 0) and a clipboard of two copied nodes at
  // (0, 500) and (50, 500).
  void SetUp() override {
    // The base SetUp has to run first, as it loads the trajectory that receives the eight nodes.
    SceneEditsTest::SetUp();
    std::vector<std::pair<int32_t, Point>> nodes;
    for (int32_t i = 1; i <= 8; ++i) nodes.emplace_back(i, Point(float(100 * i), 0));
    LoadTrajectory(nodes);
    Hashtable<int32_t, const OrvDBObject*> table;
    first_.SetPosition(Point(0, 500));
    second_.SetPosition(Point(50, 500));
    // The table holds plain pointers, so both nodes must live at least until the drag message is
    // built. The keys 0 and 1 put them in copying order.
    ASSERT_EQ(table.PutValue(0, &first_), 0);
    ASSERT_EQ(table.PutValue(1, &second_), 0);
    drag_ = CreateDragMessage(table);
    ASSERT_TRUE(drag_);
    automation_.writes.clear();
  }
  OrvTrajectoryNode first_;
  OrvTrajectoryNode second_;
  MessageRef drag_;
};

// The copied nodes move as a group so that the first takes the place of the first selected one.
// The shift from (0, 500) to (300, 0) is (300, -500), which carries the second from (50, 500) to
// (350, 0).
TEST_F(ScenePasteTest, PasteReplacesTheSelectedRunOfTheTrajectory) {
  Select({scene_->FindTrajectoryNode(3), scene_->FindTrajectoryNode(4), scene_->FindTrajectoryNode(5)});
  ASSERT_EQ(scene_->PasteObjects(*drag_, true), 0);
  // Three removals come before two insertions, and the index checks below rely on that order. The
  // anchor is I6 because it is the first node after the run that survives.
  ASSERT_EQ(automation_.writes.size(), 5u);
  EXPECT_EQ(Writes()[0], "default/traj/5/I3 remove");
  EXPECT_EQ(Writes()[1], "default/traj/5/I4 remove");
  EXPECT_EQ(Writes()[2], "default/traj/5/I5 remove");
  // Inserted before I6, the first where I3 was.
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(automation_.writes[i].path, "default/traj/5/");
    EXPECT_EQ(automation_.writes[i].position, "I6");
  }
  EXPECT_EQ(StoredPoint(automation_.writes[3].data, "p"), Point(300, 0));
  EXPECT_EQ(StoredPoint(automation_.writes[4].data, "p"), Point(350, 0));
}

// I8 at (800, 0) serves as the starting point. The shift is (800, -500), so the copies would fall
// on (800, 0) and (850, 0); the first would merely repeat I8.
TEST_F(ScenePasteTest, PasteWithoutSelectionContinuesFromTheLastNode) {
  Select({});
  ASSERT_EQ(scene_->PasteObjects(*drag_, true), 0);
  // The first copied node falls on I8 and is dropped; the rest is appended after it.
  ASSERT_EQ(automation_.writes.size(), 1u);
  EXPECT_EQ(automation_.writes[0].path, "default/traj/5/");
  EXPECT_EQ(automation_.writes[0].position, "");
  EXPECT_EQ(StoredPoint(automation_.writes[0].data, "p"), Point(850, 0));
}

TEST_F(ScenePasteTest, ClipboardDataFromAnyProgramIsCheckedBeforeAnythingIsSent) {
  const auto mime = [](const QByteArray& bytes) {
    auto* data = new QMimeData;
    // Lengths are given explicitly when the byte arrays are built, since some of the data contains
    // zero bytes that would otherwise end it early.
    data->setData(kSV4DragMimeType, bytes);
    return data;
  };
  QByteArray header("v4dd", 4);
  // The cases go one step further into the layout each time: no bytes, a header cut off after 4, a
  // description without its zero, a wrong kind, and finally a right kind with an unreadable
  // message. "hobd" is the kind "dboh" with its low byte first.
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"a short header", header},
      {"no end to the description", header + QByteArray(16, 'x') + QByteArray("Panoscape", 9)},
      {"another kind of data", header + QByteArray("xxxx", 4) + QByteArray(12, '\0') + QByteArray("P\0", 2) +
                                   QByteArray(10, '\0')},
      {"a payload that is no Message", header + QByteArray("hobd", 4) + QByteArray(12, '\0') +
                                           QByteArray("P\0", 2) + QByteArray(24, 'z') + QByteArray(10, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The clipboard takes ownership of the new QMimeData, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(mime(c.bytes));
    automation_.Clear();
    EXPECT_EQ(scene_->Paste(), -1);
    // CanPaste must agree with Paste; otherwise the menu would offer an entry that then fails.
    EXPECT_FALSE(scene_->CanPaste(0xFF));
    EXPECT_TRUE(automation_.calls.empty());
  }
  // Trisets and links on the clipboard are skipped.
  Hashtable<int32_t, const OrvDBObject*> table;
  const OrvTriset triset(1, 2, 3);
  ASSERT_EQ(table.PutValue(0, &triset), 0);
  MessageRef drag = CreateDragMessage(table);
  ASSERT_TRUE(drag);
  automation_.writes.clear();
  // Skipping is not a failure: the data is well formed, so the result is 0 although nothing is
  // written.
  EXPECT_EQ(scene_->PasteObjects(*drag, true), 0);
  EXPECT_TRUE(automation_.writes.empty());
}

}  // namespace
}  // namespace msgkit
