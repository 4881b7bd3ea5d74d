// OrvComboBox.h — the program's combo box, its type-ahead popup list, and a light placeholder that makes the box on first show.
#pragma once

#include <QComboBox>
#include <QListView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>

namespace msgkit {

/// A combo box whose text keeps its colour when disabled, that leaves navigation and
/// paging keys to its parent, steps with Page Up/Down, opens on a shortcut focus, and
/// can show items as disabled (not choosable in its popup).
class OrvComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit OrvComboBox(QWidget* parent = nullptr);

  /// Moves the current index by `delta`, limited to the items; emits activated(int)
  /// when it changed.
  void StepCurrentIndex(int32_t delta);
  void SetItemEnabled(int32_t index, bool enabled);
  [[nodiscard]] bool IsItemEnabled(int32_t index) const;
  /// The first item the type-ahead `prefix` (lower case) matches, spaces in item texts
  /// ignored: "#<n>. <name>" items match by name and by number. -1 when none.
  [[nodiscard]] int32_t FindItemByPrefix(const QString& prefix) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
};

/// The popup list of an OrvComboBox: type-ahead search over the item texts without
/// time-out, and no choosing of disabled items.
class OrvComboBoxListView : public QListView {
  Q_OBJECT

 public:
  explicit OrvComboBoxListView(OrvComboBox* box);

  void keyboardSearch(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  [[nodiscard]] const QString& GetSearchText() const { return searchText_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void initViewItemOption(QStyleOptionViewItem* option) const override;

 private:
  OrvComboBox* box_;
  QString searchText_;
};

/// Holds a combo box's items as texts and makes the real OrvComboBox only when first
/// shown (or asked), for windows with very many choosers. Every operation works on the
/// real box once it exists, on the stored state before.
class OrvQuickComboBox : public QWidget {
  Q_OBJECT

 public:
  explicit OrvQuickComboBox(QWidget* parent = nullptr);

  [[nodiscard]] int count() const;
  [[nodiscard]] int currentIndex() const;
  /// Null when `index` is out of range.
  [[nodiscard]] QString itemText(int index) const;
  void addItem(const QString& text);
  void addItems(const QStringList& texts);
  void setItemEnabled(int index, bool enabled);
  [[nodiscard]] bool isItemEnabled(int index) const;
  /// An unavailable item is drawn in the palette's disabled text colour and stays pickable.
  void SetItemAvailable(int index, bool available);
  [[nodiscard]] bool IsItemAvailable(int index) const;
  void setEditable(bool editable);
  [[nodiscard]] bool isEditable() const;
  void setSizeAdjustPolicy(QComboBox::SizeAdjustPolicy policy);
  [[nodiscard]] QComboBox::SizeAdjustPolicy sizeAdjustPolicy() const;
  void setMinimumContentsLength(int characters);
  /// The real box, or null before it is made.
  [[nodiscard]] OrvComboBox* GetComboBox() const { return box_; }

 Q_SIGNALS:
  void activated(int index);
  void activated(const QString& text);
  void currentIndexChanged(int index);
  void currentIndexChanged(const QString& text);
  void editTextChanged(const QString& text);
  void highlighted(int index);
  void highlighted(const QString& text);

 public Q_SLOTS:
  void clear();
  void setCurrentIndex(int index);
  /// Makes the real box and hands it the stored state; false when it already exists.
  bool EnsureComboBoxAllocated();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QStringList items_;
  QSet<int32_t> disabledItems_;
  QSet<int32_t> unavailableItems_;
  OrvComboBox* box_ = nullptr;
  bool editable_ = false;
  int32_t currentIndex_ = 0;
  int32_t sizeAdjustPolicy_ = QComboBox::AdjustToContentsOnFirstShow;
  int32_t minimumContentsLength_ = 0;
};

}  // namespace msgkit
