// PanoscapeBusBench.cpp — 32 shown Panoscape bus pages whose bus positions all change at 50 Hz through the mixer
// daemon: GUI-thread CPU per 1,000 updates and update-to-item latency, beside the same pages' items moved from a
// timer in the GUI thread.
//
// The rig: the frame link hub, the fake frame echoing every set, and the mixer daemon. A setter thread writes all 32
// (Bus, Position, b) points in one set every 20 ms (each round moves every bus) and stamps the round. The pages sit
// in one window on a window's mixer chain (its I/O thread feeding the GUI thread). A probe subscribed after the
// pages is told each position right after the scenes, checks that the bus item stands there and records the delay
// from the stamp of the round that point belongs to. The peer moves the same items with the same points from a 20 ms timer (no network); its
// latency is the timer's lateness. Both runs paint the same window for 5 s; the mixer daemon's CPU is reported beside.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "MixerRigSupport.h"
#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "space/IPanoscapeSceneHost.h"
#include "space/MapGeometry.h"
#include "space/OrvBusPositionItem.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeGraphicsScene.h"
#include "util/SimplePageController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;
using bench_process::NowNanos;

constexpr int16_t kBuses = 32;
constexpr int64_t kIntervalNanos = 20'000'000;  // 50 Hz
constexpr int64_t kRunNanos = 5'000'000'000;

ControlPointAddress BusPosition(int16_t bus) { return ControlPointAddress(component::kBus, component::kPosition, bus); }
constexpr int kRoundResidues = 50;
// Round `round`'s point of `bus`: every round moves every bus, and y names the round modulo 50.
Point RoundPoint(int64_t round, int16_t bus) {
  return Point(float(bus * 10 - 160), (round % 2 == 0 ? -100.0f : 100.0f) + float(round % kRoundResidues));
}
// The round modulo 50 that `point` belongs to, or -1.
int RoundResidue(const Point& point) {
  const long y = std::lround(point.Y());
  const long residue = y < 0 ? y + 100 : y - 100;
  return residue >= 0 && residue < kRoundResidues ? int(residue) : -1;
}

OrvApplication* App() { return bench_gui::OffscreenApplication("PanoscapeBusBench"); }

class Host : public IPanoscapeSceneHost {
 public:
  Host() {
    for (int16_t b = 0; b < kBuses; ++b) buses_.push_back(b);
    for (int16_t o = 0; o < 8; ++o) outputs_.push_back(o);
  }
  [[nodiscard]] QPalette GetScenePalette() const override { return QApplication::palette(); }
  [[nodiscard]] std::span<const int16_t> GetValidPanoscapeBuses() const override { return buses_; }
  [[nodiscard]] std::span<const int16_t> GetValidOutputs() const override { return outputs_; }
  [[nodiscard]] PanoscapeSceneHostNotifier* GetSceneHostNotifier() override { return nullptr; }

 private:
  std::vector<int16_t> buses_;
  std::vector<int16_t> outputs_;
};

class HandlerTransmitter : public INetworkTransmitter {
 public:
  explicit HandlerTransmitter(QMessageTransceiverHandler& handler) : handler_(handler) {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return handler_.SendMessageToSession(message) == 0 ? 0 : -1;
  }

 private:
  QMessageTransceiverHandler& handler_;
};

// Hub, echoing fake frame and mixer daemon on free ports; a setter thread for the run.
class MixerRig : public bench_process::MixerProcesses {
 public:
  MixerRig() : MixerProcesses("BenchBus", {"disableosc"}) {}
  void StartSetter() {
    setter.Start(
        mixerPort, kIntervalNanos, kRunNanos,
        [](int64_t round) {
          ListAddressSet addresses;
          ListValueSet values;
          for (int16_t b = 0; b < kBuses; ++b) {
            (void)addresses.GetAddresses().AppendItem(BusPosition(b));
            (void)values.GetValues().AppendItem(ControlPointValue(RoundPoint(round, b)));
          }
          return CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values);
        },
        [this](int64_t round, int64_t atNanos) { sentAt[size_t(round % kRoundResidues)].store(atNanos); });
  }

  // When each round was sent, by its residue: a report is timed from its own round's send,
  // so one held back until the next round shows as such.
  std::array<std::atomic<int64_t>, kRoundResidues> sentAt{};
  bench_process::PacedSetter setter;
};

