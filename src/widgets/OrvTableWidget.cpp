// OrvTableWidget.cpp — construction, subscription and the processing of node updates into rows.
#include "widgets/OrvTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// Turns node updates from the gateway into the rows of a table. objects_ holds items by id,
// rowList_ the id shown in each row and rowTable_ the reverse; indexOrder_ and indexPositions_
// mirror the server's order when the table has an index path. A batch starts with
// NodeUpdatesBegin, which saves the selection, continues with calls that edit these lists and
// count the net change in rowChange_, and ends with NodeUpdatesDone, which adjusts the model,
// re-sorts and restores the selection. Resubscribe empties everything and starts again.
constexpr const char* kProjectRootPath = "default";
constexpr const char* kServerIdField = "serverid";
// PingReplyReceived looks for these tags; the text after the colon becomes autoName_.
constexpr const char* kBeginAutoTag = "begin_auto:";
constexpr const char* kEndAutoTag = "end_auto";

// Joins two random numbers into one id: 1 and 2 give 0x0000000100000002. The id goes into the drag
// keys, where it tells tables apart.
uint64_t MakeTableId() {
  const uint64_t high = uint32_t(rand());
  const uint64_t low = uint32_t(rand());
  return (high << 32) | low;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order listed here.
// dragSlots_ takes tableId_, so tableId_ must be declared before it. A null automationGateway is
// replaced by the default one, while a null hostGateway leaves hostProxy_ empty.
OrvTableWidget::OrvTableWidget(int32_t numColumns, const QString& itemName, const QString& kindTitle,
                               bool nameNewItemsAfterKind, IAutomationUpdateGateway* automationGateway,
                               IAutomationUpdateGateway* hostGateway, bool readOnly, QWidget* parent,
                               int32_t initialSortColumn)
    : QTableView(parent),
      IAutomationSubscriber(automationGateway != nullptr ? automationGateway : GetDefaultAutomationUpdateGateway()),
      numColumns_(numColumns),
      itemName_(itemName),
      kindTitle_(kindTitle),
      nameSizingText_(itemName + QStringLiteral(" 999")),
      nameNewItemsAfterKind_(nameNewItemsAfterKind),
      readOnly_(readOnly),
      sortColumn_(initialSortColumn),
      hostGateway_(hostGateway),
      tableId_(MakeTableId()),
      dragSlots_(tableId_),
      model_(new OrvTableModel(this)),
      delegate_(new OrvTableItemDelegate(this)) {
  if (hostGateway_ != nullptr) hostProxy_ = std::make_unique<HostProxy>(hostGateway_, this);
  normalFont_ = font();
  boldFont_ = font();
  boldFont_.setWeight(QFont::Bold);

  setModel(model_);
  setItemDelegate(delegate_);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(15);
  horizontalScrollBar()->setSingleStep(30);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // Starts in the disabled colour; GatewayConnectionChanged switches to the active one on
  // connection.
  SetWidgetBackgroundColor(this, QApplication::palette().color(QPalette::Disabled, QPalette::Base), true);
  QHeaderView* header = horizontalHeader();
  QColor headerColor = QApplication::palette().color(QPalette::Active, QPalette::Button);
  SetWidgetColors(header, &headerColor);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->installEventFilter(this);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
  setAutoScroll(true);
  setDragEnabled(false);
  // Drops on the cells stay off until GatewayConnectionChanged reports a connection.
  viewport()->setAcceptDrops(false);
  setAcceptDrops(true);

  // setModel creates the selection model, so this connection must come after it.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &OrvTableWidget::SelectionChangedRelayAux);
  connect(this, &QAbstractItemView::doubleClicked, this, &OrvTableWidget::DoubleClickedAux);
  connect(header, &QHeaderView::sectionResized, this, &OrvTableWidget::TableLayoutChanged);
  connect(header, &QHeaderView::sectionMoved, this, &OrvTableWidget::TableLayoutChanged);
  connect(header, &QHeaderView::sectionClicked, this, &OrvTableWidget::TableLayoutChanged);
  connect(header, &QHeaderView::sectionClicked, this, &OrvTableWidget::HeaderSectionClicked);
  // Menu states are worked out again when the clipboard changes.
  if (QClipboard* clipboard = QApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, &OrvTableWidget::CallUpdateTableState);
  }
}

