// GainEnvelopeCursorTest.cpp — envelope evaluation: loop segments, point search across passes, seek, steps, absolute tables.
#include "db/GainEnvelopeCursor.h"

#include "db/ReelixDeckEntry.h"
#include "db/ReelixGainEnvelope.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace msgkit {
namespace {

constexpr int64_t kNoTime = INT64_MAX;

// An entry whose loop body starts at 1000 and lasts 1000 samples, played `passes` times.
ReelixDeckEntry LoopEntry(int64_t passes, int64_t loopStart = 1000, int64_t loopEnd = 2000) {
  ReelixDeckEntry entry;
  entry.SetLoopStart(loopStart);
  entry.SetLoopEnd(loopEnd);
  entry.SetLoops(passes);
  return entry;
}

// Loop-aware: nothing before the loop but a point at 1000 (table 0 ends at L, so it
// is the loop's first point in table 1), body points at 0 and 500, a tail point.
class LoopEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(envelope_.PutPoint(1, 0, -10.0f), 0);
    ASSERT_EQ(envelope_.PutPoint(1, 500, -20.0f), 0);
    ASSERT_EQ(envelope_.PutPoint(2, 0, -30.0f), 0);
  }
  GainEnvelopeCursor CursorAt(const ReelixDeckEntry& entry, int64_t time) const {
    GainEnvelopeCursor cursor;
    cursor.Init(envelope_, time, entry, 100000);
    return cursor;
  }
  ReelixGainEnvelope envelope_;
};

TEST(GainEnvelopeCursorTest, LaysOutLoopSegments) {
  const ReelixDeckEntry entry = LoopEntry(3, 1000, 1500);
  ReelixGainEnvelope envelope;
  GainEnvelopeCursor cursor;
  cursor.Init(envelope, 0, entry, -1);
  EXPECT_EQ(cursor.loopLength, 500);
  EXPECT_EQ(cursor.segmentStarts[1], 1000);
  EXPECT_EQ(cursor.segmentStarts[2], 2500);
  EXPECT_EQ(cursor.segmentLengths[0], 1000);
  const GainSegmentLocation at = cursor.SegmentFromTime(1700);
  EXPECT_EQ(at.segment, 1u);
  EXPECT_EQ(at.pass, 1);
  EXPECT_EQ(at.offset, 200);
  EXPECT_EQ(cursor.TimeFromSegment(200, 1, 1), 1700);
  const GainSegmentLocation tail = cursor.SegmentFromTime(2600);
  EXPECT_EQ(tail.segment, 2u);
  EXPECT_EQ(tail.offset, 100);
  EXPECT_EQ(cursor.TimeFromSegment(5, 3, 0), kNoTime);
}

TEST(GainEnvelopeCursorTest, LoopEndFallsBackToPlayLengthMaterialThenHint) {
  struct Row {
    const char* name;
    int64_t loopEnd, playLength, material, hint;
    int64_t loopLength;
  };
  const Row rows[] = {
      {"LoopEnd", 3000, 5000, 7000, 9000, 2000},
      {"PlayLength", -1, 5000, 7000, 9000, 4000},
      {"Material", -1, -1, 7000, 9000, 6000},
      {"LengthHint", -1, -1, -1, 9000, 8000},
      {"EndBeforeStart", 400, -1, -1, -1, 600},
      {"MaterialWithoutEnd", -1, -1, kNoTime, -1, kNoTime},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixDeckEntry entry = LoopEntry(2, 1000, row.loopEnd);
    entry.SetPlayLength(row.playLength);
    entry.SetLengthHint(row.hint);
    GainEnvelopeCursor cursor;
    cursor.Init(ReelixGainEnvelope(), 0, entry, row.material);
    EXPECT_EQ(cursor.loopLength, row.loopLength);
  }
}

TEST(GainEnvelopeCursorTest, EndlessLoopNeverReachesTail) {
  ReelixGainEnvelope envelope;
  GainEnvelopeCursor cursor;
  cursor.Init(envelope, 0, LoopEntry(-1), -1);
  EXPECT_EQ(cursor.segmentStarts[2], kNoTime);
  const GainSegmentLocation far = cursor.SegmentFromTime(1000 + 5 * 1000 + 7);
  EXPECT_EQ(far.segment, 1u);
  EXPECT_EQ(far.pass, 5);
  // A loop without body ends where it starts, however often it is played.
  cursor.Init(envelope, 0, LoopEntry(-1, 1000, 1000), -1);
  EXPECT_EQ(cursor.segmentStarts[2], 1000);
}

