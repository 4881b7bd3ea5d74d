// ComparisonControlPointValueNormalizerTest.cpp — the six comparison codes against a reference value.
#include "util/ComparisonControlPointValueNormalizer.h"

#include "ValueShorthands.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace msgkit {
namespace {

using normtest::I;

// The reference is the constructor's first argument and the incoming value is the left operand: 2
// passes "less" against 3, while 3 does not.
TEST(ComparisonControlPointValueNormalizerTest, EachCodeComparesWithTheReference) {
  // Type is compared before payload, so an int64 of -9 still counts as at least the int32 3, and a
  // float 3 does not equal it. Code 7 is outside the six and fails both for an equal and for a
  // different value, so it acts as neither "equal" nor "not equal".
  const struct {
    const char* name;
    uint32_t code;
    ControlPointValue value;
    bool passes;
  } rows[] = {
      {"EqualSame", kCompareEqual, I(3), true},
      {"EqualOtherType", kCompareEqual, ControlPointValue(3.0f), false},
      {"LessBelow", kCompareLess, I(2), true},
      {"LessSame", kCompareLess, I(3), false},
      {"AtMostBelow", kCompareLessOrEqual, I(2), true},
      {"AtMostSame", kCompareLessOrEqual, I(3), true},
      {"AtMostAbove", kCompareLessOrEqual, I(4), false},
      // float orders below int32 by type code, whatever the payload
      {"AtMostFloatByType", kCompareLessOrEqual, ControlPointValue(30.0f), true},
      {"GreaterAbove", kCompareGreater, I(4), true},
      {"GreaterSame", kCompareGreater, I(3), false},
      {"AtLeastSame", kCompareGreaterOrEqual, I(3), true},
      {"AtLeastBelow", kCompareGreaterOrEqual, I(2), false},
      {"AtLeastInt64ByType", kCompareGreaterOrEqual, ControlPointValue(int64_t(-9)), true},
      {"NotEqualOther", kCompareNotEqual, I(4), true},
      {"NotEqualSame", kCompareNotEqual, I(3), false},
      {"UnknownCodeEqual", 7, I(3), false},
      {"UnknownCodeOther", 7, I(9), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ComparisonControlPointValueNormalizer n(I(3), row.code);
    EXPECT_EQ(n.Normalize(row.value), ControlPointValue(row.passes));
  }
}

// Going back does not undo the comparison; it picks one of two stored values, which are the bools
// true and false until set. I(1) is an int32, not the bool true, so it gives the false value.
TEST(ComparisonControlPointValueNormalizerTest, DenormalizesOnlyTrueToTheTrueValue) {
  ComparisonControlPointValueNormalizer n(I(3), kCompareLessOrEqual);
  EXPECT_EQ(n.Denormalize(ControlPointValue(true)), ControlPointValue(true));
  EXPECT_EQ(n.Denormalize(ControlPointValue(false)), ControlPointValue(false));
  EXPECT_EQ(n.Denormalize(I(1)), ControlPointValue(false));
  // After the setters, true returns 3, and any other input tried here, even the string "on",
  // returns 0.
  n.SetTrueValue(I(3));
  n.SetFalseValue(I(0));
  EXPECT_EQ(n.Denormalize(ControlPointValue(true)), I(3));
  EXPECT_EQ(n.Denormalize(ControlPointValue("on")), I(0));
}

}  // namespace
}  // namespace msgkit
