// ReelixGainEnvelope.h — level envelopes of playback deck entries: points, "RLge" bytes, text, taper.
#pragma once

#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

class ReelixDeckEntry;
struct GainEnvelopeCursor;

constexpr uint32_t kReelixGainEnvelopeTypeCode = MakeTypeCode("RLge");

/// Envelope types: one point table on the entry's timeline, or three tables around the
/// entry's loop (before it, one pass of the loop body, after the last pass).
constexpr uint8_t kGainEnvelopeSimple = 0;
constexpr uint8_t kGainEnvelopeLoopAware = 1;

/// Gains at or below this show as "-inf"; typed gains are clamped to [-90, +10] dB.
constexpr float kGainFloorDb = -90.0f;
constexpr float kGainCeilingDb = 10.0f;

/// Points of one segment or of a whole timeline: sample time → gain in dB, kept in
/// ascending time order (a point put at a time already present replaces its gain).
class GainPointTable : public Hashtable<int64_t, float> {
 public:
  // Implicit, so queues of tables can default-construct their slots.
  GainPointTable();  // NOLINT
};

/// The level of one track of a deck entry over time: points (time, dB) between which
/// the level moves along the fader taper. Reference-counted (held by lists through
/// Refs); one thread at a time. Unflatten refuses malformed bytes with -1; building
/// operations return -1 when memory runs out (logged).
class ReelixGainEnvelope : public FlatCountable {
 public:
  /// Loop-aware and without points: the default envelope.
  ReelixGainEnvelope();
  ReelixGainEnvelope(const ReelixGainEnvelope& other);
  ReelixGainEnvelope& operator=(const ReelixGainEnvelope& other);

  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kReelixGainEnvelopeTypeCode; }
  /// 6 in constant form; else 2 plus, per written table, 4 plus 12 per point.
  [[nodiscard]] uint32_t FlattenedSize() const override;
  /// Type byte, form byte (0 constant: one float dB; 1 point tables: per table a
  /// uint32 count and (int64 time, float dB) points), little-endian. Trailing empty
  /// tables are left out.
  void Flatten(uint8_t* buffer) const override;
  /// -1 for fewer than 2 bytes, a type of 2 or more, an unknown form, or a count or
  /// point past the end; the envelope then holds the type and the points read so far.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  [[nodiscard]] int32_t CopyFromFlattenable(const Flattenable& source) override;

  [[nodiscard]] uint8_t GetType() const { return type_; }
  void SetType(uint8_t type) { type_ = type; }
  /// Table 0 (before the loop, or the only table), 1 (loop body) or 2 (after the loop).
  [[nodiscard]] const GainPointTable& GetTable(uint32_t segment) const { return tables_[segment % 3]; }
  [[nodiscard]] GainPointTable& GetTable(uint32_t segment) { return tables_[segment % 3]; }
  /// Puts a point (replacing the gain of an equal time); -1 on out of memory.
  [[nodiscard]] int32_t PutPoint(uint32_t segment, int64_t time, float gainDb);
  /// Empties all three tables.
  void ClearPoints();

  /// Table 0 holds no point or one at time 0, and the other tables considered are
  /// empty. With `firstTableOnly` a simple envelope considers table 0 alone. The gain is
  /// that point's, or 0 dB.
  [[nodiscard]] bool IsConstant(bool firstTableOnly = false, float* gainDb = nullptr) const;
  /// Loop-aware without points.
  [[nodiscard]] bool IsDefault() const;
  /// Table 0's first point's gain when it lies at time 0, else 0 dB.
  [[nodiscard]] float GetInitialGain() const;
  /// Same type and, table by table, the same times with exactly equal gains.
  [[nodiscard]] bool operator==(const ReelixGainEnvelope& other) const;
  [[nodiscard]] bool operator!=(const ReelixGainEnvelope& other) const { return !(*this == other); }

  /// "-6.0dB" (loop-aware constant), "(-6.0dB)" (simple constant), else the points as
  /// "<gain>@<time>", "<gain>@L+<time>", "<gain>@O+<time>" in "[…]" or "(…)".
  [[nodiscard]] String ToString(int32_t timeFormat) const;
  /// Replaces type and points from the text form; -1 when a point cannot be stored.
  [[nodiscard]] int32_t SetFromString(const String& text, int32_t timeFormat);

  /// The points on the entry's timeline in one table (the loop body once, at its first
  /// pass; points of a segment that never starts at time none). -1 on out of memory.
  [[nodiscard]] int32_t ToAbsoluteTable(GainPointTable& out, const ReelixDeckEntry& entry,
                                        int64_t materialLength) const;
  /// Folds timeline points into the three tables (later loop passes onto the body);
  /// the type stays. -1 on out of memory.
  [[nodiscard]] int32_t FromAbsoluteTable(const GainPointTable& in, const ReelixDeckEntry& entry,
                                          int64_t materialLength);

  // Evaluation through a cursor made by GainEnvelopeCursor::Init for this envelope.
  /// Level at `time`: previous point → cursor time and gain, next point, slope, and the
  /// gain interpolated along the taper.
  void Seek(GainEnvelopeCursor& cursor, int64_t time) const;
  /// The next point becomes current; past the last one the time becomes none.
  void StepForward(GainEnvelopeCursor& cursor) const;
  /// The current point becomes the next one and the point before it current.
  void StepBackward(GainEnvelopeCursor& cursor) const;
  /// Next point after the cursor's time (after the point at that time with
  /// `afterCurrent`), across loop passes: fills next time and gain. 0, or -1 (next time
  /// none) when there is none.
  [[nodiscard]] int32_t FindNextPoint(GainEnvelopeCursor& cursor, bool afterCurrent) const;
  /// Point before the cursor's time (before the point at that time with `beforeCurrent`),
  /// across loop passes: fills time and gain. -1 (time 0, initial gain) when there is none.
  [[nodiscard]] int32_t FindPreviousPoint(GainEnvelopeCursor& cursor, bool beforeCurrent) const;

 private:
  // Bulk inserts append unsorted and sort once: hostile point orders stay n log n.
  void SetTablesOrdered(bool ordered);

  uint8_t type_ = kGainEnvelopeLoopAware;
  GainPointTable tables_[3];
};

using ReelixGainEnvelopeRef = Ref<ReelixGainEnvelope>;

/// "-inf" at or below -90 dB, else "%s%.01fdB" with "+" above 0 ("+0.0dB" for 0.04).
[[nodiscard]] String GetGainText(float gainDb);
/// The part before "@": -90 when it holds an "i" in any case; else its leading number
/// (0 when none, or not a number), negated when above 0 unless a "+" appears, clamped
/// to [-90, +10]. So "6" is -6 dB and "+6" is +6 dB.
[[nodiscard]] float ParseGainText(const String& text);
/// Fader position 0..1000 of a gain (0 dB at 760, +10 dB at 1000).
[[nodiscard]] float GainToTaperPosition(float gainDb);
/// Gain of a fader position, clamped to [-100, +10] dB.
[[nodiscard]] float TaperPositionToGain(float position);
/// Time-code text of a sample time in a format (outside 0..6: 0); "" for none.
[[nodiscard]] String SamplesToTimeText(int64_t samples, int32_t timeFormat);
/// Sample time of typed time-code text (outside 0..6: format 0); 0 when unreadable.
[[nodiscard]] int64_t TimeTextToSamples(const String& text, int32_t timeFormat);

}  // namespace msgkit
