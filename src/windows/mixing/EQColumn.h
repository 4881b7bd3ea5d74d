// EQColumn.h — one channel's column of the EQ window: label, graph with axes and meters, band rows, dynamics and delay.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "util/SimplePageController.h"
#endif
#include <memory>
#include "widgets/OrvPageStrip.h"

#include <cstdint>

class QBoxLayout;
class QLabel;

namespace msgkit {

class AxisLabelsWidget;
class BandsView;
class DecibelsMeterWidget;
class NullSingleAddressSubscriber;
class EQDisplayWidget;
class DynamicsModeButton;
class ExtrasFrame;
class OrvTextWidget;
class OrvWidgetFrame;

/// Visible-region bits of the EQ window's Display menu, as columns apply them.
enum EQRegionBit : uint32_t {
  kEQRegionGraph = 0,
  kEQRegionPhase = 1,
  kEQRegionBands = 2,
  kEQRegionDelay = 3,
  kEQRegionDynamics = 4,
  kEQRegionMeters = 5,
  kEQRegionDistances = 6,
  kEQRegionPageGroup = 7,
  kEQRegionPeakHold = 8,
  kEQRegionUserTraces = 12,
};

/// The strip of one channel of mixer section `kind` (Input, Output, Aux): its page
/// follows the view's position and moves every bound widget, the graph included, to the
/// channel; an empty page leaves the graph without a channel. Created and deleted by
/// its view (the page controller, which must outlive it). GUI thread only.
class EQColumn : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  EQColumn(int16_t kind, IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
           IPageController* view, QWidget* parent);
  ~EQColumn() override;

  [[nodiscard]] bool IsVertical() const override { return false; }
  /// Shows and hides the column's regions by the bits of EQRegionBit.
  void SetVisibleRegions(uint32_t bits);
  /// An axis label strip for the column's graph, on the graph's background.
  AxisLabelsWidget* CreateAxisLabels(bool horizontal, int32_t providerNumber, QWidget* parent, QWidget* startMargin,
                                     QWidget* endMargin);
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;
  void SetUserTracesMessage(const MessageRef& message);
  /// Tab order skips the page-label button and the channel label unless it starts there.
  [[nodiscard]] bool AllowsFocusMove(QWidget* from, QWidget* to, bool wrapped) const override;

  [[nodiscard]] int16_t GetSection() const { return section_; }
  [[nodiscard]] EQDisplayWidget* GetGraph() const { return graph_; }
  [[nodiscard]] QWidget* GetPageLabelButton() const { return pageLabelButton_; }
  [[nodiscard]] QWidget* GetChannelLabel() const { return channelLabel_; }
  [[nodiscard]] QWidget* GetGraphRow() const { return graphRow_; }
  [[nodiscard]] QWidget* GetBandsArea() const { return bandsArea_; }
  [[nodiscard]] BandsView* GetBandsView() const { return bandsView_; }
  [[nodiscard]] QWidget* GetBypassAllBands() const { return bypassAllBands_; }
  [[nodiscard]] QWidget* GetDelayArea() const { return delayArea_; }
  /// The frame of dynamics unit 0 or 1.
  [[nodiscard]] ExtrasFrame* GetDynamicsFrame(int32_t unit) const { return dynamicsFrames_[unit & 1]; }
  [[nodiscard]] QWidget* GetDynamicsArea() const { return dynamicsArea_; }
  [[nodiscard]] QWidget* GetMetersArea() const { return metersArea_; }
  [[nodiscard]] QWidget* GetDistanceCell(bool metres) const { return metres ? metresCell_ : feetCell_; }
  [[nodiscard]] AxisLabelsWidget* GetGainLabels() const { return gainLabels_; }
  [[nodiscard]] AxisLabelsWidget* GetPhaseLabels() const { return phaseLabels_; }
  [[nodiscard]] AxisLabelsWidget* GetFrequencyLabels() const { return frequencyLabels_; }
  [[nodiscard]] DecibelsMeterWidget* GetLevelMeter() const { return levelMeter_; }
  /// The meter of the channel's two gain reductions, without the level.
  [[nodiscard]] DecibelsMeterWidget* GetDynamicsMeter() const { return dynamicsMeter_; }
  /// The level meter's scale, left of the meters.
  [[nodiscard]] AxisLabelsWidget* GetMeterScale() const { return meterScale_; }
  /// The group of the whole column below the page label; the EQ group inside it holds
  /// the graph, "Bypass All Bands" and the band table.
  [[nodiscard]] OrvWidgetFrame* GetLabelFrame() const { return labelFrame_; }
  [[nodiscard]] OrvWidgetFrame* GetEQFrame() const { return eqFrame_; }

 private:
  /// Fills the frame of dynamics unit `unit`: bypass and modes, then link and parameters.
  void BuildDynamicsUnit(ExtrasFrame* frame, int32_t unit);
  /// One mode button over (kind, Dynamics, Ratio, n, unit); a null normalizer: no such mode in that scheme.
  DynamicsModeButton* AddDynamicsModeButton(QWidget* parent, QBoxLayout* layout, const QString& caption,
                                            const ControlPointValueNormalizerRef& normal,
                                            const ControlPointValueNormalizerRef& listed, int32_t unit);
  /// One parameter cell (value over caption) at `base` + channel; its value widget.
  OrvTextWidget* AddDynamicsParameter(QBoxLayout* layout, QWidget* parent, const QString& caption,
                                      const char* unitSuffix, const ControlPointAddress& base,
                                      const ControlPointValueNormalizerRef& normalizer,
                                      const ControlPointValueNormalizerRef& display, int32_t steps);
  QWidget* AddDelayCell(QWidget* parent, const QString& caption, const ControlPointValueNormalizerRef& normalizer);

  int16_t section_;
  IControlPointValueUpdateGateway* mixerGateway_;
  // Follows the view's page with the channel at component 3, so band controls changed
  // with Shift or Control reach the same band of the other channels.
  std::unique_ptr<NullSingleAddressSubscriber> channelStripe_;
  OrvWidgetFrame* labelFrame_ = nullptr;
  OrvWidgetFrame* eqFrame_ = nullptr;
  QWidget* pageLabelButton_ = nullptr;
  QWidget* channelLabel_ = nullptr;
  EQDisplayWidget* graph_ = nullptr;
  AxisLabelsWidget* gainLabels_ = nullptr;
  AxisLabelsWidget* phaseLabels_ = nullptr;
  AxisLabelsWidget* frequencyLabels_ = nullptr;
  QWidget* graphRow_ = nullptr;
  QWidget* metersArea_ = nullptr;
  QWidget* bandsArea_ = nullptr;
  BandsView* bandsView_ = nullptr;
  QWidget* bypassAllBands_ = nullptr;
  QWidget* dynamicsArea_ = nullptr;
  QWidget* delayArea_ = nullptr;
  ExtrasFrame* dynamicsFrames_[2] = {nullptr, nullptr};
  QWidget* feetCell_ = nullptr;
  QWidget* metresCell_ = nullptr;
  DecibelsMeterWidget* levelMeter_ = nullptr;
  DecibelsMeterWidget* dynamicsMeter_ = nullptr;
  AxisLabelsWidget* meterScale_ = nullptr;
};

}  // namespace msgkit
