// ERRegion.h — one early-reflection zone of an Ambra unit: channels, tap cells, tap graph and the Min/Max/Spread/Atten cells.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#endif
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"

#include <cstdint>

namespace msgkit {

class AmbraChannelsView;
class AmbraDelaysDisplayWidget;
class AmbraERParamsView;
class IChannelStripeIndexProvider;
class IPageController;

/// A Min or Max delay cell of a zone: int32 samples 0 .. 32767 shown in milliseconds,
/// whose range always stops at its partner's value, so Min never passes Max nor Max
/// Min. Holds a value only (no address); GUI thread only.
class AmbraMinMaxTextWidget : public OrvTextWidget {
  Q_OBJECT

 public:
  explicit AmbraMinMaxTextWidget(QWidget* parent);

  /// Installs the own normalizer and takes the partner's value as the range's end.
  void SetPartner(AmbraMinMaxTextWidget* partner, bool isMinimum);
  /// Min: 0 .. the partner's value; Max: the partner's value .. 32767; nothing while the
  /// partner holds no int32.
  void UpdateRange();
  void RefreshDisplay() override;

 private:
  Ref<LinearFloatControlPointValueNormalizer> range_;
  AmbraMinMaxTextWidget* partner_ = nullptr;
  bool isMinimum_ = false;
};

/// One zone (taps first .. first + count − 1) of the unit the column's page names. Editing
/// Min, Max, Spread or Atten writes every tap of the zone at once (refused taps left
/// out); whenever the taps change the four cells are estimated back from them. The
/// column creates it with its page controller, input normalizer and stripe provider
/// (not owned) and destroys it when the zone layout changes. GUI thread only.
class ERRegion : public OrvWidgetFrame {
  Q_OBJECT

 public:
  ERRegion(int16_t firstTap, int32_t tapCount, const ControlPointValueNormalizerRef& inputNormalizer,
           IChannelStripeIndexProvider* stripeProvider, IControlPointValueUpdateGateway* hostGateway,
           IControlPointValueUpdateGateway* mixerGateway, IPageController* column, QWidget* parent = nullptr);
  ~ERRegion() override;

  /// Channel assignments, the delays box (graphs or delays) and its parts.
  void ApplyShowSettings(bool graphs, bool channels, bool delays);

  [[nodiscard]] int16_t GetFirstTap() const { return firstTap_; }
  [[nodiscard]] int32_t GetTapCount() const { return tapCount_; }
  [[nodiscard]] AmbraMinMaxTextWidget* GetMinCell() const { return min_; }
  [[nodiscard]] AmbraMinMaxTextWidget* GetMaxCell() const { return max_; }
  [[nodiscard]] OrvTextWidget* GetSpreadCell() const { return spread_; }
  [[nodiscard]] OrvTextWidget* GetAttenCell() const { return atten_; }
  [[nodiscard]] AmbraDelaysDisplayWidget* GetDelaysGraph() const { return graph_; }
  [[nodiscard]] AmbraChannelsView* GetChannelsView() const { return channels_; }
  [[nodiscard]] AmbraERParamsView* GetParamsView() const { return params_; }
  [[nodiscard]] QWidget* GetChannelsBox() const { return channelsBox_; }
  [[nodiscard]] QWidget* GetDelaysBox() const { return delaysBox_; }
  [[nodiscard]] QWidget* GetGraphColumn() const { return graphColumn_; }
  [[nodiscard]] QWidget* GetMetaRow() const { return metaRow_; }

 public Q_SLOTS:
  /// The user edited a meta cell: compute and write the zone's taps.
  void UserChangedMetaValue();
  /// Re-estimates the meta cells from the taps the gateway holds (not while writing).
  void UpdateMetaControlPoints();

 private:
  [[nodiscard]] IControlPointValueUpdateGateway* MixerGateway() const;

  int16_t firstTap_;
  int32_t tapCount_;
  IControlPointValueUpdateGateway* mixerGateway_;
  int32_t busy_ = 0;
  QWidget* channelsBox_ = nullptr;
  QWidget* delaysBox_ = nullptr;
  QWidget* graphColumn_ = nullptr;
  QWidget* metaRow_ = nullptr;
  AmbraChannelsView* channels_ = nullptr;
  AmbraERParamsView* params_ = nullptr;
  AmbraDelaysDisplayWidget* graph_ = nullptr;
  AmbraMinMaxTextWidget* min_ = nullptr;
  AmbraMinMaxTextWidget* max_ = nullptr;
  OrvTextWidget* spread_ = nullptr;
  OrvTextWidget* atten_ = nullptr;
};

}  // namespace msgkit
