// OrvTableWidgetCells.cpp — the standard columns, cell texts, cell edits and the saved column layout.
#include "widgets/OrvTableWidget.h"

#include "controlpoints/ControlPointAddress.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "widgets/OrvTableCellText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionHeader>

#include <algorithm>

namespace msgkit {

namespace {

// Field names of the layout that SaveState writes and RestoreState reads. Layouts already saved
// are found only under these names, so renaming one makes that part of an old layout fall back as
// if it had never been saved.
constexpr const char* kColumnWidthField = "colwidth";
constexpr const char* kSortByField = "sortby";
constexpr const char* kAscendingField = "ascending";
constexpr const char* kColumnOrderField = "colord";
constexpr const char* kColumnVisibleField = "colvis";

// Zero stands for "no time" and gives an empty text, as does a value that SplitTimeValue can't
// break up.
QString TimeText(uint64_t micros) {
  if (micros == 0) return QString();
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (SplitTimeValue(micros, &year, &month, &day, &hour, &minute, &second, kTimeTypeLocal) != 0) return QString();
  // Month and day come back counted from zero, so the first of January arrives as 0 and 0 and
  // prints as 01/01.
  return QString::asprintf("%02i/%02i/%02i %02i:%02i:%02i", year, month + 1, day + 1, hour, minute, second);
}

// Takes 64 bits so that callers can pass the difference of two 32-bit values without overflow:
// 2147483647 - (-1) would not fit in an int32_t.
int32_t Sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Names compared as their lower-cased texts. Plain ASCII, by far the common case, is
// compared in place; other text through Unicode lower-casing.
int32_t CompareLowerCased(const String& a, const String& b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a.Cstr());
  const auto* y = reinterpret_cast<const unsigned char*>(b.Cstr());
  for (;; ++x, ++y) {
    // Or-ing the two bytes tests both high bits at once. The first non-ASCII byte on either side
    // leaves the loop, and the whole texts are then compared again as Unicode.
    if ((*x | *y) >= 0x80) break;
    const int cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
    const int cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
    if (cx != cy) return cx < cy ? -1 : 1;
    // Both bytes are equal here, so a zero means that both texts ended together. Neither pointer
    // can pass its terminator, because a shorter text has already differed from the longer one at
    // that point.
    if (cx == 0) return 0;
  }
  const QString first = QString::fromUtf8(a.Cstr(), int(a.Length())).toLower();
  const QString second = QString::fromUtf8(b.Cstr(), int(b.Length())).toLower();
  return Sign(first.compare(second));
}

}  // namespace

void OrvTableWidget::GetColumnTitle(QString& out, int32_t column) const {
  switch (column) {
    case kTableColumnId: out = tr("ID #"); break;
    case kTableColumnName: out = tr("Name"); break;
    case kTableColumnComment: out = tr("Comment"); break;
    case kTableColumnCreated: out = tr("Created"); break;
    case kTableColumnModified: out = tr("Modified"); break;
    case kTableColumnEnabled: out = tr("Enabled"); break;
    case kTableColumnLocked: out = tr("Locked"); break;
    default: out = QStringLiteral("???"); break;
  }
}

bool OrvTableWidget::IsColumnVisibleByDefault(int32_t column) const {
  return column != kTableColumnCreated && column != kTableColumnModified;
}

// A null object or an unknown column leaves the text empty. ApplyCellText compares new input
// against this text, so its form also decides what counts as a change.
void OrvTableWidget::GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
  out.clear();
  if (object == nullptr) return;
  switch (column) {
    case kTableColumnId: out = QString::number(id); break;
    case kTableColumnName: out = QString::fromUtf8(object->GetName().Cstr()); break;
    case kTableColumnComment: out = QString::fromUtf8(object->GetComment().Cstr()); break;
    case kTableColumnCreated: out = TimeText(object->GetCreationTime()); break;
    case kTableColumnModified: out = TimeText(object->GetModificationTime()); break;
    case kTableColumnEnabled: out = object->IsEnabled() ? tr("Enabled") : tr("Disabled"); break;
    case kTableColumnLocked: out = object->IsLocked() ? tr("Locked") : tr("Unlocked"); break;
    default: break;
  }
}

Qt::Alignment OrvTableWidget::GetColumnAlignment(int32_t column) const {
  return column == kTableColumnId ? Qt::AlignRight : Qt::AlignLeft;
}