OrvTableWidget::~OrvTableWidget() {
  // The dialogs are Qt children, which QWidget's destructor would delete only after this class's
  // members are gone. Deleting them here lets them go while the table is still whole.
  delete selectDialog_.data();
  delete filterCPsDialog_.data();
  objects_.clear();
  hostProxy_.reset();
}

IAutomationUpdateGateway* OrvTableWidget::GetAutomationGateway() const {
  IAutomationUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway();
}

const String& OrvTableWidget::GetDefaultNewItemName() {
  static const String name("NewItem");
  return name;
}

const String& OrvTableWidget::GetDefaultDupItemName() {
  static const String name("DupItem");
  return name;
}

// --- Paths and ids ---

void OrvTableWidget::GetBasePath(String& out) const {
  String path;
  GetSubscriptionPath(path);
  const int32_t slash = path.LastIndexOfChar('/');
  out = slash >= 0 ? String(path, 0, uint32_t(slash) + 1) : String();
}

// Accepts "12" and "I12" as 12. A lone "I" or a name without a leading digit gives -1, which
// callers read as not an object.
int32_t OrvTableWidget::ParseObjectId(const char* name) const {
  if (name == nullptr) return -1;
  if (*name == 'I') ++name;
  if (*name < '0' || *name > '9') return -1;
  return int32_t(atoi(name));
}

int32_t OrvTableWidget::GetObjectIdFromPath(const char* path) const {
  if (path == nullptr) return -1;
  const char* slash = strrchr(path, '/');
  return ParseObjectId(slash != nullptr ? slash + 1 : path);
}

// The reverse of ParseObjectId: id 7 becomes "I7" in a table with an index path and "7" otherwise.
void OrvTableWidget::FormatObjectId(String& out, int32_t id) const {
  String indexPath;
  GetIndexPath(indexPath);
  char buffer[32];
  snprintf(buffer, sizeof(buffer), "%s%li", indexPath.Length() > 0 ? "I" : "", long(id));
  out = buffer;
}

void OrvTableWidget::GetObjectPath(String& out, int32_t id) const {
  String path;
  GetSubscriptionPath(path);
  const int32_t slash = path.LastIndexOfChar('/');
  String name;
  FormatObjectId(name, id);
  out = (slash >= 0 ? String(path, 0, uint32_t(slash)) : String()) + "/" + name;
}

int32_t OrvTableWidget::GetRowID(int32_t row) const {
  return row >= 0 && size_t(row) < rowList_.size() ? rowList_[size_t(row)] : -1;
}

OrvDBObject* OrvTableWidget::FindRowItem(int32_t id) const {
  const auto it = objects_.find(id);
  return it != objects_.end() ? it->second.get() : nullptr;
}

int32_t OrvTableWidget::GetIndexPosition(int32_t id) const {
  const auto it = indexPositions_.find(id);
  return it != indexPositions_.end() ? it->second : -1;
}

int32_t OrvTableWidget::GetRowOfId(int32_t id) const {
  const auto it = rowTable_.find(id);
  return it != rowTable_.end() ? it->second : -1;
}

bool OrvTableWidget::AcceptsTypeCode(uint32_t typeCode, const String& sourcePath) {
  (void)sourcePath;
  // Must run before the flag is read, because this call sets it. If no object could be made the
  // flag stays false, and the returned 0 cannot pass as a matching code.
  const uint32_t kindTypeCode = GetKindTypeCode();
  return kindTypeCodeValid_ && typeCode == kindTypeCode;
}

