// PanoscapeMapGridTest.cpp — polar positions, clamping, snapping and drawing of the map grids.
#include "space/PanoscapeMapGrid.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace msgkit {
namespace {

// Checks the geometry and drawing of the Cartesian and polar grids on a map 1000 units wide and
// high, centred at (500, 500). Most tests take a grid from MakeGrid, set a spacing, and then
// either pass points to SnapToGrid or render the backdrop into an image and read single pixels.
// Snapping clamps the point to the map, lets the nearer of the active grids win, and adds the drag
// offset last.
constexpr double kPi = std::numbers::pi;

// Show and snap are switched on as a pair because a grid that has just one of them does not snap.
// With both arguments true the two grids compete for the point. The spacings stay at 20, 5, 20, 5
// until a test sets them.
PanoscapeMapGrid MakeGrid(bool cartesian, bool polar) {
  PanoscapeMapGrid grid;
  grid.SetOption(MapDisplayBit::kShowCartesianGrid, cartesian);
  grid.SetOption(MapDisplayBit::kSnapToCartesianGrid, cartesian);
  grid.SetOption(MapDisplayBit::kShowPolarGrid, polar);
  grid.SetOption(MapDisplayBit::kSnapToPolarGrid, polar);
  return grid;
}

// Polar results pass through sine and cosine, so points are compared with a tolerance instead of
// exactly.
void ExpectNear(const QPointF& actual, const QPointF& expected, const char* what) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << what;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << what;
}

TEST(PanoscapeMapGridTest, ConvertsPolarPositionsAboutTheCentre) {
  const PanoscapeMapGrid grid;
  const struct {
    QPointF scene;
    double radius;
    // Angles are not brought into one common range: straight above gives 3π/2, while (400, 400)
    // gives -3π/4. The centre has no direction of its own and gives 3π/2 as well. Code comparing
    // angles has to allow for this; FromPolar does not mind, since sine and cosine repeat every
    // full turn.
    double angle;
  } cases[] = {
      {QPointF(600, 500), 100, 0},
      {QPointF(500, 800), 300, kPi / 2},         // straight below: +y is downwards
      {QPointF(500, 200), 300, 3 * kPi / 2},     // straight above
      {QPointF(500, 500), 0, 3 * kPi / 2},       // the centre itself
      {QPointF(400, 400), std::sqrt(20000.0), -3 * kPi / 4},
  };
  for (const auto& c : cases) {
    const PolarPoint polar = grid.ToPolar(c.scene);
    EXPECT_NEAR(polar.radius, c.radius, 1e-9) << c.scene.x() << "," << c.scene.y();
    EXPECT_NEAR(polar.angle, c.angle, 1e-9) << c.scene.x() << "," << c.scene.y();
    ExpectNear(grid.FromPolar(polar.radius, polar.angle), c.scene, "round trip");
  }
}

TEST(PanoscapeMapGridTest, SnapsToTheCartesianGrid) {
  const struct {
    const char* what;
    // Order is x divisions, x subdivisions, y divisions, y subdivisions, and the step is 1000 /
    // (divisions * subdivisions). By default that is 1000 / 100 = 10, so 437 goes to 440 and 512
    // to 510. In the coarse row the x step is 250, where 380 / 250 = 1.52 rounds to 2 and gives
    // 500; the y step is 500, where 240 / 500 = 0.48 rounds to 0. A zero count leaves that
    // coordinate as it was.
    PanoscapeGridSpacing spacing;
    QPointF point;
    QPointF snapped;
  } cases[] = {
      {"default", {}, QPointF(437, 512), QPointF(440, 510)},
      {"halves go up", {}, QPointF(5, 5), QPointF(10, 10)},
      {"just below half", {}, QPointF(4.9, 0), QPointF(0, 0)},
      {"clamped first", {}, QPointF(1200, -50), QPointF(1000, 0)},
      {"no x divisions keeps x", {0, 5, 20, 5}, QPointF(437, 512), QPointF(437, 510)},
      {"no y subdivisions keeps y", {20, 5, 20, 0}, QPointF(437, 512), QPointF(440, 512)},
      {"coarse", {4, 1, 2, 1}, QPointF(380, 240), QPointF(500, 0)},
  };
  for (const auto& c : cases) {
    PanoscapeMapGrid grid = MakeGrid(true, false);
    grid.SetCartesianSpacing(c.spacing);
    ExpectNear(grid.SnapToGrid(c.point), c.snapped, c.what);
  }
}