// The Qt header sizes ResizeToContents sections through sizeHintForColumn, so these short columns
// depend on the sizing texts below. Interactive columns keep the width the user gives them, and
// the rest share the space left over.
QHeaderView::ResizeMode OrvTableWidget::GetStandardColumnResizeMode(int32_t column) {
  switch (column) {
    case kTableColumnId:
    case kTableColumnEnabled:
    case kTableColumnLocked: return QHeaderView::ResizeToContents;
    case kTableColumnCreated:
    case kTableColumnModified: return QHeaderView::Interactive;
    default: return QHeaderView::Stretch;
  }
}

Qt::TextElideMode OrvTableWidget::GetColumnElideMode(int32_t column) const {
  switch (column) {
    case kTableColumnId:
    case kTableColumnEnabled:
    case kTableColumnLocked: return Qt::ElideNone;
    case kTableColumnCreated:
    // Eliding on the left drops the year first and keeps the time of day readable in a narrow
    // column.
    case kTableColumnModified: return Qt::ElideLeft;
    default: return Qt::ElideRight;
  }
}

// Reads a cell's text into the object, the reverse of GetCellText. Returns 0 once the value is
// set, or -1 with the object untouched when the column takes no text or a two-state text isn't
// recognised.
int32_t OrvTableWidget::SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const {
  switch (column) {
    case kTableColumnName: object.SetName(String(text.toUtf8().constData())); return 0;
    case kTableColumnComment: object.SetComment(String(text.toUtf8().constData())); return 0;
    case kTableColumnCreated:
    case kTableColumnModified: {
      const QString trimmed = text.trimmed();
      // An empty text stores 0, which TimeText shows as an empty cell again, so clearing a time
      // survives the round trip.
      const uint64_t micros = trimmed.isEmpty() ? 0 : ParseTimeString(String(trimmed.toUtf8().constData()), kTimeTypeLocal);
      if (column == kTableColumnCreated) {
        object.SetCreationTime(micros);
      } else {
        object.SetModificationTime(micros);
      }
      return 0;
    }
    case kTableColumnEnabled: {
      // The order of the two words fixes the result: 0 is the first word, 1 the second, and a
      // negative value neither. Here 1 means enabled, while in the Locked case below 0 means
      // locked.
      const int32_t state = ParseTwoStateCellText(text, tr("disabled"), tr("enabled"));
      if (state < 0) return -1;
      object.SetEnabled(state == 1);
      return 0;
    }
    case kTableColumnLocked: {
      const int32_t state = ParseTwoStateCellText(text, tr("locked"), tr("unlocked"));
      if (state < 0) return -1;
      object.SetLocked(state == 0);
      return 0;
    }
    default: return -1;
  }
}

void OrvTableWidget::GetColumnSizingText(QString& out, int32_t column) const {
  switch (column) {
    case kTableColumnId: out = QStringLiteral("19999"); break;
    case kTableColumnName: out = nameSizingText_; break;
    case kTableColumnComment: out = QStringLiteral("This is a nice comment"); break;
    case kTableColumnCreated:
    // A digit pattern with the same 19 characters as a four-digit year in TimeText's format, so
    // the column has room for a complete time.
    case kTableColumnModified: out = QStringLiteral("5555/55/55 55:55:55"); break;
    case kTableColumnEnabled: out = tr("Disabled"); break;
    case kTableColumnLocked: out = tr("Unlocked"); break;
    default: out = QStringLiteral("Unknown"); break;
  }
}

// The ID and both times are read-only in the table, although SetCellFromText does accept a text
// for the times.
bool OrvTableWidget::IsCellEditable(int32_t row, int32_t column) const {
  (void)row;
  return column == kTableColumnName || column == kTableColumnComment || column == kTableColumnEnabled ||
         column == kTableColumnLocked;
}

