// StressRoutines.cpp — the launcher's clock, CPU, memory and floating-point test routines, each bounded in time and memory.
#include "zebcpxd/StressRoutines.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace msgkit {

namespace {

constexpr uint64_t kStressMicrosPerSecond = 1000000;
constexpr uint64_t kBytesPerMeg = 1048576;
constexpr uint64_t kDefaultClockPeriodMicros = 1000000;
constexpr uint64_t kTestClockPrintMicros = 1000000;
constexpr double kEatCpuPercentForZero = 99.0;
constexpr uint64_t kDefaultTestMemMegs = 75;
constexpr uint64_t kDefaultEatMemChunkBytes = 1024;
constexpr int kFloatArrayLength = 100;

// A block from the plain system heap, freed however the routine ends.
struct HeapBlock {
  explicit HeapBlock(uint64_t bytes) : data(bytes <= SIZE_MAX ? static_cast<uint8_t*>(malloc(size_t(bytes))) : nullptr) {}
  ~HeapBlock() { free(data); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  uint8_t* data;
};

// eatmem's chunks, each from the plain system heap (outside the memory accounting).
class ChunkList {
 public:
  explicit ChunkList(uint64_t capacity)
      : chunks_(capacity <= SIZE_MAX / sizeof(void*) ? static_cast<void**>(calloc(size_t(capacity), sizeof(void*)))
                                                     : nullptr),
        capacity_(chunks_ != nullptr ? capacity : 0) {}
  ~ChunkList() {
    for (uint64_t i = 0; i < count_; ++i) free(chunks_[i]);
    free(chunks_);
  }
  ChunkList(const ChunkList&) = delete;
  ChunkList& operator=(const ChunkList&) = delete;

  [[nodiscard]] bool IsValid() const { return chunks_ != nullptr; }
  // 0, or -1 when the chunk cannot be had (nothing kept).
  [[nodiscard]] int32_t AddChunk(uint64_t bytes) {
    if (count_ >= capacity_ || bytes > SIZE_MAX) return -1;
    uint8_t* chunk = static_cast<uint8_t*>(malloc(size_t(bytes)));
    if (chunk == nullptr) return -1;
    for (uint64_t i = 0; i < bytes; ++i) chunk[i] = static_cast<uint8_t>(i);  // touched, so really held
    chunks_[count_++] = chunk;
    return 0;
  }

 private:
  void** chunks_;
  uint64_t capacity_;
  uint64_t count_ = 0;
};

uint64_t UnsignedOption(const Message& options, const char* name, uint64_t fallback) {
  String text;
  if (options.ReadString(name, 0, text) != 0) return fallback;
  return ParseUnsignedDecimal64(text.Cstr());
}

// The run-time check every routine makes once per round.
class RunTimeBudget {
 public:
  RunTimeBudget(const char* routine, const StressRoutineLimits& limits, IStressClock& clock)
      : routine_(routine), limitMicros_(limits.maxRunMicros), clock_(clock), startMicros_(clock.RunMicros()) {}

  [[nodiscard]] uint64_t Elapsed() { return clock_.RunMicros() - startMicros_; }
  [[nodiscard]] uint64_t Remaining() {
    const uint64_t elapsed = Elapsed();
    return elapsed < limitMicros_ ? limitMicros_ - elapsed : 0;
  }
  // True (logged once) when the routine has run its time.
  [[nodiscard]] bool IsUsedUp() {
    if (Elapsed() < limitMicros_) return false;
    WriteLogLine(kLogInfo, "%s: run-time limit of %llu seconds reached, stopping.\n", routine_,
                 static_cast<unsigned long long>(limitMicros_ / kStressMicrosPerSecond));
    return true;
  }