// One window of 32 shown pages, bus b on page b, each showing map 0 in slot A.
struct PagesWindow {
  PagesWindow(IControlPointValueUpdateGateway* values, IAutomationUpdateGateway* automation) {
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int16_t b = 0; b < kBuses; ++b) {
      sources.push_back(std::make_unique<SimplePageController>());
      auto* page = new PanoscapeBus(&host, automation, values, values, sources.back().get(), ConfigRef(), &window);
      sources.back()->PageChanged(b, 0, 0);
      // Maps and settings off, as a compact buses view shows them: views, tools and transport stay.
      page->SetDisplayBits(kDefaultMapDisplayFlags & ~(bus_display_bit::kSettingsPanel |
                                                       bus_display_bit::kTrajectoryEditor | bus_display_bit::kMatrixRows));
      page->GetScene(0)->SetPanoscapeID(0);
      grid->addWidget(page, b / 8, b % 8);
      pages.push_back(page);
    }
    window.resize(1920, 1080);
    window.show();
  }
  Host host;
  QWidget window;
  std::vector<std::unique_ptr<SimplePageController>> sources;
  std::vector<PanoscapeBus*> pages;
};

// Told each bus position after the pages' scenes: checks the item and records the delay.
class ItemProbe : public IControlPointValueSubscriber {
 public:
  ItemProbe(IControlPointValueUpdateGateway* gateway, PagesWindow& pages, MixerRig& rig)
      : IControlPointValueSubscriber(gateway), pages_(pages), rig_(rig) {}
  void Subscribe() {
    ListAddressSet all;
    for (int16_t b = 0; b < kBuses; ++b) (void)all.GetAddresses().AppendItem(BusPosition(b));
    (void)GetGateway()->AddMixerSubscription(all, this);
  }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    const int16_t bus = address.GetComponent(2);
    if (bus < 0 || bus >= kBuses || value.GetType() != kValueTypePoint) return;
    ++updates;
    const OrvBusPositionItem* item = pages_.pages[size_t(bus)]->GetScene(0)->FindBusPosition(bus);
    if (item == nullptr || item->pos() != ToSceneCoordinates(value.GetPoint())) ++misplaced;
    const int residue = RoundResidue(value.GetPoint());
    const int64_t sent = residue >= 0 ? rig_.sentAt[size_t(residue)].load() : 0;
    if (sent != 0) latencies.push_back(NowNanos() - sent);
  }
  std::vector<int64_t> latencies;
  uint64_t updates = 0;
  uint64_t misplaced = 0;

 private:
  PagesWindow& pages_;
  MixerRig& rig_;
};

// The mixer path also hears the frame's echo of each round, so it counts more updates than
// rounds × buses: GUI CPU per second of run sets both paths side by side as well.
void Report(benchmark::State& state, uint64_t updates, uint64_t misplaced, std::vector<int64_t>& latencies,
            int64_t threadCpuNanos, int64_t wallNanos) {
  state.counters["updates"] = double(updates);
  if (wallNanos > 0) state.counters["gui_cpu_ms_per_s"] = double(threadCpuNanos) / 1e6 / (double(wallNanos) / 1e9);
  state.counters["misplaced"] = double(misplaced);
  if (updates > 0) state.counters["gui_cpu_us_per_1000"] = double(threadCpuNanos) / 1000.0 * 1000.0 / double(updates);
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  auto percentile = [&](double p) { return double(latencies[size_t(p * double(latencies.size() - 1))]) / 1000.0; };
  state.counters["latency_p50_us"] = percentile(0.50);
  state.counters["latency_p99_us"] = percentile(0.99);
}

