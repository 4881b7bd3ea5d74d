// MastersViewBench.cpp — "Show Faders" toggled and every strip flipped on a 32-strip input masters view, beside re-paging the same 32 strips; time and mixer messages of each.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/mixing/InputMastersWindow.h"
#include "windows/mixing/MastersView.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <memory>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::FixedPager;

using namespace component;

constexpr int16_t kStrips = 32;
constexpr uint32_t kFaderRegionBit = 2;

// 64 inputs, 32 shown, on the input masters window's flags; one chain into memory carries
// both gateways, as in a window.
struct Masters {
  widgetbench::MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  FixedPager strips{uint32_t(kStrips)};
  uint64_t nowMicros = 1'000'000;
  std::unique_ptr<MastersView> view;
  QMenu* display = nullptr;
  QAction* showFaders = nullptr;

  Masters() {
    chain.NetworkConnected(0);
    ConfigRef config(new Config);
    IndexRangeSet inputs;
    (void)inputs.AppendRange(IndexRange(0, 2 * kStrips - 1));
    (void)config->PutSingleMapping(ControlPointAddress(kInput), inputs);
    view = std::make_unique<MastersView>(ControlPointAddress(kInput), &chain, &chain, kInputMastersViewFlags,
                                         kMastersKnownRegions);
    view->SetPagers(nullptr, &strips);
    view->SetClock([this] { return nowMicros; });
    view->resize(3000, 1200);
    view->show();
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    Settle();
    display = view->CreateDisplayMenu(view.get());
    for (QAction* action : display->actions()) {
      if (action->data().isValid() && action->data().toInt() == int(kFaderRegionBit)) showFaders = action;
    }
  }
  // Runs a pending strip update; the clock moves past the wait for the mixer's answer.
  void Settle() {
    nowMicros += 3'000'000;
    view->UpdateStrips();
    QCoreApplication::processEvents();
  }
  [[nodiscard]] bool Ready() const { return view->GetNumStrips() == uint32_t(kStrips) && showFaders != nullptr; }
};

// "Show Faders" off and on again from the Display menu.
void BM_MastersView_ToggleShowFaders(benchmark::State& state) {
  (void)App();
  Masters masters;
  if (!masters.Ready()) {
    state.SkipWithError("the view did not build its 32 strips");
    return;
  }
  const uint64_t before = masters.wire.sent;
  for (auto _ : state) {
    masters.showFaders->trigger();
    masters.showFaders->trigger();
  }
  state.counters["messages_per_change"] =
      benchmark::Counter(double(masters.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kStrips);
}
BENCHMARK(BM_MastersView_ToggleShowFaders)->Unit(benchmark::kMillisecond);

// Every strip flipped to trims and back.
void BM_MastersView_FlipAllAndBack(benchmark::State& state) {
  (void)App();
  Masters masters;
  if (!masters.Ready()) {
    state.SkipWithError("the view did not build its 32 strips");
    return;
  }
  const uint64_t before = masters.wire.sent;
  for (auto _ : state) {
    masters.view->FlipAllToTrims();
    masters.view->UnflipAll();
  }
  state.counters["messages_per_change"] =
      benchmark::Counter(double(masters.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kStrips);
}
BENCHMARK(BM_MastersView_FlipAllAndBack)->Unit(benchmark::kMillisecond);

// The same 32 strips re-paged to the other 32 inputs and back: the yardstick.
void BM_MastersView_RepageAndBack(benchmark::State& state) {
  (void)App();
  Masters masters;
  if (!masters.Ready()) {
    state.SkipWithError("the view did not build its 32 strips");
    return;
  }
  const uint64_t before = masters.wire.sent;
  for (auto _ : state) {
    masters.strips.first = kStrips;
    masters.Settle();
    masters.strips.first = 0;
    masters.Settle();
  }
  state.counters["messages_per_change"] =
      benchmark::Counter(double(masters.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kStrips);
}
BENCHMARK(BM_MastersView_RepageAndBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
