// TimeLeftButton.cpp — the GO button of a transport row: the active cue's time left over a growing green bar.
#include "windows/cues/TimeLeftButton.h"

#include "controlpoints/ComponentCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvSimpleWidget.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionToolButton>

#include <algorithm>

namespace msgkit {

// The part still to run is rounded down and the rest is green. For a largest value of 99 and a
// width of 200, value 50 leaves 50 * 200 / 100 = 100 white and 100 green, value 99 leaves 2 green,
// and value 0 fills the bar.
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
    // The scale only grows during a run: 100, 80, 120 ends at 120. Zero, a negative number or
    // another type resets it below, so the next run starts with its own scale.
    largest_ = std::max(largest_, shown_);
    setText(QString::number(shown_));
  } else {
    shown_ = 0;
    largest_ = 0;
    setText(caption_);
  }
  // The bar depends on shown_ and largest_ as well as on the text, so the whole button is
  // repainted.
  update();
}

void TimeLeftButton::EnabledStateChanged() {
  setEnabled(allowed_);
}

void TimeLeftButton::SetAllowed(bool allowed) {
  // Remembered so that EnabledStateChanged can put the owner's decision back when the binding
  // reports a change.
  allowed_ = allowed;
  setEnabled(allowed);
}

void TimeLeftButton::TakePictures() {
  // The bevel without its text, once in green and once in white; the text changes with
  // every value and is drawn over them.
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.rect = QRect(QPoint(0, 0), size());
  option.text.clear();
  const qreal ratio = devicePixelRatioF();
  for (auto [picture, colour] : {std::pair{&green_, AdjustColorForScheme(QColor(Qt::green))},
                                 std::pair{&white_, QColor(Qt::white)}}) {
    QStyleOptionToolButton painted = option;
    // The three groups get the same colour, so the bar keeps it in an inactive window and on a
    // disabled button.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      painted.palette.setColor(group, QPalette::Button, colour);
    }
    *picture = QPixmap(size() * ratio);
    // The pixmap is allocated in device pixels; with the ratio set, the style can paint into it in
    // logical coordinates.
    picture->setDevicePixelRatio(ratio);
    picture->fill(Qt::transparent);
    QPainter painter(picture);
    style()->drawComplexControl(QStyle::CC_ToolButton, &painted, &painter, this);
  }
  picturesFor_ = GetPictureKey();
}

TimeLeftButton::PictureKey TimeLeftButton::GetPictureKey() const {
  return {size(), isEnabled(), devicePixelRatioF(), isDown()};
}

void TimeLeftButton::paintEvent(QPaintEvent* event) {
  // largest_ is 0 exactly while the caption is shown, and then the ordinary button is drawn
  // without pictures.
  if (largest_ == 0 || width() <= 0 || height() <= 0) {
    QToolButton::paintEvent(event);
    return;
  }
  if (!(picturesFor_ == GetPictureKey())) TakePictures();
  const int32_t w = width();
  const int32_t green = TimeLeftGreenWidth(shown_, largest_, w);
  const qreal ratio = white_.devicePixelRatio();
  QPainter painter(this);
  // Targets are logical pixels and sources device pixels. At ratio 2 with w = 100 and green = 30,
  // this copies source columns 0 to 60 and the next call 60 to 200, so the two parts of the bevel
  // meet without a seam.
  painter.drawPixmap(QRectF(0, 0, green, height()), green_, QRectF(0, 0, green * ratio, green_.height()));
  painter.drawPixmap(QRectF(green, 0, w - green, height()), white_,
                     QRectF(green * ratio, 0, (w - green) * ratio, white_.height()));
  QStyleOptionToolButton label;
  initStyleOption(&label);
  // Both parts are light: the text is dark on either.
  label.palette.setColor(QPalette::ButtonText, GetContrastingTextColor(QColor(Qt::white)));
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &label, this);
  // The text keeps inside the bevel, which is already part of the pictures, by the style's frame
  // width on each side.
  label.rect = style()->subControlRect(QStyle::CC_ToolButton, &label, QStyle::SC_ToolButton, this)
                   .adjusted(frame, frame, -frame, -frame);
  style()->drawControl(QStyle::CE_ToolButtonLabel, &label, &painter, this);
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
