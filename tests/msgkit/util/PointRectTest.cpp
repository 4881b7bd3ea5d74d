// PointRectTest.cpp — Point and Rect values, arithmetic, flattened and text forms.
#include "msgkit/util/Point.h"
#include "msgkit/util/Rect.h"

#include "msgkit/util/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace msgkit {
namespace {

std::vector<uint8_t> GeometryBytes(const Flattenable& object) {
  std::vector<uint8_t> bytes(object.FlattenedSize());
  object.Flatten(bytes.data());
  return bytes;
}

struct FlatCase {
  const char* name;
  std::vector<float> coordinates;  // 2 for a Point, 4 for a Rect
  std::vector<uint8_t> bytes;      // hand-written little-endian IEEE singles
};

TEST(PointRectTest, FlattenToLittleEndianSingles) {
  const FlatCase kCases[] = {
      {"DefaultPoint", {0.0f, 0.0f}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"Point", {1.5f, -2.0f}, {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0}},
      {"DefaultRect",
       {0.0f, 0.0f, -1.0f, -1.0f},
       {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x80, 0xBF}},
      {"Rect",
       {10.25f, -3.5f, 1e10f, 0.1f},
       {0x00, 0x00, 0x24, 0x41, 0x00, 0x00, 0x60, 0xC0, 0xF9, 0x02, 0x15, 0x50, 0xCD, 0xCC,
        0xCC, 0x3D}},
  };
  for (const FlatCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const std::vector<float>& c = row.coordinates;
    if (c.size() == 2) {
      const Point p(c[0], c[1]);
      EXPECT_EQ(GeometryBytes(p), row.bytes);
      Point back(7.0f, 7.0f);
      ASSERT_EQ(back.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), 0);
      EXPECT_TRUE(back == p);
    } else {
      const Rect r(c[0], c[1], c[2], c[3]);
      EXPECT_EQ(GeometryBytes(r), row.bytes);
      Rect back(7.0f, 7.0f, 7.0f, 7.0f);
      ASSERT_EQ(back.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), 0);
      EXPECT_EQ(GeometryBytes(back), row.bytes);
    }
  }
  EXPECT_EQ(GeometryBytes(Point()), kCases[0].bytes);
  EXPECT_EQ(GeometryBytes(Rect()), kCases[2].bytes);
}

TEST(PointRectTest, TypeCodesAndSizes) {
  const Point p;
  const Rect r;
  EXPECT_EQ(p.TypeCode(), 0x42504E54u);  // "BPNT"
  EXPECT_EQ(r.TypeCode(), 0x52454354u);  // "RECT"
  EXPECT_TRUE(p.HasFixedSize());
  EXPECT_TRUE(r.HasFixedSize());
  EXPECT_EQ(p.FlattenedSize(), 8u);
  EXPECT_EQ(r.FlattenedSize(), 16u);
  EXPECT_TRUE(p.TakesTypeCode(0x52415754u));  // "RAWT"
  EXPECT_FALSE(p.TakesTypeCode(0x52454354u));
}

TEST(PointRectTest, UnflattenRefusesShortInputAndIgnoresExtraBytes) {
  const uint8_t bytes[20] = {0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0xAA, 0xBB,
                             0xCC, 0xDD, 0x00, 0x00, 0x80, 0xBF, 1, 2, 3, 4};
  Point p(9.0f, 8.0f);
  EXPECT_EQ(p.Unflatten(bytes, 7), -1);
  EXPECT_TRUE(p == Point(9.0f, 8.0f));
  EXPECT_EQ(p.Unflatten(bytes, 12), 0);
  EXPECT_TRUE(p == Point(1.5f, -2.0f));

  Rect r(1.0f, 2.0f, 3.0f, 4.0f);
  EXPECT_EQ(r.Unflatten(bytes, 15), -1);
  EXPECT_TRUE(r.HasSameCoordinates(Rect(1.0f, 2.0f, 3.0f, 4.0f)));
  EXPECT_EQ(r.Unflatten(bytes, 20), 0);
  EXPECT_EQ(r.Left(), 1.5f);
  EXPECT_EQ(r.Bottom(), -1.0f);
}

TEST(PointRectTest, EqualityIsFloatEqualityExceptForTheSameObject) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Point a(nan, 1.0f);
  const Point b(a);
  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(Point(0.0f, 1.0f) == Point(-0.0f, 1.0f));
  EXPECT_FALSE(Point(1.0f, 2.0f) == Point(1.0f, 3.0f));
  const Rect r(nan, 0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(r.HasSameCoordinates(r));
  EXPECT_FALSE(r.HasSameCoordinates(Rect(r)));
  EXPECT_TRUE(Rect() == Rect(0.0f, 0.0f, -1.0f, -1.0f));
}

TEST(PointRectTest, ArithmeticIsComponentWise) {
  EXPECT_TRUE(Point(3.0f, 4.0f) - Point(1.0f, 1.0f) == Point(2.0f, 3.0f));
  EXPECT_TRUE(Point(3.0f, 4.0f) + Point(1.0f, -1.0f) == Point(4.0f, 3.0f));
  EXPECT_TRUE(Point(3.0f, 4.0f) * Point(2.0f, 0.5f) == Point(6.0f, 2.0f));
  const Point quotient = Point(1.0f, 2.0f) / Point(0.0f, 2.0f);
  EXPECT_TRUE(std::isinf(quotient.X()) && quotient.X() > 0);
  EXPECT_EQ(quotient.Y(), 1.0f);
  EXPECT_TRUE(Point(3.0f, -6.0f) / 2.0f == Point(1.5f, -3.0f));
  const Point byZero = Point(1.0f, 0.0f) / 0.0f;
  EXPECT_TRUE(std::isinf(byZero.X()));
  EXPECT_TRUE(std::isnan(byZero.Y()));
}

TEST(PointRectTest, RectFromCornersKeepsThemUnnormalised) {
  const Rect r(Point(10.0f, 20.0f), Point(5.0f, 1.0f));
  EXPECT_EQ(r.Left(), 10.0f);
  EXPECT_EQ(r.Top(), 20.0f);
  EXPECT_EQ(r.Right(), 5.0f);
  EXPECT_EQ(r.Bottom(), 1.0f);
  EXPECT_TRUE(r.TopLeftCorner() == Point(10.0f, 20.0f));
  EXPECT_TRUE(r.BottomRightCorner() == Point(5.0f, 1.0f));
  Rect indexed;
  indexed[2] = 8.0f;
  EXPECT_EQ(indexed.Right(), 8.0f);
  EXPECT_EQ(Rect()[3], -1.0f);
}

TEST(PointRectTest, TextFormsUseTheDescriptionFormats) {
  String text;
  ASSERT_EQ(Rect().AppendDescription(text), 0);
  EXPECT_STREQ(text.Cstr(), "Rect: leftTop=(0.000000,0.000000) rightBottom=(-1.000000,-1.000000)\n");
  String point("> ");
  ASSERT_EQ(Point(10.25f, -3.5f).AppendDescription(point), 0);
  EXPECT_STREQ(point.Cstr(), "> Point: 10.250000 -3.500000\n");
}

}  // namespace
}  // namespace msgkit
