// TapxTimeAxis.h — the timeline's time model: sample positions and x, levels and y, ruler units and labels, range arithmetic.
#pragma once

#include <cstdint>

namespace msgkit {

/// Every timeline time is a signed sample count at this rate.
constexpr int64_t kTimelineSampleRate = 48000;
/// No time (no selection, no lock offset), or endless for a length.
constexpr int64_t kNoTime = INT64_MAX;
/// The largest time the timeline moves to (168 hours).
constexpr int64_t kMaxTimelineTime = 29030400000;
/// The default visible range: sixty seconds from 0.
constexpr int64_t kDefaultVisibleEnd = 2880000;
/// Height of the time ruler along the top; rows start below it.
constexpr int32_t kRulerHeightPixels = 13;
/// The text the ruler's labels are sized by.
inline constexpr const char* kRulerLabelReferenceText = "888h 88m 88s 88888u";

/// A half-open range of sample positions, [start, end).
struct TimeRange {
  int64_t start = 0;
  int64_t end = 0;

  /// Removes `cut` from this (non-empty) range: 0 when nothing is left (this unchanged),
  /// 1 when one piece is left (in this), 2 when the cut splits it (this holds the earlier
  /// piece, `remainder` the later one), -1 when they do not overlap (this unchanged).
  [[nodiscard]] int32_t Subtract(const TimeRange& cut, TimeRange& remainder);

  [[nodiscard]] bool operator==(const TimeRange& other) const = default;
};

/// The x of `time` in a time area of `width` pixels showing [start, end); kNoTime and
/// times past the right edge's reach give INT32_MAX, times far before the left INT32_MIN.
/// An empty or inverted range puts times before `start` at INT32_MIN, the rest at INT32_MAX.
[[nodiscard]] int32_t TimelineTimeToX(int64_t time, int64_t start, int64_t end, int32_t width);
/// The time at `x`: INT32_MAX gives kNoTime, a width of 0 or less gives `start`.
[[nodiscard]] int64_t TimelineXToTime(int32_t x, int64_t start, int64_t end, int32_t width);

/// The per-track row height for a font height and the track-height setting (percent).
[[nodiscard]] int32_t TimelineTrackRowHeight(int32_t fontHeight, int32_t trackHeightPercent);
/// The squared hit radius of envelope points in rows of `rowHeight` pixels (4 to 49).
[[nodiscard]] int32_t EnvelopePickRadiusSquared(int32_t rowHeight);

/// The y of a level (dB) on the fader law in the band [top, top + height): +10 dB lands
/// on top - 1, -90 dB on top + height - 1.
[[nodiscard]] int32_t EnvelopeLevelToY(float levelDb, int32_t top, int32_t height);
/// The level (dB) at y in that band.
[[nodiscard]] float EnvelopeYToLevel(int32_t y, int32_t top, int32_t height);

/// The largest ruler unit (sample, second, minute, hour, day, week, year) not above
/// `span`; 1 for spans below 1.
[[nodiscard]] int64_t LargestTimeUnitNotAbove(int64_t span);

/// Where a ruler label goes along an axis of `extent` pixels whose labels are
/// `referenceWidth` wide: 0 with its position and time, -1 when label `index` is not
/// given (at most three fit: start, end, middle).
[[nodiscard]] int32_t TimelineRulerLabel(int32_t index, int32_t extent, int32_t referenceWidth, int64_t start,
                                         int64_t end, int32_t& position, int64_t& time);

/// Keyboard navigation: `candidate` becomes `best` when it lies strictly after
/// (`forward`) or before `reference` and nearer than `bestDistance` (ties keep the best).
void ConsiderNearestTime(int64_t& best, int64_t& bestDistance, bool forward, int64_t reference, int64_t candidate);

}  // namespace msgkit
