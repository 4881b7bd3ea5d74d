// SoloToggleButtonWidget.cpp — a strip's solo toggle, closed for loopback channels, which cannot be soloed.
#include "windows/mixing/SoloToggleButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "widgets/OrvSimpleWidget.h"

namespace msgkit {
namespace {

// The top byte of a channel position names its card type; 22 is the loopback card.
constexpr uint32_t kLoopbackCardType = 22;

}  // namespace

SoloToggleButtonWidget::SoloToggleButtonWidget(const QString& text, IControlPointValueUpdateGateway* gateway,
                                               IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(text, gateway, pageSource, parent),
      position_(this, gateway, nullptr, int32_t(1u << kHiddenFlagBit)) {}

bool SoloToggleButtonWidget::ComputeEnabledState() const {
  if (!OrvToggleButtonWidget::ComputeEnabledState()) return false;
  const ControlPointValue& position = position_.GetRawValue();
  return position.GetType() != kValueTypeInt32 || (uint32_t(position.GetInt32()) >> 24) != kLoopbackCardType;
}

void SoloToggleButtonWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvToggleButtonWidget::SetSubscribedAddress(address);
  // (Input, Solo, 5) has its position at (Input, Channel, Position, 5): the first
  // component that is an index, not a name, is the channel.
  ControlPointAddress position;
  if (address != ControlPointAddress()) {
    for (uint32_t c = 1; c < ControlPointAddress::kNumComponents; ++c) {
      if (address[c] >= 0) {
        position = ControlPointAddress(address[0], component::kChannel, component::kPosition, address[c]);
        break;
      }
    }
  }
  position_.SetBaseAddress(position);
  UpdateEnabledState();
}

void SoloToggleButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  const ControlPointAddress& positionAddress = position_.GetSubscribedAddress();
  if (positionAddress != ControlPointAddress() && address == positionAddress) {
    UpdateEnabledState();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

void SoloToggleButtonWidget::showEvent(QShowEvent* event) {
  OrvToggleButtonWidget::showEvent(event);
  position_.ClearFlagBit(kHiddenFlagBit);
}

void SoloToggleButtonWidget::hideEvent(QHideEvent* event) {
  OrvToggleButtonWidget::hideEvent(event);
  position_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
