// TimeLeftButton.cpp — the GO button of a transport row: the active cue's time left over a growing green bar.
#include "windows/cues/TimeLeftButton.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QPainter>

#include <algorithm>

namespace msgkit {

int32_t TimeLeftGreenWidth(int32_t value, int32_t largest, int32_t width) {
  if (largest <= 0 || width <= 0) return 0;
  const int64_t white = std::clamp<int64_t>(int64_t(value) * width / (int64_t(largest) + 1), 0, width);
  return int32_t(width - white);
}

TimeLeftButton::TimeLeftButton(const QString& caption, IControlPointValueUpdateGateway* gateway,
                               IPageController* pageSource, QWidget* parent)
    : QToolButton(parent), SingleAddressSubscriber(gateway, pageSource, 0, false), caption_(caption) {
  setText(caption_);
  SetBaseAddress(ControlPointAddress(component::kAutomation, component::kActive, component::kDuration));
  SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
}

void TimeLeftButton::RefreshDisplay() {
  const ControlPointValue& value = GetRawValue();
  if (value.GetType() == kValueTypeInt32 && value.GetInt32() > 0) {
    shown_ = value.GetInt32();
    largest_ = std::max(largest_, shown_);
    setText(QString::number(shown_));
  } else {
    shown_ = 0;
    largest_ = 0;
    setText(caption_);
  }
  TakePictures();
  update();
}

void TimeLeftButton::EnabledStateChanged() {
  setEnabled(IsEnabled());
  TakePictures();
}

void TimeLeftButton::TakePictures() {
  if (painting_ || width() <= 0 || height() <= 0) return;
  painting_ = true;
  const int32_t largest = largest_;
  largest_ = 0;  // drawn as a plain button into the pictures
  const QPalette normal = palette();
  const QColor green = AdjustColorForScheme(QColor(Qt::green));
  for (auto [picture, colour] : {std::pair{&white_, QColor(Qt::white)}, std::pair{&green_, green}}) {
    SetButtonColors(this, colour);
    *picture = grab();
  }
  setPalette(normal);
  largest_ = largest;
  painting_ = false;
}

void TimeLeftButton::paintEvent(QPaintEvent* event) {
  if (largest_ == 0 || painting_ || white_.isNull() || green_.isNull()) {
    QToolButton::paintEvent(event);
    return;
  }
  const int32_t w = width();
  const int32_t green = TimeLeftGreenWidth(shown_, largest_, w);
  const qreal ratio = white_.devicePixelRatio();
  QPainter painter(this);
  painter.drawPixmap(QRect(0, 0, green, height()), green_, QRectF(0, 0, green * ratio, green_.height()));
  painter.drawPixmap(QRect(green, 0, w - green, height()), white_,
                     QRectF(green * ratio, 0, (w - green) * ratio, white_.height()));
}

void TimeLeftButton::resizeEvent(QResizeEvent* event) {
  QToolButton::resizeEvent(event);
  TakePictures();
}

void TimeLeftButton::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  ControlWidgetShown(*this);
}

void TimeLeftButton::hideEvent(QHideEvent* event) {
  QToolButton::hideEvent(event);
  ControlWidgetHidden(*this);
}

}  // namespace msgkit
