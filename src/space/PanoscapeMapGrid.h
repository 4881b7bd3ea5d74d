// PanoscapeMapGrid.h — the cartesian and polar grids behind a Panoscape map: drawing, polar positions and snapping.
#pragma once

#include "space/PanoscapeGridSpacing.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace msgkit {

/// Bits of the map display options word that the grids read.
enum class MapDisplayBit : uint32_t {
  kShowCartesianGrid = 0,
  kShowPolarGrid = 15,
  kSnapToCartesianGrid = 19,
  kSnapToPolarGrid = 20,
};

/// A point about the map centre: radius in scene units, angle in radians (0 along +x,
/// pi/2 along +y, downwards on the screen).
struct PolarPoint {
  double radius = 0.0;
  double angle = 0.0;
};

/// The grids of one map area: the cartesian and polar spacings, the display options
/// word and the drag offset that snapped points get while items are dragged. The scene
/// owns one. Plain value, GUI thread.
class PanoscapeMapGrid {
 public:
  /// The map area a scene shows: (0, 0)-(1000, 1000).
  static constexpr double kDefaultExtent = 1000.0;

  PanoscapeMapGrid() = default;
  explicit PanoscapeMapGrid(const QRectF& mapArea) : mapArea_(mapArea), clampArea_(mapArea) {}

  [[nodiscard]] const QRectF& GetMapArea() const { return mapArea_; }
  [[nodiscard]] const PanoscapeGridSpacing& GetCartesianSpacing() const { return cartesian_; }
  void SetCartesianSpacing(const PanoscapeGridSpacing& spacing) { cartesian_ = spacing; }
  [[nodiscard]] const PanoscapeGridSpacing& GetPolarSpacing() const { return polar_; }
  void SetPolarSpacing(const PanoscapeGridSpacing& spacing) { polar_ = spacing; }
  [[nodiscard]] uint32_t GetDisplayOptions() const { return displayOptions_; }
  void SetDisplayOptions(uint32_t options) { displayOptions_ = options; }
  [[nodiscard]] bool IsOptionSet(MapDisplayBit bit) const { return (displayOptions_ >> uint32_t(bit)) & 1u; }
  void SetOption(MapDisplayBit bit, bool on);
  /// Added to every snapped point; (0, 0) unless the user is dragging items.
  void SetDragOffset(const QPointF& offset) { dragOffset_ = offset; }
  /// Where ClampToMapArea confines points: the map area unless a drag narrows it.
  void SetClampArea(const QRectF& area) { clampArea_ = area; }
  void ResetClampArea() { clampArea_ = mapArea_; }
  [[nodiscard]] const QRectF& GetClampArea() const { return clampArea_; }

  [[nodiscard]] PolarPoint ToPolar(const QPointF& scene) const;
  [[nodiscard]] QPointF FromPolar(double radius, double angle) const;
  /// The point moved into the clamp area (the map area unless a drag narrows it).
  [[nodiscard]] QPointF ClampToMapArea(const QPointF& scene) const;
  /// The point clamped into the map area and moved to the nearest point of a grid that is
  /// both shown and snapped to (ties go to the polar grid), plus the drag offset; without
  /// such a grid only clamped.
  [[nodiscard]] QPointF SnapToGrid(const QPointF& scene) const;

  /// The grid lines behind the items: the minor then the major lines of each grid that is
  /// shown, clipped to the map area; with `gridShown` false only the area's outline.
  void DrawGridBackdrop(QPainter& painter, bool gridShown, const QColor& major, const QColor& minor) const;
  void DrawCartesianGrid(QPainter& painter, uint32_t verticalLines, uint32_t horizontalLines, const QColor& colour) const;
  void DrawPolarGrid(QPainter& painter, uint32_t radialLines, uint32_t ellipses, const QColor& colour) const;

 private:
  QRectF mapArea_{0.0, 0.0, kDefaultExtent, kDefaultExtent};
  QRectF clampArea_{0.0, 0.0, kDefaultExtent, kDefaultExtent};
  PanoscapeGridSpacing cartesian_;
  PanoscapeGridSpacing polar_;
  uint32_t displayOptions_ = 0;
  QPointF dragOffset_;
};

}  // namespace msgkit
