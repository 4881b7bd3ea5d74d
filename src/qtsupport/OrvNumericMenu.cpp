// OrvNumericMenu.cpp — grid sizing, entries, keys and painting of the numeric pop-up.
#include "qtsupport/OrvNumericMenu.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QBoxLayout>
#include <QCursor>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

// Arranges a run of whole numbers in a near-square table and turns clicks and keys into signals
// that carry the chosen number. One entry index ties everything together: numbers come first, in
// the order added, then the extra buttons, and the labels, values and current mark all use it. The
// model and the delegate hold no entries of their own; they translate a cell to an entry through
// the grid and read it there. All numbers must be added before the first extra button, because the
// number count marks the border between the two groups. Column widths must be fitted before the
// window size is read.
QColor GridBackgroundColor() { return AdjustColorForScheme(QColor(205, 255, 205)); }
QColor CurrentEntryColor() { return AdjustColorForScheme(QColor(205, 205, 255)); }
const QColor kArrowCellColor(185, 235, 185);
const QColor kBevelLightColor(225, 255, 225);
const QColor kBevelDarkColor(165, 215, 165);

}  // namespace

// ---------------------------------------------------------------- OrvNumericMenu

OrvNumericMenu::OrvNumericMenu(int32_t first, int32_t last, bool arrowMode, QWidget* parent,
                               const Queue<int32_t>* valueMap, int32_t displayOffset, int32_t fontPixelSize)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), first_(first), last_(last) {
  // Must come before the grid is created: its constructor measures font() to set the row height
  // and column width.
  if (fontPixelSize > 0) SetWidgetFontPixelSize(this, fontPixelSize);
  // Widened to 64 bits so the difference of two distant int32 values cannot overflow; the +1
  // counts both ends.
  const int64_t count = std::llabs(int64_t(last) - first) + 1;
  // The rounded square root gives the starting row count, and rows grow until every number fits.
  // For 0..9, count is 10, side 3 and columns 3; 3 x 3 holds only 9, so rows becomes 4 and two
  // cells stay spare.
  const int64_t side = std::max<int64_t>(1, std::llround(std::sqrt(double(count))));
  const int64_t columns = count / side;
  int64_t rows = side;
  while (rows * columns < count) ++rows;

  grid_ = new NumericTableWidget(int32_t(rows), int32_t(columns), arrowMode, this);
  grid_->setFrameShape(QFrame::StyledPanel);
  grid_->setFrameShadow(QFrame::Plain);
  grid_->setLineWidth(0);
  grid_->setMidLineWidth(0);
  buttonRow_ = new QWidget(this);
  buttonRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  buttonLayout_ = NewHBoxLayout(buttonRow_, 0, 0);
  QVBoxLayout* layout = NewVBoxLayout(this, 1, 0);
  layout->addWidget(grid_);
  layout->addWidget(buttonRow_);

  const int32_t step = last >= first ? 1 : -1;
  // The loop ends by equality after the entry is added, so last is included in both directions: 3
  // to 1 adds 3, 2, 1.
  for (int64_t n = first;; n += step) {
    const int32_t number = int32_t(n);
    int32_t shown = number;
    // Negative numbers and those past the end of the map keep their own value as label. With a map
    // of {10, 20} and an offset of 1, number 1 is labelled "21" but still answers 1.
    if (valueMap != nullptr && number >= 0 && uint32_t(number) < valueMap->GetNumItems()) {
      shown = (*valueMap)[uint32_t(number)];
    }
    grid_->AddNumberEntry(QStringLiteral("%1").arg(int64_t(shown) + displayOffset), number);
    if (number == last) break;
  }
  connect(grid_, &QTableView::clicked, this, &OrvNumericMenu::CellClicked);
}

OrvNumericMenu::~OrvNumericMenu() = default;

void OrvNumericMenu::AddExtraButton(const QString& text, int32_t value) {
  auto* button = new QToolButton(buttonRow_);
  button->setText(text);
  button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
  SetButtonColors(button, GridBackgroundColor());
  buttonLayout_->addWidget(button);
  // The grid keeps the button pointer, which is how ExtraButtonClicked later gets from sender()
  // back to the entry.
  grid_->AddExtraEntry(text, value, button);
  connect(button, &QToolButton::clicked, this, &OrvNumericMenu::ExtraButtonClicked);
}

