// ReelixGainEnvelopeList.h — the gain envelopes of one deck entry, one per track, and their list text.
#pragma once

#include "db/ReelixGainEnvelope.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class ReelixDeckEntry;

/// One envelope per track of an entry, in track order; track i uses element i modulo
/// the length, so one envelope serves every track. Elements may be null. Shared by
/// reference between entries and copies of them; one thread at a time. Building
/// operations return -1 when memory runs out (logged), keeping what was built.
class ReelixGainEnvelopeList : public RefCountable, public Queue<ReelixGainEnvelopeRef> {
 public:
  ReelixGainEnvelopeList() = default;
  ReelixGainEnvelopeList(const ReelixGainEnvelopeList& other)
      : RefCountable(other), Queue<ReelixGainEnvelopeRef>(other) {}

  /// Element `index` modulo the length (shared); null for an empty list.
  [[nodiscard]] ReelixGainEnvelopeRef GetEnvelope(uint32_t index) const;
  /// The non-null envelopes' texts joined by ", "; "0.0dB" when that is empty.
  [[nodiscard]] String ToString(int32_t timeFormat) const;
  /// Replaces the list from its text: one envelope per top-level token (blanks and
  /// commas inside "(…)" and "[…]" stay within a token). Unless `type` is loop-aware the
  /// first envelope gets that type when it is missing or default, so "" gives one
  /// empty simple envelope. -1 when an envelope cannot be made or stored (logged).
  [[nodiscard]] int32_t SetFromString(const String& text, int32_t timeFormat, uint8_t type);
  /// Makes `tables` as long as the list and fills table i from envelope i (empty for a
  /// null element). -1 as soon as one conversion fails.
  [[nodiscard]] int32_t ToAbsoluteTables(Queue<GainPointTable>& tables, const ReelixDeckEntry& entry,
                                         int64_t materialLength) const;
  /// Makes the list as long as `tables` (new envelopes for null elements) and folds
  /// table i into envelope i. -1 on out of memory (logged) or a failed conversion.
  [[nodiscard]] int32_t FromAbsoluteTables(const Queue<GainPointTable>& tables, const ReelixDeckEntry& entry,
                                           int64_t materialLength);
  /// Same length, and pairwise both null or equal envelopes.
  [[nodiscard]] bool operator==(const ReelixGainEnvelopeList& other) const;
  [[nodiscard]] bool operator!=(const ReelixGainEnvelopeList& other) const { return !(*this == other); }
};

using ReelixGainEnvelopeListRef = Ref<ReelixGainEnvelopeList>;

/// Both null, or both lists equal.
[[nodiscard]] bool GainEnvelopeListsEqual(const ReelixGainEnvelopeListRef& a, const ReelixGainEnvelopeListRef& b);

}  // namespace msgkit
