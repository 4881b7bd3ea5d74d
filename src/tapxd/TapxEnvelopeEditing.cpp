// TapxEnvelopeEditing.cpp — gain-envelope edits of one deck entry: types, selected points, picking, insertion, conversion.
#include "tapxd/TapxEnvelopeEditing.h"

#include "db/GainEnvelopeCursor.h"
#include "db/ReelixGainEnvelopeList.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace msgkit {

namespace {

// Segment-relative times of the points seen in a selection, one set per segment.
struct SegmentTimes {
  // Keys are offsets within a segment, so a loop point met in several passes lands on one key. The
  // index is the same segment number that GetTable takes.
  Hashtable<int64_t, bool> times[3];
};

// The envelopes a lane names: all of them for -1, else the one it wraps onto.
template <typename Visit>
int32_t ForEachLane(const ReelixDeckEntry& entry, int32_t lane, Visit visit) {
  // Runs `visit` on each envelope the lane names and returns the largest result. Null envelopes
  // are passed over, and an entry without envelopes gives 0.
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  if (!list || list->GetNumItems() == 0) return 0;
  int32_t result = 0;
  const uint32_t first = lane < 0 ? 0 : uint32_t(lane);
  const uint32_t last = lane < 0 ? list->GetNumItems() : first + 1;
  for (uint32_t i = first; i < last; ++i) {
    const ReelixGainEnvelopeRef envelope = list->GetEnvelope(i);
    if (!envelope) continue;
    const int32_t r = visit(*envelope, i);
    // A negative result ends the walk at once. Callers use it for failure, and the pick and
    // insertion below also use it to say that an envelope has matched.
    if (r < 0) return -1;
    result = std::max(result, r);
  }
  return result;
}

// Rejects reversed ranges and ranges with an unset edge. The finite upper edge is also what ends
// the walk over an endlessly looping envelope.
bool SelectionUsable(int64_t low, int64_t high) { return low <= high && low != kNoTime && high != kNoTime; }

// The stored level at a cursor position, or the curve's start level for the implicit
// start at 0 (the cursor's own level there is the curve's at the placed time).
float StoredLevel(const ReelixGainEnvelope& envelope, const GainEnvelopeCursor& cursor, int64_t time) {
  const GainSegmentLocation location = cursor.SegmentFromTime(time);
  const float* level = envelope.GetTable(location.segment).GetValuePointer(location.offset);
  return level ? *level : envelope.GetInitialGain();
}

bool IsStored(const ReelixGainEnvelope& envelope, const GainEnvelopeCursor& cursor, int64_t time) {
  // A cursor can stand on the curve's implicit start, which has no entry in the tables. Code that
  // must act on real points asks here first.
  const GainSegmentLocation location = cursor.SegmentFromTime(time);
  return envelope.GetTable(location.segment).ContainsKey(location.offset);
}

// Collects the points from low to high into `seen`; -1 when a set cannot grow (logged).
int32_t CollectSelectedPoints(const ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context, int64_t low,
                              int64_t high, GainEnvelopeCursor& cursor, SegmentTimes& seen) {
  // Walks the curve in entry time and files each position under its segment and offset. Callers
  // edit only after the walk, so the cursor never steps through tables that are changing.
  cursor.Init(envelope, low, *context.entry, context.materialLength);
  for (; cursor.time != kNoTime && cursor.time <= high; envelope.StepForward(cursor)) {
    // The seek may place the cursor on the point before `low`, which is outside the selection.
    if (cursor.time < low) continue;
    const GainSegmentLocation location = cursor.SegmentFromTime(cursor.time);
    // The implicit start at 0 can enter the set too. It does no harm, because the callers look
    // each key up in the envelope's table and pass over those that are missing.
    if (seen.times[location.segment].PutValue(location.offset, true) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  }
  return 0;
}

// Takes absolute timeline positions, so callers add the entry's start to a cursor time first.
// ScreenXToTime likewise returns an absolute time, from which they subtract it.
int32_t TimeToScreenX(const EnvelopeScreen& screen, int64_t time) {
  return TimelineTimeToX(time, screen.visibleStart, screen.visibleEnd, screen.axisWidth);
}

int64_t ScreenXToTime(const EnvelopeScreen& screen, int32_t x) {
  return TimelineXToTime(x, screen.visibleStart, screen.visibleEnd, screen.axisWidth);
}

// Coordinates are widened before subtracting, as the difference of two int32 values may not fit in
// 32 bits. The result is compared with a squared radius, so no root is needed.
int64_t SquaredDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int64_t dx = int64_t(x0) - x1;
  const int64_t dy = int64_t(y0) - y1;
  return dx * dx + dy * dy;
}

// The drag bounds of the stored point at `time`: one sample inside each neighbour, and
// inside its own segment pass.
void SetDragBounds(const ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context, int64_t time,
                   EnvelopePointPick& pick) {
  // Seeking lands between the point before a time and the first one at or after it.
  GainEnvelopeCursor cursor;
  // Seeking one sample past the point makes nextTime the first point strictly after it. Seeking to
  // `time` itself would give the point back as its own neighbour.
  cursor.Init(envelope, time + 1, *context.entry, context.materialLength);
  if (cursor.nextTime != kNoTime) {
    pick.upperBound = cursor.nextTime - 1;
  } else {
    // Without a later point the last sample of the entry is the limit: a span from 1000 to 1500
    // allows entry times up to 499.
    pick.upperBound = context.end == kNoTime ? INT64_MAX : context.end - context.start - 1;
  }
  // The second seek, to the point's own time, leaves the cursor on the point before it.
  cursor.Init(envelope, time, *context.entry, context.materialLength);
  // The implicit start is no neighbour to keep clear of, so only a stored point raises the bound.
  const bool hasPrevious = time > 0 && cursor.time < time && IsStored(envelope, cursor, cursor.time);
  pick.lowerBound = hasPrevious ? cursor.time + 1 : 1;
  const GainSegmentLocation location = cursor.SegmentFromTime(time);
  const int64_t spanStart = cursor.TimeFromSegment(0, location.segment, location.pass);
  const int64_t length = cursor.segmentLengths[location.segment];
  // Keeps the drag inside the pass where the point was picked, so that it stays in the same
  // segment: a pass from 400 with length 100 limits it to 400..499. An endless or empty segment,
  // or an end past int64, leaves the upper bound as the neighbour set it.
  if (spanStart != kNoTime) {
    pick.lowerBound = std::max(pick.lowerBound, spanStart);
    int64_t spanLast = INT64_MAX;
    if (length != kNoTime && length > 0 && !__builtin_add_overflow(spanStart, length - 1, &spanLast)) {
      pick.upperBound = std::min(pick.upperBound, spanLast);
    }
  }
}

bool FindEnvelopePoint(const ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context,
                       const EnvelopeScreen& screen, int32_t mouseX, int32_t mouseY, EnvelopePointPick& pick) {
  const int64_t mouseTime = ScreenXToTime(screen, mouseX);
  if (mouseTime == kNoTime) return false;
  const int64_t rightTime = ScreenXToTime(screen, screen.areaRight);
  // Points past the entry's end or the right edge of the track area cannot be picked, so the scan
  // stops at the earlier of the two.
  const int64_t scanEndAbsolute = std::min(context.end, rightTime);
  const int64_t scanEnd = scanEndAbsolute == kNoTime ? kNoTime : scanEndAbsolute - context.start;

  GainEnvelopeCursor cursor;
  // The scan starts around the mouse's time, from the point before it where there is one, so that
  // a point just left of the mouse is tested too.
  cursor.Init(envelope, mouseTime - context.start, *context.entry, context.materialLength);
  bool found = false;
  int64_t bestDistance = 0;
  EnvelopePointPick best;
  for (; cursor.time != kNoTime && cursor.time < scanEnd; envelope.StepForward(cursor)) {
    if (!IsStored(envelope, cursor, cursor.time)) continue;  // the curve's implicit start at 0
    const float level = StoredLevel(envelope, cursor, cursor.time);
    const int32_t x = TimeToScreenX(screen, context.start + cursor.time);
    if (x < screen.bandLeft) continue;
    // Times only grow along the walk and x grows with them, so the first point right of the band
    // ends the scan.
    if (x > screen.bandLeft + screen.bandWidth - 1) break;
    const int32_t y = EnvelopeLevelToY(level, screen.bandTop, screen.bandHeight);
    const int64_t distance = SquaredDistance(x, y, mouseX, mouseY);
    // The radius is inclusive and a tie keeps the earlier point. With a squared radius of 4, a
    // point 2 pixels to the side matches, while one 2 across and 1 down (5) does not.
    if (distance > screen.radiusSquared || (found && distance >= bestDistance)) continue;
    found = true;
    bestDistance = distance;
    best.time = cursor.time;
    best.level = level;
    best.x = x;
    best.y = y;
  }
  if (!found) return false;
  // Bounds are worked out once, for the winner, since they take two more seeks.
  SetDragBounds(envelope, context, best.time, best);
  // `best` starts with lane -1, so the lane the caller filled in must be carried over before
  // `pick` is replaced.
  best.lane = pick.lane;
  pick = best;
  return true;
}

// Finds the drawn line's height at the mouse's x and, if the mouse is close enough to it, stores a
// point there. Nothing is stored on the paths that return before PutPoint.
int32_t InsertEnvelopePoint(ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context,
                            const EnvelopeScreen& screen, int32_t mouseX, int32_t mouseY) {
  const int64_t mouseTime = ScreenXToTime(screen, mouseX);
  if (mouseTime == kNoTime) return -1;
  const int64_t t = mouseTime - context.start;
  // The entry's end is exclusive: a span of 500 samples takes times 0 to 499.
  if (t < 0 || (context.end != kNoTime && t >= context.end - context.start)) return -1;

  GainEnvelopeCursor cursor;
  cursor.Init(envelope, t, *context.entry, context.materialLength);
  const GainSegmentLocation location = cursor.SegmentFromTime(t);
  int32_t x0 = mouseX;
  // After the last point there is no line to interpolate, so both ends sit at the mouse's x, at
  // the level the curve has there.
  int32_t y0 = EnvelopeLevelToY(cursor.gain, screen.bandTop, screen.bandHeight);
  int32_t x1 = x0;
  int32_t y1 = y0;
  if (cursor.nextTime != kNoTime) {
    x1 = TimeToScreenX(screen, context.start + cursor.nextTime);
    y1 = EnvelopeLevelToY(cursor.nextGain, screen.bandTop, screen.bandHeight);
    x0 = TimeToScreenX(screen, context.start + cursor.time);
    // The left end needs the level at the point itself. cursor.gain is the level at the mouse's
    // time, and using it would bend the line being tested.
    y0 = EnvelopeLevelToY(StoredLevel(envelope, cursor, cursor.time), screen.bandTop, screen.bandHeight);
  }
  int32_t y = y0;
  const int64_t w = int64_t(x1) - x0;
  // Interpolates in pixels: a line from (100, 40) to (200, 80) with the mouse at x 125 has f =
  // 0.25 and y = 50. A line without width keeps y0, which also avoids dividing by zero.
  if (w > 0 && x0 <= mouseX && mouseX <= x1) {
    const double f = double(int64_t(mouseX) - x0) / double(w);
    y = int32_t((1.0 - f) * y0 + f * y1);
  }
  const int64_t dy = int64_t(mouseY) - y;
  // Only the vertical distance counts, and the limit is exclusive: with a squared radius of 4, a
  // mouse 1 pixel off the line inserts and one 2 pixels off does not.
  if (dy * dy >= screen.radiusSquared) return -1;
  // The level is taken from the line and not from the mouse, so apart from pixel rounding the new
  // point leaves the curve's shape alone.
  const float level = EnvelopeYToLevel(y, screen.bandTop, screen.bandHeight);
  return envelope.PutPoint(location.segment, location.offset, level);
}

// The loop body of a loop-aware envelope and where its passes lie on the entry.
struct RememberedLoop {
  // Points are keyed by their offset from the start of the loop. Adding the start of a pass gives
  // the entry time at which that pass plays them.
  GainPointTable points;
  int64_t firstPassStart = 0;
  int64_t passLength = 0;
};

uint32_t CountPoints(const ReelixGainEnvelope& envelope) {
  return envelope.GetTable(0).GetNumItems() + envelope.GetTable(1).GetNumItems() + envelope.GetTable(2).GetNumItems();
}

// Adds the loop's later passes to a simple envelope, at most what the point limit leaves.
int32_t ReplicateLoopPasses(ReelixGainEnvelope& envelope, const RememberedLoop& loop, int64_t loopCount) {
  // The first pass is already in the envelope when this runs, so a count of n asks for n - 1 more.
  // The loop must hold at least one point, which the caller checks: `wanted` falls only as points
  // are written.
  const int64_t perPass = loop.points.GetNumItems();
  // One more than the limit stands for too many. It stays in place for infinite counts and for
  // finite ones too large to need an exact product.
  int64_t wanted = kMaxConvertedEnvelopePoints + 1;
  // Comparing by division keeps the product small: 3 points and 5 passes pass the test (4 <= 67)
  // and give 12, while 100 passes fail it and leave 201.
  if (loopCount >= 0 && (perPass == 0 || loopCount - 1 <= wanted / perPass)) wanted = (loopCount - 1) * perPass;
  const int64_t held = CountPoints(envelope);
  // The limit covers the whole envelope, so points outside the loop use up room as well.
  const int64_t room = kMaxConvertedEnvelopePoints - held;
  if (wanted > room) {
    if (held >= kMaxConvertedEnvelopePoints) {
      (void)WriteLogLine(kLogWarning,
                         "ConvertToSimpleEnvelope:  Not adding any replicated loop points, because the envelope is "
                         "already more than %lli points long!\n",
                         (long long)kMaxConvertedEnvelopePoints);
      return 0;
    }
    (void)WriteLogLine(kLogWarning,
                       "ConvertToSimpleEnvelope:  Replicating only the first %lli loop points, to avoid an overly "
                       "large envelope\n",
                       (long long)room);
    wanted = room;
  }
  for (int64_t pass = 1; wanted > 0; ++pass) {
    int64_t offset = 0;
    // Pass k starts at firstPassStart + k * passLength: with a first pass at 200 and a length of
    // 100, pass 2 starts at 400.
    if (__builtin_mul_overflow(pass, loop.passLength, &offset) ||
        __builtin_add_overflow(offset, loop.firstPassStart, &offset)) {
      return 0;  // later passes lie past the end of time
    }
    auto it = loop.points.MakeIterator(kHashtableIteratorNoRegister);
    const int64_t* time;
    float* level;
    // Checking `wanted` here as well lets the cut fall inside a pass, so the last pass written may
    // be incomplete.
    while (wanted > 0 && it.GetNextKeyAndValue(time, level) == 0) {
      int64_t at = 0;
      if (__builtin_add_overflow(offset, *time, &at)) return 0;
      // A simple envelope keeps its points in table 0 by entry time, so the replicated points go
      // there without further mapping.
      if (envelope.PutPoint(0, at, *level) != 0) return -1;
      --wanted;
    }
  }
  return 0;
}

// Converts one envelope on a copy, so a failure leaves the original as it was.
int32_t ConvertOneEnvelope(ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context, uint8_t targetType) {
  // Works in three steps: points go out to absolute times under the old type, the type changes,
  // and the points come back in under the new one. Returns 1 once the result has replaced the
  // envelope.
  if (envelope.GetType() == targetType) return 0;
  const ReelixDeckEntry& entry = *context.entry;
  // Negative, endless counts qualify too. With 0 or 1 passes there are no later passes to write
  // out.
  const bool loops = context.loopCount != 0 && context.loopCount != 1;
  RememberedLoop loop;
  bool replicate = false;
  // The loop body and its position have to be taken while the envelope is still loop-aware. Once
  // it is simple, table 1 no longer describes a loop.
  if (targetType == kGainEnvelopeSimple && loops && envelope.GetType() == kGainEnvelopeLoopAware) {
    GainEnvelopeCursor cursor;
    cursor.Init(envelope, 0, entry, context.materialLength);
    loop.points = envelope.GetTable(1);
    loop.firstPassStart = cursor.segmentStarts[1];
    loop.passLength = cursor.loopLength;
    // Passes can be laid out only if the loop has points, is reached at all, and has a finite
    // length above zero. A zero length would put every pass on the same times.
    replicate = loop.points.GetNumItems() > 0 && loop.firstPassStart != kNoTime && loop.passLength != kNoTime &&
                loop.passLength > 0;
  }
  ReelixGainEnvelope converted(envelope);
  // A loop played no times is never heard: its body is not written out.
  if (converted.GetType() == kGainEnvelopeLoopAware && context.loopCount == 0) converted.GetTable(1).Clear();
  GainPointTable scratch;
  if (converted.ToAbsoluteTable(scratch, entry, context.materialLength) != 0) return -1;
  // Points of a segment that is never reached are never heard: they are not carried over.
  (void)scratch.RemoveEntry(kNoTime);
  // The type must change between the two table calls, because each reads or writes the segments by
  // the type in force at that moment.
  converted.SetType(targetType);
  if (converted.FromAbsoluteTable(scratch, entry, context.materialLength) != 0) return -1;
  // Runs after the first pass is in place, since the replication counts the points already held
  // against the limit.
  if (replicate && ReplicateLoopPasses(converted, loop, context.loopCount) != 0) return -1;
  envelope = converted;
  return 1;
}

}  // namespace

