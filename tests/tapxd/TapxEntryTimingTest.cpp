// TapxEntryTimingTest.cpp — play lengths with loops and file offsets, loop counts, entry spans.
#include "tapxd/TapxEntryTiming.h"

#include "controlpoints/ControlPointValue.h"
#include "tapxd/TapxTimeAxis.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

struct EntryFields {
  int64_t playLength, fileOffset, loopStart, loopEnd;
};

ReelixDeckEntry TimedEntry(const EntryFields& f, int64_t playAt = 0) {
  ReelixDeckEntry e;
  e.SetPlayAt(playAt);
  e.SetPlayLength(f.playLength);
  e.SetFileOffset(f.fileOffset);
  e.SetLoopStart(f.loopStart);
  e.SetLoopEnd(f.loopEnd);
  return e;
}

TEST(TapxEntryTimingTest, PlayLengthCountsLoopsOffsetsAndEndlessCases) {
  struct Case {
    const char* what;
    EntryFields entry;
    int64_t fileDuration, loops, length;
  };
  const Case cases[] = {
      {"loop region plays three times", {96000, 0, 48000, -1}, -1, 3, 192000},
      {"loop count 0 skips the region", {96000, 0, 48000, -1}, -1, 0, 48000},
      {"infinite loop never ends", {96000, 0, 48000, -1}, -1, kInfiniteLoopCount, kNoTime},
      {"infinite loop over an empty region ends", {96000, 0, 96000, -1}, -1, kInfiniteLoopCount, 96000},
      {"no length anywhere", {-1, 0, 0, -1}, -1, 1, -1},
      {"endless file", {-1, 0, 0, -1}, kNoTime, 1, kNoTime},
      {"file length, offset before the loop", {-1, 12000, 48000, -1}, 96000, 1, 84000},
      {"file length, offset inside a bounded loop", {-1, 60000, 48000, 72000}, 96000, 2, 60000},
      {"file length, offset past a bounded loop", {-1, 80000, 48000, 72000}, 96000, 2, 40000},
      {"file length, offset past the end", {-1, 200000, 48000, 72000}, 96000, 1, 0},
      {"loop bounds clamped to the length", {48000, 0, -500, 500000}, -1, 2, 96000},
      {"entry length wins over the file's", {1000, 0, 0, -1}, 96000, 1, 1000},
      {"a huge loop count saturates", {96000, 0, 0, -1}, -1, INT64_MAX - 1, kNoTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeEntryPlayLength(TimedEntry(c.entry), c.fileDuration, c.loops), c.length) << c.what;
  }
}

TEST(TapxEntryTimingTest, LoopCountPrefersTheUnitsValue) {
  struct Case {
    const char* what;
    ControlPointValue value;
    bool present;
    int64_t entryLoops, count;
  };
  const Case cases[] = {
      {"unit's int64", ControlPointValue(int64_t(5)), true, 2, 5},
      {"unit says none", ControlPointValue(kNoTime), true, 2, 2},
      {"unit's value of another type", ControlPointValue(int32_t(5)), true, 2, 2},
      {"no value", ControlPointValue(), false, 0, 0},
      {"entry loops forever", ControlPointValue(), false, -1, kInfiniteLoopCount},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryLoopCount(c.present ? &c.value : nullptr, c.entryLoops), c.count) << c.what;
  }
}

TEST(TapxEntryTimingTest, TimelineSpansTheEntryAndItsLoopRegion) {
  struct Case {
    const char* what;
    EntryFields entry;
    int64_t playLength, loops;
    EntryTimeline expected;
  };
  const Case cases[] = {
      {"open loop end runs to the end", {96000, 0, 48000, -1}, 192000, 3, {1500, 193500, 3, 49500, 193500}},
      {"bounded loop repeats its region", {-1, 0, 48000, 72000}, 144000, 2, {1500, 145500, 2, 49500, 97500}},
      {"no length ends where it starts", {-1, 0, 48000, -1}, -1, 1, {1500, 1500, 1, 1500, 1500}},
      {"endless", {-1, 0, 48000, 72000}, kNoTime, kInfiniteLoopCount,
       {1500, kNoTime, kInfiniteLoopCount, 49500, kNoTime}},
      {"loop region past the end is clamped", {1000, 0, 48000, 72000}, 1000, 2, {1500, 2500, 2, 2500, 2500}},
  };
  for (const Case& c : cases) {
    const EntryTimeline t = ComputeEntryTimeline(500, TimedEntry(c.entry, 1000), c.playLength, c.loops);
    EXPECT_EQ(t.start, c.expected.start) << c.what;
    EXPECT_EQ(t.end, c.expected.end) << c.what;
    EXPECT_EQ(t.loopCount, c.expected.loopCount) << c.what;
    EXPECT_EQ(t.loopStart, c.expected.loopStart) << c.what;
    EXPECT_EQ(t.loopEnd, c.expected.loopEnd) << c.what;
  }
}

TEST(TapxEntryTimingTest, CollisionNeedsSoundingOverlapOnACommonChannel) {
  struct Case {
    const char* what;
    int64_t playAtB, lengthA, lengthB;
    uint8_t kindB;
    bool collide;
  };
  const Case cases[] = {
      {"overlapping", 1000, 48000, 48000, 0, true},
      {"an endless entry reaches every later one", kMaxTimelineTime, kNoTime, 10, 0, true},
      {"touching ends", 48000, 48000, 48000, 0, false},
      {"no length", 1000, -1, 48000, 0, false},
      {"a recording entry", 1000, 48000, 48000, 1, false},
      {"far times do not wrap", INT64_MAX - 5, INT64_MAX - 1, 3, 0, true},
  };
  for (const Case& c : cases) {
    ReelixDeckEntry a = TimedEntry({c.lengthA, 0, 0, -1}, 0);
    ReelixDeckEntry b = TimedEntry({c.lengthB, 0, 0, -1}, c.playAtB);
    b.SetKind(c.kindB);
    (void)a.GetChannels().AppendItem(int16_t(3));
    (void)b.GetChannels().AppendItem(int16_t(3));
    EXPECT_EQ(EntriesCollide(a, c.lengthA, b, c.lengthB), c.collide) << c.what;
  }
  ReelixDeckEntry a = TimedEntry({48000, 0, 0, -1});
  EXPECT_FALSE(EntriesCollide(a, 48000, a, 48000)) << "an entry never collides with itself";
}

}  // namespace
}  // namespace msgkit
