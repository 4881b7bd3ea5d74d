// TapxTimeAxisTest.cpp — time and x, levels and y, ruler units and labels, range subtraction, nearest times.
#include "tapxd/TapxTimeAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace msgkit {
namespace {

TEST(TapxTimeAxisTest, TimeToXMapsTheRangeAndPutsFarTimesOffScreen) {
  struct Case {
    int64_t time, start, end;
    int32_t width, x;
  };
  const Case cases[] = {
      {1440000, 0, kDefaultVisibleEnd, 600, 300},
      {kDefaultVisibleEnd, 0, kDefaultVisibleEnd, 600, 600},
      {0, 0, kDefaultVisibleEnd, 600, 0},
      {-4800, 0, kDefaultVisibleEnd, 600, -1},                       // truncates toward zero
      {kNoTime, 0, kDefaultVisibleEnd, 600, INT32_MAX},
      {kNoTime - 1, 0, kDefaultVisibleEnd, 600, INT32_MAX},          // no wrap of time x width
      {INT64_MIN + 1, 0, kDefaultVisibleEnd, 600, INT32_MIN},
      {kMaxTimelineTime, 0, 100, 1920, INT32_MAX},
      {-kMaxTimelineTime, 0, 100, 1920, INT32_MIN},
      {96000, 48000, 144000, 1000, 500},
      {15, 10, 10, 600, INT32_MAX},                                  // empty range: off-screen
      {5, 10, 10, 600, INT32_MIN},
      {5, 10, 0, 600, INT32_MIN},                                    // inverted, before start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineTimeToX(c.time, c.start, c.end, c.width), c.x)
        << c.time << " in [" << c.start << ", " << c.end << ") over " << c.width;
  }
}

TEST(TapxTimeAxisTest, XToTimeMapsBackAndHandlesItsEdges) {
  struct Case {
    int32_t x;
    int64_t start, end;
    int32_t width;
    int64_t time;
  };
  const Case cases[] = {
      {300, 0, kDefaultVisibleEnd, 600, 1440000},
      {600, 0, kDefaultVisibleEnd, 600, kDefaultVisibleEnd},
      {INT32_MAX, 0, kDefaultVisibleEnd, 600, kNoTime},
      {300, 4800, kDefaultVisibleEnd, 0, 4800},
      {300, 4800, kDefaultVisibleEnd, -5, 4800},
      {-1, 0, 600, 600, -1},
      {INT32_MAX - 1, 0, kNoTime - 1, 1, INT64_MAX},                 // saturates, no wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimelineXToTime(c.x, c.start, c.end, c.width), c.time) << "x " << c.x << " width " << c.width;
  }
}

TEST(TapxTimeAxisTest, RowHeightAndPickRadiusFollowTheTrackHeight) {
  EXPECT_EQ(TimelineTrackRowHeight(16, 100), 24);
  EXPECT_EQ(TimelineTrackRowHeight(16, 90), 21);
  EXPECT_EQ(TimelineTrackRowHeight(16, 250), 60);
  struct Case {
    int32_t rowHeight, squared;
  };
  const Case cases[] = {{40, 49}, {12, 4}, {9, 4}, {25, 25}, {35, 49}, {200, 49}, {0, 4}, {-10, 4}};
  for (const Case& c : cases) EXPECT_EQ(EnvelopePickRadiusSquared(c.rowHeight), c.squared) << c.rowHeight;
}

TEST(TapxTimeAxisTest, LevelsMapToTheBandAndBack) {
  EXPECT_EQ(EnvelopeLevelToY(10.0f, 20, 50), 19);
  EXPECT_EQ(EnvelopeLevelToY(-90.0f, 20, 50), 69);
  EXPECT_EQ(EnvelopeLevelToY(-200.0f, 20, 50), 69);  // below the law's floor
  EXPECT_NEAR(EnvelopeYToLevel(20, 20, 50), 10.0f, 1e-3f);
  EXPECT_NEAR(EnvelopeYToLevel(70, 20, 50), -90.0f, 1e-3f);
  // Levels in between land strictly inside and read back to within one pixel's step.
  for (float level : {-40.0f, -10.0f, 0.0f, 6.0f}) {
    const int32_t y = EnvelopeLevelToY(level, 20, 50);
    EXPECT_GT(y, 19) << level;
    EXPECT_LT(y, 69) << level;
    EXPECT_LE(EnvelopeLevelToY(EnvelopeYToLevel(y, 20, 50), 20, 50) - y, 1) << level;
  }
  EXPECT_LT(EnvelopeLevelToY(0.0f, 20, 50), EnvelopeLevelToY(-10.0f, 20, 50));
}

TEST(TapxTimeAxisTest, RulerUnitIsTheLargestNotAboveTheSpan) {
  struct Case {
    int64_t span, unit;
  };
  const Case cases[] = {{0, 1},           {-5, 1},          {47999, 1},
                        {48000, 48000},   {5000000, 2880000}, {172800000, 172800000},
                        {29030400000, 29030400000}, {kNoTime, 10596096000000}};
  for (const Case& c : cases) EXPECT_EQ(LargestTimeUnitNotAbove(c.span), c.unit) << c.span;
}

TEST(TapxTimeAxisTest, RulerGivesAsManyLabelsAsReferenceWidthsFit) {
  constexpr int32_t kRef = 100;
  struct Case {
    int32_t extent;
    int32_t labels;
  };
  const Case cases[] = {{6 + kRef - 1, 0}, {6 + kRef, 1}, {6 + 2 * kRef, 2}, {6 + 3 * kRef - 1, 2},
                        {6 + 3 * kRef, 3}, {6 + 10 * kRef, 3}};
  for (const Case& c : cases) {
    int32_t given = 0;
    for (int32_t index = 0; index < 5; ++index) {
      int32_t position = -1;
      int64_t time = -1;
      if (TimelineRulerLabel(index, c.extent, kRef, 1000, 3001, position, time) == 0) ++given;
    }
    EXPECT_EQ(given, c.labels) << "extent " << c.extent;
  }
  struct Where {
    int32_t index, position;
    int64_t time;
  };
  for (const Where& w : {Where{0, 3, 1000}, Where{1, 603, 3001}, Where{2, 303, 2000}}) {
    int32_t position = -1;
    int64_t time = -1;
    ASSERT_EQ(TimelineRulerLabel(w.index, 606, kRef, 1000, 3001, position, time), 0);
    EXPECT_EQ(position, w.position) << w.index;
    EXPECT_EQ(time, w.time) << w.index;
  }
  int32_t position = 0;
  int64_t time = 0;
  EXPECT_EQ(TimelineRulerLabel(-1, 606, kRef, 0, 1, position, time), -1);
  EXPECT_EQ(TimelineRulerLabel(0, 606, 0, 0, 1, position, time), -1);
}

TEST(TapxTimeAxisTest, SubtractAnswersWhatIsLeftOfTheRange) {
  struct Case {
    TimeRange range, cut;
    int32_t answer;
    TimeRange left, remainder;
  };
  const TimeRange untouched{-1, -1};
  const Case cases[] = {
      {{0, 30}, {10, 20}, 2, {0, 10}, {20, 30}},
      {{15, 30}, {10, 20}, 1, {20, 30}, untouched},
      {{12, 18}, {10, 20}, 0, {12, 18}, untouched},
      {{30, 40}, {10, 20}, -1, {30, 40}, untouched},
      {{0, 15}, {10, 20}, 1, {0, 10}, untouched},
      {{10, 20}, {10, 20}, 0, {10, 20}, untouched},
      {{20, 30}, {10, 20}, -1, {20, 30}, untouched},   // half-open: touching is no overlap
      {{0, 30}, {0, 10}, 1, {10, 30}, untouched},
      {{0, 30}, {20, 30}, 1, {0, 20}, untouched},
  };
  for (const Case& c : cases) {
    TimeRange range = c.range;
    TimeRange remainder = untouched;
    EXPECT_EQ(range.Subtract(c.cut, remainder), c.answer) << "[" << c.range.start << ", " << c.range.end << ")";
    EXPECT_EQ(range, c.left) << "[" << c.range.start << ", " << c.range.end << ")";
    EXPECT_EQ(remainder, c.remainder) << "[" << c.range.start << ", " << c.range.end << ")";
  }
}

TEST(TapxTimeAxisTest, NearestTimeCountsOnlyStrictlyInTheDirection) {
  struct Case {
    bool forward;
    int64_t candidates[4];
    int64_t best;
  };
  const Case cases[] = {
      {true, {100, 90, 130, 120}, 120},       // 100 is the reference itself
      {false, {100, 110, 60, 80}, 80},
      {true, {90, 80, 70, 100}, kNoTime},     // none after
      {true, {110, 90, 110, 105}, 105},
  };
  for (const Case& c : cases) {
    int64_t best = kNoTime;
    int64_t distance = INT64_MAX;
    for (int64_t candidate : c.candidates) ConsiderNearestTime(best, distance, c.forward, 100, candidate);
    EXPECT_EQ(best, c.best) << (c.forward ? "forward" : "backward");
  }
  // Equal distances keep the earlier best.
  int64_t best = kNoTime;
  int64_t distance = INT64_MAX;
  ConsiderNearestTime(best, distance, true, 0, 10);
  ConsiderNearestTime(best, distance, true, 0, 10);
  EXPECT_EQ(distance, 10);
  // A distance past the 64-bit range does not wrap into a near one.
  best = kNoTime;
  distance = INT64_MAX;
  ConsiderNearestTime(best, distance, true, -10, INT64_MAX - 1);
  EXPECT_EQ(best, kNoTime);
  ConsiderNearestTime(best, distance, true, -10, 5);
  EXPECT_EQ(best, 5);
}

}  // namespace
}  // namespace msgkit
