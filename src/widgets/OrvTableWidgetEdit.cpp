// OrvTableWidgetEdit.cpp — the Edit-menu operations of a database-object table and the server commands they send.
#include "widgets/OrvTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QMenu>

#include <algorithm>
#include <iterator>

namespace msgkit {

namespace {

constexpr const char* kPathsField = "!SnKy";
constexpr const char* kNoDelayField = "nodelay";
constexpr const char* kCheckRefsField = "checkrefs";
constexpr const char* kAutoNameField = "autoname";
constexpr const char* kObjectPermissionsField = "o_per";
constexpr uint32_t kRecallCommand = MakeTypeCode("CueG");
constexpr uint32_t kDuplicateCommand = MakeTypeCode("CueF");
constexpr uint32_t kDeleteCommand = MakeTypeCode("CueH");
constexpr uint32_t kIndividualizeCommand = MakeTypeCode("Cuen");
constexpr uint32_t kShareCommand = MakeTypeCode("Cueo");
// Permission bit values of "o_per".
constexpr int32_t kModifiableBits = 2;
constexpr int32_t kEnabledBits = 4;
constexpr int32_t kDeletableBits = 8;
constexpr int32_t kLockBits = kModifiableBits | kDeletableBits;

QByteArray EditTitleBytes(const QString& text) { return text.toUtf8(); }

}  // namespace

QString OrvTableWidget::FormatTitle(const char* text, bool single) const {
  return tr(text).arg(single ? itemName_ : kindTitle_);
}

bool OrvTableWidget::AllSelectedPermitted(const OrvTableSelection& selection, int32_t bits, int32_t privilege) const {
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    if (*object == nullptr || ((*object)->GetPermissionBits() & bits) != bits) return false;
    if (!IsPermittedFor(privilege, *id)) return false;
  }
  return true;
}

bool OrvTableWidget::AnySelectedPermitted(const OrvTableSelection& selection, int32_t bits, int32_t privilege) const {
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    if (*object != nullptr && ((*object)->GetPermissionBits() & bits) == bits && IsPermittedFor(privilege, *id)) {
      return true;
    }
  }
  return false;
}

bool OrvTableWidget::CanRecallSelection(const OrvTableSelection& selection) const {
  return AllSelectedPermitted(selection, kEnabledBits, GetRecallPrivilege());
}

uint32_t OrvTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  const bool writable = IsWritable();
  uint32_t flags = writable ? kEditNew : 0;
  OrvTableSelection selection;
  if (rowCount_ > 0) {
    flags |= kEditSelectAll | kEditSelect;
    GetSelectedItems(selection);
    selectedItems += selection.GetNumItems();
    markedItems += highlightedIds_.GetNumItems();
  }
  if (selection.HasItems()) {
    flags |= kEditCopy;
    if (writable) {
      const int32_t privilege = GetEditPrivilege();
      flags |= kEditDuplicate;
      if (AllSelectedPermitted(selection, kDeletableBits, privilege)) flags |= kEditDelete | kEditCut;
      if (AllSelectedPermitted(selection, kModifiableBits, privilege)) {
        flags |= kEditLock;
        if (AnySelectedPermitted(selection, kEnabledBits, privilege)) flags |= kEditDisable;
        if (!AllSelectedPermitted(selection, kEnabledBits, privilege)) flags |= kEditEnable;
      } else {
        if (AllSelectedPermitted(selection, 0, privilege)) flags |= kEditUnlock;
        if (AnySelectedPermitted(selection, kModifiableBits, privilege)) flags |= kEditLock;
      }
    }
  }
  if (writable && CanPaste()) flags |= kEditPaste;
  return flags;
}

void OrvTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) {
  const bool n = selection.HasItems();
  const bool writable = IsWritable();
  const bool deletable = AllSelectedPermitted(selection, kDeletableBits, GetEditPrivilege());
  const bool recallable = CanRecallSelection(selection);
  // Items by position, separators not counted: a writable table; a selection; deletable
  // objects; then recallable ones.
  const bool rules[] = {writable, writable && n, writable && n && deletable, n && recallable};
  for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
    QMenu* menu = *it;
    menu->menuAction()->setEnabled(subscribed_);
    size_t item = 0;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      action->setEnabled(rules[std::min(item, std::size(rules) - 1)]);
      ++item;
    }
  }
}

