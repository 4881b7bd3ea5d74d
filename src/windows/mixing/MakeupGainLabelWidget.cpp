// MakeupGainLabelWidget.cpp — the caption under a dynamics unit's last cell: "Range" for a gate, else "Makeup Gain".
#include "windows/mixing/MakeupGainLabelWidget.h"

#include <QCoreApplication>

namespace msgkit {

// Picks the caption from two inputs that arrive through the same callback: the ratio this label is
// bound to and the value listing_ subscribes to for itself. RefreshDisplay recomputes the text
// from both, and a value listing_ takes or a page change calls it directly.
MakeupGainLabelWidget::MakeupGainLabelWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                             QWidget* parent)
    : OrvLabelWidget(gateway, pageSource, parent), listing_(*this) {
  listing_.Subscribe();
  RefreshDisplay();
}

MakeupGainLabelWidget::~MakeupGainLabelWidget() = default;

void MakeupGainLabelWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                     const ControlPointValue& value) {
  // A value taken by listing_ stops here, so the base class does not receive it as the label's own
  // ratio.
  if (listing_.TakeValue(address, value)) {
    RefreshDisplay();
    return;
  }
  OrvLabelWidget::ControlPointValueUpdated(address, value);
}

void MakeupGainLabelWidget::PageChanged(int16_t index0, int16_t index1, int16_t empty) {
  OrvLabelWidget::PageChanged(index0, index1, empty);
  RefreshDisplay();
}

void MakeupGainLabelWidget::RefreshDisplay() {
  const ControlPointValue& ratio = GetRawValue();
  // The type test precedes GetFloat, so only a float ratio is read. Both ends count: 0.0 and 0.05
  // pass, 0.5 does not.
  const bool gate = listing_.IsOwnerListed() && ratio.GetType() == kValueTypeFloat && ratio.GetFloat() >= 0.0f &&
                    ratio.GetFloat() <= 0.1f;
  setText(gate ? QCoreApplication::translate("MakeupGainLabelWidget", "Range")
               : QCoreApplication::translate("MakeupGainLabelWidget", "Makeup Gain"));
}

}  // namespace msgkit