// Sorts by the stored values rather than the cell texts, so ID 9 comes before ID 10. A missing
// object compares as equal to everything.
int32_t OrvTableWidget::CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                     const OrvDBObject* object2, int32_t column, const QString* text) const {
  (void)text;
  if (object1 == nullptr || object2 == nullptr) return 0;
  switch (column) {
    case kTableColumnId: return Sign(int64_t(id1) - int64_t(id2));
    case kTableColumnName:
    case kTableColumnComment: {
      const String& a = column == kTableColumnName ? object1->GetName() : object1->GetComment();
      const String& b = column == kTableColumnName ? object2->GetName() : object2->GetComment();
      return CompareLowerCased(a, b);
    }
    case kTableColumnCreated:
      // The times are unsigned, so they are compared directly: a subtraction would wrap round when
      // the first is the earlier one.
      return object1->GetCreationTime() < object2->GetCreationTime() ? -1 : (object1->GetCreationTime() > object2->GetCreationTime() ? 1 : 0);
    case kTableColumnModified:
      return object1->GetModificationTime() < object2->GetModificationTime() ? -1 : (object1->GetModificationTime() > object2->GetModificationTime() ? 1 : 0);
    // False counts as 0, so a disabled item against an enabled one gives 0 - 1 = -1 and disabled
    // items come first in ascending order.
    case kTableColumnEnabled: return Sign(int32_t(object1->IsEnabled()) - int32_t(object2->IsEnabled()));
    // The flag is negated, so a locked item counts as 0 and an unlocked one as 1: locked items
    // come first in ascending order.
    case kTableColumnLocked: return Sign(int32_t(!object1->IsLocked()) - int32_t(!object2->IsLocked()));
    default: return 0;
  }
}

// Fills the list of values for a two-state column. Each pair holds the untranslated text that
// PopupMenuItemChosen later applies and the translated text for display. Returns -1 when the
// column has no choices or the selection has no first object.
int32_t OrvTableWidget::GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const {
  (void)position;
  const OrvDBObject* const* first = objects.GetFirstValue();
  if (first == nullptr || *first == nullptr) return -1;
  choices.clear();
  if (column == kTableColumnEnabled) {
    choices.emplace_back(String("Enabled"), tr("Enabled"));
    choices.emplace_back(String("Disabled"), tr("Disabled"));
    // With several items selected, the first one alone decides which choice is marked as current.
    // The index must match the order of the two entries added above.
    current = (*first)->IsEnabled() ? 0 : 1;
    return 0;
  }
  if (column == kTableColumnLocked) {
    choices.emplace_back(String("Locked"), tr("Locked"));
    choices.emplace_back(String("Unlocked"), tr("Unlocked"));
    current = (*first)->IsLocked() ? 0 : 1;
    return 0;
  }
  return -1;
}

bool OrvTableWidget::CanEditCell(int32_t row, int32_t column) const {
  if (!IsWritable()) return false;
  const int32_t id = GetRowID(row);
  if (id < 0 || !IsPermittedFor(GetEditPrivilege(), id)) return false;
  // This test must come before the lock test below. Otherwise a locked item would refuse every
  // edit, including the one that unlocks it.
  if (IsLockedColumn(column)) return true;
  const OrvDBObject* object = FindRowItem(id);
  return object != nullptr && !object->IsLocked() && IsCellEditable(row, column);
}

void OrvTableWidget::ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text) {
  if (!CanEditCell(row, column)) return;
  QString old;
  GetCellText(old, column, id, FindRowItem(id));
  // An unchanged text sends nothing, so closing an editor without typing causes no update and no
  // pending edit.
  if (old != text) SetCellText(row, column, text);
}

void OrvTableWidget::SetCellText(int32_t row, int32_t column, const QString& text) {
  const int32_t id = GetRowID(row);
  const OrvDBObject* object = FindRowItem(id);
  if (object == nullptr) return;
  // The edit is made on a scratch copy, built by saving the row's object to a message and loading
  // it back. The object in the table stays as it was; the changed copy only goes out through
  // CommitCellEdit. Any failure on the way drops the edit.
  std::unique_ptr<OrvDBObject> scratch(CreateObject());
  if (!scratch) return;
  MessageRef archive = GetMessageFromPool();
  if (!archive || object->SaveToMessage(*archive) != 0 || scratch->SetFromMessage(*archive) != 0) return;
  if (SetCellFromText(column, *scratch, text) != 0) return;
  (void)CommitCellEdit(id, *scratch);
}

