// CaptureWindow.h — window type 'ovwE': turns the mixer's current values into a new cue or into subcues of a cue.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/Config.h"
#include "controlpoints/IWildcardLookup.h"
#include "controlpoints/StandardWildcardLookup.h"
#include "db/MixerParameterSubcueData.h"
#include "db/OrvCue.h"
#include "db/OrvCueList.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/Queue.h"
#endif
#include "widgets/OrvTableWidget.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QPointer>
#include <QSize>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace msgkit {

class CaptureGraphWidget;
class CaptureSelectionWatcher;
class ChannelSelector;
class OrvListItem;
class OrvListWidget;
class ChannelSetsTableWidget;
class OrvComboBox;
class OrvLineEdit;
class OrvSplitter;
class OrvTableWidget;
class IndexedBlockAddressSet;
class OrvSubcueTypeData;
class ParameterSetContentsEditor;
class ParameterSetItem;
class ParameterSetsTableWidget;
class SubcueCategory;
class SubcueCategoryLayout;
class SubcueTypeHeadersTableWidget;
class SubcueTypeItem;

/// Host messages held until the tables' first download is complete; older ones are
/// dropped (and logged) beyond this.
constexpr uint32_t kMaxHeldCaptureHostMessages = 64;

/// System Config: the frame configuration that the window's type boxes depend on.
inline constexpr ControlPointAddress kCaptureConfigAddress(-115, -95);

