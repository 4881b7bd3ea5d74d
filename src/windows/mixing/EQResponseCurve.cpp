// EQResponseCurve.cpp — axis mappings of the EQ graph and the analogue response of its band types.
#include "windows/mixing/EQResponseCurve.h"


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

// Every band type's response is a ratio of two quadratics in s = jw whose terms are
// real (w^0, w^2) or imaginary (w^1): num = (n0 + n2 w^2) + j n1 w, den likewise. The
// per-band constants are worked out once, so the per-point loop has no branch and the
// compiler can run it several points at a time.
struct BandRatio {
  float n0 = 1.0f, n1 = 0.0f, n2 = 0.0f;
  float d0 = 1.0f, d1 = 0.0f, d2 = 0.0f;
  float invFrequency = 1.0f;
};

BandRatio Prepare(const EQBandSettings& band) {
  const float a = std::sqrt(std::pow(10.0f, band.level / 20.0f));  // the gain parameter A
  const float a2 = a * a;
  const float k = std::sqrt(a) / band.q;
  const float invQ = 1.0f / band.q;
  BandRatio r;
  r.invFrequency = 1.0f / band.frequency;
  // The common denominator s^2 + s/Q + 1.
  const auto resonant = [&] { r.d0 = 1.0f, r.d2 = -1.0f, r.d1 = invQ; };
  switch (band.type) {
    case 3: r.n0 = a2, resonant(); break;                            // A^2 / (s^2 + s/Q + 1)
    case 4: r.n0 = 0.0f, r.n2 = -a2, resonant(); break;              // A^2 s^2 / (...)
    case 6: r.n0 = 0.0f, r.n1 = a2 * invQ, resonant(); break;        // A^2 (s/Q) / (...)
    case 7: r.n0 = a2, r.n2 = -a2, resonant(); break;                // A^2 (s^2 + 1) / (...)
    case 8:                                                          // (s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)
      r.n0 = 1.0f, r.n2 = -1.0f, r.n1 = a / band.q;
      r.d0 = 1.0f, r.d2 = -1.0f, r.d1 = 1.0f / (a * band.q);
      break;
    case 9:  // A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1)
      r.n0 = a * a, r.n2 = -a, r.n1 = a * k;
      r.d0 = 1.0f, r.d2 = -a, r.d1 = k;
      break;
    case 10:  // A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A)
      r.n0 = a, r.n2 = -a * a, r.n1 = a * k;
      r.d0 = a, r.d2 = -1.0f, r.d1 = k;
      break;
    case 11: r.n0 = a2, r.d1 = 1.0f; break;             // A^2 / (s + 1)
    case 12: r.n0 = 0.0f, r.n1 = a2, r.d1 = 1.0f; break;  // A^2 s / (s + 1)
    default: break;                                      // 1: no response
  }
  return r;
}

inline void EvaluateRatio(const BandRatio& r, float w, float out[2]) {
  const float w2 = w * w;
  const float nr = r.n0 + r.n2 * w2;
  const float ni = r.n1 * w;
  const float dr = r.d0 + r.d2 * w2;
  const float di = r.d1 * w;
  const float g = 1.0f / (dr * dr + di * di);
  out[0] = (dr * nr + di * ni) * g;
  out[1] = (dr * ni - di * nr) * g;
}

}  // namespace

void EvaluateBandResponse(const EQBandSettings& band, float ratio, float out[2]) {
  if (!HasBandResponse(band.type)) {
    out[0] = 1.0f;
    out[1] = 0.0f;
    return;
  }
  EvaluateRatio(Prepare(band), ratio, out);
}

void MultiplyBandResponse(const EQBandSettings& band, int32_t numPoints, float (*curve)[2]) {
  if (!HasBandResponse(band.type) || numPoints <= 0) return;
  const BandRatio prepared = Prepare(band);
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
    EvaluateRatio(prepared, f * prepared.invFrequency, h);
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