void BM_PanoscapeBus_PositionsThroughMixer(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  MixerRig rig;
  if (!rig.ok) {
    state.SkipWithError("a process did not start");
    return;
  }
  for (auto _ : state) {
    OrvMessageTransceiverThreadPool pool(App());
    OrvMessageTransceiverHandler connection;
    HandlerTransmitter transmitter(connection);
    CompleteControlPointValueUpdateGateway values(nullptr, &transmitter, 0, 100);
    CompleteAutomationUpdateGateway automation(nullptr, false, true, nullptr, 1);  // no cue server
    bool connected = false;
    using Handler = QMessageTransceiverHandler;
    QObject::connect(&connection, &Handler::SessionConnected, &connection, [&] {
      values.NetworkConnected(0);
      connected = true;
    });
    QObject::connect(&connection, &Handler::BeginMessageBatch, &connection, [&] { values.BeginIncomingBatch(0); });
    QObject::connect(&connection, &Handler::MessageReceived, &connection,
                     [&](const MessageRef& message) { (void)values.NetworkMessageReceived(message, 0); });
    QObject::connect(&connection, &Handler::EndMessageBatch, &connection, [&] { values.EndIncomingBatch(0); });
    const int64_t deadline = NowNanos() + 20'000'000'000;
    {
      const int probe = bench_process::ConnectLoopback(rig.mixerPort);  // the daemon listens
      if (probe >= 0) close(probe);
    }
    if (connection.StartConnectByHostName(&pool, "127.0.0.1", rig.mixerPort) != 0) {
      state.SkipWithError("no mixer connection");
      return;
    }
    while (!connected && NowNanos() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!connected) {
      state.SkipWithError("no mixer connection");
      return;
    }
    PagesWindow pages(&values, &automation);
    ItemProbe probe(&values, pages, rig);
    probe.Subscribe();
    for (int64_t settle = NowNanos() + 500'000'000; NowNanos() < settle;) QCoreApplication::processEvents();
    probe.latencies.clear();
    probe.updates = 0;
    const double mixerCpuBefore = bench_process::ProcessCpuMicros(rig.MixerPid());
    rig.StartSetter();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t wallBefore = NowNanos();
    bench_gui::RunEventLoopUntil([&] { return rig.setter.done.load(); });
    const int64_t cpu = NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    Report(state, probe.updates, probe.misplaced, probe.latencies, cpu, NowNanos() - wallBefore);
    if (probe.updates > 0) {
      state.counters["mixer_cpu_us_per_1000"] =
          (bench_process::ProcessCpuMicros(rig.MixerPid()) - mixerCpuBefore) * 1000.0 / double(probe.updates);
    }
    (void)values.RemoveAllMixerSubscriptions(&probe);
  }
}

// The same window's items moved from a 20 ms timer in the GUI thread: no network, no chain.
void BM_PanoscapeBus_PositionsFromTimer(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  for (auto _ : state) {
    CompleteControlPointValueUpdateGateway values(nullptr, nullptr, 0, 100);
    CompleteAutomationUpdateGateway automation(nullptr, false, true, nullptr, 1);
    PagesWindow pages(&values, &automation);
    for (int64_t settle = NowNanos() + 500'000'000; NowNanos() < settle;) QCoreApplication::processEvents();
    uint64_t updates = 0;
    uint64_t misplaced = 0;
    std::vector<int64_t> latencies;
    const int64_t start = NowNanos();
    int64_t round = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const int64_t due = start + (round + 1) * kIntervalNanos;
      for (int16_t b = 0; b < kBuses; ++b) {
        PanoscapeGraphicsScene* scene = pages.pages[size_t(b)]->GetScene(0);
        const Point at = RoundPoint(round, b);
        scene->UpdateBusPosition(b, ControlPointValue(at), false);
        const OrvBusPositionItem* item = scene->FindBusPosition(b);
        if (item == nullptr || item->pos() != ToSceneCoordinates(at)) ++misplaced;
        ++updates;
        latencies.push_back(NowNanos() - due);
      }
      ++round;
    });
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    timer.start(int(kIntervalNanos / 1'000'000));
    bench_gui::RunEventLoopUntil([&] { return NowNanos() - start >= kRunNanos; });
    timer.stop();
    Report(state, updates, misplaced, latencies, NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore, NowNanos() - start);
  }
}

}  // namespace

BENCHMARK(BM_PanoscapeBus_PositionsThroughMixer)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PanoscapeBus_PositionsFromTimer)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
