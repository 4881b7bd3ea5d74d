// DelayDistanceNormalizerTest.cpp — delays shown as distances and back, range lights and the bandwidth ratio.
#include "windows/mixing/DelayDistanceNormalizer.h"

#include "windows/mixing/BandwidthTextWidget.h"
#include "windows/mixing/RangeNormalizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace msgkit {
namespace {

// Converts delays in milliseconds to the distance sound covers in that time and back, in metres
// and in feet, then checks two neighbouring helpers: the normalizer that lights a button while a
// value lies in a range, and the formula that turns Q into a bandwidth ratio. The tests share no
// state. Those that walk rows open a SCOPED_TRACE, so a failure names the row that caused it.
TEST(DelayDistanceNormalizerTest, ShowsTheDistanceSoundTravels) {
  // 10 ms · 0.3434 m/ms = 3.434 m = 11.266 ft.
  struct Row {
    const char* name;
    ControlPointValue delay;
    const char* metres;
    const char* feet;
  };
  const Row rows[] = {
      {"10 ms", ControlPointValue(10.0f), "3.43", "11.27"},
      {"zero", ControlPointValue(0.0f), "0.00", "0.00"},
      {"negative counts as 0", ControlPointValue(-5.0f), "0.00", "0.00"},
      {"not a float counts as 0", ControlPointValue(int32_t(10)), "0.00", "0.00"},
  };
  const DelayDistanceNormalizer metric(true);
  const DelayDistanceNormalizer imperial(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The comparison is on text, so two decimals and a plain "0.00" are part of the contract.
    // Without clamping, -5 ms would read about -1.72 m.
    EXPECT_STREQ(metric.Normalize(row.delay).GetString(), row.metres);
    EXPECT_STREQ(imperial.Normalize(row.delay).GetString(), row.feet);
  }
}

TEST(DelayDistanceNormalizerTest, ReadsADistanceBackAsMilliseconds) {
  struct Row {
    const char* name;
    ControlPointValue text;
    bool metric;
    float ms;
  };
  const Row rows[] = {
      {"3.434 m", ControlPointValue("3.434"), true, 10.0f},
      {"11.2664 ft", ControlPointValue("11.2664"), false, 10.0f},
      {"negative reads 0", ControlPointValue("-3"), true, 0.0f},
      {"empty reads 0", ControlPointValue(""), true, 0.0f},
      {"not a string reads 0", ControlPointValue(3.0f), true, 0.0f},
      // A unit is read as written, whichever cell it is typed into.
      {"3.434m in metres", ControlPointValue("3.434m"), true, 10.0f},
      {"3.434 M in feet", ControlPointValue("3.434 M"), false, 10.0f},
      {"11.2664ft in metres", ControlPointValue("11.2664ft"), true, 10.0f},
      {"11.2664' in feet", ControlPointValue("11.2664'"), false, 10.0f},
      {"10 ms in metres", ControlPointValue(" 10 ms "), true, 10.0f},
      {"-2m reads 0", ControlPointValue("-2m"), true, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlPointValue ms = DelayDistanceNormalizer(row.metric).Denormalize(row.text);
    // Refused text comes back unset, so the type is asserted before the number is read. The rows
    // that read 0 must yield a real float 0, not an unset value.
    ASSERT_EQ(ms.GetType(), kValueTypeFloat);
    // The tolerance absorbs the rounding of the typed text: 11.2664 ft · 0.3048 = 3.43400 m, and
    // divided by 0.3434 that is 10.000 ms.
    EXPECT_NEAR(ms.GetFloat(), row.ms, 0.001f);
  }
}

TEST(DelayDistanceNormalizerTest, RefusesTextsThatAreNoDistance) {
  // Unknown units, a unit without a number, a malformed number, a doubled unit and an exponent are
  // all refused, in a metric cell as well as in an imperial one.
  for (const char* text : {"3.4km", "3.4 yd", "m", "abc", "3.4.5", "3 m m", "1e3"}) {
    SCOPED_TRACE(text);
    for (const bool metric : {true, false}) {
      EXPECT_EQ(DelayDistanceNormalizer(metric).Denormalize(ControlPointValue(text)).GetType(), kValueTypeUnset);
    }
  }
}

TEST(DelayDistanceNormalizerTest, RangeLightsWithinItsLimits) {
  // The first argument is the value a press writes, the next two are the limits, and the flags say
  // whether a value exactly on a limit still lights.
  const RangeNormalizer inclusive(0.5f, 0.0f, 0.1f, true, true);
  const RangeNormalizer exclusive(0.5f, 0.0f, 0.1f, false, false);
  struct Row {
    ControlPointValue value;
    bool inclusiveLit;
    bool exclusiveLit;
  };
  const Row rows[] = {
      {ControlPointValue(0.0f), true, false},      {ControlPointValue(0.1f), true, false},
      {ControlPointValue(0.05f), true, true},      {ControlPointValue(-0.0001f), false, false},
      {ControlPointValue(0.1001f), false, false},  {ControlPointValue(int32_t(0)), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.ToDebugString().Cstr());
    // An int32 0 lights neither normalizer although it equals the lower limit as a number: only
    // floats count here.
    EXPECT_EQ(inclusive.Normalize(row.value), ControlPointValue(row.inclusiveLit));
    EXPECT_EQ(exclusive.Normalize(row.value), ControlPointValue(row.exclusiveLit));
  }
  // Denormalize ignores what it is given: both true and an unset value produce 0.5.
  EXPECT_EQ(inclusive.Denormalize(ControlPointValue(true)), ControlPointValue(0.5f));
  EXPECT_EQ(inclusive.Denormalize(ControlPointValue()), ControlPointValue(0.5f));
}

TEST(DelayDistanceNormalizerTest, BandwidthRatioOfTheBandEdges) {
  // r = a + sqrt(a² - 1), a = (2Q² + 1) / (2Q²): the upper over the lower -3 dB frequency
  // (Q 4.318 is a third of an octave, 2^(1/3) = 1.26).
  const std::pair<double, const char*> rows[] = {{1.414, "2"}, {0.7071, "3.73"}, {2.0, "1.64"}, {4.318, "1.26"}};
  for (const auto& [q, text] : rows) {
    SCOPED_TRACE(q);
    // Three significant digits in 'g' format drop trailing zeros, which is why Q 1.414 (ratio
    // 2.0002) reads "2". For Q 2, a = 9/8 and r = 1.125 + 0.515 = 1.64.
    EXPECT_EQ(QString::number(BandwidthRatioForQ(q), 'g', 3), text);
  }
}

}  // namespace
}  // namespace msgkit
