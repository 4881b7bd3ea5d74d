// CompareFunctionsTest.cpp — the typed compare callbacks, Clamp, IsInt32InRange and SwapValues.
#include "msgkit/util/CompareFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace msgkit {
namespace {

// Calls `compare` both ways round: every callback must be antisymmetric.
template <class T>
int32_t Both(int32_t (*compare)(const T*, const T*, void*), T a, T b) {
  // The callbacks take pointers to the values, and the by-value parameters provide addresses to
  // pass. A tie must give 0 both ways, which the negation below also covers.
  const int32_t forwards = compare(&a, &b, nullptr);
  EXPECT_EQ(compare(&b, &a, nullptr), -forwards);
  return forwards;
}

TEST(CompareFunctionsTest, IntegerCallbacksFollowTheirSignedness) {
  EXPECT_EQ(Both(CompareInt32Values, -1, 1), -1);
  // Read as signed, 0xFFFFFFFF would be -1 and sort below 1; the result 1 shows an unsigned
  // comparison.
  EXPECT_EQ(Both<uint32_t>(CompareUInt32Values, 0xFFFFFFFFu, 1), 1);
  EXPECT_EQ(Both<uint8_t>(CompareUInt8Values, 200, 100), 1);
  EXPECT_EQ(Both<int8_t>(CompareInt8Values, int8_t(-56), 100), -1);  // the byte 200
  EXPECT_EQ(Both<int16_t>(CompareInt16Values, -2, 3), -1);
  EXPECT_EQ(Both<uint16_t>(CompareUInt16Values, 0xFFFE, 3), 1);
  EXPECT_EQ(Both<int64_t>(CompareInt64Values, int64_t(1) << 32, (int64_t(1) << 32) - 1), 1);
  EXPECT_EQ(Both<int64_t>(CompareInt64Values, -1, 0), -1);
  EXPECT_EQ(Both<uint64_t>(CompareUint64, ~uint64_t(0), 0), 1);
  EXPECT_EQ(Both(CompareInt32Values, 5, 5), 0);
}

TEST(CompareFunctionsTest, FloatingCallbacksTreatNaNAsEqual) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN is neither greater nor less than 1, so the result falls through to 0. Such equality is not
  // transitive: NaN ties with both 1 and 2, which differ.
  EXPECT_EQ(Both(CompareFloatValues, nan, 1.0f), 0);
  EXPECT_EQ(Both(CompareFloatValues, -0.5f, 0.25f), -1);
  EXPECT_EQ(Both(CompareDoubleValues, std::nan(""), 2.0), 0);
  EXPECT_EQ(Both(CompareDoubleValues, 3.0, 2.0), 1);
}

TEST(CompareFunctionsTest, PointersCompareByAddress) {
  int32_t values[2] = {};
  // Both pointers lie in one array, where the language defines their order. The callback receives
  // the address of each pointer, not the pointer itself.
  int32_t* low = &values[0];
  int32_t* high = &values[1];
  EXPECT_EQ(ComparePointers(&low, &high, nullptr), -1);
  EXPECT_EQ(ComparePointers(&high, &low, nullptr), 1);
  EXPECT_EQ(ComparePointers(&low, &low, nullptr), 0);
}

TEST(CompareFunctionsTest, CompareByOperatorsUsesGreaterThenLess) {
  EXPECT_EQ(Both(CompareByOperators<std::string>, std::string("abc"), std::string("abd")), -1);
  EXPECT_EQ(Both(CompareByOperators<std::string>, std::string("abc"), std::string("ab")), 1);
}

TEST(CompareFunctionsTest, ClampTestsTheLowBoundFirst) {
  struct Row {
    float value, low, high, result;
  };
  // The rows with low 10 and high 0 fix the order of the tests: 5 is below 10, so the low bound is
  // returned at once. Testing the high bound first would give 0.
  const Row rows[] = {
      {5, 0, 10, 5}, {-3, 0, 10, 0}, {12, 0, 10, 10}, {5, 10, 0, 10}, {-1, 10, 0, 10}, {10, 0, 10, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(Clamp(row.value, row.low, row.high), row.result);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN fails both comparisons and comes back unchanged. The arguments are temporaries, so the
  // returned reference may be used only within this expression.
  EXPECT_TRUE(std::isnan(Clamp(nan, 0.0f, 1.0f)));
  const float value = 3, low = 0, high = 1;
  EXPECT_EQ(&Clamp(value, low, high), &high);  // refers to an argument
}

TEST(CompareFunctionsTest, IsInt32InRangeIncludesBothEnds) {
  EXPECT_TRUE(IsInt32InRange(10, 0, 10));
  EXPECT_TRUE(IsInt32InRange(0, 0, 10));
  EXPECT_FALSE(IsInt32InRange(11, 0, 10));
  EXPECT_FALSE(IsInt32InRange(-1, 0, 10));
  // With the bounds reversed no number is both at least 10 and at most 0, so the range is empty.
  EXPECT_FALSE(IsInt32InRange(5, 10, 0));
  EXPECT_TRUE(IsInt32InRange(-5, -10, -1));
}

TEST(CompareFunctionsTest, SwapValuesExchangesContents) {
  std::string a = "left", b = "right";
  SwapValues(a, b);
  EXPECT_EQ(a, "right");
  EXPECT_EQ(b, "left");
}

}  // namespace
}  // namespace msgkit
