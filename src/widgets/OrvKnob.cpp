// OrvKnob.cpp — the small rotary control with a 270-degree pointer and a reset zone.
#include "widgets/OrvKnob.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr double kPi = 3.14159265358979323846;

void DrawPointer(QPainter& painter, const QRect& square, double angle, double factor) {
  const int32_t cx = (square.left() + square.right()) / 2 + 1;
  const int32_t cy = (square.top() + square.bottom()) / 2 + 1;
  const auto dx = int32_t(std::cos(angle) * square.width() * factor * 0.5 + 0.5);
  const auto dy = int32_t(std::sin(angle) * square.height() * factor * 0.5 + 0.5);
  painter.drawLine(cx, cy, cx + dx, cy + dy);
}

void DrawKnob(QPixmap& pixmap, const QColor& face, const QColor& background, bool centred, bool hasDefault,
              const QColor& outline) {
  const int32_t w = pixmap.width();
  const int32_t h = pixmap.height();
  QPainter painter(&pixmap);
  painter.fillRect(QRect(0, 0, w, h), background);
  const QRect rect(QPoint(1, 1), QPoint(w - 2, h - 2));
  painter.setPen(Qt::NoPen);
  for (int32_t a = 0; a < 360; a += 30) {
    const double f = 1.0 + 0.2 * std::sin(double(2 * a + 225) * kPi / 180.0);
    const auto scale = [f](int32_t c) { return std::clamp(int32_t(double(c) * f), 0, 255); };
    painter.setBrush(QColor(scale(face.red()), scale(face.green()), scale(face.blue())));
    painter.drawPie(rect, a * 16, 30 * 16);
  }
  if (hasDefault) {
    painter.setPen(QColor(Qt::darkGray).darker(200));
    painter.setBrush(centred ? QColor(Qt::lightGray) : QColor(Qt::white));
    painter.drawPie(rect, -55 * 16, -70 * 16);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(outline);
  painter.drawEllipse(rect);
}

}  // namespace

OrvKnobWidget::OrvKnobWidget(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                             QWidget* parent)
    : OrvSimpleWidget(gateway, pageSource, parent) {
  setMaximumSize(maximumWidth(), 19);
}

void OrvKnobWidget::SetDefaultValue(const ControlPointValue& value) {
  if (value == defaultValue_) return;
  defaultValue_ = value;
  update();
}

void OrvKnobWidget::SetKnobColor(const QColor& colour) {
  if (colour == knobColor_) return;
  knobColor_ = colour;
  update();
}

QRect OrvKnobWidget::GetKnobSquare(int32_t width, int32_t height) {
  const int32_t s = std::min(width, height);
  const int32_t left = width / 2 - s / 2;
  const int32_t top = height / 2 - s / 2;
  return {QPoint(left, top), QPoint(left + s - 1, top + s - 1)};
}

void OrvKnobWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  const bool enabled = ComputeEnabledState();
  const QColor face = enabled ? knobColor_ : palette().color(QPalette::Disabled, QPalette::Button);
  const QColor background = GetWidgetBackgroundColor(this);
  const bool centred = GetRawValue() == defaultValue_;
  char key[96];
  std::snprintf(key, sizeof(key), "%cknob_%i_%i_%i_%i_%i_%i_%i_%i", centred ? 'c' : 'r', enabled ? 1 : 0,
                face.red(), face.green(), face.blue(), background.red(), background.green(), background.blue(),
                HasDefaultValue() ? 1 : 0);
  const QRect square = GetKnobSquare(width(), height());
  QPainter painter(this);
  QPixmap picture;
  if (GetCachedPixmap(String(key), square.width(), square.height(), picture) == 0) {
    painter.drawPixmap(square.topLeft(), picture);
  }
  const ControlPointValue& value = GetNormalizedValue();
  if (value.GetType() == kValueTypeUnset) return;
  painter.setPen(QPen(enabled ? QColor(Qt::black) : QColor(Qt::darkGray), 2));
  const double v = value.GetType() == kValueTypeFloat ? double(value.GetFloat()) : -1.0;
  DrawPointer(painter, square, v * 4.712389 - 3.926991, 0.8);
}

int32_t OrvKnobWidget::GeneratePixmap(const String& key, QPixmap& pixmap) {
  const bool centred = key.StartsWith("cknob");
  if (!centred && !key.StartsWith("rknob")) return -1;
  // Tokens after the word: enabled flag, face r g b, background r g b, has default.
  int32_t values[7] = {192, 192, 192, 128, 128, 128, 0};
  bool enabled = true;
  const char* p = std::strchr(key.Cstr(), '_');
  for (int32_t index = -1; p != nullptr && index < 7; ++index) {
    ++p;
    if (index < 0) {
      enabled = *p != '0';
    } else {
      values[index] = int32_t(std::strtol(p, nullptr, 10));
    }
    p = std::strchr(p, '_');
  }
  DrawKnob(pixmap, QColor(values[0], values[1], values[2]), QColor(values[3], values[4], values[5]), centred,
           values[6] != 0, enabled ? QColor(Qt::black) : QColor(Qt::gray));
  return 0;
}

bool OrvKnobWidget::IsInsideKnob(const QPoint& point) const {
  const double a = width() * 0.5;
  const double b = height() * 0.5;
  if (a <= 0.0 || b <= 0.0) return false;
  const double dy = point.y() - b;
  const double dx = point.x() - a;
  return dy * dy / (b * b) + dx * dx / (a * a) < 1.0;
}

void OrvKnobWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!IsInsideKnob(at)) {
    event->ignore();
    return;
  }
  if (IsRightMouseButton(event)) {
    OrvSimpleWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  MouseToValue(at.x(), at.y(), true);
}

void OrvKnobWidget::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint at = event->position().toPoint();
  MouseToValue(at.x(), at.y(), false);
}

void OrvKnobWidget::mouseReleaseEvent(QMouseEvent* event) {
  (void)event;
  dragging_ = false;
}

void OrvKnobWidget::MouseToValue(int32_t x, int32_t y, bool press) {
  if (!ComputeEnabledState()) return;
  const double dx = x - width() * 0.5;
  const double dy = y - height() * 0.5;
  double angle = 0.0;
  if (dx != 0.0) {
    angle = std::atan2(dy, dx);
    if (angle < 0.0) angle += 2.0 * kPi;
  } else {
    angle = dy > 0.0 ? kPi / 2.0 : 3.0 * kPi / 2.0;
  }
  if (angle < kPi / 2.0) angle += 2.0 * kPi;
  double t = (angle - 2.356194490192345) / 4.71238898038469;
  if (press && HasDefaultValue() && (t < -0.01 || t > 1.01)) {
    SetRawValue(defaultValue_, 0);
    RefreshDisplay();
    return;
  }
  if (!press) {
    const ControlPointValue& current = GetNormalizedValue();
    const bool currentLow = current.GetType() != kValueTypeFloat || current.GetFloat() <= 0.5f;
    if ((t <= 0.5) != currentLow && y > height() / 2) return;
  }
  t = std::clamp(t, 0.0, 1.0);
  SetNormalizedValue(ControlPointValue(float(t)), 0);
  RefreshDisplay();
}

}  // namespace msgkit
