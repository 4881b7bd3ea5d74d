// FakeKnobWidget.cpp — a software module's endless encoder: horizontal drags sent as relative turns at most every 50 ms, an optional push on the right button.
#include "simframe/FakeKnobWidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace msgkit {

namespace {

// Turns mouse drags into relative turns. A press or release sets a new anchor, a move records the
// latest position and arms one single-shot timer, and the tick sends the difference between the
// steps reached and the steps already sent. However many moves arrive between two ticks, one value
// leaves.
constexpr int32_t kKnobTickMillis = 50;

}  // namespace

FakeKnobWidget::FakeKnobWidget(bool fine, bool push, const QColor& colour, IControlPointValueUpdateGateway* gateway,
                               QWidget* parent)
    : OrvSimpleWidget(gateway, nullptr, parent), fine_(fine), push_(push), colour_(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FakeKnobWidget::Send(const ControlPointValue& value) {
  SetRawValue(value, kSendFlagStoreOnly);
  // A knob whose address was never set has no id to report under, so its value stays local.
  if (GetSubscribedAddress() != ControlPointAddress()) (void)SendCurrentValue(0);
}

void FakeKnobWidget::StartDrag(QMouseEvent* event, bool pressed) {
  anchorX_ = currentX_ = event->position().toPoint().x();
  stepsSent_ = 0;
  if (push_ && event->button() == Qt::RightButton) Send(ControlPointValue(pressed));
  event->accept();
}

void FakeKnobWidget::mousePressEvent(QMouseEvent* event) { StartDrag(event, true); }

void FakeKnobWidget::mouseReleaseEvent(QMouseEvent* event) { StartDrag(event, false); }

void FakeKnobWidget::mouseMoveEvent(QMouseEvent* event) {
  currentX_ = event->position().toPoint().x();
  if (!tickPending_) {
    tickPending_ = true;
    QTimer::singleShot(kKnobTickMillis, this, &FakeKnobWidget::Timeout);
  }
  event->accept();
}

void FakeKnobWidget::Timeout() {
  // The slot is public: a call with no tick pending does nothing.
  if (!tickPending_) return;
  tickPending_ = false;
  const int32_t divisor = fine_ ? 1 : 4;
  // Counted from the anchor, so leftover pixels are not lost between ticks. Coarse, anchor 100: at
  // x 111 the 11 pixels make 2 steps and 8 is sent; at x 90 the -10 pixels make -2 steps, 4 fewer
  // than sent, so -16 follows.
  const int32_t steps = (currentX_ - anchorX_) / divisor;  // toward zero
  if (steps == stepsSent_) return;
  Send(ControlPointValue(int32_t((steps - stepsSent_) * divisor)));
  stepsSent_ = steps;
}

void FakeKnobWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int32_t w = width() - 1;
  const int32_t h = height() - 1;
  const int32_t m = std::max(1, width() / 10);
  painter.setPen(Qt::black);
  painter.setBrush(colour_);
  painter.drawEllipse(QRect(QPoint(m, m), QPoint(w - m, h - m)));
}

}  // namespace msgkit
