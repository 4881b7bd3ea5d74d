// TapxEntryTiming.cpp — entry play lengths with loops and file offsets, entry spans.
#include "tapxd/TapxEntryTiming.h"

#include "controlpoints/ControlPointValue.h"
#include "tapxd/TapxTimeAxis.h"

#include <algorithm>

namespace msgkit {

namespace {

// Brings a 128-bit result back to 64 bits. The sums and products in this code are formed in
// __int128 first, so a large loop count pins at the int64 limits instead of wrapping around.
int64_t Saturate(__int128 value) {
  if (value > __int128(INT64_MAX)) return INT64_MAX;
  if (value < __int128(INT64_MIN)) return INT64_MIN;
  return int64_t(value);
}

}  // namespace

int64_t EntryLoopCount(const ControlPointValue* trackLoopValue, int64_t entryLoops) {
  if (trackLoopValue != nullptr && trackLoopValue->GetType() == kValueTypeInt64 &&
      trackLoopValue->GetInt64() != kNoTime) {
    // A count reported by the unit is passed on unchanged, negatives included, so the code that
    // uses it tests for below 0 rather than for kInfiniteLoopCount.
    return trackLoopValue->GetInt64();
  }
  return entryLoops >= 0 ? entryLoops : kInfiniteLoopCount;
}

int64_t ComputeEntryPlayLength(const ReelixDeckEntry& entry, int64_t fileDuration, int64_t loopCount) {
  const bool fromFile = entry.GetPlayLength() < 0;
  const int64_t length = fromFile ? fileDuration : entry.GetPlayLength();
  if (length == kNoTime) return kNoTime;
  if (length < 0) return -1;

  const int64_t n = loopCount;
  const int64_t loopStart = std::clamp<int64_t>(entry.GetLoopStart(), 0, length);
  // A negative loop end means the loop runs to the end of the material. An end before the start
  // collapses onto it, leaving an empty region.
  const int64_t loopEnd = entry.GetLoopEnd() < 0 ? length : std::clamp<int64_t>(entry.GetLoopEnd(), loopStart, length);
  // An infinite loop over an empty region falls through and plays the length once, since region is
  // then 0.
  if (n < 0 && loopEnd > loopStart) return kNoTime;

  // Playing from a file offset skips what lies before it, loops included.
  __int128 skipped = 0;
  if (fromFile) {
    const int64_t offset = entry.GetFileOffset();
    if (offset <= loopStart) {
      skipped = offset;
    } else if (loopEnd > loopStart) {
      const int64_t loopLength = loopEnd - loopStart;
      // With an open loop end the offset shortens each pass, with a set end only the first. Length
      // 100, loop start 20, offset 30 and 3 passes: an open end skips 20 + 3 * 10 = 50 of 260, an
      // end of 60 skips 30 of 180.
      const int64_t factor = entry.GetLoopEnd() < 0 ? n : 1;
      const int64_t past = offset - loopStart;
      if (past <= loopLength) {
        skipped = n > 0 ? __int128(loopStart) + __int128(factor) * past : __int128(loopStart);
      } else {
        skipped = __int128(loopStart) + (n > 0 ? __int128(factor) * loopLength : 0) + (past - loopLength);
      }
    }
  }
  const __int128 region = loopEnd - loopStart;
  // The length already holds one pass, so the region counts n - 1 more times: length 100, loop 20
  // to 60 and n = 3 give 100 + 120 - 40 = 180, while n = 0 cuts the region out and gives 60.
  const __int128 total = n >= 0 ? __int128(length) + __int128(n) * region - region - skipped
                                : __int128(length) - region - skipped;
  return total < 0 ? 0 : Saturate(total);
}

EntryTimeline ComputeEntryTimeline(int64_t deckOffset, const ReelixDeckEntry& entry, int64_t playLength,
                                   int64_t loopCount) {
  EntryTimeline t;
  t.start = Saturate(__int128(deckOffset) + entry.GetPlayAt());
  t.loopCount = loopCount;
  if (playLength < 0) {
    t.end = t.start;
  } else if (playLength == kNoTime) {
    t.end = kNoTime;
  } else {
    t.end = Saturate(__int128(t.start) + playLength);
  }
  // The end is set first because std::clamp needs its lower bound at or below its upper one.
  t.loopStart = std::clamp(Saturate(__int128(t.start) + entry.GetLoopStart()), t.start, t.end);
  if (entry.GetLoopEnd() < 0 || loopCount < 0) {
    t.loopEnd = t.end;
  } else {
    const int64_t span = t.end == kNoTime ? kNoTime : t.end - t.start;
    const int64_t m = std::max<int64_t>(0, std::min(Saturate(__int128(entry.GetLoopEnd()) - entry.GetLoopStart()), span));
    // The region covers all passes laid end to end: start 1000, loop 20 to 60 and 3 passes give
    // 1020 to 1140.
    t.loopEnd = std::clamp(Saturate(__int128(t.loopStart) + __int128(loopCount) * m), t.start, t.end);
  }
  return t;
}

bool EntriesCollide(const ReelixDeckEntry& a, int64_t lengthA, const ReelixDeckEntry& b, int64_t lengthB) {
  constexpr uint8_t kPlaybackKind = 0;
  if (&a == &b || !a.IsEnabled() || !b.IsEnabled()) return false;
  if (a.GetKind() != kPlaybackKind || b.GetKind() != kPlaybackKind) return false;
  if (lengthA <= 0 || lengthB <= 0) return false;
  const auto end = [](int64_t start, int64_t length) {
    return length == kNoTime ? kNoTime : Saturate(__int128(start) + length);
  };
  // Spans are half-open, so an entry that starts at the very sample where the other ends does not
  // collide with it.
  if (a.GetPlayAt() >= end(b.GetPlayAt(), lengthB) || b.GetPlayAt() >= end(a.GetPlayAt(), lengthA)) return false;
  const Queue<int16_t>& ca = a.GetChannels();
  const Queue<int16_t>& cb = b.GetChannels();
  for (uint32_t i = 0; i < ca.GetNumItems(); ++i) {
    for (uint32_t j = 0; j < cb.GetNumItems(); ++j) {
      if (ca[i] == cb[j]) return true;
    }
  }
  return false;
}

}  // namespace msgkit
