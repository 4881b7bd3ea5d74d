// OrvTableWidgetDrag.cpp — drags, drops, copy and paste of database objects, across processes through the host daemon.
#include "widgets/OrvTableWidget.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvSimpleWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

#include <chrono>

namespace msgkit {

namespace {

constexpr const char* kPendingKeyField = "__pendingkey";
constexpr const char* kDeepField = "__deep";
constexpr const char* kDragDescriptionField = "drg_desc";
constexpr const char* kAsyncDragPrefix = "__asyncdrag";
constexpr const char* kHostNodePrefix = "/*/*/";

QByteArray DragTitleBytes(const QString& text) { return text.toUtf8(); }

String DragText(const QString& text) { return String(DragTitleBytes(text).constData()); }

}  // namespace

MessageRef OrvTableWidget::MakeDragMessage(const OrvTableSelection& objects) const {
  Hashtable<int32_t, const OrvDBObject*> items;
  for (const int32_t id : rowList_) {
    OrvDBObject* const* object = objects.GetValuePointer(id);
    if (object != nullptr && *object != nullptr && items.PutValue(id, *object) != 0) return MessageRef();
  }
  MessageRef drag = CreateDragMessage(items);
  if (!drag || SetDragDescription(*drag, DragText(itemName_), DragText(kindTitle_)) != 0) return MessageRef();
  return drag;
}

void OrvTableWidget::CellContextClick(int32_t row, int32_t column, const QPoint& position) {
  const int32_t id = GetRowID(row);
  if (serverId_ == 0 || !IsWritable() || id < 0) return;
  OrvTableSelection objects;
  GetSelectedItems(objects);
  if (!objects.ContainsKey(id)) {
    objects.Clear();
    if (OrvDBObject* object = FindRowItem(id)) (void)objects.PutValue(id, object);
  }
  if (objects.IsEmpty()) return;
  if (mayEdit_ && (IsLockedColumn(column) || AnySelectedPermitted(objects, 2, GetEditPrivilege()))) {
    int32_t current = -1;
    if (GetCellChoices(objects, column, cellChoices_, current, position) == 0) {
      if (cellChoices_.empty()) return;
      auto* menu = new OrvPopupMenu(true, this, SLOT(PopupMenuItemChosen(int, int, int)), this);
      for (size_t i = 0; i < cellChoices_.size(); ++i) menu->AddItem(cellChoices_[i].second, int(i), true, int32_t(i) == current);
      menu->Go(column, id);
      return;
    }
  }
  MessageRef drag = MakeDragMessage(objects);
  if (!drag) return;
  if (UsesServerCopy()) {
    if (hostGateway_ == nullptr) return;
    const OrvTableDragSlots::Drag slot = dragSlots_.NextDrag();
    (void)hostGateway_->SetNodeData(DragText(slot.keyToRemove), MessageRef(), 0, nullptr, nullptr);  // may be absent
    const String key = DragText(slot.key);
    if (drag->AppendString(kPendingKeyField, key) != 0) return;
    Queue<String> paths;
    for (const int32_t each : rowList_) {
      if (!objects.ContainsKey(each)) continue;
      String path;
      GetObjectPath(path, each);
      if (paths.AppendItem(path) != 0) return;
    }
    if (GetAutomationGateway()->RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), key, -1, this) != 0) return;
  }
  String basePath;
  GetDragBasePath(basePath);
  QString text;
  GetItemsText(text, id);
  (void)StartValueDrag(this, NewDragMimeData(serverId_, basePath, *drag, text));  // the drag owns the data
}

void OrvTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (!tree) return;
  if (tree->OverwriteBool(true, kDeepField, 0, true) != 0) return;
  (void)tree->DeleteField(kDragDescriptionField);  // absent unless a peer sent one
  if (SetDragDescription(*tree, DragText(itemName_), DragText(kindTitle_)) != 0) return;
  if (treeId.StartsWith(kAsyncDragPrefix)) {
    if (hostGateway_ != nullptr) (void)hostGateway_->SetNodeData(treeId, tree, 0, nullptr, nullptr);
    return;
  }
  if (pendingCopyTreeId_.Length() > 0 && treeId == pendingCopyTreeId_) {
    pendingCopyTreeId_ = "";
    tree->what = GetKindTypeCode();
    String basePath;
    GetDragBasePath(basePath);
    QString text;
    GetItemsText(text, -1);
    (void)PutMimeDataOnClipboard(NewDragMimeData(serverId_, basePath, *tree, text));
  }
}

