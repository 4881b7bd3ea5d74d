// EQCurvePixels.cpp — the pixels the toolkit's aliased 1-pixel pen lights along an EQ curve, filled as rectangles.
#include "windows/mixing/EQCurvePixels.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPoint>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace msgkit {

namespace {

constexpr int32_t kCapBegin = 1;
constexpr int32_t kCapEnd = 2;
constexpr int32_t kLeftToRight = 1;
constexpr int32_t kRightToLeft = 2;
constexpr int32_t kTopToBottom = 4;
constexpr int32_t kBottomToTop = 8;

int32_t SwapCaps(int32_t caps) { return ((caps & kCapBegin) << 1) | ((caps & kCapEnd) >> 1); }

// a / b in 16.16 fixed point.
int32_t FixedDivide(int32_t a, int32_t b) { return int32_t((int64_t(a) << 16) / b); }

}  // namespace

void EQCurvePixels::Light(int32_t x, int32_t y) {
  if (x < 0 || x >= width_) return;  // the painter clips it
  int32_t& top = top_[size_t(x)];
  int32_t& bottom = bottom_[size_t(x)];
  if (top > bottom) {
    top = bottom = y;
  } else if (y < top - 1 || y > bottom + 1) {
    strays_.push_back(Pixel{x, y});  // a dropout pixel off the column's run
  } else {
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
}

// One segment in 26.6 fixed point, pixel centres on integers: the major axis steps one
// pixel at a time from the rounded start to before the rounded end (a cap adds half a
// pixel), the minor axis follows in 16.16. Where this segment's first pixel repeats the
// last one drawn it is skipped, where it leaves a gap the pixel before it is added.
void EQCurvePixels::Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t caps) {
  x1 *= 64;
  y1 *= 64;
  x2 *= 64;
  y2 *= 64;
  const int32_t dx = std::abs(x2 - x1);
  const int32_t dy = std::abs(y2 - y1);
  // Swapping the axes turns a steep segment into a shallow one; pixels swap back.
  const bool steep = dx < dy;
  if (steep) {
    std::swap(x1, y1);
    std::swap(x2, y2);
  }
  if (x1 == x2) return;
  const int32_t forward = steep ? kTopToBottom : kLeftToRight;
  const int32_t backward = steep ? kBottomToTop : kRightToLeft;
  int32_t direction = forward;
  bool swapped = false;
  if (x1 > x2) {
    swapped = true;
    std::swap(x1, x2);
    std::swap(y1, y2);
    caps = SwapCaps(caps);
    direction = backward;
  }
  const int32_t inc = FixedDivide(y2 - y1, x2 - x1);
  int32_t y = y1 * (1 << 10);
  if ((lastDirection_ ^ (forward | backward)) == direction) caps |= swapped ? kCapEnd : kCapBegin;
  if ((caps & kCapBegin) != 0) {
    x1 -= 32;
    y -= inc >> 1;
  }
  if ((caps & kCapEnd) != 0) x2 += 32;
  int32_t x = (x1 + 32) >> 6;
  int32_t xs = (x2 + 32) >> 6;
  const int32_t round = inc > 0 ? 32 : 0;
  // Last pixel in major/minor terms.
  const int32_t lastMajor = steep ? lastPixel_.y : lastPixel_.x;
  const int32_t lastMinor = steep ? lastPixel_.x : lastPixel_.y;
  if ((caps & kCapBegin) != 0 && hasLastPixel_ && lastMajor == x + 1) x++;
  if (x == xs) return;
  // The minor coordinate after `steps` more pixels.
  const auto minorAfter = [&](int32_t steps) { return int32_t((int64_t(y) + int64_t(steps) * inc) >> 16); };
  y += int32_t((int64_t(x) * 64 + round - x1) * inc >> 6);
  int32_t firstMajor = x;
  int32_t firstMinor = y >> 16;
  int32_t endMajor = xs - 1;
  int32_t endMinor = minorAfter(xs - x - 1);
  if (swapped) {
    std::swap(firstMajor, endMajor);
    std::swap(firstMinor, endMinor);
  }
  const bool axisAligned = std::abs(inc) < (1 << 14);
  if (hasLastPixel_) {
    const int32_t majorGap = std::abs(lastMajor - firstMajor);
    const int32_t minorGap = std::abs(lastMinor - firstMinor);
    if (majorGap == 0 && minorGap == 0) {
      if (swapped) {
        --xs;
      } else {
        ++x;
        y += inc;
      }
    } else if (lastDirection_ != direction &&
               ((axisAligned && lastAxisAligned_ && majorGap != 0 && minorGap != 0) || majorGap > 1 ||
                minorGap > 1)) {
      if (swapped) {
        ++xs;
      } else {
        --x;
        y -= inc;
      }
    } else if (lastDirection_ == direction && minorGap <= 1 && majorGap > 1) {
      y += inc >> 1;
      endMinor = swapped ? y >> 16 : minorAfter(xs - x - 1);
    }
  }
  lastDirection_ = direction;
  lastAxisAligned_ = axisAligned;
  for (; x < xs; ++x, y += inc) {
    if (steep) {
      Light(y >> 16, x);
    } else {
      Light(x, y >> 16);
    }
  }
  lastPixel_ = steep ? Pixel{endMinor, endMajor} : Pixel{endMajor, endMinor};
  hasLastPixel_ = true;
}