uint32_t OrvTableWidget::GetKindTypeCode() {
  if (!kindTypeCodeValid_) {
    // Makes an object just to ask for its type code, then keeps the code. A failure is not
    // remembered, so the next call tries again.
    std::unique_ptr<OrvDBObject> object(CreateObject());
    if (!object) return 0;
    kindTypeCode_ = object->GetTypeCode();
    kindTypeCodeValid_ = true;
  }
  return kindTypeCode_;
}

bool OrvTableWidget::IsPermittedFor(int32_t privilege, int32_t id) const {
  // A negative privilege means that no permission is needed.
  if (privilege < 0) return true;
  const ControlPointAddress address{int16_t(id)};
  return GetAutomationGateway()->IsActionPermitted(privilege, &address);
}

void OrvTableWidget::SetHighlightedIds(const Hashtable<int32_t, int32_t>& ids) {
  highlightedIds_ = ids;
  // The model's FontRole looks the ids up while painting, so a repaint is enough to show the new
  // bold rows.
  InvalidateAllCells();
}

// --- Subscription ---

void OrvTableWidget::InitializeTable() {
  ResetColumnWidths(true);
  for (int32_t column = 0; column < numColumns_; ++column) {
    horizontalHeader()->setSectionResizeMode(column, GetColumnResizeMode(column));
    if (IsColumnVisibleByDefault(column)) {
      showColumn(column);
      // The column is shown first because Qt reports width 0 for a hidden one, which would replace
      // a width set earlier.
      if (columnWidth(column) <= 0) setColumnWidth(column, sizeHintForColumn(column));
    } else {
      hideColumn(column);
    }
  }
  if (!subscribed_) (void)Resubscribe();
}

void OrvTableWidget::SetQueryFilter(const ConstQueryFilterRef& filter) {
  // Compares which filter object is held, not its contents, so an equal filter in another object
  // still resubscribes.
  if (filter.GetItem() == queryFilter_.GetItem()) return;
  queryFilter_ = filter;
  (void)Resubscribe();
}

QMenu* OrvTableWidget::NewContextMenu() {
  QMenu* menu = new QMenu(this);
  // Kept so that CallUpdateTableState can update the menu; an entry whose menu has been deleted is
  // dropped there.
  menus_.emplace_back(menu);
  return menu;
}

int32_t OrvTableWidget::AddSubscription(const String& path, const ConstQueryFilterRef& filter, bool quiet) {
  for (const auto& entry : subscriptions_) {
    // A path is subscribed once. A second call for it succeeds without looking at the new filter.
    if (entry.first == path) return 0;
  }
  subscriptions_.emplace_back(path, filter);
  if (GetAutomationGateway()->SubscribeToNodes(path, filter, this, quiet) != 0) {
    // Takes the entry back, so UnsubscribeAll does not cancel a subscription that was refused.
    subscriptions_.pop_back();
    return -1;
  }
  return 0;
}

void OrvTableWidget::UnsubscribeAll() {
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  for (const auto& entry : subscriptions_) {
    (void)gateway->UnsubscribeFromNodes(entry.first, entry.second, this);  // gone already is fine
  }
  subscriptions_.clear();
  subscribed_ = false;
}

