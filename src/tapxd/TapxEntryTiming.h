// TapxEntryTiming.h — where and how long a deck entry plays on the timeline.
#pragma once

#include "db/ReelixDeckEntry.h"

#include <cstdint>

namespace msgkit {

class ControlPointValue;

/// The loop count of infinite loops.
constexpr int64_t kInfiniteLoopCount = INT64_MIN + 1;

/// The unit's loop count for the track when it reports one (an int64 other than none),
/// else the entry's own; negative counts give kInfiniteLoopCount.
[[nodiscard]] int64_t EntryLoopCount(const ControlPointValue* trackLoopValue, int64_t entryLoops);

/// Samples the entry plays with its loops: kNoTime for endless (an endless file, or an
/// infinite loop over a non-empty region), -1 when neither the entry nor the file
/// (`fileDuration`, -1 unknown) gives a length, else 0 or more.
[[nodiscard]] int64_t ComputeEntryPlayLength(const ReelixDeckEntry& entry, int64_t fileDuration, int64_t loopCount);

/// An entry's span on the timeline and its loop region, all absolute sample positions.
struct EntryTimeline {
  int64_t start = 0;
  int64_t end = 0;
  int64_t loopCount = 0;
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
};

/// The span of `entry` on a deck whose time offset is `deckOffset`, given its play
/// length (ComputeEntryPlayLength) and loop count: a negative length ends it where it
/// starts, kNoTime never ends it.
[[nodiscard]] EntryTimeline ComputeEntryTimeline(int64_t deckOffset, const ReelixDeckEntry& entry, int64_t playLength,
                                                 int64_t loopCount);

/// Whether two enabled playback entries sound at once on a common output channel: their
/// spans [play-at, play-at + length) overlap (a length of kNoTime never ends, a negative
/// one is no span) and their sends share a channel.
[[nodiscard]] bool EntriesCollide(const ReelixDeckEntry& a, int64_t lengthA, const ReelixDeckEntry& b, int64_t lengthB);

}  // namespace msgkit
