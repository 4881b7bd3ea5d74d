// CaptureTimesAddressSet.h — the WaitTime and FadeTime companions of the addresses of a set.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"

namespace msgkit {

/// The address set of the wait and fade times that go with `set`'s addresses: each
/// address with WaitTime, then FadeTime, put in front (the last component falls off),
/// where the resulting address names a known kind. With `structural` the set's shape is
/// kept: block sets ("csi2") and indexed block sets ("csi5") give sets of their own
/// kind, multi sets ("csi4") member by member; another kind logs "Can't cheat" and
/// gives null. Without it every address is looked at in turn and the result is a list
/// set. Null when nothing counts, or on failure.
[[nodiscard]] ControlPointAddressSetRef CreateCaptureTimesAddressSet(const IControlPointAddressSet& set,
                                                                     bool structural);

}  // namespace msgkit
