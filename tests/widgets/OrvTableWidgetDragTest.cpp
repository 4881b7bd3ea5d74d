// OrvTableWidgetDragTest.cpp — database-object tables: copy and paste on the real clipboard, drags, drops and reorders.
#include "widgets/OrvTableWidget.h"

#include "msgkit/system/TimeUtility.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvTableTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace tabletest;

// Drives a table of database objects through the clipboard, drags and drops, and checks what
// reaches the gateway, the host and the clipboard. Most tests fill rows by update batches, select
// some, start an operation and read back the recorded call strings. A server copy takes a longer
// way: the table first asks the gateway for a tree, and the data arrives later through
// NodeTreeReceived or, on the dropping side, CompleteAsyncDrop. Recorded calls pile up in order,
// so a test clears them before the step it measures.
class OrvTableWidgetDragTest : public OrvTableFixture {};

// --- Clipboard, drags and drops ---

TEST_F(OrvTableWidgetDragTest, CopiedSetsPasteIntoAnotherTableOfTheKind) {
  AddSets({{1, "a"}, {2, "b"}});
  SelectRows({1, 2});
  ASSERT_EQ(table_->Copy(), 0);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // One line per row with seven tab-separated fields. The three between the name and "Enabled" are
  // empty here but keep their tabs, so later fields stay in their columns.
  EXPECT_EQ(data->text(), "1\ta\t\t\t\tEnabled\tUnlocked\n2\tb\t\t\t\tEnabled\tUnlocked\n");

  // The second table has its own gateway, so the clipboard is the one link between source and
  // target.
  PolicyGateway gateway;
  IndexedSetsTable target(&gateway, nullptr, false);
  target.InitializeTable();
  gateway.SetConnected(true);
  EXPECT_TRUE(target.CanPaste());
  gateway.Clear();
  // The result is 1 although two sets are pasted, so it is not a count of objects.
  EXPECT_EQ(target.Paste(), 1);
  // A paste runs through the drop code, which runs through the insert code, and each opens a batch
  // with its own title, in this order.
  EXPECT_EQ(gateway.Calls("BeginBatch"), (std::vector<std::string>{"BeginBatch Paste Control Point Sets",
                                                                   "BeginBatch Drop Control Point Sets",
                                                                   "BeginBatch Insert Control Point Sets"}));
  EXPECT_EQ(gateway.Calls("Set ").size(), 2u);
}

TEST_F(OrvTableWidgetDragTest, SecondServerCopyCancelsTheFirstAndOnlyItsTreeReachesTheClipboard) {
  table_->serverCopy = true;
  AddSets({{1, "a"}, {2, "b"}});
  SelectRows({1});
  ASSERT_EQ(table_->Copy(), 0);
  SelectRows({2});
  ASSERT_EQ(table_->Copy(), 0);
  // The second copy withdraws request 0 before it asks for tree 1. The number ties a later reply
  // to its request.
  EXPECT_EQ(gateway_.calls, (std::vector<std::string>{"Tree 0 depth=-1 default/psets/1:-", "CancelTree 0",
                                                      "Tree 1 depth=-1 default/psets/2:-"}));
  auto hasDragData = [] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(kSV4DragMimeType);
  };
  EXPECT_FALSE(hasDragData());  // emptied until the tree comes
  // EXPECT is used inside because ASSERT macros return without a value and cannot stand in a
  // lambda that returns a message.
  auto tree = [](const char* path, const char* name) {
    MessageRef message = GetMessageFromPool();
    EXPECT_EQ(message->AppendMessage(path, SetMessage(name)), 0);
    return message;
  };
  // The reply to the cancelled request may still come in. Its tag "0" no longer matches, so it
  // must not fill the clipboard.
  table_->NodeTreeReceived("0", tree("default/psets/1", "a"));
  EXPECT_FALSE(hasDragData());
  table_->NodeTreeReceived("1", tree("default/psets/2", "b"));
  int32_t kind = 0;
  String description;
  int32_t payloadSize = 0;
  const QByteArray bytes =
      ParseDragMimeData(QApplication::clipboard()->mimeData(), &kind, nullptr, nullptr, &description, &payloadSize);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(uint32_t(kind), kOrvParameterSetTypeCode);
  Message payload;
  // The flattened message is the tail of the bytes, so it starts at size minus payloadSize: with
  // 300 bytes and a payload of 120 it would start at 180.
  ASSERT_EQ(payload.Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - payloadSize,
                              uint32_t(payloadSize)),
            0);
  EXPECT_TRUE(payload.HasField("__deep"));
  EXPECT_TRUE(payload.HasField("default/psets/2"));
  EXPECT_FALSE(payload.HasField("default/psets/1"));

  // Pasting it uploads the tree.
  gateway_.Clear();
  // A payload that carries whole trees goes out as one upload under the kind's path, not as a
  // "Set" per object as in the plain paste.
  EXPECT_EQ(table_->Paste(), 1);
  EXPECT_EQ(gateway_.Calls("Upload"), std::vector<std::string>{"Upload default/psets/"});
}