// Sends the whole object to its node, wrapped in a batch of its own. Returns 0 if the gateway took
// the data and -1 otherwise.
int32_t OrvTableWidget::CommitCellEdit(int32_t id, const OrvDBObject& object) {
  MessageRef archive = GetMessageFromPool();
  if (!archive || object.SaveToMessage(*archive) != 0) return -1;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Modify %1").arg(itemName_).toUtf8().constData());
  String path;
  GetObjectPath(path, id);
  int32_t result = -1;
  if (gateway->SetNodeData(path, archive, 0, nullptr, nullptr) == 0) {
    // Counted only after a successful send, so a refused edit doesn't leave the row marked as
    // pending.
    IncrementPendingEdits(id);
    result = 0;
  }
  (void)gateway->EndBatch();  // the send's result is what counts
  return result;
}

void OrvTableWidget::IncrementPendingEdits(int32_t id) {
  // The first use of an ID creates its entry at 0. Only the step from 0 to 1 changes whether the
  // row is pending, so only that step repaints; column -1 stands for the whole row.
  if (++pendingEdits_[id] == 1) InvalidateCellById(id, -1);
}

void OrvTableWidget::DecrementPendingEdits(int32_t id) {
  const auto it = pendingEdits_.find(id);
  if (it == pendingEdits_.end()) return;
  // The last pending edit erases the entry instead of storing 0, so the map holds just the IDs
  // that are still waiting. The row is repainted at this point and not while other edits remain.
  if (it->second < 2) {
    pendingEdits_.erase(it);
    InvalidateCellById(id, -1);
  } else {
    --it->second;
  }
}

int32_t OrvTableWidget::GetPendingEdits(int32_t id) const {
  const auto it = pendingEdits_.find(id);
  return it != pendingEdits_.end() ? it->second : 0;
}

void OrvTableWidget::GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                            bool& handled) const {
  (void)index, (void)object;
  out = QApplication::palette().color(QPalette::Base);
  (void)handled;
}

QColor OrvTableWidget::GetRowBackground(const QColor& color, bool enabled, bool editable) const {
  QColor result = enabled ? color : GetMarkedRowColor();
  if (!editable) {
    const int largest = std::max({result.red(), result.green(), result.blue()});
    // QColor::darker divides the brightness by factor/100, so 120 darkens, taking a grey of 240 to
    // 200, while 40 brightens, taking 60 to 150. Read-only rows thus stand out on dark backgrounds
    // as well as on light ones.
    result = largest <= 60 ? result.darker(40) : result.darker(120);
  }
  return result;
}

void OrvTableWidget::InvalidateAllCells() { viewport()->update(); }

void OrvTableWidget::InvalidateCell(int32_t row, int32_t column) {
  // Rows outside the table are ignored, so InvalidateCellById can pass on a negative row for an ID
  // that isn't in the table.
  if (row < 0 || row >= rowCount_) return;
  // Any column out of range, such as the -1 used for pending edits, means the whole row.
  if (column < 0 || column >= numColumns_) {
    Q_EMIT model_->dataChanged(model_->index(row, 0), model_->index(row, numColumns_ - 1));
    return;
  }
  Q_EMIT model_->dataChanged(model_->index(row, column), model_->index(row, column));
}

void OrvTableWidget::InvalidateCellById(int32_t id, int32_t column) { InvalidateCell(GetRowOfId(id), column); }

// Joins the cells with tabs in logical column order. Hidden columns are included, and columns the
// user has moved keep their original place.
void OrvTableWidget::GetRowText(QString& out, int32_t id) const {
  out.clear();
  const OrvDBObject* object = FindRowItem(id);
  if (object == nullptr) return;
  for (int32_t column = 0; column < numColumns_; ++column) {
    QString cell;
    GetCellText(cell, column, id, object);
    if (!out.isEmpty()) out += QLatin1Char('\t');
    out += cell;
  }
}

void OrvTableWidget::GetItemsText(QString& out, int32_t id) const {
  out.clear();
  OrvTableSelection selection;
  GetSelectedItems(selection);
  std::vector<int32_t> ids;
  // An ID outside the selection yields just its own row. An ID inside it, or a negative one,
  // yields the whole selection, taken in rowList_ order rather than in the selection's own order.
  if (id >= 0 && !selection.ContainsKey(id)) {
    ids.push_back(id);
  } else {
    for (const int32_t rowId : rowList_) {
      if (selection.ContainsKey(rowId)) ids.push_back(rowId);
    }
  }
  for (const int32_t each : ids) {
    QString row;
    GetRowText(row, each);
    if (row.isEmpty()) continue;
    out += row;
    out += QLatin1Char('\n');
  }
}

