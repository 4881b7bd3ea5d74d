// OrvTableWidgetSort.cpp — row order, the selection by id and its settled report, keys, mouse and wheel.
#include "widgets/OrvTableWidget.h"

#include "qtsupport/EditMenuHook.h"
#include "widgets/OrvTableRowSort.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace msgkit {

namespace {

// Keeps the row order of the table and its selection consistent, with ids rather than row numbers
// as the lasting identity. A sort reorders rowList_, then puts the current cell and the selection
// back by looking the ids up in the new order. Selection changes start a short timer and are
// reported once it fires; a counter mutes them while the sort rearranges things. Keyboard
// selection uses the same id-based path, and its scrolling is put off to the event loop through
// rowToReveal_.
constexpr int kSelectionReportDelayMs = 10;
// Multiplies both wheel deltas, so a usual notch of 120 reaches the base class as 1200.
constexpr int kWheelFactor = 10;

}  // namespace

// Returns an empty result without a selection model. Rows with a negative id, and ids with no
// object behind them, are left out, so the result can hold fewer entries than there are selected
// rows.
void OrvTableWidget::GetSelectedItems(OrvTableSelection& out) const {
  out.Clear();
  const QItemSelectionModel* selection = selectionModel();
  if (selection == nullptr) return;
  // By ranges: whole-row selections hold a cell per column.
  for (const QItemSelectionRange& range : selection->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const int32_t id = GetRowID(row);
      if (id < 0 || out.ContainsKey(id)) continue;
      if (OrvDBObject* object = FindRowItem(id)) (void)out.PutValue(id, object);
    }
  }
}

// Looks each object up once before sorting, so comparisons need no further lookup. Only ids are
// written back; the caller must then refresh what depends on row positions, as SortBy does.
void OrvTableWidget::SortRows() {
  struct Row {
    int32_t id;
    const OrvDBObject* object;
  };
  std::vector<Row> rows;
  rows.reserve(rowList_.size());
  for (const int32_t id : rowList_) rows.push_back({id, FindRowItem(id)});
  const int32_t column = sortColumn_;
  SortTableRows(
      rows,
      [this, column](const Row& a, const Row& b) {
        // A row without an object compares equal to any other, so CompareItems never receives a
        // null object.
        if (a.object == nullptr || b.object == nullptr) return int32_t(0);
        return CompareItems(a.id, a.object, b.id, b.object, column, nullptr);
      },
      ascending_);
  for (size_t i = 0; i < rows.size(); ++i) rowList_[i] = rows[i].id;
}

// Returns -1 and changes nothing for a column that cannot be sorted. Otherwise selection and
// current cell are saved as ids before the sort and turned back into rows after it, because row
// numbers no longer match then.
int32_t OrvTableWidget::SortBy(int32_t column, bool ascending) {
  if (!IsColumnSortable(column)) return -1;
  // Must be matched by the decrement below: while the counter is above zero,
  // SelectionChangedRelayAux drops changes, so restoring the same ids is not reported as a new
  // selection. A return added in between would mute the reports for good.
  ++selectionSignalSuppression_;
  OrvTableSelection selection;
  GetSelectedItems(selection);
  const QModelIndex current = currentIndex();
  const int32_t currentId = current.isValid() ? GetRowID(current.row()) : -1;
  const int32_t currentColumn = current.isValid() ? current.column() : 0;

  if (column == sortColumn_) {
    // A new direction sorts again rather than reversing the rows, so that rows with
    // equal keys keep their order.
    if (ascending != ascending_ || resortNeeded_) {
      ascending_ = ascending;
      SortRows();
    }
  } else {
    sortColumn_ = column;
    ascending_ = ascending;
    SortRows();
  }
  RewriteRowTable(0);
  InvalidateAllCells();
  resortNeeded_ = false;
  // The saved row may have had no valid id, or its id may have no row now; the current cell is
  // then left alone. NoUpdate moves the current cell without touching the selection.
  if (currentId >= 0 && GetRowOfId(currentId) >= 0) {
    selectionModel()->setCurrentIndex(model_->index(GetRowOfId(currentId), currentColumn),
                                      QItemSelectionModel::NoUpdate);
  }
  (void)SelectIds(selection, false);
  --selectionSignalSuppression_;
  QHeaderView* header = horizontalHeader();
  header->setSortIndicatorShown(sortColumn_ >= 0);
  if (sortColumn_ >= 0) header->setSortIndicator(sortColumn_, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  return 0;
}

// Returns 0 when something was selected or an empty set cleared the selection, and -1 when none of
// the ids has a row. In that last case the existing selection stays. With remember set,
// highlightedIds_ is replaced in all three cases.
int32_t OrvTableWidget::SelectIds(const Hashtable<int32_t, OrvDBObject*>& ids, bool remember) {
  if (remember) {
    highlightedIds_.Clear();
    for (HashtableIterator<int32_t, OrvDBObject*> it(ids); it.HasMoreEntries(); (void)it.NextKey()) {
      (void)highlightedIds_.PutValue(*it.CurrentKey(), 1);
    }
  }
  QItemSelectionModel* model = selectionModel();
  if (ids.IsEmpty()) {
    model->clearSelection();
    if (remember) InvalidateAllCells();
    return 0;
  }
  std::vector<int32_t> rows;
  for (HashtableIterator<int32_t, OrvDBObject*> it(ids); it.HasMoreEntries(); (void)it.NextKey()) {
    const int32_t row = GetRowOfId(*it.CurrentKey());
    if (row >= 0) rows.push_back(row);
  }
  if (rows.empty()) {
    if (remember) InvalidateAllCells();
    return -1;
  }
  // The range building below needs ascending rows, and the hashtable gives no such order.
  std::sort(rows.begin(), rows.end());
  QItemSelection selection;
  const int32_t lastColumn = numColumns_ - 1;
  // Joins neighbouring rows into one range each: rows 2, 3, 4 and 7 become 2 to 4 and 7 to 7. This
  // keeps the selection small when many rows are chosen.
  for (size_t i = 0; i < rows.size();) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    selection.select(model_->index(rows[i], 0), model_->index(rows[j], lastColumn));
    i = j + 1;
  }
  model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  InvalidateAllCells();
  return 0;
}

