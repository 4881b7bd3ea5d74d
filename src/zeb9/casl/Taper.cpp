// Taper.cpp — fader tapers: position to gain and decibels and back, standard, linear and custom.
#include "zeb9/casl/Taper.h"

#include <cmath>
#include <memory>
#include <new>

namespace msgkit::engine {
namespace {

// Builds three fader tapers and a square-root table, then answers position, decibel and gain
// questions largely by lookup. BuildTapers has to run first: before it GetTaper returns null,
// conversion between different tapers gives 0 and SquareRootLookup computes its result directly.
// Position tables share one index, (dB + 100) × 20, or 0.05 dB a step, so a level read from one
// taper can index another's table.
constexpr int32_t kSquareRootEntries = 1600;
constexpr int32_t kSquareRootBlock = 200;

struct TaperSet {
  std::unique_ptr<Taper> tapers[3];
  std::unique_ptr<float[]> squareRoot;
};

TaperSet& Tapers() {
  static TaperSet set;
  return set;
}

// Knots of the custom taper in (position, dB); positions between them are interpolated
// in decibels. The rows at 1, 100, 200, 500, 760 and 999 are the fixed ones; the knot at
// 29 (-49.9 dB) keeps -50 dB between positions 28 and 29.
struct CustomKnot {
  int32_t position;
  // Linear gain, not decibels; CustomAmplitude converts it. The 1.0 at position 760 is 0 dB.
  float amplitude;
};
constexpr CustomKnot kCustomKnots[] = {{1, 0.000092f},  {29, 0.0031989f}, {100, 0.028168f}, {200, 0.095367f},
                                       {500, 0.478851f}, {760, 1.0f},      {999, 3.1622f}};

float CustomAmplitude(int32_t position) {
  if (position <= 0 || position >= 1000) return 0.0f;
  for (size_t k = 1; k < sizeof(kCustomKnots) / sizeof(kCustomKnots[0]); ++k) {
    const CustomKnot& a = kCustomKnots[k - 1];
    const CustomKnot& b = kCustomKnots[k];
    if (position > b.position) continue;
    if (position == b.position) return b.amplitude;
    const double da = 20.0 * std::log10(double(a.amplitude));
    const double db = 20.0 * std::log10(double(b.amplitude));
    // Interpolating in decibels gives the geometric mean halfway: position 150, between gains
    // 0.028168 and 0.095367, gets about 0.0518.
    const double d = da + (db - da) * double(position - a.position) / double(b.position - a.position);
    return float(std::pow(10.0, d / 20.0));
  }
  return kCustomKnots[0].amplitude;
}

}  // namespace

int32_t Taper::ClampPosition(float position) {
  // The negated test also sends NaN to 0, which a plain comparison with 0 would let through to the
  // integer conversion.
  if (!(position > 0.0f)) return 0;
  if (position >= float(kTaperPositions - 1)) return kTaperPositions - 1;
  return int32_t(position);
}

float Taper::PositionForDecibels(float decibels) const {
  // 0 dB gives index 2000; the fraction of a step is dropped.
  const float index = (decibels + 100.0f) * 20.0f;
  if (!(index > 0.0f)) return position_[0];
  if (index >= float(kTaperDecibelSteps - 1)) return position_[kTaperDecibelSteps - 1];
  return position_[int32_t(index)];
}

void Taper::BuildStandardTables() {
  for (int32_t p = 0; p < kTaperPositions; ++p) {
    const float d = PositionToDecibels(float(p));
    decibels_[p] = d;
    gain_[p] = AmplitudeFromDecibels(d);
  }
  // The step is added as a float, as the tables have always been built: the 2000th step
  // lands slightly above 0 dB.
  int32_t last = -1;
  for (float d = -100.0f; d <= 10.0f; d += 0.05f) {
    const int32_t i = int32_t((d + 100.0f) * 20.0f);
    if (i < 0 || i >= kTaperDecibelSteps) continue;
    position_[i] = DecibelsToPosition(d);
    last = i;
  }
  // Entries above the last step reached repeat its position, so the top of the table is not left
  // unfilled.
  for (int32_t i = last + 1; last >= 0 && i < kTaperDecibelSteps; ++i) position_[i] = position_[last];
}

float TaperStandard::PositionToDecibels(float position) const {
  // x is the distance from the top: 0 at position 1000 (+10 dB), 24 at 760 (0 dB) and 100 at 0.
  // The segments meet at -10, -40 and -60 dB.
  const float x = 100.0f - 0.1f * position;
  if (x < 48.0f) return 10.0f - 0.4166666567325592f * x;
  if (x < 84.0f) return -10.0f - 0.8333333134651184f * (x - 48.0f);
  if (x < 96.0f) return -40.0f - 1.6666666269302368f * (x - 84.0f);
  if (x < 100.0f) return -60.0f - 10.0f * (x - 96.0f);
  return -100.0f;
}

// Inverts the segments above with reciprocal slopes: -50 dB gives x = 90 and so position 100.
float TaperStandard::DecibelsToPosition(float d) const {
  float x;
  if (d > -10.0f) {
    x = 2.4f * (10.0f - d);
  } else if (d > -40.0f) {
    x = 48.0f - 1.2f * (d + 10.0f);
  } else if (d > -60.0f) {
    x = 84.0f - 0.6f * (d + 40.0f);
  } else if (d > -100.0f) {
    x = 96.0f - 0.1f * (d + 60.0f);
  } else {
    x = 100.0f;
  }
  return 10.0f * (100.0f - x);
}

float TaperLinear::PositionToDecibels(float position) const {
  // The factor 3.1622777 is the gain of +10 dB, reached at position 1000; 0 dB falls near position
  // 316.
  const float amplitude = std::fabs(position * 0.001f * 3.1622777f);
  if (amplitude == 0.0f) return -100.0f;
  return 20.0f * std::log10(amplitude);
}

float TaperLinear::DecibelsToPosition(float decibels) const {
  const float position = AmplitudeFromDecibels(decibels) * 1000.0f * 0.31622776f;
  return position < 0.0f ? 0.0f : (position > 2001.0f ? 2001.0f : position);
}

void TaperCustom::Build() {
  for (int32_t p = 0; p < kTaperPositions; ++p) {
    gain_[p] = CustomAmplitude(p);
    decibels_[p] = DecibelsFromAmplitude(gain_[p]);
  }
  // The cursor carries over between steps, since d and the levels up to position 999 both rise;
  // resetting it would only repeat the search.
  int32_t cursor = 1;
  int32_t last = -1;
  for (float d = -100.0f; d <= 10.0f; d += 0.05f) {
    const int32_t i = int32_t((d + 100.0f) * 20.0f);
    if (i < 0 || i >= kTaperDecibelSteps) continue;
    float found = 1000.0f;
    while (cursor < kTaperPositions) {
      if (d <= decibels_[cursor]) {
        // Takes the last position below d. The step just above 0 dB stops the cursor at 761,
        // because 760 holds 0 dB, and stores 760.
        found = float(cursor - 1);
        break;
      }
      ++cursor;
    }
    position_[i] = found;
    last = i;
  }
  for (int32_t i = last + 1; last >= 0 && i < kTaperDecibelSteps; ++i) position_[i] = position_[last];
}

bool BuildTapers() {
  TaperSet& set = Tapers();
  // Tapers already allocated are kept, so a call after a failure retries only the missing ones.
  if (!set.tapers[0]) set.tapers[0].reset(new (std::nothrow) TaperStandard());
  if (!set.tapers[1]) set.tapers[1].reset(new (std::nothrow) TaperLinear());
  if (!set.tapers[2]) set.tapers[2].reset(new (std::nothrow) TaperCustom());
  if (!set.tapers[0] || !set.tapers[1] || !set.tapers[2]) return false;
  static bool built = false;
  if (!built) {
    for (auto& taper : set.tapers) taper->Build();
    built = true;
  }
  if (!set.squareRoot) {
    set.squareRoot.reset(new (std::nothrow) float[kSquareRootEntries]);
    if (!set.squareRoot) return false;
    // Filled from the top down, one decade per block of 200. Entry 1500 is number 100 of the top
    // block and holds sqrt(0.5 × 100) = 7.07.
    float x = 100000.0f;
    for (int32_t i = kSquareRootEntries - 1; i >= 0; --i) {
      if (i % kSquareRootBlock == 0) x *= 0.1f;
      set.squareRoot[i] = std::sqrt(float(i % kSquareRootBlock) / 200.0f * x / 1000.0f);
    }
  }
  return true;
}

const Taper* GetTaper(int32_t index) {
  index = index < 0 ? 0 : (index > 2 ? 2 : index);
  return Tapers().tapers[index].get();
}

float ConvertTaperPosition(float position, int32_t from, int32_t to) {
  // The same taper skips the tables, so the position keeps its fraction.
  if (from == to) {
    if (!(position > 0.0f)) return 0.0f;
    return position >= 2001.0f ? 2000.0f : position;
  }
  const Taper* a = GetTaper(from);
  const Taper* b = GetTaper(to);
  if (a == nullptr || b == nullptr) return 0.0f;
  const float d = a->DecibelsAt(position);
  // Position 760 on the standard taper is about 0 dB, index about 2000, and so about 316 on the
  // linear one. Steps are truncated, so converting back may not restore the exact position.
  const float index = (d + 100.0f) * 20.0f;
  if (index < 0.0f) return b->PositionAtIndex(0);
  if (index > float(kTaperDecibelSteps - 1)) return b->PositionAtIndex(kTaperDecibelSteps - 1);
  return b->PositionAtIndex(int32_t(index));
}

float SquareRootLookup(float a) {
  if (a >= 100000.0f) return 10.0f;
  if (!(a >= 0.001f)) return 0.0f;
  const float* table = Tapers().squareRoot.get();
  if (table == nullptr) return std::sqrt(a / 1000.0f);
  float b = 10000.0f;
  for (int32_t block = 7; block >= 0; --block, b *= 0.1f) {
    // Block 0 ends the search even if repeated multiplying leaves b slightly above a.
    if (a >= b || block == 0) {
      // An input of 50000 lands in block 7 at entry 100, giving 7.07, the root of 50000 / 1000.
      // The clamp below catches rounding up to 200.
      int32_t entry = int32_t(20.0f * a / b);
      entry = entry < 0 ? 0 : (entry > kSquareRootBlock - 1 ? kSquareRootBlock - 1 : entry);
      return table[block * kSquareRootBlock + entry];
    }
  }
  return 0.0f;
}

float DecibelsFromAmplitude(float v) {
  if (v == 0.0f) return -100.0f;
  return 20.0f * std::log10(std::fabs(v));
}

// The cut-off sits just above the -100 dB that DecibelsFromAmplitude gives for 0, so silence
// converts back to exactly 0.
float AmplitudeFromDecibels(float d) { return d <= -99.9f ? 0.0f : std::pow(10.0f, d / 20.0f); }

// Dividing by 10 gives power: -20 dB is 0.01 here but 0.1 as an amplitude.
float PowerFromDecibels(float d) { return d <= -99.9f ? 0.0f : std::pow(10.0f, d / 10.0f); }

}  // namespace msgkit::engine
