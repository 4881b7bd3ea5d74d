// BlinkingTextWidget.cpp — a playback unit's label that blinks while the unit reports a status to acknowledge.
#include "tapxd/BlinkingTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"

namespace msgkit {
namespace {

constexpr int kBlinkIntervalMillis = 500;

// The unit index of a label address: its first index (non-name) component, else 0.
int16_t FirstIndexComponent(const ControlPointAddress& address) {
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    if (address.GetComponent(i) >= 0) return address.GetComponent(i);
  }
  return 0;
}

}  // namespace

BlinkingTextWidget::BlinkingTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                       QWidget* parent)
    : ChannelLabelTextWidget(false, gateway, pageSource, parent),
      statusWatcher_(this, gateway, nullptr, int32_t(1u << kHiddenFlagBit)) {
  connect(&blinkTimer_, &QTimer::timeout, this, &BlinkingTextWidget::Blink);
}

void BlinkingTextWidget::Blink() {
  const bool wasSet = blinkState_;
  blinkState_ = !blinkState_;
  const QColor color = AdjustColorForScheme(wasSet ? QColor(Qt::white) : QColor(Qt::yellow));
  // The picture takes its text colour from the background, so the text stays readable.
  SetBaseColor(color);
}

void BlinkingTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  ChannelLabelTextWidget::SetSubscribedAddress(address);
  statusWatcher_.SetBaseAddress(address == ControlPointAddress()
                                    ? ControlPointAddress()
                                    : ControlPointAddress(component::kReelix, component::kShapeFactor,
                                                          component::kStatus, FirstIndexComponent(address)));
}

QString BlinkingTextWidget::FormatValue(const ControlPointValue& value) const {
  return value.GetType() == kValueTypeString ? ChannelLabelTextWidget::FormatValue(value) : QString();
}

void BlinkingTextWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                  const ControlPointValue& value) {
  ChannelLabelTextWidget::ControlPointValueUpdated(address, value);
  const ControlPointAddress& watched = statusWatcher_.GetSubscribedAddress();
  if (watched == ControlPointAddress() || address != watched) return;
  const int32_t status = value.GetInt32(0);
  const bool running = blinkTimer_.isActive();
  // A second positive status keeps the running rhythm rather than restarting it.
  if ((status > 0) == running) return;
  blinkState_ = status <= 0;
  Blink();
  if (status > 0) {
    blinkTimer_.start(kBlinkIntervalMillis);
  } else {
    blinkTimer_.stop();
  }
}

void BlinkingTextWidget::mousePressEvent(QMouseEvent* event) {
  ChannelLabelTextWidget::mousePressEvent(event);
  if (!blinkTimer_.isActive()) return;
  const ControlPointAddress watched = statusWatcher_.GetSubscribedAddress();
  const ControlPointValue acknowledged(int32_t(0));
  statusWatcher_.SetRawValue(acknowledged, 0);
  // The echo may be slow or never come (no right to write): stop now.
  ControlPointValueUpdated(watched, acknowledged);
}

void BlinkingTextWidget::showEvent(QShowEvent* event) {
  ChannelLabelTextWidget::showEvent(event);
  statusWatcher_.ClearFlagBit(kHiddenFlagBit);
}

void BlinkingTextWidget::hideEvent(QHideEvent* event) {
  ChannelLabelTextWidget::hideEvent(event);
  statusWatcher_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
