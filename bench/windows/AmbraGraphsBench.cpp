// AmbraGraphsBench.cpp — the Ambra reverb-time curve at 900 px beside a bare std::complex<float> loop, its full repaint, and the tap estimate.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "windows/mixing/AmbraDisplayWidget.h"
#include "windows/mixing/AmbraERTaps.h"
#include "windows/mixing/AmbraReverbModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

namespace msgkit {
namespace {

// At this width the peer loop takes 900 / 3 = 300 steps, the upper limit of its clamp, so its
// points are 3 px apart.
constexpr int kAmbraBenchWidth = 900;
constexpr int kAmbraBenchHeight = 300;

QApplication* AmbraBenchApp() {
  // QApplication keeps references to argc and argv, so they must live as long as it does; hence
  // the statics.
  static int argc = 1;
  static char name[] = "AmbraGraphsBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    // This must run before the constructor, which picks the platform. The final 0 keeps a value
    // already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// A typical hall: 2.4 s mid band, low shelf at 250 Hz to 1.8 s, high shelf at 5 kHz to 0.9 s.
AmbraReverbParameters BenchReverb() {
  AmbraReverbParameters p;
  p.reverbTime = 2.4f;
  p.deltaMax = 0.7f;
  p.shapeFactor = 1.2f;
  // Index 1 holds the low shelf and index 0 the high shelf.
  p.type[1] = 0;
  p.freq[1] = 250.0f;
  // Levels act as a percentage cut of the mid-band time: 2.4 s * (1 - 0.25) = 1.8 s here, and 2.4
  // s * (1 - 0.625) = 0.9 s for the high shelf.
  p.level[1] = 25.0f;
  p.freq[0] = 5000.0f;
  p.level[0] = 62.5f;
  return p;
}

void BM_AmbraReverbCurve_Points900(benchmark::State& state) {
  AmbraReverbFilter filter;
  // The coefficients are computed once, outside the loop, so only the making of points is timed.
  filter.Update(BenchReverb());
  std::vector<int32_t> points;
  for (auto _ : state) {
    AmbraReverbCurvePoints(filter, kAmbraBenchWidth, kAmbraBenchHeight, 2.4f, points);
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_AmbraReverbCurve_Points900);

// The same points from the same coefficients with std::complex<float> and nothing else:
// the floor the curve's arithmetic is compared with.
void BM_AmbraReverbCurve_BareComplexPeer900(benchmark::State& state) {
  AmbraReverbFilter filter;
  filter.Update(BenchReverb());
  const float b0 = filter.B0(), b1 = filter.B1(), b2 = filter.B2(), a1 = filter.A1(), a2 = filter.A2();
  const float g = filter.LoopGain(), n = filter.LoopDelay();
  std::vector<int32_t> points;
  for (auto _ : state) {
    // clear() keeps the capacity, so after the first iteration the vector no longer allocates.
    points.clear();
    const int steps = std::clamp(kAmbraBenchWidth / 3, 20, 300);
    const float dx = float(kAmbraBenchWidth) / float(steps);
    // Turns the power of two below into radians per sample at 48 kHz. The axis spans ten octaves:
    // x = 0 is 20000 / 1024, about 19.5 Hz, and x = 900 is 20 kHz.
    const float scale = 6.2831854820251465f / 1024.0f * 20000.0f / 48000.0f;
    for (int i = 0;; ++i) {
      const float x = float(i) * dx;
      // Runs one step past the right edge, to x = 903, which gives 302 points.
      if (!(x <= float(kAmbraBenchWidth) + dx)) break;
      const float w = std::pow(2.0f, 10.0f * x / float(kAmbraBenchWidth)) * scale;
      const std::complex<float> z1 = std::polar(1.0f, -w);
      const std::complex<float> z2 = z1 * z1;
      const std::complex<float> h = (b0 + b1 * z1 + b2 * z2) / (1.0f + a1 * z1 + a2 * z2);
      const float m = g * std::abs(h);
      // Time to fall by 60 dB: a pass through the loop of n samples scales the level by m, so it
      // takes -3 / log10(m) passes. With m = 0.5 that is about 10 passes. A gain of zero has no
      // logarithm; the substitute 1.0 makes t negative, and the clamp below then puts the point on
      // the bottom edge.
      const float t = -3.0f * n / ((m > 0.0f ? std::log10(m) : 1.0f) * 48000.0f);
      // 2.4 s lies at the top and 0 s at the bottom: 1.8 s gives (1 - 0.75) * 300 = 75. Clamping
      // precedes the integer conversion, which is undefined for values out of range.
      const float y = std::clamp((1.0f - t / 2.4f) * float(kAmbraBenchHeight), 0.0f, float(kAmbraBenchHeight));
      points.push_back(int32_t(x));
      points.push_back(int32_t(y));
    }
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_AmbraReverbCurve_BareComplexPeer900);

// One full repaint of the graph widget: background, grid, markers, curve and mid-band text.
void BM_AmbraDisplayWidget_Repaint900(benchmark::State& state) {
  // A QApplication must exist before any widget is constructed.
  AmbraBenchApp();
  using namespace component;
  testkit::RecordingGateway gateway;
  const AmbraReverbParameters p = BenchReverb();
  gateway.SetKnownValue(ControlPointAddress(kAmbra, kReverb, kDuration, 0), ControlPointValue(p.reverbTime));
  gateway.SetKnownValue(ControlPointAddress(kAmbra, kReverb, kDeltaMax, 0), ControlPointValue(p.deltaMax));
  gateway.SetKnownValue(ControlPointAddress(kAmbra, kReverb, kShapeFactor, 0), ControlPointValue(p.shapeFactor));
  for (int16_t i = 0; i < 2; ++i) {
    ControlPointAddress type(kAmbra, kReverb, kDamping, kType, 0), freq(kAmbra, kReverb, kDamping, kFrequency, 0),
        level(kAmbra, kReverb, kDamping, kLevel, 0);
    // The band index goes into component 5, which the constructor calls above don't pass; it
    // matches the index into the arrays of p.
    type.SetComponent(5, i);
    freq.SetComponent(5, i);
    level.SetComponent(5, i);
    gateway.SetKnownValue(type, ControlPointValue(p.type[i]));
    gateway.SetKnownValue(freq, ControlPointValue(p.freq[i]));
    gateway.SetKnownValue(level, ControlPointValue(p.level[i]));
  }
  AmbraDisplayWidget graph(&gateway, nullptr);
  graph.resize(kAmbraBenchWidth, kAmbraBenchHeight);
  graph.show();
  graph.ControlPointValueUpdatesDone();
  // Qt's raster painter works in this format directly, so no pixel conversion adds to the time.
  QImage image(kAmbraBenchWidth, kAmbraBenchHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // render() paints synchronously, whereas update() would only queue a repaint for an event loop
    // that doesn't run here.
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_AmbraDisplayWidget_Repaint900);

// The estimate of one 16-tap zone: 101 candidates of 16 taps each, compared with the taps.
void BM_AmbraERTapEstimate16(benchmark::State& state) {
  // The input is generated before the loop, so only the estimate is timed.
  std::vector<ERTapValues> taps;
  (void)GenerateERTaps(100 - 37, 0.37f, 16, 48, 4800, taps);
  std::vector<ERKnownTap> known;
  for (const ERTapValues& tap : taps) known.push_back(ERKnownTap{true, tap.delay, true, tap.level});
  for (auto _ : state) {
    const ERTapMeta meta = EstimateERTapMeta(known);
    benchmark::DoNotOptimize(meta);
  }
}
BENCHMARK(BM_AmbraERTapEstimate16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
