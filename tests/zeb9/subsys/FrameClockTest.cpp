// FrameClockTest.cpp — the simulated frame clock: rate samples from the frame's reports, and re-basing.
#include "zeb9/subsys/FrameClock.h"

#include <gtest/gtest.h>

namespace {

using msgkit::engine::FrameClock;

constexpr uint64_t kBaseMicros = 5'000'000;

TEST(FrameClockTest, ReportTenTicksAfterATenthOfASecondMovesTheRateTo9437) {
  FrameClock clock;
  clock.BaseIfUnset(kBaseMicros);        // tick 0 at the first engine tick
  clock.Sync(10, kBaseMicros + 100'000);  // sample 10 x 10^8 / 100,000 = 10,000
  EXPECT_EQ(clock.Rate(), 9437u);         // (9 x 9375 + 10,000) / 10
  EXPECT_EQ(clock.BaseTicks(), 10u);
}

TEST(FrameClockTest, BackwardReportsAndJumpsOf1000TicksOnlyRebase) {
  struct Row {
    const char* name;
    uint32_t ticks;
  };
  const Row rows[] = {{"Backward", 400}, {"Same", 500}, {"JumpOf1000", 1500}, {"JumpFarAhead", 90000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FrameClock clock;
    clock.BaseIfUnset(kBaseMicros);
    clock.Sync(500, kBaseMicros);  // no time has passed: re-based only
    clock.Sync(row.ticks, kBaseMicros + 1'000'000);
    EXPECT_EQ(clock.Rate(), 9375u);
    EXPECT_EQ(clock.BaseTicks(), row.ticks);
    EXPECT_EQ(clock.BaseRunTimeMicros(), kBaseMicros + 1'000'000);
  }
}

TEST(FrameClockTest, CountsFromTheBaseAtTheRate) {
  FrameClock clock;
  clock.BaseIfUnset(kBaseMicros);
  clock.BaseIfUnset(kBaseMicros + 7);  // already based
  EXPECT_EQ(clock.Now(kBaseMicros), 0u);
  EXPECT_EQ(clock.Now(kBaseMicros + 1'000'000), 93u);    // 93.75 ticks per second, truncated
  EXPECT_EQ(clock.Now(kBaseMicros + 4'000'000), 375u);
}

TEST(FrameClockTest, ReportsMicrosecondsApartCannotOverflowTheRate) {
  FrameClock clock;
  clock.Sync(1, kBaseMicros);
  for (uint32_t i = 0; i < 10; ++i) clock.Sync(1 + 999 * (i + 1), kBaseMicros + i + 1);  // 999 ticks per µs
  EXPECT_GT(clock.Rate(), 9375u);
  EXPECT_LE(clock.Rate(), 0xFFFFFFFFu / 10);
}

}  // namespace