TEST(PanoscapeMapGridTest, SnapsToThePolarGrid) {
  const struct {
    const char* what;
    // Order is radial divisions and subdivisions, then concentric ones. Angles step by a full turn
    // / (divisions * subdivisions) and rings by 1000 / (divisions * subdivisions). With 5 rings
    // the step is 200, so radius 290 is 1.45 steps and goes to 200, which is x = 700. With 4
    // radial divisions -50 degrees is -0.56 quarter turns and goes to -90. Zero concentric
    // divisions keep the radius.
    PanoscapeGridSpacing spacing;
    QPointF point;
    QPointF snapped;
  } cases[] = {
      {"straight below stays", {}, QPointF(500, 800), QPointF(500, 800)},
      {"straight above stays", {}, QPointF(500, 200), QPointF(500, 200)},
      {"to the nearest ring", {4, 1, 5, 1}, QPointF(790, 500), QPointF(700, 500)},
      // One radial division draws no radial line, yet the angle still moves to quarter turns.
      {"one division, four subdivisions", {1, 4, 0, 0},
       QPointF(500 + 100 * std::cos(80 * kPi / 180), 500 + 100 * std::sin(80 * kPi / 180)), QPointF(500, 600)},
      {"negative angles round away from zero", {4, 1, 0, 0},
       QPointF(500 + 100 * std::cos(-50 * kPi / 180), 500 + 100 * std::sin(-50 * kPi / 180)), QPointF(500, 400)},
  };
  for (const auto& c : cases) {
    PanoscapeMapGrid grid = MakeGrid(false, true);
    grid.SetPolarSpacing(c.spacing);
    ExpectNear(grid.SnapToGrid(c.point), c.snapped, c.what);
  }
}

TEST(PanoscapeMapGridTest, SnapsOnlyToGridsThatAreShownAndSnapped) {
  const QPointF point(437, 512);
  const struct {
    const char* what;
    // SetDisplayOptions takes the whole mask, with each option as the bit of its enum number, so a
    // row turns on exactly what it lists.
    uint32_t bits;
  } cases[] = {
      {"nothing", 0},
      {"snap without show", 1u << uint32_t(MapDisplayBit::kSnapToCartesianGrid)},
      {"show without snap", 1u << uint32_t(MapDisplayBit::kShowCartesianGrid)},
      {"polar snap without show", 1u << uint32_t(MapDisplayBit::kSnapToPolarGrid)},
  };
  for (const auto& c : cases) {
    PanoscapeMapGrid grid;
    grid.SetDisplayOptions(c.bits);
    grid.SetDragOffset(QPointF(3, 4));  // an unsnapped point gets no drag offset
    ExpectNear(grid.SnapToGrid(point), point, c.what);
  }
  PanoscapeMapGrid zero = MakeGrid(true, false);
  // Both Cartesian bits are on here, yet no coordinate has a line to go to. The point then counts
  // as unsnapped and must come back without the drag offset too.
  zero.SetCartesianSpacing({0, 0, 0, 0});
  zero.SetDragOffset(QPointF(3, 4));
  ExpectNear(zero.SnapToGrid(point), point, "a spacing of no lines");
}

TEST(PanoscapeMapGridTest, TakesTheNearerGridAndPolarOnTies) {
  const struct {
    const char* what;
    // The Cartesian grid keeps its default step of 10. For the first two rows the ring step is
    // 1000 / 50 = 20, so a radius of 5 or 6 falls to the centre: at 506 that is 6 away against 4
    // for Cartesian 510. In the last row the ring step is 10: radius 7.07 moves 2.93 out to 10,
    // while the Cartesian corner (510, 510) is 7.07 away.
    PanoscapeGridSpacing polar;
    QPointF point;
    QPointF snapped;
  } cases[] = {
      // Cartesian 510 and polar centre are both 5 away.
      {"tie", {4, 1, 50, 1}, QPointF(505, 500), QPointF(500, 500)},
      {"cartesian nearer", {4, 1, 50, 1}, QPointF(506, 500), QPointF(510, 500)},
      {"polar nearer", {8, 1, 100, 1}, QPointF(505, 505),
       QPointF(500 + 10 * std::cos(kPi / 4), 500 + 10 * std::sin(kPi / 4))},
  };
  for (const auto& c : cases) {
    PanoscapeMapGrid grid = MakeGrid(true, true);
    grid.SetPolarSpacing(c.polar);
    ExpectNear(grid.SnapToGrid(c.point), c.snapped, c.what);
  }
}

