// EQResponseCurve.h — axis mappings of the EQ graph and the analogue response of its band types.
#pragma once

#include <cstdint>

namespace msgkit {

/// Pixel mappings of the EQ graph: 10 octaves from 20 Hz across the width, ±20 dB
/// (or ±180°) across the height. Conversions to int truncate toward zero; a value
/// that would not fit an int (infinite, NaN or absurdly large, as a hostile server
/// could send) is held to ±1,000,000 pixels, NaN to 0.
[[nodiscard]] int32_t FrequencyToX(float frequency, int32_t width);
[[nodiscard]] float XToFrequency(int32_t x, int32_t width);
[[nodiscard]] int32_t GainToY(float gain, int32_t height);
[[nodiscard]] float YToGain(int32_t y, int32_t height);
[[nodiscard]] int32_t PhaseToY(float degrees, int32_t height);
[[nodiscard]] float YToPhase(int32_t y, int32_t height);
/// A float truncated toward zero as above.
[[nodiscard]] int32_t TruncateToPixel(float value);

/// Points of the response curve for a graph `width` pixels wide: one per two pixels,
/// 20 to 600.
[[nodiscard]] int32_t NumResponsePoints(int32_t width);
constexpr int32_t kMaxResponsePoints = 600;

/// One band's settings as the graph reads them (type code, dB, Hz, Q).
struct EQBandSettings {
  int32_t type = 0;
  float level = 0.0f;
  float frequency = 0.0f;
  float q = 0.0f;
};

/// True for the type codes that shape the curve (3, 4, 6 to 12); all others are flat.
[[nodiscard]] bool HasBandResponse(int32_t type);

/// The band's analogue response H(s) at s = j·ratio (ratio = f / f0) into out[0]
/// (real) and out[1] (imaginary), on 32-bit floats. A flat type gives (1, 0).
void EvaluateBandResponse(const EQBandSettings& band, float ratio, float out[2]);

/// Multiplies the band's response into curve[i] for the N = `numPoints` frequencies
/// f_i = 20 · 2^(10 · i / N). A flat type leaves the curve unchanged.
void MultiplyBandResponse(const EQBandSettings& band, int32_t numPoints, float (*curve)[2]);

/// Screen heights of one curve entry in a graph `height` pixels high: the magnitude
/// (0 dB at mid-height, ±20 dB at the edges, a zero or NaN magnitude at mid-height) and
/// the phase (±180° at the edges; a real part of exactly 0, or NaN, counts as 0°).
struct ResponseY {
  float magnitude = 0.0f;
  float phase = 0.0f;
};
[[nodiscard]] ResponseY ResponseToY(float re, float im, int32_t height);

}  // namespace msgkit
