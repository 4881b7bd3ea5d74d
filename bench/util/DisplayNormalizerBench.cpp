// DisplayNormalizerBench.cpp — value to text and typed text to value through each category's display normalizer.
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/util/Point.h"
#include "util/DisplayNormalizerForCategory.h"
#include "util/TimeCodeConversions.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace msgkit {
namespace {

// A typical value and a typical typed text per category; these conversions run for
// every repaint of a value cell or text widget.
struct Sample {
  // Lookup key of a row. It is also the benchmark argument, so state.range(0) carries this number
  // and SampleFor turns it back into the row.
  int32_t category;
  // Input of the value-to-text run; the text-to-value run leaves it unused.
  ControlPointValue raw;
  // Points to a string literal, so it needs no owner and stays valid for the whole program.
  const char* typed;
};

// Hands out the shared table and writes its row count to count. The table is a local static, built
// on the first call; that call comes during static initialization, when Apply(AllCategories)
// registers the benchmarks.
const Sample* Samples(uint32_t& count) {
  static const Sample kSamples[] = {
      {1, ControlPointValue(int32_t(7)), "12"},
      {2, ControlPointValue(int32_t(250)), "250"},
      {3, ControlPointValue(true), "true"},
      {4, ControlPointValue(-0.5f), "R50"},
      {5, ControlPointValue(2.0f), "4"},
      {6, ControlPointValue(0.707f), "1.4"},
      {7, ControlPointValue(1000.0f), "1000"},
      {8, ControlPointValue(50.0f), "50"},
      {9, ControlPointValue(-45.5f), "90"},
      {10, ControlPointValue(int32_t(3)), "4"},
      {11, ControlPointValue(4.5f), "+3"},
      {12, ControlPointValue(-6.0f), "6"},
      {13, ControlPointValue(Point(1.5f, -2.0f)), "1, 2"},
      {14, ControlPointValue(12.5f), "-3.5"},
      {15, ControlPointValue(0.25f), "50"},
      {16, ControlPointValue("Lead vocal"), "Lead vocal"},
      {17, ControlPointValue(1.5f), "2.5"},
      {18, ControlPointValue(50.0f), "75"},
      {19, ControlPointValue(2.0f), "3.1"},
      {20, ControlPointValue(0.8f), "0.9"},
      {21, ControlPointValue(5.0f), "7"},
      {22, ControlPointValue(int32_t(480)), "10"},
      {23, ControlPointValue(int32_t(-114)), "Input"},
      {24, ControlPointValue(12.5f), "20"},
      {25, ControlPointValue(int32_t(0)), "1"},
      {26, ControlPointValue(10.0f), "10"},
      {27, ControlPointValue(3.0f), "4"},
      {29, ControlPointValue(int64_t(3723) * 48000 + 1600 * 12), "1:02:03:12.00"},
      {30, ControlPointValue(int32_t(1)), "mid"},
      {31, ControlPointValue(int32_t(1)), "true"},
      {32, ControlPointValue(0.25f), "B25"},
      {33, ControlPointValue(int32_t(8)), "par"},
      {34, ControlPointValue(int32_t(13)), "2.5"},
      {35, ControlPointValue(int32_t(515)), "4.2"},
      {36, ControlPointValue(int32_t(2)), "play"},
      {37, ControlPointValue(int32_t(-100)), "-100"},
      {40, ControlPointValue(int32_t(1)), "run"},
      {41, ControlPointValue(20.0f), "20.5"},
      {42, ControlPointValue(12.0f), "12"},
      {43, ControlPointValue(int32_t(167772167)), "10.0.0.7"},
      {44, ControlPointValue(int32_t(13)), "2.5"},
      {45, ControlPointValue(0.75f), "-12"},
  };
  // Derived from the array itself, so an added row is picked up by the lookup and by both
  // registrations.
  count = sizeof(kSamples) / sizeof(kSamples[0]);
  return kSamples;
}

// Linear search by category, run once per benchmark call before the timed loop.
const Sample& SampleFor(int64_t category) {
  uint32_t count = 0;
  const Sample* samples = Samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (samples[i].category == category) return samples[i];
  }
  // A category without a row falls back to the first one: 28 matches nothing and yields the sample
  // of category 1. Arguments registered through AllCategories come from the table and always
  // match.
  return samples[0];
}

// The translator is static because its address is handed out and must outlive this call. Repeated
// calls pass the same object again.
void InstallTranslator() {
  static Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
}

// Registers one run per table row, with the category number rather than the row index as argument.
void AllCategories(benchmark::internal::Benchmark* bench) {
  uint32_t count = 0;
  const Sample* samples = Samples(count);
  for (uint32_t i = 0; i < count; ++i) bench->Arg(samples[i].category);
}

void BM_DisplayNormalizer_ValueToText(benchmark::State& state) {
  InstallTranslator();
  const Sample& sample = SampleFor(state.range(0));
  const ControlPointValueNormalizerRef normalizer = GetDisplayNormalizerForCategory(sample.category, 5, false);
  // SkipWithError only marks the run as failed; the return keeps the code below from dereferencing
  // a null normalizer.
  if (!normalizer) {
    state.SkipWithError("no normalizer");
    return;
  }
  for (auto _ : state) {
    ControlPointValue text = normalizer->Normalize(sample.raw);
    benchmark::DoNotOptimize(text);
  }
  // Converted once more outside the timed loop, so the report shows the text this category
  // produces.
  state.SetLabel(normalizer->Normalize(sample.raw).GetString());
}
BENCHMARK(BM_DisplayNormalizer_ValueToText)->Apply(AllCategories);

void BM_DisplayNormalizer_TextToValue(benchmark::State& state) {
  InstallTranslator();
  const Sample& sample = SampleFor(state.range(0));
  const ControlPointValueNormalizerRef normalizer = GetDisplayNormalizerForCategory(sample.category, 5, false);
  if (!normalizer) {
    state.SkipWithError("no normalizer");
    return;
  }
  // Wrapped once before the loop, so the timing covers Denormalize and not the construction of its
  // input.
  const ControlPointValue typed(sample.typed);
  for (auto _ : state) {
    ControlPointValue value = normalizer->Denormalize(typed);
    benchmark::DoNotOptimize(value);
  }
  // The label is the typed input, not the value it converts to.
  state.SetLabel(sample.typed);
}
BENCHMARK(BM_DisplayNormalizer_TextToValue)->Apply(AllCategories);

// The sample-time conversions alone, per format (playback position displays).
void BM_DisplayNormalizer_SamplesToSMPTE(benchmark::State& state) {
  const int32_t format = int32_t(state.range(0));
  uint64_t samples = 123456789;
  for (auto _ : state) {
    uint32_t h, m, s, f, u;
    SamplesToSMPTE(samples, format, h, m, s, f, u);
    benchmark::DoNotOptimize(f);
    // Moves the position on so that no two iterations convert the same input: 123456789, then
    // 123458390, and so on.
    samples += 1601;
  }
  state.SetLabel(GetTimeCodeFormatName(uint32_t(format), true));
}
// Both ends are included, giving seven runs, for formats 0 to 6.
BENCHMARK(BM_DisplayNormalizer_SamplesToSMPTE)->DenseRange(0, 6);

}  // namespace
}  // namespace msgkit