int32_t OrvTableWidget::Resubscribe() {
  if (selectDialog_) selectDialog_->hide();
  if (filterCPsDialog_) filterCPsDialog_->hide();
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(nullptr);
  highlightedIds_.Clear();
  if (subscribed_) UnsubscribeAll();
  // Old rows go before the new subscriptions start, so objects from the former path or filter
  // cannot mix with the new ones.
  ClearTable(true, true, true);

  // This node does not give a row; NodeDataUpdated reads the server id from it.
  int32_t result = AddSubscription(String(kProjectRootPath), ConstQueryFilterRef(), false);
  String path;
  GetSubscriptionPath(path);
  if (result == 0 && path.Length() > 0) result = AddSubscription(path, queryFilter_, false);
  if (result == 0) {
    // The stored copy decides for later updates whether rows follow the server's index or appear
    // as soon as their data comes.
    GetIndexPath(indexPath_);
    if (indexPath_.Length() > 0) result = AddSubscription(indexPath_, ConstQueryFilterRef(), false);
  }
  if (result == 0) {
    subscribed_ = true;
  } else {
    // A partial set is undone, so subscribed_ is true only when the whole chain succeeded and a
    // later call can start afresh.
    UnsubscribeAll();
  }
  CallUpdateTableState();
  (void)gateway->EndBatch();  // the batch holds only subscriptions: nothing to undo
  AccessPoliciesChanged();
  return result;
}

void OrvTableWidget::ClearTable(bool deleteObjects, bool removeRows, bool notify) {
  rowList_.clear();
  indexOrder_.clear();
  indexPositions_.clear();
  rowTable_.clear();
  pendingEdits_.clear();
  if (deleteObjects) {
    std::unordered_map<int32_t, std::unique_ptr<OrvDBObject>> objects;
    // The objects move to a local map first. During ObjectRemoved the table already looks empty,
    // yet the pointers passed stay valid until the block ends.
    objects.swap(objects_);
    if (notify) {
      for (const auto& entry : objects) ObjectRemoved(entry.first, entry.second.get());
    }
  }
  if (removeRows) model_->RemoveAllRows();
  // The model has just dropped its rows, so a count left from before the clearing would be applied
  // a second time in NodeUpdatesDone.
  rowChange_ = 0;
}

// --- Update batches ---

void OrvTableWidget::NodeUpdatesBegin() {
  rowChange_ = 0;
  contentsChanged_ = false;
  selectionTouched_ = false;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  selectionSnapshot_.clear();
  // Saves ids rather than objects, because an update in the batch can replace or delete an object.
  for (HashtableIterator<int32_t, OrvDBObject*> it(selection); it.HasMoreEntries(); (void)it.NextKey()) {
    selectionSnapshot_.push_back(*it.CurrentKey());
  }
  savedHorizontalScroll_ = horizontalScrollBar()->value();
  savedVerticalScroll_ = verticalScrollBar()->value();
}

void OrvTableWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  const int32_t id = GetObjectIdFromPath(path.Cstr());
  if (id < 0) {
    // The root path ends in no number, so it arrives here with id -1. A missing message or field
    // sets the server id to 0.
    if (path == kProjectRootPath) {
      int64_t serverId = 0;
      if (!data || data->ReadInt64(kServerIdField, serverId) != 0) serverId = 0;
      serverId_ = serverId;
    }
    return;
  }
  // A null message means the node is gone.
  if (!data) {
    auto found = objects_.find(id);
    if (found == objects_.end()) return;
    // Moved out of the map rather than erased in place, so ObjectRemoved still gets a live object
    // while lookups no longer find it.
    std::unique_ptr<OrvDBObject> old = std::move(found->second);
    objects_.erase(found);
    const int32_t row = GetRowOfId(id);
    if (row >= 0) {
      ObjectRemoved(id, old.get());
      contentsChanged_ = true;
      RemoveRow(id, row);
    }
    return;
  }

  contentsChanged_ = true;
  // The update counts as the answer to one pending edit, even if the message cannot be unpacked
  // below.
  DecrementPendingEdits(id);
  std::unique_ptr<OrvDBObject> object(CreateObject());
  if (!object || object->SetFromMessage(*data) != 0) {
    WriteLogText(kLogError, "Table %p: Error unpacking db object [%s]!\n", static_cast<void*>(this), path.Cstr());
    return;
  }
  std::unique_ptr<OrvDBObject> old;
  auto found = objects_.find(id);
  if (found != objects_.end()) {
    // The former object is kept to the end of the function, for the comparison and for
    // ObjectRemoved.
    old = std::move(found->second);
    found->second = std::move(object);
  } else {
    found = objects_.emplace(id, std::move(object)).first;
  }
  const OrvDBObject* current = found->second.get();
  // An update with equal contents causes no removal, re-sort or ObjectUpdated call.
  const bool unchanged = old && *old == *current;
  if (!unchanged) {
    if (old) ObjectRemoved(id, old.get());
    const bool hasRow = GetRowOfId(id) >= 0;
    // Without an index path the data alone creates the row. With one, an object the index has not
    // named stays in objects_ without a row until IndexEntryInserted names it.
    if (indexPath_.Length() == 0) {
      if (!hasRow) {
        InsertRowSorted(id, current, int32_t(rowList_.size()));
        if (rowList_.size() == 1) selectionTouched_ = true;
      } else if (old) {
        // The changed values may belong elsewhere in the order; the sort waits for the end of the
        // batch, so many updates cost one sort.
        resortNeeded_ = true;
      }
    } else {
      const int32_t position = GetIndexPosition(id);
      if (hasRow && old) {
        resortNeeded_ = true;
      } else if (!hasRow && position >= 0) {
        // The index named this object before its data came: its row is due now.
        InsertRowSorted(id, current, position);
      }
    }
    ObjectUpdated(id, current);
  }
  if (autoDepth_ > 0) {
    // With several updates between the tags the last id is the one kept for selection.
    autoSelectId_ = id;
    Q_EMIT AutoSelectedID(id, autoName_);
  }
}

void OrvTableWidget::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  // A position equal to the size is valid and appends.
  if (indexPath_.Length() == 0 || path != indexPath_ || position < 0 || size_t(position) > indexOrder_.size()) return;
  const int32_t id = GetObjectIdFromPath((path + "/" + entryId).Cstr());
  if (id < 0 || indexPositions_.count(id) != 0) return;
  contentsChanged_ = true;
  indexOrder_.insert(indexOrder_.begin() + position, id);
  // Entries from the insertion point on have moved: 7 inserted at 1 into 4, 9 gives 4, 7, 9, and
  // the position of 9 changes from 1 to 2.
  RewriteIndexPositions(size_t(position));
  // Data and index entry can come in either order. Here the data came first; NodeDataUpdated
  // handles the other case.
  if (const OrvDBObject* object = FindRowItem(id); object != nullptr && GetRowOfId(id) < 0) {
    // rowList_ can be shorter than the index, because named objects without data have no row yet.
    InsertRowSorted(id, object, std::min<int32_t>(position, int32_t(rowList_.size())));
  }
}

void OrvTableWidget::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  if (indexPath_.Length() == 0 || path != indexPath_ || position < 0 || size_t(position) >= indexOrder_.size()) return;
  const int32_t id = GetObjectIdFromPath((path + "/" + entryId).Cstr());
  // The id and the position must agree; otherwise nothing is removed and the lists stay in step
  // with each other.
  if (indexOrder_[size_t(position)] != id) {
    WriteLogText(kLogError, "TableWidget:  index remove request has wrong id!  %li vs %li\n", long(id),
                 long(indexOrder_[size_t(position)]));
    return;
  }
  contentsChanged_ = true;
  indexOrder_.erase(indexOrder_.begin() + position);
  // Erased separately, because RewriteIndexPositions writes the remaining ids and would leave this
  // one behind.
  indexPositions_.erase(id);
  const int32_t row = GetRowOfId(id);
  if (row >= 0) RemoveRow(id, row);
  RewriteIndexPositions(size_t(position));
}

void OrvTableWidget::IndexCleared(const String& path) {
  if (indexPath_.Length() == 0 || path != indexPath_) return;
  // The objects are kept, so index entries that follow can get their rows back without new data.
  ClearTable(false, true, true);
  contentsChanged_ = true;
}