TEST(GainEnvelopeCursorTest, SimpleEnvelopeHasOneSegment) {
  ReelixGainEnvelope envelope;
  envelope.SetType(kGainEnvelopeSimple);
  ASSERT_EQ(envelope.PutPoint(0, 5000, -6.0f), 0);
  ASSERT_EQ(envelope.PutPoint(1, 10, -40.0f), 0);  // ignored: a simple envelope has no loop body
  GainEnvelopeCursor cursor;
  cursor.Init(envelope, 6000, LoopEntry(3), -1);
  EXPECT_EQ(cursor.time, 5000);
  EXPECT_FLOAT_EQ(cursor.gain, -6.0f);
  EXPECT_EQ(cursor.nextTime, kNoTime);
}

TEST(GainEnvelopeCursorTest, SeekMovesAlongTaperNotDecibels) {
  // First point -20 dB at 1000: the level starts from 0 dB at time 0 and halfway there
  // sits at the taper midpoint (position 580), -7.5 dB rather than -10 dB.
  ReelixGainEnvelope envelope;
  envelope.SetType(kGainEnvelopeSimple);
  ASSERT_EQ(envelope.PutPoint(0, 1000, -20.0f), 0);
  GainEnvelopeCursor cursor;
  cursor.Init(envelope, 0, ReelixDeckEntry(), -1);
  EXPECT_EQ(cursor.time, 0);
  EXPECT_NEAR(cursor.gain, 0.0f, 1e-4);
  envelope.Seek(cursor, 500);
  EXPECT_NEAR(cursor.gain, -7.5f, 1e-4);
  EXPECT_EQ(cursor.time, 0);
  EXPECT_EQ(cursor.nextTime, 1000);
  EXPECT_NEAR(cursor.slope, (400.0f - 760.0f) / 1000.0f, 1e-6);
  envelope.Seek(cursor, 1000);
  EXPECT_NEAR(cursor.gain, -20.0f, 1e-4);
  envelope.Seek(cursor, 50000);  // after the last point the level stays
  EXPECT_NEAR(cursor.gain, -20.0f, 1e-4);
  EXPECT_EQ(cursor.time, 1000);
}

TEST_F(LoopEnvelopeTest, SeekEvaluatesEveryLoopPass) {
  // Taper positions: 0 dB 760, -10 dB 520, -20 dB 400, -30 dB 280; halfway between two
  // points lies the mean position.
  struct Row {
    int64_t time;
    float gain;
    int64_t pointTime;
  };
  const Row rows[] = {
      {500, -5.0f, 0},        // from 0 dB at time 0 to the body's first point
      {1000, -10.0f, 0},      // on the body's first point: the point before it is time 0
      {1750, -15.0f, 1500},   // -20 dB at 1500 back up to -10 dB at 2000 (pass 1)
      {2250, -15.0f, 2000},   // pass 1
      {3250, -15.0f, 3000},   // pass 2, the last
      {3750, -25.0f, 3500},   // last body point down to the tail at 4000
      {4000, -30.0f, 3500},
      {90000, -30.0f, 4000},
  };
  const ReelixDeckEntry entry = LoopEntry(3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    const GainEnvelopeCursor cursor = CursorAt(entry, row.time);
    EXPECT_NEAR(cursor.gain, row.gain, 1e-3);
    EXPECT_EQ(cursor.time, row.pointTime);
  }
}

TEST_F(LoopEnvelopeTest, StepsForwardThroughEveryPassAndStopsAfterTail) {
  const ReelixDeckEntry entry = LoopEntry(3);
  GainEnvelopeCursor cursor = CursorAt(entry, 0);
  std::vector<int64_t> times;
  std::vector<float> gains;
  for (int32_t i = 0; i < 9; ++i) {
    envelope_.StepForward(cursor);
    times.push_back(cursor.time);
    gains.push_back(cursor.gain);
  }
  const std::vector<int64_t> expectedTimes = {1000, 1500, 2000, 2500, 3000, 3500, 4000, kNoTime, kNoTime};
  const std::vector<float> expectedGains = {-10, -20, -10, -20, -10, -20, -30, -30, -30};
  EXPECT_EQ(times, expectedTimes);
  EXPECT_EQ(gains, expectedGains);
}

TEST_F(LoopEnvelopeTest, StepsBackwardThroughEveryPassToTimeZero) {
  const ReelixDeckEntry entry = LoopEntry(3);
  GainEnvelopeCursor cursor = CursorAt(entry, 4000);
  ASSERT_EQ(cursor.time, 3500);  // a seek lands on the point before the time
  std::vector<int64_t> times;
  for (int32_t i = 0; i < 8; ++i) {
    envelope_.StepBackward(cursor);
    times.push_back(cursor.time);
  }
  const std::vector<int64_t> expected = {3000, 2500, 2000, 1500, 1000, 0, 0, 0};
  EXPECT_EQ(times, expected);
  EXPECT_EQ(cursor.gain, 0.0f);  // the initial gain, with no point at time 0
  EXPECT_EQ(cursor.nextTime, 1000);
}