TEST_F(OrvTableWidgetDragTest, ClipboardOfAnotherKindCannotBePasted) {
  // The payload has a key like a real drag, but its type code is that of cues, and that alone must
  // rule it out.
  Message cue(kOrvCueTypeCode);
  ASSERT_EQ(cue.AppendInt32("drg_key", 1), 0);
  (void)PutMimeDataOnClipboard(NewDragMimeData(77, "default/cues/", cue, "x"));
  EXPECT_FALSE(table_->CanPaste());
  // Copy also puts text on the clipboard, yet text without the drag format is not enough to paste.
  QApplication::clipboard()->setText("plain text");
  EXPECT_FALSE(table_->CanPaste());
  uint32_t selected = 0, marked = 0;
  EXPECT_EQ(table_->GetEditOperationFlags(selected, marked) & kEditPaste, 0u);
}

TEST_F(OrvTableWidgetDragTest, RightPressDragsOnlyTheUnselectedPressedRow) {
  // The recorder has to exist before the click, because the drag starts inside CellContextClick
  // and is read back through Last().
  msgkit_test::DragRecorder recorder;
  AddSets({{1, "a"}, {2, "b"}, {3, "c"}});
  SelectRows({1, 2});
  // Row 3 lies outside the selection {1, 2}, so the drag must carry that one object and neither of
  // the selected ones.
  table_->CellContextClick(table_->GetRowOfId(3), kTableColumnName, QPoint());
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  int32_t kind = 0;
  int64_t source = 0;
  String description;
  int32_t payloadSize = 0;
  const QByteArray bytes =
      ParseDragMimeData(msgkit_test::DragRecorder::Last().get(), &kind, &source, nullptr, &description, &payloadSize);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(uint32_t(kind), kOrvParameterSetTypeCode);
  // This is the server id of the fixture's table; it tells a receiver where the drag came from.
  EXPECT_EQ(source, 77);
  EXPECT_STREQ(description.Cstr(), "default/psets/");
  Message drag;
  ASSERT_EQ(drag.Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()) + bytes.size() - payloadSize,
                           uint32_t(payloadSize)),
            0);
  EXPECT_EQ(drag.CountFieldItems("drg_obj"), 1u);
  String text;
  ASSERT_EQ(drag.ReadString("drg_desc", text), 0);
  EXPECT_STREQ(text.Cstr(), "Control Point Set");
}

TEST_F(OrvTableWidgetDragTest, ServerCopyDragsParkTreesOnTheHostAndRotateSlots) {
  msgkit_test::DragRecorder recorder;
  table_->serverCopy = true;
  AddSets({{1, "a"}});
  // The table's id is part of the node name, which keeps the parked nodes of tables with different
  // ids apart.
  const std::string prefix = "__asyncdrag:" + std::to_string(table_->GetTableId()) + ":";
  for (int drag = 0; drag < 11; ++drag) table_->CellContextClick(0, kTableColumnName, QPoint());
  const std::vector<std::string> sets = host_.Calls("Set ");
  ASSERT_EQ(sets.size(), 11u);
  // The first drag parks its tree under slot 0 but clears slot 10, which no drag has used yet: the
  // removal is sent without asking whether the slot is filled.
  EXPECT_EQ(sets[0], "Set " + prefix + "10 remove flags=0 pos=- owner=-");
  EXPECT_EQ(sets[10], "Set " + prefix + "0 remove flags=0 pos=- owner=-");  // the 11th drag drops the 1st's node
  const std::vector<std::string> trees = gateway_.Calls("Tree ");
  ASSERT_EQ(trees.size(), 11u);
  EXPECT_EQ(trees[0], "Tree " + prefix + "0 depth=-1 default/psets/1:-");

  host_.Clear();
  MessageRef tree = GetMessageFromPool();
  ASSERT_EQ(tree->AppendMessage("default/psets/1", SetMessage("a")), 0);
  // Slot 3 is not the latest drag. Unlike clipboard copies, earlier drags stay valid, so their
  // replies are still stored under their own slot.
  table_->NodeTreeReceived(String((prefix + "3").c_str()), tree);
  EXPECT_EQ(host_.calls, std::vector<std::string>{"Set " + prefix + "3 flags=0 pos=- owner=-"});
  // The table marks the very message it was given, so the caller's reference shows the added field
  // too.
  EXPECT_TRUE(tree->HasField("__deep"));
}