 private:
  const char* routine_;
  uint64_t limitMicros_;
  IStressClock& clock_;
  uint64_t startMicros_;
};

unsigned long Megs(uint64_t bytes) { return static_cast<unsigned long>(bytes / kBytesPerMeg); }

}  // namespace

uint64_t SystemStressClock::WallMicros() { return CurrentWallTimeMicros(kTimeZoneUtc); }
uint64_t SystemStressClock::RunMicros() { return CurrentRunTimeMicros(); }
void SystemStressClock::Sleep(uint64_t micros) { (void)SleepMicros(micros); }

StressRoutineLimits StressLimitsFromOptions(const Message& options) {
  StressRoutineLimits limits;
  const uint64_t seconds = UnsignedOption(options, "maxseconds", 0);
  if (seconds > 0 && seconds <= UINT64_MAX / kStressMicrosPerSecond) limits.maxRunMicros = seconds * kStressMicrosPerSecond;
  const uint64_t megs = UnsignedOption(options, "maxmegs", 0);
  if (megs > 0 && megs <= UINT64_MAX / kBytesPerMeg) limits.maxMemoryBytes = megs * kBytesPerMeg;
  return limits;
}

int32_t RunClockRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock) {
  uint64_t period = UnsignedOption(options, "period", kDefaultClockPeriodMicros);
  if (period == 0) period = kDefaultClockPeriodMicros;
  WriteLogLine(kLogInfo, "Display Period=%lluus\n", static_cast<unsigned long long>(period));
  RunTimeBudget budget("clock", limits, clock);
  for (;;) {
    clock.Sleep(period);
    WriteLogLine(kLogInfo, "clock: GetCurrentTime64()=%llu GetRunTime64()=%llu\n",
                 static_cast<unsigned long long>(clock.WallMicros()), static_cast<unsigned long long>(clock.RunMicros()));
    if (budget.IsUsedUp()) return 0;
  }
}

int32_t RunTestClockRoutine(const StressRoutineLimits& limits, IStressClock& clock) {
  RunTimeBudget budget("testclock", limits, clock);
  uint64_t lastPrint = clock.RunMicros();
  for (;;) {
    const uint64_t now = clock.RunMicros();
    if (now - lastPrint >= kTestClockPrintMicros) {
      WriteLogLine(kLogInfo, "testclock:  now=%llu\n", static_cast<unsigned long long>(now));
      lastPrint = now;
    }
    if (budget.IsUsedUp()) return 0;
  }
}

int32_t RunEatCpuRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock) {
  String text;
  double percent = options.ReadString("percent", 0, text) == 0 ? strtod(text.Cstr(), nullptr) : 0.0;
  if (!(percent >= 0.0)) percent = 0.0;  // also a text that is no number (NaN)
  if (percent > 100.0) percent = 100.0;
  if (percent == 0.0) percent = kEatCpuPercentForZero;
  const uint64_t busyMicros = static_cast<uint64_t>(percent / 100.0 * double(kStressMicrosPerSecond));
  const uint64_t restMicros = kStressMicrosPerSecond - busyMicros;
  WriteLogLine(kLogWarning, "eatcpu: Will spin-loop for %lluus, then Snooze64() for %lluus, then repeat\n",
               static_cast<unsigned long long>(busyMicros), static_cast<unsigned long long>(restMicros));
  RunTimeBudget budget("eatcpu", limits, clock);
  clock.Sleep(kStressMicrosPerSecond);
  WriteLogLine(kLogWarning, "eatcpu: Beginning debug/stress loop in one second:  I'm chewing up %.02f%% of the CPU!\n",
               percent);
  for (;;) {
    const uint64_t secondStart = clock.RunMicros();
    while (clock.RunMicros() - secondStart < busyMicros) {
    }
    if (restMicros > 0) clock.Sleep(restMicros);
    if (budget.IsUsedUp()) return 0;
  }
}

