// TapxVisibleRangeTest.cpp — moving, zooming, scroll-bar mapping and restoring of the visible range.
#include "tapxd/TapxVisibleRange.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

constexpr int64_t kTenMinutes = 28800000;

TEST(TapxVisibleRangeTest, MovesStepByAQuarterSpanWithinTheLimits) {
  struct Case {
    const char* what;
    TimeRange (*move)(const TimeRange&);
    TimeRange from, to;
  };
  const Case cases[] = {
      {"forward, span 3 moves one sample", &RangeMovedForward, {0, 3}, {1, 4}},
      {"forward, one minute moves 720000", &RangeMovedForward, {0, 2880000}, {720000, 3600000}},
      {"forward stops at the largest time", &RangeMovedForward,
       {kMaxTimelineTime - 100, kMaxTimelineTime}, {kMaxTimelineTime - 100, kMaxTimelineTime}},
      {"forward of a span above the largest time stays at 0", &RangeMovedForward,
       {0, kMaxTimelineTime * 2}, {0, kMaxTimelineTime * 2}},
      {"backward, one minute", &RangeMovedBackward, {2880000, 5760000}, {2160000, 5040000}},
      {"backward stops at 0", &RangeMovedBackward, {100, 2880100}, {0, 2880000}},
      {"backward, span 2 moves one sample", &RangeMovedBackward, {5, 7}, {4, 6}},
      {"to start keeps the span", &RangeMovedToStart, {5000, 7000}, {0, 2000}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.move(c.from), c.to) << c.what;
}

TEST(TapxVisibleRangeTest, EndAndAllFollowTheDeckDuration) {
  EXPECT_EQ(TimelineLength(kTenMinutes, 2880000), kTenMinutes + 36000);
  EXPECT_EQ(TimelineLength(kMaxTimelineTime * 3, 80), kMaxTimelineTime + 1);
  EXPECT_EQ(RangeMovedToEnd({0, 2880000}, kTenMinutes), (TimeRange{kTenMinutes + 36000 - 2880000, kTenMinutes + 36000}));
  EXPECT_EQ(RangeMovedToEnd({500, 2880500}, 48000), (TimeRange{0, 2880000}));  // shorter deck: from 0
  EXPECT_EQ(RangeZoomedAll(kTenMinutes), (TimeRange{0, kTenMinutes / 80 + kTenMinutes}));
  EXPECT_EQ(RangeZoomedAll(0), (TimeRange{0, 150}));                           // at least 12000 / 80
  EXPECT_EQ(RangeZoomedAll(kMaxTimelineTime * 2), (TimeRange{0, kMaxTimelineTime * 2 / 80 + kMaxTimelineTime}));
}

TEST(TapxVisibleRangeTest, ZoomInCentresOnThePositionAndStopsAtFiveSamples) {
  struct Case {
    const char* what;
    TimeRange from;
    int64_t position;
    int32_t answer;
    TimeRange to;
  };
  const Case cases[] = {
      {"position near the start", {0, 48000}, 1000, 0, {0, 24000}},
      {"position in view is the centre", {0, 48000}, 30000, 0, {18000, 42000}},
      {"position out of view: centre of the range", {48000, 96000}, 1000, 0, {60000, 84000}},
      {"no position, range at 0: the first half", {0, 48000}, kNoTime, 0, {0, 24000}},
      {"span 5 still zooms", {0, 5}, kNoTime, 0, {0, 2}},
      {"span 4 does not", {0, 4}, kNoTime, -1, {-1, -1}},
  };
  for (const Case& c : cases) {
    TimeRange out{-1, -1};
    EXPECT_EQ(RangeZoomedIn(c.from, c.position, out), c.answer) << c.what;
    EXPECT_EQ(out, c.to) << c.what;
  }
}

TEST(TapxVisibleRangeTest, ZoomOutDoublesAboutTheCentreUpToTheLargestTime) {
  struct Case {
    TimeRange from;
    int32_t answer;
    TimeRange to;
  };
  const Case cases[] = {
      {{0, 48000}, 0, {0, 96000}},
      {{48000, 96000}, 0, {24000, 120000}},
      {{10000, 58000}, 0, {0, 96000}},
      {{0, kMaxTimelineTime}, 0, {0, kMaxTimelineTime * 2}},
      {{0, kMaxTimelineTime + 1}, -1, {-1, -1}},
  };
  for (const Case& c : cases) {
    TimeRange out{-1, -1};
    EXPECT_EQ(RangeZoomedOut(c.from, out), c.answer) << c.from.start << ".." << c.from.end;
    EXPECT_EQ(out, c.to) << c.from.start << ".." << c.from.end;
  }
}

TEST(TapxVisibleRangeTest, ScrollBarAndRangeMapBothWays) {
  EXPECT_EQ(RangeFromScrollValue(50000, {0, 2880000}, kTenMinutes), (TimeRange{12960000, 15840000}));
  EXPECT_EQ(RangeFromScrollValue(100000, {0, 2880000}, kTenMinutes), (TimeRange{25920000, 28800000}));
  EXPECT_EQ(RangeFromScrollValue(200000, {0, 2880000}, kTenMinutes), (TimeRange{25920000, 28800000}));
  EXPECT_EQ(RangeFromScrollValue(-5, {0, 2880000}, kTenMinutes), (TimeRange{0, 2880000}));
  EXPECT_EQ(RangeFromScrollValue(50000, {0, 2880000}, 48000), (TimeRange{0, 2880000}));  // deck fits

  EXPECT_EQ(ComputeHorizontalScrollScale(12960000, 2880000, kTenMinutes), (HorizontalScrollScale{50000, 11111, 100000}));
  EXPECT_EQ(ComputeHorizontalScrollScale(0, 2880000, 2880000), (HorizontalScrollScale{}));
  EXPECT_EQ(ComputeHorizontalScrollScale(0, 2880000, 48000), (HorizontalScrollScale{}));
}

TEST(TapxVisibleRangeTest, RestoredRangeBeginsAtZeroWithAtLeastAQuarterSecond) {
  struct Case {
    int64_t start, end;
    TimeRange restored;
  };
  const Case cases[] = {
      {48000, 50000, {0, 12000}},
      {0, 100, {0, 100}},
      {96000, 2976000, {0, 2880000}},
      {96000, 1000, {0, 12000}},
      {0, kDefaultVisibleEnd, {0, kDefaultVisibleEnd}},
      {0, 0, {0, 12000}},
  };
  for (const Case& c : cases) EXPECT_EQ(RestoredVisibleRange(c.start, c.end), c.restored) << c.start << ".." << c.end;
}

}  // namespace
}  // namespace msgkit
