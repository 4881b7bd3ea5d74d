// SysexSubcueEditor.h — the externals subcue editor: entry list, the selected entry's template controls and its byte preview.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "editors/OrvSubcueEditor.h"
#include "editors/SysexEntryItem.h"
#include "editors/OrvTactoraPopupButton.h"
#include "editors/script/IPythonTemplateEditor.h"
#include "editors/script/TemplateCallBracket.h"
#include "msgkit/message/Message.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#endif

#include <QPointer>
#include <QTextEdit>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QTreeWidgetItem;
class QVBoxLayout;

namespace msgkit {

class OrvNumericMenu;
class OrvSplitter;
class SysexSubcueData;

/// Appends a copy of `entry` to `data`; -1 (logged) when memory runs out.
[[nodiscard]] int32_t AppendEntryCopy(SysexSubcueData& data, const SysexEntry& entry);

/// The read-only byte preview below the template controls; the window's Edit menu copies
/// its selected text. Every other edit operation is refused (-1). GUI thread only.
class SysexTextEdit : public QTextEdit, public IClipboardTarget {
  Q_OBJECT
 public:
  explicit SysexTextEdit(QWidget* parent);

  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override { return -1; }
  [[nodiscard]] int32_t Duplicate() override { return -1; }
  [[nodiscard]] int32_t Delete(bool force) override;
  [[nodiscard]] int32_t Copy() override;
  [[nodiscard]] int32_t Paste() override { return -1; }
  [[nodiscard]] int32_t SelectAll() override;
  [[nodiscard]] int32_t Select() override { return -1; }
  [[nodiscard]] String GetItemTypeName(bool plural) const override;
};

/// The editor of externals subcues (type 1): one list row per entry, the controls of the
/// selected entry's script template below it, kept in step with the entry's stored values
/// and bytes, and a preview of the entry's help and bytes. It is the template editor the
/// sveditor module drives while its templates run. The first editor starts the script
/// engine and the last one stops it. GUI thread only; failures leave the entries as they
/// were and show the template error label in place of the controls.
class SysexSubcueEditor : public OrvSubcueEditor,
                          public IAutomationSubscriber,
                          public IControlPointValueSubscriber,
                          public IPythonTemplateEditor,
                          public ISysexEntryItemOwner {
  Q_OBJECT
 public:
  /// Null gateways stand for the process's default gateways.
  SysexSubcueEditor(bool allowDisabling, IAutomationUpdateGateway* automationGateway,
                    IControlPointValueUpdateGateway* valueGateway, QWidget* parent);
  ~SysexSubcueEditor() override;

  // Subcue editor.
  void FinishPendingEdit(bool commit) override;
  [[nodiscard]] int32_t SetSubcueData(const Message& data) override;
  [[nodiscard]] int32_t GetSubcueData(Message& out) override;
  [[nodiscard]] int32_t GetSubcueType() const override { return int32_t(kSubcueKindExternals); }
  [[nodiscard]] int32_t RestoreEditorState(const Message& state) override;
  [[nodiscard]] int32_t SaveEditorState(Message& out) const override;
  void SetReadOnly(bool readOnly) override;
  [[nodiscard]] int32_t HandleMimeData(const QMimeData* data, bool execute) override;
  [[nodiscard]] bool MatchesTypeCode(uint32_t typeCode) const override;

  // Edit menu.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t EnableItems() override;
  [[nodiscard]] int32_t DisableItems() override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // Both gateways' connection and policy changes.
  void GatewayConnectionChanged() override;
  void AccessPoliciesChanged() override;

  // Template editor (the sveditor module's operations).
  void AddWidget(const Message& args, TemplateCallResult& result) override;
  void RemoveWidget(const Message& args, TemplateCallResult& result) override;
  void SetLabel(const Message& args, TemplateCallResult& result) override;
  void SetValue(const Message& args, TemplateCallResult& result) override;
  void GetValue(const Message& args, TemplateCallResult& result) override;
  void SetEnabled(const Message& args, TemplateCallResult& result) override;
  void GetEnabled(const Message& args, TemplateCallResult& result) override;
  void SetVisible(const Message& args, TemplateCallResult& result) override;
  void GetVisible(const Message& args, TemplateCallResult& result) override;
  void ShowMessageBox(const Message& args, TemplateCallResult& result) override;
  void HasWidget(const Message& args, TemplateCallResult& result) override;
  void BeginTemplateCall(bool restricted) override;
  void EndTemplateCall(bool restricted) override;
  [[nodiscard]] bool IsRestricted() const override { return bracket_.IsRestricted(); }

  /// A row's entry changed: refresh it, select it, take the remembered settings of its
  /// template (`applyRememberedSettings`) and report the change (`emitChanged`).
  void EntryEdited(SysexEntryItem* item, bool applyRememberedSettings, bool emitChanged) override;

  /// The row when exactly one is selected, else null.
  [[nodiscard]] SysexEntryItem* GetSingleSelectedItem() const;
  /// Tells the template that `widget` (null: the whole GUI) changed, and remembers the choice.
  void NotifyGUIUpdated(QWidget* widget);
  /// How many visible selector buttons hold each control ID.
  [[nodiscard]] TactoraUsageCounts CountSelectedControlIDs() const;
  /// Writes the selected entry's controls into its GUI Message; 0 or -1 (entry keeps the
  /// values written before the failure).
  [[nodiscard]] int32_t StoreGUIIntoEntry();

  [[nodiscard]] QWidget* GetTemplateWidget() const { return templateWidget_; }
  [[nodiscard]] QLabel* GetErrorLabel() const { return errorLabel_; }
  [[nodiscard]] SysexTextEdit* GetPreview() const { return preview_; }
  [[nodiscard]] QPushButton* GetRecallButton() const { return recallButton_; }
  [[nodiscard]] QPushButton* GetAddButton() const { return addButton_; }
  [[nodiscard]] QPushButton* GetDeleteButton() const { return deleteButton_; }
  [[nodiscard]] QWidget* GetTemplateAreaContainer() const { return container_; }
  [[nodiscard]] OrvNumericMenu* GetFrameMenu() const { return frameMenu_; }
  [[nodiscard]] const String& GetLastCategory() const { return lastCategory_; }
  [[nodiscard]] const String& GetLastTemplate() const { return lastTemplate_; }
  [[nodiscard]] const String& GetBuiltTemplate() const { return builtTemplate_; }
  [[nodiscard]] uint32_t GetTemplateCallDepth() const { return bracket_.GetDepth(); }
  /// The rows of the list in order.
  [[nodiscard]] std::vector<SysexEntryItem*> GetRows() const;
  /// Runs the context menu's answer for `column` of the row at `position`.
  void ChooseMenuItem(int column, int position, int id) { ContextMenuItemChosen(column, position, id); }
  /// Opens the frame menu for the row at `position` as its context menu does.
  void OpenFrameMenu(int position);

 public Q_SLOTS:
  void EmitDataChanged() override;
  void AddNewItem() override;
  void DuplicateSelectedItems() override;
  void SelectionChanged() override;
  void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) override;
  void RemoveSelectedItems() override;
  void PythonWidgetChanged();
  void TestSelectedExternals();
  void ExternalDoubleClicked(QTreeWidgetItem* item, int column);
  void FrameMenuItemSelected(int number);
  void ContextMenuItemChosen(int column, int position, int id);
  void HandleSysexWarningMessages(int button, const msgkit::MessageRef& indexes, int unused, int position);
  void ShowMessageBoxItemChosen(int button, const msgkit::MessageRef& context, int unused, int position);
  void PreviewSelectionChanged();

