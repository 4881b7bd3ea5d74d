// OrvTableWidget.h — the table view of one kind of show-database object, fed by node updates and edited through server commands.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "automation/IAutomationUpdateGateway.h"
#include "db/OrvDBObject.h"
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/IClipboardTarget.h"
#include "widgets/OrvTableDragSlots.h"
#endif

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QItemDelegate>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QMenu;
class QLineEdit;

namespace msgkit {

class OrvTableWidget;

/// Selected (or otherwise chosen) objects by id; the objects belong to the table.
using OrvTableSelection = Hashtable<int32_t, OrvDBObject*>;

/// The standard columns every database-object table starts with.
enum OrvTableColumn : int32_t {
  kTableColumnId = 0,
  kTableColumnName = 1,
  kTableColumnComment = 2,
  kTableColumnCreated = 3,
  kTableColumnModified = 4,
  kTableColumnEnabled = 5,
  kTableColumnLocked = 6,
  kNumStandardTableColumns = 7,
};

/// Header menu item ids beside the per-column toggles.
constexpr int kTableMenuShowAllColumns = 6000;
constexpr int kTableMenuHideAllColumns = 6001;
constexpr int kTableMenuResetColumnOrder = 6002;
constexpr int kTableMenuResetColumnWidths = 6003;

/// Privilege that lets a double-click recall the clicked object.
constexpr int32_t kDoubleClickRecallPrivilege = 36;

/// The item model of an OrvTableWidget: rows and cells come from the table.
class OrvTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit OrvTableModel(OrvTableWidget* table);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

  /// Row insertion and removal at the end, with the model's notifications around the
  /// table's row count change.
  void AppendRows(int32_t count);
  void RemoveLastRows(int32_t count);
  void RemoveAllRows();
  void RefreshHeader(int32_t numColumns);

 private:
  OrvTableWidget* table_;
};

/// Paints cells (background, current-cell frame, drop indicator) and makes the editors.
class OrvTableItemDelegate : public QItemDelegate {
  Q_OBJECT
 public:
  explicit OrvTableItemDelegate(OrvTableWidget* table);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  bool eventFilter(QObject* object, QEvent* event) override;

  /// Whether the last key pressed in the editor was Up or Down; cleared by taking it.
  [[nodiscard]] bool TakeUpDownFlag();
  [[nodiscard]] QWidget* GetEditor() const { return editor_; }

 protected:
  void drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const override {}

 private:
  OrvTableWidget* table_;
  bool upDown_ = false;
  mutable QPointer<QWidget> editor_;
};

/// An abstract table of database objects of one kind. It subscribes to the kind's
/// nodes on the cue-server gateway, keeps one object per node and one row per object,
/// and never changes anything locally: edits are server commands, and rows change when
/// the resulting node updates come back. Concrete tables supply the node path, the
/// object factory, privileges and their own columns (numbered from 7). GUI thread only.
class OrvTableWidget : public QTableView, public IAutomationSubscriber, public IClipboardTarget {
  Q_OBJECT
  friend class OrvTableModel;
  friend class OrvTableItemDelegate;

 public:
  /// `automationGateway` null: the process-wide default gateway. `hostGateway` (may be
  /// null) carries the drags between processes.
  OrvTableWidget(int32_t numColumns, const QString& itemName, const QString& kindTitle, bool nameNewItemsAfterKind,
                 IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway, bool readOnly,
                 QWidget* parent, int32_t initialSortColumn = 0);
  ~OrvTableWidget() override;

