// OrvListWidget.cpp — the editable multi-column list: spreadsheet keys, column layout, batches.
#include "qtsupport/OrvListWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Room around a column's text, as the constructor sizes columns.
constexpr int kColumnPaddingPixels = 8;
// A restored fixed column is a little narrower than a new one.
constexpr int kRestoredFixedPaddingPixels = 5;

// SaveState and RestoreState both build their field names here, so "list" and "_cw" give "list_cw"
// on either side. Changing a suffix in just one of them makes that part of the saved layout
// unreadable.
String Field(const String& prefix, const char* suffix) { return prefix + suffix; }

}  // namespace

// ---- ProxyClipboardTarget ----

uint32_t ProxyClipboardTarget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  // Without a target no edit operation is offered, and both counters keep the values the caller
  // passed in.
  return target_ != nullptr ? target_->GetEditOperationFlags(selectedItems, markedItems) : 0;
}

String ProxyClipboardTarget::GetItemTypeName(bool plural) const {
  return target_ != nullptr ? target_->GetItemTypeName(plural) : String("???");
}

// ---- OrvListItem ----

OrvListItem::OrvListItem(OrvListWidget* list) : QTreeWidgetItem(list, 0) {
  // ItemIsEditable only lets the view ask for an editor. Whether a cell really gets one is decided
  // later, in createEditor through IsColumnReadOnly.
  setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
}

// The list is asked on each call, so SetReadOnly takes effect without touching the rows. A row
// outside a list counts as read-only. The column is the logical number, so dragging columns around
// does not unlock the fixed one.
bool OrvListItem::IsColumnReadOnly(int column) const {
  const auto* list = static_cast<const OrvListWidget*>(treeWidget());
  if (list == nullptr) return true;
  return list->IsReadOnly() || (column == 0 && list->HasFixedFirstColumn());
}

// ---- OrvListDelegate ----

OrvListDelegate::OrvListDelegate(OrvListWidget* list) : QItemDelegate(list), list_(list) {}

QWidget* OrvListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  // Returning null is how a delegate refuses to edit: the view then opens nothing. A row that is
  // not an OrvListItem is refused too.
  auto* item = dynamic_cast<OrvListItem*>(list_->itemFromIndex(index));
  if (item == nullptr || item->IsColumnReadOnly(index.column())) return nullptr;
  QWidget* editor = QItemDelegate::createEditor(parent, option, index);
  // Remembered for the list, which commits or closes the editor through GetOpenEditor and compares
  // it with the receiver of a key press in eventFilter.
  openEditor_ = editor;
  return editor;
}

void OrvListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line == nullptr) {
    QItemDelegate::setEditorData(editor, index);
    return;
  }
  // Takes its colours from the same call as paint, with the same index and current index, so the
  // editor matches the cell it covers.
  QPalette pal = line->palette();
  SetSelectionColorsForItem(index, list_->currentIndex(), pal);
  line->setPalette(pal);
  line->setText(index.data(Qt::DisplayRole).toString());
  line->selectAll();
}

void OrvListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if ((option.state & QStyle::State_Selected) == 0) {
    QItemDelegate::paint(painter, option, index);
    return;
  }
  // The current cell of a selected row stands out from the rest of the row.
  QStyleOptionViewItem selected(option);
  // The option arrives const and belongs to the view, so the colours are changed in a copy.
  SetSelectionColorsForItem(index, list_->currentIndex(), selected.palette);
  QItemDelegate::paint(painter, selected, index);
}

void OrvListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line == nullptr) {
    QItemDelegate::setModelData(editor, model, index);
    return;
  }
  // The trimmed text goes back into the editor because the base class reads it from there when it
  // writes to the model.
  const QString text = line->text().trimmed();
  line->setText(text);
  // Compared before the write, since afterwards the model already holds the new text. A cell "abc"
  // edited to " abc " trims to "abc", counts as unchanged, and causes neither CellTextEdited nor
  // DataChanged.
  const bool changed = text != index.data(Qt::DisplayRole).toString();
  QItemDelegate::setModelData(editor, model, index);
  if (!changed) return;
  if (auto* item = dynamic_cast<OrvListItem*>(list_->itemFromIndex(index))) item->CellTextEdited(index.column(), text);
  list_->EmitDataChanged();
}