int32_t OrvTableWidget::Copy() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (selection.IsEmpty()) return -1;
  if (UsesServerCopy()) {
    IAutomationUpdateGateway* gateway = GetAutomationGateway();
    if (pendingCopyTreeId_.Length() > 0) {
      (void)gateway->CancelNodeTreeReplies(pendingCopyTreeId_, this);  // its reply may be gone already
      pendingCopyTreeId_ = "";
    }
    Queue<String> paths;
    for (const int32_t id : rowList_) {
      if (!selection.ContainsKey(id)) continue;
      String path;
      GetObjectPath(path, id);
      if (paths.AppendItem(path) != 0) return -1;
    }
    char buffer[24];
    snprintf(buffer, sizeof(buffer), "%lu", static_cast<unsigned long>(copyCounter_++));
    pendingCopyTreeId_ = buffer;
    if (gateway->RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), pendingCopyTreeId_, -1, this) != 0) {
      pendingCopyTreeId_ = "";
      return -1;
    }
    if (QClipboard* clipboard = QApplication::clipboard()) clipboard->clear();
    return 0;
  }
  MessageRef drag = MakeDragMessage(selection);
  if (!drag) return -1;
  String basePath;
  GetDragBasePath(basePath);
  QString text;
  GetItemsText(text, -1);
  return PutMimeDataOnClipboard(NewDragMimeData(serverId_, basePath, *drag, text));
}

int32_t OrvTableWidget::Paste() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  int32_t position = -1;
  for (HashtableIterator<int32_t, OrvDBObject*> it(selection); it.HasMoreEntries(); (void)it.NextKey()) {
    position = std::max(position, GetRowOfId(*it.CurrentKey()));
  }
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(DragTitleBytes(FormatTitle("Paste %1", selection.GetNumItems() == 1)).constData());
  const QClipboard* clipboard = QApplication::clipboard();
  const bool handled = clipboard != nullptr && HandleMimeDrop(false, position, clipboard->mimeData(), true);
  (void)gateway->EndBatch();
  return handled ? 1 : 0;
}

bool OrvTableWidget::CanPaste() {
  if (!IsWritable()) return false;
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  return data != nullptr && HandleMimeDrop(false, -1, data, false);
}

bool OrvTableWidget::HandleMimeDrop(bool own, int32_t row, const QMimeData* mimeData, bool perform) {
  if (mimeData == nullptr) return false;
  int32_t kind = 0;
  String sourcePath;
  int32_t payloadSize = 0;
  const QByteArray bytes = ParseDragMimeData(mimeData, &kind, nullptr, nullptr, &sourcePath, &payloadSize);
  if (bytes.isEmpty() || payloadSize <= 0) return false;
  if (!AcceptsTypeCode(uint32_t(kind), sourcePath)) return false;
  String indexPath;
  GetIndexPath(indexPath);
  if (own && indexPath.Length() == 0) return false;
  const bool reorder = own;
  if (!perform) return true;
  MessageRef message = GetMessageFromPool();
  const auto* payload = reinterpret_cast<const uint8_t*>(bytes.constData()) + (bytes.size() - payloadSize);
  if (!message || message->Unflatten(payload, uint32_t(payloadSize)) != 0) return false;
  String key;
  if (message->ReadString(kPendingKeyField, key) == 0) {
    if (hostGateway_ == nullptr) return true;
    dragSlots_.AddPendingDrop(QString::fromUtf8(key.Cstr()),
                              {QString::fromUtf8(sourcePath.Cstr()), row, reorder, CurrentRunTimeMicros()});
    if (hostGateway_->SubscribeToNodes(String(kHostNodePrefix) + key, ConstQueryFilterRef(), hostProxy_.get(), false) != 0) {
      OrvTableDragSlots::PendingDrop dropped;
      (void)dragSlots_.TakePendingDrop(QString::fromUtf8(key.Cstr()), &dropped);
      return true;
    }
    // A dragging process that quit never parks its trees: the drop gives up after a while.
    QTimer::singleShot(std::chrono::milliseconds(OrvTableDragSlots::kPendingDropExpiryMicros / 1000 + 1), this,
                       &OrvTableWidget::ExpireAbandonedDrops);
    return true;
  }
  return HandleDropMessage(message, sourcePath, row, reorder);
}

