// GainEnvelopeCursor.h — a position on one gain envelope of one deck entry, with its loop segments.
#pragma once

#include <cstdint>

namespace msgkit {

class ReelixDeckEntry;
class ReelixGainEnvelope;

/// Where a time lies on an envelope's segments: segment 0 (before the loop), 1 (pass
/// `pass` of the loop body) or 2 (after the loop), and the offset into it.
struct GainSegmentLocation {
  uint32_t segment = 0;
  int64_t pass = -1;
  int64_t offset = 0;
};

/// Walks one envelope of one entry: the current point (time, gain), the next point and
/// the taper slope between them, plus the entry's loop geometry. A plain value owned by
/// its user; the envelope's Seek and Step operations move it. Times are samples on the
/// entry's timeline; none (the largest int64) means no such time.
struct GainEnvelopeCursor {
  float gain = 0.0f;
  int64_t time = 0;
  /// Change of taper position per sample from the current point to the next.
  float slope = 0.0f;
  uint8_t type = 0;
  float nextGain = 0.0f;
  int64_t nextTime = INT64_MAX;
  /// L: where the loop body starts.
  int64_t loopStart = 0;
  /// P: length of one pass, or none.
  int64_t loopLength = 0;
  /// N: passes through the loop body; negative without end.
  int64_t passes = 1;
  int64_t segmentLengths[3] = {0, 0, 0};
  int64_t segmentStarts[3] = {0, 0, 0};

  /// Takes the type and initial gain of `envelope` and the loop of `entry` (the loop
  /// end falls back to the play length, the material length, then the length hint),
  /// lays out the segments and seeks to `startTime`.
  void Init(const ReelixGainEnvelope& envelope, int64_t startTime, const ReelixDeckEntry& entry,
            int64_t materialLength);
  /// Segment starts and lengths from type, L, P and N. An unknown type logs an error
  /// and zeroes them.
  void InitSegmentLocations();
  [[nodiscard]] GainSegmentLocation SegmentFromTime(int64_t t) const;
  /// The timeline time of an offset in a segment and pass; none when the segment never
  /// starts (or for pass > 0 of a loop without length).
  [[nodiscard]] int64_t TimeFromSegment(int64_t offset, uint32_t segment, int64_t pass) const;
};

}  // namespace msgkit
