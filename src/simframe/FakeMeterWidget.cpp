// FakeMeterWidget.cpp — a software module's segment meter: up to 44 segments of two state bits each, as the console daemon sends them.
#include "simframe/FakeMeterWidget.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace msgkit {

namespace {

// Holds two bits per segment in a small byte array and paints each segment in the colour its state
// maps to. The bound of 44 segments matches the array exactly, 44 / 4 = 11 bytes, and the
// constructor clamps the count to it, so GetSegmentState cannot index past the end. The colour
// comes from a virtual method, which lets the subclass colour by place instead of by state.
constexpr int32_t kMaxSegments = 44;

}  // namespace

FakeMeterWidget::FakeMeterWidget(bool vertical, int32_t segmentCount, IControlPointValueUpdateGateway* gateway,
                                 QWidget* parent)
    : OrvSimpleWidget(gateway, nullptr, parent),
      vertical_(vertical),
      segmentCount_(std::clamp(segmentCount, 1, kMaxSegments)) {
  setAutoFillBackground(false);
  // Every pixel is painted here.
  setAttribute(Qt::WA_PaintOnScreen);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void FakeMeterWidget::SetSegmentStates(const uint8_t* bytes, uint32_t length) {
  if (length > 0) memcpy(states_, bytes, std::min(length, kStateBytes));  // no data: no states, maybe no pointer
  update();
}

uint8_t FakeMeterWidget::GetSegmentState(int32_t segment) const {
  if (segment < 0 || segment >= segmentCount_) return 0;
  // Segment 5 is in byte 1 with shift (3 - 1) * 2 = 4, so a byte of 0x20 there gives state 2.
  return uint8_t((states_[segment / 4] >> ((3 - segment % 4) * 2)) & 3);
}

QColor FakeMeterWidget::GetSegmentColor(int32_t, uint8_t state) const {
  switch (state) {
    case 1:
      return Qt::green;
    case 2:
      return Qt::yellow;
    case 3:
      return Qt::red;
    default:
      return Qt::black;
  }
}

void FakeMeterWidget::GatewayConnectionChanged() {
  memset(states_, 0, sizeof(states_));
  update();
}

void FakeMeterWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int32_t length = vertical_ ? height() : width();
  // The extra pixel hides the rounding of the start positions. With 100 pixels and 32 segments the
  // starts are 0, 3, 6, 9, 12 and so on, up to 4 apart, while 100 / 32 is only 3. Where segments
  // overlap, the later one paints over.
  const int32_t size = length / segmentCount_ + 1;
  for (int32_t g = 0; g < segmentCount_; ++g) {
    const QColor colour = GetSegmentColor(g, GetSegmentState(g));
    const int32_t start = g * length / segmentCount_;
    if (vertical_) {
      painter.fillRect(0, start, width(), size, colour);
    } else {
      painter.fillRect(start, 0, size, height(), colour);
    }
  }
}

HardColoredFakeMeterWidget::HardColoredFakeMeterWidget(bool vertical, int32_t segmentCount, uint32_t redCount,
                                                       uint32_t yellowCount, IControlPointValueUpdateGateway* gateway,
                                                       QWidget* parent)
    : FakeMeterWidget(vertical, segmentCount, gateway, parent), redCount_(redCount), yellowCount_(yellowCount) {}

QColor HardColoredFakeMeterWidget::GetSegmentColor(int32_t segment, uint8_t state) const {
  if (state == 0) return Qt::black;
  // With 2 red and 3 yellow, segments 0-1 are red, 2-4 yellow and the rest green.
  if (uint32_t(segment) < redCount_) return Qt::red;
  if (uint32_t(segment) < redCount_ + yellowCount_) return Qt::yellow;
  return Qt::green;
}

}  // namespace msgkit