bool EQCurvePixels::Rasterise(const QPoint* points, int32_t count, int32_t width) {
  width_ = 0;
  strays_.clear();
  if (count < 2 || width <= 0 || width > kMaxCoordinate) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (std::abs(points[i].x()) > kMaxCoordinate || std::abs(points[i].y()) > kMaxCoordinate) return false;
    if (i > 0 && points[i].x() <= points[i - 1].x()) return false;
  }
  width_ = width;
  top_.assign(size_t(width), 0);
  bottom_.assign(size_t(width), -1);
  hasLastPixel_ = false;
  lastDirection_ = 0;
  lastAxisAligned_ = false;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int32_t caps = (i == 0 ? kCapBegin : 0) | (i + 2 == count ? kCapEnd : 0);
    Segment(points[i].x(), points[i].y(), points[i + 1].x(), points[i + 1].y(), caps);
  }
  return true;
}

void EQCurvePixels::AppendRects(int32_t extraRowsAbove, int32_t height, std::vector<QRect>& out) const {
  int32_t c = 0;
  while (c < width_) {
    const int32_t top = std::max(0, top_[size_t(c)] - extraRowsAbove);
    const int32_t bottom = std::min(height - 1, bottom_[size_t(c)]);
    int32_t end = c + 1;
    while (end < width_ && top_[size_t(end)] == top_[size_t(c)] && bottom_[size_t(end)] == bottom_[size_t(c)]) ++end;
    if (top <= bottom) out.emplace_back(c, top, end - c, bottom - top + 1);
    c = end;
  }
  for (const Pixel& p : strays_) {
    const int32_t top = std::max(0, p.y - extraRowsAbove);
    const int32_t bottom = std::min(height - 1, p.y);
    if (top <= bottom) out.emplace_back(p.x, top, 1, bottom - top + 1);
  }
}

namespace {

// Writes the rectangles straight into the raster engine's 32-bit image, inside the
// engine's clip (the region being repainted): each is a column a few rows tall, and the
// engine's fill costs a call per row. False where that is not a plain copy of one
// opaque value (another engine or format, a clip of the painter's own, a shared image).
bool WriteIntoImage(QPainter& painter, const QColor& color, const std::vector<QRect>& rects) {
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster || painter.hasClipping() ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0 ||
      color.alpha() != 255) {
    return false;
  }
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return false;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      !image->isDetached()) {
    return false;
  }
  const QTransform& transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate) return false;
  const QPoint offset(int(transform.dx()), int(transform.dy()));
  if (QPointF(offset) != QPointF(transform.dx(), transform.dy())) return false;
  QRegion allowed = engine->systemClip();
  if (allowed.isEmpty()) allowed = QRegion(image->rect());
  allowed &= image->rect();
  const QRgb value = color.rgba();
  uchar* const bits = image->bits();
  const qsizetype stride = image->bytesPerLine();
  for (const QRect& area : allowed) {
    for (const QRect& rect : rects) {
      const QRect r = rect.translated(offset) & area;
      if (r.isEmpty()) continue;
      for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(row + r.left(), row + r.right() + 1, value);
      }
    }
  }
  return true;
}

}  // namespace

void FillCurveRects(QPainter& painter, const QColor& color, const std::vector<QRect>& rects) {
  if (rects.empty()) return;
  if (WriteIntoImage(painter, color, rects)) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRects(rects.data(), int(rects.size()));
  painter.setBrush(Qt::NoBrush);
}

}  // namespace msgkit
