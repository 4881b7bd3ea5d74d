// MapValues.h — the Panoscape values of engine addresses of kinds 3 and 7: one runtime record per bus.
#pragma once

#include <cstdint>

namespace msgkit::engine {

class PanoscapeRuntime;

/// Kind 3 values of bus `bus` (`value` 1-17, `index2` the axis or map slot where one is
/// named), in their wire forms:
///  1 position: (x + 1000) × 32 in the high 16 bits, (y + 1000) × 32 in the low ones;
///  2 trajectory id + 1 (0 none); 15 map A (index 2 = 0) or B (1) id + 1;
///  3 repetitions: 0 endless, 1 stopped, 2 the stored setting, else 10000 × passes + 3;
///  4 play time: the same, else trajectory units + 3;
///  5 position in the trajectory: 10000 × fraction + 1 (0: back to the start); 6 the same
///    in units + 1 (0: none);
///  7 rotation, 8 scale, 9 offset (index 2: 0 x, 1 y): (value + 10000) × 10000;
///  10 rate (1 = speed 100 %), 11 crossfade, 12 divergence, 13 level: × 10000;
///  14 enabled (not paused), 16 held, 17 isolation.
/// False when the bus or the value does not exist.
[[nodiscard]] bool ReadMapValue(const PanoscapeRuntime& runtime, int32_t bus, int32_t value, int32_t index2,
                                uint32_t* out);
/// Sets a kind 3 value without rendering the bus (the caller renders or recomputes it);
/// false when the address names nothing settable.
[[nodiscard]] bool SetMapValue(PanoscapeRuntime& runtime, int32_t bus, int32_t value, int32_t index2,
                               uint32_t number);

/// Kind 7: the stored motion settings 3-6 of bus `bus` (the wire forms of kind 3's 3-6).
[[nodiscard]] bool ReadMapMotion(const PanoscapeRuntime& runtime, int32_t bus, int32_t value, uint32_t* out);
/// Stores one; with `apply` it is also set as kind 3's value of the same number.
[[nodiscard]] bool SetMapMotion(PanoscapeRuntime& runtime, int32_t bus, int32_t value, uint32_t number, bool apply);

}  // namespace msgkit::engine
