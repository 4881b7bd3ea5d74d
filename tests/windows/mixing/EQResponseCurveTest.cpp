// EQResponseCurveTest.cpp — the EQ graph's axis mappings and band responses against an independent calculation.
#include "windows/mixing/EQResponseCurve.h"

#include "support/PythonPeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace msgkit {
namespace {

TEST(EQResponseCurveTest, AxisMappingsMatchTheGraphScale) {
  struct Row {
    const char* name;
    int32_t got;
    int32_t want;
  };
  const Row rows[] = {
      {"20Hz at left edge", FrequencyToX(20.0f, 600), 0},
      {"40Hz one octave", FrequencyToX(40.0f, 600), 60},
      {"20480Hz at right edge", FrequencyToX(20480.0f, 600), 600},
      {"1kHz", FrequencyToX(1000.0f, 600), 338},  // log2(50)/10*600 = 338.6
      {"zero Hz", FrequencyToX(0.0f, 600), 0},
      {"negative Hz", FrequencyToX(-5.0f, 600), 0},
      {"infinite Hz held", FrequencyToX(INFINITY, 600), 1000000},
      {"NaN Hz", FrequencyToX(NAN, 600), 0},
      {"+20dB at top", GainToY(20.0f, 300), 0},
      {"0dB mid-height", GainToY(0.0f, 300), 150},
      {"-20dB at bottom", GainToY(-20.0f, 300), 300},
      {"+6dB", GainToY(6.0f, 300), 105},
      {"huge level held", GainToY(1e30f, 300), -1000000},
      {"+180deg at top", PhaseToY(180.0f, 300), 0},
      {"-90deg", PhaseToY(-90.0f, 300), 225},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.got, row.want);
  }
  EXPECT_FLOAT_EQ(XToFrequency(0, 600), 20.0f);
  EXPECT_NEAR(XToFrequency(600, 600), 20480.0f, 0.1f);
  EXPECT_NEAR(XToFrequency(300, 600), 640.0f, 0.01f);
  EXPECT_FLOAT_EQ(YToGain(150, 300), 0.0f);
  EXPECT_FLOAT_EQ(YToGain(0, 300), 20.0f);
  EXPECT_FLOAT_EQ(YToPhase(300, 300), -180.0f);
}

TEST(EQResponseCurveTest, PointCountIsHalfTheWidthWithinLimits) {
  const std::pair<int32_t, int32_t> rows[] = {{100, 50}, {30, 20}, {0, 20}, {2000, 600}, {1201, 600}, {41, 20}, {42, 21}};
  for (const auto& [width, points] : rows) {
    SCOPED_TRACE(width);
    EXPECT_EQ(NumResponsePoints(width), points);
  }
}

// Expected screen heights (H = 200, N = 50 points, f0 = 1 kHz) come from the analogue
// prototypes evaluated in Python as scipy.signal.freqs does (polynomials in s at s = jw):
//   def freqs(b, a, w):
//       s = 1j * w; pv = lambda p: sum(c * s ** (len(p) - 1 - k) for k, c in enumerate(p))
//       return pv(b) / pv(a)
//   A = 10 ** (level / 40); A2 = A * A; r = sqrt(A)
//   3: [A2] / [1, 1/q, 1]           4: [A2, 0, 0] / [1, 1/q, 1]      6: [A2/q, 0] / [1, 1/q, 1]
//   7: [A2, 0, A2] / [1, 1/q, 1]    8: [1, A/q, 1] / [1, 1/(A*q), 1]
//   9: [A, A*r/q, A*A] / [A, r/q, 1]  10: [A*A, A*r/q, A] / [1, r/q, A]
//   11: [A2] / [1, 1]               12: [A2, 0] / [1, 1]
//   for i in (0, 12, 25, 33, 45): f = 20 * 2 ** (10 * i / 50); hv = freqs(b, a, f / 1000)
//       m = abs(hv); u = clamp(-100 * log10(m), -100, 100); ph = phase(hv) if hv.real else 0
//       magnitude y = 100 + u, phase y = 200 - (100 + ph * 100 / pi)
struct ResponseRow {
  int32_t type;
  float level;
  float q;
  float y[5][2];  // magnitude y, phase y at the five points
};
const int32_t kPoints[5] = {0, 12, 25, 33, 45};
const ResponseRow kResponses[] = {
    {3, 6, 0.7f, {{70.0f, 100.9f}, {70.0f, 104.8f}, {73.7f, 131.7f}, {129.3f, 175.0f}, {200.0f, 195.5f}}},
    {4, -6, 2, {{200.0f, 0.3f}, {200.0f, 1.7f}, {151.5f, 15.8f}, {119.1f, 89.3f}, {129.6f, 98.4f}}},
    {6, 3, 1, {{200.0f, 50.6f}, {182.4f, 53.4f}, {98.4f, 76.3f}, {109.1f, 130.5f}, {185.8f, 146.9f}}},
    {7, 0, 4, {{100.0f, 100.2f}, {100.0f, 100.8f}, {101.5f, 108.4f}, {100.7f, 94.5f}, {100.0f, 99.2f}}},
    {8, 6, 1, {{100.0f, 99.6f}, {99.6f, 97.6f}, {83.8f, 89.3f}, {89.9f, 110.2f}, {99.7f, 102.2f}}},
    {8, -12, 0.5f, {{100.1f, 101.9f}, {103.4f, 109.4f}, {147.8f, 116.4f}, {138.6f, 80.4f}, {102.9f, 91.2f}}},
    {9, 9, 0.7f, {{55.0f, 100.5f}, {55.0f, 102.5f}, {62.4f, 117.9f}, {96.4f, 114.4f}, {100.0f, 102.3f}}},
    {10, -9, 0.7f, {{100.0f, 100.5f}, {100.0f, 102.5f}, {107.4f, 117.9f}, {141.4f, 114.4f}, {145.0f, 102.3f}}},
    {11, 6, 1, {{70.0f, 100.6f}, {70.2f, 103.3f}, {77.5f, 118.1f}, {103.9f, 134.9f}, {171.2f, 146.9f}}},
    {12, -3, 1, {{200.0f, 50.6f}, {200.0f, 53.3f}, {141.8f, 68.1f}, {120.1f, 84.9f}, {115.2f, 96.9f}}},
};

