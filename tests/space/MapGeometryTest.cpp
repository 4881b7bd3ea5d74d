// MapGeometryTest.cpp — triangle tests, triset node collection, remapping and link weight parsing.
#include "space/MapGeometry.h"

#include "db/OrvSpaceLink.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"

#include <QGraphicsRectItem>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace msgkit {
namespace {

using Triangle = Point[3];

TEST(MapGeometryTest, ConvertsBetweenMapAndSceneCoordinates) {
  const struct {
    Point map;
    QPointF scene;
  } cases[] = {
      {Point(-1000, -1000), QPointF(0, 0)},
      {Point(0, 0), QPointF(500, 500)},
      {Point(1000, 1000), QPointF(1000, 1000)},
      {Point(-500, 250), QPointF(250, 625)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToSceneCoordinates(c.map), c.scene) << c.map.X() << "," << c.map.Y();
    EXPECT_EQ(ToMapCoordinates(c.scene), c.map) << c.scene.x() << "," << c.scene.y();
  }
}

TEST(MapGeometryTest, PointInTriangleCountsEdgesAsInside) {
  const Point a(0, 0), b(100, 0), c(0, 100);
  const struct {
    Point p;
    bool inside;
  } cases[] = {
      {Point(10, 10), true},     // interior
      {Point(50, 0), true},      // on an edge
      {Point(50, 50), true},     // on the hypotenuse
      {Point(0, 0), true},       // a corner
      {Point(150, 0), false},    // on the extension of an edge, beyond the corner
      {Point(-1, 50), false},    // just outside
      {Point(60, 60), false},    // beyond the hypotenuse
  };
  for (const auto& c2 : cases) {
    EXPECT_EQ(PointInTriangle(c2.p, a, b, c), c2.inside) << c2.p.X() << "," << c2.p.Y();
    // The corner order (winding) does not matter.
    EXPECT_EQ(PointInTriangle(c2.p, a, c, b), c2.inside) << c2.p.X() << "," << c2.p.Y();
  }
  // A triangle collapsed to a line holds every point of that line, even past its corners.
  EXPECT_TRUE(PointInTriangle(Point(50, 50), Point(0, 0), Point(1, 1), Point(2, 2)));
  EXPECT_FALSE(PointInTriangle(Point(5, 99), Point(0, 0), Point(1, 1), Point(2, 2)));
}

TEST(MapGeometryTest, TrianglesOverlapOnlyWhenOneHoldsTheOtherOrEdgesCross) {
  const struct {
    const char* what;
    Triangle a;
    Triangle b;
    bool overlap;
  } cases[] = {
      {"shared edge, opposite sides", {Point(0, 0), Point(100, 0), Point(0, 100)},
       {Point(100, 0), Point(0, 100), Point(100, 100)}, false},
      {"identical", {Point(0, 0), Point(100, 0), Point(0, 100)}, {Point(0, 0), Point(100, 0), Point(0, 100)}, true},
      {"one inside the other", {Point(0, 0), Point(300, 0), Point(0, 300)}, {Point(10, 10), Point(50, 10), Point(10, 50)},
       true},
      {"edges cross", {Point(0, 0), Point(100, 0), Point(50, 100)}, {Point(0, 60), Point(100, 60), Point(50, -40)}, true},
      {"apart", {Point(0, 0), Point(10, 0), Point(0, 10)}, {Point(50, 50), Point(60, 50), Point(50, 60)}, false},
      {"touch at one corner", {Point(0, 0), Point(10, 0), Point(0, 10)}, {Point(10, 0), Point(20, 0), Point(20, 10)}, false},
      {"edge end on the other's edge", {Point(0, 0), Point(100, 0), Point(0, 100)},
       {Point(50, 0), Point(100, -50), Point(150, -50)}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrianglesOverlap(c.a, c.b), c.overlap) << c.what;
    EXPECT_EQ(TrianglesOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
  }
}

TEST(MapGeometryTest, TriangleInsideTriangleNeedsEveryCorner) {
  const Triangle outer = {Point(0, 0), Point(100, 0), Point(0, 100)};
  const Triangle inner = {Point(10, 10), Point(20, 10), Point(10, 20)};
  const Triangle partly = {Point(10, 10), Point(200, 10), Point(10, 20)};
  EXPECT_TRUE(TriangleInsideTriangle(inner, outer));
  EXPECT_FALSE(TriangleInsideTriangle(outer, inner));
  EXPECT_FALSE(TriangleInsideTriangle(partly, outer));
}

OrvSpaceNode MakeNode(float x, float y, SpaceNodeType type = SpaceNodeType::kSpeaker) {
  OrvSpaceNode node;
  node.SetPosition(Point(x, y));
  node.SetType(int32_t(type));
  return node;
}

TEST(MapGeometryTest, CompareNodeDistanceSortsNearestFirst) {
  const OrvSpaceNode near = MakeNode(10, 0);
  const OrvSpaceNode far = MakeNode(0, -200);
  const OrvSpaceNode alsoNear = MakeNode(0, 10);
  const Point reference(0, 0);
  EXPECT_EQ(CompareNodeDistance(near, far, reference), -1);
  EXPECT_EQ(CompareNodeDistance(far, near, reference), 1);
  EXPECT_EQ(CompareNodeDistance(near, alsoNear, reference), 0);
  // Relative to another reference the order turns round.
  EXPECT_EQ(CompareNodeDistance(near, far, Point(0, -190)), 1);
}

TEST(MapGeometryTest, CollectTrisetNodesTakesExactlyThreeSpeakerNodes) {
  const OrvSpaceNode s1 = MakeNode(0, 0), s2 = MakeNode(1, 0), s3 = MakeNode(2, 0), s4 = MakeNode(3, 0);
  const OrvSpaceNode derived = MakeNode(4, 0, SpaceNodeType::kDerived);
  const OrvSpaceNode virtualNode = MakeNode(5, 0, SpaceNodeType::kVirtual);
  const OrvSpaceLink link;
  const OrvTrajectoryNode trajectoryNode;
  const struct {
    const char* what;
    std::vector<MapItem> items;
    bool allowDerived;
    int32_t result;
    int32_t corners[3];
  } cases[] = {
      {"empty", {}, false, -1, {-1, -1, -1}},
      {"three nodes and a link", {{&s1, 7}, {&link, 99}, {&s2, 8}, {&s3, 9}}, false, 0, {7, 8, 9}},
      {"four nodes", {{&s1, 1}, {&s2, 2}, {&s3, 3}, {&s4, 4}}, false, -1, {1, 2, 3}},
      {"two and a derived", {{&s1, 1}, {&derived, 5}, {&s2, 2}}, false, -1, {1, 2, -1}},
      {"two and a derived, allowed", {{&s1, 1}, {&derived, 5}, {&s2, 2}}, true, 0, {1, 5, 2}},
      {"virtual node counts", {{&virtualNode, 6}, {&s1, 1}, {&s2, 2}}, false, 0, {6, 1, 2}},
      {"no nodes", {{&link, 1}, {&trajectoryNode, 2}}, false, -1, {-1, -1, -1}},
      {"null entries are skipped", {{nullptr, 3}, {&s1, 1}, {&s2, 2}, {&s3, 3}}, false, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    OrvTriset triset;
    EXPECT_EQ(CollectTrisetNodes(c.items, triset, c.allowDerived), c.result) << c.what;
    for (uint32_t corner = 0; corner < 3; ++corner) {
      EXPECT_EQ(triset.GetNodeID(corner), c.corners[corner]) << c.what << " corner " << corner;
    }
  }
}

TEST(MapGeometryTest, RemapPointKeepsTheRelativePlace) {
  const struct {
    const char* what;
    Point p, s1, s2, d1, d2, expected;
  } cases[] = {
      {"doubling", Point(5, 5), Point(0, 0), Point(10, 10), Point(0, 0), Point(20, 20), Point(10, 10)},
      {"moved and mirrored", Point(2, 8), Point(0, 0), Point(10, 10), Point(110, 10), Point(100, 0), Point(108, 2)},
      {"zero source width", Point(7, 5), Point(3, 0), Point(3, 10), Point(40, 0), Point(80, 20), Point(40, 10)},
      {"zero source height", Point(5, 7), Point(0, 4), Point(10, 4), Point(0, 30), Point(20, 60), Point(10, 30)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemapPoint(c.p, c.s1, c.s2, c.d1, c.d2), c.expected) << c.what;
  }
}

TEST(MapGeometryTest, SelectionSummaries) {
  QGraphicsRectItem first(0, 0, 10, 10);
  QGraphicsRectItem second(0, 0, 5, 5);
  second.setPos(100, 50);
  EXPECT_TRUE(ItemsBoundingRect({}).isEmpty());
  const QRectF bounds = ItemsBoundingRect({&first, &second});
  EXPECT_EQ(bounds.topLeft(), first.sceneBoundingRect().topLeft());
  EXPECT_EQ(bounds.bottomRight(), second.sceneBoundingRect().bottomRight());

  OrvTrajectoryNode a, b;
  a.SetDuration(1500.0f);
  b.SetDuration(250.5f);
  const OrvSpaceNode node = MakeNode(0, 0);
  const std::vector<MapItem> items = {{&a, 0}, {&node, 1}, {&b, 2}};
  EXPECT_FLOAT_EQ(TotalTrajectoryDuration(items), 1750.5f);
  EXPECT_EQ(TotalTrajectoryDuration({}), 0.0f);

  EXPECT_EQ(MinCorner(QPointF(5, 1), QPointF(2, 9)), QPointF(2, 1));
  EXPECT_EQ(MinCorner(QPointF(-1, 3), QPointF(-1, 3)), QPointF(-1, 3));
}

TEST(MapGeometryTest, ConvertsPowerRatiosAndDecibels) {
  EXPECT_EQ(PowerRatioToDecibels(0.0f), 0.0f);
  EXPECT_EQ(PowerRatioToDecibels(-2.0f), 0.0f);
  EXPECT_NEAR(PowerRatioToDecibels(2.0f), 3.0103f, 1e-4);
  EXPECT_NEAR(PowerRatioToDecibels(1.0f), 0.0f, 1e-6);
  EXPECT_EQ(DecibelsToPowerRatio(-99.9f), 0.0f);
  EXPECT_EQ(DecibelsToPowerRatio(-150.0f), 0.0f);
  EXPECT_GT(DecibelsToPowerRatio(-99.8f), 0.0f);
  EXPECT_NEAR(DecibelsToPowerRatio(10.0f), 10.0f, 1e-5);
}

TEST(MapGeometryTest, ParsesLinkWeights) {
  const struct {
    const char* text;
    float weight;
  } cases[] = {
      {"2.5", 2.5f}, {"-1", 0.0f}, {"500", kMaxLinkWeight}, {"abc", 0.0f}, {"", 0.0f},
      {"  1.25  ", 1.25f}, {"+2", 2.0f}, {"3x", 3.0f}, {"inf", 0.0f}, {"nan", 0.0f},
      {"1e400", 1.0f},  // a decimal reading: the exponent is trailing text
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ParseLinkWeight(c.text), c.weight) << '"' << c.text << '"';
}

TEST(MapGeometryTest, ParsesLinkWeightsInDecibels) {
  const struct {
    const char* text;
    float weight;
  } cases[] = {
      {"3", 0.50119f},  {"+3", 1.99526f}, {"-3", 0.50119f}, {"0", 1.0f},  {"+30", kMaxLinkWeight},
      {"-100", 0.0f},   {" +3 ", 1.99526f}, {"6dB", 0.25119f}, {"none", 1.0f}, {"", 1.0f},
      {"999999999999999999999999999999999999999999", 0.0f},  // an attenuation past silence
      {"+999999999999999999999999999999999999999999", kMaxLinkWeight},
  };
  for (const auto& c : cases) EXPECT_NEAR(ParseLinkWeightDecibels(c.text), c.weight, 1e-4) << '"' << c.text << '"';
}

}  // namespace
}  // namespace msgkit
