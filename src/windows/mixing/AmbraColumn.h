// AmbraColumn.h — one Ambra unit of the Ambra view: name, mode, the reverberation or early-reflection controls and graphs.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueNormalizer.h"
#include "util/IChannelStripeIndexProvider.h"
#include "util/SimplePageController.h"
#endif
#include "widgets/OrvPageStrip.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace msgkit {

class AmbraChannelsView;
class AmbraDisplayWidget;
class AmbraERDampingDisplayWidget;
class ERRegion;
class OrvComboBox;
class OrvComboBoxWidget;
class OrvTextWidget;

/// The display options a column and its regions apply.
struct AmbraShowSettings {
  bool graphs = true;
  bool channels = true;
  bool delays = true;
};

/// One unit u (from the page source): its label and processing mode, and for the mode in
/// force the reverberation parameters with the reverb-time graph and channel
/// assignments, or the early-reflection parameters with the zone choice, the damping
/// graph and one region per zone; a unit without a mode shows only the header and a
/// blank panel. Regions are rebuilt from the event loop when the zone count changes.
/// Created by its view; GUI thread only.
class AmbraColumn : public OrvPageStrip, public SimplePageController, public IChannelStripeIndexProvider {
  Q_OBJECT

 public:
  AmbraColumn(const ControlPointValueNormalizerRef& inputNormalizer, const AmbraShowSettings& show,
              IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
              IPageController* pageSource, QWidget* parent);
  ~AmbraColumn() override;

  [[nodiscard]] bool IsVertical() const override { return false; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  [[nodiscard]] const Queue<int32_t>* GetLinkedStripeIndices(int32_t depth, int32_t& dimension,
                                                             const ControlPointAddress* ownAddress,
                                                             uint32_t modifiers) const override;
  /// The view's unit list, so the column's unit controls (the reverb-time drag among
  /// them) link across the configured units; null without a view.
  [[nodiscard]] const Queue<int32_t>* GetIndexList(bool selectedOnly) const override;

  void ApplyShowSettings(const AmbraShowSettings& show);
  /// Shows the frames of the unit's mode.
  void UpdateModeVisibility();
  /// The mode's value: -78 reverberation, -77 early reflection, -1 disabled, 0 unknown.
  [[nodiscard]] int32_t GetMode() const;

  [[nodiscard]] QWidget* GetReverbFrame() const { return reverbFrame_; }
  [[nodiscard]] QWidget* GetReverbGraphArea() const { return reverbGraphArea_; }
  [[nodiscard]] QWidget* GetERFrame() const { return erFrame_; }
  [[nodiscard]] QWidget* GetDampingGraphBox() const { return dampingBox_; }
  [[nodiscard]] QWidget* GetReverbChannelsBox() const { return reverbChannelsBox_; }
  [[nodiscard]] QWidget* GetRegionContainer() const { return regionContainer_; }
  [[nodiscard]] QWidget* GetDisabledPanel() const { return disabledPanel_; }
  [[nodiscard]] OrvComboBoxWidget* GetModeCombo() const { return modeCombo_; }
  [[nodiscard]] OrvComboBox* GetZoneCombo() const { return zoneCombo_; }
  [[nodiscard]] OrvComboBoxWidget* GetERInputCombo() const { return erInput_; }
  [[nodiscard]] OrvComboBoxWidget* GetEROutputCombo() const { return erOutput_; }
  [[nodiscard]] AmbraDisplayWidget* GetReverbGraph() const { return reverbGraph_; }
  [[nodiscard]] AmbraERDampingDisplayWidget* GetDampingGraph() const { return dampingGraph_; }
  [[nodiscard]] const std::vector<ERRegion*>& GetRegions() const { return regions_; }
  /// The parameter cells in creation order (row by row, first cell first).
  [[nodiscard]] const std::vector<OrvTextWidget*>& GetParameterCells() const { return cells_; }

 public Q_SLOTS:
  void UserChangedERZoneConfig();
  void ScheduleUpdateERZoneConfig();
  void UpdateERZoneConfig();

 private:
  class ModeWatcher;
  OrvComboBoxWidget* CreateMatrixTypeComboBox(const ControlPointAddress& address, QWidget* parent);
  void AddParameterRow(QGridLayout* grid, int32_t columns, int32_t& row, int32_t& column, const QString& label,
                       int32_t numCells, const ControlPointAddress& base, int32_t unitAt,
                       const ControlPointValueNormalizerRef& normalizer,
                       const ControlPointValueNormalizerRef& display, QWidget* parent);

  ControlPointValueNormalizerRef inputNormalizer_;
  AmbraShowSettings show_;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
  std::unique_ptr<ModeWatcher> modeWatcher_;
  Queue<int32_t> channelIndices_;
  std::vector<ERRegion*> regions_;
  bool zoneUpdateScheduled_ = false;
  std::vector<OrvTextWidget*> cells_;
  QWidget* reverbFrame_ = nullptr;
  QWidget* reverbGraphArea_ = nullptr;
  QWidget* erFrame_ = nullptr;
  QGridLayout* erGrid_ = nullptr;
  QWidget* dampingBox_ = nullptr;
  QWidget* reverbChannelsBox_ = nullptr;
  QWidget* regionContainer_ = nullptr;
  QVBoxLayout* regionLayout_ = nullptr;
  QWidget* disabledPanel_ = nullptr;
  OrvComboBoxWidget* modeCombo_ = nullptr;
  OrvComboBox* zoneCombo_ = nullptr;
  OrvComboBoxWidget* erInput_ = nullptr;
  OrvComboBoxWidget* erOutput_ = nullptr;
  AmbraDisplayWidget* reverbGraph_ = nullptr;
  AmbraERDampingDisplayWidget* dampingGraph_ = nullptr;
};

}  // namespace msgkit
