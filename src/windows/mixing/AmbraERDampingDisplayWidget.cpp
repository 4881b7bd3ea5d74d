// AmbraERDampingDisplayWidget.cpp — the early-reflection damping of one Ambra unit as a high-shelf response in dB.
#include "windows/mixing/AmbraERDampingDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/OrvUtilityFunctions.h"
#include "util/ValueNormalizerFactory.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace msgkit {

using namespace component;

namespace {

constexpr int32_t kDampingWriteAction = 0;
constexpr int32_t kNumDampingFrequencyLabels = 11;
// Both the grid and the labels of the vertical axis are taken from this table, so an entry added
// here appears in both. The last entry matches the -45 dB that YForDecibels maps to the bottom
// edge.
constexpr int32_t kDampingDecibelLines[] = {0, -5, -10, -15, -20, -25, -30, -35, -45};

// Float to pixel, truncated toward zero; NaN and huge values end at ±1,000,000.
int32_t DampingPixel(float value) {
  // The negated comparison is also true for NaN, which the inner test then turns into 0; other
  // values caught here become -1000000. The limits come before the cast because converting a float
  // that does not fit into an int is undefined.
  if (!(value > -1e6f)) return value != value ? 0 : -1000000;
  if (value > 1e6f) return 1000000;
  return int32_t(value);
}

}  // namespace

AmbraERDampingDisplayWidget::AmbraERDampingDisplayWidget(IControlPointValueUpdateGateway* gateway, int32_t unused,
                                                         QWidget* parent)
    : QWidget(parent),
      IControlPointValueSubscriber(gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway()),
      ILabelInfoProvider(this) {
  (void)unused;
}

AmbraERDampingDisplayWidget::~AmbraERDampingDisplayWidget() = default;

// Looks up the gateway on each use and falls back to the default one, the same choice the
// constructor makes. SetUnit and paintEvent use the result without a null test.
IControlPointValueUpdateGateway* AmbraERDampingDisplayWidget::Gateway() const {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  return gateway != nullptr ? gateway : GetDefaultControlPointValueUpdateGateway();
}

ControlPointAddress AmbraERDampingDisplayWidget::UnitAddress(int16_t kind) const {
  return ControlPointAddress(kAmbra, kEarlyReflection, kind, unit_);
}

void AmbraERDampingDisplayWidget::SetUnit(int16_t unit) {
  // Set first, because UnitAddress builds the new addresses from it. The old subscription does not
  // need the old unit, as its addresses are still held in subscribed_.
  unit_ = unit;
  IControlPointValueUpdateGateway* gateway = Gateway();
  gateway->BeginBatch();
  (void)gateway->RemoveMixerSubscription(subscribed_, this);
  // The order matters: the old set is unsubscribed before it is cleared, and the values are
  // dropped before the new subscription, so that values delivered while subscribing are kept.
  // Without the clearing, values of earlier units would pile up in the map.
  values_.clear();
  subscribed_.Clear();
  if (unit >= 0) {
    Queue<ControlPointAddress>& addresses = subscribed_.GetAddresses();
    if (addresses.AppendItem(UnitAddress(kFrequency)) == 0 && addresses.AppendItem(UnitAddress(kAttenuation)) == 0) {
      (void)gateway->AddMixerSubscription(subscribed_, this);
    }
  }
  (void)gateway->EndBatch();
  update();
}

// The pointer refers into the map. It survives further updates, which insert or overwrite entries,
// but not SetUnit, which clears them.
const ControlPointValue* AmbraERDampingDisplayWidget::GetValue(int16_t kind) const {
  const auto it = values_.find(UnitAddress(kind));
  return it != values_.end() ? &it->second : nullptr;
}

void AmbraERDampingDisplayWidget::ControlPointValueUpdated(const ControlPointAddress& address,
                                                           const ControlPointValue& value) {
  values_[address] = value;
  update();
}

