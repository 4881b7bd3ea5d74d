// EQCurvePixels.h — the pixels the toolkit's aliased 1-pixel pen lights along an EQ curve, filled as rectangles.
#pragma once

#include <QRect>

#include <cstdint>
#include <vector>

class QColor;
class QPainter;
class QPoint;

namespace msgkit {

/// Rasterises a polyline whose x strictly increases the way the raster engine strokes it
/// with an aliased 1-pixel pen (the same pixels, including its joins, caps and dropout
/// control), keeping a run of rows per column (and the rare pixel off it apart), and
/// fills those runs as rectangles: stroking costs per segment and per pixel, a run of
/// columns with the same rows is one fill. For the graph's 2-pixel curve each run grows
/// by the row above it.
class EQCurvePixels {
 public:
  /// Takes the points of one polyline for columns [0, width); false (nothing kept) when
  /// the points do not fit this form: fewer than 2, x not strictly increasing or a
  /// coordinate beyond ±kMaxCoordinate.
  [[nodiscard]] bool Rasterise(const QPoint* points, int32_t count, int32_t width);
  /// The runs as rectangles, each `extraRowsAbove` rows taller at the top, clipped to
  /// [0, width) × [0, height); columns with the same rows are merged.
  void AppendRects(int32_t extraRowsAbove, int32_t height, std::vector<QRect>& out) const;

  static constexpr int32_t kMaxCoordinate = 1 << 14;

 private:
  struct Pixel {
    int32_t x;
    int32_t y;
  };
  void Light(int32_t x, int32_t y);
  void Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t caps);

  // Column c's rows are [top_[c], bottom_[c]]; top_ > bottom_ when empty.
  std::vector<int32_t> top_;
  std::vector<int32_t> bottom_;
  std::vector<Pixel> strays_;
  int32_t width_ = 0;
  // The stroker's state between segments.
  Pixel lastPixel_{};
  bool hasLastPixel_ = false;
  int32_t lastDirection_ = 0;
  bool lastAxisAligned_ = false;
};

/// Fills `rects` with `color` (no pen): written into the raster image where that is the
/// same as the engine's fill, else one fill call for all of them.
void FillCurveRects(QPainter& painter, const QColor& color, const std::vector<QRect>& rects);

}  // namespace msgkit
