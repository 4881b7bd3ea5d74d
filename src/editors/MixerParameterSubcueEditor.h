// MixerParameterSubcueEditor.h — the mixer-settings subcue editor: entry rows, recapture, drops, index adjust and batch edits.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "db/MixerParameterSubcueData.h"
#include "editors/AddressSetItem.h"
#include "editors/OrvSubcueEditor.h"
#include "widgets/FilterCPsDialog.h"
#include "msgkit/util/String.h"
#endif

#include <QPointer>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;

namespace msgkit {

class FilterCPsDialog;
class OrvComboBox;
class OrvLineEdit;
class OrvTemplateNumericRange;

/// Display modes of the rows: one per entry, per block of an entry, per address.
constexpr int32_t kMixerDisplayCompact = 0;
constexpr int32_t kMixerDisplaySemicompact = 1;
constexpr int32_t kMixerDisplayExpanded = 2;
/// Above this many addresses Expanded is shown semicompact (or asked about).
constexpr uint32_t kMixerExpandedAddressLimit = 1000;

/// Tells a batch edit which entries (by list position) are selected.
class IBatchModifyMaster : public IMixerParameterEntrySelector {
 public:
  ~IBatchModifyMaster() override = default;
  [[nodiscard]] bool IsEntrySelected(uint32_t position) const override = 0;
};

/// The editor of mixer-settings subcues (type 0). The rows are the working state; a data
/// object is rebuilt from them whenever data must be produced. It recaptures values from
/// the mixer (one keyed request at a time), takes dropped entries and control points,
/// shifts the indices of selected rows, merges duplicates and runs the Edit menu's batch
/// modification. The System Config value gives the wildcard lookup. GUI thread only.
class MixerParameterSubcueEditor : public OrvSubcueEditor, public IControlPointValueSubscriber, public IBatchModifyMaster {
  Q_OBJECT
 public:
  /// A null gateway stands for the process's default one.
  MixerParameterSubcueEditor(IControlPointValueUpdateGateway* valueGateway, QWidget* parent);
  ~MixerParameterSubcueEditor() override;

  // Subcue editor.
  [[nodiscard]] int32_t SetSubcueData(const Message& data) override;
  [[nodiscard]] int32_t GetSubcueData(Message& out) override;
  [[nodiscard]] int32_t GetSubcueType() const override { return int32_t(kSubcueKindMixerSettings); }
  [[nodiscard]] int32_t RestoreEditorState(const Message& state) override;
  [[nodiscard]] int32_t SaveEditorState(Message& out) const override;
  void NewSubcueCreated() override;
  void SetReadOnly(bool readOnly) override;
  void SetSMPTEDisplayFormat(uint32_t format) override;
  [[nodiscard]] int32_t HandleMimeData(const QMimeData* data, bool execute) override;
  [[nodiscard]] bool MatchesTypeCode(uint32_t typeCode) const override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // Edit menu.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t FilterCPsItems() override;

  // Values.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;

  [[nodiscard]] bool IsEntrySelected(uint32_t position) const override;

  /// The rows of the list in order.
  [[nodiscard]] std::vector<AddressSetItem*> GetRows() const;
  /// A data object of `rows` (see the .cpp); null on failure.
  [[nodiscard]] MixerParameterSubcueDataRef DataFromRows(const std::vector<AddressSetItem*>& rows, bool adjust,
                                                         bool merge);
  [[nodiscard]] MixerParameterSubcueDataRef DataFromAllRows(bool adjust) { return DataFromRows(GetRows(), adjust, MergesByDisplayMode()); }
  [[nodiscard]] const String& GetPendingKey() const { return pendingKey_; }
  [[nodiscard]] int32_t GetDisplayModeInEffect() const { return displayModeInEffect_; }
  [[nodiscard]] const ConfigRef& GetConfiguration() const { return configuration_; }
  [[nodiscard]] QPushButton* GetRecaptureAllButton() const { return recaptureAll_; }
  [[nodiscard]] QPushButton* GetRecaptureSelectedButton() const { return recaptureSelected_; }
  [[nodiscard]] QPushButton* GetAddButton() const { return add_; }
  [[nodiscard]] QPushButton* GetResolveButton() const { return resolve_; }
  [[nodiscard]] QPushButton* GetDeleteButton() const { return delete_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancel_; }
  [[nodiscard]] QPushButton* GetAdjustButton() const { return adjustButton_; }
  [[nodiscard]] OrvComboBox* GetDisplayModeCombo() const { return displayMode_; }
  [[nodiscard]] OrvComboBox* GetComponentCombo() const { return component_; }
  [[nodiscard]] OrvLineEdit* GetChannelSelectsEdit() const { return channelSelects_; }
  [[nodiscard]] OrvTemplateNumericRange* GetAdjustRange() const { return adjustRange_; }
  [[nodiscard]] QWidget* GetAdjustRow() const { return adjustRow_; }
  [[nodiscard]] FilterCPsDialog* GetFilterDialog() const { return filterDialog_; }
  /// Runs the context menu's answer for `column` of the row at `position`.
  void ChooseMenuItem(int column, int position, int id) { ContextMenuItemChosen(column, position, id); }

 public Q_SLOTS:
  void EmitDataChanged() override;
  void AddNewItem() override;
  void DuplicateSelectedItems() override;
  void SelectionChanged() override { UpdateButtons(); }
  void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) override;
  void UpdateButtons();
  void RecaptureSelected();
  void RecaptureAll();
  void CancelRecapture();
  void UpdateAllAddressSets();
  void ResolveDuplicates();
  void DoBatchProcess();
  void DisplayModeChanged() { DisplayModeChangedWithLimit(kMixerExpandedAddressLimit); }
  void ChannelSelectsChanged();
  void ContextMenuItemChosen(int column, int position, int id);
  void DoFilterCPsOperation();
  void UserChangedDisplayMode();
  void OverrideDisplayModeWarning(int button);

 public:
  QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) override;

 protected:
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildLayout();
  [[nodiscard]] int32_t FillList(const MixerParameterSubcueData& data, bool clearFirst, bool setChannelSelects,
                                 uint32_t limit);
  void DisplayModeChangedWithLimit(uint32_t limit);
  void MarkDuplicates(bool redrawAll);
  void Recapture(bool all, char keyLetter, bool onlyWithoutValue);
  /// Merges captured values keyed for this subcue into the rows (or splits off decks).
  void ApplyCapturedValues(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values);
  [[nodiscard]] bool MergesByDisplayMode() const;
  [[nodiscard]] String KeyFor(char letter) const;
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;
  AddressSetItem* NewRow(const IndexedBlockAddressSet& addresses, const MixerParameterTarget& target);
  [[nodiscard]] AddressSetItem* RowAt(int position) const;

  IControlPointValueUpdateGateway* valueGateway_;
  QPushButton* recaptureAll_ = nullptr;
  QPushButton* recaptureSelected_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* resolve_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* cancel_ = nullptr;
  OrvComboBox* displayMode_ = nullptr;
  int32_t displayModeInEffect_ = kMixerDisplaySemicompact;
  OrvLineEdit* channelSelects_ = nullptr;
  QWidget* adjustRow_ = nullptr;
  OrvComboBox* component_ = nullptr;
  OrvTemplateNumericRange* adjustRange_ = nullptr;
  QPushButton* adjustButton_ = nullptr;
  String pendingKey_;
  ConfigRef configuration_;
  QPointer<FilterCPsDialog> filterDialog_;
};

}  // namespace msgkit
