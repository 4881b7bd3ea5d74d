// SubcueEntryTableWidget.cpp — the subcue entry table: the shown cue, the subcue headers, row colours, menus, drops and selection by control points.
#include "windows/cues/SubcueEntryTableWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointValue.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/ReferencesMenu.h"
#include "widgets/SelectFilterDialog.h"

#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <cstdlib>
#include <new>

namespace msgkit {

namespace {

// InsertOrReorderItems compares the source path of a drop with this text, so the match includes
// the final slash.
constexpr const char* kSubcuesFolder = "default/subcues/";
// This tag and the next one begin the names of tree requests; NodeTreeReceived uses them to tell
// whose reply it holds.
constexpr const char* kEntrySelectTag = "SE_DSO";
// Must match the start of the tag that StartSubcueCapture builds, or capture replies would go to
// the base class.
constexpr const char* kCaptureTagPrefix = "__cap_";
constexpr uint32_t kEntryEditDelete = 4;
constexpr int32_t kEntryDeletableBits = 8;
constexpr uint32_t kEntryEditUniquifyShareifyFilter = 4096 | 8192 | 16384;
// Counted in QString units, meaning UTF-16 code units and not bytes.
constexpr int32_t kMaxSubcueEntryPatternLength = 1024;

/// The subcue id of "default/subcues/<id>", or -1 for any other path.
int32_t SubcueIdOfHeaderPath(const String& path) {
  const char* p = path.Cstr();
  const char* first = strchr(p, '/');
  if (first == nullptr || strncmp(first + 1, "subcues", 7) != 0) return -1;
  const char* second = strchr(first + 1, '/');
  if (second == nullptr || strchr(second + 1, '/') != nullptr) return -1;
  // Without the digit test atol would turn a name such as "abc" into 0, a valid subcue id.
  if (second[1] < '0' || second[1] > '9') return -1;
  return int32_t(atol(second + 1));
}

}  // namespace

// The initialiser of valueProxy_ calls GetValueGateway(), which reads valueGateway_. Members are
// initialised in the order of their declaration, so valueGateway_ has to be declared before
// valueProxy_.
SubcueEntryTableWidget::SubcueEntryTableWidget(IAutomationUpdateGateway* automationGateway,
                                               IAutomationUpdateGateway* hostGateway,
                                               IControlPointValueUpdateGateway* valueGateway, bool readOnly,
                                               QWidget* parent)
    : OrvTableWidget(kNumColumns, tr("Subcue Entry"), tr("Subcue Entries"), false, automationGateway, hostGateway,
                     readOnly, parent, -1),
      sharedColor_(Qt::yellow),
      missingColor_(QColor(Qt::red).lighter(150)),
      valueGateway_(valueGateway),
      valueProxy_(std::make_unique<ValueProxy>(GetValueGateway(), this)) {
  // Once, for the table's life: the headers do not depend on the shown cue.
  (void)GetAutomationGateway()->SubscribeToNodes(String("default/subcues/*"), ConstQueryFilterRef(), this, false);
  UpdateBackground();
  connect(this, &OrvTableWidget::SelectedIDsChanged, this, &SubcueEntryTableWidget::SelectedEntriesChanged);
}

// Ends the subscription made in the constructor with the same path and filter. The proxy was given
// a pointer to this table and is destroyed here, while the table's own members still exist.
SubcueEntryTableWidget::~SubcueEntryTableWidget() {
  (void)GetAutomationGateway()->UnsubscribeFromNodes(String("default/subcues/*"), ConstQueryFilterRef(), this);
  ClearSubcueHeaders();
  valueProxy_.reset();
}

// A null gateway passed to the constructor means the default one, which is looked up again on each
// call.
IControlPointValueUpdateGateway* SubcueEntryTableWidget::GetValueGateway() const {
  return valueGateway_ != nullptr ? valueGateway_ : GetDefaultControlPointValueUpdateGateway();
}

void SubcueEntryTableWidget::GetSubscriptionPath(String& out) const {
  if (cueId_ < 0) {
    out = "";
    return;
  }
  char buffer[48];
  snprintf(buffer, sizeof(buffer), "default/cues/%li/*", long(cueId_));
  out = buffer;
}

void SubcueEntryTableWidget::FormatObjectId(String& out, int32_t id) const {
  // Entries made by a capture are plain children, those inserted in order are "I"
  // children: an entry's path uses the name its node has.
  const auto it = entryNames_.find(id);
  if (it != entryNames_.end()) {
    out = it->second;
    return;
  }
  // An id whose node has not been seen gets the base class's name for it.
  OrvTableWidget::FormatObjectId(out, id);
}

// Viewing is judged by the right to edit the shown cue, so the index is the cue's id.
int32_t SubcueEntryTableWidget::GetViewPrivilege(int32_t& index) const {
  index = cueId_;
  return kEditCuesPrivilege;
}

// Switches the table to another cue, or to none when the id is negative. The state tied to the old
// cue is dropped before subscribing again, so that updates for the new cue start from clean
// tables.
void SubcueEntryTableWidget::SetCueID(int32_t cueId) {
  if (cueId == cueId_) return;
  reselectEntryId_ = -1;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  // Remembers the type of the first selected entry so that an entry of the same type can be
  // selected in the new cue. With nothing selected the earlier text is kept, so it lasts through a
  // cue that has no entry of that type.
  if (const OrvDBObject* const* first = selection.GetFirstValue(); first != nullptr) {
    reselectTypeText_ = GetEntrySubcueTypeText(*first);
  }
  cueId_ = cueId;
  // A capture in progress is abandoned; its late replies find no request of theirs.
  captureDiffEntries_.Clear();
  pendingCaptures_.Clear();
  capturedData_.Clear();
  captureTreeTag_ = "";
  rowColors_.clear();
  entryNames_.clear();
  UpdateBackground();
  (void)Resubscribe();
  UpdateBackground();
  Q_EMIT CueIDChanged(cueId_);
}

// The table shows a cue when exactly one is selected; none or several give -1.
void SubcueEntryTableWidget::CueIDsChanged(const OrvTableSelection& selection) {
  const int32_t* only = selection.GetNumItems() == 1 ? selection.GetFirstKey() : nullptr;
  SetCueID(only != nullptr ? *only : -1);
}

// The normal background needs both a cue and a connection; with either one missing the table looks
// disabled.
void SubcueEntryTableWidget::UpdateBackground() {
  const QPalette::ColorGroup group = cueId_ >= 0 && IsConnected() ? QPalette::Active : QPalette::Disabled;
  SetWidgetBackgroundColor(this, QApplication::palette().color(group, QPalette::Base), true);
}

// A real selection replaces the remembered one. An empty selection is ignored, since the rows
// vanish when the cue changes and the remembered type has to survive that.
void SubcueEntryTableWidget::SelectedEntriesChanged(const OrvTableSelection& selection) {
  if (selection.IsEmpty()) return;
  reselectTypeText_ = "";
  reselectEntryId_ = -1;
}

// Called with the result of the menu opened in CellContextClick. A negative cue id leads nowhere;
// any other is passed on as a request to show that cue.
void SubcueEntryTableWidget::SubcueReferencesMenuResult(int value1, int value2, int cueId) {
  (void)value1, (void)value2;
  if (cueId >= 0) Q_EMIT ShowCue(cueId);
}

void SubcueEntryTableWidget::CaptureDiffsRequested() { StartSubcueCapture(true); }

void SubcueEntryTableWidget::UpdateItemsRequested() { StartSubcueCapture(false); }

// The pointer belongs to subcues_ and is valid until the header is replaced or erased, so it
// should not be kept across node updates.
const OrvSubcueHeader* SubcueEntryTableWidget::FindSubcueHeader(int32_t subcueId) const {
  const auto it = subcues_.find(subcueId);
  return it != subcues_.end() ? it->second.get() : nullptr;
}

// The link between a row and its subcue: null if the object is not a subcue entry, or if no header
// with its id has arrived.
const OrvSubcueHeader* SubcueEntryTableWidget::SubcueOfEntry(const OrvDBObject* entry) const {
  const auto* e = dynamic_cast<const OrvSubcueEntry*>(entry);
  return e != nullptr ? FindSubcueHeader(e->GetSubcueID()) : nullptr;
}

String SubcueEntryTableWidget::GetEntrySubcueTypeText(const OrvDBObject* entry) const {
  const OrvSubcueHeader* header = SubcueOfEntry(entry);
  return header != nullptr ? header->GetTypeText() : String();
}

// An invalid QColor means that the row has no special colour; GetCellBackgroundColor tests for
// that.
QColor SubcueEntryTableWidget::GetRowColor(int32_t entryId) const {
  const auto it = rowColors_.find(entryId);
  return it != rowColors_.end() ? it->second : QColor();
}

// Rights are asked for one subcue at a time, with its id as the address.
bool SubcueEntryTableWidget::SubcuePermits(int32_t subcueId, int32_t privilege) const {
  const ControlPointAddress address{int16_t(subcueId)};
  return GetAutomationGateway()->IsActionPermitted(privilege, &address);
}

void SubcueEntryTableWidget::ClearSubcueHeaders() { subcues_.clear(); }

// Searches in row order and returns the first match, or -1. Callers check for a text of non-zero
// length first, because an entry without a header has a default String as its type and would match
// a blank one.
int32_t SubcueEntryTableWidget::FindFirstEntryOfType(const String& typeText) const {
  for (const int32_t id : GetRowIds()) {
    const OrvDBObject* entry = FindRowItem(id);
    if (entry != nullptr && GetEntrySubcueTypeText(entry) == typeText) return id;
  }
  return -1;
}

// --- Node updates ---

void SubcueEntryTableWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  // Two kinds of node arrive here: headers of subcues, for any cue, and the entries of the shown
  // cue. A negative id means the second kind, which goes to the base class.
  const int32_t subcueId = SubcueIdOfHeaderPath(path);
  if (subcueId < 0) {
    const int32_t entryId = GetObjectIdFromPath(path.Cstr());
    if (entryId >= 0) {
      if (data) {
        // Stored before the base class handles the node, so that FormatObjectId already finds the
        // real name if a path is needed during the call. On removal the name is erased after the
        // call for the same reason.
        entryNames_[entryId] = String(path.Cstr() + path.LastIndexOfChar('/') + 1);
      }
    }
    OrvTableWidget::NodeDataUpdated(path, data);
    if (entryId >= 0 && !data) entryNames_.erase(entryId);
    return;
  }
  if (data) {
    bool added = false;
    const auto known = subcues_.find(subcueId);
    // A known header is updated in place. An unknown one, or one that cannot take the new data, is
    // replaced by a new object, which enters the map once it has read the data.
    if (known == subcues_.end() || known->second->SetFromMessage(*data) != 0) {
      auto header = std::unique_ptr<OrvSubcueHeader>(new (std::nothrow) OrvSubcueHeader());
      if (!header) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      if (header->SetFromMessage(*data) != 0) return;
      subcues_[subcueId] = std::move(header);
      added = true;
    }
    // An entry can arrive before its subcue's header, and its type is unknown until then. A newly
    // stored header of the remembered type is therefore a reason to look again for the entry to
    // select.
    if (added && reselectTypeText_.Length() > 0 && reselectTypeText_ == subcues_[subcueId]->GetTypeText()) {
      const int32_t id = FindFirstEntryOfType(reselectTypeText_);
      if (id >= 0) {
        reselectEntryId_ = id;
        reselectTypeText_ = "";
      }
    }
  } else {
    subcues_.erase(subcueId);
  }
  // Counts down the edits made by EditSubcueHeader. Entries are found by their subcue id, so each
  // one that plays this subcue and has an edit pending is counted down by one.
  for (const int32_t id : GetRowIds()) {
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(FindRowItem(id));
    if (entry != nullptr && entry->GetSubcueID() == subcueId && GetPendingEdits(id) > 0) DecrementPendingEdits(id);
  }
  // Several rows may show this subcue, and a header fills several columns, so the whole table is
  // redrawn.
  InvalidateAllCells();
}

