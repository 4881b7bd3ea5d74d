// EQWindow.h — the EQ window of a mixer section: paged EQ columns, the Display menu of regions, fit-to-strips sizing.
#pragma once

#include "windows/standard/OrvStandardWindow.h"

#include <QPointer>

#include <cstdint>

class QAction;
class QMenu;

namespace msgkit {

class EQUserTracesDialog;
class EQView;
class PageGroupView;

/// The most user traces a window keeps; a layout's extra ones are dropped.
constexpr uint32_t kMaxEQUserTraces = 8;

/// Shows one EQ column per channel of mixer section `kind` (Input, Output, Aux); the
/// per-section window types derive from it. The "&Display" menu switches the columns'
/// regions, sets the meters' peak hold and opens the user-traces dialog; a page group bar
/// below the view shows while region bit 7 is on. The window narrows to its strips (never
/// widens) 1 ms after they change, except while maximised. A host message "EqW0" with
/// "eqIdx" pages to that channel. Owned by the application; GUI thread only.
class EQWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  EQWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~EQWindow() override;

  /// The standard quit; when it succeeds the view's dialogs close too. 0 or -1.
  int Quit() override;
  void GetDefaultSize(QSize& out) const override { out = QSize(700, 600); }
  /// "eqw_uts", the base and view state, "eqw_vr", "eqw_pkdur" (int64 µs), "eqw_pg" (Message).
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Keys missing or of another type restore the defaults; at most kMaxEQUserTraces traces.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  void MessageReceivedFromHost(const MessageRef& message) override;
  /// Pages so that channel `index` comes first (kept until the configuration arrives).
  void SetPrimaryPageIndex(int32_t index) override;

  [[nodiscard]] int16_t GetKind() const { return kind_; }
  [[nodiscard]] EQView* GetView() const { return view_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  /// The Display menu's action for region `bit`, or null.
  [[nodiscard]] QAction* GetRegionAction(uint32_t bit) const;
  void SetVisibleRegions(uint32_t bits);
  /// The user-traces dialog, made on first use (one empty row without traces); its
  /// traces go to every column.
  EQUserTracesDialog* GetUserTracesDialog();

 public Q_SLOTS:
  void TotalStripAreaExtentChanged(int extent);
  void TotalStripAreaExtentChangedAux();
  void RegionDisplayToggled();
  /// Opens the peak-hold prompt; its answer goes to the overload below.
  void ChangePeakHoldDuration();
  void ChangePeakHoldDuration(int option, const QString& text);
  void ShowUserTracesDialog();

 private:
  void UpdateRegionActions();
  void MoveToChannel(int32_t index, bool byUser);
  /// Drops columns from the pager's visible count while the window would be wider than
  /// its screen; true when it dropped some.
  bool FitColumnsOntoScreen();
  /// Narrows the window to its minimum after columns were dropped; tries again from the
  /// event loop while the layouts still hold the dropped columns' widths.
  void ShrinkToColumns(int32_t triesLeft);
  /// Makes the window's minimum count the columns the view holds now.
  void RefreshColumnsMinimum();

  int16_t kind_;
  EQView* view_ = nullptr;
  PageGroupView* pageGroupView_ = nullptr;
  QPointer<EQUserTracesDialog> tracesDialog_;
  QMenu* displayMenu_ = nullptr;
  int32_t stripExtent_ = 0;
  bool extentTimerPending_ = false;
  // Columns were dropped to fit the screen; the next change of columns shrinks the window.
  bool shrinkAfterFit_ = false;
};

/// The input section's EQ window, "ovw5".
class InputEQWindow : public EQWindow {
  Q_OBJECT
 public:
  InputEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

/// The output section's EQ window, "ovw6".
class OutputEQWindow : public EQWindow {
  Q_OBJECT
 public:
  OutputEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

/// The aux outputs' EQ window, "ovw7".
class AuxOutEQWindow : public EQWindow {
  Q_OBJECT
 public:
  AuxOutEQWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  [[nodiscard]] uint32_t GetWindowType() const override;
};

}  // namespace msgkit