void OrvTableWidget::CompleteAsyncDrop(const String& nodePath, const MessageRef& message) {
  const char* key = nodePath.Cstr();
  for (int slashes = 0; slashes < 3 && key != nullptr; ++slashes) {
    key = strchr(key, '/');
    if (key != nullptr) ++key;
  }
  if (key == nullptr || *key == '\0' || !message) return;
  OrvTableDragSlots::PendingDrop drop;
  if (!dragSlots_.TakePendingDrop(QString::fromUtf8(key), &drop)) return;
  if (hostGateway_ != nullptr) {
    (void)hostGateway_->UnsubscribeFromNodes(String(kHostNodePrefix) + key, ConstQueryFilterRef(), hostProxy_.get());
  }
  (void)HandleDropMessage(message, DragText(drop.sourcePath), drop.row, drop.reorder);
}

int32_t OrvTableWidget::ExpirePendingDrops(uint64_t nowMicros) {
  QStringList keys;
  const int32_t expired = dragSlots_.ExpirePendingDrops(nowMicros, &keys);
  for (const QString& key : keys) {
    if (hostGateway_ == nullptr) break;
    (void)hostGateway_->UnsubscribeFromNodes(String(kHostNodePrefix) + DragText(key), ConstQueryFilterRef(),
                                             hostProxy_.get());  // the daemon may have dropped it already
  }
  return expired;
}

void OrvTableWidget::ExpireAbandonedDrops() { (void)ExpirePendingDrops(CurrentRunTimeMicros()); }

bool OrvTableWidget::HandleDropMessage(const MessageRef& message, const String& sourcePath, int32_t row, bool reorder) {
  if (!message) return false;
  Hashtable<int32_t, MessageRef> items;
  bool deep = false;
  if (message->HasField(kDeepField)) {
    deep = true;
    MessageFieldIterator names = message->IterateFieldNames(kMessageTypeCode, kHashtableIteratorNoRegister);
    for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
      const int32_t id = GetObjectIdFromPath(name->Cstr());
      MessageRef item;
      if (id < 0 || message->ReadMessage(*name, 0, item) != 0 || !item) continue;
      if (items.PutValue(id, item) != 0) return false;
    }
  } else if (GetDraggedObjects(*message, items) != 0) {
    return false;
  }
  if (items.IsEmpty()) return false;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  const QString verb = reorder ? tr("Reorder") : tr("Drop");
  gateway->BeginBatch(DragTitleBytes(tr("%1 %2").arg(verb, items.GetNumItems() == 1 ? itemName_ : kindTitle_)).constData());
  InsertOrReorderItems(row, sourcePath, items, reorder, deep);
  (void)gateway->EndBatch();
  return true;
}

