// AmbraReverbModel.cpp — the reverb loop model behind the Ambra reverb-time graph: filter, reverb time, pixel mapping.
#include "windows/mixing/AmbraReverbModel.h"

#include "msgkit/util/PrimeNumbers.h"
#include "util/OrvUtilityFunctions.h"

#include <algorithm>
#include <cmath>

namespace msgkit {

namespace {

// Loop delays from this many samples up have no prime in the table above them.
constexpr float kLargestLoopDelay = 32749.0f;
// Keeps the band times above zero: a level of 100 percent would otherwise make t / t1 or t / t0 a
// division by zero.
constexpr float kShortestBandTime = 0.0001f;
constexpr float kMinDragTime = 0.2f;
constexpr float kMaxDragTime = 10.0f;
// Near 488 Hz and 977 Hz: where the mid-band reverb time is read.
constexpr float kMidBandLow = 0.06391587f;
constexpr float kMidBandHigh = 0.12783174f;

// Float to pixel, truncated toward zero; NaN and out-of-range values end at the limits.
int32_t PixelWithin(float value, int32_t low, int32_t high) {
  if (!(value >= float(low))) return low;  // NaN included
  if (value >= float(high)) return high;
  return int32_t(value);
}

// The limits are the outermost floats inside the int32 range, so the cast below them is always
// defined.
int32_t RoundHalfAway(float value) {
  if (!std::isfinite(value)) return 0;
  const float r = std::round(value);
  if (r >= 2147483520.0f) return INT32_MAX;
  if (r <= -2147483520.0f) return INT32_MIN;
  return int32_t(r);
}

}  // namespace

// Loop delay and gain keep their last values; valid_ is what makes ReverbTimeAt return 0.
void AmbraReverbFilter::Clear() {
  a1_ = a2_ = b0_ = b1_ = b2_ = 0.0f;
  valid_ = false;
}

float AmbraReverbFilter::ShelfPole(float frequency) {
  const float w = frequency / kAmbraSampleRate * kAmbraTwoPi;
  const float q = std::cos(w);
  if (q == 0.0f) return 0.0f;
  // This is tan² w, from 1 / cos² w − 1. Rounding can push it just below 0 for small w, hence the
  // checks before the square root. At 8000 Hz, w is 60 degrees, cos w is 0.5 and the pole is 2 −
  // 1.732 = 0.268.
  const float h = 1.0f / (q * q) - 1.0f;
  if (frequency < 11990.0f) return h < 0.0f ? 1.0f / q : 1.0f / q - std::sqrt(h);
  if (frequency <= 12010.0f) return 0.0f;
  // Above 12 kHz both cos w and tan w are negative, so adding the positive root is the same as
  // subtracting tan w.
  return 1.0f / q + (h > 0.0f ? std::sqrt(h) : 0.0f);
}

void AmbraReverbFilter::Update(const AmbraReverbParameters& p) {
  const float t = p.reverbTime;
  if (!std::isfinite(t) || !std::isfinite(p.deltaMax) || !std::isfinite(p.shapeFactor)) {
    Clear();
    return;
  }
  const float logDelta = p.deltaMax > 0.0f ? std::log10(p.deltaMax) : 1.0f;
  // The power of 1 is 1, so the shape equals the shape factor: 1.5 gives 0.5 + 1 = 1.5.
  const float shape = (p.shapeFactor - 1.0f) * std::pow(1.0f, 0.9f) + 1.0f;
  // deltaMax below 1 has a negative logarithm, which makes x positive: t = 1, deltaMax = 0.1 and
  // shape 1 give about 16000 samples. At 1 or more, or at 0 and below, x is not positive and the
  // delay starts from 0.
  float x = -16000.0f * t * logDelta * shape;
  // A hostile or absurd value must never reach the float-to-unsigned conversion.
  if (!std::isfinite(x) || x >= kLargestLoopDelay) {
    Clear();
    return;
  }
  if (x < 0.0f) x = 0.0f;
  uint32_t n = uint32_t(x);
  if (RoundUpToPrime(n) != 0) {
    Clear();
    return;
  }
  loopDelay_ = float(n);
  // A zero time would be a divisor in the gain below, so this check must come before it.
  if (t == 0.0f || p.shapeFactor == 0.0f) {
    Clear();
    return;
  }
  const float k1 = ShelfPole(p.freq[1]);
  const float k0 = ShelfPole(p.freq[0]);
  const float t1 = std::max(t * (1.0f - p.level[1] / 100.0f), kShortestBandTime);
  const float t0 = std::max(t * (1.0f - p.level[0] / 100.0f), kShortestBandTime);
  // The gain of one pass that adds up to −60 dB after t seconds. A delay of 4800 samples is 0.1 s,
  // so t = 1 gives 10^−0.3, about 0.5 or 6 dB per pass.
  const float g = std::pow(10.0f, -3.0f * loopDelay_ / (kAmbraSampleRate * t));
  // Chosen so that g · g1 = g^(t / t1), the loop gain for a reverb time of t1. With t = 2 and t1 =
  // 1, g1 equals g.
  const float g1 = std::pow(g, t / t1 - 1.0f);
  float c0 = 0.0f, c1 = 0.0f, g0 = 0.0f;
  // As a high shelf the first stage is 1 at 0 Hz and g1 at the top, so the second stage starts
  // from g · g1 and only adds the step from t1 to t0. As a low shelf it is g1 at 0 Hz and 1 at the
  // top, so the second stage starts from g. Either way the top of the band decays in t0.
  if (p.type[1] == 1) {
    c0 = (g1 + 1.0f) / 2.0f + k1 * (g1 - 1.0f) / 2.0f;
    c1 = 1.0f - (c0 + k1);
    g0 = std::pow(g * g1, t1 / t0 - 1.0f);
  } else {
    c0 = (g1 + 1.0f) / 2.0f - k1 * (g1 - 1.0f) / 2.0f;
    c1 = c0 - (k1 + 1.0f);
    g0 = std::pow(g, t / t0 - 1.0f);
  }
  const float d0 = (g0 + 1.0f) / 2.0f + k0 * (g0 - 1.0f) / 2.0f;
  const float d1 = 1.0f - (d0 + k0);
  // The two first-order stages multiplied out into one second-order filter.
  a1_ = -(k1 + k0);
  a2_ = k1 * k0;
  b0_ = c0 * d0;
  b1_ = c1 * d0 + d1 * c0;
  b2_ = c1 * d1;
  loopGain_ = g;
  valid_ = true;
  // NaN levels or frequencies leave nothing drawable: keep the filter cleared instead.
  for (float v : {a1_, a2_, b0_, b1_, b2_, loopGain_}) {
    if (!std::isfinite(v)) {
      Clear();
      return;
    }
  }
}

// Inverts the gain formula of Update at one frequency: −3 · delay / (log10(gain) · rate). A
// magnitude of 0 uses 1 in place of its logarithm, which would be infinite.
float AmbraReverbFilter::ReverbTimeAt(float w) const {
  if (!valid_) return 0.0f;
  const float c1 = std::cos(w), s1 = -std::sin(w);
  const float c2 = std::cos(2.0f * w), s2 = -std::sin(2.0f * w);
  float h[2];
  ComplexDivide(h, b0_ + b1_ * c1 + b2_ * c2, b1_ * s1 + b2_ * s2, 1.0f + a1_ * c1 + a2_ * c2, a1_ * s1 + a2_ * s2);
  const float m = loopGain_ * std::sqrt(h[0] * h[0] + h[1] * h[1]);
  const float l = m > 0.0f ? std::log10(m) : 1.0f;
  return -3.0f * loopDelay_ / (l * kAmbraSampleRate);
}

float AmbraReverbFilter::MidBandReverbTime() const {
  return (ReverbTimeAt(kMidBandLow) + ReverbTimeAt(kMidBandHigh)) / 2.0f;
}

int32_t AmbraFrequencyToX(float frequency, int32_t w) {
  if (!(frequency > 0.0f) || w < 1) return 0;
  // The + 0.5 makes the later truncation round to nearest: 640 Hz is 5 octaves above 20 Hz, so at
  // w = 1000 it falls on pixel 500.
  const float x = float(w) * std::log2(frequency / 20.0f) / 10.0f + 0.5f;
  return PixelWithin(x, 0, w - 1);
}

float AmbraXToFrequency(int32_t x, int32_t w) {
  if (w < 2) return 20.0f;
  const float at = float(std::clamp(x, 0, w - 1));
  // Divides by w − 1 so that the last pixel reaches the full ten octaves, 20480 Hz, which is then
  // held to 20000.
  return std::clamp(20.0f * std::pow(2.0f, 10.0f * at / float(w - 1)), 20.0f, 20000.0f);
}

int32_t AmbraTimeToY(float seconds, float top, int32_t h) {
  if (!(top > 0.0f)) return 0;
  // Not held to the graph: with top = 4 and h = 200, 1 s gives 150, while a time above top gives a
  // negative y.
  return RoundHalfAway(float(h) * (top - seconds) / top);
}

float AmbraYToReverbTime(int32_t y, int32_t h, float top) {
  if (h <= 0) return 0.0f;
  const float t = float(h - y) / float(h) * top;
  // Written negated so that a NaN also ends at the minimum.
  if (!(t >= kMinDragTime)) return kMinDragTime;
  return std::min(t, kMaxDragTime);
}

float AmbraYToPercent(int32_t y, int32_t h) {
  if (h <= 0) return 0.0f;
  return std::clamp(float(y) / float(h) * 100.0f, 0.0f, 100.0f);
}

int32_t AmbraPercentToY(float percent, int32_t h) {
  // The wide limits only keep the conversion to int defined; the result may lie outside the graph.
  return PixelWithin(float(h) * percent / 100.0f, -1000000, 1000000);
}

bool AmbraReverbCurveDrawable(const AmbraReverbParameters& p) {
  return p.freq[1] < p.freq[0] && (p.type[1] == 0 || p.level[1] < p.level[0]);
}

void AmbraReverbCurvePoints(const AmbraReverbFilter& filter, int32_t w, int32_t h, float top,
                            std::vector<int32_t>& points) {
  points.clear();
  if (w <= 0 || h <= 0) return;
  const int32_t steps = std::clamp(w / 3, 20, 300);
  const float dx = float(w) / float(steps);
  const float right = AmbraXToFrequency(w, w);
  // Makes 2^10 · scale the radians per sample of the right edge. With that edge at 20 kHz, x = 0
  // stands for 20000 / 1024, about 19.5 Hz.
  const float scale = kAmbraTwoPi / 1024.0f * right / kAmbraSampleRate;
  for (int32_t i = 0;; ++i) {
    const float x = float(i) * dx;
    // Runs one step past the right edge so the line reaches it: w = 600 gives steps of 3 pixels
    // and x values from 0 to 603.
    if (!(x <= float(w) + dx)) break;
    const float t = filter.ReverbTimeAt(std::pow(2.0f, 10.0f * x / float(w)) * scale);
    const float y = (1.0f - t / top) * float(h);
    points.push_back(int32_t(x));
    points.push_back(PixelWithin(y, 0, h));
  }
}

}  // namespace msgkit
