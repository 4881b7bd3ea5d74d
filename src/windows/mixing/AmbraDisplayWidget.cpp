// AmbraDisplayWidget.cpp — the reverb-time graph of one Ambra unit: reverb time over frequency, damping markers, drags.
#include "windows/mixing/AmbraDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace msgkit {

using namespace component;

namespace {

constexpr int32_t kReverbWriteAction = 0;
constexpr int32_t kReverbModifierShift = 1;
constexpr int32_t kReverbModifierCtrl = 2;
constexpr int32_t kReverbModifierMiddle = 4;
constexpr int32_t kNumReverbFrequencyLabels = 11;
// The last index is 28, which ReverbTimeLabelTenths turns into 15 + 5 * 17 = 100 tenths, so the
// labels end at 10.0 s. Changing the step there means changing this count too.
constexpr int32_t kNumReverbTimeLabels = 29;

// The kind sits in component 2 and the unit in component 3. DampingAddress below moves both one
// place up, because kDamping takes component 2, and puts the point in component 5.
// ControlPointValueUpdated relies on these positions when it takes an address apart.
ControlPointAddress ReverbAddress(int16_t kind, int16_t unit) { return ControlPointAddress(kAmbra, kReverb, kind, unit); }
ControlPointAddress DampingAddress(int16_t kind, int16_t unit, int16_t point) {
  ControlPointAddress address(kAmbra, kReverb, kDamping, kind, unit);
  address.SetComponent(5, point);
  return address;
}

// Tenths of a second of time label `index`: 0 .. 1 s in tenths, then every half second.
int32_t ReverbTimeLabelTenths(int32_t index) { return index <= 10 ? index : 15 + 5 * (index - 11); }

}  // namespace

AmbraDisplayWidget::AmbraDisplayWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                       QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent), ILabelInfoProvider(this) {
  // The filter is recomputed once per batch of updates, so the gateway must say when one ends.
  IControlPointValueUpdateGateway* own = GetGateway();
  SetGateway(nullptr);
  SetGateway(own, true);
  // The base names unit 0 and the offset adds the page index to component 3. The subscribed
  // address therefore carries the unit in that component, where ChangeSubscription and
  // mouseMoveEvent read it.
  SetBaseAddress(ReverbAddress(kDuration, 0));
  SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
}

// Takes only the unit from the address and expands it to nine control points: three for the whole
// unit and three for each of the two damping points. Subscribing and unsubscribing share this list
// so that both cover the same set. A failed append returns -1 before the gateway is called, so no
// partial set is registered.
int32_t AmbraDisplayWidget::ChangeSubscription(const ControlPointAddress& address, bool subscribe) {
  const int16_t u = address[3];
  ListAddressSet set;
  Queue<ControlPointAddress>& list = set.GetAddresses();
  bool ok = list.AppendItem(ReverbAddress(kDuration, u)) == 0 && list.AppendItem(ReverbAddress(kDeltaMax, u)) == 0 &&
            list.AppendItem(ReverbAddress(kShapeFactor, u)) == 0;
  for (int16_t i = 0; ok && i < 2; ++i) {
    ok = list.AppendItem(DampingAddress(kFrequency, u, i)) == 0 && list.AppendItem(DampingAddress(kLevel, u, i)) == 0 &&
         list.AppendItem(DampingAddress(kType, u, i)) == 0;
  }
  if (!ok) return -1;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  return subscribe ? gateway->AddMixerSubscription(set, this) : gateway->RemoveMixerSubscription(set, this);
}

int32_t AmbraDisplayWidget::SubscribeAddress(const ControlPointAddress& address) {
  return ChangeSubscription(address, true);
}

int32_t AmbraDisplayWidget::UnsubscribeAddress(const ControlPointAddress& address) {
  return ChangeSubscription(address, false);
}

