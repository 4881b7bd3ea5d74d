// MixerParameterSubcueDataInternal.h — what the mixer-settings data's source files share: the layout of an expanded table.
#pragma once

#include "controlpoints/AddressClassifier.h"
#include "db/MixerParameterSubcueData.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// The kind of `address` has a control point for `code` (WaitTime or FadeTime) in front.
[[nodiscard]] inline bool HasTimeControlPoint(const ControlPointAddress& address, int16_t code) {
  ControlPointAddress timed = address.GetShiftedRight(1);
  timed[0] = code;
  return ClassifyControlPointAddress(timed, nullptr) >= 0;
}

/// Where an expanded table stands among the entries it could not expand (wildcards
/// without a lookup or a mapping): those entries in order, and for each address the
/// number of them that came before its winning entry. Addresses without a number came
/// from outside (merged values) and count as after all of them.
struct MixerParameterSubcueData::TargetTableLayout {
  bool tracking = false;
  MixerParameterEntryQueue kept;
  Hashtable<ControlPointAddress, uint32_t> segments;
};

namespace internal {

/// `entries` becomes a copy of `replacement`: 0, or -1 with `entries` unchanged when
/// memory runs out.
[[nodiscard]] int32_t ReplaceEntries(MixerParameterEntryQueue& entries, const MixerParameterEntryQueue& replacement);

/// True when the two patterns share an address (missing component sets count as {0}).
[[nodiscard]] bool PatternsIntersect(const IndexedBlockAddressSet& a, const IndexedBlockAddressSet& b);

/// True when two of `entries` (none null) have patterns that intersect, as PatternsIntersect
/// tells for each pair. Entries of one address each are compared by their address, the
/// others pair by pair with every entry.
[[nodiscard]] bool AnyEntriesOverlap(const MixerParameterEntryQueue& entries);

}  // namespace internal

}  // namespace msgkit
