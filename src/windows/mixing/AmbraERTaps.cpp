// AmbraERTaps.cpp — early-reflection tap generation from Min, Max, Spread and Atten, and the estimate back from taps.
#include "windows/mixing/AmbraERTaps.h"

#include "controlpoints/ControlPointValue.h"
#include "msgkit/util/PrimeNumbers.h"
#include "util/ValueNormalizerFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

// Spaces taps between a shortest and a longest delay in proportion to a run of consecutive primes,
// and derives each level from the ratio of first delay to tap delay. The spread picks where the
// run starts: late primes are nearly equal and give even gaps, early ones differ widely. The
// estimate works backwards by brute force, generating taps for each of the 101 steps and keeping
// the step that lies nearest the known values.
constexpr int32_t kNumSpreadSteps = 100;

// Prime number `index` counted from 2: the table itself starts with 1.
bool TapPrime(int64_t index, uint32_t& out) {
  // The upper bound leaves room for the + 1 below, so the index cannot wrap to 0.
  if (index < 0 || index >= int64_t(UINT32_MAX)) return false;
  return PrimeNumberAt(uint32_t(index + 1), out) == 0;
}

int64_t RoundHalfAwayToInt64(float value) {
  if (!std::isfinite(value)) return 0;
  return int64_t(std::clamp(std::round(double(value)), -1e15, 1e15));
}

}  // namespace

// Runs against the spread: 0.0 gives 100, 0.25 gives 75 and 1.0 gives 0.
int32_t ERSpreadToStart(float spread) {
  const float n = std::round(spread * float(kNumSpreadSteps));
  if (!(n > 0.0f)) return kNumSpreadSteps;  // NaN too
  if (n > float(kNumSpreadSteps)) return 0;
  return kNumSpreadSteps - int32_t(n);
}

bool GenerateERTaps(int32_t start, float exponent, int32_t count, int32_t minDelay, int32_t maxDelay,
                    std::vector<ERTapValues>& out) {
  out.clear();
  uint32_t prime = 0;
  if (!TapPrime(start, prime) || count < 2) return false;
  uint64_t sum = 0;
  // There are count − 1 gaps and so count − 1 primes. For start 0, count 4, delays 10 to 110 the
  // primes are 2, 3 and 5, the sum is 10 and the scale is 100 / 10 = 10.
  for (int32_t i = 1; i < count; ++i) {
    if (TapPrime(int64_t(start) + i - 1, prime)) sum += prime;
  }
  if (sum == 0) return false;
  const float scale = float(int64_t(maxDelay) - minDelay) / float(sum);
  const ControlPointValueNormalizerRef meter = GetMeterLevelNormalizer();
  int64_t cur = std::max(minDelay, 1);
  int64_t ref = cur;
  // One past the last prime of the window, as the loop decrements before reading. In the example k
  // starts at 3, the gaps are 50, 30 and 20, and the taps land on 10, 60, 90 and 110.
  int64_t k = int64_t(count) + start - 1;
  out.reserve(size_t(count));
  for (int32_t d = 0; d < count; ++d) {
    if (d == 0) ref = std::max<int64_t>(cur, 1);
    // Set outright, so the rounding of the gaps cannot move the last tap off maxDelay.
    if (d == count - 1) cur = maxDelay;
    ERTapValues tap;
    tap.delay = int32_t(std::clamp<int64_t>(cur, 0, kMaxERTapDelay));
    // An exponent of 0 gives 1 for each tap and so equal levels; a larger one makes later taps
    // fall faster.
    const float r = std::pow(float(ref) / float(cur), exponent);
    const ControlPointValue level = meter ? meter->Denormalize(ControlPointValue(r)) : ControlPointValue();
    tap.level = level.GetType() == kValueTypeFloat ? level.GetFloat() : -1.0f;
    out.push_back(tap);
    --k;
    if (TapPrime(k, prime)) cur += RoundHalfAwayToInt64(scale * float(prime));
  }
  return true;
}

ERTapMeta EstimateERTapMeta(const std::vector<ERKnownTap>& known) {
  ERTapMeta meta;
  int32_t minD = 0;
  int32_t maxD = 0;
  for (size_t d = 0; d < known.size(); ++d) {
    if (!known[d].hasDelay) continue;
    const int32_t v = known[d].delay;
    if (d == 0) {
      minD = maxD = v;
    } else {
      minD = std::min(minD, v);
      maxD = std::max(maxD, v);
    }
  }
  meta.minDelay = minD;
  meta.maxDelay = maxD;
  // A negative bestD means no candidate has been taken yet, so the first average is accepted
  // whatever its size.
  float bestD = -1.0f;
  float bestL = 10000.0f;
  int32_t bestSpread = 0;
  int32_t bestAtten = 0;
  std::vector<ERTapValues> staged;
  for (int32_t i = 0; i <= kNumSpreadSteps; ++i) {
    (void)GenerateERTaps(kNumSpreadSteps - i, float(i) / float(kNumSpreadSteps), int32_t(known.size()), minD, maxD,
                         staged);
    int64_t errD = 0;
    int64_t nD = 0;
    float errL = 0.0f;
    int64_t nL = 0;
    // staged is either empty or as long as known, so d is a valid index into both.
    for (size_t d = 0; d < staged.size(); ++d) {
      if (known[d].hasDelay) {
        errD += std::llabs(int64_t(known[d].delay) - staged[d].delay);
        ++nD;
      }
      if (known[d].hasLevel) {
        errL += std::fabs(known[d].level - staged[d].level);
        ++nL;
      }
    }
    if (nD > 0) {
      // Integer division: 7 samples over 4 taps count as 1. Candidates with the same whole average
      // tie, and the strict comparison keeps the earlier step.
      const float avgD = float(errD / nD);
      if (bestD < 0.0f || avgD < bestD) {
        bestD = avgD;
        bestSpread = i;
      }
    }
    if (nL > 0) {
      const float avgL = errL / float(nL);
      if (avgL < bestL) {
        bestL = avgL;
        bestAtten = i;
      }
    }
  }
  meta.spread = float(bestSpread) / float(kNumSpreadSteps);
  meta.atten = float(bestAtten) / float(kNumSpreadSteps);
  return meta;
}

}  // namespace msgkit
