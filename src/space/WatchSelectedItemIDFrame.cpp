// WatchSelectedItemIDFrame.cpp — a frame disabled while the object id it watches is negative, and a frame with a blue focus border.
#include "space/WatchSelectedItemIDFrame.h"

#include <QPainter>

namespace msgkit {

WatchSelectedItemIDFrame::WatchSelectedItemIDFrame(IControlPointValueUpdateGateway* gateway,
                                                   IPageController* pageSource, QWidget* parent)
    : QFrame(parent), SingleAddressSubscriber(gateway, pageSource, kInactiveBitArchivable, false) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
}

void WatchSelectedItemIDFrame::RefreshDisplay() {
  const ControlPointValue& value = GetRawValue();
  setEnabled(!(value.GetType() == kValueTypeInt32 && value.GetInt32() < 0));
}

void WatchSelectedItemIDFrame::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  ClearFlagBit(1);
}

void WatchSelectedItemIDFrame::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  SetFlagBit(1);
}

void BlueSquareFrame::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!focused_) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::blue, 1));
  painter.setBrush(Qt::NoBrush);
  // A 1-pixel outline covers its right and bottom corner too: the first ring is the
  // frame's outermost pixels, the second the ring inside it on the top and left.
  painter.drawRect(QRect(QPoint(0, 0), QPoint(width() - 2, height() - 2)));
  painter.drawRect(QRect(QPoint(1, 1), QPoint(width() - 2, height() - 2)));
}

}  // namespace msgkit