void OrvTableWidget::EnableMenuItemsByActionId(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) {
  const bool n = selection.HasItems();
  const bool writable = IsWritable();
  const bool deletable = AllSelectedPermitted(selection, kDeletableBits, GetEditPrivilege());
  const bool recallable = n && CanRecallSelection(selection);
  const bool rules[] = {writable, writable && n, writable && n && deletable, recallable, recallable};
  for (QMenu* menu : menus) {
    menu->menuAction()->setEnabled(subscribed_);
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const int id = action->data().toInt();
      if (id >= 0 && size_t(id) < std::size(rules)) action->setEnabled(rules[id]);
    }
  }
}

int32_t OrvTableWidget::SendCommand(const MessageRef& message, const QString& undoTitle) {
  if (!message) return -1;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  if (undoTitle.isEmpty()) return gateway->SendMessageToServer(message, this);
  gateway->BeginBatch(EditTitleBytes(undoTitle).constData());
  const int32_t result = gateway->SendMessageToServer(message, this);
  (void)gateway->EndBatch();  // the send's result is what counts
  return result;
}

void OrvTableWidget::MakeSelectionMessage(MessageRef& out, uint32_t what, int32_t* count) {
  out.ReleaseItem();
  if (count != nullptr) *count = 0;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (selection.IsEmpty()) return;
  MessageRef message = GetMessageFromPool(what);
  if (!message) return;
  int32_t added = 0;
  for (const int32_t id : rowList_) {
    if (!selection.ContainsKey(id)) continue;
    String path;
    GetObjectPath(path, id);
    if (message->AppendString(kPathsField, path) != 0) return;
    ++added;
  }
  out = message;
  if (count != nullptr) *count = added;
}

void OrvTableWidget::RecallItemRequested() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (!CanRecallSelection(selection)) return;
  MessageRef message;
  MakeSelectionMessage(message, kRecallCommand);
  (void)SendCommand(message, QString());  // a refused recall shows as no change
}

void OrvTableWidget::InstantRecallItemRequested() {
  // Instant recall needs the same permission as a plain one.
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (!CanRecallSelection(selection)) return;
  MessageRef message;
  MakeSelectionMessage(message, kRecallCommand);
  if (!message || message->AppendBool(kNoDelayField, true) != 0) return;
  (void)SendCommand(message, QString());  // a refused recall shows as no change
}

void OrvTableWidget::NewItemRequested() { CreateItem(nullptr, true); }

int32_t OrvTableWidget::PingAutoBegin(const String& name) {
  return GetAutomationGateway()->PingServer(String("begin_auto:") + name, this);
}

void OrvTableWidget::CreateItem(const char* name, bool isNew) {
  std::unique_ptr<OrvDBObject> object(CreateObject());
  if (!object) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const QString namingBase = name != nullptr ? QString::fromUtf8(name) : (nameNewItemsAfterKind_ ? itemName_ : QString());
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(EditTitleBytes(tr("Create %1").arg(itemName_)).constData());
  if (PingAutoBegin(isNew ? GetDefaultNewItemName() : GetDefaultDupItemName()) == 0) {
    (void)MakeInsertMessage(*object, -1, namingBase);  // a failed insert leaves nothing to select
    (void)gateway->PingServer(String("end_auto"), this);
  }
  (void)gateway->EndBatch();
}

int32_t OrvTableWidget::MakeInsertMessage(const OrvDBObject& object, int32_t position, const QString& namingBase) {
  MessageRef message = GetMessageFromPool();
  if (!message || object.SaveToMessage(*message) != 0) return -1;
  if (object.GetName().Length() == 0 && !namingBase.isEmpty()) {
    if (message->AppendString(kAutoNameField, String(EditTitleBytes(namingBase).constData())) != 0) return -1;
  }
  String before;
  const bool hasBefore = position >= 0 && size_t(position) < indexOrder_.size() && indexOrder_[size_t(position)] >= 0;
  if (hasBefore) FormatObjectId(before, indexOrder_[size_t(position)]);
  String indexPath, basePath;
  GetIndexPath(indexPath);
  GetBasePath(basePath);
  return GetAutomationGateway()->SetNodeData(basePath, message, indexPath.Length() > 0 ? kSetNodeDataFlagInsert : 0,
                                             hasBefore ? before.Cstr() : nullptr, nullptr);
}

int32_t OrvTableWidget::DuplicateItemRequested() {
  const int32_t status = PingAutoBegin(GetDefaultDupItemName());
  if (status != 0) return status;
  MessageRef message;
  int32_t count = 0;
  MakeSelectionMessage(message, kDuplicateCommand, &count);
  (void)SendCommand(message, FormatTitle("Duplicate %1", count == 1));  // the pings bracket it either way
  return GetAutomationGateway()->PingServer(String("end_auto"), this);
}

