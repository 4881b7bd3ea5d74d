// CurrentMaxTextWidget.cpp — a text cell showing a value and the maximum from a second control point.
#include "widgets/CurrentMaxTextWidget.h"

#include "controlpoints/LinearFloatControlPointValueNormalizer.h"

namespace msgkit {

// Shows a value, a maximum or both in one text cell, with the maximum arriving through a second
// subscriber that has this widget as its target. ControlPointValueUpdated tells the two apart by
// address: a current value goes to the base, while a maximum becomes the upper end of a new
// normalizer range. The second subscriber starts with its hidden flag set, which showEvent clears
// and hideEvent sets again.
CurrentMaxTextWidget::CurrentMaxTextWidget(bool showCurrent, bool showMaximum, IControlPointValueUpdateGateway* gateway,
                                           IPageController* pageSource, QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent),
      showCurrent_(showCurrent),
      showMaximum_(showMaximum),
      maximumSubscriber_(this, gateway, pageSource, int32_t(1u << kHiddenFlagBit)) {}

QString CurrentMaxTextWidget::FormatValue(const ControlPointValue& value) const {
  const QString current = OrvTextWidget::FormatValue(value);
  const QString maximum = OrvTextWidget::FormatValue(maximumSubscriber_.GetNormalizedValue());
  // Without a maximum text the separator is dropped too: "5 / 20" becomes "5".
  if (showCurrent_ && showMaximum_) return maximum.isEmpty() ? current : current + QStringLiteral(" / ") + maximum;
  if (showCurrent_) return current;
  return showMaximum_ ? maximum : QString();
}

ControlPointValue CurrentMaxTextWidget::ParseText(const QString& text) const {
  const qsizetype slash = text.indexOf(QLatin1Char('/'));
  // For "5 / 20" the slash is at index 2, so the base parses "5 " with its trailing blank.
  return OrvTextWidget::ParseText(slash < 0 ? text : text.left(slash));
}

void CurrentMaxTextWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                    const ControlPointValue& value) {
  const ControlPointAddress& maximumAddress = maximumSubscriber_.GetSubscribedAddress();
  // An unassigned maximum has the default address, so that is ruled out before the comparison.
  if (maximumAddress == ControlPointAddress() || address != maximumAddress) {
    OrvTextWidget::ControlPointValueUpdated(address, value);
    return;
  }
  ControlPointValue minimum;
  // The lower end takes the type of the maximum, so both ends of the range match.
  minimum.SetToDefault(value.GetType());
  ControlPointValueNormalizerRef range(
      NewObject<LinearFloatControlPointValueNormalizer>(minimum, value, 0.0f, 1.0f));
  if (range) SetNormalizer(range);  // out of memory keeps the old range
  RefreshDisplay();
}

void CurrentMaxTextWidget::showEvent(QShowEvent* event) {
  OrvTextWidget::showEvent(event);
  maximumSubscriber_.ClearFlagBit(kHiddenFlagBit);
}

void CurrentMaxTextWidget::hideEvent(QHideEvent* event) {
  OrvTextWidget::hideEvent(event);
  maximumSubscriber_.SetFlagBit(kHiddenFlagBit);
}

}  // namespace msgkit