TEST_F(LoopEnvelopeTest, EndlessLoopCyclesThroughBodyPassAfterPass) {
  const ReelixDeckEntry entry = LoopEntry(-1);
  GainEnvelopeCursor cursor = CursorAt(entry, 0);
  std::vector<int64_t> times;
  for (int32_t i = 0; i < 8; ++i) {
    envelope_.StepForward(cursor);
    times.push_back(cursor.time);
  }
  const std::vector<int64_t> expected = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500};
  EXPECT_EQ(times, expected);
  // Deep into the loop, seeking still finds the pass's neighbours.
  const GainEnvelopeCursor far = CursorAt(entry, 1000 + 1000000 * int64_t(1000) + 250);
  EXPECT_EQ(far.time, 1000 + 1000000 * int64_t(1000));
  EXPECT_NEAR(far.gain, -15.0f, 1e-3);
  EXPECT_EQ(far.nextTime, 1000 + 1000000 * int64_t(1000) + 500);
}

TEST_F(LoopEnvelopeTest, LoopPlayedZeroTimesSkipsBodyPoints) {
  // With no pass the body's points never sound: after the head comes the tail.
  const ReelixDeckEntry entry = LoopEntry(0);
  GainEnvelopeCursor cursor = CursorAt(entry, 0);
  EXPECT_EQ(cursor.segmentStarts[2], 1000);
  envelope_.StepForward(cursor);
  EXPECT_EQ(cursor.time, 1000);
  EXPECT_FLOAT_EQ(cursor.gain, -30.0f);
  envelope_.StepForward(cursor);
  EXPECT_EQ(cursor.time, kNoTime);
  const GainEnvelopeCursor later = CursorAt(entry, 1500);
  EXPECT_EQ(later.time, 1000);
  EXPECT_NEAR(later.gain, -30.0f, 1e-3);
}

TEST_F(LoopEnvelopeTest, BodyPointsBeyondPassLengthAreSkipped) {
  ASSERT_EQ(envelope_.PutPoint(1, 1200, -90.0f), 0);  // past the 1000-sample body
  ASSERT_EQ(envelope_.PutPoint(0, 1500, -90.0f), 0);  // past the 1000-sample head
  const ReelixDeckEntry entry = LoopEntry(2);
  GainEnvelopeCursor cursor = CursorAt(entry, 0);
  std::vector<int64_t> times;
  for (int32_t i = 0; i < 6; ++i) {
    envelope_.StepForward(cursor);
    times.push_back(cursor.time);
  }
  const std::vector<int64_t> expected = {1000, 1500, 2000, 2500, 3000, kNoTime};
  EXPECT_EQ(times, expected);
}

TEST(GainEnvelopeCursorTest, ExtremeLoopValuesStayInRange) {
  // Values a project file may hold: sums and products must not wrap (UBSan watches).
  struct Row {
    const char* name;
    int64_t loopStart, loopEnd, passes;
  };
  const Row rows[] = {
      {"HugePasses", 1000, 2000, INT64_MAX / 2},
      {"HugeBody", 0, INT64_MAX - 1, 5},
      {"NegativeStart", INT64_MIN + 1, 10, 3},
      {"EndlessZeroBody", 7, 7, -5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixGainEnvelope envelope;
    ASSERT_EQ(envelope.PutPoint(0, 0, -3.0f), 0);
    ASSERT_EQ(envelope.PutPoint(1, 5, -6.0f), 0);
    ASSERT_EQ(envelope.PutPoint(2, 5, -9.0f), 0);
    GainEnvelopeCursor cursor;
    cursor.Init(envelope, INT64_MAX - 3, LoopEntry(row.passes, row.loopStart, row.loopEnd), -1);
    for (int32_t i = 0; i < 4; ++i) envelope.StepBackward(cursor);
    for (int32_t i = 0; i < 8; ++i) envelope.StepForward(cursor);
    EXPECT_EQ(cursor.time, kNoTime);
  }
}

TEST(GainEnvelopeCursorTest, FuzzFoundEnvelopesSeekAndStepWithoutOverflow) {
  // Inputs the fuzzer found, each an envelope's bytes and a loop geometry at the ends of
  // the int64 range; UBSan watches every difference of times and passes.
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    int64_t loopStart, loopEnd, passes;
  };
  const Row rows[] = {
      // The point before the seek lies near the earliest time and the next one far
      // later: their distance does not fit in 64 bits.
      {"PointsFarApart",
       {
          0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x80, 0x00, 0x00,
          0x00, 0xbf, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xa0, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xbf, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0xe7, 0x00, 0x00, 0xff, 0xff},
       211793427300352, -1736419131328036864, -281471085975577},
      // Stepping back from the tail into the last pass of a loop played -2^63 times.
      {"MostNegativePasses",
       {
          0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x40, 0xc0, 0xf4, 0x01, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xc1, 0x02, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x20, 0xc1, 0x02, 0x00, 0x00, 0x00, 0xc1, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
       -4539628424343248896, 1, INT64_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixGainEnvelope envelope;
    ASSERT_EQ(envelope.Unflatten(row.bytes.data(), uint32_t(row.bytes.size())), 0);
    GainEnvelopeCursor cursor;
    cursor.Init(envelope, 0, LoopEntry(row.passes, row.loopStart, row.loopEnd), 48000);
    EXPECT_TRUE(std::isfinite(cursor.slope));
    for (int32_t i = 0; i < 8; ++i) envelope.StepForward(cursor);
    for (int32_t i = 0; i < 8; ++i) envelope.StepBackward(cursor);
    EXPECT_TRUE(std::isfinite(cursor.slope));
  }
}

TEST(GainEnvelopeCursorTest, UnknownTypeLogsAndLeavesNoSegments) {
  msgkit_test::LogCapture log(kLogError);
  GainEnvelopeCursor cursor;
  cursor.type = 7;
  cursor.loopStart = 100;
  cursor.InitSegmentLocations();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("InitSegmentLocations:  bad envelope type 7"), std::string::npos);
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_EQ(cursor.segmentStarts[s], 0);
    EXPECT_EQ(cursor.segmentLengths[s], 0);
  }
}