int32_t OrvTableWidget::DeleteItemRequested() {
  MessageRef message;
  int32_t count = 0;
  MakeSelectionMessage(message, kDeleteCommand, &count);
  if (!message) return -1;
  String checkRefs;
  GetReferenceCheckText(checkRefs);
  if (checkRefs.Length() > 0 && message->AppendString(kCheckRefsField, checkRefs) != 0) return -1;
  return SendCommand(message, FormatTitle("Delete %1", count == 1));
}

bool OrvTableWidget::DoubleClicked(int row, int column, int fromView) {
  const bool enabled = IsDoubleClickActionEnabled();
  if (!enabled || fromView != 1) return enabled;
  if (IsWritable() && CanEditCell(row, column)) return true;
  if (GetAutomationGateway()->IsActionPermitted(kDoubleClickRecallPrivilege, nullptr)) {
    RecallItemRequested();
    return true;
  }
  return false;
}

void OrvTableWidget::DoubleClickedAux(const QModelIndex& index) {
  (void)DoubleClicked(index.row(), index.column(), 1);
}

int32_t OrvTableWidget::SetPermissionBits(const QString& verb, bool clear, int32_t bits) {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  const QString subject = selection.GetNumItems() == 1 ? itemName_ : kindTitle_;
  gateway->BeginBatch(EditTitleBytes(tr("%1 %2").arg(verb, subject)).constData());
  int32_t result = -1;
  std::unique_ptr<OrvDBObject> scratch(CreateObject());
  const int32_t privilege = GetEditPrivilege();
  for (size_t i = 0; scratch && i < rowList_.size(); ++i) {
    const int32_t id = rowList_[i];
    const OrvDBObject* const* object = selection.GetValuePointer(id);
    if (object == nullptr || *object == nullptr || !IsPermittedFor(privilege, id)) continue;
    MessageRef message = GetMessageFromPool();
    if (!message || (*object)->SaveToMessage(*message) != 0 || scratch->SetFromMessage(*message) != 0) continue;
    const int32_t permissions = scratch->GetPermissionBits();
    scratch->SetPermissionBits(clear ? (permissions & ~bits) : (permissions | bits));
    message->ClearFields();
    if (scratch->SaveToMessage(*message) != 0) continue;
    String path;
    GetObjectPath(path, id);
    if (gateway->SetNodeData(path, message, 0, nullptr, nullptr) == 0) {
      IncrementPendingEdits(id);
      result = 0;
    }
  }
  (void)gateway->EndBatch();
  return result;
}

int32_t OrvTableWidget::LockItems() { return SetPermissionBits(tr("Lock"), true, kLockBits); }
int32_t OrvTableWidget::UnlockItems() { return SetPermissionBits(tr("Unlock"), false, kLockBits); }
int32_t OrvTableWidget::EnableItems() { return SetPermissionBits(tr("Enable"), false, kEnabledBits); }
int32_t OrvTableWidget::DisableItems() { return SetPermissionBits(tr("Disable"), true, kEnabledBits); }

int32_t OrvTableWidget::UniquifyItems() {
  MessageRef message;
  MakeSelectionMessage(message, kIndividualizeCommand);
  return message ? SendCommand(message, tr("Individualize Subcues")) : -1;
}

int32_t OrvTableWidget::ShareifyItems() {
  MessageRef message;
  MakeSelectionMessage(message, kShareCommand);
  return message ? SendCommand(message, tr("Share Subcues")) : -1;
}

int32_t OrvTableWidget::New() {
  NewItemRequested();
  return 0;
}

int32_t OrvTableWidget::Duplicate() {
  (void)DuplicateItemRequested();  // the Edit menu reports no failure
  return 0;
}

int32_t OrvTableWidget::Delete(bool force) {
  (void)force;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  if (selection.IsEmpty()) return -1;
  (void)DeleteItemRequested();  // refusals come back as unchanged nodes
  return 0;
}

int32_t OrvTableWidget::Cut() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(EditTitleBytes(FormatTitle("Cut %1", selection.GetNumItems() == 1)).constData());
  const int32_t copied = Copy();
  if (copied == 0) (void)DeleteItemRequested();  // refusals come back as unchanged nodes
  (void)gateway->EndBatch();
  return copied == 0 ? 0 : -1;
}

int32_t OrvTableWidget::SelectAll() {
  if (rowCount_ <= 0) return -1;
  selectionModel()->select(QItemSelection(model_->index(0, 0), model_->index(rowCount_ - 1, numColumns_ - 1)),
                           QItemSelectionModel::Select);
  return 0;
}

String OrvTableWidget::GetItemTypeName(bool plural) const {
  return String(EditTitleBytes(plural ? kindTitle_ : itemName_).constData());
}

}  // namespace msgkit
