// GainEnvelopeCursor.cpp — loop segments of an envelope, point search across passes, seek and step.
#include "db/GainEnvelopeCursor.h"

#include "db/ReelixDeckEntry.h"
#include "db/ReelixDeckInternal.h"
#include "db/ReelixGainEnvelope.h"
#include "msgkit/util/Log.h"

namespace msgkit {

namespace {

using reelixinternal::ClampedAdd;
using reelixinternal::ClampedMul;
using reelixinternal::ClampedSub;
using reelixinternal::kNone;

// Whether a point at `offset` of `segment` in pass `pass` lies on the timeline, and
// its time there. Besides the offset lying inside the segment, a loop or tail point
// needs a non-negative offset and a loop point a pass that is played (none when the
// loop runs zero times), and a point whose segment never starts is never reached:
// otherwise a search could return a point that lies outside its segment's time span,
// out of order with its neighbours, or at "none".
bool PointCounts(const GainEnvelopeCursor& cursor, uint32_t segment, int64_t pass, int64_t offset,
                 int64_t* time) {
  if (offset >= cursor.segmentLengths[segment]) return false;
  if (segment > 0 && offset < 0) return false;
  if (segment == 1 && (pass < 0 || (cursor.passes >= 0 && pass >= cursor.passes))) return false;
  const int64_t t = cursor.TimeFromSegment(offset, segment, pass);
  if (t == kNone) return false;
  *time = t;
  return true;
}

float Slope(const GainEnvelopeCursor& cursor, bool found) {
  if (!found || cursor.nextTime == kNone || cursor.time == kNone || cursor.nextTime <= cursor.time) {
    return 0.0f;
  }
  const float rise = GainToTaperPosition(cursor.nextGain) - GainToTaperPosition(cursor.gain);
  // In floating point: points at the ends of the timeline are further apart than int64.
  return rise / float(double(cursor.nextTime) - double(cursor.time));
}

}  // namespace

void GainEnvelopeCursor::Init(const ReelixGainEnvelope& envelope, int64_t startTime,
                              const ReelixDeckEntry& entry, int64_t materialLength) {
  slope = 0.0f;
  nextTime = kNone;
  type = envelope.GetType();
  gain = nextGain = envelope.GetInitialGain();
  time = 0;
  loopStart = entry.GetLoopStart();
  passes = entry.GetLoops();
  int64_t loopEnd = entry.GetLoopEnd();
  if (loopEnd < 0) loopEnd = entry.GetPlayLength();
  if (loopEnd < 0) loopEnd = materialLength;
  if (loopEnd < 0) loopEnd = entry.GetLengthHint();
  if (loopEnd == kNone) {
    loopLength = kNone;
  } else {
    const int64_t difference = ClampedSub(loopStart, loopEnd);
    loopLength = difference == INT64_MIN ? kNone : (difference < 0 ? -difference : difference);
  }
  InitSegmentLocations();
  envelope.Seek(*this, startTime);
}

void GainEnvelopeCursor::InitSegmentLocations() {
  if (type == kGainEnvelopeSimple) {
    segmentStarts[0] = 0;
    segmentLengths[0] = kNone;
    segmentStarts[1] = segmentStarts[2] = kNone;
    segmentLengths[1] = segmentLengths[2] = 0;
    return;
  }
  if (type != kGainEnvelopeLoopAware) {
    (void)WriteLogLine(kLogError, "InitSegmentLocations:  bad envelope type %u\n", unsigned(type));
    for (uint32_t s = 0; s < 3; ++s) segmentStarts[s] = segmentLengths[s] = 0;
    return;
  }
  segmentStarts[0] = 0;
  segmentLengths[0] = loopStart;
  segmentStarts[1] = loopStart;
  segmentLengths[1] = loopLength;
  segmentLengths[2] = kNone;
  if (loopLength == kNone) {
    segmentStarts[2] = kNone;
  } else if (passes >= 0) {
    // A loop too long to count in samples never ends either.
    const int64_t loopTotal = ClampedMul(passes, loopLength);
    segmentStarts[2] = loopTotal == kNone ? kNone : ClampedAdd(loopStart, loopTotal);
  } else {
    segmentStarts[2] = loopLength > 0 ? kNone : loopStart;  // an endless loop never ends
  }
}

GainSegmentLocation GainEnvelopeCursor::SegmentFromTime(int64_t t) const {
  GainSegmentLocation location;
  if (t < segmentLengths[0]) {
    location.segment = 0;
    location.pass = -1;
    location.offset = t;
    return location;
  }
  if (t >= segmentStarts[2]) {
    location.segment = 2;
    location.pass = passes;
    location.offset = ClampedSub(t, segmentStarts[2]);
    return location;
  }
  location.segment = 1;
  const int64_t intoLoop = ClampedSub(t, segmentStarts[1]);
  if (loopLength <= 0 || loopLength == kNone) {
    location.pass = 0;
    location.offset = intoLoop;
  } else {
    location.pass = intoLoop / loopLength;
    location.offset = intoLoop - location.pass * loopLength;
  }
  return location;
}

int64_t GainEnvelopeCursor::TimeFromSegment(int64_t offset, uint32_t segment, int64_t pass) const {
  if (segment > 2 || segmentStarts[segment] == kNone) return kNone;
  if (segment != 1) return ClampedAdd(segmentStarts[segment], offset);
  if (loopLength == kNone) return pass > 0 ? kNone : ClampedAdd(segmentStarts[1], offset);
  return ClampedAdd(ClampedAdd(segmentStarts[1], ClampedMul(pass, loopLength)), offset);
}

int32_t ReelixGainEnvelope::FindNextPoint(GainEnvelopeCursor& cursor, bool afterCurrent) const {
  const GainSegmentLocation here = cursor.SegmentFromTime(cursor.time);
  uint32_t segment = here.segment;
  int64_t pass = here.pass;
  int64_t time = 0;

  const GainPointTable& table = tables_[segment];
  auto it = afterCurrent ? table.MakeIteratorAt(here.offset, kHashtableIteratorNoRegister)
                         : table.MakeIterator(kHashtableIteratorNoRegister);
  if (afterCurrent) {
    if (!it.HasMoreEntries()) {  // no point lies exactly at the cursor
      cursor.nextTime = kNone;
      return -1;
    }
    (void)it.NextKey();
    (void)it.NextValue();
  }
  const int64_t* offset;
  float* gain;
  if (it.GetNextKeyAndValue(offset, gain) == 0 && PointCounts(cursor, segment, pass, *offset, &time)) {
    cursor.nextTime = time;
    cursor.nextGain = *gain;
    return 0;
  }

  // Nothing more in this segment and pass: the next pass of the loop body while one is
  // played, else the next segment.
  if (segment == 1 && (cursor.passes < 0 || pass + 1 < cursor.passes)) {
    ++pass;
  } else {
    ++segment;
    pass = 0;
  }
  for (uint32_t s = segment; s <= 2; ++s) {
    const int64_t* first = tables_[s].GetFirstKey();
    if (first == nullptr || !PointCounts(cursor, s, s == segment ? pass : 0, *first, &time)) continue;
    cursor.nextTime = time;
    cursor.nextGain = *tables_[s].GetFirstValue();
    return 0;
  }
  cursor.nextTime = kNone;
  return -1;
}

int32_t ReelixGainEnvelope::FindPreviousPoint(GainEnvelopeCursor& cursor, bool beforeCurrent) const {
  const int64_t reference = cursor.time;
  const GainSegmentLocation here = cursor.SegmentFromTime(reference);
  int32_t segment = int32_t(here.segment);
  int64_t pass = here.pass;
  int64_t time = 0;

  const GainPointTable& table = tables_[segment];
  auto it = beforeCurrent
                ? table.MakeIteratorAt(here.offset, kHashtableIteratorNoRegister | kHashtableIteratorBackwards)
                : table.MakeIterator(kHashtableIteratorNoRegister | kHashtableIteratorBackwards);
  if (beforeCurrent) {
    if (!it.HasMoreEntries()) {  // no point lies exactly at the cursor
      cursor.time = 0;
      return 0;
    }
    (void)it.NextKey();
    (void)it.NextValue();
  }
  const int64_t* offset;
  float* gain;
  while (it.GetNextKeyAndValue(offset, gain) == 0) {
    if (PointCounts(cursor, uint32_t(segment), pass, *offset, &time) && time < reference) {
      cursor.time = time;
      cursor.gain = *gain;
      return 0;
    }
  }

  // Back to the previous pass of the loop body, or the segment before.
  if (segment == 1 && pass - 1 >= 0) {
    --pass;
  } else if (segment == 2 && cursor.passes != 0) {
    segment = 1;
    pass = ClampedSub(cursor.passes, 1);  // an endless loop (negative passes) may hold -2^63
  } else {
    --segment;
    pass = -1;
  }
  for (int32_t s = segment; s >= 0; --s) {
    const int64_t sPass = s == segment ? pass : -1;
    const GainPointTable& candidates = tables_[s];
    const int64_t* first = candidates.GetFirstKey();
    if (first == nullptr || !PointCounts(cursor, uint32_t(s), sPass, *first, &time) || time >= reference) {
      continue;
    }
    auto back = candidates.MakeIterator(kHashtableIteratorNoRegister | kHashtableIteratorBackwards);
    while (back.GetNextKeyAndValue(offset, gain) == 0) {
      if (PointCounts(cursor, uint32_t(s), sPass, *offset, &time) && time < reference) {
        cursor.time = time;
        cursor.gain = *gain;
        return 0;
      }
    }
  }
  cursor.time = 0;
  cursor.gain = GetInitialGain();
  return -1;
}

void ReelixGainEnvelope::Seek(GainEnvelopeCursor& cursor, int64_t time) const {
  cursor.time = time;
  const bool foundPrevious = FindPreviousPoint(cursor, false) == 0;
  const bool foundNext = FindNextPoint(cursor, foundPrevious) == 0;
  cursor.slope = Slope(cursor, foundNext);
  float r = 0.0f;
  if (cursor.nextTime != reelixinternal::kNone && time > cursor.time && cursor.nextTime > cursor.time) {
    r = float((double(time) - double(cursor.time)) / (double(cursor.nextTime) - double(cursor.time)));
  }
  cursor.gain = TaperPositionToGain(GainToTaperPosition(cursor.nextGain) * r +
                                    GainToTaperPosition(cursor.gain) * (1.0f - r));
}

void ReelixGainEnvelope::StepForward(GainEnvelopeCursor& cursor) const {
  if (cursor.time == reelixinternal::kNone) return;
  cursor.time = cursor.nextTime;
  cursor.gain = cursor.nextGain;
  if (cursor.time == reelixinternal::kNone) {  // stepped past the last point
    cursor.slope = 0.0f;
    return;
  }
  cursor.slope = Slope(cursor, FindNextPoint(cursor, true) == 0);
}

void ReelixGainEnvelope::StepBackward(GainEnvelopeCursor& cursor) const {
  if (cursor.time <= 0) return;
  cursor.nextTime = cursor.time;
  cursor.nextGain = cursor.gain;
  cursor.slope = Slope(cursor, FindPreviousPoint(cursor, true) == 0);
}

int32_t ReelixGainEnvelope::ToAbsoluteTable(GainPointTable& out, const ReelixDeckEntry& entry,
                                            int64_t materialLength) const {
  GainEnvelopeCursor cursor;
  cursor.Init(*this, 0, entry, materialLength);
  out.Clear();
  for (uint32_t s = 0; s < 3; ++s) {
    auto it = tables_[s].MakeIterator(kHashtableIteratorNoRegister);
    const int64_t* offset;
    float* gain;
    while (it.GetNextKeyAndValue(offset, gain) == 0) {
      const int64_t start = cursor.segmentStarts[s];
      const int64_t time = start == reelixinternal::kNone ? reelixinternal::kNone : ClampedAdd(start, *offset);
      if (out.PutValue(time, *gain) != 0) return -1;
    }
  }
  return 0;
}

int32_t ReelixGainEnvelope::FromAbsoluteTable(const GainPointTable& in, const ReelixDeckEntry& entry,
                                              int64_t materialLength) {
  GainEnvelopeCursor cursor;
  cursor.Init(*this, 0, entry, materialLength);
  ClearPoints();
  // Later passes fold onto the loop body in any order: sort once at the end.
  SetTablesOrdered(false);
  int32_t result = 0;
  auto it = in.MakeIterator(kHashtableIteratorNoRegister);
  const int64_t* time;
  float* gain;
  while (it.GetNextKeyAndValue(time, gain) == 0) {
    const GainSegmentLocation location = cursor.SegmentFromTime(*time);
    if (PutPoint(location.segment, location.offset, *gain) != 0) {
      result = -1;
      break;
    }
  }
  SetTablesOrdered(true);
  return result;
}

}  // namespace msgkit
