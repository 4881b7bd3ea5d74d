// EQResponseCurve.cpp — axis mappings of the EQ graph and the analogue response of its band types.
#include "windows/mixing/EQResponseCurve.h"

#include "util/OrvUtilityFunctions.h"

#include <algorithm>
#include <cmath>

namespace msgkit {

namespace {

constexpr float kCurvePi = 3.14159265358979f;
// Far outside any screen, yet safe to add a few pixels to and to truncate.
constexpr float kCurvePixelLimit = 1000000.0f;

const float kCurveLog2 = std::log(2.0f);

void MultiplyInto(float a[2], const float b[2]) {
  const float re = a[0] * b[0] - a[1] * b[1];
  const float im = a[0] * b[1] + a[1] * b[0];
  a[0] = re;
  a[1] = im;
}

}  // namespace

int32_t TruncateToPixel(float value) {
  if (std::isnan(value)) return 0;
  return int32_t(std::clamp(value, -kCurvePixelLimit, kCurvePixelLimit));
}

int32_t FrequencyToX(float frequency, int32_t width) {
  if (!(frequency > 0.0f)) return 0;
  return TruncateToPixel(std::log(frequency / 20.0f) / kCurveLog2 / 10.0f * float(width));
}

float XToFrequency(int32_t x, int32_t width) {
  if (width <= 0) return 20.0f;
  return 20.0f * std::pow(2.0f, 10.0f * float(x) / float(width));
}

int32_t GainToY(float gain, int32_t height) { return TruncateToPixel((1.0f - gain / 20.0f) * float(height) / 2.0f); }

float YToGain(int32_t y, int32_t height) {
  if (height <= 0) return 0.0f;
  return (1.0f - 2.0f * float(y) / float(height)) * 20.0f;
}

int32_t PhaseToY(float degrees, int32_t height) {
  return TruncateToPixel((1.0f - degrees / 180.0f) * float(height) / 2.0f);
}

float YToPhase(int32_t y, int32_t height) {
  if (height <= 0) return 0.0f;
  return (1.0f - 2.0f * float(y) / float(height)) * 180.0f;
}

int32_t NumResponsePoints(int32_t width) { return std::clamp(width / 2, 20, kMaxResponsePoints); }

bool HasBandResponse(int32_t type) { return type == 3 || type == 4 || (type >= 6 && type <= 12); }

namespace {

// Per-band constants, so the per-point work is multiplications: the gain parameter A,
// A², √A / Q and the reciprocals of Q, A·Q and the band frequency.
struct PreparedBand {
  int32_t type;
  float a;
  float a2;
  float k;
  float invQ;
  float aOverQ;
  float invAQ;
  float invFrequency;
};

PreparedBand Prepare(const EQBandSettings& band) {
  const float a = std::sqrt(std::pow(10.0f, band.level / 20.0f));
  return {band.type, a,          a * a, std::sqrt(a) / band.q, 1.0f / band.q, a / band.q, 1.0f / (a * band.q),
          1.0f / band.frequency};
}

void EvaluatePrepared(const PreparedBand& band, float w, float out[2]) {
  const float a = band.a;
  const float a2 = band.a2;
  const float k = band.k;
  const float wq = w * band.invQ;
  const float w2 = w * w;  // s² = -w²
  float num[2] = {1.0f, 0.0f};
  float den[2] = {1.0f, 0.0f};
  switch (band.type) {
    case 3:  // A² / (s² + s/Q + 1)
      num[0] = a2;
      den[0] = 1.0f - w2, den[1] = wq;
      break;
    case 4:  // A² s² / (s² + s/Q + 1)
      num[0] = -a2 * w2;
      den[0] = 1.0f - w2, den[1] = wq;
      break;
    case 6:  // A² (s/Q) / (s² + s/Q + 1)
      num[0] = 0.0f, num[1] = a2 * wq;
      den[0] = 1.0f - w2, den[1] = wq;
      break;
    case 7:  // A² (s² + 1) / (s² + s/Q + 1)
      num[0] = a2 * (1.0f - w2);
      den[0] = 1.0f - w2, den[1] = wq;
      break;
    case 8:  // (s² + s A/Q + 1) / (s² + s/(A Q) + 1)
      num[0] = 1.0f - w2, num[1] = w * band.aOverQ;
      den[0] = 1.0f - w2, den[1] = w * band.invAQ;
      break;
    case 9:  // A (s² + s √A/Q + A) / (A s² + s √A/Q + 1)
      num[0] = a * (a - w2), num[1] = a * w * k;
      den[0] = 1.0f - a * w2, den[1] = w * k;
      break;
    case 10:  // A (A s² + s √A/Q + 1) / (s² + s √A/Q + A)
      num[0] = a * (1.0f - a * w2), num[1] = a * w * k;
      den[0] = a - w2, den[1] = w * k;
      break;
    case 11:  // A² / (s + 1)
      num[0] = a2;
      den[1] = w;
      break;
    case 12:  // A² s / (s + 1)
      num[0] = 0.0f, num[1] = a2 * w;
      den[1] = w;
      break;
    default:
      out[0] = 1.0f;
      out[1] = 0.0f;
      return;
  }
  ComplexDivide(out, num[0], num[1], den[0], den[1]);
}

}  // namespace

void EvaluateBandResponse(const EQBandSettings& band, float ratio, float out[2]) {
  EvaluatePrepared(Prepare(band), ratio, out);
}

void MultiplyBandResponse(const EQBandSettings& band, int32_t numPoints, float (*curve)[2]) {
  if (!HasBandResponse(band.type) || numPoints <= 0) return;
  const PreparedBand prepared = Prepare(band);
  // Every band of a curve is evaluated at the same frequencies: compute them once per
  // point count rather than once per band.
  thread_local int32_t tableCount = 0;
  thread_local float frequencies[kMaxResponsePoints];
  const float perPoint = 10.0f / float(numPoints);
  const float* table = nullptr;
  if (numPoints <= kMaxResponsePoints) {
    if (tableCount != numPoints) {
      for (int32_t i = 0; i < numPoints; ++i) frequencies[i] = 20.0f * std::exp2(perPoint * float(i));
      tableCount = numPoints;
    }
    table = frequencies;
  }
  for (int32_t i = 0; i < numPoints; ++i) {
    const float f = table != nullptr ? table[i] : 20.0f * std::exp2(perPoint * float(i));
    float h[2];
    EvaluatePrepared(prepared, f * prepared.invFrequency, h);
    MultiplyInto(curve[i], h);
  }
}

ResponseY ResponseToY(float re, float im, int32_t height) {
  const float h = float(height) / 2.0f;
  const float m = std::sqrt(re * re + im * im);
  float u = m > 0.0f ? -h * std::log10(m) : 0.0f;
  u = std::isnan(u) ? 0.0f : std::clamp(u, -h, h);
  float phi = re == 0.0f ? 0.0f : std::atan2(im, re);
  if (std::isnan(phi)) phi = 0.0f;
  return {h + u, float(height) - (h + phi * h / kCurvePi)};
}

}  // namespace msgkit
