// FrameClock.h — the simulated frame tick clock: a rate measured from the frame's reports and a base that each report moves.
#pragma once

#include <cstdint>

namespace msgkit::engine {

/// Frame ticks per 100 seconds at the nominal 93.75 ticks per second.
constexpr uint32_t kNominalFrameRate = 9375;
constexpr int32_t kFrameRateSamples = 10;

/// Counts frame ticks from the run time: base ticks plus the elapsed time at the
/// measured rate. Each tick count the frame reports re-bases it; reports that move
/// forward by less than 1000 ticks also add a rate sample to a ring of ten. Plain
/// value; engine thread only.
class FrameClock {
 public:
  FrameClock();
  /// Frame ticks at `runTimeMicros`, truncated to 32 bits.
  [[nodiscard]] uint32_t Now(uint64_t runTimeMicros) const;
  /// Re-bases on a reported tick count, measuring the rate on small forward steps.
  void Sync(uint32_t frameTicks, uint64_t runTimeMicros);
  /// Starts counting from 0 at `runTimeMicros` when never based.
  void BaseIfUnset(uint64_t runTimeMicros);

  [[nodiscard]] uint32_t Rate() const { return rate_; }
  [[nodiscard]] uint32_t BaseTicks() const { return baseTicks_; }
  [[nodiscard]] uint64_t BaseRunTimeMicros() const { return baseRunTimeMicros_; }

 private:
  uint64_t baseRunTimeMicros_ = 0;
  uint32_t baseTicks_ = 0;
  uint32_t rate_ = kNominalFrameRate;
  uint32_t samples_[kFrameRateSamples];
  int32_t ringIndex_ = 0;
  uint32_t sum_ = kNominalFrameRate * kFrameRateSamples;
};

}  // namespace msgkit::engine
