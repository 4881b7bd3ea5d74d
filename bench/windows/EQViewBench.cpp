// EQViewBench.cpp — paging an 8-column input EQ view over 64 inputs, painted, beside an 8-strip input masters view paged the same way; time and mixer messages per flip.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/mixing/EQView.h"
#include "windows/mixing/InputMastersWindow.h"
#include "windows/mixing/MastersView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <memory>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::FixedPager;

using namespace component;

constexpr int16_t kColumns = 8;
constexpr int16_t kInputs = 64;

// 64 inputs with EQ bands 0..4 and both dynamics units; one chain into memory carries
// both gateways, as in a window.
ControlPointValue SixtyFourInputs() {
  ConfigRef config(new Config);
  const IndexRangeSet inputs(IndexRange(0, kInputs - 1));
  (void)config->PutSingleMapping(ControlPointAddress(kInput), inputs);
  DoubleMappingRef bands(new DoubleMapping);
  (void)bands->PutValue(inputs, IndexRangeSet(IndexRange(0, 4)));
  (void)config->PutDoubleMapping(ControlPointAddress(kInput, kEQ), bands);
  DoubleMappingRef units(new DoubleMapping);
  (void)units->PutValue(inputs, IndexRangeSet(IndexRange(0, 1)));
  (void)config->PutDoubleMapping(ControlPointAddress(kInput, kDynamics), units);
  return ControlPointValue(config);
}

template <class View>
struct Paged {
  widgetbench::MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  FixedPager strips{uint32_t(kColumns)};
  uint64_t nowMicros = 1'000'000;
  std::unique_ptr<View> view;

  template <class Make>
  explicit Paged(Make make) {
    chain.NetworkConnected(0);
    view = make(&chain);
    view->SetPagers(nullptr, &strips);
    view->SetClock([this] { return nowMicros; });
    view->resize(1800, 1000);
    view->show();
    view->ControlPointValueUpdated(FrameConfigAddress(), SixtyFourInputs());
    Settle();
  }
  // Runs a pending strip update and paints the view; the clock moves past the wait for
  // the mixer's answer.
  void Settle() {
    nowMicros += 3'000'000;
    view->UpdateStrips();
    QCoreApplication::processEvents();
    (void)view->grab();
  }
  [[nodiscard]] bool Ready() const { return view->GetNumStrips() == uint32_t(kColumns); }
};

template <class View, class Make>
void PageAndBack(benchmark::State& state, Make make) {
  (void)App();
  Paged<View> paged(make);
  if (!paged.Ready()) {
    state.SkipWithError("the view did not build its 8 strips");
    return;
  }
  const uint64_t before = paged.wire.sent;
  for (auto _ : state) {
    paged.strips.first = kColumns;
    paged.Settle();
    paged.strips.first = 0;
    paged.Settle();
  }
  state.counters["messages_per_flip"] =
      benchmark::Counter(double(paged.wire.sent - before) / double(2 * state.iterations()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}

void BM_EQView_PageAndBack(benchmark::State& state) {
  PageAndBack<EQView>(state, [](CompleteControlPointValueUpdateGateway* chain) {
    return std::make_unique<EQView>(kInput, chain, chain);
  });
}
BENCHMARK(BM_EQView_PageAndBack)->Unit(benchmark::kMillisecond);

// The yardstick: 8 master strips paged the same way.
void BM_MastersView_EightStripsPageAndBack(benchmark::State& state) {
  PageAndBack<MastersView>(state, [](CompleteControlPointValueUpdateGateway* chain) {
    return std::make_unique<MastersView>(ControlPointAddress(kInput), chain, chain, kInputMastersViewFlags,
                                         kMastersKnownRegions);
  });
}
BENCHMARK(BM_MastersView_EightStripsPageAndBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
