// AmbraERTapsTest.cpp — early-reflection tap generation over prime windows and the estimate of its settings.
#include "windows/mixing/AmbraERTaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace msgkit {
namespace {

// Checks tap generation as a round trip: a spread becomes the start of a window of consecutive
// primes, GenerateERTaps turns that window, a level exponent and a delay range into taps, and
// EstimateERTapMeta gets spread, exponent and range back from the finished taps. The helper strips
// taps down to their delays, so a mismatch prints a whole row of plain numbers. Table rows run
// under SCOPED_TRACE, which puts the failing row in the message. The tests share no state and can
// run in any order.
std::vector<int32_t> Delays(const std::vector<ERTapValues>& taps) {
  std::vector<int32_t> out;
  for (const ERTapValues& tap : taps) out.push_back(tap.delay);
  return out;
}

// The start is 100 minus the spread in hundredths, rounded and held to 0 .. 100: 0.5 gives 50,
// 0.004 gives 99.6 and so 100, and 1.5 stops at 0. NaN has to be caught as no spread, since
// converting it to an integer is undefined.
TEST(AmbraERTapsTest, SpreadPicksThePrimeWindowFromTheEnd) {
  struct Row {
    const char* name;
    float spread;
    int32_t start;
  };
  const Row rows[] = {
      {"Full", 1.0f, 0},        {"None", 0.0f, 100},       {"Half", 0.5f, 50},
      {"TypedAboveFull", 1.5f, 0}, {"Negative", -0.3f, 100}, {"BelowHalfAStep", 0.004f, 100},
      {"NaN", std::numeric_limits<float>::quiet_NaN(), 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ERSpreadToStart(row.spread), row.start);
  }
}

// Expected delays from an independent sieve of the primes (2, 3, 5, ...; 547 is the
// prime of window start 100), spacings the window's primes largest first.
TEST(AmbraERTapsTest, DelaysRunFromMinToExactlyMaxOverTheWindowsPrimes) {
  struct Row {
    const char* name;
    int32_t start, count, min, max;
    std::vector<int32_t> delays;
  };
  // N taps have N - 1 gaps, each a prime's share of the range. FourTapZone uses 241, 239 and 233,
  // which sum to 713: the first gap is 1900 * 241 / 713 = 642, giving 742, the next adds 637 to
  // reach 1379, and the last ends on 2000. A min of 0 comes out as 1.
  const Row rows[] = {
      {"FullSpreadFrom2", 0, 16, 0, 4800,
       {1, 689, 1318, 1918, 2459, 2913, 3337, 3674, 3952, 4201, 4391, 4552, 4654, 4727, 4771, 4800}},
      {"NoSpreadFrom547", 100, 16, 0, 4800,
       {1, 343, 679, 1014, 1346, 1675, 2001, 2326, 2648, 2966, 3279, 3589, 3898, 4203, 4505, 4800}},
      {"FourTapZone", 50, 4, 100, 2000, {100, 742, 1379, 2000}},
      {"TwoTaps", 0, 2, 10, 20, {10, 20}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ERTapValues> taps;
    ASSERT_TRUE(GenerateERTaps(row.start, 0.0f, row.count, row.min, row.max, taps));
    EXPECT_EQ(Delays(taps), row.delays);
    for (const ERTapValues& tap : taps) EXPECT_EQ(tap.level, 0.0f);  // exponent 0: every tap at 0 dB
  }
  std::vector<ERTapValues> taps;
  ASSERT_TRUE(GenerateERTaps(0, 0.0f, 16, 0, 4800, taps));
  // At start 0 the primes 2 .. 47 sum to 328, so one unit of prime is about 14.6 of delay and
  // rounding cannot make neighbouring gaps equal; the last two are 44 and 29.
  for (size_t d = 2; d < taps.size(); ++d) {
    EXPECT_LT(taps[d].delay - taps[d - 1].delay, taps[d - 1].delay - taps[d - 2].delay) << d;
  }
}

TEST(AmbraERTapsTest, LargerAttenMakesLaterTapsQuieter) {
  std::vector<ERTapValues> soft, hard;
  // Both runs share window, count and range, so the exponent alone accounts for the difference in
  // level.
  ASSERT_TRUE(GenerateERTaps(20, 0.3f, 8, 48, 4800, soft));
  ASSERT_TRUE(GenerateERTaps(20, 1.0f, 8, 48, 4800, hard));
  EXPECT_FLOAT_EQ(hard[0].level, 0.0f);  // the first tap is the reference
  for (size_t d = 1; d < hard.size(); ++d) {
    SCOPED_TRACE(d);
    EXPECT_LT(hard[d].level, hard[d - 1].level);
    EXPECT_LT(hard[d].level, soft[d].level);
  }
}

TEST(AmbraERTapsTest, RefusedWindowsGenerateNothing) {
  struct Row {
    const char* name;
    int32_t start, count, min, max;
  };
  const Row rows[] = {
      {"OneTap", 0, 1, 0, 4800},
      {"NoTaps", 0, 0, 0, 4800},
      {"StartPastTheTable", 3512, 4, 0, 4800},
      {"NegativeStart", -1, 4, 0, 4800},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Three stale taps go in, so the empty check proves that a refusal clears the output and does
    // not leave old taps beside a false result.
    std::vector<ERTapValues> taps(3);
    EXPECT_FALSE(GenerateERTaps(row.start, 0.5f, row.count, row.min, row.max, taps));
    EXPECT_TRUE(taps.empty());
  }
  std::vector<ERTapValues> taps;
  // Two taps have one gap and need a single prime; a count of 1 has no gap and is refused above.
  EXPECT_TRUE(GenerateERTaps(3511, 0.0f, 2, 0, 100, taps));  // the last window start that fits
}

// Ranges that a hostile or stale value could give stay within the tap delay limits.
TEST(AmbraERTapsTest, DelaysStayWithinTheTapLimit) {
  struct Row {
    const char* name;
    int32_t min, max;
  };
  const Row rows[] = {
      {"MaxAboveLimit", 0, 2000000000},
      {"NegativeMax", 0, -5000},
      {"MinAboveMax", 30000, 100},
      {"ExtremeRange", INT32_MIN, INT32_MAX},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ERTapValues> taps;
    // These ranges are corrected, not refused, so the call must return true even for a max below
    // min. In the last row max - min does not fit in int32_t.
    ASSERT_TRUE(GenerateERTaps(0, 0.5f, 16, row.min, row.max, taps));
    for (const ERTapValues& tap : taps) {
      EXPECT_GE(tap.delay, 0);
      EXPECT_LE(tap.delay, kMaxERTapDelay);
    }
  }
}

ERKnownTap Known(const ERTapValues& tap) { return ERKnownTap{true, tap.delay, true, tap.level}; }

TEST(AmbraERTapsTest, EstimateFindsTheSettingsTheTapsWereMadeWith) {
  struct Row {
    int32_t k, count, min, max;
  };
  // The min values start at 1 because a min of 0 puts tap 0 at 1, and the estimate, which sees
  // just the taps, could not tell the two apart.
  const Row rows[] = {{0, 16, 1, 4800}, {10, 16, 1, 4800}, {37, 8, 200, 9000}, {50, 16, 48, 2400}, {90, 4, 48, 2400},
                      {73, 16, 10, 32767}, {99, 8, 1, 4800}, {100, 16, 500, 6000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.k);
    std::vector<ERTapValues> taps;
    // One k drives both settings: 37 gives window start 63 and exponent 0.37, and the estimate
    // must return 0.37 for spread and atten alike.
    ASSERT_TRUE(GenerateERTaps(100 - row.k, float(row.k) / 100.0f, row.count, row.min, row.max, taps));
    std::vector<ERKnownTap> known;
    for (const ERTapValues& tap : taps) known.push_back(Known(tap));
    const ERTapMeta meta = EstimateERTapMeta(known);
    EXPECT_EQ(meta.minDelay, row.min);
    EXPECT_EQ(meta.maxDelay, row.max);
    EXPECT_FLOAT_EQ(meta.spread, float(row.k) / 100.0f);
    EXPECT_FLOAT_EQ(meta.atten, float(row.k) / 100.0f);
  }
}

TEST(AmbraERTapsTest, EstimateWithMissingValues) {
  // No delays known: the range stays 0 .. 0 and the spread at 0.
  std::vector<ERKnownTap> none(16);
  ERTapMeta meta = EstimateERTapMeta(none);
  EXPECT_EQ(meta.minDelay, 0);
  EXPECT_EQ(meta.maxDelay, 0);
  EXPECT_EQ(meta.spread, 0.0f);
  EXPECT_EQ(meta.atten, 0.0f);

  // Tap 0 without a delay: Min keeps its start at 0 until a tap lies below it.
  std::vector<ERKnownTap> partial(4);
  // The false flag marks the level as unknown, so the 0.0f beside it is not a reading of 0 dB.
  partial[1] = {true, 300, false, 0.0f};
  partial[3] = {true, 900, false, 0.0f};
  meta = EstimateERTapMeta(partial);
  EXPECT_EQ(meta.minDelay, 0);
  EXPECT_EQ(meta.maxDelay, 900);

  // A single tap estimates nothing but its own range.
  meta = EstimateERTapMeta({ERKnownTap{true, 700, true, -3.0f}});
  EXPECT_EQ(meta.minDelay, 700);
  EXPECT_EQ(meta.maxDelay, 700);
  EXPECT_EQ(meta.spread, 0.0f);
}

}  // namespace
}  // namespace msgkit