void OrvNumericMenu::PopupAtCursor(int32_t number) {
  // Has to precede sizeHint(), which is built from the current header lengths.
  grid_->resizeColumnsToContents();
  const QSize size = sizeHint();
  // Starting 5 pixels up and left puts the mouse inside the window instead of on its corner.
  QPoint position = QCursor::pos() - QPoint(5, 5);
  const QWidget* anchor = parentWidget() != nullptr ? parentWidget() : this;
  const QScreen* screen = anchor->screen();
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    // Right and bottom are limited first, left and top last, so a menu larger than the screen
    // keeps its top left corner visible. With a right edge of 1919, a width of 300 and x at 1895,
    // x becomes 1619.
    if (position.x() + size.width() > area.right()) position.setX(area.right() - size.width());
    if (position.y() + size.height() > area.bottom()) position.setY(area.bottom() - size.height());
    position.setX(std::max(position.x(), area.left()));
    position.setY(std::max(position.y(), area.top()));
  }
  setGeometry(QRect(position, size));
  (void)grid_->SelectNumber(number);
  ShowAndRaiseWindow(this);
  grid_->setFocus();
}

void OrvNumericMenu::CellClicked(const QModelIndex& index) { grid_->ActivatePosition(index.row(), index.column()); }

void OrvNumericMenu::ExtraButtonClicked() {
  const int32_t entry = grid_->ExtraEntryOf(qobject_cast<const QToolButton*>(sender()));
  // A sender that is not a known button yields -1 and sends no answer.
  if (entry >= 0) Q_EMIT NumberSelected(grid_->ValueAt(entry));
}

// ---------------------------------------------------------------- NumericTableWidget

NumericTableWidget::NumericTableWidget(int32_t rows, int32_t columns, bool arrowMode, OrvNumericMenu* owner)
    : QTableView(owner), owner_(owner), arrowMode_(arrowMode), rows_(rows), columns_(arrowMode ? columns * 2 : columns) {
  // A Qt view does not own its model or delegate; having the grid as parent is what deletes them
  // with it.
  setModel(new NumericTableModel(this));
  setItemDelegate(new NumericTableDelegate(this));
  const QFontMetrics metrics(font());
  // The style's own minimum section size could otherwise keep cells larger than their text needs.
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(metrics.height());
  horizontalHeader()->setDefaultSectionSize(metrics.horizontalAdvance(QStringLiteral("8888")));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::NoSelection);  // the delegate draws the current entry
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette colors = palette();
  // QItemDelegate fills a cell in the selected state with Highlight, so this role colours the
  // current entry.
  colors.setColor(QPalette::All, QPalette::Highlight, CurrentEntryColor());
  colors.setColor(QPalette::All, QPalette::HighlightedText, Qt::black);
  colors.setColor(QPalette::All, QPalette::Text, Qt::black);
  colors.setColor(QPalette::All, QPalette::Base, GridBackgroundColor());
  colors.setColor(QPalette::All, QPalette::Mid, Qt::black);
  colors.setColor(QPalette::All, QPalette::Window, GridBackgroundColor());
  setPalette(colors);
}

NumericTableWidget::~NumericTableWidget() = default;

// The entry index is the label count before the append, so the map has to be filled first.
// SelectNumber relies on it.
void NumericTableWidget::AddNumberEntry(const QString& label, int32_t number) {
  (void)numberToEntry_.PutValue(number, int32_t(labels_.size()));
  labels_.append(label);
  values_.append(number);
  ++numberCount_;
}

void NumericTableWidget::AddExtraEntry(const QString& label, int32_t value, QToolButton* button) {
  labels_.append(label);
  values_.append(value);
  extraButtons_.append(button);
  UpdateExtraButtonFaces();
  // When the grid has spare cells, the first extra entries also appear in them, so the matching
  // cell is repainted.
  static_cast<NumericTableModel*>(model())->EntryChanged(int32_t(labels_.size()) - 1);
}

// Buttons are stored in entry order after the numbers: with 10 numbers, the second button is entry
// 11.
int32_t NumericTableWidget::ExtraEntryOf(const QToolButton* button) const {
  const qsizetype i = extraButtons_.indexOf(const_cast<QToolButton*>(button));
  return i < 0 ? -1 : numberCount_ + int32_t(i);
}

// In arrow mode each entry covers two cells, label then arrow, and the division maps both to it.
// With 6 columns, row 1 columns 2 and 3 are positions 8 and 9, both entry 4.
int32_t NumericTableWidget::EntryAt(int row, int column) const {
  const int32_t position = column + row * columns_;
  return arrowMode_ ? position / 2 : position;
}

