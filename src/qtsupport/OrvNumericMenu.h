// OrvNumericMenu.h — a frameless pop-up grid of whole numbers, answered by mouse or keyboard.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#endif

#include <QAbstractTableModel>
#include <QDialog>
#include <QItemDelegate>
#include <QTableView>
#include <QVector>

#include <cstdint>

class QHBoxLayout;
class QToolButton;

namespace msgkit {

class NumericTableWidget;

/// A grid of the numbers first..last (counting down when last < first) plus extra
/// buttons below it. PopupAtCursor shows it next to the mouse with a number marked; the
/// user's choice arrives as NumberSelected(number), or ArrowSelected(number) from an
/// arrow cell (arrow mode) or Alt+Return; Escape, a right click and focus loss answer
/// NumberSelected(-1). The menu never hides itself: the receiver hides it. GUI thread only.
class OrvNumericMenu : public QDialog {
  Q_OBJECT
 public:
  /// Labels show valueMap[n] (when given and n is inside it, else n) plus
  /// `displayOffset`; answers are the numbers n. `fontPixelSize` > 0 sets the font size.
  OrvNumericMenu(int32_t first, int32_t last, bool arrowMode, QWidget* parent, const Queue<int32_t>* valueMap = nullptr,
                 int32_t displayOffset = 0, int32_t fontPixelSize = 0);
  ~OrvNumericMenu() override;

  /// A tool button below the grid that answers NumberSelected(value).
  void AddExtraButton(const QString& text, int32_t value);
  /// Shows the menu at the mouse (kept inside the screen) with `number` marked; the grid
  /// takes the keyboard focus.
  void PopupAtCursor(int32_t number);

  [[nodiscard]] NumericTableWidget* Grid() const { return grid_; }
  [[nodiscard]] int32_t First() const { return first_; }
  [[nodiscard]] int32_t Last() const { return last_; }

 Q_SIGNALS:
  void NumberSelected(int number);
  void ArrowSelected(int number);

 public Q_SLOTS:
  void CellClicked(const QModelIndex& index);
  void ExtraButtonClicked();

 private:
  NumericTableWidget* grid_;
  QWidget* buttonRow_;
  QHBoxLayout* buttonLayout_;
  int32_t first_;
  int32_t last_;
};

/// The grid of an OrvNumericMenu: its entries (numbers, then extra buttons), the current
/// entry, the typed text and the keys. Owned by the menu (its parent).
class NumericTableWidget : public QTableView {
  Q_OBJECT
 public:
  NumericTableWidget(int32_t rows, int32_t columns, bool arrowMode, OrvNumericMenu* owner);
  ~NumericTableWidget() override;

  void AddNumberEntry(const QString& label, int32_t number);
  void AddExtraEntry(const QString& label, int32_t value, QToolButton* button);

  /// Marks the entry of `number`, else the first extra button with that value; -1 (and
  /// nothing changes) when neither exists.
  int32_t SelectNumber(int32_t number);
  void SetCurrentIndex(int32_t entryIndex);
  void MoveCurrent(int32_t step);
  /// The typed text becomes `text`; the first entry whose lower-case label begins with it
  /// becomes current (0); -1 for an empty text or no match.
  int32_t SelectByPrefix(const QString& text);
  /// Answers the entry at a grid position (nothing beyond the entries).
  void ActivatePosition(int row, int column);

  [[nodiscard]] QSize GetPreferredSize() const { return minimumSizeHint(); }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

  [[nodiscard]] bool IsArrowMode() const { return arrowMode_; }
  [[nodiscard]] bool IsArrowColumn(int column) const { return arrowMode_ && (column % 2) == 1; }
  /// The entry index of a grid position (may be past the entries).
  [[nodiscard]] int32_t EntryAt(int row, int column) const;
  /// The entry of an extra button, or -1.
  [[nodiscard]] int32_t ExtraEntryOf(const QToolButton* button) const;
  [[nodiscard]] int32_t EntryCount() const { return int32_t(labels_.size()); }
  [[nodiscard]] int32_t NumberCount() const { return numberCount_; }
  [[nodiscard]] const QString& LabelAt(int32_t entry) const { return labels_[entry]; }
  [[nodiscard]] int32_t ValueAt(int32_t entry) const { return values_[entry]; }
  [[nodiscard]] int32_t CurrentIndex() const { return currentIndex_; }
  [[nodiscard]] const QString& TypedText() const { return typedText_; }
  [[nodiscard]] int32_t RowCount() const { return rows_; }
  [[nodiscard]] int32_t ColumnCount() const { return columns_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void AnswerCurrent(bool arrow);
  void UpdateEntryFace(int32_t entryIndex);
  void UpdateExtraButtonFaces();

  OrvNumericMenu* owner_;
  bool arrowMode_;
  QVector<QString> labels_;
  QVector<int32_t> values_;
  int32_t numberCount_ = 0;
  Hashtable<int32_t, int32_t> numberToEntry_;
  QString typedText_;
  QVector<QToolButton*> extraButtons_;
  int32_t currentIndex_ = -1;
  int32_t rows_;
  int32_t columns_;
};

/// The grid's cells: labels, arrow symbols and the arrow-cell background.
class NumericTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit NumericTableModel(NumericTableWidget* grid);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  /// Repaints the cell of an entry.
  void EntryChanged(int32_t entryIndex);

 private:
  NumericTableWidget* grid_;
};

/// Paints the current entry as selected and a one-pixel bevel around every cell.
class NumericTableDelegate : public QItemDelegate {
  Q_OBJECT
 public:
  explicit NumericTableDelegate(NumericTableWidget* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  NumericTableWidget* grid_;
};

}  // namespace msgkit