// ---- OrvListWidget ----

OrvListWidget::OrvListWidget(bool fixedFirstColumn, uint32_t columnCount, const QString* labels,
                             const QString* sizingTexts, QWidget* parent, IClipboardTarget* clipboardTarget)
    : QTreeWidget(parent),
      ProxyClipboardTarget(clipboardTarget),
      fixedFirstColumn_(fixedFirstColumn),
      delegate_(new OrvListDelegate(this)) {
  // Kept as a member because RestoreState measures it again to size the fixed column; it must be
  // set before the width is computed below.
  fixedColumnText_ = GetSymbolText(0, fontMetrics());
  QPalette pal = palette();
  pal.setBrush(QPalette::Active, QPalette::Base, QBrush(pal.color(QPalette::Active, QPalette::Base)));
  setPalette(pal);
  setColumnCount(static_cast<int>(columnCount));
  QStringList headerLabels;
  // labels must hold columnCount entries, and so must sizingTexts when it is given, although entry
  // 0 of the latter is not read if the first column is fixed.
  for (uint32_t i = 0; i < columnCount; i++) headerLabels << labels[i];
  setHeaderLabels(headerLabels);
  // Filtering the whole application lets eventFilter see keys sent to an open editor or the
  // viewport as well as to the list. It is therefore called for events of unrelated widgets too
  // and has to reject those quickly.
  qApp->installEventFilter(this);
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  // The toolkit's default indicator is descending; a new list reads top to bottom.
  header()->setSortIndicator(0, Qt::AscendingOrder);
  // sortingSetting_ is what the owner asked for; the toolkit's own flag may differ while a batch
  // runs. Switching sorting on sorts by the header's indicator at once, so the indicator is set
  // first.
  setSortingEnabled(sortingSetting_);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed);
  // Lets the view measure one row instead of all of them, which holds only as long as every row
  // has the same height.
  setUniformRowHeights(true);
  QHeaderView* head = header();
  head->setSectionResizeMode(QHeaderView::Interactive);
  head->setStretchLastSection(false);
  head->setSectionsClickable(true);
  head->setSectionsMovable(true);
  // Fixed stops the user from dragging the width; setColumnWidth still works, as used below and in
  // RestoreState.
  if (fixedFirstColumn_) head->setSectionResizeMode(0, QHeaderView::Fixed);
  // The header reports moves and resizes made by code as well, so RestoreState also causes
  // LayoutChanged. A receiver that saves the layout must expect to be called during a restore.
  connect(head, &QHeaderView::sectionMoved, this, [this] { Q_EMIT LayoutChanged(); });
  connect(head, &QHeaderView::sectionResized, this, [this] { Q_EMIT LayoutChanged(); });
  connect(head, &QHeaderView::sectionClicked, this, [this] { Q_EMIT LayoutChanged(); });
  connect(this, &QTreeWidget::itemSelectionChanged, this, &OrvListWidget::SelectionChangedRelay);
  // Whether a batch left rows that sorting must put in order again.
  QAbstractItemModel* rows = model();
  // rowsRemoved is left out on purpose: taking rows away cannot put the remaining ones out of
  // order. The flag is also set outside batches, which does no harm because BeginBatchUpdate
  // clears it.
  auto rowsChanged = [this] { rowsChangedInBatch_ = true; };
  connect(rows, &QAbstractItemModel::rowsInserted, this, rowsChanged);
  connect(rows, &QAbstractItemModel::rowsMoved, this, rowsChanged);
  connect(rows, &QAbstractItemModel::dataChanged, this, rowsChanged);
  connect(rows, &QAbstractItemModel::modelReset, this, rowsChanged);
  connect(rows, &QAbstractItemModel::layoutChanged, this, rowsChanged);
  if (fixedFirstColumn_) {
    const int width = GetCachedTextWidth(fontMetrics(), fixedColumnText_) + kColumnPaddingPixels;
    setColumnWidth(0, width);
    (void)defaultWidths_.AppendItem(columnWidth(0));  // out of memory: that column has no default
  }
  if (sizingTexts != nullptr) {
    const QFontMetrics headerMetrics = head->fontMetrics();
    // Starts at 1 when column 0 was recorded above, so that an index into defaultWidths_ is the
    // column number. A label 40 pixels wide with a sizing text of 60 gives a width of 68.
    for (uint32_t i = fixedFirstColumn_ ? 1 : 0; i < columnCount; i++) {
      const int width = std::max(GetCachedTextWidth(headerMetrics, labels[i]),
                                 GetCachedTextWidth(fontMetrics(), sizingTexts[i])) +
                        kColumnPaddingPixels;
      setColumnWidth(static_cast<int>(i), width);
      // The header may widen a narrow column to its minimum: that is the default then.
      (void)defaultWidths_.AppendItem(columnWidth(static_cast<int>(i)));
    }
  }
}

