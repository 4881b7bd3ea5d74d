// SoloToggleButtonWidget.h — a strip's solo toggle, closed for loopback channels, which cannot be soloed.
#pragma once

#include "widgets/OrvToggleButtonWidget.h"

namespace msgkit {

/// Toggles (kind, Solo, n) like any toggle, and follows the channel's physical position
/// (kind, Channel, Position, n) on the same gateway: while that position is an int32 whose
/// top byte is 22 (a loopback channel) the button is disabled. The position is subscribed
/// only while the button is shown. GUI thread only.
class SoloToggleButtonWidget : public OrvToggleButtonWidget {
  Q_OBJECT

 public:
  SoloToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                         QWidget* parent);

  [[nodiscard]] bool ComputeEnabledState() const override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Follows (kind, Channel, Position, n) of the toggle's own channel.
  [[nodiscard]] ProxySingleAddressSubscriber& GetPositionSubscriber() { return position_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  ProxySingleAddressSubscriber position_;
};

}  // namespace msgkit