int32_t RunTestFloatRoutine(const StressRoutineLimits& limits, IStressClock& clock) {
  RunTimeBudget budget("testfloat", limits, clock);
  std::mt19937 generator(static_cast<uint32_t>(clock.RunMicros()));
  std::uniform_real_distribution<double> real(-1.0e6, 1.0e6);
  // Volatile, so the two additions are really made twice and compared, not folded into one.
  volatile double a[kFloatArrayLength];
  volatile double b[kFloatArrayLength];
  volatile double first[kFloatArrayLength];
  volatile double second[kFloatArrayLength];
  int32_t result = 0;
  for (;;) {
    for (int i = 0; i < kFloatArrayLength; ++i) {
      a[i] = real(generator);
      b[i] = real(generator);
    }
    volatile double firstSum = 0.0;
    volatile double secondSum = 0.0;
    for (int i = 0; i < kFloatArrayLength; ++i) {
      first[i] = a[i] + b[i];
      firstSum = firstSum + first[i];
    }
    for (int i = 0; i < kFloatArrayLength; ++i) {
      second[i] = a[i] + b[i];
      secondSum = secondSum + second[i];
    }
    for (int i = 0; i < kFloatArrayLength; ++i) {
      if (first[i] != second[i]) {
        WriteLogLine(kLogInfo, "ACK! %i\n", i);
        result = -1;
      }
    }
    if (firstSum != secondSum) {
      WriteLogLine(kLogInfo, "MISMATCH %f vs %f\n", double(firstSum), double(secondSum));
      result = -1;
    }
    if (budget.IsUsedUp()) return result;
  }
}

uint64_t FindMemoryPatternError(const uint8_t* block, uint64_t size, uint64_t cycle) {
  // Read through a volatile view: the compiler must not assume the bytes it just wrote.
  const volatile uint8_t* bytes = block;
  for (uint64_t i = 0; i < size; ++i) {
    if (bytes[i] != static_cast<uint8_t>(cycle + i)) return i;
  }
  return size;
}

int32_t RunTestMemRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock) {
  uint64_t megs = UnsignedOption(options, "megs", kDefaultTestMemMegs);
  if (megs == 0) megs = kDefaultTestMemMegs;
  const uint64_t cycles = UnsignedOption(options, "count", 0);
  const uint64_t limitMegs = limits.maxMemoryBytes / kBytesPerMeg;
  if (megs > limitMegs) {
    WriteLogLine(kLogWarning, "testmem: %lu megs is above the memory limit; testing %lu megs.\n",
                 static_cast<unsigned long>(megs), static_cast<unsigned long>(limitMegs));
    megs = limitMegs;
  }
  const uint64_t size = megs * kBytesPerMeg;
  HeapBlock block(size);
  if (block.data == nullptr || size == 0) {
    WriteLogLine(kLogCritical, "Unable to allocate %lu megs of RAM for testing!\n", static_cast<unsigned long>(megs));
    return -1;
  }
  WriteLogLine(kLogInfo, "Running memory-test routine on %lu megs of RAM\n", static_cast<unsigned long>(megs));
  if (cycles > 0) {
    WriteLogLine(kLogInfo, "This test will run for %lu cycle(s).\n", static_cast<unsigned long>(cycles));
  } else {
    WriteLogLine(kLogInfo, "This test will run indefinitely.  Press CTRL-C to stop the test.\n");
  }
  RunTimeBudget budget("testmem", limits, clock);
  for (uint64_t cycle = 0; cycles == 0 || cycle < cycles; ++cycle) {
    volatile uint8_t* bytes = block.data;
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(cycle + i);
    const uint64_t bad = FindMemoryPatternError(block.data, size, cycle);
    if (bad < size) {
      WriteLogLine(kLogCritical, "Memory error detected, expected %02x, got %02x at byte index %lu!  Aborting!\n",
                   unsigned(static_cast<uint8_t>(cycle + bad)), unsigned(block.data[bad]), static_cast<unsigned long>(bad));
      return -1;
    }
    WriteLogLine(kLogInfo, "Memory test cycle #%lu passed.\n", static_cast<unsigned long>(cycle));
    if (budget.IsUsedUp()) return 0;
  }
  return 0;
}

