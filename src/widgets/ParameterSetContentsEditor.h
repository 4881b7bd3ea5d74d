// ParameterSetContentsEditor.h — edits a control-point set's address patterns as lines of text.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IndexedBlockAddressSet.h"
#include "msgkit/util/Queue.h"
#include "util/IClipboardTarget.h"
#endif

#include <QListWidget>
#include <QWidget>

#include <cstdint>

class QPushButton;

namespace msgkit {

class OrvPopupMenu;
class ParameterSetContentsEditor;

/// The editor's list: one editable pattern line per item; the Edit menu's target for
/// the patterns. Owned by its editor; GUI thread only.
class ParameterSetContentsListWidget : public QListWidget, public IClipboardTarget {
  Q_OBJECT

 public:
  ParameterSetContentsListWidget(ParameterSetContentsEditor* editor, QWidget* parent);

  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override;
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Copy() override;
  /// Appends the patterns of a copied set from the clipboard, last one first (equal
  /// patterns are kept); -1 when the clipboard holds no control-point set.
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

 Q_SIGNALS:
  void ContextMenuRequested(int row, QListWidgetItem& item);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  ParameterSetContentsEditor* editor_;
};

/// Shows the patterns its owner gives it (SetContents, which signals nothing) and
/// reports every user change, whole, through UserChangedContents: add, duplicate,
/// delete, retyped lines (normalized), patterns from the predefined menu, drops and
/// pastes of control-point sets. Lines that read as no pattern are left out of what it
/// reports. Talks to no server. GUI thread only.
class ParameterSetContentsEditor : public QWidget {
  Q_OBJECT

 public:
  explicit ParameterSetContentsEditor(QWidget* parent = nullptr);

  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  [[nodiscard]] ParameterSetContentsListWidget* GetList() const { return list_; }
  /// The patterns of every line (or of the selected ones), folded and names first.
  [[nodiscard]] Queue<IndexedBlockAddressSet> GetPatterns(bool selectedOnly) const;
  /// Their text forms, one per line.
  [[nodiscard]] QString GetPatternsText(bool selectedOnly) const;
  /// Appends `patterns` last one first, skipping those already listed when `skipKnown`;
  /// true when anything was added (then the change is reported).
  bool AppendPatterns(const Queue<IndexedBlockAddressSet>& patterns, bool skipKnown);

 Q_SIGNALS:
  void UserChangedContents(const Queue<IndexedBlockAddressSet>& patterns);

 public Q_SLOTS:
  void SetContents(const Queue<IndexedBlockAddressSet>& patterns);
  void SetReadOnly(bool readOnly);
  void AddNewSets();
  void RemoveSelectedSets();
  void ItemRenamed(QListWidgetItem* item);
  void UpdateStatus();
  void ShowContextMenu(int row, QListWidgetItem& item);
  void PatternChosen(int value1, int row, int id, QAction* action);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ContentsChanged();
  QListWidgetItem* AppendLine(const QString& text);

  bool readOnly_ = false;
  ParameterSetContentsListWidget* list_;
  QPushButton* addButton_;
  QPushButton* deleteButton_;
  OrvPopupMenu* patternMenu_ = nullptr;
  int32_t updateDepth_ = 0;
};

}  // namespace msgkit
