// OrvTableModel.cpp — the item model and the delegate of database-object tables.
#include "widgets/OrvTableWidget.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvLineEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace msgkit {

// Presents the table widget's rows to Qt and draws and edits their cells. The model stores no
// cells: it maps a row to an id and an object through table_ and asks the widget for text, colours
// and permissions. Its row count lives in table_->rowCount_ and changes through AppendRows and
// RemoveLastRows, while the ids change separately in rowList_. The delegate creates the editors
// and remembers whether the last key was Up or Down, which setData takes up after an edit.
OrvTableModel::OrvTableModel(OrvTableWidget* table) : QAbstractTableModel(table), table_(table) {}

int OrvTableModel::rowCount(const QModelIndex& parent) const {
  // Cells have no children, so a valid parent reports no rows; Qt asks this for flat tables too.
  return parent.isValid() ? 0 : table_->rowCount_;
}

int OrvTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_->numColumns_;
}

QVariant OrvTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  QString title;
  table_->GetColumnTitle(title, section);
  return title;
}

QVariant OrvTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.column() < 0) return QVariant();
  // During an update batch rowCount_ and rowList_ can differ in length. A row past the end of
  // rowList_ gets id -1, and the null object then leaves its cell blank.
  const int32_t id = table_->GetRowID(index.row());
  const OrvDBObject* object = table_->FindRowItem(id);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      QString text;
      if (object != nullptr) table_->GetCellText(text, index.column(), id, object);
      return text;
    }
    case Qt::ToolTipRole: {
      if (object == nullptr) return QVariant();
      QString text;
      table_->GetCellToolTip(text, index.column(), id, object);
      if (!text.isEmpty()) return text;
      table_->GetCellText(text, index.column(), id, object);
      // The cell's own text becomes the tooltip when the column is too narrow for it plus 5
      // pixels: a text of 96 pixels in a column of 100 shows one.
      if (table_->columnWidth(index.column()) >= GetCachedTextWidth(table_->fontMetrics(), text) + 5) return QVariant();
      return text;
    }
    case Qt::FontRole:
      return table_->highlightedIds_.ContainsKey(id) ? QVariant(table_->boldFont_) : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(table_->GetColumnAlignment(index.column()) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
      if (object == nullptr) return QVariant();
      QColor color;
      bool handled = false;
      // The widget may choose the colour itself by setting handled. Otherwise a row with pending
      // edits looks disabled until the updates for them arrive.
      table_->GetCellBackgroundColor(color, index, object, handled);
      if (!handled) {
        if (table_->GetPendingEdits(id) > 0) {
          color = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
        } else {
          color = table_->GetRowBackground(color, object->IsEnabled(),
                                           table_->readOnly_ || table_->CanEditCell(index.row(), index.column()));
        }
      }
      if (role == Qt::BackgroundRole) return color;
      // The text colour follows from the background computed above: white when the brightest
      // channel is below 128, as for (100, 100, 127), and black for (0, 0, 200).
      return std::max({color.red(), color.green(), color.blue()}) < 128 ? QColor(Qt::white) : QColor(Qt::black);
    }
    default:
      return QVariant();
  }
}

bool OrvTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  ++table_->programmaticEditDepth_;
  // Taken before the focus moves and even when the text turns out unchanged, so the flag cannot
  // carry over to a later edit.
  const bool upDown = table_->delegate_->TakeUpDownFlag();
  table_->setFocus();
  bool result = false;
  const QString text = value.toString();
  QString old;
  const int32_t id = table_->GetRowID(index.row());
  if (const OrvDBObject* object = table_->FindRowItem(id)) table_->GetCellText(old, index.column(), id, object);
  // Unchanged text is not passed on, so leaving an editor without typing makes no edit. When the
  // row has no object, old is empty.
  if (text != old) {
    table_->SetCellText(index.row(), index.column(), text);
    result = true;
  }
  --table_->programmaticEditDepth_;
  // A zero timer runs after control returns to the event loop, so the next editor opens once the
  // view has finished with this one.
  if (upDown) QTimer::singleShot(0, table_, &OrvTableWidget::BeginEditWithCellTextSelected);
  return result;
}

Qt::ItemFlags OrvTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsEnabled;
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
  if (table_->CanEditCell(index.row(), index.column())) flags |= Qt::ItemIsEditable;
  return flags;
}

