// CueListWindow.h — window type 'ovw:': one cue list's entries beside the subcue entries of the selected entry's cue.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "widgets/OrvMenuWidget.h"
#include "widgets/OrvTableWidget.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace msgkit {

class CueListEntryTableWidget;
class OrvChooserWidget;
class OrvSplitter;
class SubcueEditorWidget;
class SubcueEntryTableWidget;

/// The cue lists of "default/cuelists/*" with New, Rename, Duplicate, Delete and
/// Lock/Unlock; the selection is not bound to a control point. GUI thread only.
class CueListMenuWidget : public OrvMenuWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kCueListMenuOptions = 0xF1;
  CueListMenuWidget(IControlPointValueUpdateGateway* valueGateway, IAutomationUpdateGateway* automationGateway,
                    QWidget* parent);
  [[nodiscard]] std::unique_ptr<OrvDBObject> CreateObject() override;
  [[nodiscard]] int32_t GetEditPrivilege() const override { return 26; }
};

/// A packed time code (hours from bit 25, minutes 19-24, seconds 13-18, frames 8-12) as
/// frames at 30 per second, whatever its rate code.
[[nodiscard]] int64_t CueListTimeCodeFrames(int32_t packed);

/// Cue list chooser and time code in a top bar, the displayed list's entries beside the
/// subcue entries of the selected entry's cue, the subcue editor host below. "Stab Time
/// Code" makes the selected entries time-code triggered at the current time code; "CLW0"
/// ("cueListID", "cueEntryID") shows a list and selects an entry, also one that arrives
/// later. Owned by the application; GUI thread only.
class CueListWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  CueListWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~CueListWindow() override;

  /// The standard window's keys, splitters, the three parts' layouts, "listid" and "dtc" (only while on).
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing keys leave their part unchanged, except "dtc" (off) and "listid" (0).
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(950, 500); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  /// The displayed cue list and, with exactly one selected entry, its cue.
  void GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const override;
  /// Tracks to the first selected entry of the displayed list, warning when it is not the active one.
  void ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex, const QString& prefix) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  void SetShowTimeCode(bool show);
  [[nodiscard]] bool IsStabPending() const { return stabPending_; }

  [[nodiscard]] CueListMenuWidget* GetCueListMenu() const { return cueListMenu_; }
  [[nodiscard]] QPushButton* GetCueListsButton() const { return cueListsButton_; }
  [[nodiscard]] OrvChooserWidget* GetChooser() const { return chooser_; }
  [[nodiscard]] CueListEntryTableWidget* GetEntryTable() const { return entryTable_; }
  [[nodiscard]] SubcueEntryTableWidget* GetSubcueEntryTable() const { return subcueTable_; }
  [[nodiscard]] SubcueEditorWidget* GetEditorHost() const { return editorHost_; }
  [[nodiscard]] QMenu* GetCueEntriesMenu() const { return entriesMenu_; }
  [[nodiscard]] QMenu* GetSubcueEntriesMenu() const { return subcueEntriesMenu_; }
  [[nodiscard]] QAction* GetStabAction() const { return stabAction_; }
  [[nodiscard]] QCheckBox* GetShowTimeCodeBox() const { return showTimeCodeBox_; }
  [[nodiscard]] QLabel* GetTimeCodeLabel() const { return timeCodeLabel_; }

 public Q_SLOTS:
  void DisconnectFromServers() override;
  /// The standard window's, then the list shown before the connection went (or that a
  /// restored state named before it came) is shown again.
  void ConnectedToAutomation() override;
  void UpdateEditor();
  void ToggleShowTimeCode();
  void SelectedCueEntriesChanged(const msgkit::OrvTableSelection& entries);
  void StabTimeCode();
  void ShowCueLibraryWindow(int32_t cueId);
  void SelectCueList(int32_t cueListId);
  void CueListChooserChanged();
  void UpdateTimeCodeDisplay();
  void UpdateWindowStatus() override;
  void MessageReceivedFromHost(const msgkit::MessageRef& message) override;

 private:
  OrvSplitter* primarySplitter_ = nullptr;
  OrvSplitter* secondarySplitter_ = nullptr;
  CueListMenuWidget* cueListMenu_ = nullptr;
  QPushButton* cueListsButton_ = nullptr;
  OrvChooserWidget* chooser_ = nullptr;
  QMenu* entriesMenu_ = nullptr;
  CueListEntryTableWidget* entryTable_ = nullptr;
  QMenu* subcueEntriesMenu_ = nullptr;
  SubcueEntryTableWidget* subcueTable_ = nullptr;
  SubcueEditorWidget* editorHost_ = nullptr;
  QCheckBox* showTimeCodeBox_ = nullptr;
  QLabel* timeCodeLabel_ = nullptr;
  QAction* stabAction_ = nullptr;
  ControlPointValue timeCode_;
  bool stabPending_ = false;
  bool showingTimeCode_ = false;
  // The list to show: a lost connection empties the menu, which forgets its choice.
  int32_t wantedListId_ = -1;
};

}  // namespace msgkit
