// PhantomPowerToggleButtonWidget.cpp — a strip's "+48v" toggle, offered only for channels on an analog input with phantom power.
#include "windows/mixing/PhantomPowerToggleButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/DelayFaderWidget.h"

#include <QFontMetrics>

namespace msgkit {

// The constructor subscribes to the mixer configuration. ControlPointValueUpdated stores each one
// that arrives, and ComputeEnabledState searches the stored copy for the strip's channel.
PhantomPowerToggleButtonWidget::PhantomPowerToggleButtonWidget(const QString& text,
                                                               IControlPointValueUpdateGateway* gateway,
                                                               IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(text, gateway, pageSource, parent) {
  // Caps the width at the caption plus 4 pixels.
  setMaximumWidth(QFontMetrics(font()).horizontalAdvance(text) + 4);
  const QColor on(255, 192, 96);
  SetStateColors(IsDarkColorSchemeEnabled() != 0 ? on.darker(140) : on, GetDefaultButtonColor());
  const ControlPointAddress configAddress = FrameConfigAddress();
  const SingleReferenceAddressSet set(&configAddress);
  // Without the configuration the button stays disabled, which is what it then means.
  (void)GetGatewayInUse()->AddMixerSubscription(set, this);
}

// The base rules and a valid configuration come first, since the lookup needs both. For (Analog,
// Input, Phantom, Enable, 5) it fetches the mapping at (Analog, Analog, Input) and asks whether
// that holds index 5; a kind with no mapping gives false.
bool PhantomPowerToggleButtonWidget::ComputeEnabledState() const {
  if (!OrvToggleButtonWidget::ComputeEnabledState() || !configuration_.IsValid()) return false;
  const ControlPointAddress address = ComputeEffectiveAddress(true);
  const IndexRangeSet* analog =
      configuration_->GetSingleMappingPointer(ControlPointAddress(component::kAnalog, component::kAnalog, address[1]));
  return analog != nullptr && analog->ContainsIndex(address[4]);
}

void PhantomPowerToggleButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                              const ControlPointValue& value) {
  // Returning here keeps the configuration from reaching the base class as if it were the toggle's
  // own value. A value of another type empties the reference, which disables the button.
  if (address == FrameConfigAddress()) {
    configuration_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateEnabledState();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

void PhantomPowerToggleButtonWidget::SetPageIndices(int16_t index0, int16_t index1, int16_t empty) {
  OrvToggleButtonWidget::SetPageIndices(index0, index1, empty);
  // Runs after the base call because the new page can put another channel in the effective
  // address.
  UpdateEnabledState();
}

}  // namespace msgkit
