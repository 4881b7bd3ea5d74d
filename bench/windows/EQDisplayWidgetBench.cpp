// EQDisplayWidgetBench.cpp — one full repaint of a 600-px EQ graph with 8 bands (magnitude and phase), beside evaluating the same curves with std::complex<double> alone.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "windows/mixing/EQDisplayWidget.h"
#include "windows/mixing/EQResponseCurve.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <complex>
#include <cstdlib>

namespace msgkit {
namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 300;
constexpr int kPoints = kWidth / 2;

QApplication* App() {
  static int argc = 1;
  static char name[] = "EQDisplayWidgetBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

struct BenchBand {
  int32_t type;
  float hz;
  float db;
  float q;
};
// A typical channel: high pass, low shelf, four parametrics, high shelf, low pass.
const BenchBand kBands[8] = {{4, 40.0f, 0.0f, 0.7f},    {9, 120.0f, 3.0f, 0.7f},  {8, 300.0f, -4.0f, 2.0f},
                             {8, 1000.0f, 6.0f, 1.0f},  {8, 2500.0f, -3.0f, 4.0f}, {8, 6000.0f, 2.0f, 1.5f},
                             {10, 10000.0f, 4.0f, 0.7f}, {3, 18000.0f, 0.0f, 0.7f}};

// state.range(0): 1 with the 8 bands and their handles, 0 with the channel's EQ off
// (grid and flat line only: the painting floor); 2 with the bands but no phase curve.
void BM_EQDisplayWidget_FullRepaint(benchmark::State& state) {
  App();
  testkit::RecordingGateway gateway;
  ConfigRef config(new Config);
  DoubleMappingRef mapping(new DoubleMapping);
  (void)mapping->PutValue(IndexRangeSet(IndexRange(0, 0)), IndexRangeSet(IndexRange(0, 7)));
  (void)config->PutDoubleMapping(ControlPointAddress(component::kInput, component::kEQ), mapping);
  gateway.SetKnownValue(ControlPointAddress(component::kSystem, component::kConfig), ControlPointValue(config));
  using namespace component;
  gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kEnable, 0), ControlPointValue(state.range(0) != 0));
  for (int16_t b = 0; b < 8; ++b) {
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kBandEnable, 0, b), ControlPointValue(true));
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kType, 0, b), ControlPointValue(kBands[b].type));
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kLevel, 0, b), ControlPointValue(kBands[b].db));
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kFrequency, 0, b), ControlPointValue(kBands[b].hz));
    gateway.SetKnownValue(ControlPointAddress(kInput, kEQ, kQ, 0, b), ControlPointValue(kBands[b].q));
  }
  EQDisplayWidget graph(&gateway, nullptr, Qt::green);
  graph.resize(kWidth, kHeight);
  graph.SetChannel(kInput, 0);
  graph.SetShowPhase(state.range(0) != 2);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_EQDisplayWidget_FullRepaint)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond);

// The peer: the same 8 analogue responses at the same 300 frequencies in double
// precision, with the magnitude and phase heights, and nothing drawn.
std::complex<double> PeerResponse(const BenchBand& band, double ratio) {
  const std::complex<double> s(0.0, ratio);
  const double a = std::pow(10.0, band.db / 40.0);
  const double a2 = a * a;
  const double q = band.q;
  const double k = std::sqrt(a) / q;
  switch (band.type) {
    case 3: return a2 / (s * s + s / q + 1.0);
    case 4: return a2 * s * s / (s * s + s / q + 1.0);
    case 8: return (s * s + s * a / q + 1.0) / (s * s + s / (a * q) + 1.0);
    case 9: return a * (s * s + s * k + a) / (a * s * s + s * k + 1.0);
    case 10: return a * (a * s * s + s * k + 1.0) / (s * s + s * k + a);
    default: return 1.0;
  }
}

void BM_EQDisplayWidget_ComplexDoubleCurves(benchmark::State& state) {
  const double h = kHeight / 2.0;
  double heights[kPoints][2];
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const double f = 20.0 * std::pow(2.0, 10.0 * i / kPoints);
      std::complex<double> total(1.0, 0.0);
      for (const BenchBand& band : kBands) total *= PeerResponse(band, f / band.hz);
      const double m = std::abs(total);
      heights[i][0] = h + std::clamp(m > 0.0 ? -h * std::log10(m) : 0.0, -h, h);
      heights[i][1] = kHeight - (h + std::arg(total) * h / M_PI);
    }
    benchmark::DoNotOptimize(heights);
  }
}
BENCHMARK(BM_EQDisplayWidget_ComplexDoubleCurves)->Unit(benchmark::kMicrosecond);

// The graph's own curve code alone (32-bit floats), the same work as the peer above.
void BM_EQDisplayWidget_CurvesOnly(benchmark::State& state) {
  float curve[kPoints][2];
  ResponseY heights[kPoints];
  for (auto _ : state) {
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    for (const BenchBand& band : kBands) MultiplyBandResponse({band.type, band.db, band.hz, band.q}, kPoints, curve);
    for (int i = 0; i < kPoints; ++i) heights[i] = ResponseToY(curve[i][0], curve[i][1], kHeight);
    benchmark::DoNotOptimize(heights);
  }
}
BENCHMARK(BM_EQDisplayWidget_CurvesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
