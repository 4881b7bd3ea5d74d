// OrvMeter.cpp — the bar meter lit in colour bands, and its band table.
#include "widgets/OrvMeter.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace msgkit {

// Paints a normalized level as a bar of coloured bands and builds the band table that meters can
// share. A value update records the old level before the base class takes the new one, so a
// refresh made during that update invalidates only the stretch between the two. Painting then
// walks the bands in ascending order until it reaches the level, and fills the rest with the unlit
// colour. A negative number serves throughout as "none": no further band, no float value, no
// update in progress.
int32_t ColorRangeInfo::AddRange(float threshold, const QColor& color) {
  if (thresholds_.AppendItem(threshold) != 0) return -1;
  if (colors_.AppendItem(color) != 0) {
    (void)thresholds_.EnsureCapacity(thresholds_.GetNumItems() - 1, true);
    return -1;
  }
  return 0;
}

float ColorRangeInfo::GetRange(uint32_t index, QColor& color) const {
  // Only the threshold count is checked, so both queues must hold the same number of items;
  // AddRange keeps them paired.
  if (index >= thresholds_.GetNumItems()) return -1.0f;
  color = colors_[index];
  return thresholds_[index];
}

const ColorRangeInfoRef& GetDefaultMeterColorRanges() {
  static ColorRangeInfoRef ranges(new ColorRangeInfo);
  static bool filled = false;
  // While no normalizer is available the table stays empty and the next call tries again. Callers
  // already hold a reference to this same table, so bands added later reach them too.
  if (!filled) {
    const ControlPointValueNormalizerRef normalizer = GetMeterLevelNormalizer();
    if (normalizer) {
      filled = true;
      // A result that is not a float becomes -1.0, which readers take as the end of the table.
      const auto threshold = [&](float decibels) {
        const ControlPointValue v = normalizer->Normalize(ControlPointValue(decibels));
        return v.GetType() == kValueTypeFloat ? v.GetFloat() : -1.0f;
      };
      (void)ranges->AddRange(threshold(-6.0f), Qt::green);
      (void)ranges->AddRange(threshold(-1.0f), Qt::yellow);
      (void)ranges->AddRange(threshold(0.0f), Qt::red);
    }
  }
  return ranges;
}

QColor GetUnknownMeterColor() {
  if (IsDarkColorSchemeEnabled() == 0) return {150, 150, 150};
  return QApplication::palette().color(QPalette::Active, QPalette::Mid);
}

OrvMeterWidget::OrvMeterWidget(bool vertical, IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                               QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent), vertical_(vertical) {
  // Every pixel is painted here. Painting on screen is left out: Qt 6 no longer paints such widgets.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void OrvMeterWidget::SetRangeInfo(const ColorRangeInfoRef& info) {
  rangeInfo_ = info;
  update();
}

// QRect's corner points are inclusive, hence the -1 on the far edge. A vertical bar 100 high gives
// rows 50 to 74 for 0.25..0.5. Neighbouring stretches round their shared edge alike, so they
// neither overlap nor leave a gap.
QRect OrvMeterWidget::ComputeBarRect(float from, float to, int32_t w, int32_t h) const {
  const auto round = [](double x) { return int32_t(std::round(x)); };
  if (vertical_) {
    return {QPoint(0, h - round(double(to) * h)), QPoint(w - 1, h - round(double(from) * h) - 1)};
  }
  return {QPoint(round(double(from) * w), 0), QPoint(round(double(to) * w) - 1, h - 1)};
}

float OrvMeterWidget::GetRange(uint32_t index, QColor& color) const {
  if (rangeInfo_) return rangeInfo_->GetRange(index, color);
  if (index != 0) return -1.0f;
  color = Qt::green;
  return 1.0f;
}

QColor OrvMeterWidget::GetLevelColor(float level) const {
  if (!rangeInfo_) return Qt::white;
  QColor result = Qt::white;
  for (uint32_t i = 0;; ++i) {
    QColor color;
    const float threshold = rangeInfo_->GetRange(i, color);
    if (threshold < 0.0f) break;
    result = color;
    // A level equal to a threshold belongs to the next band: with thresholds 0.5 and 0.8, level
    // 0.5 takes the second colour. Past the last threshold the last colour stays.
    if (threshold > level) break;
  }
  return result;
}

