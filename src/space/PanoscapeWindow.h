// PanoscapeWindow.h — window type 'ovw;': the bus pages of every Panoscape bus, their display switches and grid spacings.
#pragma once

#ifndef Q_MOC_RUN
#include "space/IPanoscapeSceneHost.h"
#include "space/PanoscapeGridSpacing.h"
#include "windows/standard/OrvStandardWindow.h"
#endif

#include <cstdint>
#include <span>
#include <vector>

class QMenu;

namespace msgkit {

class PageGroupView;
class PanoscapeBusesView;
class PanoscapeGridSpacingDialog;

/// The display word: bit n is the Display menu entry with id n.
constexpr uint32_t kPanoscapeDefaultDisplayBits = 0xFFE47F7F;
constexpr uint32_t kPanoscapeDisplayPageGroupBit = 16;

/// One page per Panoscape bus in a `PanoscapeBusesView`, a page group bar below it. The
/// window holds what every page shares: the display word (its "&Display" menu), the
/// cartesian and polar grid spacings (edited in their dialogs; pages get them joined
/// to one axis unless both axes are set apart) and the valid Panoscape buses and outputs
/// of the mixer configuration. Owned by the application; GUI thread only.
class PanoscapeWindow : public OrvStandardWindow, public IPanoscapeSceneHost {
  Q_OBJECT

 public:
  PanoscapeWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~PanoscapeWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  void GetDefaultSize(QSize& out) const override { out = QSize(600, 400); }
  /// "pnw_display2", the buses view (also as "pnw_buses"), "pnw_pg", "pnw_gs0_gs",
  /// "pnw_gs1_gs" and "pnw_adc"; -1 at the first failure.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// Missing fields take their defaults (the display word 0xFFE47F7F); spacing values
  /// above a slider's range come back at its maximum.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;
  /// The remote "rowidx": the first visible output.
  void SetSecondaryPageIndex(int32_t index) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

  // IPanoscapeSceneHost.
  [[nodiscard]] QPalette GetScenePalette() const override { return palette(); }
  [[nodiscard]] std::span<const int16_t> GetValidPanoscapeBuses() const override { return validBuses_; }
  [[nodiscard]] std::span<const int16_t> GetValidOutputs() const override { return validOutputs_; }
  [[nodiscard]] PanoscapeSceneHostNotifier* GetSceneHostNotifier() override { return &notifier_; }

  [[nodiscard]] uint32_t GetDisplayBits() const { return displayBits_; }
  /// The check box of the spacing's dialog when it exists, else the stored flag.
  [[nodiscard]] bool IsDualControls(uint32_t which) const;
  [[nodiscard]] const PanoscapeGridSpacing& GetGridSpacing(uint32_t which) const { return spacings_[which & 1]; }
  /// The spacing pages draw: the stored one, joined to one axis while not dual.
  [[nodiscard]] PanoscapeGridSpacing GetEffectiveGridSpacing(uint32_t which) const;
  /// Replaces each stored spacing that differs and hands the effective ones to the pages.
  void SetGridSpacings(const PanoscapeGridSpacing& cartesian, const PanoscapeGridSpacing& polar);
  [[nodiscard]] QMenu* GetDisplayMenu() const { return displayMenu_; }
  [[nodiscard]] PanoscapeBusesView* GetBusesView() const { return busesView_; }
  [[nodiscard]] PageGroupView* GetPageGroupView() const { return pageGroupView_; }
  /// Null until the dialog was first opened.
  [[nodiscard]] PanoscapeGridSpacingDialog* GetSpacingDialog(uint32_t which) const { return dialogs_[which & 1]; }

 Q_SIGNALS:
  void ConfigChanged();

 public Q_SLOTS:
  void UpdateDisplayMenu();
  void DisplayItemChanged();
  void ShowCartesianSpacingDialog() { ShowSpacingDialog(0); }
  void ShowPolarSpacingDialog() { ShowSpacingDialog(1); }
  void UpdateGridSpacing(uint32_t which, const msgkit::PanoscapeGridSpacing& spacing);

 private:
  void BuildDisplayMenu();
  void ShowSpacingDialog(uint32_t which);
  /// Stores a changed word, shows the page group bar per bit 16 and tells the pages.
  void ApplyDisplayBits(uint32_t bits);
  void RebuildValidTables(const ControlPointValue& value);

  uint32_t displayBits_ = 0;
  QMenu* displayMenu_ = nullptr;
  PanoscapeBusesView* busesView_ = nullptr;
  PageGroupView* pageGroupView_ = nullptr;
  std::vector<int16_t> validBuses_;
  std::vector<int16_t> validOutputs_;
  PanoscapeGridSpacing spacings_[2];
  PanoscapeGridSpacingDialog* dialogs_[2] = {nullptr, nullptr};
  bool storedDual_[2] = {false, false};
  PanoscapeSceneHostNotifier notifier_;
};

}  // namespace msgkit
