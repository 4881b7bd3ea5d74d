// PositionNormalizerBench.cpp — value to position and position to value for each category's control normalizer.
#include "controlpoints/FloatControlPointValueNormalizer.h"
#include "controlpoints/TableLookupFloatControlPointValueNormalizer.h"
#include "util/RangeLimitedValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kSamples = 256;

// Positions spread over the travel, and the raw values they stand for, so that every
// law is measured over its whole range rather than at one point.
struct Workload {
  std::vector<ControlPointValue> positions;
  std::vector<ControlPointValue> raws;

  explicit Workload(const IControlPointValueNormalizer& normalizer) {
    for (int32_t i = 0; i < kSamples; ++i) {
      positions.emplace_back(static_cast<float>(i) / static_cast<float>(kSamples - 1));
      raws.push_back(normalizer.Denormalize(positions.back()));
    }
  }
};

void RunNormalize(benchmark::State& state, const IControlPointValueNormalizer& normalizer) {
  const Workload work(normalizer);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(normalizer.Normalize(work.raws[i]));
    i = (i + 1) % work.raws.size();
  }
  state.SetItemsProcessed(state.iterations());
}

void RunDenormalize(benchmark::State& state, const IControlPointValueNormalizer& normalizer) {
  const Workload work(normalizer);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(normalizer.Denormalize(work.positions[i]));
    i = (i + 1) % work.positions.size();
  }
  state.SetItemsProcessed(state.iterations());
}

// The categories that have a position normalizer: linear (bool, int32, float ranges),
// level law (12, 42), exponential (6, 7), isolate (31).
void CategoryArguments(benchmark::internal::Benchmark* bench) {
  for (int32_t category : {3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 17, 18, 19, 20, 21, 22, 24, 27, 31, 34, 42, 44}) {
    bench->Arg(category);
  }
}

void BM_PositionNormalizer_Normalize(benchmark::State& state) {
  const ControlPointValueNormalizerRef normalizer = GetValueNormalizerForCategory(static_cast<int32_t>(state.range(0)));
  RunNormalize(state, *normalizer);
}
BENCHMARK(BM_PositionNormalizer_Normalize)->Apply(CategoryArguments);

void BM_PositionNormalizer_Denormalize(benchmark::State& state) {
  const ControlPointValueNormalizerRef normalizer = GetValueNormalizerForCategory(static_cast<int32_t>(state.range(0)));
  RunDenormalize(state, *normalizer);
}
BENCHMARK(BM_PositionNormalizer_Denormalize)->Apply(CategoryArguments);

// The fader law sampled into a 1024-step table: one array read for the power and log.
void BM_PositionNormalizer_NormalizeFaderTable(benchmark::State& state) {
  const Ref<FloatControlPointValueNormalizer> fader(GetFaderLevelNormalizer());
  const TableLookupFloatControlPointValueNormalizer table(*fader, 1024);
  RunNormalize(state, table);
}
BENCHMARK(BM_PositionNormalizer_NormalizeFaderTable);

void BM_PositionNormalizer_DenormalizeFaderTable(benchmark::State& state) {
  const Ref<FloatControlPointValueNormalizer> fader(GetFaderLevelNormalizer());
  const TableLookupFloatControlPointValueNormalizer table(*fader, 1024);
  RunDenormalize(state, table);
}
BENCHMARK(BM_PositionNormalizer_DenormalizeFaderTable);

// A console fader limited to -20..+6 dB: the level law, then a linear stretch.
void BM_PositionNormalizer_NormalizeLimitedLevel(benchmark::State& state) {
  const ControlPointValueNormalizerRef limited =
      GetRangeLimitedValueNormalizer(12, true, kRangeLimitOffset - 20, kRangeLimitOffset + 6, false);
  RunNormalize(state, *limited);
}
BENCHMARK(BM_PositionNormalizer_NormalizeLimitedLevel);

}  // namespace
}  // namespace msgkit
