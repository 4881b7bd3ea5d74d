// AmbraReverbModel.h — the reverb loop model behind the Ambra reverb-time graph: filter, reverb time, pixel mapping.
#pragma once

#include <cstdint>
#include <vector>

namespace msgkit {

/// 2π in single precision, as the unit's arithmetic rounds it.
constexpr float kAmbraTwoPi = 6.2831854820251465f;
constexpr float kAmbraSampleRate = 48000.0f;

/// The reverberation parameters of one Ambra unit as the graph reads them.
struct AmbraReverbParameters {
  float reverbTime = 0.0f;   // T, seconds of the middle band
  float deltaMax = 0.0f;     // D
  float shapeFactor = 0.0f;  // S
  int32_t type[2] = {0, 0};  // damping point 1: 0 low shelf, 1 high shelf
  float freq[2] = {0.0f, 0.0f};
  float level[2] = {0.0f, 0.0f};  // percent the reverb time is shortened beyond the corner
};

/// The reverb's feedback loop: a loop delay of a prime number of samples, its gain and
/// a two-stage first-order shelving damping filter, all in single precision at 48 kHz.
/// Update recomputes it; parameters that give no finite loop (a zero, infinite or NaN
/// time, a loop delay of 32749 samples or more) leave it cleared and invalid, so the
/// reverb time reads 0. Plain value type; any thread.
class AmbraReverbFilter {
 public:
  void Update(const AmbraReverbParameters& p);
  void Clear();

  /// The pole of a first-order shelf with corner `frequency` Hz: (1 − sin w) / cos w;
  /// 0 for corners within 10 Hz of 12 kHz (where cos w is near 0).
  [[nodiscard]] static float ShelfPole(float frequency);

  /// Reverb time in seconds at `w` radians per sample: the time the loop gain times the
  /// filter's magnitude takes to fall 60 dB; 0 when invalid.
  [[nodiscard]] float ReverbTimeAt(float w) const;
  /// The mean of the reverb time near 488 Hz and 977 Hz.
  [[nodiscard]] float MidBandReverbTime() const;

  [[nodiscard]] bool IsValid() const { return valid_; }
  [[nodiscard]] float LoopDelay() const { return loopDelay_; }
  [[nodiscard]] float LoopGain() const { return loopGain_; }
  // Combined filter (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
  [[nodiscard]] float A1() const { return a1_; }
  [[nodiscard]] float A2() const { return a2_; }
  [[nodiscard]] float B0() const { return b0_; }
  [[nodiscard]] float B1() const { return b1_; }
  [[nodiscard]] float B2() const { return b2_; }

 private:
  float a1_ = 0.0f, a2_ = 0.0f, b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f;
  float loopDelay_ = 0.0f;
  float loopGain_ = 0.0f;
  bool valid_ = false;
};

/// Pixel mappings of the reverb-time graph: ten octaves from 20 Hz across width `w`,
/// reverb time `top` seconds at the top and 0 at the bottom of height `h`.
[[nodiscard]] int32_t AmbraFrequencyToX(float frequency, int32_t w);
[[nodiscard]] float AmbraXToFrequency(int32_t x, int32_t w);
[[nodiscard]] int32_t AmbraTimeToY(float seconds, float top, int32_t h);
/// Reverb time at `y` relative to `top` (negative: `fallback`), held to 0.2 .. 10.0 s.
[[nodiscard]] float AmbraYToReverbTime(int32_t y, int32_t h, float top);
/// Damping percent at `y`, 0 at the top, 100 at the bottom.
[[nodiscard]] float AmbraYToPercent(int32_t y, int32_t h);
[[nodiscard]] int32_t AmbraPercentToY(float percent, int32_t h);

/// Whether the damping points describe a curve worth drawing: the mid/low corner below
/// the high one, and a high-shelf mid band that shortens less than the high band.
[[nodiscard]] bool AmbraReverbCurveDrawable(const AmbraReverbParameters& p);

/// The reverb-time curve as pixel points for a graph of w × h with `top` seconds at the
/// top: W / 3 steps (20 to 300) from 19.5 Hz to 20 kHz. `points` holds x, y pairs.
void AmbraReverbCurvePoints(const AmbraReverbFilter& filter, int32_t w, int32_t h, float top,
                            std::vector<int32_t>& points);

}  // namespace msgkit