// Finds the entry to select as the entries arrive. The type is dropped at the first match, so
// later entries of the same type do not replace it; NodeUpdatesDone makes the selection.
void SubcueEntryTableWidget::ObjectUpdated(int32_t id, const OrvDBObject* object) {
  if (reselectTypeText_.Length() > 0 && reselectTypeText_ == GetEntrySubcueTypeText(object)) {
    reselectEntryId_ = id;
    reselectTypeText_ = "";
  }
}

// Runs after a group of updates. It works out the row colours again, refreshes the state of the
// table and selects the entry waiting to be selected. Doing this per group avoids counting shared
// subcues for every single node.
void SubcueEntryTableWidget::NodeUpdatesDone() {
  OrvTableWidget::NodeUpdatesDone();
  std::unordered_map<int32_t, int32_t> entriesPerSubcue;
  for (const int32_t id : GetRowIds()) {
    if (const auto* entry = dynamic_cast<const OrvSubcueEntry*>(FindRowItem(id))) ++entriesPerSubcue[entry->GetSubcueID()];
  }
  // The rows coloured so far are redrawn too, so that a row which loses its colour does not keep
  // the old one on screen.
  for (const auto& [id, color] : rowColors_) {
    (void)color;
    InvalidateCellById(id, -1);
  }
  rowColors_.clear();
  for (const int32_t id : GetRowIds()) {
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(FindRowItem(id));
    if (entry == nullptr) continue;
    // No header: this includes an entry with the id -1, since subcues_ holds no negative ids. Such
    // a row gets the missing colour even if several entries have the same id, because this test
    // comes first.
    if (FindSubcueHeader(entry->GetSubcueID()) == nullptr) {
      rowColors_[id] = missingColor_;
    } else if (entriesPerSubcue[entry->GetSubcueID()] >= 2) {
      rowColors_[id] = sharedColor_;
    } else {
      continue;
    }
    InvalidateCellById(id, -1);
  }
  CallUpdateTableState();
  // A last search, for the case where the entry and its header are both present but neither
  // arrival produced a match.
  if (reselectTypeText_.Length() > 0 && reselectEntryId_ < 0) {
    const int32_t id = FindFirstEntryOfType(reselectTypeText_);
    if (id >= 0) {
      reselectEntryId_ = id;
      reselectTypeText_ = "";
    }
  }
  // Without a row yet, the id is kept for a later group of updates.
  if (reselectEntryId_ >= 0 && GetRowOfId(reselectEntryId_) >= 0) {
    // Copied and reset before the call, because a change of selection runs SelectedEntriesChanged,
    // which resets the same member.
    const int32_t id = reselectEntryId_;
    reselectEntryId_ = -1;
    (void)SelectAndShowItem(id, false, false);
  }
}