int32_t GetEntryEnvelopeType(const ReelixDeckEntry& entry, int32_t lane) {
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  if (!list || list->GetNumItems() == 0) return kGainEnvelopeLoopAware;
  if (lane >= 0) {
    const ReelixGainEnvelopeRef envelope = list->GetEnvelope(uint32_t(lane));
    return envelope ? envelope->GetType() : kGainEnvelopeLoopAware;
  }
  // -1 means no type has been seen yet. A null envelope counts as loop-aware, so a null one next
  // to a simple one gives kMixedEnvelopeTypes.
  int32_t shared = -1;
  for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
    const ReelixGainEnvelopeRef envelope = list->GetEnvelope(i);
    const int32_t type = envelope ? envelope->GetType() : kGainEnvelopeLoopAware;
    if (shared >= 0 && type != shared) return kMixedEnvelopeTypes;
    shared = type;
  }
  return shared;
}

void GetSelectionInEntryTime(int64_t selectionStart, int64_t selectionEnd, int64_t entryStart, int64_t& low,
                             int64_t& high) {
  const auto relative = [entryStart](int64_t t) { return t == kNoTime ? kNoTime : t - entryStart; };
  // The edges are ordered before the entry's start is taken off: a selection from 1500 back to
  // 1200 on an entry at 1000 gives 200 to 500. `low` is negative when the selection begins before
  // the entry.
  low = relative(std::min(selectionStart, selectionEnd));
  high = relative(std::max(selectionStart, selectionEnd));
}

