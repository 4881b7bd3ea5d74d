// OrvStandardWindowBench.cpp — 100 values set every 10 ms through the mixer daemon: latency to a subscriber on a
// window's mixer chain and the GUI thread's CPU per 1,000 updates, beside the same chain in a console loop.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "MixerRigSupport.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "windows/standard/OrvStandardWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kValues = 100;
constexpr int64_t kIntervalNanos = 10'000'000;
constexpr int64_t kRunNanos = 5'000'000'000;

using bench_process::NowNanos;
using Client = bench_process::MessageClient;

ControlPointAddress Level(int i) { return ControlPointAddress(component::kInput, component::kLevel, int16_t(i)); }

// Frame, hub and mixer daemon on free ports, with a setter thread that writes all 100
// levels every 10 ms and stamps each round.
class MixerRig : public bench_process::MixerProcesses {
 public:
  MixerRig() : MixerProcesses("BenchWin") {}
  // Runs the setter for kRunNanos; `sentAt` is the stamp of the latest round.
  void StartSetter() {
    setter.Start(
        mixerPort, kIntervalNanos, kRunNanos,
        [](int64_t round) {
          ListAddressSet addresses;
          ListValueSet values;
          const float level = round % 2 == 0 ? 0.25f : 0.75f;  // every round changes every value
          for (int i = 0; i < kValues; ++i) {
            (void)addresses.GetAddresses().AppendItem(Level(i));
            (void)values.GetValues().AppendItem(ControlPointValue(level));
          }
          return CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values);
        },
        [this](int64_t, int64_t atNanos) { sentAt.store(atNanos); });
  }

  std::atomic<int64_t> sentAt{0};
  bench_process::PacedSetter setter;
};

// Subscribes to the 100 levels and records, per round, the delay from the write to the first value heard.
class LatencySubscriber : public IControlPointValueSubscriber {
 public:
  LatencySubscriber(IControlPointValueUpdateGateway* gateway, MixerRig& rig)
      : IControlPointValueSubscriber(gateway), rig_(rig) {}
  void Subscribe() {
    ListAddressSet all;
    for (int i = 0; i < kValues; ++i) (void)all.GetAddresses().AppendItem(Level(i));
    (void)GetGateway()->AddMixerSubscription(all, this);
  }
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override {
    ++updates;
    const int64_t sent = rig_.sentAt.exchange(0);
    if (sent != 0) latencies.push_back(NowNanos() - sent);
  }
  std::vector<int64_t> latencies;
  uint64_t updates = 0;

 private:
  MixerRig& rig_;
};

void Report(benchmark::State& state, LatencySubscriber& subscriber, int64_t threadCpuNanos) {
  state.counters["updates"] = double(subscriber.updates);
  if (subscriber.updates > 0) {
    state.counters["cpu_us_per_1000_updates"] = double(threadCpuNanos) / 1000.0 * 1000.0 / double(subscriber.updates);
  }
  std::vector<int64_t>& l = subscriber.latencies;
  if (l.empty()) return;
  std::sort(l.begin(), l.end());
  auto percentile = [&](double p) { return double(l[size_t(p * double(l.size() - 1))]) / 1000.0; };
  state.counters["p50_us"] = percentile(0.50);
  state.counters["p99_us"] = percentile(0.99);
}

OrvApplication* App() { return bench_gui::OffscreenApplication("OrvStandardWindowBench"); }

class BenchWindow : public OrvStandardWindow {
 public:
  BenchWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// The window's mixer chain on its I/O thread; the GUI thread runs the event loop.
void BM_OrvStandardWindow_MixerChainUpdates(benchmark::State& state) {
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
    // A cue server that takes the connection and never answers: the pair stays up.
    uint16_t cuePort = 0;
    const platform::UniqueDescriptor cueServer(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
    BenchWindow window;
    window.SetPortBases(rig.mixerPort, cuePort);
    window.SetHostDaemonPort(1);
    window.InitializeWindow();
    window.show();
    window.ConnectTo("127.0.0.1");
    const int64_t deadline = NowNanos() + 20'000'000'000;
    while (!(window.IsMixerConnected() && window.IsAutomationConnected()) && NowNanos() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    LatencySubscriber subscriber(&window.GetMixerGateway(), rig);
    subscriber.Subscribe();
    for (int64_t settle = NowNanos() + 500'000'000; NowNanos() < settle;) QCoreApplication::processEvents();
    rig.StartSetter();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    // The event loop waits for work as the program's would; a timer ends it after the run.
    bench_gui::RunEventLoopUntil([&] { return rig.setter.done.load(); });
    Report(state, subscriber, NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
  }
}
BENCHMARK(BM_OrvStandardWindow_MixerChainUpdates)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same chain in a console program: one thread polls the socket and feeds the chain.
class ClientTransmitter : public INetworkTransmitter {
 public:
  explicit ClientTransmitter(Client& client) : client_(client) {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    return client_.Send(message) ? 0 : -1;
  }

 private:
  Client& client_;
};

void BM_ConsoleChain_MixerChainUpdates(benchmark::State& state) {
  MixerRig rig;
  if (!rig.ok) {
    state.SkipWithError("a process did not start");
    return;
  }
  for (auto _ : state) {
    Client connection(rig.mixerPort);
    if (!connection.Ok()) {
      state.SkipWithError("no connection");
      return;
    }
    ClientTransmitter transmitter(connection);
    CompleteControlPointValueUpdateGateway chain(nullptr, &transmitter, 0, 100);
    chain.NetworkConnected(0);
    LatencySubscriber subscriber(&chain, rig);
    subscriber.Subscribe();
    auto pump = [&](int waitMillis) {
      const std::vector<MessageRef> messages = connection.Receive(waitMillis);
      if (messages.empty()) return;
      chain.BeginIncomingBatch(0);
      for (const MessageRef& m : messages) (void)chain.NetworkMessageReceived(m, 0);
      chain.EndIncomingBatch(0);
    };
    for (int64_t settle = NowNanos() + 500'000'000; NowNanos() < settle;) pump(10);
    rig.StartSetter();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    while (!rig.setter.done.load()) pump(5);
    Report(state, subscriber, NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore);
    chain.NetworkDisconnected(0);
  }
}
BENCHMARK(BM_ConsoleChain_MixerChainUpdates)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
