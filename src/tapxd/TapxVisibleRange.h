// TapxVisibleRange.h — how the timeline's visible range moves, zooms, follows its scroll bar and is restored.
#pragma once

#include "tapxd/TapxTimeAxis.h"

#include <cstdint>

namespace msgkit {

/// The scroll bar's scale of the horizontal range, out of kHorizontalScrollScale.
constexpr int64_t kHorizontalScrollScale = 100000;
/// Restored ranges are at least this long (a quarter second).
constexpr int64_t kMinRestoredSpan = 12000;
/// Zooming in stops below this span.
constexpr int64_t kMinZoomSpan = 5;

/// The timeline's length for the end moves: the deck duration (at most kMaxTimelineTime)
/// plus a margin of 1/80 of the span.
[[nodiscard]] int64_t TimelineLength(int64_t deckDuration, int64_t span);

[[nodiscard]] TimeRange RangeMovedToStart(const TimeRange& range);
/// A quarter span (at least a sample) earlier, never before 0.
[[nodiscard]] TimeRange RangeMovedBackward(const TimeRange& range);
/// A quarter span (at least a sample) later, ending at most at kMaxTimelineTime.
[[nodiscard]] TimeRange RangeMovedForward(const TimeRange& range);
[[nodiscard]] TimeRange RangeMovedToEnd(const TimeRange& range, int64_t deckDuration);
[[nodiscard]] TimeRange RangeZoomedAll(int64_t deckDuration);
/// Half the span, centred on `position` when it lies in the range (kNoTime: none): 0 and
/// the new range, or -1 when the span is already below kMinZoomSpan.
[[nodiscard]] int32_t RangeZoomedIn(const TimeRange& range, int64_t position, TimeRange& out);
/// Twice the span about its centre: 0, or -1 when the span exceeds kMaxTimelineTime.
[[nodiscard]] int32_t RangeZoomedOut(const TimeRange& range, TimeRange& out);
/// The range the horizontal scroll bar's `value` (0..kHorizontalScrollScale) shows.
[[nodiscard]] TimeRange RangeFromScrollValue(int32_t value, const TimeRange& range, int64_t deckDuration);

/// The scroll bar's (value, page step, maximum) for a track area showing `areaSpan`
/// samples from `visibleStart`; all 0 when the deck fits.
struct HorizontalScrollScale {
  int32_t value = 0;
  int32_t pageStep = 0;
  int32_t maximum = 0;
  [[nodiscard]] bool operator==(const HorizontalScrollScale& other) const = default;
};
[[nodiscard]] HorizontalScrollScale ComputeHorizontalScrollScale(int64_t visibleStart, int64_t areaSpan,
                                                                 int64_t deckDuration);

/// A saved range as it is restored: moved to begin at 0 when it begins later, keeping
/// its length but at least kMinRestoredSpan.
[[nodiscard]] TimeRange RestoredVisibleRange(int64_t start, int64_t end);

}  // namespace msgkit
