// ControlPointSetUtilitiesBench.cpp — compaction and splitting of a 512-address update, in nanoseconds per address.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetCompaction.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"

#include <benchmark/benchmark.h>

namespace {

using msgkit::ControlPointAddress;
using msgkit::ControlPointAddressSetRef;
namespace component = msgkit::component;

// The aux send levels of 32 inputs to 16 auxes: 512 addresses, listed input by input.
constexpr int kUpdateAddresses = 512;

ControlPointAddressSetRef MakeUpdate() {
  msgkit::Ref<msgkit::ListAddressSet> set(msgkit::NewObject<msgkit::ListAddressSet>(kUpdateAddresses));
  for (int16_t input = 0; input < 32; ++input) {
    for (int16_t aux = 0; aux < 16; ++aux) {
      (void)set->GetAddresses().AppendItem(
          ControlPointAddress(component::kInput, component::kAux, component::kLevel, input, aux));
    }
  }
  return ControlPointAddressSetRef(set);
}

// Two values alternating by input, so that blocks form per value.
void FillValues(msgkit::ListValueSet& values) {
  for (int i = 0; i < kUpdateAddresses; ++i) {
    (void)values.GetValues().AppendItem(msgkit::ControlPointValue(float((i / 16) % 2)));
  }
}

void PerAddress(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kUpdateAddresses);
  state.counters["time_per_address"] = benchmark::Counter(
      double(kUpdateAddresses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ControlPointSetUtilities_CompactAddresses(benchmark::State& state) {
  const ControlPointAddressSetRef update = MakeUpdate();
  for (auto _ : state) {
    ControlPointAddressSetRef compacted = msgkit::CompactAddressSet(*update);
    benchmark::DoNotOptimize(compacted.GetItem());
  }
  PerAddress(state);
}
BENCHMARK(BM_ControlPointSetUtilities_CompactAddresses);

void BM_ControlPointSetUtilities_CompactAddressesAndValues(benchmark::State& state) {
  const ControlPointAddressSetRef update = MakeUpdate();
  msgkit::ListValueSet values(kUpdateAddresses);
  FillValues(values);
  for (auto _ : state) {
    ControlPointAddressSetRef addresses;
    msgkit::ControlPointValueSetRef compactedValues;
    benchmark::DoNotOptimize(msgkit::CompactAddressAndValueSets(*update, &values, addresses, &compactedValues));
  }
  PerAddress(state);
}
BENCHMARK(BM_ControlPointSetUtilities_CompactAddressesAndValues);

void BM_ControlPointSetUtilities_SplitList(benchmark::State& state) {
  const ControlPointAddressSetRef update = MakeUpdate();
  for (auto _ : state) {
    msgkit::Queue<ControlPointAddressSetRef> pieces;
    benchmark::DoNotOptimize(msgkit::SplitAddressSet(update, pieces, 100));
  }
  PerAddress(state);
}
BENCHMARK(BM_ControlPointSetUtilities_SplitList);

void BM_ControlPointSetUtilities_SplitCompacted(benchmark::State& state) {
  const ControlPointAddressSetRef compacted = msgkit::CompactAddressSet(*MakeUpdate());
  for (auto _ : state) {
    msgkit::Queue<ControlPointAddressSetRef> pieces;
    benchmark::DoNotOptimize(msgkit::SplitAddressSet(compacted, pieces, 100));
  }
  PerAddress(state);
}
BENCHMARK(BM_ControlPointSetUtilities_SplitCompacted);

}  // namespace