// The cached headers and node names came from the previous connection and are dropped, together
// with the remembered selection and any capture requests still waiting for an answer.
void SubcueEntryTableWidget::GatewayConnectionChanged() {
  OrvTableWidget::GatewayConnectionChanged();
  ClearSubcueHeaders();
  entryNames_.clear();
  reselectTypeText_ = "";
  reselectEntryId_ = -1;
  pendingCaptures_.Clear();
  captureTreeTag_ = "";
  UpdateBackground();
  CallUpdateTableState();
}

// Sends each reply to the request it belongs to by the start of its tag; tags of neither kind
// belong to the base class.
void SubcueEntryTableWidget::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (treeId.StartsWith(kEntrySelectTag)) {
    ApplyTreeSelection(this, treeId, tree);
    return;
  }
  if (treeId.StartsWith(kCaptureTagPrefix)) {
    if (tree) HandleCaptureTree(treeId, tree);
    return;
  }
  OrvTableWidget::NodeTreeReceived(treeId, tree);
}

// --- Menus ---

QMenu* SubcueEntryTableWidget::CreateContextMenu() {
  QMenu* menu = NewContextMenu();
  AddMenuAction(menu, tr("&Recall Subcue Entry"), this, &OrvTableWidget::RecallItemRequested,
                QKeySequence(tr("Ctrl+R", "SubcueEntry|Recall")), kMenuRecall);
  AddMenuAction(menu, tr("&Instant Recall Subcue Entry"), this, &OrvTableWidget::InstantRecallItemRequested,
                QKeySequence(tr("Ctrl+T", "SubcueEntry|InstantRecall")), kMenuInstantRecall);
  menu->addSeparator();
  // A read-only table ends its menu here, with the two recall commands and none that change data.
  if (IsReadOnly()) return menu;
  AddMenuAction(menu, tr("&New Subcue Entry"), this, &OrvTableWidget::NewItemRequested, QKeySequence(), kMenuNew);
  AddMenuAction(menu, tr("&Duplicate Subcue Entry"), this, &OrvTableWidget::DuplicateItemRequested, QKeySequence(),
                kMenuDuplicate);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Delete Subcue Entry"), this, &OrvTableWidget::DeleteItemRequested, QKeySequence(),
                kMenuDelete);
  menu->addSeparator();
  AddMenuAction(menu, tr("&Capture Differences"), this, &SubcueEntryTableWidget::CaptureDiffsRequested,
                QKeySequence(tr("Ctrl+I", "SubcueEntry|CaptureDiffs")), kMenuCaptureDiffs);
  AddMenuAction(menu, tr("&Update Subcues"), this, &SubcueEntryTableWidget::UpdateItemsRequested,
                QKeySequence(tr("Ctrl+U", "SubcueEntry|Update")), kMenuUpdate);
  return menu;
}

