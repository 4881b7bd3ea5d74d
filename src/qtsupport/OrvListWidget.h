// OrvListWidget.h — the editable multi-column list: spreadsheet keys, column layout, batches.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/IClipboardTarget.h"
#endif

#include <QItemDelegate>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>

namespace msgkit {

/// Header-menu ids of the column commands (column numbers are the other ids).
constexpr int kListMenuShowAllColumns = 6000;
constexpr int kListMenuHideAllColumns = 6001;
constexpr int kListMenuResetColumnOrder = 6002;
constexpr int kListMenuResetColumnWidths = 6003;

/// Forwards every clipboard operation to a target it does not own. Without a target
/// nothing is possible: flags 0, item name "???", every operation -1.
class ProxyClipboardTarget : public IClipboardTarget {
 public:
  explicit ProxyClipboardTarget(IClipboardTarget* target) : target_(target) {}
  uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  int32_t New() override { return target_ != nullptr ? target_->New() : -1; }
  int32_t Duplicate() override { return target_ != nullptr ? target_->Duplicate() : -1; }
  int32_t Delete(bool force) override { return target_ != nullptr ? target_->Delete(force) : -1; }
  int32_t Cut() override { return target_ != nullptr ? target_->Cut() : -1; }
  int32_t Copy() override { return target_ != nullptr ? target_->Copy() : -1; }
  int32_t Paste() override { return target_ != nullptr ? target_->Paste() : -1; }
  int32_t SelectAll() override { return target_ != nullptr ? target_->SelectAll() : -1; }
  int32_t Select() override { return target_ != nullptr ? target_->Select() : -1; }
  int32_t LockItems() override { return target_ != nullptr ? target_->LockItems() : -1; }
  int32_t UnlockItems() override { return target_ != nullptr ? target_->UnlockItems() : -1; }
  int32_t EnableItems() override { return target_ != nullptr ? target_->EnableItems() : -1; }
  int32_t DisableItems() override { return target_ != nullptr ? target_->DisableItems() : -1; }
  int32_t UniquifyItems() override { return target_ != nullptr ? target_->UniquifyItems() : -1; }
  int32_t ShareifyItems() override { return target_ != nullptr ? target_->ShareifyItems() : -1; }
  int32_t FilterCPsItems() override { return target_ != nullptr ? target_->FilterCPsItems() : -1; }
  String GetItemTypeName(bool plural) const override;

 private:
  IClipboardTarget* target_;
};

class OrvListWidget;

/// A row of an OrvListWidget: selectable, editable, enabled. Subclasses refine which
/// cells are read-only and what an edit or an enable change does.
class OrvListItem : public QTreeWidgetItem {
 public:
  explicit OrvListItem(OrvListWidget* list);
  /// The user changed the text of `column` to `text` (trimmed, really different).
  virtual void CellTextEdited(int column, const QString& text) {
    (void)column;
    (void)text;
  }
  /// True for a read-only list, and for column 0 of a list with a fixed first column.
  [[nodiscard]] virtual bool IsColumnReadOnly(int column) const;
  virtual void SetItemEnabled(bool enabled) { (void)enabled; }
  [[nodiscard]] virtual bool IsItemEnabled() const { return true; }
};

/// Cell editors of an OrvListWidget: none for read-only cells; edits are trimmed and
/// reported only when they change the text. Owned by its list.
class OrvListDelegate : public QItemDelegate {
  Q_OBJECT
 public:
  explicit OrvListDelegate(OrvListWidget* list);
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QWidget* GetOpenEditor() const { return openEditor_; }

 private:
  OrvListWidget* list_;
  mutable QPointer<QWidget> openEditor_;
};

/// The program's flat, editable multi-column list (top-level items only). Tab and the
/// arrow keys walk the cells like a spreadsheet; the header's context menu shows, hides
/// and resets columns, and the layout is saved as prefix + "_cw", "_cp", "_ch", "_sc",
/// "_so". Nested batches keep sorting off and fold selection notices into one. It is a
/// clipboard target that forwards to its owner's. Parented; GUI thread only.
class OrvListWidget : public QTreeWidget, public ProxyClipboardTarget {
  Q_OBJECT
 public:
  /// `labels` and `sizingTexts` (may be null) hold `columnCount` texts each.
  OrvListWidget(bool fixedFirstColumn, uint32_t columnCount, const QString* labels, const QString* sizingTexts,
                QWidget* parent, IClipboardTarget* clipboardTarget);
  ~OrvListWidget() override;

