// MetersWindowBench.cpp — a 128-column input meters view fed meter levels through a window's chain (GUI-thread CPU per 1,000 updates, to set beside the bare meter of ContinuousControlBench), and its label refits per second while the view is resized for 2 s.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Hashtable.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/mixing/MetersView.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

namespace msgkit {
namespace {

using widgetbench::App;
using widgetbench::FixedPager;
using namespace component;

constexpr int16_t kColumns = 128;
constexpr int kUpdatesPerRound = 1000;
// A frame reports every channel's meter 30 times a second.
constexpr double kTicksPerSecond = 30.0;

int64_t ThreadCpuNanos() {
  timespec now{};
  (void)clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// 128 inputs, all shown; one chain into memory carries both gateways, as in a window.
struct MetersBench {
  widgetbench::MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  FixedPager columns{uint32_t(kColumns)};
  std::unique_ptr<MetersView> view;

  MetersBench() {
    chain.NetworkConnected(0);
    ConfigRef config(new Config);
    IndexRangeSet inputs;
    (void)inputs.AppendRange(IndexRange(0, kColumns - 1));
    (void)config->PutSingleMapping(ControlPointAddress(kInput), inputs);
    view = std::make_unique<MetersView>(ControlPointAddress(kInput), &chain, &chain, nullptr);
    view->SetPagers(nullptr, &columns);
    view->RestoreState(Message());
    view->resize(1900, 700);
    view->show();
    view->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
    QCoreApplication::processEvents();
  }
  [[nodiscard]] bool Ready() const { return view->GetNumStrips() == uint32_t(kColumns); }
  // The last column's meter holds a level: the ticks travel the whole way.
  [[nodiscard]] bool Delivered() const {
    const MetersColumn* last = view->GetColumn(uint32_t(kColumns - 1));
    return last != nullptr && last->GetMeter() != nullptr &&
           last->GetMeter()->GetRawValue().GetType() == kValueTypeFloat;
  }

  // One meter tick: every channel's level in one "ovr1" burst, as the mixer sends it.
  [[nodiscard]] static MessageRef Tick(int tick) {
    Hashtable<ControlPointAddress, ControlPointValue> values;
    for (int16_t c = 0; c < kColumns; ++c) {
      const int step = (tick + c) % 60;
      const float decibels = -60.0f + float(step < 30 ? step : 60 - step) * 2.0f;  // -60 .. 0 dB and back
      (void)values.PutValue(ControlPointAddress(kInput, kMeter, c), ControlPointValue(decibels));
    }
    const TableAddressSet<ControlPointValue> addresses(&values);
    const TableValueSet<ControlPointAddress> valueSet(&values);
    return CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &valueSet);
  }
  // One channel's level alone, for a pass per update as the bare meter's case runs.
  [[nodiscard]] static MessageRef Single(int i) {
    Hashtable<ControlPointAddress, ControlPointValue> values;
    const int step = i % 60;
    (void)values.PutValue(ControlPointAddress(kInput, kMeter, int16_t(i % kColumns)),
                          ControlPointValue(-60.0f + float(step < 30 ? step : 60 - step) * 2.0f));
    const TableAddressSet<ControlPointValue> addresses(&values);
    const TableValueSet<ControlPointAddress> valueSet(&values);
    return CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &valueSet);
  }
  void Feed(const MessageRef& burst) {
    chain.BeginIncomingBatch(0);
    (void)chain.NetworkMessageReceived(burst, 0);
    chain.EndIncomingBatch(0);
    QCoreApplication::processEvents();  // the meters repaint
  }
};

// Rounds of 1,000 meter updates (ticks of all 128 channels, each tick followed by the
// repaint it causes). gui_cpu_ms is per round, like BM_MeterUpdates' 1,000 updates;
// cpu_share_at_30hz is the GUI thread's share of one core at the frame's tick rate.
void BM_MetersView_ChainUpdates(benchmark::State& state) {
  (void)App();
  MetersBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("the view did not build its 128 columns");
    return;
  }
  std::vector<MessageRef> ticks;
  for (int t = 0; t < 60; ++t) ticks.push_back(MetersBench::Tick(t));
  bench.Feed(ticks[0]);
  if (!bench.Delivered()) {
    state.SkipWithError("the levels did not reach the meters");
    return;
  }
  int64_t cpuNanos = 0;
  int64_t updates = 0;
  size_t next = 0;
  for (auto _ : state) {
    const int64_t before = ThreadCpuNanos();
    for (int done = 0; done < kUpdatesPerRound; done += kColumns) {
      bench.Feed(ticks[next]);
      next = (next + 1) % ticks.size();
      updates += kColumns;
    }
    cpuNanos += ThreadCpuNanos() - before;
  }
  const double perUpdateNanos = double(cpuNanos) / double(updates);
  state.counters["gui_cpu_ms_per_1000"] = perUpdateNanos * 1000.0 / 1e6;
  state.counters["cpu_share_at_30hz"] = perUpdateNanos * kColumns * kTicksPerSecond / 1e9;
  state.SetItemsProcessed(updates);
}
BENCHMARK(BM_MetersView_ChainUpdates)->Unit(benchmark::kMillisecond);

// The same 1,000 updates, each alone in its message and followed by its own event-loop
// pass (and repaint): the granularity of BM_MeterUpdates.
void BM_MetersView_ChainUpdatesOnePerPass(benchmark::State& state) {
  (void)App();
  MetersBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("the view did not build its 128 columns");
    return;
  }
  std::vector<MessageRef> updates;
  for (int i = 0; i < kUpdatesPerRound; ++i) updates.push_back(MetersBench::Single(i));
  for (const MessageRef& update : updates) bench.Feed(update);
  if (!bench.Delivered()) {
    state.SkipWithError("the levels did not reach the meters");
    return;
  }
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    const int64_t before = ThreadCpuNanos();
    for (const MessageRef& update : updates) bench.Feed(update);
    cpuNanos += ThreadCpuNanos() - before;
  }
  const double perUpdateNanos = double(cpuNanos) / double(int64_t(state.iterations()) * kUpdatesPerRound);
  state.counters["gui_cpu_ms_per_1000"] = perUpdateNanos * 1000.0 / 1e6;
  state.SetItemsProcessed(int64_t(state.iterations()) * kUpdatesPerRound);
}
BENCHMARK(BM_MetersView_ChainUpdatesOnePerPass)->Unit(benchmark::kMillisecond);

// The view resized every event-loop pass for 2 s of real time while ticks keep coming:
// how many label refits that costs per second (they are coalesced to one per 100 ms).
void BM_MetersView_RefitsDuringResize(benchmark::State& state) {
  (void)App();
  MetersBench bench;
  if (!bench.Ready()) {
    state.SkipWithError("the view did not build its 128 columns");
    return;
  }
  const MessageRef tick = MetersBench::Tick(0);
  double refitsPerSecond = 0;
  int64_t resizes = 0;
  for (auto _ : state) {
    const uint64_t refitsBefore = bench.view->GetLabelRefitCount();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(2);
    int width = 1900;
    while (std::chrono::steady_clock::now() < end) {
      width = width > 1300 ? width - 7 : 1900;
      bench.view->resize(width, 700);
      bench.Feed(tick);
      ++resizes;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    refitsPerSecond = double(bench.view->GetLabelRefitCount() - refitsBefore) / seconds;
  }
  state.counters["refits_per_second"] = refitsPerSecond;
  state.counters["resizes"] = double(resizes);
}
BENCHMARK(BM_MetersView_RefitsDuringResize)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace msgkit
