// RatioTextWidget.cpp — the ratio cell of a dynamics unit: its drag range depends on which side of 1:1 the ratio is.
#include "windows/mixing/RatioTextWidget.h"

#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"

#include <QFontMetrics>

namespace msgkit {

namespace {

// Built on the first call and then shared by all ratio cells. Reevaluate compares normalizers by
// object, so handing out one instance is what lets it see that the range is unchanged.
const ControlPointValueNormalizerRef& CompressingRatioNormalizer() {
  static const ControlPointValueNormalizerRef normalizer(
      new LinearFloatControlPointValueNormalizer(ControlPointValue(1.0f), ControlPointValue(20.0f), 0.0f, 1.0f));
  return normalizer;
}

// The counterpart for ratios below 1, also used while no float value is known.
const ControlPointValueNormalizerRef& ExpandingRatioNormalizer() {
  static const ControlPointValueNormalizerRef normalizer(
      new LinearFloatControlPointValueNormalizer(ControlPointValue(0.1f), ControlPointValue(1.0f), 0.0f, 1.0f));
  return normalizer;
}

const QColor kExpandingRatioBackground(255, 192, 96);

}  // namespace

RatioTextWidget::RatioTextWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                 QWidget* parent)
    : OrvTextWidget(gateway, pageSource, parent) {
  setMinimumWidth(GetCachedTextWidth(fontMetrics(), QStringLiteral("888.88")) + 8);
  // Gives the cell a range and drag speed before a value arrives: without a float that is 0.1 to 1
  // and 100 pixels.
  Reevaluate();
}

RatioTextWidget::~RatioTextWidget() = default;

// The base class takes the value first, because Reevaluate reads it back through GetRawValue.
// During a press the check is skipped, and mouseReleaseEvent makes up for it.
void RatioTextWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvTextWidget::ControlPointValueUpdated(address, value);
  if (!IsPressActive()) Reevaluate();
}

void RatioTextWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvTextWidget::SetSubscribedAddress(address);
  if (!IsPressActive()) Reevaluate();
}

int32_t RatioTextWidget::SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  const int32_t result = OrvTextWidget::SendValues(addresses, values);
  if (!IsPressActive()) Reevaluate();
  return result;
}

// Needs no press check: this is where a range held back during the drag catches up. A drag from 1
// to 4 runs on 0.1 to 20 throughout, and the next one on 1 to 20.
void RatioTextWidget::mouseReleaseEvent(QMouseEvent* event) {
  OrvTextWidget::mouseReleaseEvent(event);
  Reevaluate();
}

void RatioTextWidget::GetColors(QColor& fill, QColor& background) const {
  OrvTextWidget::GetColors(fill, background);
  if (expanding_) background = kExpandingRatioBackground;
}

// Picks range, drag length and background from the raw value. 0.5 gives 0.1 to 1, 100 pixels and
// orange; 1 gives the category 5 normalizer and 2000 pixels; 4 gives 1 to 20 and 2000 pixels. A
// value that is no float gets the range of 0.5 but not the orange.
void RatioTextWidget::Reevaluate() {
  const ControlPointValue& raw = GetRawValue();
  const bool known = raw.GetType() == kValueTypeFloat;
  const float ratio = known ? raw.GetFloat() : 0.0f;
  const ControlPointValueNormalizerRef& chosen = !known || ratio < 1.0f ? ExpandingRatioNormalizer()
                                                 : ratio > 1.0f          ? CompressingRatioNormalizer()
                                                                         : GetCategory5Normalizer();
  // Sets the normalizer only when it is a different object, so an update within the same range
  // leaves it alone.
  if (GetNormalizer().GetItem() != chosen.GetItem()) SetNormalizer(chosen);
  steps_ = known && ratio >= 1.0f ? 2000.0f : 100.0f;
  SetDragPixelsPerRange(steps_);
  const bool expanding = known && ratio < 1.0f;
  // Repaints only when the ratio crosses to or from the expanding side.
  if (expanding != expanding_) {
    expanding_ = expanding;
    update();
  }
}

}  // namespace msgkit