  void BeginBatchUpdate();
  /// Ends one batch level; at the outermost, whether the selection changed inside it
  /// (SelectionChanged emitted then when `emitSelectionChanged`).
  bool EndBatchUpdate(bool emitSelectionChanged);
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  void SetReadOnly(bool readOnly);
  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  /// The text of the fixed first column's handle cells.
  [[nodiscard]] const QString& GetHandleText() const { return fixedColumnText_; }
  [[nodiscard]] bool HasFixedFirstColumn() const { return fixedFirstColumn_; }
  /// Never touches column 0 of a list with a fixed first column.
  void SetColumnHidden(int column, bool hidden);
  [[nodiscard]] bool IsColumnHidden(int column) const;
  /// Commits (editor stays open) or closes the open cell editor.
  void FinishEditing(bool commit);
  void SetSelectedItemsEnabled(bool enabled);
  /// The rows an operation applies to (see the header comment of each case in the .cpp).
  [[nodiscard]] QList<QTreeWidgetItem*> GetItems(bool all, QTreeWidgetItem* clickedItem, bool others) const;
  /// The kEdit bits the list allows now; adds its selected rows to `selectedItems`.
  /// Paste needs a `matcher` and program drag data of a type code it accepts.
  [[nodiscard]] uint32_t ComputeEditOperationFlags(const ITypeCodeMatcher* matcher, uint32_t& selectedItems) const;
  void EmitSelectionChanged() { Q_EMIT SelectionChanged(); }
  /// Adds the column layout under `prefix`; 0, or -1 when a field cannot be added.
  [[nodiscard]] virtual int32_t SaveState(Message& out, const String& prefix) const;
  virtual int32_t RestoreState(const Message& in, const String& prefix);
  [[nodiscard]] const Queue<int32_t>& GetDefaultColumnWidths() const { return defaultWidths_; }
  [[nodiscard]] OrvListDelegate* GetDelegate() const { return delegate_; }
  [[nodiscard]] bool IsEditorGuardSet() const { return editorGuard_; }
  /// The header menu's entries (id, enabled, checked) as it would show them now.
  struct MenuEntry {
    QString text;
    int id;
    bool enabled;
    bool checked;
  };
  [[nodiscard]] QList<MenuEntry> GetHeaderMenuEntries() const;

 Q_SIGNALS:
  void LayoutChanged();
  void DataChanged();
  void ContextMenuRequested(const OrvListItem& item, const QModelIndex& index);
  void SelectionChanged();

 public Q_SLOTS:
  void RemoveSelected();
  void SetSortingEnabled(bool enabled);
  [[nodiscard]] bool IsSortingEnabled() const { return sortingSetting_; }
  void EmitDataChanged() { Q_EMIT DataChanged(); }
  void SelectionChangedRelay();
  void DisplayMenuItemChosen(int value1, int value2, int id);
  void BeginEditWithCellTextSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  [[nodiscard]] int FirstMovableColumn() const { return fixedFirstColumn_ ? 1 : 0; }
  [[nodiscard]] int GetNextVisibleColumn(int column, int step, bool wrap) const;
  void MoveToCell(QTreeWidgetItem* item, int column, int step, bool wrap);
  void SetCurrentCell(QTreeWidgetItem* from, QTreeWidgetItem* to, int column, bool extend);
  [[nodiscard]] QTreeWidgetItem* GetAdjacentItem(QTreeWidgetItem* item, int step) const;
  void ShowHeaderMenu(const QPoint& position);
  void CloseEditorWithoutCommit();
  [[nodiscard]] bool FocusInLineEdit() const;

  QString fixedColumnText_;
  bool readOnly_ = false;
  bool fixedFirstColumn_;
  int32_t batchDepth_ = 0;
  bool selectionChangedInBatch_ = false;
  bool rowsChangedInBatch_ = true;
  Queue<int32_t> defaultWidths_;
  bool editorGuard_ = false;
  bool sortingSetting_ = true;
  OrvListDelegate* delegate_;
};

}  // namespace msgkit
