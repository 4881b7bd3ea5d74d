// ValueTableMasters.h — applies a value change to a value table and keeps its Master on/off points right.
#pragma once

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// A table of control-point values keyed by address, such as a mixer that stands in
/// for the frame keeps.
using ControlPointValueTable = Hashtable<ControlPointAddress, ControlPointValue>;

/// The Master point that counts `address`: the address moved one place right behind
/// "Master", with its trailing indices cleared (Input Solo 3 gives Master Input Solo).
[[nodiscard]] ControlPointAddress GetMasterAddress(const ControlPointAddress& address);

/// Stores `value` under `address` in `table` (an unset value removes the address) and
/// keeps the Master points right: a Master point is true while at least one point of
/// its kind is true, its auxiliary word counting them; setting a Master point to
/// anything but true sets every true-or-other point of its kind to that value. What
/// subscribers must hear goes into `changes` (may be null): every Master point that
/// flipped, every point a Master set, and `address` itself when `alwaysRecord`. An
/// unchanged value does nothing. 0, or -1 when the table failed to take a value
/// (logged by the table). One thread at a time.
[[nodiscard]] int32_t UpdateValueTableWithMasters(ControlPointValueTable& table, const ControlPointAddress& address,
                                                  const ControlPointValue& value, ControlPointValueTable* changes,
                                                  bool alwaysRecord);

}  // namespace msgkit
