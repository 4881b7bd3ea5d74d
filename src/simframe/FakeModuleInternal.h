// FakeModuleInternal.h — helpers the software modules' layouts share.
#pragma once

#include "controlpoints/ControlPointAddress.h"

#include <cstdint>

namespace msgkit {

/// Gives `control` the address of control id `id` (so it subscribes to it) and returns it.
template <class Control>
Control* WithControlId(Control* control, uint16_t id) {
  control->SetBaseAddress(ControlPointAddress{int16_t(id)});
  return control;
}

/// Per-strip ids in two banks of eight: base + i for strips 0-7, base + 256 + i - 8 for 8-15.
[[nodiscard]] inline uint16_t BankedControlId(uint16_t base, int32_t strip) {
  return uint16_t(strip < 8 ? base + strip : base + 256 + strip - 8);
}

}  // namespace msgkit