OrvListWidget::~OrvListWidget() {
  // The list may outlive the application object, in which case there is no filter left to remove.
  if (qApp != nullptr) qApp->removeEventFilter(this);
  // The tree's own destructor clears the rows and selection after this part is gone.
  model()->disconnect(this);
  header()->disconnect(this);
  disconnect(this, &QTreeWidget::itemSelectionChanged, this, &OrvListWidget::SelectionChangedRelay);
}

// Batches nest: only the outermost call touches sorting and the flags. Each call needs a matching
// EndBatchUpdate, or sorting stays off and selection notices are held back.
void OrvListWidget::BeginBatchUpdate() {
  if (batchDepth_++ == 0) {
    // Sort once now, then keep the toolkit from re-sorting after every change. A list
    // that sorts already is in order; one whose sorting is off keeps its order:
    // selecting a row must not reorder it.
    if (sortingSetting_ && !isSortingEnabled()) setSortingEnabled(true);
    setSortingEnabled(false);
    selectionChangedInBatch_ = false;
    // Cleared after the sorting calls because a sort announces layoutChanged, which would set the
    // flag again.
    rowsChangedInBatch_ = false;
  }
}

// Returns whether the selection changed since the outermost BeginBatchUpdate. An inner call just
// lowers the depth and returns false, leaving the answer to the outermost one.
bool OrvListWidget::EndBatchUpdate(bool emitSelectionChanged) {
  if (batchDepth_ > 1) {
    batchDepth_--;
    return false;
  }
  const bool changed = selectionChangedInBatch_;
  selectionChangedInBatch_ = false;
  // Emitted while the depth is still 1, so a receiver that changes the selection only sets the
  // flag in SelectionChangedRelay instead of starting another round. Resetting the depth before
  // this line would allow endless recursion.
  if (changed && emitSelectionChanged) Q_EMIT SelectionChanged();
  batchDepth_ = 0;
  if (!sortingSetting_) {
    setSortingEnabled(false);
  } else if (rowsChangedInBatch_) {
    // Switching sorting on runs a full sort, which inserted or edited rows need.
    setSortingEnabled(true);
  } else {
    // The rows are still in order (a pure selection change, say): switch sorting back
    // on without the full sort the toolkit would run, which costs as much as the sort.
    QHeaderView* head = header();
    // Section and order are read before the indicator is overwritten, as they are put back below.
    const int section = head->sortIndicatorSection();
    const Qt::SortOrder order = head->sortIndicatorOrder();
    {
      // The view sorts when the header announces a new indicator; the blocker keeps both this
      // change and the one that restores the section from starting a sort.
      const QSignalBlocker quiet(head);
      head->setSortIndicator(-1, order);
    }
    setSortingEnabled(true);  // sorts by column -1: nothing
    {
      const QSignalBlocker quiet(head);
      head->setSortIndicator(section, order);
    }
    head->viewport()->update();
  }
  return changed;
}

