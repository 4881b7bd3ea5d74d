// WidgetGroupBench.cpp — copy and paste of a group of 48 strips × 20 holders (archive, flatten, restore in one batch per gateway), beside building the same values as one list value set.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListValueSet.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvWidgetGroups.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <vector>

namespace msgkit {
namespace {

constexpr int kStrips = 48;
constexpr int kHoldersPerStrip = 20;
constexpr int kHolders = kStrips * kHoldersPerStrip;

QApplication* App() {
  static int argc = 1;
  static char name[] = "WidgetGroupBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// 48 strip groups of 20 text cells each, inside one outer group, on the default gateway.
struct StripGroups {
  OrvWidgetGroup outer;
  StripGroups() {
    for (int s = 0; s < kStrips; ++s) {
      auto* strip = new OrvWidgetGroup(&outer);
      for (int h = 0; h < kHoldersPerStrip; ++h) {
        auto* cell = new OrvTextWidget(nullptr, nullptr, strip);
        cell->SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, int16_t(s), int16_t(h)));
      }
    }
  }
};

void BM_WidgetGroup_CopyPaste(benchmark::State& state) {
  App();
  StripGroups groups;
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    MessageRef archive = GetMessageFromPool(0);
    if (!archive || groups.outer.SaveToMessage(*archive, 0) != 0) {
      state.SkipWithError("save failed");
      return;
    }
    bytes.resize(archive->FlattenedSize());
    archive->Flatten(bytes.data());
    MessageRef pasted = GetMessageFromPool(0);
    if (!pasted || pasted->Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) {
      state.SkipWithError("unflatten failed");
      return;
    }
    benchmark::DoNotOptimize(groups.outer.RestoreFromMessage(*pasted, 0));
  }
  state.counters["us_per_holder"] =
      // Inverted rate of holders × 1e-6: microseconds per holder.
      benchmark::Counter(double(kHolders) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kHolders);
}
BENCHMARK(BM_WidgetGroup_CopyPaste)->Unit(benchmark::kMicrosecond);

// The same 960 values built as one list value set: the floor a copy could reach.
void BM_WidgetGroup_ListValueSet(benchmark::State& state) {
  for (auto _ : state) {
    ListValueSet values;
    for (int i = 0; i < kHolders; ++i) (void)values.GetValues().AppendItem(ControlPointValue(float(i) * 0.001f));
    benchmark::DoNotOptimize(values.GetValues().GetNumItems());
  }
  state.counters["us_per_holder"] =
      // Inverted rate of holders × 1e-6: microseconds per holder.
      benchmark::Counter(double(kHolders) * 1e-6,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kHolders);
}
BENCHMARK(BM_WidgetGroup_ListValueSet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
