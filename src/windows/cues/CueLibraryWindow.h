// CueLibraryWindow.h — window type 'ovw9': every cue of the project beside the selected cue's subcue entries and editor.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QSize>

#include <cstdint>

class QMenu;

namespace msgkit {

class CueLibraryTableWidget;
class OrvSplitter;
class SubcueEditorWidget;
class SubcueEntryTableWidget;

/// The cue table and the subcue entries of its selected cue side by side, the subcue
/// editor host below them. "ClW0" ("cueID") selects a cue, also one that arrives later.
/// Owned by the application; GUI thread only.
class CueLibraryWindow : public OrvStandardWindow {
  Q_OBJECT
 public:
  CueLibraryWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~CueLibraryWindow() override;

  /// The standard window's keys, then both splitters and the three parts' layouts; -1 on any failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing keys leave their part unchanged; -1 only when the standard window's part fails.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(950, 500); }
  bool HandleApplicationEvent(QObject* watched, QEvent* event) override;
  /// The single selected cue; nothing changes unless exactly one cue is selected.
  void GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const override;

  [[nodiscard]] CueLibraryTableWidget* GetCueTable() const { return cueTable_; }
  [[nodiscard]] SubcueEntryTableWidget* GetSubcueEntryTable() const { return entryTable_; }
  [[nodiscard]] SubcueEditorWidget* GetEditorHost() const { return editorHost_; }
  [[nodiscard]] QMenu* GetCuesMenu() const { return cuesMenu_; }
  [[nodiscard]] QMenu* GetSubcueEntriesMenu() const { return entriesMenu_; }

 public Q_SLOTS:
  void MessageReceivedFromHost(const msgkit::MessageRef& message) override;
  void UpdateEditor();
  void SelectCue(int32_t cueId);
  void ShowCueListWindow(int32_t cueListId, int32_t cueEntryId);
  void UpdateWindowStatus() override;

 private:
  OrvSplitter* primarySplitter_ = nullptr;
  OrvSplitter* secondarySplitter_ = nullptr;
  QMenu* cuesMenu_ = nullptr;
  CueLibraryTableWidget* cueTable_ = nullptr;
  QMenu* entriesMenu_ = nullptr;
  SubcueEntryTableWidget* entryTable_ = nullptr;
  SubcueEditorWidget* editorHost_ = nullptr;
};

}  // namespace msgkit
