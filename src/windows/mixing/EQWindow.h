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

/// Shows one EQ column per channel of mixer section `kind` (Input, Output, Aux); the
/// per-section window types derive from it. The "&Display" menu switches the columns'
/// regions; the window narrows to its strips (never widens) 1 ms after they change,
/// except while maximised. Owned by the application; GUI thread only.
class EQWindow : public OrvStandardWindow {
  Q_OBJECT

 public:
  EQWindow(int16_t kind, const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~EQWindow() override;

  /// The standard quit; when it succeeds the view's dialogs close too. 0 or -1.
  int Quit();
  void GetDefaultSize(QSize& out) const override { out = QSize(700, 600); }
  /// "eqw_vr", "eqw_uts", "eqw_pkdur", "eqw_pg" after the base state.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;

  [[nodiscard]] EQView* GetView() const { return view_; }
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  /// The Display menu's action for region `bit`, or null.
  [[nodiscard]] QAction* GetRegionAction(uint32_t bit) const;
  void SetVisibleRegions(uint32_t bits);
  /// The user-traces dialog, made on first use; its traces go to every column.
  EQUserTracesDialog* GetUserTracesDialog();

 public Q_SLOTS:
  void TotalStripAreaExtentChanged(int extent);
  void TotalStripAreaExtentChangedAux();
  void RegionDisplayToggled();
  void ShowUserTracesDialog();

 private:
  void UpdateRegionActions();

  EQView* view_ = nullptr;
  QPointer<EQUserTracesDialog> tracesDialog_;
  QMenu* displayMenu_ = nullptr;
  int32_t stripExtent_ = 0;
  bool extentTimerPending_ = false;
  int32_t peakHoldMillis_ = 0;
  int32_t pageGroup_ = 0;
};

}  // namespace msgkit
