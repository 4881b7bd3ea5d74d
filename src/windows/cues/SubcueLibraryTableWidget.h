// SubcueLibraryTableWidget.h — every subcue of the project, with its type text and use count; creates subcues of the built-in and the project's own subcue types.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/OrvSubcueTypeHeader.h"
#include "util/SingleAddressSubscriber.h"
#endif
#include "widgets/OrvTableWidget.h"

#include <QMenu>
#include <QPointer>

#include <memory>
#include <unordered_map>

class QMenu;

namespace msgkit {

class Config;

/// The subcues ("default/subcues/*"). Columns: 0 ID, 1 Name, 2 Type, 3 Refs, 4 Comment,
/// 5 Created, 6 Modified, 7 Enabled, 8 Locked. "New Subcue" offers the built-in types
/// Mixer Settings, Externals and SyncMap, then (with a frame configuration) the user
/// subcue types of "default/stypes/*" by category; a user type asks the host daemon
/// which of the configuration's points it marks and has the cue server build the subcue
/// from them. GUI thread only; anything that cannot be built is not sent.
class SubcueLibraryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnName,
    kColumnType,
    kColumnRefs,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kNumColumns
  };
  /// Longest type filter pattern taken; a longer one matches nothing.
  static constexpr int32_t kMaxTypeFilterLength = 1024;

  /// Null gateways: the process-wide defaults of their kind.
  SubcueLibraryTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                           IControlPointValueUpdateGateway* mixerValueGateway,
                           IControlPointValueUpdateGateway* hostValueGateway, bool readOnly, QWidget* parent);
  ~SubcueLibraryTableWidget() override;

  /// One subcue of `data` (its what-code the subcue type) in one undo step titled
  /// `undoTitle`: the header, then its data node. Nothing without data.
  void CreateSubcue(const QString& undoTitle, const MessageRef& data, bool announce, const QString* name);
  /// A user type whose name equals `text` (or matches it as a wildcard pattern), else a
  /// built-in type; 0 when a subcue was asked for, else -1.
  [[nodiscard]] int32_t CreateSubcueByTypeName(const String& text, bool exact);
  /// The window's type filter; empty for none.
  void SetTypeFilterPattern(const String& pattern) { typeFilterPattern_ = pattern; }
  [[nodiscard]] QMenu* GetNewSubcueMenu() const { return newSubcueMenu_; }
  [[nodiscard]] const Hashtable<String, uint32_t>& GetTypeTextCounts() const { return typeTextCounts_; }
  /// The frame configuration the System Config point holds; null without one.
  [[nodiscard]] const Config* GetConfiguration() const;

  // OrvTableWidget
  void GetSubscriptionPath(String& out) const override { out = "default/subcues/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  [[nodiscard]] bool CanDropAtRow(const QDropEvent* event) override;
  [[nodiscard]] bool DropAtRow(const QDropEvent* event) override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool UsesServerCopy() const override { return true; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return 24; }
  [[nodiscard]] int32_t GetRecallPrivilege() const override { return 23; }
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  void GetReferenceCheckText(String& out) const override { out = "subcues"; }
  void CellContextClick(int32_t row, int32_t column, const QPoint& position) override;
  [[nodiscard]] QWidget* CreateSelectDialog() override;
  [[nodiscard]] bool IsDoubleClickActionEnabled() const override { return true; }
  void ObjectRemoved(int32_t id, const OrvDBObject* object) override;
  void ObjectUpdated(int32_t id, const OrvDBObject* object) override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void GatewayConnectionChanged() override;
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override;
  /// Each context menu item by its action id: the New Subcue submenu needs a writable
  /// table, Duplicate a selection too, Delete deletable subcues, the recalls recallable ones.
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;

  /// The host daemon's answer to a "cuts_" request.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values);

 Q_SIGNALS:
  void ShowCue(int32_t cueId);

 public Q_SLOTS:
  bool DoubleClicked(int row, int column, int fromView) override;
  void DoSelectOperation() override;
  void NewSubcueRequested();
  void NewSubcueRequested(int index);
  void AboutToShowUserTypes();
  void CreateUserTypeSubcue();
  void CreateUserTypeSubcue(int typeId);
  void SubcueReferencesMenuResult(int value1, int value2, int cueId);

 private:
  class KeyedProxy : public IControlPointValueSubscriber {
   public:
    KeyedProxy(IControlPointValueUpdateGateway* gateway, SubcueLibraryTableWidget* table)
        : IControlPointValueSubscriber(gateway), table_(table) {}
    void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                             const ControlPointValueSetRef& values) override {
      table_->KeyedValuesReceived(key, addresses, values);
    }

   private:
    SubcueLibraryTableWidget* table_;
  };

  void AddBuiltInSubcueType(uint32_t type);
  void ClearUserSubcueTypes();
  [[nodiscard]] IControlPointValueUpdateGateway* GetHostValueGateway() const;

  std::unique_ptr<KeyedProxy> keyedProxy_;
  std::vector<MessageRef> builtInDefaults_;
  QPointer<QMenu> newSubcueMenu_;
  int32_t pendingType_ = 0;
  String pendingTypeSuffix_;
  const QString* pendingName_ = nullptr;
  Hashtable<String, uint32_t> typeTextCounts_;
  Hashtable<int32_t, std::shared_ptr<OrvSubcueTypeHeader>> userTypes_;
  ProxySingleAddressSubscriber configSubscriber_;
  std::vector<QString> builtInNames_;
  String typeFilterPattern_;
  IControlPointValueUpdateGateway* hostValueGateway_;
};

}  // namespace msgkit