void OrvTableWidget::InsertOrReorderItems(int32_t row, const String& sourcePath,
                                          const Hashtable<int32_t, MessageRef>& items, bool reorder, bool deep) {
  (void)sourcePath;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  const bool single = items.GetNumItems() == 1;
  String basePath;
  GetBasePath(basePath);
  if (deep) {
    gateway->BeginBatch(DragTitleBytes(FormatTitle("Insert %1", single)).constData());
    HashtableIterator<int32_t, MessageRef> it(items);
    const int32_t* id = nullptr;
    MessageRef* item = nullptr;
    while (it.GetNextKeyAndValue(id, item) == 0) {
      (void)gateway->UploadNodeData(basePath, *item);  // refusals come back as no new node
    }
    (void)gateway->EndBatch();
    return;
  }
  if (!reorder) {
    gateway->BeginBatch(DragTitleBytes(FormatTitle("Insert %1", single)).constData());
    std::unique_ptr<OrvDBObject> scratch(CreateObject());
    if (!scratch) MSGKIT_WARN_OUT_OF_MEMORY;
    HashtableIterator<int32_t, MessageRef> it(items);
    const int32_t* id = nullptr;
    MessageRef* item = nullptr;
    while (scratch && it.GetNextKeyAndValue(id, item) == 0) {
      if (!*item || scratch->SetFromMessage(**item) != 0) continue;
      const QString namingBase = scratch->GetName().Length() == 0 && nameNewItemsAfterKind_ ? itemName_ : QString();
      (void)MakeInsertMessage(*scratch, row, namingBase);  // refusals come back as no new node
    }
    (void)gateway->EndBatch();
    return;
  }
  gateway->BeginBatch(DragTitleBytes(FormatTitle("Reorder %1", single)).constData());
  String indexPath;
  GetIndexPath(indexPath);
  if (indexPath.Length() > 0) {
    const int32_t anchor = row >= 0 && size_t(row) < indexOrder_.size() ? indexOrder_[size_t(row)] : -1;
    String anchorName;
    if (anchor >= 0) FormatObjectId(anchorName, anchor);
    for (HashtableIterator<int32_t, MessageRef> it(items); it.HasMoreEntries(); (void)it.NextKey()) {
      const int32_t id = *it.CurrentKey();
      if (id == anchor) continue;
      String name;
      FormatObjectId(name, id);
      (void)gateway->SendPathTextCommand(indexPath + "/" + name, anchor >= 0 ? anchorName.Cstr() : "append");
    }
  }
  (void)gateway->EndBatch();
}

bool OrvTableWidget::CanDropAtRow(const QDropEvent* event) {
  return HandleMimeDrop(event->source() == this, rowAt(event->position().toPoint().y()), event->mimeData(), false);
}

bool OrvTableWidget::DropAtRow(const QDropEvent* event) {
  return HandleMimeDrop(event->source() == this, GetDropRow(event->position().toPoint().y()), event->mimeData(), true);
}

int32_t OrvTableWidget::GetDropRow(int32_t y) const {
  bool anyVisible = false;
  for (int32_t column = 0; column < numColumns_ && !anyVisible; ++column) anyVisible = !isColumnHidden(column);
  if (!anyVisible || rowCount_ == 0) return rowCount_;
  const int32_t row = rowAt(y);
  if (row < 0) return rowCount_;
  if (row == rowCount_ - 1) {
    const int32_t middle = rowViewportPosition(row) + rowHeight(row) / 2;
    if (y >= middle) return rowCount_;
  }
  return row;
}

void OrvTableWidget::SetDropIndicatorRow(int32_t row) {
  if (row == dropIndicatorRow_) return;
  dropIndicatorRow_ = row;
  InvalidateAllCells();
}

void OrvTableWidget::dragEnterEvent(QDragEnterEvent* event) {
  dragAccepted_ = IsWritable() && CanDropAtRow(event);
  if (dragAccepted_) {
    QTableView::dragEnterEvent(event);
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void OrvTableWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!CanAcceptDrag(event)) {
    event->ignore();
    return;
  }
  QTableView::dragMoveEvent(event);
  event->acceptProposedAction();
  String indexPath;
  GetIndexPath(indexPath);
  if (dragAccepted_ && indexPath.Length() > 0) SetDropIndicatorRow(GetDropRow(event->position().toPoint().y()));
}

void OrvTableWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  QTableView::dragLeaveEvent(event);
  dragAccepted_ = false;
  SetDropIndicatorRow(-1);
  DragLeft(event);
}

void OrvTableWidget::dropEvent(QDropEvent* event) {
  dragAccepted_ = false;
  if (IsWritable() && DropAtRow(event)) event->acceptProposedAction();
  SetDropIndicatorRow(-1);
  if (!event->isAccepted()) QTableView::dropEvent(event);
}

}  // namespace msgkit
