// DelayTextWidget.cpp — a text cell for a channel's delay, ranged by the frame configuration.
#include "widgets/DelayTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/DelayFaderWidget.h"

namespace msgkit {

DelayTextWidget::DelayTextWidget(uint32_t channelComponent, IControlPointValueUpdateGateway* gateway,
                                 IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), range_(channelComponent) {
  SetFixedSizingText(QStringLiteral("1360.0ms"));  // the widest delay text
  DelayRange::WatchConfig(gateway, this);  // without it the default range stays
  UpdateDelayRange();
}

void DelayTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (range_.TakeConfig(address, value)) UpdateDelayRange();
  OrvTextWidget::ControlPointValueUpdated(address, value);
}

void DelayTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvTextWidget::SetSubscribedAddress(address);
  UpdateDelayRange();  // paging may have moved the widget to another channel
}

void DelayTextWidget::UpdateDelayRange() {
  const ControlPointValueNormalizerRef normalizer = range_.Update(GetBaseAddress(), GetSubscribedAddress());
  if (!normalizer) return;
  SetNormalizer(normalizer);
  RefreshDisplay();
}

}  // namespace msgkit