// Selects a single id and reveals its row later. If the id has no row, the result is -1 and, on
// request, the id is kept in autoSelectId_; a success clears that wish.
int32_t OrvTableWidget::SelectAndShowItem(int32_t id, bool rememberIfAbsent, bool remember) {
  OrvTableSelection ids;
  (void)ids.PutValue(id, FindRowItem(id));
  if (SelectIds(ids, remember) != 0) {
    if (rememberIfAbsent) autoSelectId_ = id;
    return -1;
  }
  rowToReveal_ = GetRowOfId(id);
  revealHint_ = 0;
  // A zero delay runs the slot from the event loop, after the current call has finished. If two
  // requests come first, the later row wins and the second timer finds -1.
  QTimer::singleShot(0, this, &OrvTableWidget::EnsureRowVisibleSlot);
  autoSelectId_ = -1;
  return 0;
}

void OrvTableWidget::EnsureRowVisibleSlot() {
  if (rowToReveal_ < 0) return;
  ScrollToRow(rowToReveal_, revealHint_);
  rowToReveal_ = -1;
}

namespace {

// Walks the columns in the order shown on screen, which differs from the logical order once the
// user has moved sections. Returns -1 if all are hidden.
int32_t FirstVisibleColumn(const QTableView& view, int32_t numColumns) {
  const QHeaderView* header = view.horizontalHeader();
  for (int32_t visual = 0; visual < numColumns; ++visual) {
    const int32_t logical = header->logicalIndex(visual);
    if (!view.isColumnHidden(logical)) return logical;
  }
  return -1;
}

}  // namespace

