// MonotonicClock.h — microseconds of CLOCK_MONOTONIC for deadlines in the platform layer.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

inline uint64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1'000'000 + uint64_t(now.tv_nsec) / 1000;
}

}  // namespace platform
