// AmbraERTaps.h — early-reflection tap generation from Min, Max, Spread and Atten, and the estimate back from taps.
#pragma once

#include <cstdint>
#include <vector>

namespace msgkit {

/// The largest early-reflection tap delay in samples.
constexpr int32_t kMaxERTapDelay = 32767;

/// One tap as generated: its delay in samples and its level in dB (−1.0 when the meter
/// curve gave no level).
struct ERTapValues {
  int32_t delay = 0;
  float level = 0.0f;
};

/// A tap's current values as the gateway knows them; a missing one is not compared.
struct ERKnownTap {
  bool hasDelay = false;
  int32_t delay = 0;  // 0 for a value of another type
  bool hasLevel = false;
  float level = 0.0f;  // 0.0 for a value of another type
};

/// What the estimate gives back: the delay range and the two shape values (0.0 to 1.0).
struct ERTapMeta {
  int32_t minDelay = 0;
  int32_t maxDelay = 0;
  float spread = 0.0f;
  float atten = 0.0f;
};

/// Generates `count` taps from `minDelay` (raised to 1) to exactly `maxDelay`: consecutive
/// taps are spaced by the primes of the window starting at prime number `start` (0 is 2),
/// largest first, scaled so the spacings add up to the range; levels fall as
/// (first delay / delay)^exponent on the meter curve. Delays are held to 0 .. 32767.
/// False with `out` empty when there are fewer than 2 taps or the window leaves the table.
bool GenerateERTaps(int32_t start, float exponent, int32_t count, int32_t minDelay, int32_t maxDelay,
                    std::vector<ERTapValues>& out);

/// Spread = Atten = k / 100 for the k whose taps (spread window 100 − k, exponent k / 100)
/// are nearest the known ones: delays by mean absolute error, levels likewise, each
/// search on its own, ties to the smaller k. Min and Max are the known delay range.
[[nodiscard]] ERTapMeta EstimateERTapMeta(const std::vector<ERKnownTap>& known);

/// The prime window start of a spread (0.0 to 1.0; outside held to the ends).
[[nodiscard]] int32_t ERSpreadToStart(float spread);

}  // namespace msgkit
