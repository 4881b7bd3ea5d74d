// DynamicsModeButton.cpp — one of a dynamics unit's mode buttons (Gate, Expander, Compressor, Limiter), all over the unit's ratio.
#include "windows/mixing/DynamicsModeButton.h"

#include <QMouseEvent>

namespace msgkit {

DynamicsModeButton::DynamicsModeButton(const QString& caption, const ControlPointValueNormalizerRef& normal,
                                       const ControlPointValueNormalizerRef& listed,
                                       IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                       QWidget* parent)
    : OrvToggleButtonWidget(caption, gateway, pageSource, parent), listing_(*this), normal_(normal), listed_(listed) {
  Reevaluate();
  listing_.Subscribe();
}

DynamicsModeButton::~DynamicsModeButton() = default;

void DynamicsModeButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (listing_.TakeValue(address, value)) {
    Reevaluate();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

void DynamicsModeButton::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  OrvToggleButtonWidget::PageChanged(index0, index1, empty);
  Reevaluate();
}

void DynamicsModeButton::SetBaseAddress(const ControlPointAddress& address) {
  OrvToggleButtonWidget::SetBaseAddress(address);
  Reevaluate();
}

void DynamicsModeButton::Reevaluate() {
  listedScheme_ = listing_.IsOwnerListed();
  const ControlPointValueNormalizerRef& chosen = listedScheme_ ? listed_ : normal_;
  if (chosen) {
    SetNormalizer(chosen);
    ClearFlagBit(0);
  } else {
    // No such mode on this channel: no address, no subscription, no state shown.
    SetFlagBit(0);
    ClearValue();
  }
  UpdateEnabledState();
  RefreshDisplay();
}

void DynamicsModeButton::mousePressEvent(QMouseEvent* event) {
  // A mode is left only by choosing another one.
  const ControlPointValue& current = GetNormalizedValue();
  if (current.GetType() == kValueTypeBool && current.GetBool()) {
    event->accept();
    return;
  }
  OrvToggleButtonWidget::mousePressEvent(event);
}

}  // namespace msgkit
