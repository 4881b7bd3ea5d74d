// FakeModuleFaderBench.cpp — a software fader pack's own CPU per fader command while a daemon-side driver moves its 16 faders at 100 Hz.
//
// The fader pack window runs in this process, shown on the offscreen platform, and
// listens as it does under `simframe faketk`. A driver thread connects to it over TCP in
// the console daemon's place and every 10 ms writes one packet holding a fader position
// (command 11) for each of the 16 faders, each tick a new position. After the last tick
// the GUI thread runs until every fader shows its last position. The module's CPU is the
// process's CPU minus the driver thread's own, per command and as a share of the wall
// time. No other program plays this module, so there is no peer figure.
#include "simframe/FakeFaderPack.h"

#include "BenchProcessSupport.h"
#include "simframe/FakeFaderWidget.h"
#include "simframe/FakeModuleProtocol.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QObject>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kFaderPackAddress = 0x0A00010C;  // 10.0.1.12
constexpr int kFaders = 16;
constexpr int64_t kTickNanos = 10'000'000;          // 100 Hz
constexpr int kTicksPerWindow = 100;                // one second of moves per iteration
constexpr uint8_t kFaderPositionCommand = 11;

QApplication* FaderBenchApp() {
  static int argc = 1;
  static char name[] = "fader-bench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

int64_t CpuNanos(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Strip `strip`'s position at tick `tick`: a new value every tick, within 0-1000.
int32_t PositionAt(int tick, int strip) { return (tick * 7 + strip * 61) % 1001; }

// One packet with the 16 faders' positions of `tick`: EF BE 01 00, payload length, then
// per fader code, data length, control id and the position, all little-endian.
std::vector<uint8_t> TickPacket(int tick) {
  std::vector<uint8_t> packet{0xEF, 0xBE, 0x01, 0x00, 0, 0};
  for (int strip = 0; strip < kFaders; ++strip) {
    const uint16_t id = msgkit::FakeFaderPack::FaderId(strip);
    const int32_t position = PositionAt(tick, strip);
    packet.insert(packet.end(), {kFaderPositionCommand, 2, uint8_t(id), uint8_t(id >> 8), uint8_t(position),
                                 uint8_t(position >> 8)});
  }
  const size_t payload = packet.size() - 6;
  packet[4] = uint8_t(payload);
  packet[5] = uint8_t(payload >> 8);
  return packet;
}

// The fader pack listening on the first instance whose port for 10.0.1.12 is free, and
// the driver's connection to it.
class FaderRig {
 public:
  static FaderRig& Get() {
    (void)FaderBenchApp();  // before the window is made
    static FaderRig rig;
    return rig;
  }
  [[nodiscard]] bool Ready() const { return ready_; }
  msgkit::FakeFaderPack& Module() { return module_; }
  [[nodiscard]] int Link() const { return link_.Get(); }

  // Every fader shows its position of `tick`.
  bool ShowsTick(int tick) {
    for (int strip = 0; strip < kFaders; ++strip) {
      if (Fader(strip) == nullptr || Fader(strip)->GetRawValue().GetInt32(-1) != PositionAt(tick, strip)) return false;
    }
    return true;
  }

 private:
  FaderRig() {
    uint16_t port = 0;
    for (uint16_t id = 1; id <= 100 && port == 0; ++id) {
      if (module_.SetUpNetworking(id, kFaderPackAddress, msgkit::String()) == 0) {
        port = msgkit::FakeModulePort(id, kFaderPackAddress);
      }
    }
    if (port == 0) return;
    module_.show();
    for (msgkit::FakeFaderWidget* fader : module_.findChildren<msgkit::FakeFaderWidget*>()) {
      const int32_t id = fader->GetSubscribedAddress().GetComponent(0);
      for (int strip = 0; strip < kFaders; ++strip) {
        if (id == msgkit::FakeFaderPack::FaderId(strip)) faders_[strip] = fader;
      }
    }
    link_.Reset(bench_process::ConnectLoopback(port));
    if (link_.Get() < 0) return;
    const int on = 1;
    (void)setsockopt(link_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // The module takes the connection on its event loop (set-up only, never measured).
    for (int i = 0; i < 1000 && !module_.IsConnected(); ++i) {
      QCoreApplication::processEvents();
      bench_process::SleepNanos(10'000'000);
    }
    ready_ = module_.IsConnected();
  }
  msgkit::FakeFaderWidget* Fader(int strip) const { return faders_[strip]; }

  msgkit::FakeFaderPack module_;
  msgkit::FakeFaderWidget* faders_[kFaders] = {};
  platform::UniqueDescriptor link_;
  bool ready_ = false;
};

// One second of 100 Hz moves of 16 faders per iteration; the module's CPU per command.
void BM_FaderPackCpuPerCommandAt100Hz(benchmark::State& state) {
  FaderRig& rig = FaderRig::Get();
  if (!rig.Ready()) {
    state.SkipWithError("the fader pack did not listen or take the driver's connection");
    return;
  }
  int tick = 0;
  int64_t moduleCpuNanos = 0;
  int64_t wallNanos = 0;
  uint64_t commands = 0;
  for (auto _ : state) {
    std::atomic<bool> driverDone{false};
    std::atomic<bool> sendFailed{false};
    std::atomic<int64_t> driverCpuNanos{0};
    QObject wake;
    const int first = tick;
    const int64_t wallStart = bench_process::NowNanos();
    const int64_t processStart = CpuNanos(CLOCK_PROCESS_CPUTIME_ID);
    std::thread driver([&] {
      const int64_t ownStart = CpuNanos(CLOCK_THREAD_CPUTIME_ID);
      timespec next{};
      clock_gettime(CLOCK_MONOTONIC, &next);
      for (int t = first; t < first + kTicksPerWindow; ++t) {
        const std::vector<uint8_t> packet = TickPacket(t);
        if (!bench_process::SendAll(rig.Link(), packet.data(), packet.size())) sendFailed = true;
        next.tv_nsec += kTickNanos;
        if (next.tv_nsec >= 1'000'000'000) {
          next.tv_nsec -= 1'000'000'000;
          ++next.tv_sec;
        }
        (void)clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      }
      driverCpuNanos = CpuNanos(CLOCK_THREAD_CPUTIME_ID) - ownStart;
      driverDone = true;
      QMetaObject::invokeMethod(&wake, [] {}, Qt::QueuedConnection);  // wakes the GUI thread's wait
    });
    const int last = first + kTicksPerWindow - 1;
    // Sleeps in the event loop's wait between packets, so only the module's work costs
    // CPU; the driver's last wake-up ends the wait once it has sent everything.
    while (!driverDone) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    driver.join();
    const int64_t deadline = bench_process::NowNanos() + 10'000'000'000;
    while (!sendFailed && !rig.ShowsTick(last) && bench_process::NowNanos() < deadline) {
      QCoreApplication::processEvents();
      bench_process::SleepNanos(200'000);
    }
    if (sendFailed || !rig.ShowsTick(last)) {
      state.SkipWithError("a packet was not written or a fader did not reach its last position");
      return;
    }
    moduleCpuNanos += CpuNanos(CLOCK_PROCESS_CPUTIME_ID) - processStart - driverCpuNanos;
    wallNanos += bench_process::NowNanos() - wallStart;
    commands += uint64_t(kTicksPerWindow) * kFaders;
    tick = last + 1;
  }
  state.counters["module_cpu_us_per_command"] = commands > 0 ? double(moduleCpuNanos) / 1e3 / double(commands) : 0.0;
  state.counters["module_cpu_percent"] = wallNanos > 0 ? 100.0 * double(moduleCpuNanos) / double(wallNanos) : 0.0;
  state.counters["commands"] = double(commands);
}
BENCHMARK(BM_FaderPackCpuPerCommandAt100Hz)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
