// DelayFaderWidget.cpp — a fader for a channel's delay, ranged by the frame configuration.
#include "widgets/DelayFaderWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/ValueNormalizerFactory.h"

namespace msgkit {

ControlPointAddress FrameConfigAddress() { return ControlPointAddress(component::kSystem, component::kConfig); }

int32_t LookUpMaximumDelay(const ConfigRef& config, const ControlPointAddress& baseAddress,
                           const ControlPointAddress& address, uint32_t channelComponent) {
  // The component number is unsigned, so a negative one handed in wraps to a huge value and ends
  // here too, before GetComponent() sees it.
  if (!config || channelComponent >= ControlPointAddress::kNumComponents) return -1;
  const int16_t channel = address.GetComponent(channelComponent);
  if (channel < 0) return -1;
  const DoubleValueRangeMappingRef mapping = config->GetValueRangeMapping(baseAddress);
  if (!mapping) return -1;
  DoubleValueRangeMapping::Iterator it = mapping->MakeIterator();
  // Both are set by GetNextKeyAndValue() and hold nothing until it has returned 0, so read them
  // only inside the loop.
  const IndexRangeSet* channels;
  MessageRef* description;
  while (it.GetNextKeyAndValue(channels, description) == 0) {
    // An entry without a description ends the whole search, not just this step; the result is then
    // -1.
    if (description == nullptr || !*description) break;
    if (!channels->ContainsIndex(channel)) continue;
    int32_t maximum = -1;
    // The first entry holding the channel decides: if it has no "delay", later entries that also
    // hold the channel are not tried.
    return (*description)->ReadInt32(String("delay"), maximum) == 0 ? maximum : -1;
  }
  return -1;
}

void DelayRange::WatchConfig(IControlPointValueUpdateGateway* gateway, IControlPointValueSubscriber* subscriber) {
  if (gateway == nullptr) return;
  const ControlPointAddress configAddress = FrameConfigAddress();
  const SingleReferenceAddressSet set(&configAddress);
  (void)gateway->AddMixerSubscription(set, subscriber);
}

bool DelayRange::TakeConfig(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address.GetComponent(0) != component::kSystem || address.GetComponent(1) != component::kConfig) return false;
  // A value of another type at this address drops the kept configuration, so the next look-up
  // gives -1 and the default range returns.
  config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  return true;
}

ControlPointValueNormalizerRef DelayRange::Update(const ControlPointAddress& baseAddress,
                                                  const ControlPointAddress& address) {
  const int32_t maximum = LookUpMaximumDelay(config_, baseAddress, address, channelComponent_);
  // An empty result means "unchanged". With no configuration, the first call goes from -2 to -1
  // and builds a normalizer; a second call finds -1 again and returns none.
  if (maximum == maximum_) return ControlPointValueNormalizerRef();
  maximum_ = maximum;
  return GetCategory24Normalizer(float(maximum));
}

DelayFaderWidget::DelayFaderWidget(bool horizontal, uint32_t channelComponent, IControlPointValueUpdateGateway* gateway,
                                   IPageController* pageSource, QWidget* parent)
    : OrvFaderWidget(horizontal, gateway, pageSource, parent), range_(channelComponent) {
  // A known configuration reaches ControlPointValueUpdated() during this call, so range_ must
  // already be constructed.
  DelayRange::WatchConfig(gateway, this);  // without it the default range stays
  UpdateDelayRange();
}

void DelayFaderWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  // The range is updated first, so the base class handles the value with the new normalizer in
  // place.
  if (range_.TakeConfig(address, value)) UpdateDelayRange();
  OrvFaderWidget::ControlPointValueUpdated(address, value);
}

void DelayFaderWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  // The base class goes first because UpdateDelayRange() reads the address back through
  // GetSubscribedAddress().
  OrvFaderWidget::SetSubscribedAddress(address);
  UpdateDelayRange();  // paging may have moved the widget to another channel
}

void DelayFaderWidget::UpdateDelayRange() {
  const ControlPointValueNormalizerRef normalizer = range_.Update(GetBaseAddress(), GetSubscribedAddress());
  if (!normalizer) return;
  SetNormalizer(normalizer);
  RefreshDisplay();
}

}  // namespace msgkit
