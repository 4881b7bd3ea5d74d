// AmbraDelaysDisplayWidget.cpp — the early-reflection taps of one Ambra unit as points of delay and level, draggable.
#include "windows/mixing/AmbraDelaysDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/DurationDisplayNormalizers.h"
#include "util/LevelDisplayNormalizers.h"
#include "util/ValueNormalizerFactory.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace msgkit {

using namespace component;

namespace {

constexpr int32_t kDelaysWriteAction = 0;
// Tested against the result of ToControlChangeModifiers in mouseMoveEvent; while it is set, a drag
// writes only to addresses that already have a cached value.
constexpr int32_t kDelaysModifierMiddle = 4;
constexpr int32_t kDefaultMaxDelay = 4800;
constexpr int32_t kLargestAxisDelay = 32784000;
constexpr float kLowestAxisLevel = -90.0f;
constexpr float kHighestAxisLevel = 10.0f;
// Must stay in ascending order, because paintEvent stops at the first delay that falls at or
// beyond the right edge.
constexpr int32_t kAxisDelays[] = {0,    480,   960,   1440,  1920,  2400,  2880,  3360,  3840, 4320,
                                   4800, 7200,  9600,  12000, 14400, 16800, 19200, 24000, 28800};
// Must stay in descending order: y then grows along the list, and paintEvent stops at the first
// line at or below the bottom edge.
constexpr int32_t kAxisLevels[] = {10, 5, 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -80};

// Saturates instead of wrapping, so a result far outside the widget keeps its side.
int32_t ClampToInt32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The delay's millisecond text up to its decimal point, then "ms": 480 gives "10ms".
QString WholeMilliseconds(int32_t delay) {
  const ControlPointValueNormalizerRef display = GetAmbraERDelayDisplayNormalizer();
  QString text = display ? QString::fromUtf8(display->Normalize(ControlPointValue(delay)).GetString()) : QString();
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  if (dot >= 0) text.truncate(dot);
  return text + QStringLiteral("ms");
}

// The delay at normalized position 1.0, the upper limit for dragged delays; 32767 stands in when
// there is no normalizer.
int32_t LargestTapDelay() {
  const ControlPointValueNormalizerRef normalizer = GetCategory22Normalizer();
  return normalizer ? normalizer->Denormalize(ControlPointValue(1.0f)).GetInt32(32767) : 32767;
}

}  // namespace

AmbraDelaysDisplayWidget::AmbraDelaysDisplayWidget(int16_t firstTap, int32_t tapCount,
                                                   IControlPointValueUpdateGateway* gateway,
                                                   IPageController* pageSource, QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent), ILabelInfoProvider(this), firstTap_(firstTap), tapCount_(tapCount) {
  // The axes and the owner's estimate follow each batch, so the gateway must say when one ends.
  IControlPointValueUpdateGateway* own = GetGateway();
  SetGateway(nullptr);
  SetGateway(own, true);
  ControlPointAddress base(kAmbra, kChannel, kEarlyReflection, kLevel, 0);
  // Component 4 holds the unit and is the one the offset address steps; component 5 holds the tap
  // and stays at the first tap, since ChangeSubscription fills in the others itself.
  base.SetComponent(5, firstTap);
  SetBaseAddress(base);
  SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 0, 1));
}

// Takes the unit from the currently subscribed address, so the same tap number refers to another
// unit once the subscription moves.
ControlPointAddress AmbraDelaysDisplayWidget::TapAddress(int16_t kind, int16_t tap) const {
  ControlPointAddress address(kAmbra, kChannel, kEarlyReflection, kind, GetSubscribedAddress()[4]);
  address.SetComponent(5, tap);
  return address;
}

// Subscribes or unsubscribes level and delay of every tap in one call, so 8 taps make 16
// addresses. The unit comes from the argument, not from the subscribed address. If the list cannot
// grow, it returns -1 before the gateway is called, so no partial set is registered.
int32_t AmbraDelaysDisplayWidget::ChangeSubscription(const ControlPointAddress& address, bool subscribe) {
  ListAddressSet set;
  for (int16_t kind : {kLevel, kDelay}) {
    for (int32_t d = 0; d < tapCount_; ++d) {
      ControlPointAddress a = address;
      a.SetComponent(3, kind);
      a.SetComponent(5, int16_t(firstTap_ + d));
      if (set.GetAddresses().AppendItem(a) != 0) return -1;
    }
  }
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  return subscribe ? gateway->AddMixerSubscription(set, this) : gateway->RemoveMixerSubscription(set, this);
}