TEST_F(OrvTableWidgetDragTest, DropOfAServerCopyWaitsForTheHostNode) {
  MessageRef drag = GetMessageFromPool(kOrvParameterSetTypeCode);
  // Instead of objects the drag names the host node that will hold them, so the drop has to wait
  // for that node.
  ASSERT_EQ(drag->AppendString("__pendingkey", "__asyncdrag:5:2"), 0);
  ASSERT_EQ(drag->AppendInt32("drg_key", 1), 0);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(99, "default/psets/", *drag, "x"));
  ASSERT_TRUE(table_->HandleMimeDrop(false, -1, mime.get(), true));
  // The two wildcards stand for the path levels the target cannot know from the key; the node
  // turns up below as /host/session/ plus the key.
  EXPECT_EQ(host_.Calls("Subscribe"), std::vector<std::string>{"Subscribe /*/*/__asyncdrag:5:2 -"});
  EXPECT_EQ(table_->GetNumPendingDrops(), 1);
  EXPECT_TRUE(gateway_.Calls("Set ").empty());

  MessageRef tree = GetMessageFromPool();
  ASSERT_EQ(tree->AppendBool("__deep", true), 0);
  ASSERT_EQ(tree->AppendMessage("default/psets/1", SetMessage("a")), 0);
  host_.subscribers.clear();
  table_->NodeUpdatesBegin();  // a stray update of another table's key changes nothing
  table_->NodeUpdatesDone();
  gateway_.Clear();
  // The host proxy hands the node to the table.
  table_->CompleteAsyncDrop("/host/session/__asyncdrag:5:2", tree);
  EXPECT_EQ(table_->GetNumPendingDrops(), 0);
  EXPECT_EQ(host_.Calls("Unsubscribe"), std::vector<std::string>{"Unsubscribe /*/*/__asyncdrag:5:2 -"});
  EXPECT_EQ(gateway_.Calls("Upload"), std::vector<std::string>{"Upload default/psets/"});
  table_->CompleteAsyncDrop("/host/session/__asyncdrag:5:2", tree);  // a second copy is ignored
  EXPECT_EQ(gateway_.Calls("Upload").size(), 1u);
}

TEST_F(OrvTableWidgetDragTest, AbandonedPendingDropsExpire) {
  MessageRef drag = GetMessageFromPool(kOrvParameterSetTypeCode);
  ASSERT_EQ(drag->AppendString("__pendingkey", "__asyncdrag:5:2"), 0);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(99, "default/psets/", *drag, "x"));
  ASSERT_TRUE(table_->HandleMimeDrop(false, -1, mime.get(), true));
  // The time is passed in, so the test can jump ahead without waiting. At the present moment the
  // drop is still younger than the limit.
  EXPECT_EQ(table_->ExpirePendingDrops(CurrentRunTimeMicros()), 0);
  host_.Clear();
  EXPECT_EQ(table_->ExpirePendingDrops(CurrentRunTimeMicros() + OrvTableDragSlots::kPendingDropExpiryMicros + 1), 1);
  EXPECT_EQ(table_->GetNumPendingDrops(), 0);
  // Expiry must also end the subscription, or the table would go on listening for a node nobody
  // waits for.
  EXPECT_EQ(host_.Calls("Unsubscribe"), std::vector<std::string>{"Unsubscribe /*/*/__asyncdrag:5:2 -"});
}

TEST_F(OrvTableWidgetDragTest, ReorderWithinAnIndexedTableMovesEachEntryButTheAnchor) {
  Make(true);
  // Column -1 means index order, so that row positions and index positions agree.
  table_->SortBy(-1, true);
  table_->NodeUpdatesBegin();
  for (int id : {1, 2, 3, 4}) {
    table_->NodeDataUpdated(String(("default/psets/I" + std::to_string(id)).c_str()), SetMessage("x"));
    table_->IndexEntryInserted("default/psetidx", id - 1, String(("I" + std::to_string(id)).c_str()));
  }
  table_->NodeUpdatesDone();
  SelectRows({1, 3});
  Hashtable<int32_t, MessageRef> items;
  (void)items.PutValue(1, SetMessage("x"));
  (void)items.PutValue(3, SetMessage("x"));
  gateway_.Clear();
  table_->InsertOrReorderItems(2, "default/psets/", items, true, false);  // anchor: id 3 at position 2
  // I1 goes before I3, giving 2, 1, 3, 4. I3 is itself the entry at the target position and would
  // be moved before itself, so it is left out.
  EXPECT_EQ(gateway_.Calls("Move"), std::vector<std::string>{"Move default/psetidx/I1 I3"});
  gateway_.Clear();
  // Position 4 is past the last of four entries, so there is no anchor and both are appended in
  // turn: 2, 3, 4, 1 and then 2, 4, 1, 3.
  table_->InsertOrReorderItems(4, "default/psets/", items, true, false);
  EXPECT_EQ(gateway_.Calls("Move"),
            (std::vector<std::string>{"Move default/psetidx/I1 append", "Move default/psetidx/I3 append"}));
}