// --- Columns ---

int OrvTableWidget::sizeHintForColumn(int column) const {
  QString title, sizing;
  GetColumnTitle(title, column);
  GetColumnSizingText(sizing, column);
  // The style frames a section's title with margins wider than a cell's, and the header
  // measures titles in bold: size the title as the header paints it, or it is clipped.
  QHeaderView* header = horizontalHeader();
  QStyleOptionHeader option;
  option.initFrom(header);
  option.orientation = Qt::Horizontal;
  option.section = column;
  option.text = title;
  QFont bold = header->font();
  bold.setBold(true);
  option.fontMetrics = QFontMetrics(bold);
  int titleWidth = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
  if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column) {
    // The sort arrow takes space beside the title, so the sorted column needs the mark and its
    // margin on top of the title's width.
    titleWidth += header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, &option, header) +
                  header->style()->pixelMetric(QStyle::PM_HeaderMargin, &option, header);
  }
  // Rows a select operation highlights are drawn bold: the sizing text must fit in bold too.
  // Measured here, not through the width cache, which tells fonts apart by height only.
  const int boldWidth = int(QFontMetrics(boldFont_).horizontalAdvance(sizing));
  // The widest of three measures wins: the framed title, the plain title plus 10 pixels and the
  // bold sizing text plus 10 pixels.
  return std::max({titleWidth, GetCachedTextWidth(header->fontMetrics(), title) + 10, boldWidth + 10});
}

// Shows a hidden column just long enough to set its width and then hides it again, so its
// visibility is the same afterwards.
void OrvTableWidget::SetColumnWidthEvenIfHidden(int32_t column, int32_t width) {
  const bool hidden = isColumnHidden(column);
  if (hidden) showColumn(column);
  setColumnWidth(column, width);
  if (hidden) hideColumn(column);
}

void OrvTableWidget::ResetColumnWidths(bool setWidths) {
  if (setWidths) {
    for (int32_t column = 0; column < numColumns_; ++column) SetColumnWidthEvenIfHidden(column, sizeHintForColumn(column));
  }
  model_->RefreshHeader(numColumns_);
}

void OrvTableWidget::SetColumnShown(int32_t column, bool show) {
  if (show) {
    showColumn(column);
    // A column can come back with no width, for instance when RestoreState gave it a saved width
    // of 0. It would then count as shown but still be invisible, so it gets its default width
    // here.
    if (columnWidth(column) <= 0) setColumnWidth(column, sizeHintForColumn(column));
  } else {
    hideColumn(column);
  }
}

bool OrvTableWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == horizontalHeader() && event->type() == QEvent::ContextMenu) {
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // logicalIndexAt turns the position into a column number that stays the same however the
    // columns have been moved. Returning true then ends the event here, so the header doesn't
    // handle it too.
    ShowHeaderMenu(menuEvent->globalPos(), horizontalHeader()->logicalIndexAt(menuEvent->pos()));
    return true;
  }
  return QTableView::eventFilter(watched, event);
}

void OrvTableWidget::ShowHeaderMenu(const QPoint& globalPosition, int32_t column) {
  (void)globalPosition;
  auto* menu = new OrvPopupMenu(true, this, SLOT(DisplayMenuItemChosen(int, int, int)), this);
  ShowColumnsMenu(menu);
  // These flags enable just the commands that would change something. Widths are checked for shown
  // columns only, because Qt reports a hidden column's width as 0, which would look like a resize.
  bool anyHidden = false, anyShown = false, moved = false, resized = false;
  QHeaderView* header = horizontalHeader();
  for (int32_t i = 0; i < numColumns_; ++i) {
    if (isColumnHidden(i)) {
      anyHidden = true;
    } else {
      anyShown = true;
      if (columnWidth(i) != sizeHintForColumn(i)) resized = true;
    }
    if (header->visualIndex(i) != i) moved = true;
  }
  menu->addSeparator();
  menu->AddItem(tr("Show All Columns"), kTableMenuShowAllColumns, anyHidden);
  menu->AddItem(tr("Hide All Columns"), kTableMenuHideAllColumns, anyShown);
  menu->addSeparator();
  menu->AddItem(tr("Reset Column Order"), kTableMenuResetColumnOrder, moved);
  menu->AddItem(tr("Reset Column Widths"), kTableMenuResetColumnWidths, resized);
  menu->Go(column, 0);
}