void OrvListWidget::SetSortingEnabled(bool enabled) {
  sortingSetting_ = enabled;
  // During a batch only the wish is stored, and EndBatchUpdate applies it. Outside a batch it
  // takes effect at once.
  setSortingEnabled(enabled && batchDepth_ == 0);
}

void OrvListWidget::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  // Text being typed when the list becomes read-only is dropped, not written to the cell.
  if (readOnly) CloseEditorWithoutCommit();
  readOnly_ = readOnly;
}

void OrvListWidget::SetColumnHidden(int column, bool hidden) {
  // The fixed column cannot be hidden; the request is silently ignored. RestoreState relies on
  // this, as it passes every saved flag through here.
  if (column == 0 && fixedFirstColumn_) return;
  header()->setSectionHidden(column, hidden);
}

bool OrvListWidget::IsColumnHidden(int column) const { return header()->isSectionHidden(column); }

void OrvListWidget::CloseEditorWithoutCommit() {
  // Closing or committing an editor can call back into the list, for example from a DataChanged
  // receiver that ends editing itself. The guard, shared with FinishEditing, turns such inner
  // calls into no-ops.
  if (editorGuard_) return;
  editorGuard_ = true;
  if (QWidget* editor = delegate_->GetOpenEditor()) closeEditor(editor, QAbstractItemDelegate::NoHint);
  editorGuard_ = false;
}

void OrvListWidget::FinishEditing(bool commit) {
  if (!commit) {
    CloseEditorWithoutCommit();
    return;
  }
  if (editorGuard_) return;
  editorGuard_ = true;
  // Runs the delegate's setModelData but leaves the editor open; a caller that also wants it gone
  // must close it, as SetCurrentCell does.
  if (QWidget* editor = delegate_->GetOpenEditor()) commitData(editor);
  editorGuard_ = false;
}

void OrvListWidget::BeginEditWithCellTextSelected() {
  const QModelIndex index = currentIndex();
  // Passes through createEditor, so a read-only cell opens nothing. The text is selected by the
  // delegate's setEditorData.
  if (index.isValid()) edit(index);
}

void OrvListWidget::RemoveSelected() {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return;
  // Every deleted row changes the selection; the batch folds this into a single SelectionChanged.
  // DataChanged goes out before it, with the rows already gone and sorting still off.
  BeginBatchUpdate();
  qDeleteAll(selected);
  Q_EMIT DataChanged();
  (void)EndBatchUpdate(true);
}

void OrvListWidget::SetSelectedItemsEnabled(bool enabled) {
  BeginBatchUpdate();
  bool changed = false;
  for (QTreeWidgetItem* row : selectedItems()) {
    auto* item = dynamic_cast<OrvListItem*>(row);
    // Rows already in the wanted state are skipped, so DataChanged is sent only if at least one
    // row really switched.
    if (item == nullptr || item->IsItemEnabled() == enabled) continue;
    item->SetItemEnabled(enabled);
    changed = true;
  }
  if (changed) Q_EMIT DataChanged();
  (void)EndBatchUpdate(true);
}

// Picks the rows a menu command applies to, in list order. Take rows A, B, C, D with B and C
// selected: clicking B or passing null gives B and C, clicking A gives only A. With others set,
// the same calls give A and D, or B, C and D. With both all and others the result is empty.
QList<QTreeWidgetItem*> OrvListWidget::GetItems(bool all, QTreeWidgetItem* clickedItem, bool others) const {
  QList<QTreeWidgetItem*> every;
  for (int i = 0; i < topLevelItemCount(); i++) every << topLevelItem(i);
  if (all) return others ? QList<QTreeWidgetItem*>() : every;
  QList<QTreeWidgetItem*> base;
  if (clickedItem == nullptr || clickedItem->isSelected()) {
    for (QTreeWidgetItem* item : every) {
      if (item->isSelected()) base << item;
    }
  } else {
    base << clickedItem;
  }
  if (!others) return base;
  if (base.size() == every.size()) return {};
  if (base.isEmpty()) return every;
  QList<QTreeWidgetItem*> rest;
  for (QTreeWidgetItem* item : every) {
    if (!base.contains(item)) rest << item;
  }
  return rest;
}