 public:
  QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) override;

 private:
  void BuildLayout();
  void RebuildTemplateArea();
  void UpdateTemplateGUI();
  int32_t LoadEntryIntoGUI(const Message* gui, bool resetWait);
  int32_t ApplyRememberedSettings(bool resetWait);
  void ApplyTemplateDefaults(SysexEntry& entry, bool resetWait);
  int32_t SetEntries(const Message& data, bool replace);
  int32_t FillSubcueData(Message& out, bool selectedOnly);
  void AddOrDuplicateEntries(bool duplicate);
  void RefreshAllRows();
  void RememberTemplateChoice(SysexEntryItem* item);
  void UpdateButtons();
  void UpdatePreview();
  void RegenerateSelectedEntry();
  [[nodiscard]] SysexEntryItem* RowAt(int position) const;
  [[nodiscard]] int RowPosition(const SysexEntryItem* item) const;
  [[nodiscard]] IAutomationUpdateGateway* AutomationGateway() const;
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;

  // Template GUI helpers.
  [[nodiscard]] QWidget* FindPyWidget(const String& name) const;
  [[nodiscard]] QWidget* FindTemplateWidget(const Message& args, String* name, TemplateCallResult& result) const;
  [[nodiscard]] String MakeAutomaticName() const;
  [[nodiscard]] QWidget* CreateControl(const String& type, const Message& args, QWidget* parent, bool& unknownType);

  bool allowDisabling_;
  IAutomationUpdateGateway* automationGateway_;
  IControlPointValueUpdateGateway* valueGateway_;
  Hashtable<String, Message> rememberedSettings_;
  OrvSplitter* outerSplitter_ = nullptr;
  OrvSplitter* innerSplitter_ = nullptr;
  QPushButton* recallButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
  QPushButton* deleteButton_ = nullptr;
  bool removing_ = false;
  String lastCategory_;
  String lastTemplate_;
  String builtTemplate_;
  TemplateCallBracket bracket_;
  std::vector<SysexEntryItem*> selection_;
  QWidget* container_ = nullptr;
  QScrollArea* templateArea_ = nullptr;
  QVBoxLayout* containerLayout_ = nullptr;
  QWidget* templateWidget_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  SysexTextEdit* preview_ = nullptr;
  OrvNumericMenu* frameMenu_ = nullptr;
  int frameMenuPosition_ = -1;
  bool updatesHeld_ = false;
  // Control name → control, filled by lookups; emptied with the template widget.
  mutable std::unordered_map<std::string, QPointer<QWidget>> controlsByName_;
};

}  // namespace msgkit
