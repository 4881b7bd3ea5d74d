// OrvSetValueButtonWidget.cpp — a button that writes one fixed value to its control point.
#include "widgets/OrvSetValueButtonWidget.h"


namespace msgkit {

int32_t CollectPresetAddressValues(const SingleAddressSubscriber& subscriber, const ControlPointValue& preset,
                                   ControlPointValueTable& table, int32_t sendFlags) {
  // What the subscriber would send (its own address and linked stripes), each with the preset.
  ControlPointValueTable current;
  if (subscriber.SingleAddressSubscriber::CollectAddressValues(current, sendFlags) != 0) return -1;
  auto it = current.MakeIterator();
  const ControlPointAddress* address;
  ControlPointValue* value;
  while (it.GetNextKeyAndValue(address, value) == 0) {
    if (table.PutValue(*address, preset) != 0) return -1;  // the table has logged
  }
  return 0;
}

OrvSetValueButtonWidget::OrvSetValueButtonWidget(bool disableAtPreset, const QString& text,
                                                 const ControlPointValue& preset,
                                                 IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                                 QWidget* parent)
    : OrvButtonWidget(text, gateway, pageSource, parent), preset_(preset), disableAtPreset_(disableAtPreset) {
  connect(this, &QAbstractButton::clicked, this, &OrvSetValueButtonWidget::Clicked);
  setAcceptDrops(false);
  setFocusPolicy(Qt::TabFocus);
}

void OrvSetValueButtonWidget::Clicked() {
  if (!disableAtPreset_ && GetNormalizedValue() == preset_) {
    // Forget the value, so the preset counts as a change and always goes out.
    SetNormalizedValue(ControlPointValue(), kSendFlagNoRepeat | kSendFlagStoreOnly);
  }
  SetNormalizedValue(preset_, 0);
  UpdateEnabledState();
}

bool OrvSetValueButtonWidget::ComputeEnabledState() const {
  return OrvButtonWidget::ComputeEnabledState() && IsValueKnown() &&
         !(disableAtPreset_ && GetNormalizedValue() == preset_);
}

void OrvSetValueButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                       const ControlPointValue& value) {
  OrvButtonWidget::ControlPointValueUpdated(address, value);
  if (address == GetSubscribedAddress()) UpdateEnabledState();
}

int32_t OrvSetValueButtonWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  if (!inPress_) return 0;
  return CollectPresetAddressValues(*this, preset_, table, sendFlags);
}

int32_t OrvSetValueButtonWidget::SaveToMessage(Message& archive, uint32_t flags) const {
  if (!inPress_) return 0;  // outside a drag there is nothing to copy
  return OrvButtonWidget::SaveToMessage(archive, flags);
}

void OrvSetValueButtonWidget::mousePressEvent(QMouseEvent* event) {
  inPress_ = true;
  OrvButtonWidget::mousePressEvent(event);
  inPress_ = false;
}

}  // namespace msgkit