bool HasEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high, int32_t lane) {
  if (!SelectionUsable(low, high)) return false;
  return ForEachLane(*context.entry, lane, [&](ReelixGainEnvelope& envelope, uint32_t) {
           GainEnvelopeCursor cursor;
           cursor.Init(envelope, low, *context.entry, context.materialLength);
           while (cursor.time != kNoTime && cursor.time < low) envelope.StepForward(cursor);
           // When the curve has no position left the cursor's time is kNoTime, so this test relies
           // on kNoTime comparing later than any usable `high`.
           return cursor.time <= high ? 1 : 0;
         }) > 0;
}

int32_t ClearEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high, int32_t lane) {
  if (!SelectionUsable(low, high)) return 0;
  return ForEachLane(*context.entry, lane, [&](ReelixGainEnvelope& envelope, uint32_t) {
    GainEnvelopeCursor cursor;
    SegmentTimes seen;
    // Gathering is finished before the first removal, so running out of memory here leaves this
    // envelope as it was.
    if (CollectSelectedPoints(envelope, context, low, high, cursor, seen) != 0) return -1;
    int32_t removed = 0;
    for (uint32_t s = 0; s < 3; ++s) {
      auto it = seen.times[s].MakeIterator(kHashtableIteratorNoRegister);
      const int64_t* time;
      bool* unused;
      while (it.GetNextKeyAndValue(time, unused) == 0) {
        // Only a key that was really in the table counts as removed, so a selection that covers
        // nothing but the implicit start reports 0.
        if (envelope.GetTable(s).RemoveEntry(*time) == 0) removed = 1;
      }
    }
    return removed;
  });
}