  // --- Set-up and subscription ---
  /// Sizes and shows the columns, then subscribes. Called once by the window.
  virtual void InitializeTable();
  virtual void GetSubscriptionPath(String& out) const = 0;
  /// The column whose cell becomes current for an object this table created; -1 none.
  [[nodiscard]] virtual int32_t GetAutoEditColumn() const = 0;
  virtual void GetBasePath(String& out) const;
  virtual void GetDragBasePath(String& out) const { GetBasePath(out); }
  [[nodiscard]] virtual int32_t GetObjectIdFromPath(const char* path) const;
  [[nodiscard]] virtual int32_t ParseObjectId(const char* name) const;
  virtual void GetObjectPath(String& out, int32_t id) const;
  virtual void FormatObjectId(String& out, int32_t id) const;
  /// The node of the kind's ordered index; empty for tables without one.
  virtual void GetIndexPath(String& out) const { out = ""; }
  [[nodiscard]] virtual QMenu* CreateContextMenu() { return nullptr; }
  [[nodiscard]] virtual bool AcceptsTypeCode(uint32_t typeCode, const String& sourcePath);
  /// A new empty object of the kind, owned by the caller; null when memory runs out.
  [[nodiscard]] virtual OrvDBObject* CreateObject() const = 0;
  void SetQueryFilter(const ConstQueryFilterRef& filter);
  [[nodiscard]] int32_t Resubscribe();
  /// A menu owned by the table whose first items follow the selection.
  [[nodiscard]] QMenu* NewContextMenu();