// One refused subcue is enough to rule out the whole selection. Entries without a subcue are
// passed over, so a selection holding just those, or an empty one, gives true.
bool SubcueEntryTableWidget::CanRecallSelection(const OrvTableSelection& selection) const {
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const auto* entry = dynamic_cast<const OrvSubcueEntry*>(*object);
    if (entry != nullptr && entry->GetSubcueID() >= 0 && !SubcuePermits(entry->GetSubcueID(), kRecallSubcuesPrivilege)) {
      return false;
    }
  }
  return true;
}

// Brings the commands in line with the selection, the user's rights and a running capture.
// Creating, duplicating and deleting stay possible during a capture; capture, update and recall
// wait for its end.
void SubcueEntryTableWidget::UpdateMenuItemsState(const OrvTableSelection& selection,
                                                  const std::vector<QMenu*>& menus) {
  OrvTableWidget::UpdateMenuItemsState(selection, menus);
  const bool writable = IsWritable() && cueId_ >= 0;
  const bool selected = selection.HasItems();
  const bool ready = writable && selected && !IsCaptureInProgress();
  // Gives true for an empty selection as well, which is why both uses below test ready first.
  auto allSubcuesGrant = [&](int32_t privilege) {
    HashtableIterator<int32_t, OrvDBObject*> it(selection);
    const int32_t* id = nullptr;
    OrvDBObject** object = nullptr;
    while (it.GetNextKeyAndValue(id, object) == 0) {
      const auto* entry = dynamic_cast<const OrvSubcueEntry*>(*object);
      if (entry != nullptr && entry->GetSubcueID() >= 0 && !SubcuePermits(entry->GetSubcueID(), privilege)) {
        return false;
      }
    }
    return true;
  };
  // An update in place changes existing subcues and so needs the edit right for each of them.
  // Capturing differences builds new subcues and asks for no such right here.
  const bool update = ready && allSubcuesGrant(kEditSubcuesPrivilege);
  const bool recall = ready && allSubcuesGrant(kRecallSubcuesPrivilege);
  for (QMenu* menu : menus) {
    SetMenuActionEnabled(menu, kMenuNew, writable);
    SetMenuActionEnabled(menu, kMenuDuplicate, writable && selected);
    SetMenuActionEnabled(menu, kMenuDelete,
                         writable && selected && AllSelectedPermitted(selection, kEntryDeletableBits, GetEditPrivilege()));
    SetMenuActionEnabled(menu, kMenuCaptureDiffs, ready);
    SetMenuActionEnabled(menu, kMenuUpdate, update);
    SetMenuActionEnabled(menu, kMenuRecall, recall);
    SetMenuActionEnabled(menu, kMenuInstantRecall, recall);
  }
}

