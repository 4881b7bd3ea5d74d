// ControlPointSetCompaction.h — rewrites address sets (and their values) as few blocks plus one list.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// A control-point value that a `Ref` can hold: compaction keeps one per distinct value.
/// Made with plain allocation and deleted by its last counting reference.
class RefCountedControlPointValue : public ControlPointValue, public RefCountable {
 public:
  RefCountedControlPointValue() = default;
  /// Copies type, payload and auxiliary word.
  explicit RefCountedControlPointValue(const ControlPointValue& value) : ControlPointValue(value) {}
  RefCountedControlPointValue(const RefCountedControlPointValue& other) : ControlPointValue(other), RefCountable() {}
  RefCountedControlPointValue& operator=(const RefCountedControlPointValue& other) {
    ControlPointValue::operator=(other);
    return *this;
  }
  /// Leaves the value unset, so nothing it referred to outlives it through a stale copy.
  ~RefCountedControlPointValue() override { ChangeType(kValueTypeUnset); }
};

/// One address and the value that goes with it during compaction (the value is owned
/// by the call's table of distinct values).
struct ControlPointAddressAndValue {
  ControlPointAddress address;
  const RefCountedControlPointValue* value = nullptr;
};

/// Rewrites `addresses` (and `values`, value i with address i; the last value serves
/// any further addresses) as a multi set of block sets of equal-valued addresses ("csi2",
/// more than one address each), then one list set ("csi1") of the addresses no block
/// took; a multi set of one member becomes that member, an empty input an empty multi
/// set. With `valueResult`, the matching value set: per block a list value set storing
/// the block's value once (repeat start 0, virtual count = block size), and one list
/// value set for the single addresses. Without `values` addresses group by address
/// alone; duplicates collapse. The inputs are unchanged. -1 when an iterator cannot be
/// made, the set yields fewer addresses than its size, or memory or the factories fail
/// (the results may then refer to partly built sets).
[[nodiscard]] int32_t CompactAddressAndValueSets(const IControlPointAddressSet& addresses,
                                                 const IControlPointValueSet* values,
                                                 ControlPointAddressSetRef& addressResult,
                                                 ControlPointValueSetRef* valueResult);
/// The compacted address set, or null on failure.
[[nodiscard]] ControlPointAddressSetRef CompactAddressSet(const IControlPointAddressSet& addresses);

}  // namespace msgkit