TEST_F(OrvTableWidgetDragTest, OwnDropIsRefusedWithoutAnIndex) {
  AddSets({{1, "a"}});
  SelectRows({1});
  ASSERT_EQ(table_->Copy(), 0);
  // The first argument tells that the drag began in this table. Without an index there is no order
  // to change, while the same data from elsewhere is welcome.
  EXPECT_FALSE(table_->HandleMimeDrop(true, 0, QApplication::clipboard()->mimeData(), false));
  EXPECT_TRUE(table_->HandleMimeDrop(false, 0, QApplication::clipboard()->mimeData(), false));
}

TEST_F(OrvTableWidgetDragTest, DropBelowTheMiddleOfTheLastRowAppends) {
  AddSets({{1, "a"}, {2, "b"}});
  const int32_t top = table_->rowViewportPosition(1), height = table_->rowHeight(1);
  EXPECT_EQ(table_->GetDropRow(table_->rowViewportPosition(0) + 1), 0);
  EXPECT_EQ(table_->GetDropRow(top + 1), 1);
  // From the middle of the last row on, the result is 2, the row count, which stands for
  // appending; the upper half still gives row 1.
  EXPECT_EQ(table_->GetDropRow(top + height / 2), 2);
  EXPECT_EQ(table_->GetDropRow(top + height + 40), 2);
}

TEST_F(OrvTableWidgetDragTest, DraggingOverAnIndexedTableMarksTheDropRowAndDropInserts) {
  Make(true);
  table_->NodeUpdatesBegin();
  for (int id : {1, 2, 3}) {
    table_->NodeDataUpdated(String(("default/psets/I" + std::to_string(id)).c_str()), SetMessage("x"));
    table_->IndexEntryInserted("default/psetidx", id - 1, String(("I" + std::to_string(id)).c_str()));
  }
  table_->NodeUpdatesDone();
  table_->show();
  // Row positions and drag events need a laid-out, visible view.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table_.get()));
  OrvParameterSet set;
  set.SetName("dropped");
  Hashtable<int32_t, const OrvDBObject*> objects;
  ASSERT_EQ(objects.PutValue(9, &set), 0);
  MessageRef drag = CreateDragMessage(objects);
  ASSERT_TRUE(drag);
  std::unique_ptr<QMimeData> mime(NewDragMimeData(5, "default/psets/", *drag, "x"));
  QWidget* viewport = table_->viewport();
  // Events go to the viewport, so points are in its coordinates. Two pixels below the top of row 1
  // is in its upper half and means "before row 1"; 30 pixels below row 2 means position 3.
  const QPoint overSecond(10, table_->rowViewportPosition(1) + 2);
  const QPoint belowAll(10, table_->rowViewportPosition(2) + table_->rowHeight(2) + 30);

  QDragEnterEvent enter(overSecond, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(overSecond, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  EXPECT_EQ(table_->GetDropIndicatorRow(), 1);
  QDragMoveEvent moveBelow(belowAll, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &moveBelow);
  EXPECT_EQ(table_->GetDropIndicatorRow(), 3);
  QDragLeaveEvent leave;
  QApplication::sendEvent(viewport, &leave);
  EXPECT_EQ(table_->GetDropIndicatorRow(), -1);

  // The leave event ended the previous drag, so the drop needs a new enter first.
  QApplication::sendEvent(viewport, &enter);
  gateway_.Clear();
  QDropEvent drop(overSecond, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The drop at row 1 names I2, the object now at that row, as the one to insert before. The path
  // carries no id for the new object.
  EXPECT_EQ(gateway_.Calls("Set "), std::vector<std::string>{"Set default/psets/ flags=1 pos=I2 owner=-"});
  EXPECT_EQ(table_->GetDropIndicatorRow(), -1);

  gateway_.SetConnected(false);  // a disconnected table refuses drags
  QDragEnterEvent refused(overSecond, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace msgkit