// Needs a visible column, because a hidden cell has no rectangle to scroll to. Rows outside 0 to
// rowCount_ - 1 are ignored.
void OrvTableWidget::ScrollToRow(int32_t row, int32_t hint) {
  const int32_t first = FirstVisibleColumn(*this, numColumns_);
  if (first < 0 || row < 0 || row >= rowCount_) return;
  const QModelIndex index = model_->index(row, first);
  scrollTo(index, QAbstractItemView::ScrollHint(hint));
  // A cell of that row that is current already stays current (the Name cell of a new object).
  if (currentIndex().row() != row) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

bool OrvTableWidget::IsRowVisible(int32_t row) const {
  const int32_t first = FirstVisibleColumn(*this, numColumns_);
  if (first < 0) return false;
  const QRect rect = visualRect(model_->index(row, first));
  const int height = viewport()->height();
  // One edge inside the viewport is enough, so a partly scrolled row counts: with a height of 100,
  // a row from -10 to 9 passes by its bottom edge.
  return (rect.top() >= 0 && rect.top() <= height) || (rect.bottom() >= 0 && rect.bottom() <= height);
}

// Counts the columns shown by default, not those shown now, so hiding a column does not change the
// result.
int32_t OrvTableWidget::GetPreferredWidth() const {
  int32_t width = 0;
  for (int32_t column = 0; column < numColumns_; ++column) {
    if (IsColumnVisibleByDefault(column)) width += sizeHintForColumn(column);
  }
  return width + verticalScrollBar()->sizeHint().width() + 10;
}

// Adds the scroll position and takes off the header sizes; ContentsToWidget is the exact inverse.
// With a header 40 wide and a scroll value of 200, x 150 becomes 310, and 310 goes back to 150.
QPoint OrvTableWidget::WidgetToContents(const QPoint& point) const {
  const QRect vertical = verticalHeader()->geometry();
  const QRect horizontal = horizontalHeader()->geometry();
  return QPoint(point.x() + horizontalScrollBar()->value() - (vertical.right() - vertical.left() + 1),
                point.y() + verticalScrollBar()->value() - (horizontal.bottom() - horizontal.top() + 1));
}

QPoint OrvTableWidget::ContentsToWidget(const QPoint& point) const {
  const QRect vertical = verticalHeader()->geometry();
  const QRect horizontal = horizontalHeader()->geometry();
  return QPoint(point.x() - horizontalScrollBar()->value() + (vertical.right() - vertical.left() + 1),
                point.y() - verticalScrollBar()->value() + (horizontal.bottom() - horizontal.top() + 1));
}

// A new column starts ascending; another click on the sorted column flips the direction.
void OrvTableWidget::HeaderSectionClicked(int column) {
  (void)SortBy(column, column != sortColumn_ || !ascending_);
}

// --- Selection report ---

void OrvTableWidget::SelectionChangedRelayAux() {
  // A burst of changes shares one timer, started by the first of them.
  if (selectionSignalSuppression_ > 0 || selectionSignalPending_) return;
  selectionSignalPending_ = true;
  QTimer::singleShot(kSelectionReportDelayMs, this, &OrvTableWidget::SelectionChangedDelayComplete);
}

// A direct EmitSelectionChanged call clears the flag, so a timer still running then reports
// nothing.
void OrvTableWidget::SelectionChangedDelayComplete() {
  if (selectionSignalPending_) EmitSelectionChanged();
}

void OrvTableWidget::EmitSelectionChanged() {
  // Cleared first, so a change made by a receiver of the signal can start a new report.
  selectionSignalPending_ = false;
  CallUpdateTableState();
  OrvTableSelection selection;
  GetSelectedItems(selection);
  Q_EMIT SelectedIDsChanged(selection);
  UpdateEditMenuSlot(this);
}

// --- Input ---

void OrvTableWidget::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_F2) {
    BeginEditWithCellTextSelected();
    event->accept();
    return;
  }
  if ((key == Qt::Key_Home || key == Qt::Key_End) && !rowList_.empty()) {
    const int32_t row = key == Qt::Key_Home ? 0 : int32_t(rowList_.size()) - 1;
    if (SelectAndShowItem(rowList_[size_t(row)], false, false) == 0) {
      const int column = currentIndex().isValid() ? currentIndex().column() : 0;
      // Keeps the column of the current cell when jumping to the first or last row. ScrollToRow
      // later sees that this row is already current and leaves the column alone.
      selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::NoUpdate);
      InvalidateAllCells();
      event->accept();
      return;
    }
  }
  QTableView::keyPressEvent(event);
}

void OrvTableWidget::mousePressEvent(QMouseEvent* event) {
  // The right button does not reach the base class, so its press handling cannot alter the
  // selection before the context click is dealt with.
  if (event->button() == Qt::RightButton) {
    const QPoint position = event->position().toPoint();
    CellContextClick(rowAt(position.y()), columnAt(position.x()), event->globalPosition().toPoint());
  } else {
    QTableView::mousePressEvent(event);
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
  }
  event->accept();
}

void OrvTableWidget::wheelEvent(QWheelEvent* event) {
  QWheelEvent scaled(event->position(), event->globalPosition(), event->pixelDelta() * kWheelFactor,
                     event->angleDelta() * kWheelFactor, event->buttons(), event->modifiers(), event->phase(),
                     event->inverted(), event->source());
  QTableView::wheelEvent(&scaled);
  // The base class judged the copy, so its verdict must be carried back to the real event.
  event->setAccepted(scaled.isAccepted());
}

void OrvTableWidget::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

void OrvTableWidget::hideEvent(QHideEvent* event) {
  if (selectDialog_) selectDialog_->hide();
  if (filterCPsDialog_) filterCPsDialog_->hide();
  QTableView::hideEvent(event);
}

}  // namespace msgkit