/// The capture window: the target cue (new or existing) with its name and comment, the
/// capture action and rules with their preview, the subcue types by category, and the
/// project's subcue-type, control-point-set and index-set tables in further tabs. It
/// follows the cue server's cues, cue lists and subcue types through node updates and
/// changes them only by server commands. Owned by the application; GUI thread only.
class CaptureWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  CaptureWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~CaptureWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(720, 800); }
  void GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const override;
  /// The standard window's keys, then the window's own settings; -1 when one cannot be added.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing or unreadable settings take their defaults; -1 only when the standard window's part fails.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;

  // IAutomationSubscriber
  void NodeUpdatesBegin() override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void PingReplyReceived(const String& tag) override;
  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override;
  // IControlPointValueSubscriber: the frame configuration decides which type boxes are usable.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Answers of the player's current cue and cue list; others go to the standard window.
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// Escape on the Capture tab hides the window while no list is dropped down.
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  /// The key of the outstanding current-cue request ("ccri_<n>\n"), empty when none.
  [[nodiscard]] const String& GetPendingCurrentCueKey() const { return pendingCurrentCueKey_; }

  /// The cue that captures go to; -1 for a new cue.
  [[nodiscard]] int32_t GetCurrentCueId() const { return currentCueId_; }
  [[nodiscard]] int32_t GetAwaitedCueId() const { return awaitedCueId_; }
  /// Switches to `id`; an unknown id is awaited (with `waitWhenAbsent`) or means the new cue.
  void SetCurrentCue(int32_t id, bool waitWhenAbsent, bool forceRefresh);
  void SetCueSortMethod(int32_t method);
  [[nodiscard]] int32_t GetCueSortMethod() const { return cueSortMethod_; }
  /// The cue as the server last sent it; null when unknown.
  [[nodiscard]] const OrvCue* FindCue(int32_t id) const {
    const auto it = cues_.find(id);
    return it != cues_.end() ? it->second.get() : nullptr;
  }
  /// Cue ids in chooser order (after the new-cue entry).
  [[nodiscard]] std::vector<int32_t> GetSortedCueIds() const;
  [[nodiscard]] const std::map<QString, SubcueCategory*>& GetCategories() const { return categories_; }
  [[nodiscard]] SubcueTypeItem* FindSubcueTypeItem(int32_t typeId) const;
  [[nodiscard]] bool AreTablesDownloaded() const { return tablesDownloaded_; }
  [[nodiscard]] uint32_t GetNumHeldHostMessages() const { return heldHostMessages_.GetNumItems(); }
  [[nodiscard]] bool IsComboPopupOpen() const;
  /// True for an object of a watched combo box's list (open, or closing on the key at hand).
  [[nodiscard]] bool IsInComboList(const QObject* object) const;
  /// True while a capture runs (the cue chooser, the fields and the rules are locked).
  [[nodiscard]] bool IsCapturing() const { return captureState_ < kCaptureStateIdle; }
  /// 0 retrieving the cue's subcues, 1 capturing the mixer's values, 2 idle.
  [[nodiscard]] int32_t GetCaptureState() const { return captureState_; }
  [[nodiscard]] uint32_t GetCaptureGeneration() const { return captureGeneration_; }
  /// Keys of the run's outstanding mixer requests, in request order.
  [[nodiscard]] std::vector<String> GetPendingCaptureKeys() const;
  /// The addresses asked for under a pending key; null when the key is not pending.
  [[nodiscard]] ControlPointAddressSetRef GetPendingCaptureAddresses(const String& key) const;
  /// The progress bar on the capture progress page.
  [[nodiscard]] QProgressBar* GetProgressBar() const { return progressBar_; }
  [[nodiscard]] QPushButton* GetCancelButton() const { return cancelButton_; }
  /// The frame configuration last received, or null.
  [[nodiscard]] const ConfigRef& GetConfig() const { return config_; }
  /// A box can be checked once the configuration is known, its type is enabled, and one of its
  /// control-point sets is enabled and resolves in the configuration.
  [[nodiscard]] bool IsTypeBoxUsable(const SubcueTypeItem& box) const;
  /// The subcue type whose control-point sets the Subcue Types tab shows; -1 for none.
  [[nodiscard]] int32_t GetFocusedSubcueType() const { return focusedTypeId_; }
  void SetFocusedSubcueType(int32_t id);
  /// The check-list row of a control-point set, or null.
  [[nodiscard]] ParameterSetItem* FindParameterSetItem(int32_t id) const {
    const auto it = setItems_.find(id);
    return it != setItems_.end() ? it->second : nullptr;
  }
  [[nodiscard]] QListWidget* GetParameterSetList() const { return parameterSetList_; }
  [[nodiscard]] ParameterSetContentsEditor* GetParameterSetEditor() const { return parameterSetEditor_; }
  /// The selector row of a select key, or null.
  [[nodiscard]] ChannelSelector* FindChannelSelector(const ControlPointAddress& key) const;
  [[nodiscard]] OrvListWidget* GetChannelSelectorList() const { return channelSelectorList_; }
  [[nodiscard]] CaptureSelectionWatcher* GetSelectionWatcher() const { return selectionWatcher_; }
  /// Watches the select groups that the visible types' enabled sets use and that have a selector.
  void UpdateSelectLights();
  /// The frame configuration's own mappings (no selection, no index sets).
  [[nodiscard]] const IWildcardLookup& GetConfigurationLookup() const { return configRemapper_; }
  /// What a capture resolves wildcards through: the configuration narrowed by the current
  /// type's index-set choices and, with "Use Channel Selects", the console's selects.
  [[nodiscard]] const StandardWildcardLookup& GetCaptureLookup() const { return captureLookup_; }
  /// The subcue type whose choices the capture lookup reads (-1: none).
  void SetCurrentCaptureType(int32_t typeId) { currentCaptureTypeId_ = typeId; }
  /// Every selector but `except` chooses `id` (-1: its manual indices) when it can.
  void ChooseIndexSetEverywhere(const ChannelSelector* except, int32_t id);
  /// Every selector but `except` chooses its first set whose first word, lower-cased, is `word`.
  void ChooseIndexSetByNameEverywhere(const ChannelSelector* except, const QString& word);
  [[nodiscard]] int32_t GetSelectedCueListId() const { return selectedCueListId_; }
  [[nodiscard]] std::vector<int32_t> GetSortedCueListIds() const;

  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  [[nodiscard]] QMenu* GetCueSortMenu() const { return cueSortMenu_; }
  [[nodiscard]] QTabWidget* GetTabWidget() const { return tabs_; }
  [[nodiscard]] OrvComboBox* GetCueChooser() const { return cueChooser_; }
  [[nodiscard]] OrvLineEdit* GetNameField() const { return nameField_; }
  [[nodiscard]] OrvLineEdit* GetCommentField() const { return commentField_; }
  [[nodiscard]] OrvComboBox* GetActionList() const { return actionList_; }
  [[nodiscard]] OrvComboBox* GetControlPointRuleList() const { return controlPointRuleList_; }
  [[nodiscard]] OrvComboBox* GetValueRuleList() const { return valueRuleList_; }
  [[nodiscard]] OrvComboBox* GetCueListChooser() const { return cueListChooser_; }
  [[nodiscard]] CaptureGraphWidget* GetGraph() const { return graph_; }
  [[nodiscard]] QToolButton* GetReplaceModeButton() const { return replaceButton_; }
  [[nodiscard]] QToolButton* GetAmendModeButton() const { return amendButton_; }
  [[nodiscard]] QCheckBox* GetPersistentSelectBox() const { return persistentBox_; }
  [[nodiscard]] QPushButton* GetCaptureButton() const { return captureButton_; }
  [[nodiscard]] QCheckBox* GetAutoHideBox() const { return autoHideBox_; }
  [[nodiscard]] QCheckBox* GetAddToCueListBox() const { return addToCueListBox_; }
  [[nodiscard]] QToolButton* GetShareSubcuesButton() const { return reuseButton_; }
  [[nodiscard]] QSpinBox* GetPlayerSpinBox() const { return playerSpinBox_; }
  [[nodiscard]] QPushButton* GetRecallButton() const { return recallButton_; }
  [[nodiscard]] QPushButton* GetDetailsButton() const { return detailsButton_; }
  [[nodiscard]] QToolButton* GetGlobalSelectButton() const { return globalSelectButton_; }
  [[nodiscard]] QToolButton* GetUseChannelSelectsButton() const { return autoSelectButton_; }
  [[nodiscard]] QWidget* GetTableButtonRow(int32_t tab) const;
  [[nodiscard]] QStackedWidget* GetPageStack() const { return pageStack_; }
  [[nodiscard]] SubcueTypeHeadersTableWidget* GetSubcueTypesTable() const { return subcueTypesTable_; }
  [[nodiscard]] ParameterSetsTableWidget* GetParameterSetsTable() const { return parameterSetsTable_; }
  [[nodiscard]] ChannelSetsTableWidget* GetIndexSetsTable() const { return indexSetsTable_; }
  /// The capture page's columns of subcue types, one per category.
  [[nodiscard]] QScrollArea* GetCategoryScrollArea() const { return categoryScrollArea_; }

 protected:
  void showEvent(QShowEvent* event) override;

 public Q_SLOTS:
  /// Starts a run on the current cue, cancelling one in progress; -1 when nothing can be captured.
  int32_t Capture();
  void CancelCapture();
  /// Ends the run (state idle); with `cancel` its outstanding mixer requests are withdrawn.
  void ClearPendingCaptureRequests(bool cancel);
  void SelectedCueChanged(int index);
  void CueNameChanged(const QString& text);
  void CueCommentChanged(const QString& text);
  void SortCuesMethodChanged();
  void RecallCue();
  void ShowCue();
  void SelectedCueListChanged();
  void ReplaceModeClicked();
  void AmendModeClicked();
  void GlobalSelectToggle();
  void SetAllSubcueTypesSelected(bool checked, bool includeHidden = false, bool underline = false);
  void SubcueTypeToggled(int state);
  void ToggleShowCategory();
  void UpdateScrollAreaMinimumHeight();
  void AutoSelectButtonToggled();
  void CaptureIsolateButtonToggled();
  void ReuseExistingSubcuesButtonToggled();
  void UpdateWindowStatus() override;
  void SelectedSubcueTypeHeadersChanged(const msgkit::OrvTableSelection& selection);
  void SubcueTypeDataChanged();
  void ParameterSetCheckboxChanged(QListWidgetItem* row);
  void ParameterSetCheckboxActivated(QListWidgetItem* row);
  void SelectedParameterSetsChanged(const msgkit::OrvTableSelection& selection);
  void ParameterSetsChanged();
  void UserChangedPsetContents(const msgkit::Queue<msgkit::IndexedBlockAddressSet>& patterns);
  void ChannelSelectorContextMenuRequested(const msgkit::OrvListItem& item, const QModelIndex& index);
  void ConnectedToAutomation() override;
  void MessageReceivedFromAutomation(const msgkit::MessageRef& message) override;
  void MessageReceivedFromHost(const msgkit::MessageRef& message) override;

 private:
  /// The configuration's own mappings, answered while the configuration changes under it.
  class ConfigRemapper : public IWildcardLookup {
   public:
    explicit ConfigRemapper(const CaptureWindow* window) : window_(window) {}
    [[nodiscard]] Ref<IndexRangeSet> GetSingleMapping(const ControlPointAddress& address) const override;
    [[nodiscard]] Ref<DoubleMapping> GetDoubleMappings(const ControlPointAddress& address) const override;

   private:
    const CaptureWindow* window_;
  };
  /// The window's answers to a wildcard lookup during a capture.
  class CaptureLookup : public StandardWildcardLookup {
   public:
    explicit CaptureLookup(const CaptureWindow* window) : window_(window) {}
    [[nodiscard]] ConfigRef GetConfig() const override { return window_->config_; }
    [[nodiscard]] int32_t GetSelectionMode() const override;
    [[nodiscard]] Ref<IndexRangeSet> GetSelectedIndices(const ControlPointAddress& category) const override;
    [[nodiscard]] const IndexSetAssignmentTable* GetIndexSetAssignments() const override;
    [[nodiscard]] int32_t GetIndexSet(int32_t id, IndexRangeSet& indices, IndexRangeSet& allowed) const override;

   private:
    const CaptureWindow* window_;
    mutable IndexSetAssignmentTable assignments_;  // rebuilt for each question
  };
  // Capture states below idle mean a capture runs.
  static constexpr int32_t kCaptureStateRetrieving = 0;
  static constexpr int32_t kCaptureStateCapturing = 1;
  static constexpr int32_t kCaptureStateIdle = 2;

  /// One subcue type (or one existing subcue of it) of a run.
  struct CaptureRequestRecord {
    ControlPointAddressSetRef addresses;
    AutoSelectState::SelectionTable selections;  // the channel selects in force, stored with the subcue
    MixerParameterSubcueDataRef data;            // the existing subcue after the rules, or empty
    String typeText;
    uint32_t weight = 0;
    MessageRef command;  // 'CueL' or 'CueT', once the mixer's answer has been turned into one
  };

  // The capture run.
  [[nodiscard]] int32_t StartCapture();
  [[nodiscard]] int32_t ComputeCaptureSets();
  [[nodiscard]] int32_t AddPendingCaptureRequest(CaptureRequestRecord record);
  [[nodiscard]] int32_t SendCaptureRequests();
  void HandleRetrievalReply(const MessageRef& reply);
  void CaptureAnswerReceived(CaptureRequestRecord& record, const ControlPointAddressSetRef& addresses,
                             const ControlPointValueSetRef& values);
  void BuildCaptureCommand(CaptureRequestRecord& record, const IControlPointAddressSet& addresses,
                           const IControlPointValueSet& values);
  void CommitCapture();
  void SetCaptureState(int32_t state);
  [[nodiscard]] CaptureRequestRecord* FindPendingCapture(const String& key);

  void UpdateTableButtons(OrvTableWidget* table, QWidget* row);
  // Setups from other windows and the console.
  void ApplyCaptureSetup(const Message& setup);
  void ApplyConsoleCaptureStates(const Message& setup);
  void ApplyConsoleTypeSelection(const Message& setup);
  void ChooseCueList(int32_t id);
  void RequestPlayerCue();
  void RequestPlayerCueList();
  void ResendDeferredCueRequest();
  // Control-point sets.
  [[nodiscard]] int32_t ControlPointSetNodeChanged(int32_t id, const MessageRef& message);
  void ReevaluateParameterSetItems();
  void ShowSubcueTypeData(const OrvSubcueTypeData& data);
  void FillSubcueTypeData(OrvSubcueTypeData& data) const;
  [[nodiscard]] bool IsFocusedTypeEditable() const;
  /// The second pane of `splitter` gets 1/`share` of its room when it has none.
  static void GiveHiddenPaneRoom(QSplitter* splitter, int share);
  // Channel selectors.
  [[nodiscard]] int32_t IndexSetNodeChanged(int32_t id, const MessageRef& message);
  [[nodiscard]] ChannelSelector* FindSelectorHolding(int32_t indexSetId) const;
  void UpdateChannelSelectorVisibility();
  void ShowSubcueTypeSelections(const OrvSubcueTypeData& data);
  void FillSubcueTypeSelections(OrvSubcueTypeData& data) const;
  void BuildMenus();
  QWidget* BuildCapturePage();
  QWidget* BuildSubcueTypesPage();
  QWidget* BuildControlPointSetsPage();
  QWidget* BuildIndexSetsPage();
  void Subscribe();
  void ClearProjectTables();

  // Cues and cue lists.
  void CueNodeChanged(int32_t id, const MessageRef& message, bool refresh);
  [[nodiscard]] int32_t CueListNodeChanged(int32_t id, const MessageRef& message);
  void SetSelectedCueList(int32_t id);
  [[nodiscard]] int32_t CompareCues(const OrvCue& a, const OrvCue& b) const;
  [[nodiscard]] int32_t CueChooserPosition(int32_t id) const;
  void RebuildCueChooser();
  void UpdatePlayerSpinBox();
  // At the end of a batch of node updates: the chooser and fields catch up with the cues.
  void FinishCueBatch();
  void UpdateCueNameAndComment();
  void ResetCueEditsModified();
  void ProposeNewCueName();
  [[nodiscard]] bool CueNameExists(const QString& name) const;
  void ApplyCueNameAndComment(int32_t id);
  void RequestCueSubcueTypes();
  void HandleCueSubcueTypes(const Message& reply);
  void ResetTypeChecksForCue();

  // Subcue types and categories.
  void SubcueTypeHeaderChanged(int32_t id, const MessageRef& message);
  void SubcueTypeDataNodeChanged(int32_t id, const MessageRef& message);
  SubcueTypeItem* AddOrRemoveSubcueType(int32_t id, const QString* category, float sortKey, int32_t flags, bool add,
                                        const QString& text);
  int32_t RemoveSubcueCategory(const QString& name);
  void ScheduleScrollAreaHeightUpdate();
  // A window that sized itself (no saved size, not resized since) widens until every
  // category column of the capture page shows, as far as the screen allows.
  void WidenToShowEveryCategory();
  [[nodiscard]] bool AnyCategoryHasCheckedType() const;
  void SetUnderlineAll(bool underline);
  void UpdatePresetButton(QToolButton* button, int32_t controlPointRule, int32_t valueRule, const QColor& colour);

  QMenu* displayMenu_;
  QMenu* cueSortMenu_;
  std::map<QAction*, SubcueCategory*> showActions_;
  std::set<QString> hiddenCategories_;

  int32_t currentCueId_ = -1;
  std::map<int32_t, std::unique_ptr<OrvCue>> cues_;
  std::vector<int32_t> cueOrder_;  // cue ids in the sort method's order
  bool cueChooserStale_ = false;   // cues changed in a batch: the chooser is rebuilt at its end
  bool cueFieldsStale_ = false;
  int32_t selectedCueListId_ = -1;
  int32_t pendingCueListId_ = -1;
  std::map<int32_t, std::unique_ptr<OrvCueList>> cueLists_;
  std::vector<int32_t> cueListOrder_;
  std::set<int32_t> defaultCheckedTypes_;

  OrvComboBox* cueChooser_ = nullptr;
  OrvLineEdit* nameField_ = nullptr;
  OrvLineEdit* commentField_ = nullptr;
  QPushButton* recallButton_ = nullptr;
  QLabel* commentLabel_ = nullptr;
  QWidget* rulesFrame_ = nullptr;
  QWidget* subcueTypesButtons_ = nullptr;
  QWidget* parameterSetsButtons_ = nullptr;
  QWidget* indexSetsButtons_ = nullptr;
  ConfigRef config_;
  std::map<int32_t, ParameterSetItem*> setItems_;  // rows of parameterSetList_, which owns them
  int32_t focusedTypeId_ = -1;
  bool focusedTypeEditable_ = false;
  ConfigRemapper configRemapper_{this};
  CaptureLookup captureLookup_{this};
  int32_t currentCaptureTypeId_ = -1;
  uint32_t currentCueRequestCount_ = 0;
  String pendingCurrentCueKey_;
  ControlPointAddressSetRef deferredCurrentCueRequest_;
  int32_t captureState_ = kCaptureStateIdle;
  uint32_t captureGeneration_ = 0;
  MessageRef retrievalReply_;
  String runName_;
  String runComment_;
  std::vector<std::pair<String, CaptureRequestRecord>> pendingCaptures_;  // in request order
  QPushButton* detailsButton_ = nullptr;
  QToolButton* autoSelectButton_ = nullptr;
  QToolButton* isolateButton_ = nullptr;
  QToolButton* reuseButton_ = nullptr;
  QToolButton* globalSelectButton_ = nullptr;
  QToolButton* replaceButton_ = nullptr;
  QToolButton* amendButton_ = nullptr;
  QString newCueName_;
  QString newCueComment_;
  QString proposedCueName_;
  QCheckBox* addToCueListBox_ = nullptr;
  OrvComboBox* cueListChooser_ = nullptr;
  QSpinBox* playerSpinBox_ = nullptr;
  QPushButton* captureButton_ = nullptr;
  QStackedWidget* pageStack_ = nullptr;
  QLabel* stateLabel_ = nullptr;
  OrvComboBox* actionList_ = nullptr;
  QCheckBox* autoHideBox_ = nullptr;
  QCheckBox* persistentBox_ = nullptr;
  OrvComboBox* controlPointRuleList_ = nullptr;
  OrvComboBox* valueRuleList_ = nullptr;
  CaptureGraphWidget* graph_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  QTabWidget* tabs_ = nullptr;
  SubcueTypeHeadersTableWidget* subcueTypesTable_ = nullptr;
  QListWidget* parameterSetList_ = nullptr;
  OrvListWidget* channelSelectorList_ = nullptr;
  std::map<ControlPointAddress, std::unique_ptr<ChannelSelector>> selectors_;  // each owns its row
  bool setsChanged_ = false;
  bool selectLightsStale_ = false;
  CaptureSelectionWatcher* selectionWatcher_ = nullptr;
  bool typesChanged_ = false;
  bool categoriesChanged_ = false;
  std::map<QString, SubcueCategory*> categories_;
  QWidget* categoryContainer_ = nullptr;
  QScrollArea* categoryScrollArea_ = nullptr;
  bool scrollAreaUpdatePending_ = false;
  bool sizedByState_ = false;  // a restored state gave the window its size
  bool restoredOnce_ = false;
  int selfSizedWidth_ = -1;    // the width the window last gave itself; -1 before the first show
  SubcueCategoryLayout* categoryLayout_ = nullptr;
  ParameterSetsTableWidget* parameterSetsTable_ = nullptr;
  OrvSplitter* typesVerticalSplitter_ = nullptr;
  OrvSplitter* typesHorizontalSplitter_ = nullptr;
  OrvSplitter* setsSplitter_ = nullptr;
  ParameterSetContentsEditor* parameterSetEditor_ = nullptr;
  ChannelSetsTableWidget* indexSetsTable_ = nullptr;

  int32_t selectArrivingCount_ = 0;
  int32_t awaitedCueId_ = -1;
  std::vector<QPointer<OrvComboBox>> comboBoxes_;
  int32_t updateNesting_ = 0;
  bool tablesDownloaded_ = false;
  Queue<MessageRef> heldHostMessages_;
  int32_t cueSortMethod_ = -1;
  int32_t playerIndex_ = 0;
};

}  // namespace msgkit
