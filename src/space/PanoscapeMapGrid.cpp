// PanoscapeMapGrid.cpp — the cartesian and polar grids behind a Panoscape map: drawing, polar positions and snapping.
#include "space/PanoscapeMapGrid.h"

#include <QLineF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace msgkit {

namespace {

// Lays two grids over one map area, paints them and pulls points onto them. SnapToGrid() clamps a
// point, works out a candidate for each grid that is both shown and snapped to, and takes the
// closer one. ToPolar() and FromPolar() convert about the centre of the map area for the polar
// side. The minor line counts of the spacings drive both the snapping and the fine lines. Grids
// are laid out on the map area, while points are confined to the separate clamp area.
constexpr double kFullTurn = 2.0 * std::numbers::pi;

double SquaredDistance(const QPointF& a, const QPointF& b) {
  const double dx = a.x() - b.x();
  const double dy = a.y() - b.y();
  return dx * dx + dy * dy;
}

}  // namespace

void PanoscapeMapGrid::SetOption(MapDisplayBit bit, bool on) {
  // The enum value is a bit position, not a mask: kShowPolarGrid, 15, becomes 0x8000.
  const uint32_t mask = 1u << uint32_t(bit);
  displayOptions_ = on ? (displayOptions_ | mask) : (displayOptions_ & ~mask);
}

PolarPoint PanoscapeMapGrid::ToPolar(const QPointF& scene) const {
  const QPointF centre = mapArea_.center();
  const double dx = scene.x() - centre.x();
  const double dy = scene.y() - centre.y();
  PolarPoint polar;
  polar.radius = std::sqrt(dx * dx + dy * dy);
  // A point straight above the centre, or the centre itself, gets 3*pi/2, while atan2() stays
  // within -pi to pi. Just beside that vertical the angle is near -pi/2, so compare angles as
  // directions, not as numbers.
  if (dx == 0.0) polar.angle = dy > 0.0 ? std::numbers::pi / 2.0 : 3.0 * std::numbers::pi / 2.0;
  else polar.angle = std::atan2(dy, dx);
  return polar;
}