uint32_t OrvListWidget::ComputeEditOperationFlags(const ITypeCodeMatcher* matcher, uint32_t& selectedItems) const {
  uint32_t flags = 0;
  if (!readOnly_) flags |= kEditNew;
  if (topLevelItemCount() > 0) {
    flags |= kEditSelectAll | kEditSelect;
    const QList<QTreeWidgetItem*> selected = this->selectedItems();
    if (!selected.isEmpty()) {
      // Adds to the caller's count rather than setting it, so the caller must initialise it and
      // can total several sources.
      selectedItems += static_cast<uint32_t>(selected.size());
      flags |= kEditCopy;
      // A read-only list still allows selecting and copying, but no operation that changes rows,
      // paste included.
      if (readOnly_) return flags;
      flags |= kEditDuplicate | kEditDelete | kEditCut;
      for (QTreeWidgetItem* row : selected) {
        auto* item = dynamic_cast<OrvListItem*>(row);
        if (item == nullptr) continue;
        flags |= item->IsItemEnabled() ? kEditDisable : kEditEnable;
        // A mixed selection offers both Enable and Disable; once both are found, the remaining
        // rows cannot add anything.
        if ((flags & (kEditEnable | kEditDisable)) == (kEditEnable | kEditDisable)) break;
      }
    }
  }
  if (readOnly_ || matcher == nullptr) return flags;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
  if (data == nullptr) return flags;
  int32_t kind = 0;
  int32_t payloadSize = 0;
  const QByteArray bytes = ParseDragMimeData(data, &kind, nullptr, nullptr, nullptr, &payloadSize);
  // Paste needs a payload that could be parsed, is not empty and has a type the matcher accepts.
  if (!bytes.isEmpty() && payloadSize > 0 && matcher->MatchesTypeCode(static_cast<uint32_t>(kind))) flags |= kEditPaste;
  return flags;
}