TEST(PanoscapeMapGridTest, AddsTheDragOffsetToSnappedPoints) {
  PanoscapeMapGrid grid = MakeGrid(true, false);
  grid.SetDragOffset(QPointF(-2, 7));
  // The point snaps to (440, 510) first and is then shifted by (-2, 7). The result may therefore
  // lie off the grid lines, as an offset added before snapping would not allow.
  ExpectNear(grid.SnapToGrid(QPointF(437, 512)), QPointF(438, 517), "dragging");
}

// One pixel stands for one map unit, so tests can read a line at its map coordinate. Black is
// passed for major lines and red for minor ones. QPainter does not antialias unless told to, which
// lets the tests compare exact colours.
QImage Render(const PanoscapeMapGrid& grid, bool gridShown) {
  QImage image(1000, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  grid.DrawGridBackdrop(painter, gridShown, Qt::black, Qt::red);
  return image;
}

TEST(PanoscapeMapGridTest, DrawsMajorOverMinorLines) {
  PanoscapeMapGrid grid = MakeGrid(true, false);
  // Major lines lie 1000 / 4 = 250 apart and minor ones 125. At 250 and 500 both kinds fall on the
  // same column, so black there shows that the major line is painted last.
  grid.SetCartesianSpacing({4, 2, 0, 0});
  const QImage image = Render(grid, true);
  const struct {
    int x;
    QColor colour;
  } columns[] = {
      {250, Qt::black}, {500, Qt::black}, {999, Qt::black},  // major lines
      {125, Qt::red},   {625, Qt::red},                      // minor lines
      {60, Qt::white},  {300, Qt::white},                    // between lines
  };
  for (const auto& c : columns) EXPECT_EQ(image.pixelColor(c.x, 500), c.colour) << "x " << c.x;
  EXPECT_EQ(image.pixelColor(60, 999), Qt::white) << "no y divisions draws no horizontal line";
}

TEST(PanoscapeMapGridTest, DrawsPolarRingsAndRadialLines) {
  PanoscapeMapGrid grid = MakeGrid(false, true);
  // Rings lie 1000 / 4 = 250 apart and radial lines a quarter turn apart. The white pixel (700,
  // 300) is at radius 283 on a diagonal, clear of both.
  grid.SetPolarSpacing({4, 1, 4, 1});
  const QImage image = Render(grid, true);
  EXPECT_EQ(image.pixelColor(500, 250), Qt::black) << "the first ring";
  EXPECT_EQ(image.pixelColor(800, 500), Qt::black) << "a radial line at angle 0";
  EXPECT_EQ(image.pixelColor(700, 300), Qt::white) << "between lines";

  PanoscapeMapGrid single = MakeGrid(false, true);
  single.SetPolarSpacing({1, 1, 0, 0});
  // This is the pixel that was black above, on the line at angle 0, so white means that the line
  // is gone.
  EXPECT_EQ(Render(single, true).pixelColor(800, 500), Qt::white) << "one radial division draws no line";
}

TEST(PanoscapeMapGridTest, DrawsOnlyTheOutlineWithoutAGrid) {
  const PanoscapeMapGrid grid = MakeGrid(true, true);
  // Both grids are switched on in the options, but gridShown is false and wins. With the default
  // major step of 1000 / 20 = 50, columns 250 and 500 would otherwise carry black lines.
  const QImage image = Render(grid, false);
  EXPECT_EQ(image.pixelColor(0, 500), Qt::black);
  EXPECT_EQ(image.pixelColor(500, 500), Qt::white);
  EXPECT_EQ(image.pixelColor(250, 500), Qt::white);
}

}  // namespace
}  // namespace msgkit
