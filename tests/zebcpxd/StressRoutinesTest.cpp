// StressRoutinesTest.cpp — the stress routines' output and their time and memory bounds, on a clock that moves only when used.
#include "zebcpxd/StressRoutines.h"

#include "msgkit/util/MiscUtilityFunctions.h"
#include "support/LogCapture.h"
#include "zebcpxd/LauncherUtilityCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Fixed start values, so that the log lines can be compared digit by digit.
constexpr uint64_t kWallAtStart = 1'700'000'000'000'000ull;
constexpr uint64_t kRunAtStart = 5'000'000ull;

// Time moves by `perRead` µs at every run-time read and by the asked time at every
// sleep; nothing waits.
class SteppingClock : public IStressClock {
 public:
  // With the default of zero only sleeps move the time. A routine that spins without sleeping
  // needs a step above zero, or it would never see its time limit.
  explicit SteppingClock(uint64_t perRead = 0) : perRead_(perRead) {}
  // Derived from the same counter as the run time and without moving it, so both clocks in one log
  // line belong to the same moment.
  uint64_t WallMicros() override { return kWallAtStart + (now_ - kRunAtStart); }
  // Returns the time from before the step: the first read gives exactly kRunAtStart.
  uint64_t RunMicros() override {
    const uint64_t now = now_;
    now_ += perRead_;
    return now;
  }
  void Sleep(uint64_t micros) override {
    sleeps.push_back(micros);
    now_ += micros;
  }
  std::vector<uint64_t> sleeps;

 private:
  uint64_t perRead_;
  uint64_t now_ = kRunAtStart;
};

// There is no program name in front here: the words are the options alone, and an empty list is
// valid.
MessageRef StressOptions(std::vector<const char*> words) {
  MessageRef options = ObtainMessageFromPool(0);
  EXPECT_TRUE(options);
  EXPECT_EQ(ParseArgumentsIntoMessage(int32_t(words.size()), words.data(), *options), 0);
  return options;
}

StressRoutineLimits StressLimits(uint64_t seconds, uint64_t megs) {
  StressRoutineLimits limits;
  limits.maxRunMicros = seconds * 1'000'000ull;
  limits.maxMemoryBytes = megs * 1'048'576ull;
  return limits;
}

// The captured lines that contain `text`.
std::vector<std::string> StressLogLines(const msgkit_test::LogCapture& log, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

// Zero is taken as "not given", not as "stop at once". The largest 64-bit number of seconds would
// overflow when multiplied by 1000000, and the default is kept in place of a wrapped value.
TEST(StressRoutinesTest, LimitsComeFromOptionsAndKeepTheirDefaultsOtherwise) {
  const struct {
    const char* name;
    std::vector<const char*> words;
    uint64_t runMicros;
    uint64_t memoryBytes;
  } kRows[] = {
      {"Defaults", {}, 3600ull * 1'000'000ull, 1024ull * 1'048'576ull},
      {"Both", {"maxseconds=5", "maxmegs=3"}, 5'000'000ull, 3ull * 1'048'576ull},
      {"ZeroKeepsDefault", {"maxseconds=0", "maxmegs=0"}, 3600ull * 1'000'000ull, 1024ull * 1'048'576ull},
      {"OverflowingKeepsDefault", {"maxseconds=18446744073709551615"}, 3600ull * 1'000'000ull, 1024ull * 1'048'576ull},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const StressRoutineLimits limits = StressLimitsFromOptions(*StressOptions(row.words));
    EXPECT_EQ(limits.maxRunMicros, row.runMicros);
    EXPECT_EQ(limits.maxMemoryBytes, row.memoryBytes);
  }
}

TEST(StressRoutinesTest, ClockLogsBothClocksEachPeriodUntilTheTimeLimit) {
  msgkit_test::LogCapture log(kLogInfo);
  SteppingClock clock;
  EXPECT_EQ(RunClockRoutine(*StressOptions({"period=400000"}), StressLimits(1, 1), clock), 0);
  EXPECT_EQ(StressLogLines(log, "Display Period=400000us").size(), 1u);
  const std::vector<std::string> ticks = StressLogLines(log, "clock: GetCurrentTime64()=");
  ASSERT_EQ(ticks.size(), 3u);  // at 0.4, 0.8 and 1.2 s: the third passes the one-second limit
  EXPECT_NE(ticks[0].find("clock: GetCurrentTime64()=1700000000400000 GetRunTime64()=5400000"), std::string::npos);
  EXPECT_NE(ticks[2].find("clock: GetCurrentTime64()=1700000001200000 GetRunTime64()=6200000"), std::string::npos);
  EXPECT_EQ(StressLogLines(log, "clock: run-time limit of 1 seconds reached, stopping.").size(), 1u);
  // The limit is checked after a tick is logged and does not shorten a sleep. At 0.8 s the run
  // goes on, so it ends at 1.2 s, up to one period late.
  EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{400000, 400000, 400000}));
}

