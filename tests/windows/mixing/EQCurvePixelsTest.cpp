// EQCurvePixelsTest.cpp — the computed curve pixels against the raster engine's own 2-pixel polyline.
#include "windows/mixing/EQCurvePixels.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace msgkit {
namespace {

// Points may sit at x = 120 and y = 80, each one past the last pixel, so the canvas also tests how
// curves are cut at its right and bottom edges.
constexpr int kCanvasWidth = 120;
constexpr int kCanvasHeight = 80;

// The graph's 2-pixel line as the toolkit strokes it: the polyline and a copy a row up.
QImage Stroked(const QPolygon& points) {
  QImage image(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  // Antialiasing is off by default, so each pixel comes out plain black or plain white and can be
  // compared exactly.
  QPainter painter(&image);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawPolyline(points.translated(0, -1));
  painter.drawPolyline(points);
  return image;
}

// Points every `step` columns from 0 to the right edge (one past the last column, as the
// graph's last point is), at heights y(x).
template <class F>
QPolygon Curve(int step, F y) {
  QPolygon points;
  // The step must divide 120 for the curve to end at the right edge: step 3 gives 41 points, the
  // last at x = 120.
  for (int x = 0; x <= kCanvasWidth; x += step) points << QPoint(x, int(std::lround(y(double(x)))));
  return points;
}

TEST(EQCurvePixelsTest, FillsThePixelsTheToolkitStrokes) {
  struct Row {
    const char* name;
    QPolygon points;
  };
  const Row rows[] = {
      {"Level", Curve(2, [](double) { return 40.0; })},
      {"GentleSlope", Curve(2, [](double x) { return 20.0 + x / 5.0; })},
      {"Diagonal", Curve(3, [](double x) { return x / 2.0; })},
      {"SteepUpAndDown", Curve(2, [](double x) { return 40.0 + 35.0 * std::sin(x / 6.0); })},
      {"NarrowPeakTurnsInOneColumnPair", QPolygon({QPoint(0, 60), QPoint(2, 10), QPoint(4, 60), QPoint(6, 59)})},
      {"PhaseWrapsTopToBottom", QPolygon({QPoint(0, 30), QPoint(40, 2), QPoint(42, 0), QPoint(44, kCanvasHeight),
                                          QPoint(46, 78), QPoint(kCanvasWidth, 50)})},
      {"AlongTheEdges",
       QPolygon({QPoint(0, 0), QPoint(30, 0), QPoint(32, kCanvasHeight), QPoint(kCanvasWidth, kCanvasHeight)})},
      {"UnevenSteps", QPolygon({QPoint(0, 40), QPoint(1, 41), QPoint(4, 30), QPoint(5, 52), QPoint(17, 50),
                                QPoint(18, 49), QPoint(kCanvasWidth, 12)})},
      {"TwoPoints", QPolygon({QPoint(3, 70), QPoint(90, 5)})},
      {"Noise", Curve(2, [](double x) { return 40.0 + 30.0 * std::sin(x * x * 0.37); })},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EQCurvePixels pixels;
    ASSERT_TRUE(pixels.Rasterise(row.points.constData(), int32_t(row.points.size()), kCanvasWidth));
    std::vector<QRect> rects;
    pixels.AppendRects(1, kCanvasHeight, rects);
    const QImage wanted = Stroked(row.points);
    // Written into the image, and (with a clip of the painter's own) filled by the engine.
    for (const bool clipped : {false, true}) {
      SCOPED_TRACE(clipped ? "EngineFill" : "Written");
      QImage filled(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
      filled.fill(Qt::black);
      {
        // The painter has to end before the pixels are read, hence the inner block.
        QPainter painter(&filled);
        // The clip is the whole image, so it cuts nothing away and both passes must give the same
        // pixels.
        if (clipped) painter.setClipRect(filled.rect());
        FillCurveRects(painter, Qt::white, rects);
      }
      int32_t differing = 0;
      for (int y = 0; y < kCanvasHeight; ++y) {
        for (int x = 0; x < kCanvasWidth; ++x) {
          if (filled.pixel(x, y) == wanted.pixel(x, y)) continue;
          // Names at most three pixels but goes on counting, so a failing row does not flood the
          // log and the final number stays complete.
          if (differing++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
      EXPECT_EQ(differing, 0);
    }
    // Points at x = 120 or y = 80, and the copy one row above y = 0, lie outside the canvas. The
    // rectangles must already be cut to it, not left to the painter's clipping.
    for (const QRect& r : rects) {
      EXPECT_TRUE(QRect(0, 0, kCanvasWidth, kCanvasHeight).contains(r)) << r.x() << "," << r.y();
    }
  }
}

// A curve needs at least two points, with x rising strictly from one to the next and y no greater
// than kMaxCoordinate; the last row goes one past that limit.
TEST(EQCurvePixelsTest, RefusesPointsItCannotRasteriseAsTheToolkitDoes) {
  struct Row {
    const char* name;
    QPolygon points;
  };
  const Row rows[] = {
      {"OnePoint", QPolygon({QPoint(0, 1)})},
      {"XRepeats", QPolygon({QPoint(0, 1), QPoint(4, 5), QPoint(4, 9)})},
      {"XGoesBack", QPolygon({QPoint(0, 1), QPoint(4, 5), QPoint(3, 9)})},
      {"HugeY", QPolygon({QPoint(0, 1), QPoint(4, EQCurvePixels::kMaxCoordinate + 1)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EQCurvePixels pixels;
    EXPECT_FALSE(pixels.Rasterise(row.points.constData(), int32_t(row.points.size()), kCanvasWidth));
    std::vector<QRect> rects;
    pixels.AppendRects(1, kCanvasHeight, rects);
    // After a refusal AppendRects has nothing to add, so a caller that goes on regardless draws no
    // part of a curve.
    EXPECT_TRUE(rects.empty());
  }
}

}  // namespace
}  // namespace msgkit
