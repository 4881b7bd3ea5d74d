// FrameClock.cpp — the simulated frame tick clock: a rate measured from the frame's reports and a base that each report moves.
#include "zeb9/subsys/FrameClock.h"

namespace msgkit::engine {

namespace {

constexpr uint64_t kRateScale = 100'000'000;  // ticks per µs x 10^8 = ticks per 100 s
constexpr uint32_t kMaxSampledStep = 1000;
constexpr uint64_t kMaxSample = 0xFFFFFFFFu / kFrameRateSamples;

}  // namespace

FrameClock::FrameClock() {
  for (uint32_t& s : samples_) s = kNominalFrameRate;
}

uint32_t FrameClock::Now(uint64_t runTimeMicros) const {
  const uint64_t elapsed = runTimeMicros >= baseRunTimeMicros_ ? runTimeMicros - baseRunTimeMicros_ : 0;
  return uint32_t(baseTicks_ + elapsed * rate_ / kRateScale);
}

void FrameClock::BaseIfUnset(uint64_t runTimeMicros) {
  if (baseRunTimeMicros_ != 0) return;
  baseRunTimeMicros_ = runTimeMicros;
  baseTicks_ = 0;
}

void FrameClock::Sync(uint32_t frameTicks, uint64_t runTimeMicros) {
  if (frameTicks > baseTicks_ && frameTicks - baseTicks_ < kMaxSampledStep && runTimeMicros > baseRunTimeMicros_) {
    uint64_t sample = uint64_t(frameTicks - baseTicks_) * kRateScale / (runTimeMicros - baseRunTimeMicros_);
    // Two reports microseconds apart give absurd rates; capped, ten of them still sum in 32 bits.
    if (sample > kMaxSample) sample = kMaxSample;
    if (sample > 0) {
      ringIndex_ = (ringIndex_ + 1) % kFrameRateSamples;
      sum_ = sum_ - samples_[ringIndex_] + uint32_t(sample);
      samples_[ringIndex_] = uint32_t(sample);
    }
    rate_ = sum_ / kFrameRateSamples;
  }
  baseTicks_ = frameTicks;
  baseRunTimeMicros_ = runTimeMicros;
}

}  // namespace msgkit::engine