// Column items use the column number as their ID, and DisplayMenuItemChosen relies on that. A menu
// that isn't an OrvPopupMenu gets plain checkable actions which carry the number as their data.
void OrvTableWidget::ShowColumnsMenu(QMenu* menu) {
  auto* popup = qobject_cast<OrvPopupMenu*>(menu);
  for (int32_t column = 0; column < numColumns_; ++column) {
    QString title;
    GetColumnTitle(title, column);
    const QString text = tr("Show") + QLatin1Char(' ') + title;
    if (popup != nullptr) {
      popup->AddItem(text, column, true, !isColumnHidden(column));
    } else {
      QAction* action = menu->addAction(text);
      action->setCheckable(true);
      action->setChecked(!isColumnHidden(column));
      action->setData(column);
    }
  }
}

void OrvTableWidget::DisplayMenuItemChosen(int value1, int value2, int item) {
  (void)value1, (void)value2;
  switch (item) {
    case kTableMenuShowAllColumns:
      for (int32_t column = 0; column < numColumns_; ++column) SetColumnShown(column, true);
      break;
    case kTableMenuHideAllColumns:
      for (int32_t column = 0; column < numColumns_; ++column) hideColumn(column);
      break;
    case kTableMenuResetColumnOrder:
      // Going from left to right, each move leaves the columns already placed alone. With 2, 0, 1
      // on screen, moving column 0 to the front gives 0, 2, 1, and moving column 1 to position 1
      // gives 0, 1, 2.
      for (int32_t column = 0; column < numColumns_; ++column) {
        horizontalHeader()->moveSection(horizontalHeader()->visualIndex(column), column);
      }
      break;
    case kTableMenuResetColumnWidths:
      for (int32_t column = numColumns_ - 1; column >= 0; --column) {
        if (!isColumnHidden(column)) setColumnWidth(column, sizeHintForColumn(column));
      }
      break;
    default:
      // Item numbers below numColumns_ are columns and toggle their visibility. The command
      // constants are matched first, so they must stay outside the column range. An unknown item
      // returns without announcing a layout change.
      if (item < 0 || item >= numColumns_) return;
      SetColumnShown(item, isColumnHidden(item));
      break;
  }
  Q_EMIT TableLayoutChanged();
}

// Applies the chosen value to the selected rows, or only to the clicked row if that isn't part of
// the selection.
void OrvTableWidget::PopupMenuItemChosen(int column, int id, int item) {
  if (item < 0 || size_t(item) >= cellChoices_.size()) return;
  const QString text = QString::fromUtf8(cellChoices_[size_t(item)].first.Cstr());
  OrvTableSelection objects;
  GetSelectedItems(objects);
  if (!objects.ContainsKey(id)) {
    objects.Clear();
    if (OrvDBObject* object = FindRowItem(id)) (void)objects.PutValue(id, object);
  }
  if (objects.IsEmpty()) return;
  IAutomationUpdateGateway* gateway = GetAutomationGateway();
  gateway->BeginBatch(tr("Modify %1").arg(kindTitle_).toUtf8().constData());
  bool began = false;
  // The IDs are collected before the first edit, and each object and row is looked up again in the
  // loop below. An item that has gone by then is skipped.
  std::vector<int32_t> ids;
  for (const int32_t rowId : rowList_) {
    if (objects.ContainsKey(rowId)) ids.push_back(rowId);
  }
  for (const int32_t each : ids) {
    const OrvDBObject* object = FindRowItem(each);
    const int32_t row = GetRowOfId(each);
    // Locked items are passed over unless the choice is for the lock column itself, the same
    // exception that CanEditCell makes.
    if (object == nullptr || row < 0 || (object->IsLocked() && !IsLockedColumn(column))) continue;
    if (!began) {
      began = true;
      // Runs once, for the first row that can take the edit. A non-zero result stops the edits,
      // but EndChoiceApply still follows because began is already set. If no row qualifies,
      // neither of the two is called.
      if (BeginChoiceApply(row, column, text) != 0) break;
    }
    ApplyCellText(each, row, column, text);
  }
  if (began) EndChoiceApply();
  (void)gateway->EndBatch();  // each edit's send result was recorded as its pending edit
}