// The extra operations are offered exactly when the base class allows deleting.
uint32_t SubcueEntryTableWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  uint32_t flags = OrvTableWidget::GetEditOperationFlags(selectedItems, markedItems);
  if ((flags & kEntryEditDelete) != 0) flags |= kEntryEditUniquifyShareifyFilter;
  return flags;
}

// In the Refs column a context click opens a menu of the places that use the subcue, and the
// choice comes back through SubcueReferencesMenuResult. Other columns, a lost connection or an
// entry without a subcue lead to the normal handling.
void SubcueEntryTableWidget::CellContextClick(int32_t row, int32_t column, const QPoint& position) {
  const auto* entry = dynamic_cast<const OrvSubcueEntry*>(FindRowItem(GetRowID(row)));
  if (column != kColumnRefs || !GetAutomationGateway()->IsConnected() || entry == nullptr ||
      entry->GetSubcueID() < 0) {
    OrvTableWidget::CellContextClick(row, column, position);
    return;
  }
  auto* menu = new ReferencesMenu(GetAutomationGateway(), false, entry->GetSubcueID(), true, this,
                                  SLOT(SubcueReferencesMenuResult(int, int, int)), this);
  menu->Go(0, 0);
}

// --- Recall, double clicks, selection ---

bool SubcueEntryTableWidget::DoubleClicked(int row, int column, int fromView) {
  // Double clicks in other columns are reported as not handled.
  if (column != kColumnId) return false;
  return OrvTableWidget::DoubleClicked(row, column, fromView);
}

void SubcueEntryTableWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // Raised for the duration of the base class's handling, so that IsCellEditable refuses the id
  // cell meanwhile. Being a count and not a flag, it stays correct if the handler is entered again
  // before it returns.
  ++doubleClickDepth_;
  OrvTableWidget::mouseDoubleClickEvent(event);
  --doubleClickDepth_;
}

QWidget* SubcueEntryTableWidget::CreateSelectDialog() {
  QWidget* dialog = OrvTableWidget::CreateSelectDialog();
  // Has to remain the last item of the list: DoSelectOperation recognises it by its position.
  if (auto* bar = qobject_cast<SelectFilterDialog*>(dialog)) bar->GetColumnCombo()->addItem(tr("Control Points"));
  return dialog;
}

void SubcueEntryTableWidget::DoSelectOperation() {
  const auto* bar = qobject_cast<SelectFilterDialog*>(GetSelectDialog());
  if (bar == nullptr) return;
  // Any column other than the added last one is an ordinary selection, done by the base class.
  // Control points are not among the data shown in the rows, so that case sends a filtered
  // request, and NodeTreeReceived applies the reply.
  if (bar->GetColumn() != bar->GetColumnCombo()->count() - 1) {
    OrvTableWidget::DoSelectOperation();
    return;
  }
  // Fail closed: an over-long pattern asks nothing.
  if (bar->GetPattern().size() > kMaxSubcueEntryPatternLength) return;
  QueryFilterRef filter(bar->CreateQueryFilter());
  if (!filter) return;
  String path;
  GetSubscriptionPath(path);
  // No cue is shown, so there are no entries to search.
  if (path.Length() == 0) return;
  (void)RequestFilteredTableTree(this, kEntrySelectTag, filter, uint32_t(bar->GetSelectMode()), GetAutomationGateway(),
                                 path, bar->IsNegated());
}

// --- Drops and inserts ---