TEST(EQResponseCurveTest, EveryDrawnTypeMatchesItsAnaloguePrototypeWithinOnePixel) {
  for (const ResponseRow& row : kResponses) {
    SCOPED_TRACE(row.type);
    SCOPED_TRACE(row.level);
    std::vector<float[2]> curve(50);
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    MultiplyBandResponse({row.type, row.level, 1000.0f, row.q}, 50, curve.data());
    for (int32_t k = 0; k < 5; ++k) {
      SCOPED_TRACE(kPoints[k]);
      const ResponseY y = ResponseToY(curve[kPoints[k]][0], curve[kPoints[k]][1], 200);
      EXPECT_NEAR(y.magnitude, row.y[k][0], 1.0f);
      EXPECT_NEAR(y.phase, row.y[k][1], 1.0f);
    }
  }
}

// Every drawn type, boosts and cuts, narrow and wide, at the low, middle and high end of the
// graph, against scipy.signal.freqs on the same prototypes (tests/windows/mixing/eq_response_peer.py).
TEST(EQResponseCurveTest, EveryPointOfEveryDrawnTypeMatchesScipyWithinOnePixel) {
  constexpr int32_t kNumPoints = 300;
  constexpr int32_t kHeight = 400;
  const EQBandSettings bands[] = {
      {3, 6.0f, 1000.0f, 0.7f},    {3, -3.0f, 60.0f, 4.0f},     {4, -6.0f, 1000.0f, 2.0f},
      {4, 12.0f, 12000.0f, 0.5f},  {6, 3.0f, 1000.0f, 1.0f},    {6, -9.0f, 250.0f, 8.0f},
      {7, 0.0f, 1000.0f, 4.0f},    {7, 6.0f, 4000.0f, 0.6f},    {8, 6.0f, 1000.0f, 1.0f},
      {8, -12.0f, 1000.0f, 0.5f},  {8, 18.0f, 80.0f, 10.0f},    {8, -20.0f, 15000.0f, 2.5f},
      {9, 9.0f, 1000.0f, 0.7f},    {9, -15.0f, 200.0f, 2.0f},   {10, -9.0f, 1000.0f, 0.7f},
      {10, 12.0f, 8000.0f, 1.5f},  {11, 6.0f, 1000.0f, 1.0f},   {11, -6.0f, 100.0f, 1.0f},
      {12, -3.0f, 1000.0f, 1.0f},  {12, 10.0f, 5000.0f, 1.0f},
  };
  std::ostringstream request;
  request << kNumPoints << ' ' << kHeight;
  for (const EQBandSettings& band : bands) {
    request << ' ' << band.type << ',' << band.level << ',' << band.frequency << ',' << band.q;
  }
  msgkit_test::PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/windows/mixing/eq_response_peer.py",
                               request.str(), 0);
  ASSERT_TRUE(peer.Started());
  ASSERT_EQ(peer.Finish(), 0) << peer.Output();
  if (peer.Output().find("NOSCIPY") != std::string::npos) GTEST_SKIP() << "scipy is not installed";
  ASSERT_NE(peer.Output().find("DONE"), std::string::npos) << peer.Output();

  std::vector<std::vector<ResponseY>> want(std::size(bands), std::vector<ResponseY>(kNumPoints));
  std::istringstream lines(peer.Output());
  std::string line;
  int32_t rows = 0;
  while (std::getline(lines, line)) {
    int32_t band = -1;
    int32_t point = -1;
    ResponseY y;
    if (std::sscanf(line.c_str(), "%d %d %f %f", &band, &point, &y.magnitude, &y.phase) != 4) continue;
    ASSERT_TRUE(band >= 0 && band < int32_t(std::size(bands)) && point >= 0 && point < kNumPoints) << line;
    want[band][point] = y;
    ++rows;
  }
  ASSERT_EQ(rows, int32_t(std::size(bands)) * kNumPoints) << peer.Output();

  for (size_t b = 0; b < std::size(bands); ++b) {
    const EQBandSettings& band = bands[b];
    SCOPED_TRACE(testing::Message() << "type " << band.type << ", " << band.level << " dB, " << band.frequency
                                    << " Hz, Q " << band.q);
    std::vector<float[2]> curve(kNumPoints);
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    MultiplyBandResponse(band, kNumPoints, curve.data());
    int32_t misses = 0;
    for (int32_t i = 0; i < kNumPoints; ++i) {
      const ResponseY got = ResponseToY(curve[i][0], curve[i][1], kHeight);
      const bool magnitudeOff = std::fabs(got.magnitude - want[b][i].magnitude) > 1.0f;
      // At +-180 degrees the two sides of the graph are the same angle.
      const float phaseOff = std::fabs(got.phase - want[b][i].phase);
      if ((magnitudeOff || (phaseOff > 1.0f && std::fabs(phaseOff - kHeight) > 1.0f)) && misses++ < 3) {
        ADD_FAILURE() << "point " << i << ": magnitude y " << got.magnitude << " vs " << want[b][i].magnitude
                      << ", phase y " << got.phase << " vs " << want[b][i].phase;
      }
    }
    EXPECT_EQ(misses, 0);
  }
}

