// BoundWidgetBench.cpp — 1,000 bound control widgets shown, fed a value and hidden through a window's whole chain, beside plain widgets shown and hidden.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "widgets/OrvSimpleWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::MemoryTransmitter;

constexpr int kWidgets = 1000;

ControlPointAddress Level(int i) { return ControlPointAddress(component::kInput, component::kLevel, int16_t(i)); }

// A window of 1,000 widgets bound to Input Level 1-1000 through one chain into memory,
// and the "ovr1" burst that gives every one of them its value.
struct BoundWindow {
  MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  QWidget window;
  std::vector<OrvSimpleWidget*> widgets;
  Hashtable<ControlPointAddress, ControlPointValue> values;
  MessageRef burst;

  BoundWindow() {
    chain.NetworkConnected(0);
    for (int i = 0; i < kWidgets; ++i) {
      auto* widget = new OrvSimpleWidget(&chain, nullptr, &window);
      widget->SetBaseAddress(Level(i));
      widgets.push_back(widget);
      (void)values.PutValue(Level(i), ControlPointValue(0.5f));
    }
    const TableAddressSet<ControlPointValue> addresses(&values);
    const TableValueSet<ControlPointAddress> valueSet(&values);
    burst = CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &valueSet);
  }
  void Feed() {
    chain.BeginIncomingBatch(0);
    (void)chain.NetworkMessageReceived(burst, 0);
    chain.EndIncomingBatch(0);
  }
};

// Each widget is shown (subscribes), receives its value in one "ovr1" burst and is hidden
// (unsubscribes and clears): every show and hide is its own batch, one message each.
void BM_BoundWidgets_ShowFeedHide(benchmark::State& state) {
  (void)App();
  BoundWindow bound;
  for (auto _ : state) {
    bound.window.show();
    bound.Feed();
    bound.window.hide();
  }
  benchmark::DoNotOptimize(bound.widgets.front()->GetRawValue());
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_BoundWidgets_ShowFeedHide)->Unit(benchmark::kMillisecond);

// The same with the window's show and its hide each inside one gateway batch, as a page
// that batches its widget tree does: the subscriptions leave as one message each way.
void BM_BoundWidgets_ShowFeedHideBatched(benchmark::State& state) {
  (void)App();
  BoundWindow bound;
  for (auto _ : state) {
    bound.chain.BeginBatch(nullptr);
    bound.window.show();
    (void)bound.chain.EndBatch();
    bound.Feed();
    bound.chain.BeginBatch(nullptr);
    bound.window.hide();
    (void)bound.chain.EndBatch();
  }
  benchmark::DoNotOptimize(bound.widgets.front()->GetRawValue());
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_BoundWidgets_ShowFeedHideBatched)->Unit(benchmark::kMillisecond);

// The same window of plain widgets shown and hidden: the cost a bound widget adds to.
void BM_PlainWidgets_ShowHide(benchmark::State& state) {
  (void)App();
  QWidget window;
  for (int i = 0; i < kWidgets; ++i) (void)new QWidget(&window);
  for (auto _ : state) {
    window.show();
    window.hide();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_PlainWidgets_ShowHide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
