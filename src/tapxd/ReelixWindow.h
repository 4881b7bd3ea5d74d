// ReelixWindow.h — the Reelix window ('ovwK'): the playback units view, its Display menu and the virtual-drive save and browse queues.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/Queue.h"
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <QPointer>
#include <QStringList>

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

class OrvFileDialog;
class PageGroupView;
class ReelixView;

/// Window type 'ovwK': the units view above a page-group selector (shown by region bit
/// 13). Its "&Display" menu sets the visible regions, bar height (25 % to 600 %),
/// time-code format and meter peak hold, all kept in the window state. Virtual drives
/// the mixer daemon sends ("ovr7") queue for a file name one at a time, a failed save
/// asking again; virtual-drive files open in browsers. Owned by the application; GUI
/// thread only.
class ReelixWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  static constexpr float kMinTrackDisplayHeight = 25.0f;
  static constexpr float kMaxTrackDisplayHeight = 600.0f;
  static constexpr float kTrackDisplayStep = 1.1f;
  /// The longest peak hold the prompt accepts, and what an unreadable entry gives.
  static constexpr int64_t kMaxPeakHoldMicros = 604'800'000;

  ReelixWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~ReelixWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(0, 650); }
  void InitializeWindow() override;
  /// The standard state, "rlw_pg", "rlw_tdh", then the units view's keys; 0 or -1.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  /// Pages the units.
  void SetPrimaryPageIndex(int32_t index) override;
  /// Pages the decks of the first unit.
  void SetSecondaryPageIndex(int32_t index) override;

  /// Clamped to 25..600; the view gets it rounded. Nothing when unchanged.
  void SetTrackDisplayHeight(float percent);
  /// Opens the subcue library window on `subcueId` (a negative id opens nothing).
  void ShowSubcueInLibrary(int16_t subcueId);

  [[nodiscard]] ReelixView* GetView() const { return view_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  [[nodiscard]] QMenu* GetTimeCodeMenu() const { return timeCodeMenu_; }
  [[nodiscard]] float GetTrackDisplayHeight() const { return trackDisplayHeight_; }
  [[nodiscard]] QAction* GetShorterAction() const { return shorterAction_; }
  [[nodiscard]] QAction* GetTallerAction() const { return tallerAction_; }
  [[nodiscard]] QAction* GetDefaultHeightAction() const { return defaultAction_; }
  [[nodiscard]] QAction* GetBrowseAction() const { return browseAction_; }
  /// The checkable item of a visible-regions bit, or null.
  [[nodiscard]] QAction* GetRegionAction(uint32_t bit) const;
  [[nodiscard]] uint32_t GetNumPendingVirtualDrives() const { return pendingDrives_.GetNumItems(); }
  [[nodiscard]] OrvFileDialog* GetSaveRequester() const;
  [[nodiscard]] OrvFileDialog* GetBrowseRequester() const;

 public Q_SLOTS:
  void MessageReceivedFromMixer(const msgkit::MessageRef& message) override;
  /// One browser per readable file; the unreadable ones share one message box.
  void BrowseQuilDiskFiles(const QStringList& files);
  /// The same, after the current event.
  void BrowseQuilDiskFilesAsync(const QStringList& files);
  void BrowseQuilDiskFilesAsyncSlot();
  void ShowBrowseQuilDiskFileDialog();
  void ToggleVisibleRegion();
  void UpdateDisplayMenu();
  void SMPTEDisplayFormatChangedAux();
  /// Above 0 taller by 10 %, below 0 shorter, 0 back to 100 %.
  void AdjustTrackDisplayHeight(int step);
  void ScaleSmaller() { AdjustTrackDisplayHeight(-1); }
  void ScaleLarger() { AdjustTrackDisplayHeight(1); }
  void ScaleDefault() { AdjustTrackDisplayHeight(0); }
  void ShowSaveVirtualDriveRequester();
  void CancelSaveQuilDisk();
  /// Saves the oldest pending drive to the first file; always -1.
  int SaveQuilDiskAs(const QStringList& files);
  void ChangePeakHoldDuration();
  /// The prompt's answer: OK (1) sets the duration, other buttons nothing.
  void ChangePeakHoldDuration(int button, const QString& text);

 private:
  void BuildDisplayMenu();
  void UpdatePageGroupVisibility();

  ReelixView* view_ = nullptr;
  QMenu* displayMenu_ = nullptr;
  QMenu* timeCodeMenu_ = nullptr;
  float trackDisplayHeight_ = 100.0f;
  QAction* browseAction_ = nullptr;
  QAction* shorterAction_ = nullptr;
  QAction* tallerAction_ = nullptr;
  QAction* defaultAction_ = nullptr;
  Queue<MessageRef> pendingDrives_;
  QPointer<OrvFileDialog> saveRequester_;
  QPointer<OrvFileDialog> browseDialog_;
  Queue<QStringList> pendingBrowseLists_;
  PageGroupView* pageGroupView_ = nullptr;
};

}  // namespace msgkit