int32_t AdjustEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high, int32_t lane,
                                        float deltaDb) {
  if (!SelectionUsable(low, high) || deltaDb == 0.0f) return 0;
  return ForEachLane(*context.entry, lane, [&](ReelixGainEnvelope& envelope, uint32_t) {
    GainEnvelopeCursor cursor;
    SegmentTimes seen;
    // Gathering first also makes the shift apply once per stored point: a loop point selected in
    // three passes moves by -3 dB, not by -9.
    if (CollectSelectedPoints(envelope, context, low, high, cursor, seen) != 0) return -1;
    int32_t changed = 0;
    for (uint32_t s = 0; s < 3; ++s) {
      auto it = seen.times[s].MakeIterator(kHashtableIteratorNoRegister);
      const int64_t* time;
      bool* unused;
      while (it.GetNextKeyAndValue(time, unused) == 0) {
        float* level = envelope.GetTable(s).GetValuePointer(*time);
        // The implicit start has no stored level to shift.
        if (level == nullptr) continue;
        *level = std::clamp(*level + deltaDb, kGainFloorDb, kGainCeilingDb);
        changed = 1;
      }
    }
    return changed;
  });
}

bool FindEnvelopePointInList(const EnvelopeEntryContext& context, const EnvelopeScreen& screen, int32_t mouseX,
                             int32_t mouseY, int32_t lane, EnvelopePointPick& pick) {
  const int32_t found = ForEachLane(*context.entry, lane, [&](ReelixGainEnvelope& envelope, uint32_t index) {
    EnvelopePointPick candidate;
    // The index is the lane as it was asked for, not wrapped to the size of the list.
    candidate.lane = int32_t(index);
    if (!FindEnvelopePoint(envelope, context, screen, mouseX, mouseY, candidate)) return 0;
    pick = candidate;
    return -1;  // stops at the first envelope with a match
  });
  return found < 0;
}