// Widths, positions and hidden flags are each appended under one name, one value per column, so
// the index of a value is its logical column. On failure -1 is returned and the message keeps the
// fields added so far.
int32_t OrvListWidget::SaveState(Message& out, const String& prefix) const {
  const QHeaderView* head = header();
  const int count = columnCount();
  for (int i = 0; i < count; i++) {
    if (out.AppendInt32(Field(prefix, "_cw"), head->sectionSize(i)) != 0) return -1;
  }
  for (int i = 0; i < count; i++) {
    if (out.AppendInt32(Field(prefix, "_cp"), head->visualIndex(i)) != 0) return -1;
  }
  for (int i = 0; i < count; i++) {
    if (out.AppendBool(Field(prefix, "_ch"), head->isSectionHidden(i)) != 0) return -1;
  }
  const int sortColumn = head->sortIndicatorSection();
  // With no valid sort column the field is left out, which RestoreState reads as -1.
  if (sortColumn >= 0 && sortColumn < count && out.AppendInt32(Field(prefix, "_sc"), sortColumn) != 0) return -1;
  return out.AppendInt32(Field(prefix, "_so"), head->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
}

int32_t OrvListWidget::RestoreState(const Message& in, const String& prefix) {
  QHeaderView* head = header();
  if (fixedFirstColumn_) {
    setColumnWidth(0, GetCachedTextWidth(fontMetrics(), fixedColumnText_) + kRestoredFixedPaddingPixels);
  }
  int32_t value = 0;
  // The fixed column is skipped because its width was just computed from the current font. The
  // loop ends at the first missing value; widths beyond the present columns are read but ignored.
  for (uint32_t i = fixedFirstColumn_ ? 1 : 0; in.ReadInt32(Field(prefix, "_cw"), i, value) == 0; i++) {
    // A hidden section reports size 0, so that is what SaveState stored for it. Ignoring 0 keeps
    // the column's present width for when it is shown again.
    if (value > 0 && i < static_cast<uint32_t>(columnCount())) setColumnWidth(static_cast<int>(i), value);
  }
  std::vector<std::pair<int32_t, int>> positions;  // (saved position, column)
  for (uint32_t i = 0; i < static_cast<uint32_t>(columnCount()) && in.ReadInt32(Field(prefix, "_cp"), i, value) == 0;
       i++) {
    positions.emplace_back(value, static_cast<int>(i));
  }
  // Saved positions 2, 0, 1 for columns 0, 1, 2 sort to columns 1, 2, 0. Moving 0, then 2, then 1
  // to the front yields exactly that order. Only the relative order counts, so gaps do no harm,
  // and columns without a saved position end up behind the others.
  std::stable_sort(positions.begin(), positions.end());
  // Moving each column to the front, highest saved position first, leaves them in order.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) head->moveSection(head->visualIndex(it->second), 0);
  bool hidden = false;
  for (uint32_t i = 0; i < static_cast<uint32_t>(columnCount()) && in.ReadBool(Field(prefix, "_ch"), i, hidden) == 0;
       i++) {
    SetColumnHidden(static_cast<int>(i), hidden);
  }
  int32_t sortColumn = -1;
  int32_t sortOrder = 0;
  (void)in.ReadInt32(Field(prefix, "_sc"), sortColumn);  // missing: no sort column
  (void)in.ReadInt32(Field(prefix, "_so"), sortOrder);   // missing: ascending
  sortByColumn(sortColumn, sortOrder != 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  return 0;
}

// One selection change leads to at most two SelectionChanged signals: the one sent here, and one
// from EndBatchUpdate if receivers altered the selection meanwhile. Changes made during the second
// are only flagged, and the next batch clears the flag.
void OrvListWidget::SelectionChangedRelay() {
  if (batchDepth_ > 0) {
    selectionChangedInBatch_ = true;
    return;
  }
  // Receivers react with sorting off; their own selection changes come as one more notice.
  BeginBatchUpdate();
  Q_EMIT SelectionChanged();
  (void)EndBatchUpdate(true);
}

QList<OrvListWidget::MenuEntry> OrvListWidget::GetHeaderMenuEntries() const {
  const QHeaderView* head = header();
  QList<MenuEntry> entries;
  bool someHidden = false;
  bool someVisible = false;
  bool moved = false;
  bool resized = false;
  for (int c = 0; c < columnCount(); c++) {
    // Checked before the fixed column is skipped, because a column dragged in front of it
    // displaces it too.
    if (head->visualIndex(c) != c) moved = true;
    const bool hidden = head->isSectionHidden(c);
    if (c < FirstMovableColumn()) continue;
    (hidden ? someHidden : someVisible) = true;
    entries.append({tr("Show") + QLatin1Char(' ') + headerItem()->text(c), c, true, !hidden});
    // Hidden columns have size 0 and would always look resized, so they are left out, as are
    // columns without a recorded default.
    if (!hidden && static_cast<uint32_t>(c) < defaultWidths_.GetNumItems() &&
        head->sectionSize(c) != defaultWidths_[static_cast<uint32_t>(c)]) {
      resized = true;
    }
  }
  // Each of these four entries is enabled only when choosing it would change something.
  entries.append({tr("Show All Columns"), kListMenuShowAllColumns, someHidden, false});
  entries.append({tr("Hide All Columns"), kListMenuHideAllColumns, someVisible, false});
  entries.append({tr("Reset Column Ordering"), kListMenuResetColumnOrder, moved, false});
  entries.append({tr("Reset Column Widths"), kListMenuResetColumnWidths, resized, false});
  return entries;
}

void OrvListWidget::ShowHeaderMenu(const QPoint& position) {
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int v1, int v2, int id, QAction*) { DisplayMenuItemChosen(v1, v2, id); });
  for (const MenuEntry& entry : GetHeaderMenuEntries()) {
    if (entry.id == kListMenuShowAllColumns || entry.id == kListMenuResetColumnOrder) menu->addSeparator();
    (void)menu->AddItem(entry.text, entry.id, entry.enabled, entry.checked);  // owned by the menu
  }
  menu->Go(0, 0, header()->logicalIndexAt(position));
}

