// TimeCodeTest.cpp — MIDI time code assembly from quarter frames and full frames, hold, and the record's arithmetic.
#include "zeb9/subsys/TimeCode.h"

#include "zeb9/subsys/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using msgkit::engine::MTCAssembler;
using msgkit::engine::TimeCode;

// Quarter-frame data bytes of 01:02:03:04 at 25 fps (rate code 1 in nibble 7), indexes 0..7.
const uint8_t kQuarters[8] = {0x04, 0x10, 0x23, 0x30, 0x42, 0x50, 0x61, 0x72};

struct Report {
  int index;  // position in the fed sequence that reported
  TimeCode tc;
};

std::vector<Report> FeedQuarters(MTCAssembler& a, const std::vector<uint8_t>& data) {
  std::vector<Report> reports;
  for (size_t i = 0; i < data.size(); ++i) {
    TimeCode tc;
    if (a.HandleQuarterFrame(data[i], &tc)) reports.push_back({int(i), tc});
  }
  return reports;
}

TEST(TimeCodeTest, ForwardQuarterFramesReportOnceAtTheEighth) {
  MTCAssembler a;
  const std::vector<Report> reports = FeedQuarters(a, std::vector<uint8_t>(kQuarters, kQuarters + 8));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].index, 7);
  const TimeCode& tc = reports[0].tc;
  EXPECT_EQ(tc.hours, 1);
  EXPECT_EQ(tc.minutes, 2);
  EXPECT_EQ(tc.seconds, 3);
  EXPECT_EQ(tc.frames, 4);
  EXPECT_EQ(tc.rate, 25);
  EXPECT_EQ(tc.forward, 1);
  EXPECT_EQ(tc.moving, 1);
}

TEST(TimeCodeTest, ReverseQuarterFramesReportAtIndexZeroRunningBackward) {
  MTCAssembler a;
  // Backwards play sends index 7 first; a sequence begins at index 0, so the first pass
  // only starts it and the second reports at its index 0.
  std::vector<uint8_t> reverse;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 7; i >= 0; --i) reverse.push_back(kQuarters[i]);
  }
  const std::vector<Report> reports = FeedQuarters(a, reverse);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].index, 15);
  EXPECT_EQ(reports[0].tc.forward, 0);
  EXPECT_EQ(reports[0].tc.moving, 1);
  EXPECT_EQ(reports[0].tc.hours, 1);
  EXPECT_EQ(reports[0].tc.frames, 4);
}

TEST(TimeCodeTest, SkippedIndexBreaksTheSequence) {
  MTCAssembler a;
  (void)FeedQuarters(a, {0x04, 0x10, 0x30});  // 0, 1, 3
  EXPECT_FALSE(a.IsValid());
  EXPECT_FALSE(a.IsStarted());
  EXPECT_EQ(a.Current().moving, 0);
  EXPECT_EQ(a.Current().forward, 0);
  // Nibble 7 is still 0 from construction (rate code 0): the rate comes back as 24, not 99.
  EXPECT_EQ(a.Current().rate, 24);
}

TEST(TimeCodeTest, RateComesFromNibbleSevenUnlessItsBitThreeIsSet) {
  struct Row {
    const char* name;
    uint8_t nibble7;
    uint8_t expected;
  };
  const Row rows[] = {{"Code0Is24", 0x0, 24}, {"Code1Is25", 0x2, 25}, {"Code2Is30", 0x4, 30},
                      {"Code3Is30", 0x6, 30}, {"BitThreeKeepsRate", 0x8, 25}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MTCAssembler a;
    // Rate 25 first, then one unbroken pass whose index 7 carries the nibble under test.
    (void)FeedQuarters(a, {0x72, 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, uint8_t(0x70 | row.nibble7)});
    EXPECT_EQ(a.Current().rate, row.expected);
  }
}

TEST(TimeCodeTest, HoldRunsOutAfterTwentyTicksWithOneStoppedReport) {
  MTCAssembler a;
  ASSERT_EQ(FeedQuarters(a, std::vector<uint8_t>(kQuarters, kQuarters + 8)).size(), 1u);
  int stopped = 0;
  int at = -1;
  for (int tick = 1; tick <= 30; ++tick) {
    TimeCode tc;
    tc.rate = 25;
    if (a.CheckHold(&tc)) {
      ++stopped;
      at = tick;
      EXPECT_EQ(tc.rate, msgkit::engine::kNoFrameRate);
      EXPECT_EQ(tc.hours, 0);
    }
  }
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(at, 20);
}

TEST(TimeCodeTest, FullFrameSysexSetsThePositionAndQuarterFramesContinueFromIt) {
  engine_test::ScopedLogStorage log;
  MTCAssembler a;
  msgkit::engine::MIDISysEx sysex;
  // The MIDI full-frame message: F0 7F <all> 01 01 hr mn sc fr F7, rate code 1 (25 fps) in hr bits 5-6.
  engine_test::Fill(&sysex, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7});
  const uint8_t record = 0xF0;
  TimeCode tc;
  ASSERT_TRUE(a.HandleMessage(&record, &sysex, &tc));
  EXPECT_EQ(tc.hours, 1);
  EXPECT_EQ(tc.minutes, 2);
  EXPECT_EQ(tc.seconds, 3);
  EXPECT_EQ(tc.frames, 4);
  EXPECT_EQ(tc.rate, 25);
  EXPECT_EQ(tc.moving, 0);
  // Shorter than the full-frame message: not time code.
  engine_test::Fill(&sysex, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0xF7});
  EXPECT_FALSE(a.HandleMessage(&record, &sysex, &tc));
}

TEST(TimeCodeTest, RecordArithmetic) {
  TimeCode one;
  one.seconds = 1;
  EXPECT_EQ(one.ToSamples(), 48000u);
  TimeCode hour;
  hour.hours = 1;
  EXPECT_EQ(hour.ToSamples(), 172800000u);

  TimeCode last;
  last.hours = 23;
  last.minutes = 59;
  last.seconds = 59;
  last.frames = 29;
  last.IncrementFrame();
  EXPECT_EQ(last.hours + last.minutes + last.seconds + last.frames, 0);

  TimeCode q;
  q.quarter = 7;
  q.frames = 28;
  q.AdvanceQuarterFrame();
  EXPECT_EQ(q.quarter, 0);
  EXPECT_EQ(q.frames, 0);
  EXPECT_EQ(q.seconds, 1);
}

TEST(TimeCodeTest, MakesQuarterFrameBytesForEachIndex) {
  TimeCode tc;
  tc.hours = 0x11;  // bit 4 set
  tc.minutes = 0x22;
  tc.seconds = 0x33;
  tc.frames = 0x14;
  const uint8_t expected[8] = {0x04, 0x11, 0x23, 0x33, 0x42, 0x52, 0x61, 0x77};
  for (uint8_t i = 0; i < 8; ++i) {
    tc.quarter = i;
    uint8_t out[2];
    tc.MakeQuarterFrame(out);
    EXPECT_EQ(out[0], 0xF1);
    EXPECT_EQ(out[1], expected[i]) << int(i);
  }
}

}  // namespace
