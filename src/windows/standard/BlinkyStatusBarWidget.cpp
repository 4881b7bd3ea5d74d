// BlinkyStatusBarWidget.cpp — blinking, colours and tooltips of the status-bar alert label.
#include "windows/standard/BlinkyStatusBarWidget.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

namespace msgkit {

namespace {

// Paints a label in one of two backgrounds and picks its tooltip from the blinking state.
// SetBlinking runs the timer, whose ticks call Blink; UpdateColor reads blinking_ and phase_ to
// choose the colour, so both must be set before it is called. The base colour is read afresh from
// the application palette at each use.
QColor BaseColor() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }

}  // namespace

BlinkyStatusBarWidget::BlinkyStatusBarWidget(const QString& blinkingToolTip, const QString& idleToolTip,
                                             QWidget* parent)
    : QLabel(parent),
      timer_(new QTimer(this)),
      alertColor_(BaseColor()),
      blinkingToolTip_(blinkingToolTip),
      idleToolTip_(idleToolTip) {
  // Without this the label wouldn't fill its background with the Window colour that UpdateColor
  // sets.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  connect(timer_, &QTimer::timeout, this, &BlinkyStatusBarWidget::Blink);
  ApplyToolTip();
}

void BlinkyStatusBarWidget::UpdateColor() {
  const QColor background = (blinking_ && !phase_) ? BaseColor() : alertColor_;
  QPalette p = palette();
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::WindowText, GetContrastingTextColor(background));
  setPalette(p);
}

void BlinkyStatusBarWidget::ApplyToolTip() {
  if (!blinking_) {
    setToolTip(idleToolTip_);
  } else {
    setToolTip(customToolTip_.isNull() ? blinkingToolTip_ : customToolTip_);
  }
}

void BlinkyStatusBarWidget::SetBlinking(bool blinking) {
  // A repeated call must not flip phase_ or restart the timer.
  if (blinking == blinking_) return;
  blinking_ = blinking;
  if (blinking) {
    UpdateColor();
    phase_ = !phase_;
    timer_->start(500);
  } else {
    // A custom tooltip lasts for one blinking period; one set while idle waits for the next.
    customToolTip_ = QString();
    timer_->stop();
    // Leaves phase_ false, so each start begins alike.
    if (phase_) {
      UpdateColor();
      phase_ = !phase_;
    }
  }
  ApplyToolTip();
  UpdateColor();
}

void BlinkyStatusBarWidget::Blink() {
  UpdateColor();
  phase_ = !phase_;
}

void BlinkyStatusBarWidget::SetColor(const QColor& color) {
  alertColor_ = color;
  UpdateColor();
}

void BlinkyStatusBarWidget::SetCustomToolTip(const QString& text) {
  customToolTip_ = text;
  UpdateColor();
  ApplyToolTip();
}

void BlinkyStatusBarWidget::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  Q_EMIT BlinkyStatusBarWidgetClicked(IsRightMouseButton(event));
  // Accepted last, so the press doesn't travel on to the parent.
  event->accept();
}

}  // namespace msgkit
