// AmbraChannelsView.h — an Ambra unit's channels as strips: input and its label, mute, attenuation, two VGroups.
#pragma once

#ifndef Q_MOC_RUN
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "util/SimplePageController.h"
#endif
#include "widgets/IndexTextWidget.h"
#include "widgets/OrvPageStrip.h"
#include "widgets/OrvPageView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace msgkit {

class IChannelStripeIndexProvider;
class OrvTextWidget;

/// The input cell of a channel strip: a one-based input number whose label cell (not
/// owned, a sibling in the strip) shows (Input, Label, input) after every refresh and
/// every value sent; no input (negative) leaves the label without an address.
class AmbraIndexTextWidget : public IndexTextWidget {
  Q_OBJECT

 public:
  AmbraIndexTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent)
      : IndexTextWidget(gateway, pageSource, parent) {}

  void SetLabelCell(SingleAddressSubscriber* label) { label_ = label; }
  void RefreshDisplay() override;
  [[nodiscard]] int32_t SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;

 private:
  void UpdateLabelAddress();

  SingleAddressSubscriber* label_ = nullptr;
};

/// The channels of the unit the column's page names: with a first channel of 0 or more a
/// zone's channels first .. first + count − 1, otherwise (the reverberation channels) the
/// unit's channels as the configuration lists them, in a flow of strips. A new unit
/// rebuilds the strips. Owned by its column or region; GUI thread only.
class AmbraChannelsView : public OrvPageView {
  Q_OBJECT

 public:
  /// `inputNormalizer` picks an input among the configured ones; `stripeProvider` (not
  /// owned) links channel cells across strips.
  AmbraChannelsView(bool reverb, int16_t firstChannel, int32_t channelCount,
                    const ControlPointValueNormalizerRef& inputNormalizer, IChannelStripeIndexProvider* stripeProvider,
                    IControlPointValueUpdateGateway* hostGateway, IControlPointValueUpdateGateway* mixerGateway,
                    IPageController* column, QWidget* parent = nullptr);
  ~AmbraChannelsView() override;

  [[nodiscard]] ControlPointAddress GetAxisAddress(int32_t axis, int32_t& subIndex) const override;
  void FillIndexList(int32_t axis, Queue<int32_t>& list) override;
  OrvPageStrip* CreateStrip(QWidget* container) override;
  QLayout* CreateStripLayout(QWidget* container, bool vertical) override;
  void ConfigurationApplied() override;
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] bool IsReverb() const { return reverb_; }
  [[nodiscard]] int16_t GetUnit() const { return unit_; }
  [[nodiscard]] const ControlPointValueNormalizerRef& GetInputNormalizer() const { return inputNormalizer_; }
  [[nodiscard]] ControlPointValueNormalizerRef GetVGroupNormalizer() const { return vgroupNormalizer_; }
  [[nodiscard]] IChannelStripeIndexProvider* GetStripeProvider() const { return stripeProvider_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetHostGateway() const { return hostGateway_; }
  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway() const { return mixerGateway_; }

 private:
  bool reverb_;
  int16_t firstChannel_;
  int32_t channelCount_;
  int16_t unit_ = 0;
  ControlPointValueNormalizerRef inputNormalizer_;
  Ref<LinearFloatControlPointValueNormalizer> vgroupNormalizer_;
  IChannelStripeIndexProvider* stripeProvider_;
  IControlPointValueUpdateGateway* hostGateway_;
  IControlPointValueUpdateGateway* mixerGateway_;
};

/// One channel c of the unit: "c+1.", input, input label, mute "M", attenuation and two
/// VGroup cells, bound to (Ambra, Channel, kind, unit, c). A reverberation strip marks
/// itself light yellow while it is one of the last n of 16 channels, n being the unit's
/// diffusion channel count, watched only while the strip is shown. Made and deleted by
/// its view.
class AmbraChannel : public OrvPageStrip, public SimplePageController {
  Q_OBJECT

 public:
  AmbraChannel(AmbraChannelsView* view, QWidget* parent);
  ~AmbraChannel() override;

  [[nodiscard]] bool IsVertical() const override { return true; }
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override;

  [[nodiscard]] int16_t GetChannel() const { return channel_; }
  [[nodiscard]] bool IsDiffusionHighlighted() const { return highlighted_; }
  /// The watched diffusion count address; zero when none.
  [[nodiscard]] const ControlPointAddress& GetDiffusionAddress() const { return diffusionAddress_; }
  [[nodiscard]] AmbraIndexTextWidget* GetInputCell() const { return input_; }
  [[nodiscard]] OrvTextWidget* GetInputLabelCell() const { return inputLabel_; }
  [[nodiscard]] const std::vector<QWidget*>& GetHighlightList() const { return highlightList_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class DiffusionWatcher;
  void UpdateDiffusionSubscription();
  void DiffusionCountChanged(const ControlPointValue& value);

  AmbraChannelsView* view_;
  int16_t channel_ = 0;
  int16_t unit_ = -1;
  bool highlighted_ = false;
  ControlPointAddress diffusionAddress_;
  std::unique_ptr<DiffusionWatcher> watcher_;
  AmbraIndexTextWidget* input_ = nullptr;
  OrvTextWidget* inputLabel_ = nullptr;
  class QLabel* number_ = nullptr;
  std::vector<QWidget*> highlightList_;
};

/// The light-yellow mark of highlighted Ambra cells; `on` false restores the defaults.
void SetAmbraHighlight(QWidget* widget, bool on);
/// The mark's colour.
[[nodiscard]] QColor AmbraHighlightColor();

}  // namespace msgkit
