// OrvPageLabelToggleButtonWidget.cpp — the head button of a paged strip: the channel number, its select toggle, and its patch state.
#include "widgets/OrvPageLabelToggleButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QMouseEvent>

#include <cstdlib>

namespace msgkit {

// Labels a toggle button with one component of its subscribed address and reports right presses on
// that label through a signal. The patchable variant adds a second subscriber, whose address is
// derived from the button's own each time that changes. Updates for both addresses arrive in the
// same ControlPointValueUpdated, which tells them apart by address and shows a patch as red,
// underlined text and a red indicator, if there is one. Showing and hiding the button clears and
// sets the hidden flag of the second subscriber.
OrvPageLabelToggleButtonWidget::OrvPageLabelToggleButtonWidget(int16_t channelType, int32_t componentIndex,
                                                               IControlPointValueUpdateGateway* gateway,
                                                               IPageController* pageSource, QWidget* parent)
    : OrvToggleButtonWidget(QString(), gateway, pageSource, parent),
      componentIndex_(componentIndex),
      channelType_(channelType) {
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

void OrvPageLabelToggleButtonWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvToggleButtonWidget::SetSubscribedAddress(address);
  // The text is empty for an empty address, a component index out of range or a negative
  // component. Otherwise it counts from one: component 4 reads "5".
  const bool valid = address != ControlPointAddress() && componentIndex_ >= 0 &&
                     uint32_t(componentIndex_) < ControlPointAddress::kNumComponents &&
                     address.GetComponent(uint32_t(componentIndex_)) >= 0;
  setText(valid ? QString::number(address.GetComponent(uint32_t(componentIndex_)) + 1) : QString());
}

void OrvPageLabelToggleButtonWidget::mousePressEvent(QMouseEvent* event) {
  const ControlPointAddress& address = GetSubscribedAddress();
  if (event->button() == Qt::RightButton && address != ControlPointAddress()) {
    const int w = width(), h = height();
    const int t = GetCachedTextWidth(fontMetrics(), text());
    const int f = fontMetrics().height();
    const QPoint at = event->position().toPoint();
    // A wide button gives the number a wider target.
    const int reach = (w - t > 20) ? t / 2 + 10 : t / 2;
    // Only a press near the centred number counts. With a width of 100 and text 40 wide, reach is
    // 30, so x from 21 to 79 hits; at width 50 reach is 20, the text itself.
    if (std::abs(at.x() - w / 2) < reach && std::abs(at.y() - h / 2) < f / 2) {
      event->accept();
      const int16_t channel = componentIndex_ >= 0 && uint32_t(componentIndex_) < ControlPointAddress::kNumComponents
                                  ? address.GetComponent(uint32_t(componentIndex_))
                                  : int16_t(0);
      // The signal carries the zero-based component, not the number shown. The cast through
      // uint16_t keeps a negative one within 16 bits: -1 goes out as 65535.
      Q_EMIT PageLabelContextMenuRequested(uint32_t(uint16_t(channel)), IsPatchable(), channelType_);
      return;
    }
  }
  // Other buttons, and right presses beside the number, keep the base class behaviour.
  OrvToggleButtonWidget::mousePressEvent(event);
}

// The patch subscriber starts with its hidden flag set, matching a widget not yet shown; the first
// showEvent clears it.
OrvPatchablePageLabelToggleButtonWidget::OrvPatchablePageLabelToggleButtonWidget(
    int16_t channelType, int32_t componentIndex, IControlPointValueUpdateGateway* patchGateway,
    IControlPointValueUpdateGateway* gateway, IPageController* pageSource, QWidget* parent)
    : OrvPageLabelToggleButtonWidget(channelType, componentIndex, gateway, pageSource, parent),
      patchSubscriber_(this, patchGateway, nullptr, int32_t(1u << kHiddenFlagBit)) {}

bool OrvPatchablePageLabelToggleButtonWidget::IsPatched() const {
  const ControlPointValue& patch = patchSubscriber_.GetRawValue();
  // Zero counts as patched. A negative number, or a value of another type, means unpatched.
  return patch.GetType() == kValueTypeInt32 && patch.GetInt32() >= 0;
}

std::optional<QColor> OrvPatchablePageLabelToggleButtonWidget::GetCustomTextColor() const {
  if (IsPatched()) return QColor(Qt::red);
  return std::nullopt;
}

void OrvPatchablePageLabelToggleButtonWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvPageLabelToggleButtonWidget::SetSubscribedAddress(address);
  // Input Select 5 has its patch at Input Patch 5.
  patchSubscriber_.SetBaseAddress(address == ControlPointAddress()
                                      ? ControlPointAddress()
                                      : ControlPointAddress(address.GetComponent(0), component::kPatch,
                                                            address.GetComponent(2)));
}

void OrvPatchablePageLabelToggleButtonWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                       const ControlPointValue& value) {
  OrvPageLabelToggleButtonWidget::ControlPointValueUpdated(address, value);
  const ControlPointAddress& patchAddress = patchSubscriber_.GetSubscribedAddress();
  // Updates of the button's own address end here, handled by the base class alone. The test for an
  // empty patch address keeps an update with an empty address from matching.
  if (patchAddress == ControlPointAddress() || address != patchAddress) return;
  const bool patched = IsPatched();
  QFont f = font();
  // The underline doubles as the record of the last patch state shown, so font and indicator are
  // touched only when that state flips.
  if (f.underline() != patched) {
    f.setUnderline(patched);
    setFont(f);
    if (patchIndicator_ != nullptr) {
      if (patched) {
        SetWidgetBackgroundColor(patchIndicator_, QColor(Qt::red), true);
      } else {
        ClearWidgetColors(patchIndicator_);
      }
    }
  }
  Toggled();  // the state colours again, with the red text when patched
}

void OrvPatchablePageLabelToggleButtonWidget::showEvent(QShowEvent* event) {
  OrvPageLabelToggleButtonWidget::showEvent(event);
  patchSubscriber_.ClearFlagBit(kHiddenFlagBit);
}

void OrvPatchablePageLabelToggleButtonWidget::hideEvent(QHideEvent* event) {
  OrvPageLabelToggleButtonWidget::hideEvent(event);
  patchSubscriber_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