void OrvListWidget::DisplayMenuItemChosen(int, int, int id) {
  QHeaderView* head = header();
  switch (id) {
    case -1:
      break;
    case kListMenuShowAllColumns:
    case kListMenuHideAllColumns:
      for (int c = FirstMovableColumn(); c < columnCount(); c++) SetColumnHidden(c, id == kListMenuHideAllColumns);
      break;
    case kListMenuResetColumnOrder:
      // Going left to right, the positions before c are already settled, and moving column c into
      // place shifts only those after it. From the order 1, 2, 0 the first move already gives 0,
      // 1, 2.
      for (int c = 0; c < columnCount(); c++) head->moveSection(head->visualIndex(c), c);
      break;
    case kListMenuResetColumnWidths:
      for (uint32_t c = static_cast<uint32_t>(FirstMovableColumn()); c < defaultWidths_.GetNumItems(); c++) {
        setColumnWidth(static_cast<int>(c), defaultWidths_[c]);
      }
      break;
    default:
      // Any other id is a column number and toggles that column, so the kListMenu constants must
      // stay outside the range of column numbers.
      if (id >= FirstMovableColumn() && id < columnCount()) SetColumnHidden(id, !IsColumnHidden(id));
      break;
  }
  Q_EMIT LayoutChanged();
}

// Steps through the columns as displayed, skipping hidden ones, and returns a logical number. With
// column 1 of three hidden, a step right from 0 gives 2; another gives 0 with wrap and -1 without.
// Passing columnCount() with a negative step starts beyond the right edge. If all columns are
// hidden, wrapping returns the starting column.
int OrvListWidget::GetNextVisibleColumn(int column, int step, bool wrap) const {
  const QHeaderView* head = header();
  const int count = columnCount();
  int position = (step < 0 && column >= count) ? count : head->visualIndex(column);
  for (int i = 0; i < count; i++) {
    position += step;
    if (position >= count) {
      if (!wrap) return -1;
      position -= count;
    } else if (position < 0) {
      if (!wrap) return -1;
      position += count;
    }
    const int logical = head->logicalIndex(position);
    if (logical >= 0 && !head->isSectionHidden(logical)) return logical;
  }
  return column;
}

// Wraps at both ends: below the last row comes the first, above the first the last. Null only for
// an empty list.
QTreeWidgetItem* OrvListWidget::GetAdjacentItem(QTreeWidgetItem* item, int step) const {
  const int count = topLevelItemCount();
  if (count == 0) return nullptr;
  int row = indexOfTopLevelItem(item) + (step > 0 ? 1 : -1);
  if (row >= count) row = 0;
  if (row < 0) row = count - 1;
  return topLevelItem(row);
}

