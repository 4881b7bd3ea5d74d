// MapGeometry.h — triangle tests, node ordering, point remapping and link weight values of Panoscape maps.
#pragma once

#include "msgkit/util/Point.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <span>
#include <string_view>

class QGraphicsItem;

namespace msgkit {

class OrvDBObject;
class OrvSpaceNode;
class OrvTriset;

/// A map object as the scene lists it: the object and its id within its map or trajectory.
struct MapItem {
  const OrvDBObject* object = nullptr;
  int32_t id = -1;
};

/// The highest link weight a map stores (about +22.1 dB).
constexpr float kMaxLinkWeight = 163.83f;
/// Levels at or below this many dB are silence (a ratio of 0).
constexpr float kSilenceDecibels = -99.9f;

/// Map coordinates run from -1000 to +1000 on both axes; the scene shows them as 0..1000.
[[nodiscard]] QPointF ToSceneCoordinates(const Point& map);
[[nodiscard]] Point ToMapCoordinates(const QPointF& scene);

/// True when `p` lies in the triangle (a, b, c) or on one of its edges. A triangle whose
/// corners lie on one line holds every point.
[[nodiscard]] bool PointInTriangle(const Point& p, const Point& a, const Point& b, const Point& c);
/// True when every corner of `inner` lies in `outer`.
[[nodiscard]] bool TriangleInsideTriangle(const Point (&inner)[3], const Point (&outer)[3]);
/// True when one triangle holds the other or two edges cross strictly inside both. Edges
/// that share a corner, touch at an end or run parallel do not overlap.
[[nodiscard]] bool TrianglesOverlap(const Point (&a)[3], const Point (&b)[3]);

/// Sort callback: 1 when `b` is nearer to `reference` than `a`, -1 when farther, 0 when equal.
[[nodiscard]] int32_t CompareNodeDistance(const OrvSpaceNode& a, const OrvSpaceNode& b, const Point& reference);

/// Writes the ids of the speaker nodes among `items` (in order; Derived ones only with
/// `allowDerived`) into the triset's corners. 0 when exactly three were taken, else -1;
/// the triset keeps what was written either way.
[[nodiscard]] int32_t CollectTrisetNodes(std::span<const MapItem> items, OrvTriset& triset, bool allowDerived);

/// Maps `p` from the rectangle (s1, s2) to the same relative place in (d1, d2); an axis of
/// zero source extent maps to d1 on that axis.
[[nodiscard]] Point RemapPoint(const Point& p, const Point& s1, const Point& s2, const Point& d1, const Point& d2);

/// The union of the items' scene bounding rectangles; empty for no items.
[[nodiscard]] QRectF ItemsBoundingRect(const QList<QGraphicsItem*>& items);
/// The summed segment durations (ms) of the trajectory nodes among `items`.
[[nodiscard]] float TotalTrajectoryDuration(std::span<const MapItem> items);
/// The smaller x and the smaller y of the two points.
[[nodiscard]] QPointF MinCorner(const QPointF& p, const QPointF& q);

/// 10 * log10(ratio) for a positive ratio, else 0.
[[nodiscard]] float PowerRatioToDecibels(float ratio);
/// 10^(dB/10); 0 at or below -99.9 dB.
[[nodiscard]] float DecibelsToPowerRatio(float decibels);
/// The leading decimal number of `text` (0 when none), limited to 0..163.83.
[[nodiscard]] float ParseLinkWeight(std::string_view text);
/// A level in dB as a power ratio limited to 0..163.83; a number without a leading "+"
/// is an attenuation ("3" means -3 dB).
[[nodiscard]] float ParseLinkWeightDecibels(std::string_view text);

}  // namespace msgkit