int32_t InsertEnvelopePointInList(const EnvelopeEntryContext& context, const EnvelopeScreen& screen, int32_t mouseX,
                                  int32_t mouseY, int32_t lane) {
  const int32_t inserted = ForEachLane(*context.entry, lane, [&](ReelixGainEnvelope& envelope, uint32_t) {
    // Success is turned into the stop signal, so with lane -1 one click adds a point to one
    // envelope only. The return below turns it back into 0.
    return InsertEnvelopePoint(envelope, context, screen, mouseX, mouseY) == 0 ? -1
                                                                                                               : 0;
  });
  return inserted < 0 ? 0 : -1;
}

int32_t ConvertEnvelopeType(const EnvelopeEntryContext& context, int32_t lane, uint8_t targetType) {
  const ReelixGainEnvelopeListRef list = context.entry->GetGainEnvelopeList();
  if (!list) return 0;
  if (lane < 0) {
    int32_t result = 0;
    for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
      // Each envelope is converted on its own. A failure ends the walk, and envelopes converted
      // before it stay converted.
      const int32_t r = ConvertEnvelopeType(context, int32_t(i), targetType);
      if (r < 0) return -1;
      result = std::max(result, r);
    }
    return result;
  }
  const ReelixGainEnvelopeRef envelope = list->GetEnvelope(uint32_t(lane));
  if (!envelope) {
    // A missing envelope already counts as loop-aware, so only a conversion to simple needs a real
    // object to hold the type.
    if (targetType != kGainEnvelopeSimple) return 0;
    ReelixGainEnvelope* made = new (std::nothrow) ReelixGainEnvelope();
    if (made == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    made->SetType(kGainEnvelopeSimple);
    const ReelixGainEnvelopeRef ref(made);
    // The lookup above wraps the lane, but a slot is written only when the lane itself lies within
    // the list.
    if (uint32_t(lane) < list->GetNumItems()) list->GetItemAt(uint32_t(lane)) = ref;
    return 0;
  }
  return ConvertOneEnvelope(*envelope, context, targetType);
}

}  // namespace msgkit
