// BoundWidgetBench.cpp — 1,000 bound control widgets shown, fed a value and hidden through a window's whole chain, beside plain widgets shown and hidden.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "widgets/OrvSimpleWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int kWidgets = 1000;

QApplication* App() {
  static int argc = 1;
  static char name[] = "BoundWidgetBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

class MemoryTransmitter : public INetworkTransmitter {
 public:
  std::vector<MessageRef> outbox;
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    outbox.push_back(message);
    return 0;
  }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return true; }
};

ControlPointAddress Level(int i) { return ControlPointAddress(component::kInput, component::kLevel, int16_t(i)); }

// Each widget is shown (subscribes), receives its value in one "ovr1" burst and is hidden
// (unsubscribes and clears).
void BM_BoundWidgets_ShowFeedHide(benchmark::State& state) {
  (void)App();
  MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain(nullptr, &wire, 0, 100);
  chain.NetworkConnected(0);
  QWidget window;
  std::vector<OrvSimpleWidget*> widgets;
  Hashtable<ControlPointAddress, ControlPointValue> values;
  for (int i = 0; i < kWidgets; ++i) {
    auto* widget = new OrvSimpleWidget(&chain, nullptr, &window);
    widget->SetBaseAddress(Level(i));
    widgets.push_back(widget);
    (void)values.PutValue(Level(i), ControlPointValue(0.5f));
  }
  const TableAddressSet<ControlPointValue> addresses(&values);
  const TableValueSet<ControlPointAddress> valueSet(&values);
  const MessageRef burst = CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &valueSet);
  for (auto _ : state) {
    window.show();
    chain.BeginIncomingBatch(0);
    (void)chain.NetworkMessageReceived(burst, 0);
    chain.EndIncomingBatch(0);
    window.hide();
    wire.outbox.clear();
  }
  benchmark::DoNotOptimize(widgets.front()->GetRawValue());
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidgets);
}
BENCHMARK(BM_BoundWidgets_ShowFeedHide)->Unit(benchmark::kMillisecond);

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
