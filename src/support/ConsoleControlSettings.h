// ConsoleControlSettings.h — console-wide values every console control reads: debounce time, LED brightness, lock.
#pragma once

#include <cstdint>

namespace msgkit {

/// The debounce time of a control that has none of its own (µs) until changed.
constexpr uint64_t kDefaultDebounceMicros = 100000;
/// LED brightness steps are held within -2..2.
constexpr int32_t kMinLEDBrightnessSteps = -2;
constexpr int32_t kMaxLEDBrightnessSteps = 2;

// Plain process-wide values: the console daemon runs its controls on one thread, and so
// must every caller.

/// All bits set selects the default; logs the time now in force (ms).
void SetDefaultDebounceTime(uint64_t micros);
[[nodiscard]] uint64_t GetDefaultDebounceTime();
/// Stored as given; the control logic keeps it within -2..2.
void SetLEDBrightnessSteps(int32_t steps);
[[nodiscard]] int32_t GetLEDBrightnessSteps();
void SetConsoleLocked(bool locked);
[[nodiscard]] bool IsConsoleLocked();

}  // namespace msgkit