TEST(StressRoutinesTest, ClockPeriodZeroMeansOneSecond) {
  msgkit_test::LogCapture log(kLogInfo);
  SteppingClock clock;
  EXPECT_EQ(RunClockRoutine(*StressOptions({"period=0"}), StressLimits(2, 1), clock), 0);
  EXPECT_EQ(StressLogLines(log, "Display Period=1000000us").size(), 1u);
  // Two sleeps bring the time to exactly 2 s, and reaching the limit is enough to stop: there is
  // no third.
  EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{1000000, 1000000}));
}

TEST(StressRoutinesTest, TestClockPrintsOncePerSecondOfRunTime) {
  msgkit_test::LogCapture log(kLogInfo);
  // Each read moves the time by 0.3 s, which does not divide a second evenly, so the printed times
  // show how the routine handles a late look.
  SteppingClock clock(300'000);
  EXPECT_EQ(RunTestClockRoutine(StressLimits(5, 1), clock), 0);
  std::vector<uint64_t> printed;
  for (const std::string& line : StressLogLines(log, "testclock:  now=")) {
    // Skips the four characters of "now=" and parses the number that follows.
    printed.push_back(ParseUnsignedDecimal64(line.substr(line.find("now=") + 4).c_str()));
  }
  // Without enough lines the loop below would compare nothing and pass.
  ASSERT_GE(printed.size(), 3u);
  for (size_t i = 1; i < printed.size(); ++i) {
    SCOPED_TRACE(i);
    // At least a second apart, and printed at the first look past it (each round reads twice).
    EXPECT_GE(printed[i] - printed[i - 1], 1'000'000u);
    EXPECT_LT(printed[i] - printed[i - 1], 1'000'000u + 2 * 300'000u);
  }
  // The routine polls and never sleeps, so reads alone carried it to its limit.
  EXPECT_TRUE(clock.sleeps.empty());
}

// The percentage is clamped to 0..100 first, and only then does zero become 99. So -5 ends up as
// 99, while 250 becomes 100 and leaves no rest. At 25, a second splits into 250000 us busy and
// 750000 us asleep.
TEST(StressRoutinesTest, EatCpuSplitsEachSecondByThePercentage) {
  const struct {
    const char* name;
    const char* percent;
    uint64_t busy;
    uint64_t rest;
    const char* shown;
  } kRows[] = {
      {"Quarter", "percent=25", 250000, 750000, "chewing up 25.00% of the CPU!"},
      {"ZeroMeansNinetyNine", "percent=0", 990000, 10000, "chewing up 99.00% of the CPU!"},
      {"AbsentMeansNinetyNine", "other=1", 990000, 10000, "chewing up 99.00% of the CPU!"},
      {"AboveHundredClamps", "percent=250", 1000000, 0, "chewing up 100.00% of the CPU!"},
      {"NegativeClampsToZeroThenNinetyNine", "percent=-5", 990000, 10000, "chewing up 99.00% of the CPU!"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogWarning);
    // The busy part ends only when a read shows that its time is over, so each read must advance
    // the clock; at 1000 us, 250000 us take about 250 reads.
    SteppingClock clock(1000);
    EXPECT_EQ(RunEatCpuRoutine(*StressOptions({row.percent}), StressLimits(3, 1), clock), 0);
    const std::string plan = "eatcpu: Will spin-loop for " + std::to_string(row.busy) + "us, then Snooze64() for " +
                             std::to_string(row.rest) + "us, then repeat";
    EXPECT_EQ(StressLogLines(log, plan).size(), 1u);
    EXPECT_EQ(StressLogLines(log, row.shown).size(), 1u);
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps[0], 1000000u);  // the announced second before the loop
    // At 100 percent the rest is 0: the routine may sleep for zero or not at all, and both pass.
    // The check below therefore asks for a second sleep only when there is a rest.
    for (size_t i = 1; i < clock.sleeps.size(); ++i) EXPECT_EQ(clock.sleeps[i], row.rest);
    if (row.rest > 0) {
      EXPECT_GE(clock.sleeps.size(), 2u);
    }
  }
}

TEST(StressRoutinesTest, TestFloatFindsTheTwoAdditionsEqualAndEndsAtTheTimeLimit) {
  msgkit_test::LogCapture log(kLogInfo);
  // At 1000 us per read the one-second limit comes after about a thousand reads, so the additions
  // are compared many times without any real waiting.
  SteppingClock clock(1000);
  EXPECT_EQ(RunTestFloatRoutine(StressLimits(1, 1), clock), 0);
  // Either word in the log would mean that the two additions gave different results.
  EXPECT_TRUE(StressLogLines(log, "ACK!").empty());
  EXPECT_TRUE(StressLogLines(log, "MISMATCH").empty());
  EXPECT_EQ(StressLogLines(log, "testfloat: run-time limit of 1 seconds reached").size(), 1u);
}

TEST(StressRoutinesTest, TestMemRunsTheAskedCyclesOverTheBlock) {
  msgkit_test::LogCapture log(kLogInfo);
  // Reads do not move this clock, so it is the count of 3 that ends the run and not the 60
  // seconds.
  SteppingClock clock;
  EXPECT_EQ(RunTestMemRoutine(*StressOptions({"megs=2", "count=3"}), StressLimits(60, 16), clock), 0);
  EXPECT_EQ(StressLogLines(log, "Running memory-test routine on 2 megs of RAM").size(), 1u);
  EXPECT_EQ(StressLogLines(log, "This test will run for 3 cycle(s).").size(), 1u);
  // Cycles are numbered from zero, so three of them end at #2.
  for (const char* cycle : {"#0 passed.", "#1 passed.", "#2 passed."}) {
    EXPECT_EQ(StressLogLines(log, std::string("Memory test cycle ") + cycle).size(), 1u) << cycle;
  }
  EXPECT_TRUE(StressLogLines(log, "Memory test cycle #3").empty());
}

TEST(StressRoutinesTest, TestMemWithoutACountStopsAtTheTimeLimit) {
  msgkit_test::LogCapture log(kLogInfo);
  // The limit is passed after a few reads, yet the first cycle must still be finished and
  // reported.
  SteppingClock clock(400'000);
  EXPECT_EQ(RunTestMemRoutine(*StressOptions({"megs=1"}), StressLimits(1, 16), clock), 0);
  EXPECT_EQ(StressLogLines(log, "This test will run indefinitely.").size(), 1u);
  EXPECT_EQ(StressLogLines(log, "testmem: run-time limit of 1 seconds reached").size(), 1u);
  EXPECT_FALSE(StressLogLines(log, "Memory test cycle #0 passed.").empty());
}

TEST(StressRoutinesTest, TestMemTestsNoMoreThanTheMemoryLimit) {
  msgkit_test::LogCapture log(kLogInfo);
  SteppingClock clock;
  // The request is cut to the limit before any memory is taken: min(100000, 2) = 2 megs, and the
  // log says so.
  EXPECT_EQ(RunTestMemRoutine(*StressOptions({"megs=100000", "count=1"}), StressLimits(60, 2), clock), 0);
  EXPECT_EQ(StressLogLines(log, "testmem: 100000 megs is above the memory limit; testing 2 megs.").size(), 1u);
  EXPECT_EQ(StressLogLines(log, "Running memory-test routine on 2 megs of RAM").size(), 1u);
}

TEST(StressRoutinesTest, MemoryCheckReportsTheFirstByteThatReadsBackWrong) {
  // Cycle 3 writes byte i as (3 + i) mod 256: 03 04 05 ... FF 00 01 ...
  std::vector<uint8_t> block(600);
  // 600 bytes cover more than two rounds of the 256-byte pattern, so the wrap from FF to 00 is
  // part of the check.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t((3 + i) % 256);
  // The length of the block means "no error", since it is one past the last valid index.
  EXPECT_EQ(FindMemoryPatternError(block.data(), block.size(), 3), block.size());
  // Cycle 4 expects 04 at index 0 and finds 03. The pattern shifts with each cycle, so bytes left
  // from the previous one are noticed.
  EXPECT_EQ(FindMemoryPatternError(block.data(), block.size(), 4), 0u);  // another cycle's pattern
  block[253] ^= 0x10;   // 0x00 expected there
  // Also wrong: (3 + 400) mod 256 is 147. With two errors in the block the lower index, 253, must
  // be the one reported.
  block[400] = 0;
  EXPECT_EQ(FindMemoryPatternError(block.data(), block.size(), 3), 253u);
}

// The goal is the smaller of max and the memory limit, or the limit itself when max is absent:
// asked for 500 with a limit of 1, the routine takes 1 meg. A chunk larger than the goal is cut to
// it, although the announcement still shows the size asked for.
TEST(StressRoutinesTest, EatMemTakesChunksUpToItsGoalAndHoldsThemUntilTheTimeLimit) {
  const struct {
    const char* name;
    std::vector<const char*> words;
    uint64_t limitMegs;
    const char* plan;
    // One line for each full megabyte, not for each chunk: chunks of 65536 bytes need 16 to a
    // megabyte, so 2 megs take 32 chunks and log 2 lines.
    size_t megLines;
    const char* reached;
  } kRows[] = {
      {"AskedTwoMegs", {"max=2", "chunksize=65536"}, 16,
       "eatmem: Eating up 2 megs of memory, in chunks of 65536 bytes (delay=0us)", 2,
       "Reached maximum allocation count (2 megs)"},
      {"AllMeansTheMemoryLimit", {"chunksize=262144"}, 3,
       "eatmem: Eating up all available memory, in chunks of 262144 bytes (delay=0us)", 3,
       "Reached maximum allocation count (3 megs)"},
      {"AskedAboveTheLimit", {"max=500", "chunksize=1048576"}, 1,
       "eatmem: Eating up 1 megs of memory, in chunks of 1048576 bytes (delay=0us)", 1,
       "Reached maximum allocation count (1 megs)"},
      {"ChunkLargerThanTheGoal", {"max=1", "chunksize=999999999"}, 16,
       "eatmem: Eating up 1 megs of memory, in chunks of 999999999 bytes (delay=0us)", 1,
       "Reached maximum allocation count (1 megs)"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogInfo);
    SteppingClock clock;
    EXPECT_EQ(RunEatMemRoutine(*StressOptions(row.words), StressLimits(30, row.limitMegs), clock), 0);
    EXPECT_EQ(StressLogLines(log, row.plan).size(), 1u);
    EXPECT_EQ(StressLogLines(log, "Total allocation is now ").size(), row.megLines);
    EXPECT_EQ(StressLogLines(log, row.reached).size(), 1u);
    // A delay of zero causes no sleep between chunks, and holding the memory is one sleep for all
    // the time left, so the list has a single entry.
    EXPECT_EQ(clock.sleeps, std::vector<uint64_t>{30'000'000u});  // held until the limit, then given back
    EXPECT_EQ(StressLogLines(log, "eatmem: run-time limit of 30 seconds reached").size(), 1u);
  }
}

TEST(StressRoutinesTest, EatMemSleepsTheDelayBetweenChunksAndStopsAtTheTimeLimit) {
  msgkit_test::LogCapture log(kLogInfo);
  SteppingClock clock;
  EXPECT_EQ(RunEatMemRoutine(*StressOptions({"max=4", "chunksize=1048576", "delay=2000000"}), StressLimits(5, 16), clock), 0);
  // A chunk is taken before each delay: the sleeps end at 2, 4 and 6 s, and the third passes the
  // limit of 5 s. That makes 3 of the 4 megs, and the last delay is not shortened.
  EXPECT_EQ(clock.sleeps, (std::vector<uint64_t>{2'000'000, 2'000'000, 2'000'000}));
  EXPECT_EQ(StressLogLines(log, "Total allocation is now ").size(), 3u);
  EXPECT_TRUE(StressLogLines(log, "Reached maximum allocation count").empty());
}

TEST(StressRoutinesTest, LauncherRunsTheRoutineWordsWithTheLimitsOfTheirOptions) {
  const String key("RtStressUnused");
  msgkit_test::LogCapture log(kLogInfo);
  // The routine is chosen by the last part of the path, so a link named testmem is enough. The
  // launcher takes no clock from the test; count=1 is what keeps this run short.
  EXPECT_EQ(RunLauncherUtilityCommand("/usr/bin/testmem", *StressOptions({"megs=4", "count=1", "maxmegs=1"}), key,
                                      0xFFFFFFFFu),
            0);
  EXPECT_EQ(StressLogLines(log, "testmem: 4 megs is above the memory limit; testing 1 megs.").size(), 1u);
  EXPECT_EQ(StressLogLines(log, "Memory test cycle #0 passed.").size(), 1u);
  EXPECT_TRUE(StressLogLines(log, "Running special routine").empty());  // testmem is not announced
  // Words must match completely and in their case: a suffix, a mere beginning or a capital letter
  // gives -1, which tells the caller that no routine was run.
  for (const char* word : {"testmemx", "clocks", "eat", "Testfloat"}) {
    EXPECT_EQ(RunLauncherUtilityCommand(word, *StressOptions({}), key, 0xFFFFFFFFu), -1) << word;
  }
}

}  // namespace
}  // namespace msgkit
