// TapxEnvelopeEditing.h — gain-envelope edits of one deck entry: types, selected points, picking, insertion, conversion.
#pragma once

#include "db/ReelixDeckEntry.h"
#include "tapxd/TapxTimeAxis.h"

#include <cstdint>

namespace msgkit {

/// Envelope type of an entry's lanes when two envelopes differ.
constexpr int32_t kMixedEnvelopeTypes = 2;
/// Conversion to the simple type writes loop passes out up to this many points.
constexpr int64_t kMaxConvertedEnvelopePoints = 200;

/// One entry's envelopes in context: the file's duration (D, -1 unknown), the loop count
/// in effect (the unit's or the entry's, kInfiniteLoopCount for endless) and the entry's
/// span on the timeline (end kNoTime: endless). Lane -1 means every envelope of the entry.
struct EnvelopeEntryContext {
  ReelixDeckEntry* entry = nullptr;
  int64_t materialLength = -1;
  int64_t loopCount = 1;
  int64_t start = 0;
  int64_t end = kNoTime;
};

/// The screen geometry a pick or an insertion works in: the visible range over an axis of
/// `axisWidth` pixels, the x of the track area's right edge, the envelope band and the
/// squared pick radius.
struct EnvelopeScreen {
  int64_t visibleStart = 0;
  int64_t visibleEnd = kDefaultVisibleEnd;
  int32_t axisWidth = 0;
  int32_t areaRight = 0;
  int32_t bandLeft = 0;
  int32_t bandTop = 0;
  int32_t bandWidth = 0;
  int32_t bandHeight = 0;
  int32_t radiusSquared = 4;
};

/// The point under the mouse: its entry time (kNoTime: none found), level, pixel, and
/// the entry times it may be dragged between (inclusive).
struct EnvelopePointPick {
  int64_t time = kNoTime;
  float level = 0.0f;
  int32_t x = 0;
  int32_t y = 0;
  int64_t lowerBound = 0;
  int64_t upperBound = INT64_MAX;
  int32_t lane = -1;
};

/// 1 without envelopes (or for a null envelope); for lane >= 0 the type of envelope lane
/// modulo the list; for -1 the type all share, or kMixedEnvelopeTypes.
[[nodiscard]] int32_t GetEntryEnvelopeType(const ReelixDeckEntry& entry, int32_t lane);

/// The time selection [selectionStart, selectionEnd] in either order, relative to the
/// entry's start; kNoTime stays kNoTime.
void GetSelectionInEntryTime(int64_t selectionStart, int64_t selectionEnd, int64_t entryStart, int64_t& low,
                             int64_t& high);

/// Whether the curve has a position in [low, high]: a stored point, or its start at 0.
[[nodiscard]] bool HasEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high,
                                                int32_t lane);
/// Removes the stored points in [low, high] (a loop point seen in several passes once).
/// 1 when a point was removed, 0 when none, -1 when memory ran out (logged; nothing removed).
[[nodiscard]] int32_t ClearEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high,
                                                     int32_t lane);
/// Shifts the stored points in [low, high] by `deltaDb`, clamped to -90..+10 dB, each
/// once. 1 when a level changed, 0 when none, -1 when memory ran out (logged; unchanged).
[[nodiscard]] int32_t AdjustEnvelopePointsInSelection(const EnvelopeEntryContext& context, int64_t low, int64_t high,
                                                      int32_t lane, float deltaDb);

/// The nearest stored point within the pick radius of `mouseX`, `mouseY` on envelope
/// `lane` (-1: the first envelope with a match). False, `pick` untouched, when none.
[[nodiscard]] bool FindEnvelopePointInList(const EnvelopeEntryContext& context, const EnvelopeScreen& screen,
                                           int32_t mouseX, int32_t mouseY, int32_t lane, EnvelopePointPick& pick);
/// Puts a point on the curve at the mouse's time when the mouse is within the pick radius
/// of the drawn line (lane -1: the first envelope that takes it). 0, or -1 when the time
/// lies outside the entry, the mouse is off the line, or the point cannot be stored.
[[nodiscard]] int32_t InsertEnvelopePointInList(const EnvelopeEntryContext& context, const EnvelopeScreen& screen,
                                                int32_t mouseX, int32_t mouseY, int32_t lane);

/// Turns envelope `lane` (-1: each) into `targetType` keeping its sound; a looping entry
/// converted to simple gets its loop passes written out, up to 200 points (logged when
/// cut). A missing envelope converted to simple becomes an empty simple one in its slot
/// (not a change). 1 when an envelope changed, 0 when none, -1 when memory ran out (logged).
[[nodiscard]] int32_t ConvertEnvelopeType(const EnvelopeEntryContext& context, int32_t lane, uint8_t targetType);

}  // namespace msgkit