void OrvTableWidget::BeginEditWithCellTextSelected() {
  const QModelIndex current = currentIndex();
  if (current.isValid() && CanEditCell(current.row(), current.column())) edit(current);
}

void OrvTableWidget::TerminateCurrentCellEdit(bool commit) {
  QWidget* editor = delegate_->GetEditor();
  if (editor == nullptr) return;
  // The commit must come before the close, because closing lets the view discard the editor and
  // the text in it.
  if (commit) Q_EMIT delegate_->commitData(editor);
  Q_EMIT delegate_->closeEditor(editor, commit ? QAbstractItemDelegate::SubmitModelCache
                                               : QAbstractItemDelegate::RevertModelCache);
}

// --- Saved layout ---

int32_t OrvTableWidget::SaveState(Message& message) const {
  for (int32_t column = 0; column < numColumns_; ++column) {
    // Qt gives 0 as the width of a hidden column, so that is what gets saved. SetColumnShown
    // replaces it with the default width when the column is shown again.
    if (message.AppendInt32(kColumnWidthField, columnWidth(column)) != 0) return -1;
  }
  if (message.AppendInt32(kSortByField, sortColumn_) != 0) return -1;
  if (message.AppendBool(kAscendingField, ascending_) != 0) return -1;
  for (int32_t column = 0; column < numColumns_; ++column) {
    if (message.AppendInt32(kColumnOrderField, horizontalHeader()->visualIndex(column)) != 0) return -1;
  }
  for (int32_t column = 0; column < numColumns_; ++column) {
    if (message.AppendBool(kColumnVisibleField, !isColumnHidden(column)) != 0) return -1;
  }
  return 0;
}

// Applies a saved layout in the order position, width, sorting, visibility. Missing fields are
// tolerated, and the result is 0 in any case.
int32_t OrvTableWidget::RestoreState(const Message& message) {
  QHeaderView* header = horizontalHeader();
  std::vector<std::pair<int32_t, int32_t>> order;  // saved position, column
  for (int32_t column = 0; column < numColumns_; ++column) {
    int32_t position = 0;
    if (message.ReadInt32(kColumnOrderField, uint32_t(column), position) == 0) order.emplace_back(position, column);
  }
  // Sorted from the last position to the first, then each column is moved to the front, so the one
  // moved last ends up leftmost. Saved positions 2, 0, 1 for columns 0, 1, 2 move column 0, then
  // 2, then 1, which gives 1, 2, 0. Columns without a saved position end up behind these.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& entry : order) header->moveSection(header->visualIndex(entry.second), 0);

  // Without any saved widths the current ones stay. If the field exists but has too few values,
  // the remaining columns get their default width.
  if (message.HasField(kColumnWidthField)) {
    for (int32_t column = 0; column < numColumns_; ++column) {
      int32_t width = 0;
      if (message.ReadInt32(kColumnWidthField, uint32_t(column), width) != 0) width = sizeHintForColumn(column);
      SetColumnWidthEvenIfHidden(column, width);
    }
    model_->RefreshHeader(numColumns_);
  }
  bool ascending = false;
  if (message.ReadBool(kAscendingField, ascending) != 0) ascending = false;
  int32_t sortBy = 0;
  if (message.ReadInt32(kSortByField, sortBy) != 0) sortBy = 0;
  // Cleared before sorting, so a negative saved column leaves the table marked as unsorted, and
  // SaveState would write -1 again. A layout without a sort column sorts by column 0.
  sortColumn_ = -1;
  ascending_ = ascending;
  if (sortBy >= 0) {
    (void)SortBy(sortBy, ascending);
  } else {
    horizontalHeader()->setSortIndicatorShown(false);
  }
  // Visibility comes after the widths, because SetColumnShown looks at the width to decide whether
  // a default is needed. Columns without a saved flag keep their present state.
  for (int32_t column = 0; column < numColumns_; ++column) {
    bool visible = true;
    if (message.ReadBool(kColumnVisibleField, uint32_t(column), visible) == 0) SetColumnShown(column, visible);
  }
  return 0;
}

}  // namespace msgkit