  // --- Columns and cells ---
  virtual void GetColumnTitle(QString& out, int32_t column) const;
  [[nodiscard]] virtual bool IsColumnVisibleByDefault(int32_t column) const;
  virtual void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const;
  [[nodiscard]] virtual Qt::Alignment GetColumnAlignment(int32_t column) const;
  [[nodiscard]] virtual Qt::TextElideMode GetColumnElideMode(int32_t column) const;
  /// How the column's header section sizes; applied when the columns are set up. The
  /// base keeps every column interactive; tables that want the standard modes answer
  /// with GetStandardColumnResizeMode.
  [[nodiscard]] virtual QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const {
    (void)column;
    return QHeaderView::Interactive;
  }
  /// ID, Enabled and Locked to contents; Created and Modified interactive; others stretch.
  [[nodiscard]] static QHeaderView::ResizeMode GetStandardColumnResizeMode(int32_t column);
  /// Changes `object` from the typed text; -1 (nothing to send) when the column or the
  /// text is not understood.
  [[nodiscard]] virtual int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const;
  virtual void GetColumnSizingText(QString& out, int32_t column) const;
  [[nodiscard]] virtual bool IsColumnSortable(int32_t column) const { (void)column; return true; }
  [[nodiscard]] virtual bool IsCellEditable(int32_t row, int32_t column) const;
  /// -1, 0 or 1 for the column's order of two objects.
  [[nodiscard]] virtual int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2,
                                             const OrvDBObject* object2, int32_t column, const QString* text) const;
  /// Whether the object passes a select operation (match `mode`, see TableMatchMode).
  [[nodiscard]] virtual bool MatchesFilter(int32_t mode, int32_t number, const OrvDBObject* probe, int32_t id,
                                           const OrvDBObject* object, int32_t column, const QString* text) const;
  [[nodiscard]] virtual bool IsLockedColumn(int32_t column) const { return column == kTableColumnLocked; }
  /// The choices of a two-state cell for `objects` (the first one decides the current
  /// choice); -1 for a column without choices.
  [[nodiscard]] virtual int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                               std::vector<std::pair<String, QString>>& choices,
                                               int32_t& current, const QPoint& position) const;
  [[nodiscard]] virtual int32_t BeginChoiceApply(int32_t row, int32_t column, const QString& text) {
    (void)row, (void)column, (void)text;
    return 0;
  }
  virtual void ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text);
  virtual void EndChoiceApply() {}
  virtual void SetCellText(int32_t row, int32_t column, const QString& text);
  virtual void GetItemsText(QString& out, int32_t id) const;
  virtual void GetRowText(QString& out, int32_t id) const;
  /// -1: the standard painting runs; anything else: the cell was painted.
  [[nodiscard]] virtual int32_t PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    (void)painter, (void)option, (void)index;
    return -1;
  }
  virtual void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                                      bool& handled) const;
  /// A note the cell shows as its tooltip; empty (the base) shows the cell's text when the
  /// column is too narrow for it.
  virtual void GetCellToolTip(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const {
    (void)column, (void)id, (void)object;
    out.clear();
  }
  virtual void ShowColumnsMenu(QMenu* menu);
  virtual void ConfigureLineEditor(QLineEdit* editor, int32_t row, int32_t column) {
    (void)editor, (void)row, (void)column;
  }
  /// An editor other than the line edit for a cell (a combo box, a spin box); null for
  /// the line edit.
  [[nodiscard]] virtual QWidget* CreateCellEditor(QWidget* parent, int32_t row, int32_t column) {
    (void)parent, (void)row, (void)column;
    return nullptr;
  }

  [[nodiscard]] bool CanEditCell(int32_t row, int32_t column) const;
  /// A cell colour as the table shades it: the marked colour when disabled, darker when not editable.
  [[nodiscard]] QColor ShadeCellColor(const QColor& color, bool enabled, bool editable) const {
    return GetRowBackground(color, enabled, editable);
  }
  [[nodiscard]] int32_t CommitCellEdit(int32_t id, const OrvDBObject& object);
  void InvalidateCell(int32_t row, int32_t column);
  void InvalidateCellById(int32_t id, int32_t column);
  void ResetColumnWidths(bool setWidths);
  void SetColumnShown(int32_t column, bool show);
  void SetColumnWidthEvenIfHidden(int32_t column, int32_t width);
  [[nodiscard]] int sizeHintForColumn(int column) const override;
  [[nodiscard]] int32_t SaveState(Message& message) const;
  int32_t RestoreState(const Message& message);
  void IncrementPendingEdits(int32_t id);
  void DecrementPendingEdits(int32_t id);
  [[nodiscard]] int32_t GetPendingEdits(int32_t id) const;

  // --- Edit operations and server commands ---
  [[nodiscard]] virtual bool CanPaste();
  [[nodiscard]] virtual bool UsesServerCopy() const = 0;
  /// The view privilege and the first address component it applies to; -1 for none.
  [[nodiscard]] virtual int32_t GetViewPrivilege(int32_t& index) const { (void)index; return -1; }
  [[nodiscard]] virtual int32_t GetEditPrivilege() const = 0;
  [[nodiscard]] virtual int32_t GetRecallPrivilege() const { return -1; }
  [[nodiscard]] virtual bool CanRecallSelection(const OrvTableSelection& selection) const;
  /// Sent as "checkrefs" with deletes; empty for none.
  virtual void GetReferenceCheckText(String& out) const { out = ""; }
  virtual void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus);
  /// For menus whose items are not in the base's order: each item by its action id, New 0
  /// (a writable table), Duplicate 1 (and a selection), Delete 2 (and deletable objects),
  /// Recall 3 and Instant Recall 4 (a recallable selection); items of other ids are the
  /// table's own and are left as they are.
  void EnableMenuItemsByActionId(const OrvTableSelection& selection, const std::vector<QMenu*>& menus);
  [[nodiscard]] virtual bool IsDoubleClickActionEnabled() const { return false; }
  /// The select and batch-modify dialogs, made on first use and owned by the table.
  [[nodiscard]] virtual QWidget* CreateSelectDialog();
  [[nodiscard]] virtual QWidget* CreateFilterCPsDialog();
  virtual void ObjectRemoved(int32_t id, const OrvDBObject* object) { (void)id, (void)object; }
  virtual void ObjectUpdated(int32_t id, const OrvDBObject* object) { (void)id, (void)object; }

  [[nodiscard]] int32_t SendCommand(const MessageRef& message, const QString& undoTitle);
  /// A message of `what` with one "!SnKy" path per selected object; null without a
  /// selection.
  void MakeSelectionMessage(MessageRef& out, uint32_t what, int32_t* count = nullptr);
  void CreateItem(const char* name, bool isNew);
  [[nodiscard]] int32_t MakeInsertMessage(const OrvDBObject& object, int32_t position, const QString& namingBase);
  [[nodiscard]] int32_t PingAutoBegin(const String& name);
  [[nodiscard]] int32_t SetPermissionBits(const QString& verb, bool clear, int32_t bits);
  [[nodiscard]] bool AllSelectedPermitted(const OrvTableSelection& selection, int32_t bits, int32_t privilege) const;
  [[nodiscard]] bool AnySelectedPermitted(const OrvTableSelection& selection, int32_t bits, int32_t privilege) const;
  /// May edit, not read-only, connected.
  [[nodiscard]] bool IsWritable() const { return mayEdit_ && !readOnly_ && connected_; }

  // IClipboardTarget
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override;
  [[nodiscard]] int32_t Duplicate() override;
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Cut() override;
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override;
  [[nodiscard]] int32_t LockItems() override;
  [[nodiscard]] int32_t UnlockItems() override;
  [[nodiscard]] int32_t EnableItems() override;
  [[nodiscard]] int32_t DisableItems() override;
  [[nodiscard]] int32_t UniquifyItems() override;
  [[nodiscard]] int32_t ShareifyItems() override;
  [[nodiscard]] int32_t FilterCPsItems() override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // --- Drag and drop, clipboard ---
  virtual void CellContextClick(int32_t row, int32_t column, const QPoint& position);
  [[nodiscard]] virtual bool CanDropAtRow(const QDropEvent* event);
  [[nodiscard]] virtual bool DropAtRow(const QDropEvent* event);
  virtual void DragLeft(QDragLeaveEvent* event) { (void)event; }
  [[nodiscard]] virtual bool CanAcceptDrag(const QDragMoveEvent* event) const {
    (void)event;
    return IsWritable();
  }
  /// Items: object id -> archive (or node tree when `deep`).
  virtual void InsertOrReorderItems(int32_t row, const String& sourcePath, const Hashtable<int32_t, MessageRef>& items,
                                    bool reorder, bool deep);
  [[nodiscard]] bool HandleMimeDrop(bool own, int32_t row, const QMimeData* mimeData, bool perform);
  [[nodiscard]] bool HandleDropMessage(const MessageRef& message, const String& sourcePath, int32_t row, bool reorder);
  void CompleteAsyncDrop(const String& nodePath, const MessageRef& message);
  [[nodiscard]] int32_t GetDropRow(int32_t y) const;
  void SetDropIndicatorRow(int32_t row);
  [[nodiscard]] int32_t GetDropIndicatorRow() const { return dropIndicatorRow_; }
  /// Forgets drops whose host node did not come in time; their count.
  int32_t ExpirePendingDrops(uint64_t nowMicros);
  [[nodiscard]] int32_t GetNumPendingDrops() const { return dragSlots_.GetNumPendingDrops(); }

  // --- Sorting, selection, navigation ---
  void GetSelectedItems(OrvTableSelection& out) const;
  [[nodiscard]] int32_t SelectIds(const Hashtable<int32_t, OrvDBObject*>& ids, bool remember);
  int32_t SelectAndShowItem(int32_t id, bool rememberIfAbsent, bool remember);
  int32_t SortBy(int32_t column, bool ascending);
  void ScrollToRow(int32_t row, int32_t hint);
  [[nodiscard]] bool IsRowVisible(int32_t row) const;
  [[nodiscard]] int32_t GetPreferredWidth() const;
  [[nodiscard]] QPoint WidgetToContents(const QPoint& point) const;
  [[nodiscard]] QPoint ContentsToWidget(const QPoint& point) const;

  // --- State ---
  [[nodiscard]] int32_t GetRowID(int32_t row) const;
  [[nodiscard]] OrvDBObject* FindRowItem(int32_t id) const;
  [[nodiscard]] int32_t GetIndexPosition(int32_t id) const;
  [[nodiscard]] int32_t GetRowOfId(int32_t id) const;
  [[nodiscard]] int32_t GetNumRows() const { return rowCount_; }
  [[nodiscard]] int32_t GetNumColumns() const { return numColumns_; }
  [[nodiscard]] const QString& GetItemName() const { return itemName_; }
  [[nodiscard]] const QString& GetKindTitle() const { return kindTitle_; }
  [[nodiscard]] int32_t GetSortColumn() const { return sortColumn_; }
  [[nodiscard]] bool IsAscending() const { return ascending_; }
  [[nodiscard]] bool IsReadOnly() const { return readOnly_; }
  [[nodiscard]] bool MayEdit() const { return mayEdit_; }
  [[nodiscard]] bool IsConnected() const { return connected_; }
  [[nodiscard]] bool IsSubscribed() const { return subscribed_; }
  [[nodiscard]] int64_t GetServerId() const { return serverId_; }
  [[nodiscard]] uint64_t GetTableId() const { return tableId_; }
  [[nodiscard]] const std::vector<int32_t>& GetRowIds() const { return rowList_; }
  [[nodiscard]] const std::vector<int32_t>& GetIndexOrder() const { return indexOrder_; }
  /// Ids chosen by the last select operation, drawn in bold.
  [[nodiscard]] const Hashtable<int32_t, int32_t>& GetHighlightedIds() const { return highlightedIds_; }
  void SetHighlightedIds(const Hashtable<int32_t, int32_t>& ids);
  [[nodiscard]] int32_t GetPaintDepth() const { return paintDepth_; }
  [[nodiscard]] int32_t GetProgrammaticEditDepth() const { return programmaticEditDepth_; }
  [[nodiscard]] OrvTableItemDelegate* GetDelegate() const { return delegate_; }
  [[nodiscard]] OrvTableModel* GetModel() const { return model_; }
  /// The gateway in use: the window's, or the process-wide default.
  [[nodiscard]] IAutomationUpdateGateway* GetAutomationGateway() const;
  [[nodiscard]] IAutomationUpdateGateway* GetHostGateway() const { return hostGateway_; }
  [[nodiscard]] QWidget* GetSelectDialog() const { return selectDialog_; }
  [[nodiscard]] QWidget* GetFilterCPsDialog() const { return filterCPsDialog_; }

  // IAutomationSubscriber
  void NodeUpdatesBegin() override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void IndexCleared(const String& path) override;
  void IndexEntryInserted(const String& path, int32_t position, const String& entryId) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;
  void PingReplyReceived(const String& tag) override;
  void AccessPoliciesChanged() override;
  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override {
    (void)reply;
    return 0;
  }

  /// Process-wide names of the create and duplicate auto operations.
  [[nodiscard]] static const String& GetDefaultNewItemName();
  [[nodiscard]] static const String& GetDefaultDupItemName();

 Q_SIGNALS:
  void SelectedIDsChanged(const msgkit::OrvTableSelection& selection);
  void TableContentsChanged();
  void TableLayoutChanged();
  void AutoSelectedID(int32_t id, const msgkit::String& operation);

 public Q_SLOTS:
  virtual void DisplayMenuItemChosen(int value1, int value2, int item);
  void InvalidateAllCells();
  virtual bool DoubleClicked(int row, int column, int fromView);
  virtual void RecallItemRequested();
  virtual void InstantRecallItemRequested();
  virtual void NewItemRequested();
  virtual int32_t DuplicateItemRequested();
  virtual int32_t DeleteItemRequested();
  void CallUpdateTableState();
  virtual void DoSelectOperation();
  virtual void DoFilterCPsOperation();
  void PopupMenuItemChosen(int column, int id, int item);
  void SelectionChangedRelayAux();
  void SelectionChangedDelayComplete();
  void EnsureRowVisibleSlot();
  void DoubleClickedAux(const QModelIndex& index);
  void HeaderSectionClicked(int column);
  void BeginEditWithCellTextSelected();
  void TerminateCurrentCellEdit(bool commit);
  /// Forgets the drops whose host node did not come in time.
  void ExpireAbandonedDrops();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  /// Reports the selection now (after a settled burst).
  void EmitSelectionChanged();
  void ClearTable(bool deleteObjects, bool removeRows, bool notify);

 private:
  /// The table's subscriber on the host-daemon gateway: finishes drops whose data was
  /// parked there by the dragging process.
  class HostProxy : public IAutomationSubscriber {
   public:
    HostProxy(IAutomationUpdateGateway* gateway, OrvTableWidget* table)
        : IAutomationSubscriber(gateway), table_(table) {}
    void NodeDataUpdated(const String& path, const MessageRef& data) override {
      table_->CompleteAsyncDrop(path, data);
    }
    [[nodiscard]] int32_t HandleServerReply(const MessageRef&) override { return 0; }

   private:
    OrvTableWidget* table_;
  };

  [[nodiscard]] int32_t AddSubscription(const String& path, const ConstQueryFilterRef& filter, bool quiet);
  void UnsubscribeAll();
  void InsertRowSorted(int32_t id, const OrvDBObject* object, int32_t defaultPosition);
  void RemoveRow(int32_t id, int32_t row);
  void RewriteRowTable(size_t from);
  void RewriteIndexPositions(size_t from);
  void SortRows();
  [[nodiscard]] uint32_t GetKindTypeCode();
  [[nodiscard]] bool IsPermittedFor(int32_t privilege, int32_t id) const;
  [[nodiscard]] MessageRef MakeDragMessage(const OrvTableSelection& objects) const;
  [[nodiscard]] QString FormatTitle(const char* text, bool single) const;
  [[nodiscard]] QColor GetRowBackground(const QColor& color, bool enabled, bool editable) const;
  void ShowHeaderMenu(const QPoint& globalPosition, int32_t column);

  int32_t numColumns_;
  int32_t rowCount_ = 0;
  QString itemName_;
  QString kindTitle_;
  QString nameSizingText_;
  bool nameNewItemsAfterKind_;
  std::vector<int32_t> rowList_;
  std::vector<int32_t> indexOrder_;
  std::unordered_map<int32_t, int32_t> indexPositions_;
  std::unordered_map<int32_t, int32_t> rowTable_;
  std::unordered_map<int32_t, std::unique_ptr<OrvDBObject>> objects_;
  std::unordered_map<int32_t, int32_t> pendingEdits_;
  std::vector<std::pair<String, ConstQueryFilterRef>> subscriptions_;
  String indexPath_;
  ConstQueryFilterRef queryFilter_;
  bool readOnly_;
  bool mayEdit_ = true;
  bool connected_ = false;
  bool ascending_ = true;
  int32_t sortColumn_;
  bool resortNeeded_ = false;
  int64_t serverId_ = 0;
  uint32_t kindTypeCode_ = 0;
  bool kindTypeCodeValid_ = false;
  std::vector<QPointer<QMenu>> menus_;
  bool subscribed_ = false;
  IAutomationUpdateGateway* hostGateway_;
  std::unique_ptr<HostProxy> hostProxy_;
  std::vector<int32_t> selectionSnapshot_;
  int32_t savedHorizontalScroll_ = 0;
  int32_t savedVerticalScroll_ = 0;
  String pendingCopyTreeId_;
  uint32_t copyCounter_ = 0;
  int32_t dropIndicatorRow_ = -1;
  bool dragAccepted_ = false;
  uint64_t tableId_;
  OrvTableDragSlots dragSlots_;
  int32_t autoSelectId_ = -1;
  int32_t rowChange_ = 0;
  bool selectionTouched_ = false;
  bool contentsChanged_ = false;
  int32_t selectionSignalSuppression_ = 0;
  int32_t autoDepth_ = 0;
  String autoName_;
  QPointer<QWidget> selectDialog_;
  QPointer<QWidget> filterCPsDialog_;
  bool selectionSignalPending_ = false;
  std::vector<std::pair<String, QString>> cellChoices_;
  Hashtable<int32_t, int32_t> highlightedIds_;
  QFont normalFont_;
  QFont boldFont_;
  int32_t rowToReveal_ = -1;
  int32_t revealHint_ = 0;
  bool currentCellFrame_ = true;
  mutable int32_t paintDepth_ = 0;
  int32_t programmaticEditDepth_ = 0;
  OrvTableModel* model_;
  OrvTableItemDelegate* delegate_;
};

}  // namespace msgkit

Q_DECLARE_METATYPE(msgkit::OrvTableSelection)
