// StressRoutines.h — the launcher's clock, CPU, memory and floating-point test routines, each bounded in time and memory.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// The clocks and the sleep of the stress routines. The routines run on the launcher's
/// own thread and are meant to block; tests pass a clock whose time moves only when
/// read or slept, so no test waits in real time.
class IStressClock {
 public:
  virtual ~IStressClock() = default;
  /// Microseconds since 1970 (wall clock).
  [[nodiscard]] virtual uint64_t WallMicros() = 0;
  /// Microseconds of the monotonic clock.
  [[nodiscard]] virtual uint64_t RunMicros() = 0;
  virtual void Sleep(uint64_t micros) = 0;
};

/// The process's real clocks.
class SystemStressClock final : public IStressClock {
 public:
  [[nodiscard]] uint64_t WallMicros() override;
  [[nodiscard]] uint64_t RunMicros() override;
  void Sleep(uint64_t micros) override;
};

/// How long a routine may run and how much memory it may take. The routines were
/// designed to run until the process is stopped and to eat all memory; a routine left
/// running on a shared machine must end by itself.
struct StressRoutineLimits {
  /// Run time from the routine's start; then it logs and returns.
  uint64_t maxRunMicros = 3600ull * 1000000ull;
  /// Largest testmem block and largest eatmem total.
  uint64_t maxMemoryBytes = 1024ull * 1048576ull;
};

/// The limits, with the options "maxseconds" and "maxmegs" (whole numbers above 0)
/// replacing the defaults.
[[nodiscard]] StressRoutineLimits StressLimitsFromOptions(const Message& options);

/// True for the names of the routines: "clock", "testclock", "eatcpu", "testfloat",
/// "testmem", "eatmem".
[[nodiscard]] bool IsStressRoutineName(const char* name);
/// Runs the routine named by `name` with its options: 0 when it ended at its time
/// limit, cycle count or memory goal, -1 when it failed (logged) or `name` names none.
[[nodiscard]] int32_t RunStressRoutine(const char* name, const Message& options, const StressRoutineLimits& limits,
                                       IStressClock& clock);

/// "clock": every "period" µs (default one second) logs the wall and the run time.
[[nodiscard]] int32_t RunClockRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock);
/// "testclock": reads the run time without pause and logs it once a second.
[[nodiscard]] int32_t RunTestClockRoutine(const StressRoutineLimits& limits, IStressClock& clock);
/// "eatcpu": spins for "percent" of each second (0 gives 99) and sleeps the rest.
[[nodiscard]] int32_t RunEatCpuRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock);
/// "testfloat": adds the same random reals twice and logs any difference.
[[nodiscard]] int32_t RunTestFloatRoutine(const StressRoutineLimits& limits, IStressClock& clock);
/// "testmem": writes and reads back a "megs" block (default 75) for "count" cycles
/// (0: until the time limit). -1 when the block cannot be had or a byte reads back wrong.
[[nodiscard]] int32_t RunTestMemRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock);
/// "eatmem": takes "chunksize"-byte chunks (default 1024) from the system heap every
/// "delay" µs up to "max" megabytes (-1 or absent: the memory limit), holds them until
/// the time limit, then gives them back. -1 when an allocation failed.
[[nodiscard]] int32_t RunEatMemRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock);

/// testmem's check of one cycle: the index of the first byte of `block` that is not
/// (cycle + index) mod 256, or `size` when all are.
[[nodiscard]] uint64_t FindMemoryPatternError(const uint8_t* block, uint64_t size, uint64_t cycle);

}  // namespace msgkit
