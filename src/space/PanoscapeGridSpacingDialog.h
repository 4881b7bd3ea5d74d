// PanoscapeGridSpacingDialog.h — the dialog that edits one of a Panoscape window's two grid spacings.
#pragma once

#include "space/PanoscapeGridSpacing.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QEvent;
class QLabel;
class QSlider;

namespace msgkit {

/// Edits the cartesian (which 0) or polar (which 1) spacing of a Panoscape window. Every
/// slider move is emitted at once as StateChanged, so the maps follow while dragging;
/// Revert, Factory Defaults, Cancel and Escape go back to what the window last set as
/// revert values. Owned by the window, hidden rather than deleted. GUI thread only.
class PanoscapeGridSpacingDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kNumRows = PanoscapeGridSpacing::kNumValues;
  static constexpr int kMaxDivisions = 25;
  static constexpr int kMaxSubdivisions = 10;

  PanoscapeGridSpacingDialog(bool dual, uint32_t which, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::Dialog);

  [[nodiscard]] uint32_t GetWhich() const { return which_; }
  /// The four slider values as a spacing.
  [[nodiscard]] PanoscapeGridSpacing GetSliderSpacing() const;
  /// Sets the sliders without emitting StateChanged (labels still follow); values outside
  /// a slider's range take its nearest end.
  void SetSlidersQuietly(const PanoscapeGridSpacing& spacing);
  /// What Revert, Cancel and Escape return to.
  void SetRevertState(const PanoscapeGridSpacing& spacing, bool dual);
  [[nodiscard]] bool IsDualChecked() const;
  /// Sets the check box without emitting anything; the caller then runs
  /// UpdateDualControlState() and SendChangeUpdate() as it needs.
  void SetDualCheckedQuietly(bool dual);

  QSlider* GetSlider(uint32_t row) const { return row < kNumRows ? sliders_[row] : nullptr; }
  QLabel* GetValueLabel(uint32_t row) const { return row < kNumRows ? valueLabels_[row] : nullptr; }
  QCheckBox* GetDualCheckBox() const { return dualCheckBox_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void StateChanged(uint32_t which, const msgkit::PanoscapeGridSpacing& spacing);

 public Q_SLOTS:
  void SendChangeUpdate();
  void Revert();
  void FactoryDefaults();
  void Cancel();
  void UpdateDualControlState();
  void DualControlsCheckboxToggled();
  void UpdateSize();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetSliders(const PanoscapeGridSpacing& spacing);

  uint32_t which_;
  PanoscapeGridSpacing revertSpacing_;
  bool revertDual_;
  QSlider* sliders_[kNumRows] = {};
  QLabel* valueLabels_[kNumRows] = {};
  QString rowNames_[kNumRows];
  QCheckBox* dualCheckBox_ = nullptr;
  int32_t suppressCount_ = 0;
  bool filterInstalled_ = false;
};

}  // namespace msgkit