// Only stores the value. The filter is recomputed in ControlPointValueUpdatesDone, so a batch that
// changes several parameters costs one recalculation and never draws a half-updated set.
void AmbraDisplayWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address[0] != kAmbra || address[1] != kReverb) return;
  const float f = value.GetFloat(-1.0f);
  switch (address[2]) {
    case kDuration:
      // The time labels are positioned relative to the reverb time, so the axis has to be laid out
      // again when it changes. The comparison keeps repeated reports of the same time from
      // triggering that.
      if (f != parameters_.reverbTime) {
        parameters_.reverbTime = f;
        Q_EMIT VerticalAxisChanged();
      }
      break;
    case kDeltaMax:
      parameters_.deltaMax = f;
      break;
    case kShapeFactor:
      parameters_.shapeFactor = f;
      break;
    case kDamping: {
      // The point index comes from the address and selects an element of two-element arrays, so it
      // is forced to 0 or 1. For damping addresses component 3 is the kind, not the unit.
      const int32_t i = std::clamp<int32_t>(address[5], 0, 1);
      if (address[3] == kLevel) parameters_.level[i] = f;
      if (address[3] == kFrequency) parameters_.freq[i] = f;
      if (address[3] == kType) parameters_.type[i] = value.GetInt32(0);
      break;
    }
    default:
      break;
  }
}

void AmbraDisplayWidget::UpdateFilter() {
  filter_.Update(parameters_);
  update();
}

// Reverb time at pixel row 0, the upper edge of the graph, which paintEvent hands to the curve
// calculation. The scale time is limited to 0.2 to 10 s here, so a stored time of 0 is treated as
// 0.2.
float AmbraDisplayWidget::Top() const {
  return AmbraYToReverbTime(0, height(), std::clamp(parameters_.reverbTime, 0.2f, 10.0f));
}

int32_t AmbraDisplayWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                             int32_t& position) const {
  if (axis == 0 && index >= 0 && index < kNumReverbFrequencyLabels) {
    // Each index doubles the frequency, from 20 Hz at 0 to 20480 Hz at 10. From 1000 up, the
    // remainder is rounded to tenths: 1280 gives (280 + 50) / 100 = 3 and reads "1.3K". A
    // remainder of 950 or more would yield a 10 after the point, but none of these frequencies has
    // one.
    const int32_t f = 20 << index;
    text = f < 1000 ? QStringLiteral("%1").arg(f) : QStringLiteral("%1.%2K").arg(f / 1000).arg(((f % 1000) + 50) / 100);
    position = AmbraFrequencyToX(float(f), length);
    return 0;
  }
  if (axis == 1 && index >= 0 && index < kNumReverbTimeLabels) {
    const int32_t tenths = ReverbTimeLabelTenths(index);
    text = QStringLiteral("%1.%2s").arg(tenths / 10).arg(tenths % 10);
    position = AmbraTimeToY(float(tenths) / 10.0f, parameters_.reverbTime, length);
    return 0;
  }
  return -1;
}

void AmbraDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int32_t w = width();
  const int32_t h = height();
  const QPalette palette = QApplication::palette();
  painter.fillRect(rect(), palette.brush(QPalette::Base));
  if (w <= 0 || h <= 0) return;
  const float t = parameters_.reverbTime;
  painter.setPen(IsDarkColorSchemeEnabled() ? QColor(Qt::darkGray) : GetWidgetBackgroundColor(this).darker(110));
  for (int32_t f = 20; f <= 20480; f *= 2) {
    const int32_t x = AmbraFrequencyToX(float(f), w);
    painter.drawLine(x, 0, x, h);
  }
  for (int32_t s = 0; s <= 10; ++s) {
    // Seconds that fall outside the visible scale collapse onto the top or bottom row instead of
    // being drawn off the widget.
    const int32_t y = std::clamp(AmbraTimeToY(float(s), t, h), 0, h - 1);
    painter.drawLine(0, y, w, y);
  }
  const float top = Top();
  for (int32_t i = 0; i < 2; ++i) {
    painter.setPen(i == 0 ? palette.color(QPalette::Text) : QColor(Qt::red));
    const int32_t x = AmbraFrequencyToX(parameters_.freq[i], w);
    const int32_t y = AmbraPercentToY(parameters_.level[i], h);
    painter.drawLine(x, 0, x, h);
    painter.drawLine(0, y, w, y);
  }
  // Parameters that give no curve still leave the grid and the damping markers visible; the curve
  // and the mid-band time are both skipped.
  if (!AmbraReverbCurveDrawable(parameters_)) return;
  AmbraReverbCurvePoints(filter_, w, h, top, curve_);
  QPainterPath path;
  // The list is flat, x followed by y, hence the step of two and the k + 1 bound. A point at x 0
  // begins a new subpath, so a list that returns to the left edge is not joined by a line running
  // back across the graph.
  for (size_t k = 0; k + 1 < curve_.size(); k += 2) {
    if (curve_[k] == 0) {
      path.moveTo(curve_[k], curve_[k + 1]);
    } else {
      path.lineTo(curve_[k], curve_[k + 1]);
    }
  }
  // Pure blue vanishes on the dark scheme's near-black base: lighten it there.
  painter.setPen(IsDarkColorSchemeEnabled() > 0 ? QColor(110, 150, 255) : QColor(Qt::blue));
  painter.drawPath(path);

  painter.setPen(palette.color(QPalette::Text));
  const QFontMetrics metrics(painter.font());
  // The text is laid out from right to left, each part placed against the one before: the value 5
  // pixels from the right edge, then "mid" lowered by a third of a line like a subscript, then
  // "RT". With a width of 400 and a value 50 wide, the value starts at 345 and a "mid" 20 wide at
  // 324.
  const QString value = QString::asprintf("=%.02fs", double(filter_.MidBandReverbTime()));
  const int32_t fontHeight = metrics.height();
  const int32_t valueWidth = metrics.horizontalAdvance(value);
  const QRect valueRect(w - valueWidth - 5, 0, valueWidth, fontHeight);
  painter.drawText(valueRect, Qt::AlignCenter, value);
  const QString mid = tr("mid");
  const int32_t midWidth = metrics.horizontalAdvance(mid);
  const QRect midRect(valueRect.left() - 1 - midWidth, fontHeight / 3, midWidth, fontHeight);
  painter.drawText(midRect, Qt::AlignCenter, mid);
  const QString rt = tr("RT");
  const int32_t rtWidth = metrics.horizontalAdvance(rt);
  painter.drawText(QRect(midRect.left() - 1 - rtWidth, 0, rtWidth, fontHeight), Qt::AlignCenter, rt);
}

void AmbraDisplayWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Any button other than the right one starts a damping drag, but only the left one searches for
  // the nearer point; the others take point 0.
  mode_ = event->button() == Qt::RightButton ? 2 : 1;
  lastX_ = at.x();
  lastY_ = at.y();
  dragPoint_ = 0;
  const int32_t w = width();
  const int32_t h = height();
  if (event->button() == Qt::LeftButton) {
    // -1 means that no point has been measured yet. Distances are compared squared, in 64 bits so
    // that the products cannot overflow, and a tie keeps point 0 because the comparison is strict.
    int64_t best = -1;
    for (int32_t i = 0; i < 2; ++i) {
      const int64_t dx = int64_t(AmbraFrequencyToX(parameters_.freq[i], w)) - at.x();
      const int64_t dy = int64_t(AmbraPercentToY(parameters_.level[i], h)) - at.y();
      const int64_t d = dx * dx + dy * dy;
      if (best < 0 || d < best) {
        best = d;
        dragPoint_ = i;
      }
    }
  }
  // The drag starts from the marker's own position, not the cursor's, and later moves add only
  // cursor differences. Pressing beside a marker therefore does not make it jump to the cursor.
  dragX_ = AmbraFrequencyToX(parameters_.freq[dragPoint_], w);
  dragY_ = mode_ == 2 ? AmbraTimeToY(parameters_.reverbTime, parameters_.reverbTime, h)
                      : AmbraPercentToY(parameters_.level[dragPoint_], h);
  // Writing a new reverb time changes the vertical scale itself. Keeping the time from the press
  // gives the whole drag one fixed scale to convert pixels with.
  pressTime_ = parameters_.reverbTime;
  event->accept();
}

void AmbraDisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
  mode_ = 0;
  event->accept();
}

void AmbraDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  // Moves can also arrive without a drag in progress, and must not write anything then.
  if (mode_ == 0) return;
  const QPoint at = event->position().toPoint();
  dragX_ += at.x() - lastX_;
  if (mode_ == 1) {
    dragY_ += at.y() - lastY_;
  } else {
    dragY_ -= at.y() - lastY_;
  }
  lastX_ = at.x();
  lastY_ = at.y();
  const int16_t ownUnit = GetSubscribedAddress()[3];
  const int32_t modifiers = ToControlChangeModifiers(event->modifiers(), event->buttons());
  std::vector<int16_t> units;
  // Shift or Ctrl extends the write to linked units: Ctrl to the whole list, Shift alone to one
  // partner. If there is no list, or the own unit is not in it under Shift, units stays empty and
  // the fallback below writes the own unit alone.
  if ((modifiers & (kReverbModifierShift | kReverbModifierCtrl)) != 0) {
    int32_t dimension = 0;
    const ControlPointAddress own = GetSubscribedAddress();
    const Queue<int32_t>* list = GetLinkedStripeIndices(1, dimension, &own, uint32_t(modifiers));
    if (list != nullptr) {
      const bool all = (modifiers & kReverbModifierCtrl) != 0;
      for (uint32_t k = 0; k < list->GetNumItems(); ++k) {
        if (all) {
          units.push_back(int16_t((*list)[k]));
        } else if ((*list)[k] == ownUnit) {
          // Shift alone: the unit and its pair partner (0-1, 2-3 … in list order).
          units.push_back(ownUnit);
          // With a list of 4, 5, 6, unit 5 at position 1 pairs with 4, while unit 6 at position 2
          // would pair with position 3, which does not exist, and is written alone. One is
          // subtracted only from odd positions, so the unsigned value cannot wrap.
          const uint32_t partner = (k % 2 == 0) ? k + 1 : k - 1;
          if (partner < list->GetNumItems()) units.push_back(int16_t((*list)[partner]));
          break;
        }
      }
    }
  }
  if (units.empty()) units.push_back(ownUnit);
  // A negative own unit means there is nothing to drag, so linked units are not written either.
  if (ownUnit < 0) return;

  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  const bool onlyCached = (modifiers & kReverbModifierMiddle) != 0;
  ListAddressSet addresses;
  ListValueSet values;
  // Collects one write, or silently leaves it out if access is denied or, with the middle
  // modifier, if the gateway has no cached value for it. Addresses and values are matched by
  // position, so when the value cannot be appended its address is taken off again.
  const auto add = [&](const ControlPointAddress& address, float value) {
    if (!gateway->IsActionPermitted(kReverbWriteAction, &address)) return;
    if (onlyCached && gateway->GetCachedValue(address) == nullptr) return;
    if (addresses.GetAddresses().AppendItem(address) != 0) return;
    if (values.GetValues().AppendItem(ControlPointValue(value)) != 0) {
      ControlPointAddress dropped;
      (void)addresses.GetAddresses().RemoveLastItem(dropped);
    }
  };
  const int32_t h = height();
  for (int16_t v : units) {
    if (mode_ == 2) {
      add(ReverbAddress(kDuration, v), AmbraYToReverbTime(dragY_, h, pressTime_));
    } else {
      add(DampingAddress(kFrequency, v, int16_t(dragPoint_)), AmbraXToFrequency(dragX_, width()));
      add(DampingAddress(kLevel, v, int16_t(dragPoint_)), AmbraYToPercent(dragY_, h));
    }
  }
  // Writes for all units go out in one call. parameters_ is not changed here; the graph follows
  // when the gateway reports the new values through ControlPointValueUpdated.
  if (addresses.GetSize() > 0) (void)gateway->SetControlPointValues(addresses, values, nullptr, 0);
  event->accept();
}

bool AmbraDisplayWidget::event(QEvent* event) {
  // Everything but tooltips must reach the base class, which dispatches the mouse and paint
  // handlers.
  if (event->type() != QEvent::ToolTip) return OrvSimpleWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = QString::asprintf("%.0fHz, %.2fs", double(AmbraXToFrequency(help->pos().x(), width())),
                                         double(AmbraYToReverbTime(help->pos().y(), height(), parameters_.reverbTime)));
  QToolTip::showText(help->globalPos(), text, this);
  return true;
}

}  // namespace msgkit