void OrvTableWidget::RewriteIndexPositions(size_t from) {
  for (size_t i = from; i < indexOrder_.size(); ++i) indexPositions_[indexOrder_[i]] = int32_t(i);
}

void OrvTableWidget::RewriteRowTable(size_t from) {
  for (size_t i = from; i < rowList_.size(); ++i) rowTable_[rowList_[i]] = int32_t(i);
}

void OrvTableWidget::InsertRowSorted(int32_t id, const OrvDBObject* object, int32_t defaultPosition) {
  size_t position = size_t(std::clamp<int32_t>(defaultPosition, 0, int32_t(rowList_.size())));
  // The sort column overrides the default position. Ascending, a new 20 among 10, 20, 20, 30 goes
  // to position 1, ahead of its equals; descending, the comparison is negated.
  if (sortColumn_ >= 0) {
    // The rows are in order: the new one goes before the first row that is not less.
    const auto first = std::partition_point(rowList_.begin(), rowList_.end(), [&](int32_t rowId) {
      const OrvDBObject* other = FindRowItem(rowId);
      if (other == nullptr) return true;
      const int32_t result = CompareItems(id, object, rowId, other, sortColumn_, nullptr);
      return (ascending_ ? result : -result) > 0;
    });
    position = size_t(first - rowList_.begin());
  }
  rowList_.insert(rowList_.begin() + ptrdiff_t(position), id);
  ++rowChange_;
  // Rows from the new one on have shifted, so their entries in rowTable_ are written again.
  RewriteRowTable(position);
}

// The row must be the current position of id, since the list is cut by row and the maps by id. The
// model is not told yet; rowChange_ carries the change to NodeUpdatesDone.
void OrvTableWidget::RemoveRow(int32_t id, int32_t row) {
  rowList_.erase(rowList_.begin() + row);
  rowTable_.erase(id);
  pendingEdits_.erase(id);
  --rowChange_;
  RewriteRowTable(size_t(row));
  // Losing a selected row is a real change of selection, which NodeUpdatesDone must then announce.
  if (std::find(selectionSnapshot_.begin(), selectionSnapshot_.end(), id) != selectionSnapshot_.end()) {
    selectionTouched_ = true;
  }
}

void OrvTableWidget::NodeUpdatesDone() {
  // The model learns the net change: three rows added and one removed append two at the end. Which
  // id a row shows comes from rowList_, so the repaint below puts the contents right.
  if (contentsChanged_ && rowChange_ != 0) {
    // Dropping the last rows can deselect them in Qt although their objects still exist, so these
    // signals are held back.
    ++selectionSignalSuppression_;
    if (rowChange_ > 0) {
      model_->AppendRows(rowChange_);
    } else {
      model_->RemoveLastRows(-rowChange_);
    }
    --selectionSignalSuppression_;
  }
  if (resortNeeded_ && sortColumn_ >= 0) {
    const int32_t column = sortColumn_;
    sortColumn_ = -1;
    (void)SortBy(column, ascending_);
  }
  if (contentsChanged_) {
    InvalidateAllCells();
    Q_EMIT TableContentsChanged();
  }
  if (autoSelectId_ >= 0 && GetRowOfId(autoSelectId_) >= 0) {
    const int32_t id = autoSelectId_;
    (void)SelectAndShowItem(id, false, false);
    const int32_t editColumn = GetAutoEditColumn();
    // The edit column becomes current only when one row is selected; NoUpdate moves the current
    // cell and leaves the selection as it is.
    if (editColumn >= 0 && selectionModel()->selectedRows().size() == 1) {
      selectionModel()->setCurrentIndex(model_->index(GetRowOfId(id), editColumn), QItemSelectionModel::NoUpdate);
      // The object came from a menu or a button, which leave the keyboard where it was; the
      // user types into the new row's framed cell next, so the keys must reach this table.
      setFocus(Qt::OtherFocusReason);
    }
  } else if (rowChange_ != 0) {
    OrvTableSelection snapshot;
    // Qt selects by row number, and the numbers have shifted, so the selection is rebuilt from the
    // saved ids. An id removed in the batch gets a null object.
    for (const int32_t id : selectionSnapshot_) (void)snapshot.PutValue(id, FindRowItem(id));
    // Selecting the same objects again is no change for listeners, so it is signalled only when
    // the batch touched the selection.
    if (!selectionTouched_) ++selectionSignalSuppression_;
    (void)SelectIds(snapshot, false);
    if (!selectionTouched_) --selectionSignalSuppression_;
  } else if (selectionTouched_) {
    EmitSelectionChanged();
  }
  selectionSnapshot_.clear();
  UpdateEditMenuSlot(this);
  horizontalScrollBar()->setValue(savedHorizontalScroll_);
  verticalScrollBar()->setValue(savedVerticalScroll_);
  rowChange_ = 0;
}