void OrvListWidget::MoveToCell(QTreeWidgetItem* item, int column, int step, bool wrap) {
  const int next = GetNextVisibleColumn(column, step, wrap);
  if (next < 0) return;
  const QHeaderView* head = header();
  const int oldPosition = head->visualIndex(column);
  const int newPosition = head->visualIndex(next);
  // A step to the right that lands further left must have passed the edge, and the reverse for a
  // step to the left. Tab in the last of three columns goes from position 2 to 0, so the move
  // continues in the next row.
  const bool wrapped = step > 0 ? newPosition < oldPosition : newPosition > oldPosition;
  QTreeWidgetItem* target = item;
  int targetColumn = next;
  if (wrapped) {
    target = GetAdjacentItem(item, step);
    // The first visible column from the left (or right): one step from beyond the edge.
    targetColumn = step > 0 ? GetNextVisibleColumn(head->logicalIndex(columnCount() - 1), 1, true)
                            : GetNextVisibleColumn(columnCount(), -1, true);
  }
  SetCurrentCell(item, target, targetColumn, false);
}

void OrvListWidget::SetCurrentCell(QTreeWidgetItem* from, QTreeWidgetItem* to, int column, bool extend) {
  if (to == nullptr) return;
  QWidget* editor = delegate_->GetOpenEditor();
  // Must be recorded before the editor is committed and closed, since the focus is gone
  // afterwards. It lets a user who is typing go on typing in the new cell.
  const bool reopen = editor != nullptr && editor->hasFocus();
  FinishEditing(true);
  if (editor != nullptr && !editorGuard_) closeEditor(editor, QAbstractItemDelegate::NoHint);
  if (column < 0) column = columnCount() - 1;
  // With extend, as with Shift and an arrow key, the row being left stays selected.
  if (to != from && !extend && from != nullptr) from->setSelected(false);
  scrollToItem(to);
  to->setSelected(true);
  setCurrentIndex(indexFromItem(to, column));
  // Edits whatever cell is current, so it has to come after setCurrentIndex.
  if (reopen) BeginEditWithCellTextSelected();
}

bool OrvListWidget::FocusInLineEdit() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }

bool OrvListWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu && watched == header()->viewport()) {
    ShowHeaderMenu(static_cast<QContextMenuEvent*>(event)->pos());
    return true;
  }
  if (event->type() != QEvent::KeyPress) return false;
  QWidget* editor = delegate_->GetOpenEditor();
  // Only keys meant for this list, its viewport or its open editor are handled; all others pass on
  // untouched.
  if (watched != this && watched != viewport() && (editor == nullptr || watched != editor)) return false;
  QTreeWidgetItem* item = currentItem();
  const int column = currentColumn();
  if (item == nullptr || column < 0) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool extend = (key->modifiers() & Qt::ShiftModifier) != 0;
  switch (key->key()) {
    case Qt::Key_Tab:
      MoveToCell(item, column, 1, true);
      return true;
    case Qt::Key_Backtab:
      MoveToCell(item, column, -1, true);
      return true;
    case Qt::Key_Backspace:
      // While a line edit has the focus, Backspace and the left and right arrows belong to the
      // text. Tab, Up and Down still move between cells.
      if (FocusInLineEdit()) return false;
      BeginEditWithCellTextSelected();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (FocusInLineEdit()) return false;
      MoveToCell(item, column, key->key() == Qt::Key_Right ? 1 : -1, false);
      CloseEditorWithoutCommit();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      const int row = indexOfTopLevelItem(item) + (key->key() == Qt::Key_Down ? 1 : -1);
      // At the first or last row nothing moves, yet the key is consumed; rows do not wrap here as
      // they do with Tab.
      if (row >= 0 && row < topLevelItemCount()) SetCurrentCell(item, topLevelItem(row), column, extend);
      return true;
    }
    default:
      return false;
  }
}

void OrvListWidget::contextMenuEvent(QContextMenuEvent* event) {
  const auto* item = dynamic_cast<const OrvListItem*>(itemAt(event->pos()));
  if (item == nullptr) {
    QTreeWidget::contextMenuEvent(event);
    return;
  }
  // Sent only for a click on an OrvListItem; the index also tells the receiver which column was
  // hit. Empty space is left to the base class.
  Q_EMIT ContextMenuRequested(*item, indexAt(event->pos()));
  event->accept();
}

void OrvListWidget::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

}  // namespace msgkit
