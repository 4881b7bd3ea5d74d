// AddressClassifier.h — tells the kind of a control-point address: its length and value category.
#pragma once

#include <cstdint>

namespace msgkit {

class ControlPointAddress;

/// The number of components that addresses of `address`'s kind use, or -1 when it
/// names no known kind. On a result of 0 or more the kind's normalizer category (1 to
/// 45) is stored through `category` (null discards it) — except for the few kinds that
/// have none, which leave it as it was; preset it (as a rule to -1) before calling.
/// A result of -1 never touches it. No allocation, no lock.
[[nodiscard]] int32_t ClassifyControlPointAddress(const ControlPointAddress& address, int32_t* category);

}  // namespace msgkit
