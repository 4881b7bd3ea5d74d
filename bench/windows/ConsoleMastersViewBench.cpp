// ConsoleMastersViewBench.cpp — flipping a 48-strip console onto an aux pair and back, beside re-paging the same 48 strips; time and mixer messages of each.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/mixing/ConsoleMastersView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::FixedPager;

using namespace component;

constexpr int16_t kStrips = 48;
constexpr int16_t kAuxes = 8;

IndexRangeSet Range(int16_t first, int16_t last) {
  IndexRangeSet set;
  (void)set.AppendRange(IndexRange(first, last));
  return set;
}

// 96 inputs (48 shown), 8 auxes of which 2 and 3 are a stereo pair, 16 buses and 6
// assign slots; one chain into memory carries both gateways, as in a window.
struct Console {
  widgetbench::MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  FixedPager strips{uint32_t(kStrips)};
  FixedPager auxes{uint32_t(kAuxes)};
  uint64_t nowMicros = 1'000'000;
  std::unique_ptr<ConsoleMastersView> view;

  Console() {
    chain.NetworkConnected(0);
    ConfigRef config(new Config);
    (void)config->PutSingleMapping(ControlPointAddress(kInput), Range(0, 2 * kStrips - 1));
    (void)config->PutSingleMapping(ControlPointAddress(kAux), Range(0, kAuxes - 1));
    (void)config->PutSingleMapping(ControlPointAddress(kBus), Range(0, 15));
    (void)config->PutSingleMapping(ControlPointAddress(kAssign), Range(0, 5));
    DoubleValueRangeMappingRef types(new DoubleValueRangeMapping);
    for (int16_t a = 0; a < kAuxes; ++a) {
      (void)types->PutValue(Range(a, a), GetMessageFromPool(a == 2 ? 2 : a == 3 ? 3 : 1));
    }
    (void)config->PutDoubleValueRangeMapping(ControlPointAddress(kAux, kType), types);
    view = std::make_unique<ConsoleMastersView>(&chain, &chain, kConsoleViewFlags, kConsoleDefaultRegions);
    view->SetPagers(&auxes, &strips);
    view->SetClock([this] { return nowMicros; });
    view->resize(4000, 1200);
    view->show();
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    Settle();
  }
  // Runs a pending strip update; the clock moves past the wait for the mixer's answer.
  void Settle() {
    nowMicros += 3'000'000;
    view->UpdateStrips();
    QCoreApplication::processEvents();
  }
};

// One flip of every strip onto the pair (faders on aux 3's sends, pans on aux 2's) and
// one back to the channel levels.
void BM_ConsoleMastersView_FlipToPairAndBack(benchmark::State& state) {
  (void)App();
  Console console;
  if (console.view->GetNumStrips() != uint32_t(kStrips) || console.view->GetFlipAux(1) != -1) {
    state.SkipWithError("the console did not build its 48 strips");
    return;
  }
  const uint64_t before = console.wire.sent;
  for (auto _ : state) {
    console.view->AuxLabelDoubleClicked(3);
    console.view->SetAllFlipModes(0);
  }
  state.counters["messages_per_change"] =
      benchmark::Counter(double(console.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kStrips);
}
BENCHMARK(BM_ConsoleMastersView_FlipToPairAndBack)->Unit(benchmark::kMillisecond);

// The same 48 strips re-paged to the other 48 inputs and back: the view's own rebind of
// every strip, the yardstick for the flip.
void BM_ConsoleMastersView_RepageAndBack(benchmark::State& state) {
  (void)App();
  Console console;
  if (console.view->GetNumStrips() != uint32_t(kStrips)) {
    state.SkipWithError("the console did not build its 48 strips");
    return;
  }
  const uint64_t before = console.wire.sent;
  for (auto _ : state) {
    console.strips.first = kStrips;
    console.Settle();
    console.strips.first = 0;
    console.Settle();
  }
  state.counters["messages_per_change"] =
      benchmark::Counter(double(console.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kStrips);
}
BENCHMARK(BM_ConsoleMastersView_RepageAndBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
