// DynamicsHoldTextWidget.cpp — a dynamics unit's hold time cell, editable only where the channel has the second dynamics type.
#include "windows/mixing/DynamicsHoldTextWidget.h"

#include "util/ValueNormalizerFactory.h"

namespace msgkit {

// Ties a text cell's enabled state to the channel's dynamics type. Configuration updates are taken
// by the listing and all other values go on to the base cell; a new configuration or a new address
// recomputes the cached flag that the enabled state depends on.
DynamicsHoldTextWidget::DynamicsHoldTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                               QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent), listing_(*this) {
  SetNormalizer(GetCategory44Normalizer());
  listing_.Subscribe();
  Reevaluate();
}

DynamicsHoldTextWidget::~DynamicsHoldTextWidget() = default;

void DynamicsHoldTextWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  if (listing_.TakeValue(address, value)) {
    Reevaluate();
    return;
  }
  OrvTextWidget::ControlPointValueUpdated(address, value);
}

void DynamicsHoldTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvTextWidget::SetSubscribedAddress(address);
  // The listing looks up the owner's page index and base address, so the answer can change while
  // the configuration stays the same.
  Reevaluate();
}

bool DynamicsHoldTextWidget::ComputeEnabledState() const {
  return OrvTextWidget::ComputeEnabledState() && listed_;
}

void DynamicsHoldTextWidget::Reevaluate() {
  listed_ = listing_.IsOwnerListed();
  UpdateEnabledState();
}

}  // namespace msgkit
