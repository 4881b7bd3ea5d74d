// SyncMapSubcueEditor.h — the sync-map subcue editor: group, time code, enable and the list of trajectory runs.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/SyncMapData.h"
#include "editors/OrvSubcueEditor.h"
#include "editors/SyncMapEntryItem.h"
#include "msgkit/util/String.h"
#endif

#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class QCheckBox;
class QPushButton;

namespace msgkit {

class OrvLineEdit;
class OrvNumericMenu;

/// The editor of sync-map subcues (type 2): one list row per trajectory run, with the
/// group id, time-code offset and enabled flag above. It follows the names of every map
/// and trajectory of the project (refreshing the rows once per burst of node updates)
/// and the frame's bus count, so that rows show names and the menus offer choices. GUI
/// thread only; data of another kind is refused (-1) and the editor left as it was.
class SyncMapSubcueEditor : public OrvSubcueEditor, public IControlPointValueSubscriber, public IAutomationSubscriber,
                            public ISyncMapNameSource {
  Q_OBJECT
 public:
  /// Null gateways stand for the process's default gateways.
  SyncMapSubcueEditor(IControlPointValueUpdateGateway* valueGateway, IAutomationUpdateGateway* automationGateway,
                      QWidget* parent);
  ~SyncMapSubcueEditor() override;

  [[nodiscard]] int32_t SetSubcueData(const Message& data) override;
  [[nodiscard]] int32_t GetSubcueData(Message& out) override;
  [[nodiscard]] int32_t GetSubcueType() const override { return int32_t(kSubcueKindSyncMap); }
  [[nodiscard]] int32_t RestoreEditorState(const Message& state) override;
  [[nodiscard]] int32_t SaveEditorState(Message& out) const override;
  void SetReadOnly(bool readOnly) override;
  [[nodiscard]] int32_t HandleMimeData(const QMimeData* data, bool execute) override;
  [[nodiscard]] bool MatchesTypeCode(uint32_t typeCode) const override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // Gateways.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;

  [[nodiscard]] QString GetSyncMapObjectName(bool map, int32_t id) const override;

  /// Shows `data`'s group, time code and enabled flag; its entries replace the rows
  /// (`replace`) or are appended. 0.
  int32_t LoadSyncMapData(const SyncMapData& data, bool replace);
  /// The boxes' values and copies of `rows`' entries in that order.
  void BuildSyncMapData(SyncMapData& data, const std::vector<SyncMapEntryItem*>& rows) const;
  /// One line per row: the entry's text form and a line feed.
  [[nodiscard]] QString DescribeEntries(const std::vector<SyncMapEntryItem*>& rows) const;

  [[nodiscard]] std::vector<SyncMapEntryItem*> GetRows() const;
  [[nodiscard]] int32_t GetBusCount() const { return busCount_; }
  [[nodiscard]] OrvNumericMenu* GetBusMenu() const { return busMenu_; }
  [[nodiscard]] OrvLineEdit* GetGroupBox() const { return groupBox_; }
  [[nodiscard]] OrvLineEdit* GetTimeCodeBox() const { return timeCodeBox_; }
  [[nodiscard]] QCheckBox* GetEnabledBox() const { return enabledBox_; }
  [[nodiscard]] QPushButton* GetAddButton() const { return addButton_; }
  [[nodiscard]] QPushButton* GetDeleteButton() const { return deleteButton_; }
  /// The items (text, id, checked) the context menu of `column` offers for the row at
  /// `position`, as ShowContextMenu fills it.
  struct MenuItem {
    QString text;
    int id;
    bool checked;
  };
  [[nodiscard]] std::vector<MenuItem> GetMenuItems(int column, int position) const;
  /// Opens the bus menu for the row at `position` as the Bus column's context menu does.
  void OpenBusMenu(int position);

 public Q_SLOTS:
  void EmitDataChanged() override;
  void AddNewItem() override;
  void DuplicateSelectedItems() override;
  void SelectionChanged() override;
  void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) override;
  QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) override;
  void UpdateButtons() { SelectionChanged(); }
  void UpdateAllSyncMapEntries();
  void UpdateMainControls();
  void BusMenuItemSelected(int number);
  void ContextMenuItemChosen(int column, int position, int id);

 private:
  void BuildLayout();
  void AddEntries(const std::vector<SyncMapEntryItem*>& sources);
  [[nodiscard]] std::vector<SyncMapEntryItem*> SelectedRows() const;

  QPushButton* addButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  OrvLineEdit* groupBox_ = nullptr;
  OrvLineEdit* timeCodeBox_ = nullptr;
  QCheckBox* enabledBox_ = nullptr;
  std::map<int32_t, QString> trajectories_;  // ordered: the menus list them by id
  std::map<int32_t, QString> maps_;
  bool namesChanged_ = false;
  int32_t busCount_ = 0;
  OrvNumericMenu* busMenu_ = nullptr;  // child; made on first use
  SyncMapEntryItem* busMenuRow_ = nullptr;  // compared with the rows, never used unless still one of them
};

}  // namespace msgkit