QPointF PanoscapeMapGrid::FromPolar(double radius, double angle) const {
  const QPointF centre = mapArea_.center();
  return QPointF(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
}

QPointF PanoscapeMapGrid::ClampToMapArea(const QPointF& scene) const {
  const QRectF& a = clampArea_;
  // std::clamp needs an upper bound no lower than the lower one, so an area of negative width
  // collapses to its left edge. With the default area, (1200, -30) becomes (1000, 0).
  return QPointF(std::clamp(scene.x(), a.left(), std::max(a.left(), a.left() + a.width())),
                 std::clamp(scene.y(), a.top(), std::max(a.top(), a.top() + a.height())));
}

QPointF PanoscapeMapGrid::SnapToGrid(const QPointF& scene) const {
  const QPointF q = ClampToMapArea(scene);
  const double width = mapArea_.width();
  const double height = mapArea_.height();

  bool hasCartesian = false;
  QPointF cartesian = q;
  if (IsOptionSet(MapDisplayBit::kShowCartesianGrid) && IsOptionSet(MapDisplayBit::kSnapToCartesianGrid)) {
    const uint32_t nx = cartesian_.XLineCount();
    const uint32_t ny = cartesian_.YLineCount();
    // One axis with lines is enough; the other coordinate then stays where clamping put it.
    hasCartesian = nx > 0 || ny > 0;
    if (nx > 0) {
      const double sx = width / nx;
      // Adding half a step before floor() rounds to the nearest line. With 100 lines over 1000
      // units the step is 10: 234 goes to 230 and 235 to 240.
      cartesian.setX(mapArea_.left() + sx * std::floor((q.x() - mapArea_.left() + sx / 2.0) / sx));
    }
    if (ny > 0) {
      const double sy = height / ny;
      cartesian.setY(mapArea_.top() + sy * std::floor((q.y() - mapArea_.top() + sy / 2.0) / sy));
    }
  }

  bool hasPolar = false;
  QPointF polarPoint = q;
  if (IsOptionSet(MapDisplayBit::kShowPolarGrid) && IsOptionSet(MapDisplayBit::kSnapToPolarGrid)) {
    const uint32_t na = polar_.XLineCount();
    const uint32_t nc = polar_.YLineCount();
    hasPolar = na > 0 || nc > 0;
    if (hasPolar) {
      PolarPoint polar = ToPolar(q);
      if (na > 0) {
        // The nearest multiple of the step, halves away from zero.
        const double step = kFullTurn / na;
        // trunc() cuts towards zero, so the half step has to take the sign of the angle. With 100
        // lines the step is 3.6 degrees: -10 gives (-10 - 1.8) / 3.6 = -3.28, cut to -3, which is
        // -10.8 degrees.
        const double sign = polar.angle >= 0.0 ? 1.0 : -1.0;
        polar.angle = step * std::trunc((polar.angle + step / 2.0 * sign) / step);
      }
      if (nc > 0 && width > 0.0 && height > 0.0) {
        const QPointF centre = mapArea_.center();
        // The offset is counted in ring steps on each axis. In the default area with 100 rings a
        // step is 10, so a point 30 right of and 40 below the centre gives 3 and 4, hence ring 5
        // and radius 50.
        const double rx = (q.x() - centre.x()) / (width / nc);
        const double ry = (q.y() - centre.y()) / (height / nc);
        const double ring = std::floor(std::sqrt(rx * rx + ry * ry) + 0.5);
        polar.radius = ring * width / nc;
      }
      polarPoint = FromPolar(polar.radius, polar.angle);
    }
  }

  if (!hasCartesian && !hasPolar) return q;
  QPointF snapped;
  if (hasCartesian && hasPolar) {
    snapped = SquaredDistance(polarPoint, q) <= SquaredDistance(cartesian, q) ? polarPoint : cartesian;
  } else {
    snapped = hasPolar ? polarPoint : cartesian;
  }
  // The drag offset comes last, so it has no part in choosing the nearest line; the sum is not
  // clamped again.
  return snapped + dragOffset_;
}

void PanoscapeMapGrid::DrawGridBackdrop(QPainter& painter, bool gridShown, const QColor& major,
                                        const QColor& minor) const {
  if (!gridShown) {
    // Width 0 is Qt's cosmetic pen, one pixel wide at any zoom. This branch leaves pen and brush
    // changed on the painter, while the other one restores them.
    painter.setPen(QPen(major, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mapArea_);
    return;
  }
  painter.save();
  painter.setClipRect(mapArea_);
  const bool showPolar = IsOptionSet(MapDisplayBit::kShowPolarGrid);
  const bool showCartesian = IsOptionSet(MapDisplayBit::kShowCartesianGrid);
  // Minor lines of both grids go down before any major ones, so the major colour wins where they
  // coincide.
  if (showPolar) DrawPolarGrid(painter, polar_.XLineCount(), polar_.YLineCount(), minor);
  if (showCartesian) DrawCartesianGrid(painter, cartesian_.XLineCount(), cartesian_.YLineCount(), minor);
  if (showPolar) DrawPolarGrid(painter, polar_.XDivisions(), polar_.YDivisions(), major);
  if (showCartesian) DrawCartesianGrid(painter, cartesian_.XDivisions(), cartesian_.YDivisions(), major);
  painter.restore();
}

void PanoscapeMapGrid::DrawCartesianGrid(QPainter& painter, uint32_t verticalLines, uint32_t horizontalLines,
                                         const QColor& colour) const {
  painter.setPen(QPen(colour, 0));
  const double left = mapArea_.left();
  const double top = mapArea_.top();
  const double width = mapArea_.width();
  const double height = mapArea_.height();
  // From the far edge inwards; the last line is drawn one unit inside so that it shows.
  if (verticalLines > 0 && width / verticalLines > 0.0) {
    const double step = width / verticalLines;
    painter.drawLine(QLineF(left + width - 1.0, top, left + width - 1.0, top + height));
    // With 4 lines over 1000 units this draws at 750, 500, 250 and 0. It ends only because the
    // step is above 0, which the condition ensures.
    for (double x = width - step; x >= 0.0; x -= step) painter.drawLine(QLineF(left + x, top, left + x, top + height));
  }
  if (horizontalLines > 0 && height / horizontalLines > 0.0) {
    const double step = height / horizontalLines;
    painter.drawLine(QLineF(left, top + height - 1.0, left + width, top + height - 1.0));
    for (double y = height - step; y >= 0.0; y -= step) painter.drawLine(QLineF(left, top + y, left + width, top + y));
  }
}

void PanoscapeMapGrid::DrawPolarGrid(QPainter& painter, uint32_t radialLines, uint32_t ellipses,
                                     const QColor& colour) const {
  painter.setPen(QPen(colour, 0));
  painter.setBrush(Qt::NoBrush);
  const double width = mapArea_.width();
  const double height = mapArea_.height();
  const QPointF centre = mapArea_.center();
  painter.drawRect(QRectF(mapArea_.left(), mapArea_.top(), width - 1.0, height - 1.0));
  // One radial division would be a single line from the centre: none is drawn.
  if (radialLines > 1) {
    const double step = kFullTurn / radialLines;
    // The full diagonal outreaches every corner from the centre. Rays and outer ellipses run past
    // the area and rely on the clip set by DrawGridBackdrop().
    const double reach = std::sqrt(width * width + height * height);
    for (uint32_t i = 0; i < radialLines; ++i) painter.drawLine(QLineF(centre, FromPolar(reach, step * i)));
  }
  if (ellipses > 0) {
    const double sx = width / ellipses;
    const double sy = height / ellipses;
    double rx = 0.0;
    double ry = 0.0;
    // Steps divide the full width and height, not half of them, so the ellipses pass the sides and
    // fill the corners. In the default area 4 ellipses give radii 0, 250, 500, 750 and 1000.
    while (rx <= width && ry <= height) {
      painter.drawEllipse(centre, rx, ry);
      rx += sx;
      ry += sy;
    }
  }
}

}  // namespace msgkit
