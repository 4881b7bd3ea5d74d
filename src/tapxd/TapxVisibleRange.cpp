// TapxVisibleRange.cpp — moves, zooms and scroll-bar mapping of the timeline's visible range.
#include "tapxd/TapxVisibleRange.h"

#include <algorithm>

namespace msgkit {

namespace {

// Computes new visible ranges for moving, zooming, scrolling and restoring the timeline, without
// storing any of them. The moves and scrolling fix a start and add the old span to it, so hitting
// a limit shifts the range instead of shortening it. RangeFromScrollValue and
// ComputeHorizontalScrollScale map in opposite directions between start times and scroll units.
int64_t Span(const TimeRange& range) { return range.end - range.start; }

// A reach of a few samples makes the quotient huge, so it is clamped before narrowing.
int32_t ToScrollUnits(__int128 value) {
  return int32_t(std::clamp<__int128>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int64_t TimelineLength(int64_t deckDuration, int64_t span) {
  return std::min(deckDuration, kMaxTimelineTime) + span / 80;
}

TimeRange RangeMovedToStart(const TimeRange& range) { return {0, Span(range)}; }

TimeRange RangeMovedBackward(const TimeRange& range) {
  const int64_t span = Span(range);
  // At least 1, so that spans under four samples still move.
  const int64_t step = std::max<int64_t>(span / 4, 1);
  const int64_t start = std::max<int64_t>(range.start - step, 0);
  return {start, start + span};
}

TimeRange RangeMovedForward(const TimeRange& range) {
  const int64_t span = Span(range);
  const int64_t step = std::max<int64_t>(span / 4, 1);
  const int64_t end = std::min(range.end + step, kMaxTimelineTime);
  // The floor at 0 wins over the end limit: a span longer than kMaxTimelineTime starts at 0 and
  // ends beyond it.
  const int64_t start = std::max<int64_t>(end - span, 0);
  return {start, start + span};
}

TimeRange RangeMovedToEnd(const TimeRange& range, int64_t deckDuration) {
  const int64_t span = Span(range);
  const int64_t end = TimelineLength(deckDuration, span);
  if (end - span < 0) return {0, span};
  return {end - span, end};
}

TimeRange RangeZoomedAll(int64_t deckDuration) {
  // The margin is at least 12000 / 80 = 150 samples, so an empty deck still gets a range that is
  // not empty.
  return {0, std::max<int64_t>(deckDuration, kMinRestoredSpan) / 80 + std::min(deckDuration, kMaxTimelineTime)};
}

int32_t RangeZoomedIn(const TimeRange& range, int64_t position, TimeRange& out) {
  const int64_t span = Span(range);
  if (span < kMinZoomSpan) return -1;
  const int64_t half = span / 2;
  const int64_t quarter = half / 2;
  if (position != kNoTime && position >= range.start && position <= range.end) {
    // Zooming [0, 1000) at 600 gives [350, 850); at 100 the left edge would be -150, so the result
    // is [0, 500).
    out = position - quarter < 0 ? TimeRange{0, 2 * quarter} : TimeRange{position - quarter, position + quarter};
  } else if (range.start != 0) {
    const int64_t centre = range.start + half;
    out = {centre - quarter, centre + quarter};
  } else {
    out = {0, half};
  }
  return 0;
}

int32_t RangeZoomedOut(const TimeRange& range, TimeRange& out) {
  const int64_t span = Span(range);
  if (span > kMaxTimelineTime) return -1;
  const int64_t doubled = span * 2;
  if (range.start == 0) {
    out = {0, doubled};
    return 0;
  }
  // [1000, 1400) becomes [800, 1600), while [100, 500) would start at -100 and becomes [0, 800).
  const int64_t start = std::max<int64_t>(range.start + span / 2 - doubled / 2, 0);
  out = {start, start + doubled};
  return 0;
}

TimeRange RangeFromScrollValue(int32_t value, const TimeRange& range, int64_t deckDuration) {
  const int64_t span = Span(range);
  const int64_t reach = std::min(deckDuration - span, kMaxTimelineTime);
  // When the deck is shorter than the span, reach is negative and the outer max puts the start at
  // 0.
  const int64_t start = std::max<int64_t>(std::min<int64_t>(int64_t(__int128(value) * reach / kHorizontalScrollScale), reach), 0);
  return {start, start + span};
}

HorizontalScrollScale ComputeHorizontalScrollScale(int64_t visibleStart, int64_t areaSpan, int64_t deckDuration) {
  const int64_t reach = deckDuration - areaSpan;
  if (reach <= 0) return {};
  // The page step is scaled by reach, not by the deck: a span of 2880000 in a deck of 12480000
  // leaves a reach of 9600000, so the step is 30000 and a start of 4800000 has value 50000.
  return {ToScrollUnits(__int128(visibleStart) * kHorizontalScrollScale / reach),
          ToScrollUnits(__int128(areaSpan) * kHorizontalScrollScale / reach), int32_t(kHorizontalScrollScale)};
}

TimeRange RestoredVisibleRange(int64_t start, int64_t end) {
  // An empty or inverted saved range would hide every time: it restores as a short one.
  if (start <= 0) return end > start ? TimeRange{start, end} : TimeRange{0, kMinRestoredSpan};
  // An inverted range has a negative span here, which the minimum also catches; 96000 to 100000
  // becomes [0, 12000).
  int64_t span = end - start;
  if (span < kMinRestoredSpan) span = kMinRestoredSpan;
  return {0, span};
}

}  // namespace msgkit
