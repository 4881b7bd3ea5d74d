// MapGeometry.cpp — triangle tests, node ordering, point remapping and link weight values of Panoscape maps.
#include "space/MapGeometry.h"

#include "db/OrvDBObject.h"
#include "db/OrvSpaceNode.h"
#include "db/OrvTrajectoryNode.h"
#include "db/OrvTriset.h"

#include <QGraphicsItem>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace msgkit {

namespace {

// Plain functions without shared state that serve map editing: conversion between map and scene
// coordinates, triangle tests built on edge cross products, helpers over lists of map items, and
// the parsing of link weights. TrianglesOverlap tries containment first and crossing edges second.
// The two weight parsers share one path, which trims the text, reads its leading number and limits
// the result to what a map stores.
constexpr double kMapHalfExtent = 1000.0;
constexpr double kSceneExtent = 1000.0;

// Cross product of the edge s->e with s->p, in single precision.
float EdgeCross(const Point& s, const Point& e, const Point& p) {
  // Positive when p lies on one side of the edge, negative on the other and 0 on its line;
  // PointInTriangle needs only the sign.
  return (e.X() - s.X()) * (p.Y() - s.Y()) - (e.Y() - s.Y()) * (p.X() - s.X());
}

bool SharesCorner(const Point& a, const Point& b, const Point& g, const Point& h) {
  return g == a || g == b || h == a || h == b;
}

// True when the edges a->b and g->h cross strictly inside both.
bool EdgesCross(const Point& a, const Point& b, const Point& g, const Point& h) {
  // The edges meet at the fractions t/den along a->b and u/den along g->h. For (0,0)->(4,0) and
  // (1,-1)->(1,1) this gives den -8, t -2 and u -4, so they meet at 1/4 and 1/2.
  float den = (g.Y() - h.Y()) * (b.X() - a.X()) - (g.X() - h.X()) * (b.Y() - a.Y());
  float t = (g.X() - a.X()) * (g.Y() - h.Y()) - (g.Y() - a.Y()) * (g.X() - h.X());
  float u = (g.Y() - a.Y()) * (b.X() - a.X()) - (g.X() - a.X()) * (b.Y() - a.Y());
  // With den made positive, the range checks below need no division. Parallel edges have den 0 and
  // fail them, as no t is both above 0 and below 0.
  if (den < 0.0f) {
    den = -den;
    t = -t;
    u = -u;
  }
  return t > 0.0f && den > t && u > 0.0f && den > u;
}

std::string_view TrimSpace(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The leading decimal number of an already trimmed text ("-2.5dB" gives -2.5); 0 when none.
float LeadingNumber(std::string_view text) {
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no leading plus. A second sign, as in
  // "+-3", then fails the digit test and gives 0.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits and a point start a number: "inf" and "nan" are not weights.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return 0.0f;
  float value = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  (void)end;  // trailing text such as a unit is ignored
  if (error == std::errc::result_out_of_range) value = HUGE_VALF;
  else if (error != std::errc()) return 0.0f;
  return negative ? -value : value;
}

float LimitWeight(float ratio) {
  // Tested before the clamp, which would hand a NaN back unchanged.
  if (std::isnan(ratio)) return 0.0f;
  return std::clamp(ratio, 0.0f, kMaxLinkWeight);
}

}  // namespace

QPointF ToSceneCoordinates(const Point& map) {
  // Shifts, then scales: map -1000 becomes 0, map 0 becomes 500 and map 1000 becomes 1000. Values
  // outside the map are not limited, here or in the inverse.
  return QPointF((double(map.X()) + kMapHalfExtent) / (2.0 * kMapHalfExtent) * kSceneExtent,
                 (double(map.Y()) + kMapHalfExtent) / (2.0 * kMapHalfExtent) * kSceneExtent);
}

Point ToMapCoordinates(const QPointF& scene) {
  // The inverse of ToSceneCoordinates: scene 250 gives 250 * 2 - 1000 = -500.
  return Point(float(scene.x() * 2.0 * kMapHalfExtent / kSceneExtent - kMapHalfExtent),
               float(scene.y() * 2.0 * kMapHalfExtent / kSceneExtent - kMapHalfExtent));
}

// The point is inside when no two edges see it on opposite sides, so either corner order works.
// For (0,0), (4,0), (0,4), the point (1,1) gives 4, 8, 4 and is inside, while (5,1) gives 4, then
// -8, and is outside.
bool PointInTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
  const float crosses[3] = {EdgeCross(a, b, p), EdgeCross(b, c, p), EdgeCross(c, a, p)};
  int32_t sign = 0;
  for (const float cross : crosses) {
    // A zero means the point is on the line of this edge, so the other edges decide.
    if (cross == 0.0f) continue;
    const int32_t s = cross > 0.0f ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return true;
}

bool TriangleInsideTriangle(const Point (&inner)[3], const Point (&outer)[3]) {
  for (const Point& corner : inner) {
    if (!PointInTriangle(corner, outer[0], outer[1], outer[2])) return false;
  }
  return true;
}

bool TrianglesOverlap(const Point (&a)[3], const Point (&b)[3]) {
  // A triangle wholly within the other crosses none of its edges, so the loops below would miss
  // it.
  if (TriangleInsideTriangle(a, b) || TriangleInsideTriangle(b, a)) return true;
  for (uint32_t i = 0; i < 3; ++i) {
    const Point& s = a[i];
    const Point& e = a[(i + 1) % 3];
    if (s == e) continue;
    for (uint32_t j = 0; j < 3; ++j) {
      const Point& g = b[j];
      const Point& h = b[(j + 1) % 3];
      // Skipping edges with a common corner lets neighbouring triangles of a map meet there
      // without counting as overlapping.
      if (g == h || SharesCorner(s, e, g, h)) continue;
      if (EdgesCross(s, e, g, h)) return true;
    }
  }
  return false;
}

int32_t CompareNodeDistance(const OrvSpaceNode& a, const OrvSpaceNode& b, const Point& reference) {
  // Squared distances sort in the same order as distances, so no square root is taken.
  const auto squared = [&reference](const Point& p) {
    const float dx = p.X() - reference.X();
    const float dy = p.Y() - reference.Y();
    return dx * dx + dy * dy;
  };
  const float da = squared(a.GetPosition());
  const float db = squared(b.GetPosition());
  if (db < da) return 1;
  if (db > da) return -1;
  return 0;
}

int32_t CollectTrisetNodes(std::span<const MapItem> items, OrvTriset& triset, bool allowDerived) {
  if (items.empty()) return -1;
  uint32_t taken = 0;
  for (const MapItem& item : items) {
    const auto* node = dynamic_cast<const OrvSpaceNode*>(item.object);
    if (node == nullptr) continue;
    if (!allowDerived && node->GetType() == int32_t(SpaceNodeType::kDerived)) continue;
    // A fourth matching node fails the call after three corners have been written, so the triset
    // is meaningful only when 0 is returned.
    if (taken == OrvTriset::kNumCorners) return -1;
    triset.SetNodeID(taken++, item.id);
  }
  return taken == OrvTriset::kNumCorners ? 0 : -1;
}

Point RemapPoint(const Point& p, const Point& s1, const Point& s2, const Point& d1, const Point& d2) {
  // The fraction is not limited, so points outside the source rectangle extrapolate: from 0..100
  // to 200..400, 25 gives 250 and 150 gives 500. The equality test avoids a division by zero.
  const float fx = s1.X() == s2.X() ? 0.0f : (p.X() - s1.X()) / (s2.X() - s1.X());
  const float fy = s1.Y() == s2.Y() ? 0.0f : (p.Y() - s1.Y()) / (s2.Y() - s1.Y());
  return Point(d1.X() + (d2.X() - d1.X()) * fx, d1.Y() + (d2.Y() - d1.Y()) * fy);
}

QRectF ItemsBoundingRect(const QList<QGraphicsItem*>& items) {
  // Starts as a null rectangle, which a union ignores, so the scene origin is not drawn into the
  // result.
  QRectF bounds;
  for (const QGraphicsItem* item : items) {
    if (item != nullptr) bounds |= item->sceneBoundingRect();
  }
  return bounds;
}

float TotalTrajectoryDuration(std::span<const MapItem> items) {
  float total = 0.0f;
  for (const MapItem& item : items) {
    if (const auto* node = dynamic_cast<const OrvTrajectoryNode*>(item.object)) total += node->GetDuration();
  }
  return total;
}

QPointF MinCorner(const QPointF& p, const QPointF& q) {
  return QPointF(q.x() < p.x() ? q.x() : p.x(), q.y() < p.y() ? q.y() : p.y());
}

float PowerRatioToDecibels(float ratio) {
  // Ratios of 0 or less have no finite logarithm and give 0, the same result as a ratio of 1.
  return ratio > 0.0f ? 10.0f * std::log10(ratio) : 0.0f;
}

float DecibelsToPowerRatio(float decibels) {
  // Written as a negated comparison so that NaN also ends as silence.
  if (!(decibels > kSilenceDecibels)) return 0.0f;
  return float(std::pow(10.0, double(decibels) / 10.0));
}

float ParseLinkWeight(std::string_view text) {
  // Negative numbers become 0 and large ones the maximum: "-2" gives 0 and "200" gives 163.83.
  return LimitWeight(LeadingNumber(TrimSpace(text)));
}

float ParseLinkWeightDecibels(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  float decibels = LeadingNumber(trimmed);
  // A positive number means the text is not empty, so front() is valid. "3" becomes -3 dB, a ratio
  // of about 0.5, while "+3" stays and gives about 2. Text without a number is 0 dB, a weight of
  // 1.
  if (decibels > 0.0f && trimmed.front() != '+') decibels = -decibels;
  return LimitWeight(DecibelsToPowerRatio(decibels));
}

}  // namespace msgkit