TEST(EQResponseCurveTest, UndrawnTypesLeaveTheCurveFlat) {
  for (int32_t type : {0, 1, 2, 5, 13, -1, 1000}) {
    SCOPED_TRACE(type);
    EXPECT_FALSE(HasBandResponse(type));
    std::vector<float[2]> curve(20);
    for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
    MultiplyBandResponse({type, 12.0f, 1000.0f, 1.0f}, 20, curve.data());
    for (const auto& c : curve) {
      EXPECT_EQ(c[0], 1.0f);
      EXPECT_EQ(c[1], 0.0f);
    }
  }
}

TEST(EQResponseCurveTest, ParametricPeakLiesFifteenHundredthsOfTheHeightAboveCentre) {
  // 1 kHz is entry i with 20 · 2^(10 i / N) = 1000; for N = 600, i = 60 · log2(50) = 338.6:
  // the entry nearest the peak is within a hair of +6 dB.
  std::vector<float[2]> curve(600);
  for (auto& c : curve) c[0] = 1.0f, c[1] = 0.0f;
  MultiplyBandResponse({8, 6.0f, 1000.0f, 1.0f}, 600, curve.data());
  float top = 1e9f;
  for (const auto& c : curve) top = std::min(top, ResponseToY(c[0], c[1], 400).magnitude);
  EXPECT_NEAR(200.0f - top, 0.15f * 400.0f, 1.0f);
}

TEST(EQResponseCurveTest, DegenerateValuesDrawAtTheEdgesOrTheCentreLine) {
  struct Row {
    const char* name;
    float re, im;
    float magnitude, phase;
  };
  const Row rows[] = {
      {"zero magnitude at 0dB", 0.0f, 0.0f, 100.0f, 100.0f},
      {"pure imaginary counts as 0deg", 0.0f, 1.0f, 100.0f, 100.0f},
      {"far above clamps to top", 1e6f, 0.0f, 0.0f, 100.0f},
      {"far below clamps to bottom", 1e-6f, 0.0f, 200.0f, 100.0f},
      {"NaN at centre", NAN, NAN, 100.0f, 100.0f},
      {"infinite clamps to top", INFINITY, 0.0f, 0.0f, 100.0f},
      {"negative real at -180 edge", -1.0f, 0.0f, 100.0f, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ResponseY y = ResponseToY(row.re, row.im, 200);
    EXPECT_NEAR(y.magnitude, row.magnitude, 0.01f);
    EXPECT_NEAR(y.phase, row.phase, 0.01f);
  }
}

}  // namespace
}  // namespace msgkit