TEST_F(LoopEnvelopeTest, AbsoluteTableWritesBodyOnceAndFoldsPassesBack) {
  ASSERT_EQ(envelope_.PutPoint(0, 200, -1.0f), 0);
  const ReelixDeckEntry entry = LoopEntry(3);
  GainPointTable absolute;
  ASSERT_EQ(envelope_.ToAbsoluteTable(absolute, entry, -1), 0);
  std::vector<std::pair<int64_t, float>> points;
  auto it = absolute.MakeIterator(kHashtableIteratorNoRegister);
  const int64_t* time;
  float* gain;
  while (it.GetNextKeyAndValue(time, gain) == 0) points.emplace_back(*time, *gain);
  const std::vector<std::pair<int64_t, float>> expected = {{200, -1.0f}, {1000, -10.0f}, {1500, -20.0f}, {4000, -30.0f}};
  EXPECT_EQ(points, expected);

  // A point drawn in a later pass lands in the body at its offset into the pass.
  ASSERT_EQ(absolute.PutValue(3250, -40.0f), 0);
  ReelixGainEnvelope folded;
  ASSERT_EQ(folded.PutPoint(2, 77, 1.0f), 0);  // replaced
  ASSERT_EQ(folded.FromAbsoluteTable(absolute, entry, -1), 0);
  ReelixGainEnvelope expectedEnvelope(envelope_);
  ASSERT_EQ(expectedEnvelope.PutPoint(1, 250, -40.0f), 0);
  EXPECT_TRUE(folded == expectedEnvelope) << folded.ToString(0).Cstr();

  // A simple envelope keeps its type and has no loop to fold onto.
  ReelixGainEnvelope simple;
  simple.SetType(kGainEnvelopeSimple);
  ASSERT_EQ(simple.FromAbsoluteTable(absolute, entry, -1), 0);
  EXPECT_EQ(simple.GetType(), kGainEnvelopeSimple);
  EXPECT_EQ(simple.GetTable(0).GetNumItems(), 5u);
  EXPECT_EQ(*simple.GetTable(0).GetLastKey(), 4000);
}

TEST(GainEnvelopeCursorTest, ListConvertsEveryTrackToAbsoluteTables) {
  ReelixGainEnvelopeList list;
  ASSERT_EQ(list.SetFromString("[-6@00:00:00.00010], -3", 0, kGainEnvelopeLoopAware), 0);
  ASSERT_EQ(list.AppendItem(ReelixGainEnvelopeRef()), 0);
  Queue<GainPointTable> tables;
  ASSERT_EQ(tables.EnsureCapacity(5, true), 0);
  const ReelixDeckEntry entry = LoopEntry(1);
  ASSERT_EQ(list.ToAbsoluteTables(tables, entry, -1), 0);
  ASSERT_EQ(tables.GetNumItems(), 3u);
  EXPECT_EQ(tables[0].GetNumItems(), 1u);
  EXPECT_TRUE(tables[2].IsEmpty());

  ReelixGainEnvelopeList back;
  ASSERT_EQ(back.FromAbsoluteTables(tables, entry, -1), 0);
  ASSERT_EQ(back.GetNumItems(), 3u);
  EXPECT_TRUE(*back[0] == *list[0]);
  EXPECT_TRUE(*back[1] == *list[1]);
  EXPECT_TRUE(back[2]->IsDefault());  // a new envelope for the null element
}

}  // namespace
}  // namespace msgkit