bool SubcueEntryTableWidget::AcceptsTypeCode(uint32_t typeCode, const String& sourcePath) {
  // Without a shown cue there is nowhere to put a dropped item, so every type is refused.
  // Otherwise subcue headers are accepted in addition to what the base class takes.
  if (cueId_ < 0) return false;
  return typeCode == kOrvSubcueHeaderTypeCode || OrvTableWidget::AcceptsTypeCode(typeCode, sourcePath);
}

// Returns null when memory runs out, after logging it.
OrvDBObject* SubcueEntryTableWidget::CreateObject() const {
  OrvDBObject* object = new (std::nothrow) OrvSubcueEntry();
  if (object == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return object;
}

// Subcues dragged from the subcue list become new entries that refer to them by id; the subcues
// themselves are not copied. Items from any other source path are left to the base class. All
// inserts form one batch.
void SubcueEntryTableWidget::InsertOrReorderItems(int32_t row, const String& sourcePath,
                                                  const Hashtable<int32_t, MessageRef>& items, bool reorder,
                                                  bool deep) {
  if (cueId_ < 0) return;
  if (sourcePath != kSubcuesFolder) {
    OrvTableWidget::InsertOrReorderItems(row, sourcePath, items, reorder, deep);
    return;
  }
  if (IsReadOnly()) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Insert %1").arg(items.GetNumItems() == 1 ? GetItemName() : GetKindTitle()).toUtf8().constData());
  HashtableIterator<int32_t, MessageRef> it(items);
  const int32_t* id = nullptr;
  MessageRef* item = nullptr;
  while (it.GetNextKeyAndValue(id, item) == 0) {
    MessageRef data;
    // Items without data, or whose data is not a subcue header, are skipped and the rest are still
    // inserted.
    if (!*item || (*item)->ReadMessage("data", data) != 0 || !data || data->what != kOrvSubcueHeaderTypeCode) continue;
    OrvSubcueEntry entry;
    entry.SetSubcueID(*id);
    // Each before the same anchor: the dropped order holds.
    (void)MakeInsertMessage(entry, row, QString());  // a refusal comes back as no new node
  }
  (void)gateway->EndBatch();
}

// Beyond what the base class accepts, data that can be parsed as a subcue is welcome, but not when
// it is dragged from this table itself.
bool SubcueEntryTableWidget::CanDropAtRow(const QDropEvent* event) {
  if (IsReadOnly()) return false;
  if (OrvTableWidget::CanDropAtRow(event)) return true;
  bool wholeData = false;
  return event->source() != this && CanParseDroppedSubcueData(event->mimeData(), wholeData);
}

// Tries the drop as subcue data first: it is parsed, then added to the shown cue as a new subcue.
// If either step returns non-zero, or no cue is shown, the base class gets the event.
bool SubcueEntryTableWidget::DropAtRow(const QDropEvent* event) {
  if (cueId_ >= 0 && !IsReadOnly()) {
    const IWildcardLookup* lookup = nullptr;
    const ControlPointValue* config =
        GetValueGateway()->GetCachedValue(ControlPointAddress(component::kSystem, component::kConfig));
    // The cached configuration may be absent or of another type; lookup then stays null and
    // GetDefaultPlaybackUnit is called without it.
    if (config != nullptr && config->GetType() == kValueTypeConfig && config->GetConfig()) {
      lookup = config->GetConfig().GetItem();
    }
    QString undoTitle, nameSuffix, name;
    MessageRef subcueData;
    bool fromFiles = false, wholeData = false;
    // The order counts: parsing fills in the titles, the name and the data that AddSubcueToCue
    // takes, and a failed parse stops the second call.
    if (ParseDroppedSubcueData(event->mimeData(), undoTitle, nameSuffix, name, subcueData,
                               GetDefaultPlaybackUnit(lookup, 0), fromFiles, wholeData) == 0 &&
        AddSubcueToCue(*GetAutomationGateway(), undoTitle, nameSuffix, name, subcueData, cueId_, fromFiles,
                       false) == 0) {
      return true;
    }
  }
  return OrvTableWidget::DropAtRow(event);
}

}  // namespace msgkit