void OrvTableModel::AppendRows(int32_t count) {
  if (count <= 0) return;
  // The new rows are announced at the end wherever their ids went in rowList_; NodeUpdatesDone
  // repaints the cells afterwards. The last row is inclusive: 5 rows plus 2 announces 5 to 6.
  beginInsertRows(QModelIndex(), table_->rowCount_, table_->rowCount_ + count - 1);
  table_->rowCount_ += count;
  endInsertRows();
}

void OrvTableModel::RemoveLastRows(int32_t count) {
  count = std::min(count, table_->rowCount_);
  if (count <= 0) return;
  // Qt needs this announcement before the count changes: removing 2 of 5 rows names rows 3 to 4.
  beginRemoveRows(QModelIndex(), table_->rowCount_ - count, table_->rowCount_ - 1);
  table_->rowCount_ -= count;
  endRemoveRows();
}

void OrvTableModel::RemoveAllRows() { RemoveLastRows(table_->rowCount_); }

void OrvTableModel::RefreshHeader(int32_t numColumns) {
  // With no columns the last section would be -1, so nothing is emitted.
  if (numColumns > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, numColumns - 1);
}

// --- Delegate ---

OrvTableItemDelegate::OrvTableItemDelegate(OrvTableWidget* table) : QItemDelegate(table), table_(table) {}

// Reads and clears the flag in one step, so one key press reopens at most one editor.
bool OrvTableItemDelegate::TakeUpDownFlag() {
  const bool flag = upDown_;
  upDown_ = false;
  return flag;
}

void OrvTableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  ++table_->paintDepth_;
  // A result of 0 means PaintCell has drawn the cell itself; the drop line below is drawn in
  // either case.
  if (table_->PaintCell(painter, option, index) != 0) {
    QStyleOptionViewItem cellOption(option);
    // Changed on a copy because the view passes the option as const.
    cellOption.textElideMode = table_->GetColumnElideMode(index.column());
    if (cellOption.state & QStyle::State_Selected) {
      SetSelectionColorsForItem(index, table_->currentIndex(), cellOption.palette);
    }
    QItemDelegate::paint(painter, cellOption, index);
    if (index == table_->currentIndex() && table_->currentCellFrame_) {
      painter->save();
      painter->setPen(QPen(Qt::black, 2));
      // The one-pixel inset keeps the two-pixel pen inside the cell, so neighbouring cells do not
      // overwrite the frame.
      painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
      painter->restore();
    }
  }
  const int32_t indicator = table_->dropIndicatorRow_;
  if (indicator >= 0) {
    painter->save();
    painter->setPen(QPen(Qt::green, 2));
    if (index.row() == indicator) {
      painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    } else if (indicator == table_->rowCount_ && index.row() == table_->rowCount_ - 1) {
      painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    painter->restore();
  }
  --table_->paintDepth_;
}

QWidget* OrvTableItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
  (void)option;
  QWidget* editor = table_->CreateCellEditor(parent, index.row(), index.column());
  // A null result from CreateCellEditor asks for the standard line editor.
  if (editor == nullptr) {
    auto* line = new OrvLineEdit(parent);
    line->setFrame(false);
    table_->ConfigureLineEditor(line, index.row(), index.column());
    editor = line;
  }
  // Lets eventFilter see the editor's keys. The cast is needed because createEditor is const in
  // Qt's interface.
  editor->installEventFilter(const_cast<OrvTableItemDelegate*>(this));
  editor_ = editor;
  return editor;
}

void OrvTableItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (line == nullptr) {
    QItemDelegate::setEditorData(editor, index);
    return;
  }
  ++table_->programmaticEditDepth_;
  QPalette palette = line->palette();
  SetSelectionColorsForItem(index, table_->currentIndex(), palette);
  line->setPalette(palette);
  line->setText(index.data(Qt::DisplayRole).toString());
  --table_->programmaticEditDepth_;
  line->setAlignment(table_->GetColumnAlignment(index.column()) | Qt::AlignVCenter);
  // Selected text is replaced by the first typed character.
  line->selectAll();
}

bool OrvTableItemDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Any other key press clears the flag, so what counts is the last key before the edit ends.
    upDown_ = key == Qt::Key_Up || key == Qt::Key_Down;
  }
  return QItemDelegate::eventFilter(object, event);
}

}  // namespace msgkit