void OrvTableWidget::PingReplyReceived(const String& tag) {
  if (tag.StartsWith(kBeginAutoTag)) {
    // Pairs can nest, and the outermost name is kept: "begin_auto:Dup" sets "Dup", and an inner
    // tag raises the depth alone. An end tag without a beginning is ignored.
    if (autoDepth_++ == 0) autoName_ = tag.Substring(uint32_t(strlen(kBeginAutoTag)));
  } else if (tag == kEndAutoTag && autoDepth_ > 0) {
    if (--autoDepth_ == 0) autoName_ = "";
  }
}

void OrvTableWidget::GatewayConnectionChanged() {
  // Runs before the comparison, so an open editor is ended even when the state turns out
  // unchanged.
  TerminateCurrentCellEdit(false);
  const bool connected = GetAutomationGateway()->IsConnected();
  if (connected == connected_) return;
  if (connected) {
    // After a loss of connection the old rows stay visible in the disabled colour; they are
    // cleared here, when the connection returns.
    ClearTable(true, true, true);
    SetWidgetBackgroundColor(this, QApplication::palette().color(QPalette::Active, QPalette::Base), true);
  } else {
    SetWidgetBackgroundColor(this, QApplication::palette().color(QPalette::Disabled, QPalette::Base), true);
    // The end tag of an open pair may never arrive after a disconnect. A depth left at 1 would
    // treat later updates as items to select.
    autoDepth_ = 0;
    autoName_ = "";
    pendingCopyTreeId_ = "";
    serverId_ = 0;
  }
  connected_ = connected;
  CallUpdateTableState();
  viewport()->setAcceptDrops(connected);
}

void OrvTableWidget::AccessPoliciesChanged() {
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  int32_t index = 0;
  const int32_t viewPrivilege = GetViewPrivilege(index);
  const ControlPointAddress address{int16_t(index)};
  const int32_t editPrivilege = GetEditPrivilege();
  // Both privileges must be granted, and a negative one counts as granted: with view -1 and edit 3
  // the edit privilege alone decides.
  mayEdit_ = (viewPrivilege < 0 || gateway->IsActionPermitted(viewPrivilege, &address)) &&
             (editPrivilege < 0 || gateway->IsActionPermitted(editPrivilege, nullptr));
  CallUpdateTableState();
  InvalidateAllCells();
}

void OrvTableWidget::CallUpdateTableState() {
  OrvTableSelection selection;
  GetSelectedItems(selection);
  std::vector<QMenu*> menus;
  for (auto it = menus_.begin(); it != menus_.end();) {
    // Removes menus that no longer exist, so UpdateMenuItemsState gets live pointers.
    if (it->isNull()) {
      it = menus_.erase(it);
    } else {
      menus.push_back(it->data());
      ++it;
    }
  }
  UpdateMenuItemsState(selection, menus);
}

}  // namespace msgkit