void OrvMeterWidget::DrawBar(QPainter& painter, float from, float to, int32_t w, int32_t h) {
  painter.fillRect(ComputeBarRect(from, to, w, h), rangeInfo_ ? rangeInfo_->unlitColor : QColor(Qt::black));
}

void OrvMeterWidget::DrawMeter(QPainter& painter, QPaintEvent* event, float level, int32_t w, int32_t h) {
  (void)event;
  if (!meteringOn_) {
    DrawBar(painter, 0.0f, 1.0f, w, h);
    return;
  }
  float from = 0.0f;
  if (level > 0.0f) {
    for (uint32_t i = 0;; ++i) {
      QColor color;
      const float threshold = GetRange(i, color);
      if (threshold < 0.0f) break;
      // With bands ending at 0.5 and 0.8, level 0.6 paints 0..0.5 in the first colour and 0.5..0.6
      // in the second.
      const float end = level > threshold ? threshold : level;
      painter.fillRect(ComputeBarRect(from, end, w, h), color);
      from = end;
      if (end >= level) break;
    }
  }
  // Qt does not erase the background of this widget, so the part above the level must be painted
  // on each pass.
  if (from < 1.0f) DrawBar(painter, from, 1.0f, w, h);
}

float OrvMeterWidget::CurrentLevel() const {
  const ControlPointValue& value = GetNormalizedValue();
  return value.GetType() == kValueTypeFloat ? value.GetFloat() : -1.0f;
}

void OrvMeterWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (GetFlags() == 0 && IsValueKnown()) {
    DrawMeter(painter, event, meteringOn_ ? CurrentLevel() : 0.0f, width(), height());
  } else {
    painter.fillRect(rect(), GetUnknownMeterColor());
  }
}

void OrvMeterWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  previousValue_ = CurrentLevel();
  OrvSimpleWidget::ControlPointValueUpdated(address, value);
  previousValue_ = -1.0f;
}

void OrvMeterWidget::RefreshDisplay() {
  if (previousValue_ < 0.0f) {
    OrvSimpleWidget::RefreshDisplay();
    return;
  }
  // Reached only while ControlPointValueUpdated is running with a float as the old value; other
  // refreshes go to the base class above.
  const float now = CurrentLevel();
  update(ComputeBarRect(std::min(previousValue_, now), std::max(previousValue_, now), width(), height()));
}

// Counting a switched-off meter as known makes paintEvent draw an empty bar instead of the unknown
// colour.
bool OrvMeterWidget::IsValueKnown() const { return !meteringOn_ || OrvSimpleWidget::IsValueKnown(); }

int32_t OrvMeterWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  (void)table;
  (void)sendFlags;
  return 0;
}

void OrvMeterWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  // An empty address passes through even when metering is off, so clearing the subscription still
  // works.
  if (meteringOn_ || address == ControlPointAddress()) {
    OrvSimpleWidget::SetSubscribedAddress(address);
    return;
  }
  ControlPointAddress standBy(address, -1);
  standBy.SetComponent(0, -1);
  OrvSimpleWidget::SetSubscribedAddress(standBy);
}

void OrvMeterWidget::SetMeteringEnabled(bool on) {
  if (on == meteringOn_) return;
  // Set before the flags are touched, so that a SetSubscribedAddress call made from there already
  // chooses by the new state. The flags end up as they were.
  meteringOn_ = on;
  const int32_t flags = GetFlags();
  SetFlagBit(0);
  SetFlags(flags);
  update();
}

void OrvMeterWidget::mousePressEvent(QMouseEvent* event) {
  if (IsRightMouseButton(event)) {
    OrvSimpleWidget::mousePressEvent(event);
    return;
  }
  Q_EMIT MeterClicked();
}

}  // namespace msgkit
