// OrvTableSentenceDialog.h — the one-line dialogs a table opens from its Edit menu: a sentence of choices and a "Do it" button.
#pragma once

#include <QPushButton>
#include <QWidget>

class QHBoxLayout;

namespace msgkit {

/// Base of a table's select and batch-modify bars: a dialog window laid out as one row
/// (margin 5, spacing 3) that ends in a default "Do it" button. While shown it watches
/// the application's keys: with the bar active, Escape hides it and Return or Enter
/// clicks "Do it" (a 100 ms animated click). "Do it" emits DoItClicked, then hides the
/// bar. Owned by its table (Qt parent); GUI thread only.
class OrvTableSentenceDialog : public QWidget {
  Q_OBJECT

 public:
  explicit OrvTableSentenceDialog(QWidget* parent);

  [[nodiscard]] QPushButton* GetDoItButton() const { return doItButton_; }
  /// Fixes the height to the minimum size hint's and centres the bar under `table`.
  void PlaceUnder(QWidget* table);

 Q_SIGNALS:
  void DoItClicked();

 protected:
  [[nodiscard]] QHBoxLayout* GetRowLayout() const { return row_; }
  /// Ends the row: 5 pixels of space and "Do it". Subclasses call it last.
  void AddDoItButton();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QHBoxLayout* row_;
  QPushButton* doItButton_;
};

}  // namespace msgkit