int32_t AmbraDelaysDisplayWidget::SubscribeAddress(const ControlPointAddress& address) {
  return ChangeSubscription(address, true);
}

int32_t AmbraDelaysDisplayWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  return ChangeSubscription(address, false);
}

// Drops the former unit's values before the base class takes the new address; clearing afterwards
// would also discard any value that arrived during that call.
void AmbraDelaysDisplayWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  values_.clear();
  OrvSimpleWidget::SetSubscribedAddress(address);
}

// Only stores the value; axes and painting wait for ControlPointValueUpdatesDone. The unit check
// keeps late updates for a previously shown unit out of the map.
void AmbraDelaysDisplayWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value) {
  if (address[0] != kAmbra || address[1] != kChannel || address[2] != kEarlyReflection) return;
  if (address[4] != GetSubscribedAddress()[4]) return;
  values_[address] = value;
}

// The axes are updated first, so a receiver of DelaysStateChanged reads the ranges that belong to
// the new values.
void AmbraDelaysDisplayWidget::ControlPointValueUpdatesDone() {
  UpdateAxes();
  Q_EMIT DelaysStateChanged();
}

// The pointer refers into values_: later insertions leave it valid, but SetSubscribedAddress
// clears the map and invalidates it.
const ControlPointValue* AmbraDelaysDisplayWidget::GetTapValue(int16_t kind, int16_t tap) const {
  const auto it = values_.find(TapAddress(kind, tap));
  return it != values_.end() ? &it->second : nullptr;
}

// Starts from the default range each time, so the axes also shrink back when taps return. With
// taps at 6000 samples and -24 dB and at 960 samples and +3 dB, the axes become 0 to 6000 samples
// and -24 to +3 dB.
void AmbraDelaysDisplayWidget::UpdateAxes() {
  if (GetSubscribedAddress()[4] < 0) return;
  int64_t delay = kDefaultMaxDelay;
  float low = -10.0f;
  float high = 0.0f;
  for (int32_t d = 0; d < tapCount_; ++d) {
    const int16_t tap = int16_t(firstTap_ + d);
    if (const ControlPointValue* v = GetTapValue(kDelay, tap)) delay = std::max<int64_t>(delay, v->GetInt32(0));
    if (const ControlPointValue* v = GetTapValue(kLevel, tap)) {
      const float level = v->GetFloat(0.0f);
      if (level < low) low = level;
      if (level > high) high = level;
    }
  }
  const int32_t newMaxDelay = int32_t(std::clamp<int64_t>(delay, kDefaultMaxDelay, kLargestAxisDelay));
  // NaN fails both comparisons above, so the bounds stay finite.
  const float newMin = std::clamp(low, kLowestAxisLevel, kHighestAxisLevel);
  const float newMax = std::clamp(high, kLowestAxisLevel, kHighestAxisLevel);
  // The comparison needs the old bounds, while the signals go out only after all three members are
  // stored, so a receiver never sees a half-updated range.
  const bool horizontal = newMaxDelay != maxDelay_;
  const bool vertical = newMin != minLevel_ || newMax != maxLevel_;
  maxDelay_ = newMaxDelay;
  minLevel_ = newMin;
  maxLevel_ = newMax;
  if (horizontal) Q_EMIT HorizontalAxisChanged();
  if (vertical) Q_EMIT VerticalAxisChanged();
  update();
}

// Linear and truncated: at width 400 and a maximum of 4800, delay 1200 gives x = 100.
int32_t AmbraDelaysDisplayWidget::XForDelay(int32_t delay) const {
  if (maxDelay_ <= 0) return 0;
  return ClampToInt32(int64_t(width()) * delay / maxDelay_);
}

// Inverse of XForDelay, in steps of maxDelay_ / width(), 12 samples per pixel at width 400 and
// 4800 samples. An x outside the widget gives a negative delay or one above the maximum, so
// writers must clamp the result.
int32_t AmbraDelaysDisplayWidget::DelayForX(int32_t x) const {
  if (width() <= 0) return 0;
  return ClampToInt32(int64_t(x) * maxDelay_ / width());
}

