// DelayTextWidget.cpp — a text cell for a channel's delay, ranged by the frame configuration.
#include "widgets/DelayTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/DelayFaderWidget.h"

namespace msgkit {

DelayTextWidget::DelayTextWidget(uint32_t channelComponent, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), channelComponent_(channelComponent) {
  SetFixedSizingText(QStringLiteral("1360.0ms"));  // the widest delay text
  if (gateway != nullptr) {
    // Held for as long as this widget is registered there; a known configuration
    // arrives inside the call.
    const ControlPointAddress configAddress = FrameConfigAddress();
    const SingleReferenceAddressSet set(&configAddress);
    (void)gateway->AddMixerSubscription(set, this);  // without it the default range stays
  }
  UpdateDelayRange();
}

void DelayTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) == component::kSystem && address.GetComponent(1) == component::kConfig) {
    config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateDelayRange();
  }
  OrvTextWidget::ControlPointValueUpdated(address, value);
}

void DelayTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvTextWidget::SetSubscribedAddress(address);
  UpdateDelayRange();  // paging may have moved the widget to another channel
}

void DelayTextWidget::UpdateDelayRange() {
  const int32_t maximum = LookUpMaximumDelay(config_, GetBaseAddress(), GetSubscribedAddress(), channelComponent_);
  if (maximum == maximumDelay_) return;
  maximumDelay_ = maximum;
  SetNormalizer(GetCategory24Normalizer(float(maximum)));
  RefreshDisplay();
}

}  // namespace msgkit