int32_t NumericTableWidget::SelectNumber(int32_t number) {
  if (const int32_t* entry = numberToEntry_.GetValuePointer(number)) {
    SetCurrentIndex(*entry);
    return 0;
  }
  // Only the extra buttons are scanned here, so a number in the grid wins over a button with the
  // same value.
  for (int32_t entry = numberCount_; entry < EntryCount(); ++entry) {
    if (values_[entry] == number) {
      SetCurrentIndex(entry);
      return 0;
    }
  }
  return -1;
}

void NumericTableWidget::SetCurrentIndex(int32_t entryIndex) {
  const int32_t old = currentIndex_;
  // Stored before the refreshes, since the delegate and the button colours compare against
  // currentIndex_. The old entry is refreshed too, or its mark would remain.
  currentIndex_ = entryIndex;
  UpdateEntryFace(old);
  UpdateEntryFace(entryIndex);
  UpdateExtraButtonFaces();
}

void NumericTableWidget::UpdateEntryFace(int32_t entryIndex) {
  // -1 means that no entry was current yet.
  if (entryIndex < 0) return;
  if (entryIndex < numberCount_) {
    static_cast<NumericTableModel*>(model())->EntryChanged(entryIndex);
  }
}

void NumericTableWidget::UpdateExtraButtonFaces() {
  for (qsizetype i = 0; i < extraButtons_.size(); ++i) {
    const bool current = int32_t(i) + numberCount_ == currentIndex_;
    SetButtonColors(extraButtons_[i], current ? CurrentEntryColor() : GridBackgroundColor());
  }
}

// Movement stops at the ends instead of wrapping: with 12 entries and entry 10 current, a step of
// 3 gives 13 and is ignored. Without a current entry nothing moves.
void NumericTableWidget::MoveCurrent(int32_t step) {
  if (currentIndex_ < 0) return;
  const int64_t next = int64_t(currentIndex_) + step;
  if (next >= 0 && next < EntryCount()) SetCurrentIndex(int32_t(next));
}

int32_t NumericTableWidget::SelectByPrefix(const QString& text) {
  // Kept even when nothing matches, so a caller that wants to start over must call again with the
  // shorter text. Only the labels are lowered here; the text has to arrive in lower case.
  typedText_ = text;
  if (typedText_.isEmpty()) return -1;
  for (int32_t entry = 0; entry < EntryCount(); ++entry) {
    if (labels_[entry].toLower().startsWith(typedText_)) {
      SetCurrentIndex(entry);
      return 0;
    }
  }
  return -1;
}

void NumericTableWidget::ActivatePosition(int row, int column) {
  const int32_t entry = EntryAt(row, column);
  // Spare cells map past the last entry and stay silent, unless an extra entry fills them.
  if (row < 0 || column < 0 || entry >= EntryCount()) return;
  if (IsArrowColumn(column)) {
    Q_EMIT owner_->ArrowSelected(values_[entry]);
  } else {
    Q_EMIT owner_->NumberSelected(values_[entry]);
  }
}

void NumericTableWidget::AnswerCurrent(bool arrow) {
  if (currentIndex_ < 0 || currentIndex_ >= EntryCount()) return;
  if (arrow) {
    Q_EMIT owner_->ArrowSelected(values_[currentIndex_]);
  } else {
    Q_EMIT owner_->NumberSelected(values_[currentIndex_]);
  }
}

void NumericTableWidget::keyPressEvent(QKeyEvent* event) {
  // Every key is consumed here, so QDialog never sees Escape and cannot close the menu by itself.
  event->accept();
  // Up and Down step by entries per row, which in arrow mode is half the table columns.
  const int numberColumns = arrowMode_ ? columns_ / 2 : columns_;
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      AnswerCurrent((event->modifiers() & Qt::AltModifier) != 0);
      return;
    case Qt::Key_Escape:
      Q_EMIT owner_->NumberSelected(-1);
      return;
    case Qt::Key_Tab:
    case Qt::Key_Right:
      MoveCurrent(1);
      return;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
      MoveCurrent(-1);
      return;
    case Qt::Key_Up:
      MoveCurrent(-numberColumns);
      return;
    case Qt::Key_Down:
      MoveCurrent(numberColumns);
      return;
    // Forgets the whole typed text, not just one character; the current entry stays.
    case Qt::Key_Backspace:
      (void)SelectByPrefix(QString());
      return;
    default:
      break;
  }
  const QString text = event->text().toLower();
  if (text.isEmpty()) return;  // Shift and friends: nothing typed
  const QChar c = text.at(0);
  if (text.size() == 1 && c.isDigit() && c.unicode() < 128) {
    // A digit first extends the typed text and, if no label fits, starts a new one. With labels 1
    // to 20, "1" then "5" finds 15; a following "7" fails as "157" and selects 7.
    if (SelectByPrefix(typedText_ + c) != 0) (void)SelectByPrefix(QString(c));
  } else if (text == QLatin1String("-")) {
    (void)SelectByPrefix(typedText_.startsWith(QLatin1Char('-')) ? typedText_.mid(1) : QLatin1Char('-') + typedText_);
  } else if (text == QLatin1String("+")) {
    // Plus only removes a leading minus, turning "-5" into "5"; otherwise it does nothing.
    if (typedText_.startsWith(QLatin1Char('-'))) (void)SelectByPrefix(typedText_.mid(1));
  } else if (SelectByPrefix(typedText_ + text) != 0) {
    (void)SelectByPrefix(text);
  }
}

void NumericTableWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    event->accept();
    Q_EMIT owner_->NumberSelected(-1);
    return;
  }
  QTableView::mousePressEvent(event);
}

void NumericTableWidget::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  // Losing the focus while shown cancels; once the receiver has hidden the menu after an
  // answer, the focus it takes away must not answer a second time.
  if (owner_->isVisible()) Q_EMIT owner_->NumberSelected(-1);
}

QSize NumericTableWidget::minimumSizeHint() const {
  // length() adds up the current section sizes, so the result changes when columns are refitted.
  const int width = horizontalHeader()->length() + (arrowMode_ ? 0 : 5);
  return QSize(width, verticalHeader()->length() + 5);
}

// With the scroll bars off, the preferred size must already show every cell.
QSize NumericTableWidget::sizeHint() const { return minimumSizeHint(); }

// ---------------------------------------------------------------- NumericTableModel

NumericTableModel::NumericTableModel(NumericTableWidget* grid) : QAbstractTableModel(grid), grid_(grid) {}

// A table has no child rows, so a valid parent reports zero.
int NumericTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_->RowCount(); }

int NumericTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_->ColumnCount();
}

QVariant NumericTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return QVariant();
  const int32_t entry = grid_->EntryAt(index.row(), index.column());
  const bool arrow = grid_->IsArrowColumn(index.column());
  if (role == Qt::DisplayRole) {
    // Only numbers get an arrow symbol; arrow cells beyond them stay blank but keep their
    // background.
    if (arrow) return entry < grid_->NumberCount() ? GetSymbolText(4, grid_->fontMetrics()) : QString();
    return entry < grid_->EntryCount() ? grid_->LabelAt(entry) : QString();
  }
  if (role == Qt::BackgroundRole && arrow) return kArrowCellColor;
  return QVariant();
}

void NumericTableModel::EntryChanged(int32_t entryIndex) {
  // The inverse of EntryAt, giving the label cell: in arrow mode with 6 columns, entry 4 is
  // position 8, row 1 column 2.
  const int32_t position = grid_->IsArrowMode() ? 2 * entryIndex : entryIndex;
  const int columns = std::max(1, int(grid_->ColumnCount()));
  const QModelIndex cell = index(position / columns, position % columns);
  // Extra entries beyond the last cell give an invalid index and need no repaint here.
  if (cell.isValid()) Q_EMIT dataChanged(cell, cell);
}

// ---------------------------------------------------------------- NumericTableDelegate

NumericTableDelegate::NumericTableDelegate(NumericTableWidget* grid) : QItemDelegate(grid), grid_(grid) {}

void NumericTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem cell(option);
  const bool arrow = grid_->IsArrowColumn(index.column());
  // The selected state is set or cleared for every cell, so the mark depends on CurrentIndex()
  // alone.
  if (!arrow && grid_->EntryAt(index.row(), index.column()) == grid_->CurrentIndex()) {
    cell.state |= QStyle::State_Selected;
  } else {
    cell.state &= ~QStyle::State_Selected;
  }
  QItemDelegate::paint(painter, cell, index);
  // Drawn after the base call, whose background would otherwise cover the bevel lines.
  const QRect r = option.rect;
  painter->save();
  painter->setPen(kBevelDarkColor);
  painter->drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom() - 1);
  painter->drawLine(r.left(), r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  painter->setPen(kBevelLightColor);
  painter->drawLine(r.left(), r.top(), r.right() - 1, r.top());
  painter->drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  painter->restore();
}

}  // namespace msgkit
