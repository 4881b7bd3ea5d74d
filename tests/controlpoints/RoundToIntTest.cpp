// RoundToIntTest.cpp — rounding floats to integers with halves away from zero.
#include "controlpoints/ControlPointValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace msgkit {
namespace {

TEST(RoundToIntTest, RoundsHalvesAwayFromZero) {
  struct Case {
    float in;
    int32_t out;
  };
  // The halves show the rule: 2.5 gives 3 and -2.5 gives -3, where rounding halves to even would
  // give 2 and -2.
  const Case cases[] = {{2.5f, 3},   {-2.5f, -3}, {0.49f, 0}, {-0.49f, 0}, {1.5f, 2},
                        {-1.5f, -2}, {0.0f, 0},   {7.0f, 7},  {-7.2f, -7}, {99.51f, 100}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.in);
    EXPECT_EQ(RoundToInt(row.in), row.out);
  }
}

// Converting a float outside the int32_t range, or NaN, is undefined behaviour in C++, so
// RoundToInt needs a defined answer of its own: the nearest limit, or 0 for NaN.
TEST(RoundToIntTest, SaturatesOutsideTheRangeAndGivesZeroForNaN) {
  EXPECT_EQ(RoundToInt(std::nanf("")), 0);
  EXPECT_EQ(RoundToInt(1e10f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(RoundToInt(-1e10f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(RoundToInt(std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace msgkit