// Puts maxLevel_ at y = 0 and minLevel_ at y = h. For h = 200 and -10 to 0 dB, -2.5 dB gives 200 -
// 200 * 7.5 / 10 = 50. The height is a parameter because axis labels pass their own length.
int32_t AmbraDelaysDisplayWidget::YForLevel(float level, int32_t h) const {
  const float range = maxLevel_ - minLevel_;
  if (!(range > 0.0f)) return 0;
  const float y = std::round(float(h) - float(h) * (level - minLevel_) / range);
  // Converting a float outside the int32_t range is undefined, so extreme results are cut off
  // before the cast.
  if (!(y > -1e9f)) return -1000000000;  // NaN too
  if (y > 1e9f) return 1000000000;
  return int32_t(y);
}

float AmbraDelaysDisplayWidget::LevelForY(int32_t y) const {
  const int32_t h = height();
  if (h <= 0) return minLevel_;
  return minLevel_ + float(h - y) / float(h) * (maxLevel_ - minLevel_);
}

bool AmbraDelaysDisplayWidget::TapPoint(int16_t tap, int32_t& x, int32_t& y) const {
  const ControlPointValue* level = GetTapValue(kLevel, tap);
  const ControlPointValue* delay = GetTapValue(kDelay, tap);
  // The types must match exactly, so a value of another type hides the tap from both painting and
  // picking.
  if (level == nullptr || delay == nullptr || level->GetType() != kValueTypeFloat ||
      delay->GetType() != kValueTypeInt32) {
    return false;
  }
  x = XForDelay(delay->GetInt32());
  y = YForLevel(level->GetFloat(), height());
  return true;
}

// Positions are not limited to the strip: with length 400 and a maximum of 4800, the 28800 label
// lands at 2400. An unknown axis or an index past the table returns -1 and leaves the outputs
// untouched.
int32_t AmbraDelaysDisplayWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                                   int32_t& position) const {
  if (axis == 0 && index >= 0 && index < int32_t(std::size(kAxisDelays))) {
    const int32_t delay = kAxisDelays[index];
    text = WholeMilliseconds(delay);
    position = maxDelay_ > 0 ? ClampToInt32(int64_t(length) * delay / maxDelay_) : 0;
    return 0;
  }
  if (axis == 1 && index >= 0 && index < int32_t(std::size(kAxisLevels))) {
    text = QStringLiteral("%1dB").arg(kAxisLevels[index]);
    position = YForLevel(float(kAxisLevels[index]), length);
    return 0;
  }
  return -1;
}

void AmbraDelaysDisplayWidget::paintEvent(QPaintEvent*) {
  const int32_t w = width();
  const int32_t h = height();
  if (w <= 0 || h <= 0) return;
  QPainter painter(this);
  painter.fillRect(rect(), QApplication::palette().brush(QPalette::Base));
  painter.setPen(QColor(Qt::lightGray));
  for (int32_t delay : kAxisDelays) {
    const int32_t x = XForDelay(delay);
    if (x >= w) break;
    painter.drawLine(x, 0, x, h);
  }
  for (int32_t level : kAxisLevels) {
    const int32_t y = YForLevel(float(level), h);
    // Levels above the maximum give a negative y and do not end the loop; at h = 200 and -10 to 0
    // dB, +10 dB lies at -200, while -10 dB lies at 200 and stops it.
    if (y >= h) break;
    painter.drawLine(0, y, w, y);
  }
  const QColor plain = GetContrastingTextColor(GetWidgetBackgroundColor(this));
  const QFontMetrics metrics(painter.font());
  for (int32_t d = 0; d < tapCount_; ++d) {
    const int16_t tap = int16_t(firstTap_ + d);
    int32_t x = 0, y = 0;
    if (!TapPoint(tap, x, y)) continue;
    const QColor color = tap == dragTap_ ? QColor(Qt::red) : plain;
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawEllipse(QRect(x - 2, y - 2, 4, 4));
    const QString label = QString::number(tap + 1);
    // The label goes on the side facing the widget's centre, so numbers of taps near an edge stay
    // readable.
    const int32_t dx = x > w / 2 ? -metrics.horizontalAdvance(label) - 2 : 2;
    const int32_t dy = y > h / 2 ? -2 : metrics.height();
    painter.drawText(x + dx, y + dy, label);
  }
}

void AmbraDelaysDisplayWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OrvSimpleWidget::mousePressEvent(event);
    return;
  }
  if (GetSubscribedAddress()[4] < 0) return;
  const QPoint at = event->position().toPoint();
  // Pointer and tap positions are kept apart, so the drag moves the tap by the pointer's travel
  // and the tap does not jump to the pointer when pressed.
  lastX_ = at.x();
  lastY_ = at.y();
  dragTap_ = -1;
  int64_t best = 0;
  for (int32_t d = 0; d < tapCount_; ++d) {
    const int16_t tap = int16_t(firstTap_ + d);
    int32_t x = 0, y = 0;
    if (!TapPoint(tap, x, y)) continue;
    const int64_t dx = int64_t(x) - at.x();
    const int64_t dy = int64_t(y) - at.y();
    const int64_t distance = dx * dx + dy * dy;
    // The first complete tap is taken whatever its distance, since best holds no real distance
    // yet; there is no pick radius, so a press far from all taps still picks the nearest.
    if (dragTap_ < 0 || distance <= best) {  // a later tap wins a tie
      dragTap_ = tap;
      best = distance;
      dragX_ = x;
      dragY_ = y;
    }
  }
  event->accept();
  update();
}

void AmbraDelaysDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  if (GetSubscribedAddress()[4] < 0 || dragTap_ < 0) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // The dragged position is not clamped, only the written values are, so pointer travel beyond a
  // limit must be retraced before the value changes again.
  dragX_ += at.x() - lastX_;
  dragY_ += at.y() - lastY_;
  lastX_ = at.x();
  lastY_ = at.y();
  const int32_t modifiers = ToControlChangeModifiers(event->modifiers(), event->buttons());
  const bool onlyCached = (modifiers & kDelaysModifierMiddle) != 0;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  ListAddressSet addresses;
  ListValueSet values;
  // Delay and level are checked separately, so one can be written when the other is refused.
  const auto add = [&](const ControlPointAddress& address, const ControlPointValue& value) {
    if (onlyCached && gateway->GetCachedValue(address) == nullptr) return;
    if (!gateway->IsActionPermitted(kDelaysWriteAction, &address)) return;
    if (addresses.GetAddresses().AppendItem(address) != 0) return;
    // Addresses and values are paired by index, so an address whose value could not be appended is
    // taken out again.
    if (values.GetValues().AppendItem(value) != 0) {
      ControlPointAddress dropped;
      (void)addresses.GetAddresses().RemoveLastItem(dropped);
    }
  };
  const int16_t tap = int16_t(dragTap_);
  add(TapAddress(kDelay, tap), ControlPointValue(std::clamp(DelayForX(dragX_), 0, LargestTapDelay())));
  add(TapAddress(kLevel, tap), ControlPointValue(std::clamp(LevelForY(dragY_), kLowestAxisLevel, kHighestAxisLevel)));
  // Both parameters go out in one call. The new values are not put into values_ here; the point
  // moves once ControlPointValueUpdated delivers them.
  if (addresses.GetSize() > 0) (void)gateway->SetControlPointValues(addresses, values, nullptr, 0);
  UpdateAxes();
  event->accept();
}

void AmbraDelaysDisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (dragTap_ >= 0) {
    dragTap_ = -1;
    update();
  }
  QWidget::mouseReleaseEvent(event);
}

bool AmbraDelaysDisplayWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return OrvSimpleWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  // The text describes the pointer's position on the axes, not the nearest tap.
  QString text = WholeMilliseconds(DelayForX(help->pos().x())) + QLatin1Char(' ');
  const ControlPointValueNormalizerRef decibels = GetDecibelsDisplayNormalizer(1, "dB");
  if (decibels) {
    text += QString::fromUtf8(decibels->Normalize(ControlPointValue(LevelForY(help->pos().y()))).GetString());
  }
  QToolTip::showText(help->globalPos(), text, this);
  return true;
}

}  // namespace msgkit
