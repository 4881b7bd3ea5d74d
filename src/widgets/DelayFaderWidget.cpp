// DelayFaderWidget.cpp — a fader for a channel's delay, ranged by the frame configuration.
#include "widgets/DelayFaderWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

ControlPointAddress FrameConfigAddress() { return ControlPointAddress(component::kSystem, component::kConfig); }

int32_t LookUpMaximumDelay(const ConfigRef& config, const ControlPointAddress& baseAddress,
                           const ControlPointAddress& address, uint32_t channelComponent) {
  if (!config || channelComponent >= ControlPointAddress::kNumComponents) return -1;
  const int16_t channel = address.GetComponent(channelComponent);
  if (channel < 0) return -1;
  const DoubleValueRangeMappingRef mapping = config->GetValueRangeMapping(baseAddress);
  if (!mapping) return -1;
  DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
  const IndexRangeSet* channels;
  MessageRef* description;
  while (it.GetNextKeyAndValue(channels, description) == 0) {
    if (description == nullptr || !*description) break;
    if (!channels->ContainsIndex(channel)) continue;
    int32_t maximum = -1;
    return (*description)->ReadInt32(String("delay"), maximum) == 0 ? maximum : -1;
  }
  return -1;
}

DelayFaderWidget::DelayFaderWidget(bool horizontal, uint32_t channelComponent, IControlPointValueUpdateGateway* gateway,
                                   IPageController* pageSource, QWidget* parent)
    : OrvFaderWidget(horizontal, gateway, pageSource, parent), channelComponent_(channelComponent) {
  if (gateway != nullptr) {
    // Held for as long as this widget is registered there; a known configuration
    // arrives inside the call.
    const ControlPointAddress configAddress = FrameConfigAddress();
    const SingleReferenceAddressSet set(&configAddress);
    (void)gateway->AddMixerSubscription(set, this);  // without it the default range stays
  }
  UpdateDelayRange();
}

void DelayFaderWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) == component::kSystem && address.GetComponent(1) == component::kConfig) {
    config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateDelayRange();
  }
  OrvFaderWidget::ControlPointValueUpdated(address, value);
}

void DelayFaderWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvFaderWidget::SetSubscribedAddress(address);
  UpdateDelayRange();  // paging may have moved the widget to another channel
}

void DelayFaderWidget::UpdateDelayRange() {
  const int32_t maximum = LookUpMaximumDelay(config_, GetBaseAddress(), GetSubscribedAddress(), channelComponent_);
  if (maximum == maximumDelay_) return;
  maximumDelay_ = maximum;
  SetNormalizer(GetCategory24Normalizer(float(maximum)));
  RefreshDisplay();
}

}  // namespace msgkit
