// TapxTimeAxis.cpp — the timeline's coordinate, level and range arithmetic.
#include "tapxd/TapxTimeAxis.h"

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <cmath>

namespace msgkit {

namespace {

// Converts between sample times and pixel columns and between fader levels and pixel rows, chooses
// ruler units and labels, and cuts ranges. The functions keep no state of their own; results that
// need more than a return value go through reference arguments. The two time conversions undo each
// other up to pixel rounding and pair INT32_MAX with kNoTime. The unit table must stay ascending,
// because LargestTimeUnitNotAbove searches it from the back.
constexpr int64_t kRulerUnits[] = {1, 48000, 2880000, 172800000, 4147200000, 29030400000, 10596096000000};
constexpr int32_t kMaxRulerLabels = 3;
constexpr int32_t kRulerLabelMargin = 3;

int64_t ClampToInt64(__int128 value) {
  if (value > __int128(INT64_MAX)) return INT64_MAX;
  if (value < __int128(INT64_MIN)) return INT64_MIN;
  return int64_t(value);
}

}  // namespace

// Compares inclusive last samples, so ranges that only touch do not overlap: [0, 100) minus [100,
// 150) gives -1.
int32_t TimeRange::Subtract(const TimeRange& cut, TimeRange& remainder) {
  const int64_t last = end - 1;
  const int64_t cutLast = cut.end - 1;
  if (cut.start <= start && last <= cutLast) return 0;
  const bool cutStartsInside = start <= cut.start && cut.start <= last;
  const bool cutEndsInside = start <= cutLast && cutLast <= last;
  // Cutting [40, 60) out of [0, 100) leaves [0, 40) here and [60, 100) in remainder, which must be
  // filled before end is overwritten. A cut flush with an edge fails the strict tests and falls
  // through to a one-piece case.
  if (cutStartsInside && cutEndsInside && cut.start > start && end > cut.end) {
    remainder = {cut.end, end};
    end = cut.start;
    return 2;
  }
  if (cutStartsInside && cut.start > start) {
    end = cut.start;
    return 1;
  }
  if (cutEndsInside) {
    start = cut.end;
    return 1;
  }
  return -1;
}

// With [0, 48000) shown in 100 pixels, time 1000 gives x 2, and TimelineXToTime turns 2 back into
// 960.
int32_t TimelineTimeToX(int64_t time, int64_t start, int64_t end, int32_t width) {
  if (time == kNoTime) return INT32_MAX;
  if (end <= start) return time < start ? INT32_MIN : INT32_MAX;
  // 128-bit: a far time times the width must not wrap before it is clamped.
  const __int128 x = (__int128(time) - start) * width / (__int128(end) - start);
  if (x < INT32_MIN) return INT32_MIN;
  if (x > INT32_MAX) return INT32_MAX;
  return int32_t(x);
}

int64_t TimelineXToTime(int32_t x, int64_t start, int64_t end, int32_t width) {
  if (x == INT32_MAX) return kNoTime;
  if (width <= 0) return start;
  return ClampToInt64(__int128(start) + (__int128(end) - start) * x / width);
}

int32_t TimelineTrackRowHeight(int32_t fontHeight, int32_t trackHeightPercent) {
  return (fontHeight + 8) * trackHeightPercent / 100;
}

// A row of 24 pixels gives radius 4 and so 16; from 35 pixels up the radius stays at 7.
int32_t EnvelopePickRadiusSquared(int32_t rowHeight) {
  int32_t r = rowHeight / 5;
  if (r < 2) return 4;
  r = std::min(r, 7);
  return r * r;
}

int32_t EnvelopeLevelToY(float levelDb, int32_t top, int32_t height) {
  float p = 0.0f;
  if (const ControlPointValueNormalizerRef normalizer = GetFaderLevelNormalizer()) {
    const ControlPointValue position = normalizer->Normalize(ControlPointValue(levelDb));
    p = position.GetType() == kValueTypeFloat ? position.GetFloat() : 0.0f;
  }
  const float v = float(height) * p;
  // Rounds halves away from zero: height 21 at position 0.5 is 10.5, so r is 11 and y is top + 9.
  const int32_t r = v >= 0.0f ? int32_t(std::trunc(v + 0.5f)) : -int32_t(std::trunc(0.5f - v));
  return top + height - 1 - r;
}

float EnvelopeYToLevel(int32_t y, int32_t top, int32_t height) {
  const float p = float(1.0 - double(y - top) / double(height));
  const ControlPointValueNormalizerRef normalizer = GetFaderLevelNormalizer();
  if (!normalizer) return 0.0f;
  const ControlPointValue level = normalizer->Denormalize(ControlPointValue(p));
  return level.GetType() == kValueTypeFloat ? level.GetFloat() : 0.0f;
}

int64_t LargestTimeUnitNotAbove(int64_t span) {
  // Walking down from the largest unit makes the first match the answer: 100000 gives 48000.
  for (auto it = std::rbegin(kRulerUnits); it != std::rend(kRulerUnits); ++it) {
    if (*it <= span) return *it;
  }
  return 1;
}

int32_t TimelineRulerLabel(int32_t index, int32_t extent, int32_t referenceWidth, int64_t start, int64_t end,
                           int32_t& position, int64_t& time) {
  if (referenceWidth <= 0) return -1;
  // The 6 is both margins together. With labels 100 wide, an extent of 206 gives start and end,
  // and the middle needs 306.
  const int32_t count = std::min((extent - 6) / referenceWidth, kMaxRulerLabels);
  if (index < 0 || index >= count) return -1;
  switch (index) {
    case 0:
      position = kRulerLabelMargin;
      time = start;
      break;
    case 1:
      position = extent - kRulerLabelMargin;
      time = end;
      break;
    default:
      position = extent / 2;
      time = int64_t((__int128(start) + end) / 2);
      break;
  }
  return 0;
}

// Meant to be called once per candidate with the same best and bestDistance, which carry the
// result so far.
void ConsiderNearestTime(int64_t& best, int64_t& bestDistance, bool forward, int64_t reference, int64_t candidate) {
  if (forward ? candidate <= reference : candidate >= reference) return;
  const int64_t distance = ClampToInt64(forward ? __int128(candidate) - reference : __int128(reference) - candidate);
  if (distance < bestDistance) {
    best = candidate;
    bestDistance = distance;
  }
}

}  // namespace msgkit