// Ten octaves from 20 Hz span the width: 640 Hz is five octaves up, so it lands at 500 of 1000
// pixels. Zero, negative and NaN frequencies return 0 before the logarithm; those between 0 and 20
// Hz give a negative x, left of the graph.
int32_t AmbraERDampingDisplayWidget::XForFrequency(float frequency, int32_t w) {
  if (!(frequency > 0.0f)) return 0;
  return DampingPixel(float(w) * std::log2(frequency / 20.0f) / 10.0f);
}

// 0 dB is row 0 and -45 dB is row h, so -15 dB at a height of 300 gives 100. Levels below -45 dB
// fall beneath the widget.
int32_t AmbraERDampingDisplayWidget::YForDecibels(float decibels, int32_t h) {
  return DampingPixel(float(h) * decibels / -45.0f);
}

float AmbraERDampingDisplayWidget::AttenuationToDecibels(float attenuation) {
  const ControlPointValueNormalizerRef meter = GetMeterLevelNormalizer();
  if (!meter) return -1.0f;
  // The percentage runs against the meter scale: 0 % becomes 1.0, 100 % becomes 0.0, and 25 % asks
  // the curve for 0.75.
  const ControlPointValue raw = meter->Denormalize(ControlPointValue((100.0f - attenuation) / 100.0f));
  return raw.GetType() == kValueTypeFloat ? raw.GetFloat() : -1.0f;
}

// At s = 0 the quotient is a / a = 1, so low frequencies pass unchanged; for large s it approaches
// a squared, the full shelf gain. At the corner, s = j, its magnitude is a, which is half the
// attenuation in dB.
void AmbraERDampingDisplayWidget::HighShelfResponse(float re, float im, float a, float out[2]) {
  const float k = std::sqrt(std::fabs(a)) / 0.707f;
  // s² = (re² − im²) + j·2·re·im
  const float s2re = re * re - im * im;
  const float s2im = 2.0f * re * im;
  const float numRe = a * (a * s2re + k * re + 1.0f);
  const float numIm = a * (a * s2im + k * im);
  ComplexDivide(out, numRe, numIm, s2re + k * re + a, s2im + k * im);
}

// The lower limit matters to paintEvent, which reads the first height and divides by n - 1 without
// checking either. A width of 800 gives 400 points.
int32_t AmbraERDampingDisplayWidget::NumCurvePoints(int32_t w) { return std::clamp(w / 2, 20, 600); }

void AmbraERDampingDisplayWidget::CurveHeights(float corner, float attenuation, int32_t n, int32_t h,
                                               std::vector<float>& out) {
  out.assign(size_t(std::max(n, 0)), 0.0f);
  const float decibels = AttenuationToDecibels(attenuation);
  // The shelf reaches a squared at high frequencies, so a is the square root of the wanted linear
  // gain. For -20 dB the gain is 0.1 and a about 0.316.
  const float a = std::sqrt(std::pow(10.0f, decibels / 20.0f));
  for (int32_t i = 0; i < n; ++i) {
    const float f = 20.0f * std::pow(2.0f, 10.0f * float(i) / float(n));
    float v[2];
    // Dividing by the corner frequency normalizes s, so the shelf formula always has its corner at
    // 1. The real part is 0 because a steady sine is evaluated.
    HighShelfResponse(0.0f, f / corner, a, v);
    const float m = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    // A magnitude of 0 has no logarithm and is placed at the top. Otherwise a magnitude of 0.1 is
    // -20 dB and lands at 200 for a height of 450.
    out[size_t(i)] = m == 0.0f ? 0.0f : float(h) * 20.0f * std::log10(m) / -45.0f;
  }
}

int32_t AmbraERDampingDisplayWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                                      int32_t& position) const {
  if (axis == 0 && index >= 0 && index < kNumDampingFrequencyLabels) {
    const int32_t f = 20 << index;
    text = f < 1000 ? QStringLiteral("%1").arg(f) : QStringLiteral("%1.%2K").arg(f / 1000).arg(((f % 1000) + 50) / 100);
    position = XForFrequency(float(f), length);
    return 0;
  }
  if (axis == 1 && index >= 0 && index < int32_t(std::size(kDampingDecibelLines))) {
    text = QString::number(kDampingDecibelLines[index]);
    position = YForDecibels(float(kDampingDecibelLines[index]), length);
    return 0;
  }
  return -1;
}

void AmbraERDampingDisplayWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int32_t w = width();
  const int32_t h = height();
  const QColor background = GetWidgetBackgroundColor(this);
  painter.fillRect(QRect(0, 0, w, h), background);
  painter.setPen(BlendColors(palette().color(foregroundRole()), background, 0.2f));
  for (int32_t decibels : kDampingDecibelLines) {
    const int32_t y = YForDecibels(float(decibels), h);
    painter.drawLine(0, y, w, y);
  }
  // One line per octave, starting at 20 Hz; the right edge itself, 20480 Hz, gets none.
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t x = std::clamp((k * w) / 10, 0, std::max(0, w - 1));
    painter.drawLine(x, 0, x, h);
  }
  const int32_t n = NumCurvePoints(w);
  const ControlPointValue* frequency = GetValue(kFrequency);
  const ControlPointValue* attenuation = GetValue(kAttenuation);
  if (frequency == nullptr || attenuation == nullptr) return;
  const float corner = frequency->GetFloat(-1.0f);
  const float percent = attenuation->GetFloat(-1.0f);
  CurveHeights(corner, percent, n, h, heights_);
  QPen pen = painter.pen();
  pen.setColor(Qt::white);
  pen.setWidth(2);
  painter.setPen(pen);
  QPainterPath path;
  path.moveTo(0, DampingPixel(heights_[0]));
  // Dividing by n - 1 puts the last point exactly on the right edge.
  for (int32_t i = 0; i < n; ++i) path.lineTo((i * w) / (n - 1), DampingPixel(heights_[size_t(i)]));
  painter.drawPath(path);

  const int32_t x = XForFrequency(corner, w);
  // The handle marks the full attenuation at the corner, whereas the curve has only reached half
  // of it in dB there, so the handle normally sits below the curve.
  const int32_t y = YForDecibels(AttenuationToDecibels(percent), h);
  IControlPointValueUpdateGateway* gateway = Gateway();
  const ControlPointAddress level = UnitAddress(kAttenuation);
  const ControlPointAddress corners = UnitAddress(kFrequency);
  QColor handle(Qt::lightGray);
  // Permission to write either value is enough for the active colours. AccessPoliciesChanged
  // repaints, so the handle follows a change of rights.
  if (gateway->IsActionPermitted(kDampingWriteAction, &level) ||
      gateway->IsActionPermitted(kDampingWriteAction, &corners)) {
    handle = pressed_ ? QColor(Qt::red) : QColor(Qt::white);
  }
  painter.fillRect(QRect(x - 2, y - 2, 4, 4), handle);
}

void AmbraERDampingDisplayWidget::mousePressEvent(QMouseEvent* event) {
  pressAt_ = event->position().toPoint();
  pressRight_ = event->button() == Qt::RightButton;
  // A press counts only when both values are known, the same condition under which paintEvent
  // draws the handle. The position is not tested, so a press anywhere in the widget turns it red.
  pressed_ = GetValue(kFrequency) != nullptr && GetValue(kAttenuation) != nullptr;
  update();
}

void AmbraERDampingDisplayWidget::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = false;
  update();
}

bool AmbraERDampingDisplayWidget::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const int32_t w = width();
  const int32_t h = height();
  // Inverts XForFrequency: x 500 of 1000 gives 20 * 2^5 = 640 Hz. A widget without width or height
  // reports 20 Hz or 0 dB instead of dividing by zero.
  const double f = w > 0 ? 20.0 * std::pow(2.0, 10.0 * help->pos().x() / w) : 20.0;
  const double decibels = h > 0 ? double(help->pos().y()) * -45.0 / h : 0.0;
  QToolTip::showText(help->globalPos(), QString::asprintf("%.0fHz, %.1fdB", f, decibels), this);
  return true;
}

}  // namespace msgkit
