// OrvPageLabelToggleButtonWidget.h — the head button of a paged strip: the channel number, its select toggle, and its patch state.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"

#include <cstdint>

namespace msgkit {

/// Shows the strip's one-based channel number (from the subscribed address's component
/// `componentIndex`) and toggles the channel's select. A right click on the number asks
/// for the page-label context menu; elsewhere it drags the value. GUI thread only.
class OrvPageLabelToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  OrvPageLabelToggleButtonWidget(int16_t channelType, int32_t componentIndex, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent);

  [[nodiscard]] int16_t GetChannelType() const { return channelType_; }
  [[nodiscard]] virtual bool IsPatchable() const { return false; }

  void SetSubscribedAddress(const ControlPointAddress& address) override;

 Q_SIGNALS:
  void PageLabelContextMenuRequested(uint32_t channel, bool patchable, int16_t channelType);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

  int32_t componentIndex_;

 private:
  int16_t channelType_;
};

/// A page-label button that also follows the channel's patch (Kind, Patch, n): a
/// patched channel's number is underlined and red, and an optional partner widget turns
/// red. The patch subscriber follows only while the button is shown.
class OrvPatchablePageLabelToggleButtonWidget : public OrvPageLabelToggleButtonWidget {
  Q_OBJECT

 public:
  OrvPatchablePageLabelToggleButtonWidget(int16_t channelType, int32_t componentIndex,
                                          IControlPointValueUpdateGateway* patchGateway,
                                          IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                          QWidget* parent);

  /// The widget (not owned; null: none) whose background shows the patch state.
  void SetPatchIndicatorWidget(QWidget* widget) { patchIndicator_ = widget; }
  [[nodiscard]] ProxySingleAddressSubscriber& GetPatchSubscriber() { return patchSubscriber_; }

  [[nodiscard]] bool IsPatchable() const override { return true; }
  /// Red while the channel is patched.
  [[nodiscard]] std::optional<QColor> GetCustomTextColor() const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  [[nodiscard]] bool IsPatched() const;

  ProxySingleAddressSubscriber patchSubscriber_;
  QWidget* patchIndicator_ = nullptr;
};

}  // namespace msgkit
