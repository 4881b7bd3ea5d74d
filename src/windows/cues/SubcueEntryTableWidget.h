// SubcueEntryTableWidget.h — the entries of one cue, beside the name, type and use count of the subcue each plays, with capture and update of those subcues.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvSubcueHeader.h"
#endif
#include "widgets/OrvTableWidget.h"
#include "windows/cues/CueLibraryTableWidget.h"

#include <QColor>

#include <memory>

namespace msgkit {

class OrvSubcueEntry;

/// Privileges of the subcue entry table.
constexpr int32_t kRecallSubcuesPrivilege = 23;
constexpr int32_t kEditSubcuesPrivilege = 24;

/// The entries of one cue ("default/cues/<cue>/*", in the order they arrive). Entry columns
/// (ID #, Wait Time, Enabled, Locked) edit the entry; Name, Type and Comment edit the
/// subcue it plays, copied for this entry alone when other cues share it. "Capture
/// Differences" gives each selected entry a new subcue holding the mixer's current
/// values; "Update Subcues" writes them into the subcues in place. The table keeps the
/// subcue headers itself ("default/subcues/*"). GUI thread only; failures send nothing.
class SubcueEntryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnName,
    kColumnType,
    kColumnWaitTime,
    kColumnRefs,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kNumColumns
  };
  /// Context menu item ids.
  enum MenuId : int32_t {
    kMenuNew = 0,
    kMenuDuplicate = 1,
    kMenuDelete = 2,
    kMenuRecall = 3,
    kMenuInstantRecall = 4,
    kMenuCaptureDiffs = 5,
    kMenuUpdate = 6
  };

  /// Null gateways: the process-wide defaults.
  SubcueEntryTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                         IControlPointValueUpdateGateway* valueGateway, bool readOnly, QWidget* parent);
  ~SubcueEntryTableWidget() override;

  /// Shows the entries of `cueId` (-1: none); emits CueIDChanged after a change.
  void SetCueID(int32_t cueId);
  [[nodiscard]] int32_t GetCueID() const { return cueId_; }
  /// The type text of the subcue `entry` plays; empty when that subcue is not known.
  [[nodiscard]] String GetEntrySubcueTypeText(const OrvDBObject* entry) const;
  [[nodiscard]] const OrvSubcueHeader* FindSubcueHeader(int32_t subcueId) const;
  /// The row colour of an entry (shared or missing subcue); invalid for none.
  [[nodiscard]] QColor GetRowColor(int32_t entryId) const;
  /// A capture or update is between its request and its batch.
  [[nodiscard]] bool IsCaptureInProgress() const { return pendingCaptures_.HasItems() || capturedData_.HasItems(); }
  /// The Message stored for captured data: a deck's media state as deck data (level 9),
  /// else the mixer data (level 6), compressed; null when none could be made.
  [[nodiscard]] static MessageRef BuildSubcueDataMessage(const MixerParameterSubcueDataRef& data);
  /// Step one of a capture: asks the server for the selected subcues' data.
  void StartSubcueCapture(bool captureDifferences);
  /// The 22 wait-time texts the Wait Time cell offers.
  [[nodiscard]] static std::vector<QString> GetWaitTimeChoices();
  /// The ID # and Name choices for `entry`: subcues whose type text starts with the
  /// entry's own up to "(". 0 when filled, -1 without an entry.
  [[nodiscard]] int32_t FillSubcueChoices(const OrvDBObject* entry, int32_t column,
                                          std::vector<std::pair<String, QString>>& choices, int32_t& current) const;

  // OrvTableWidget
  void GetSubscriptionPath(String& out) const override;
  void FormatObjectId(String& out, int32_t id) const override;
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnId; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] bool AcceptsTypeCode(uint32_t typeCode, const String& sourcePath) override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  void InsertOrReorderItems(int32_t row, const String& sourcePath, const Hashtable<int32_t, MessageRef>& items,
                            bool reorder, bool deep) override;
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
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetViewPrivilege(int32_t& index) const override;
  [[nodiscard]] int32_t GetEditPrivilege() const override { return -1; }
  [[nodiscard]] int32_t GetRecallPrivilege() const override { return kRecallCuesPrivilege; }
  [[nodiscard]] bool CanRecallSelection(const OrvTableSelection& selection) const override;
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  void ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text) override;
  void SetCellText(int32_t row, int32_t column, const QString& text) override;
  void CellContextClick(int32_t row, int32_t column, const QPoint& position) override;
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;
  [[nodiscard]] QWidget* CreateSelectDialog() override;
  [[nodiscard]] bool IsDoubleClickActionEnabled() const override { return true; }
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  void ObjectUpdated(int32_t id, const OrvDBObject* object) override;
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;

  /// The control-point side: capture replies and that gateway's connection.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values);
  void ValueGatewayConnectionChanged();

 Q_SIGNALS:
  void CueIDChanged(int32_t cueId);
  void ShowCue(int32_t cueId);

 public Q_SLOTS:
  /// One selected cue shows its entries; none or several show none.
  void CueIDsChanged(const msgkit::OrvTableSelection& selection);
  virtual void CaptureDiffsRequested();
  virtual void UpdateItemsRequested();
  bool DoubleClicked(int row, int column, int fromView) override;
  void DoSelectOperation() override;
  void SelectedEntriesChanged(const msgkit::OrvTableSelection& selection);
  void SubcueReferencesMenuResult(int value1, int value2, int cueId);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class ValueProxy : public IControlPointValueSubscriber {
   public:
    ValueProxy(IControlPointValueUpdateGateway* gateway, SubcueEntryTableWidget* table)
        : IControlPointValueSubscriber(gateway), table_(table) {}
    void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                             const ControlPointValueSetRef& values) override {
      table_->KeyedValuesReceived(key, addresses, values);
    }
    void GatewayConnectionChanged() override { table_->ValueGatewayConnectionChanged(); }

   private:
    SubcueEntryTableWidget* table_;
  };

  [[nodiscard]] const OrvSubcueHeader* SubcueOfEntry(const OrvDBObject* entry) const;
  [[nodiscard]] bool SubcuePermits(int32_t subcueId, int32_t privilege) const;
  [[nodiscard]] IControlPointValueUpdateGateway* GetValueGateway() const;
  void UpdateBackground();
  void ClearSubcueHeaders();
  [[nodiscard]] int32_t FindFirstEntryOfType(const String& typeText) const;
  void HandleCaptureTree(const String& treeId, const MessageRef& tree);
  void FinishCapture();
  void EditSubcueHeader(int32_t row, int32_t column, const QString& text);

  int32_t cueId_ = -1;
  std::unordered_map<int32_t, std::unique_ptr<OrvSubcueHeader>> subcues_;
  QColor sharedColor_;
  QColor missingColor_;
  uint32_t captureCounter_ = 0;
  String captureTreeTag_;  // the node-tree request of the capture in progress; empty when none
  Hashtable<String, MixerParameterSubcueDataRef> pendingCaptures_;
  Hashtable<int32_t, MixerParameterSubcueDataRef> capturedData_;
  Hashtable<int32_t, int32_t> captureDiffEntries_;
  int32_t doubleClickDepth_ = 0;
  String reselectTypeText_;
  int32_t reselectEntryId_ = -1;
  std::unordered_map<int32_t, QColor> rowColors_;
  std::unordered_map<int32_t, String> entryNames_;  // entry id -> its node's name
  IControlPointValueUpdateGateway* valueGateway_;
  std::unique_ptr<ValueProxy> valueProxy_;
};

}  // namespace msgkit