int32_t RunEatMemRoutine(const Message& options, const StressRoutineLimits& limits, IStressClock& clock) {
  uint64_t chunk = UnsignedOption(options, "chunksize", kDefaultEatMemChunkBytes);
  if (chunk == 0) chunk = kDefaultEatMemChunkBytes;
  const uint64_t delay = UnsignedOption(options, "delay", 0);
  String maxText;
  const int64_t maxMegs = options.ReadString("max", 0, maxText) == 0 ? ParseSignedInt64(maxText.Cstr()) : -1;
  uint64_t target = limits.maxMemoryBytes;
  if (maxMegs < 0) {
    WriteLogLine(kLogWarning, "eatmem: Eating up all available memory, in chunks of %lu bytes (delay=%lluus)\n",
                 static_cast<unsigned long>(chunk), static_cast<unsigned long long>(delay));
    WriteLogLine(kLogWarning, "eatmem: stopping at the memory limit of %lu megs\n", Megs(target));
  } else {
    if (uint64_t(maxMegs) <= target / kBytesPerMeg) target = uint64_t(maxMegs) * kBytesPerMeg;
    WriteLogLine(kLogWarning, "eatmem: Eating up %lu megs of memory, in chunks of %lu bytes (delay=%lluus)\n",
                 Megs(target), static_cast<unsigned long>(chunk), static_cast<unsigned long long>(delay));
  }
  if (target > 0 && chunk > target) chunk = target;  // never past the goal in one step

  RunTimeBudget budget("eatmem", limits, clock);
  ChunkList chunks(target / chunk + 1);
  if (!chunks.IsValid()) {
    WriteLogLine(kLogError, "malloc(%lu) failed!\n", static_cast<unsigned long>((target / chunk + 1) * sizeof(void*)));
    return -1;
  }
  uint64_t total = 0;
  while (total + chunk <= target) {
    if (chunks.AddChunk(chunk) != 0) {
      WriteLogLine(kLogError, "malloc(%lu) failed!\n", static_cast<unsigned long>(chunk));
      return -1;
    }
    const uint64_t before = total;
    total += chunk;
    if (total / kBytesPerMeg != before / kBytesPerMeg) {
      WriteLogLine(kLogInfo, "Total allocation is now %lu (in chunks of %lu bytes)\n", static_cast<unsigned long>(total),
                   static_cast<unsigned long>(chunk));
    }
    if (delay > 0) clock.Sleep(delay);
    if (budget.IsUsedUp()) return 0;
  }
  WriteLogLine(kLogInfo,
               "Reached maximum allocation count (%lu megs), now going to sleep until the run-time limit. (Press "
               "ctrl-c to quit)\n",
               Megs(total));
  const uint64_t remaining = budget.Remaining();
  if (remaining > 0) clock.Sleep(remaining);
  (void)budget.IsUsedUp();
  return 0;
}

bool IsStressRoutineName(const char* name) {
  if (name == nullptr) return false;
  for (const char* routine : {"clock", "testclock", "eatcpu", "testfloat", "testmem", "eatmem"}) {
    if (strcmp(name, routine) == 0) return true;
  }
  return false;
}

int32_t RunStressRoutine(const char* name, const Message& options, const StressRoutineLimits& limits,
                         IStressClock& clock) {
  if (name == nullptr) return -1;
  if (strcmp(name, "clock") == 0) return RunClockRoutine(options, limits, clock);
  if (strcmp(name, "testclock") == 0) return RunTestClockRoutine(limits, clock);
  if (strcmp(name, "eatcpu") == 0) return RunEatCpuRoutine(options, limits, clock);
  if (strcmp(name, "testfloat") == 0) return RunTestFloatRoutine(limits, clock);
  if (strcmp(name, "testmem") == 0) return RunTestMemRoutine(options, limits, clock);
  if (strcmp(name, "eatmem") == 0) return RunEatMemRoutine(options, limits, clock);
  return -1;
}

}  // namespace msgkit
