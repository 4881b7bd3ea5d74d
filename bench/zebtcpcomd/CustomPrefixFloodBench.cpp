// CustomPrefixFloodBench.cpp — the hub's resident memory before, during and after a Custom client's prefix flood.
//
// The hub (simframe zebtcpcomd, release build, defaults) gets one Custom client that
// registers random 7-bit prefixes of 16 bytes until the process's node budget refuses
// them, then hangs up. Reported per repetition (MB): the hub's RSS when idle, at the
// flood's peak and once it has settled after the client left; "kept_mb" is after minus idle.
#include "zebcpxd/WebBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPrefixes = 12000;  // 192,000 nodes asked: past the default budget of 131,072
constexpr int kPrefixBytes = 16;

// Waits until the RSS has not moved for half a second (at most 10 s); the last reading.
double SettledMegabytes(pid_t pid) {
  double last = bench_process::ResidentMegabytes(pid);
  int still = 0;
  for (int i = 0; i < 200 && still < 10; ++i) {
    bench_process::SleepNanos(50'000'000);
    const double now = bench_process::ResidentMegabytes(pid);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

void BM_CustomPrefixFlood_HubMemory(benchmark::State& state) {
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child hub({web_bench::BinFolder() + "/simframe", "zebtcpcomd", "port=" + std::to_string(port), "noudp",
                              "shmem=PrefixFlood-" + std::to_string(getpid())});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("the hub did not start");
    return;
  }
  std::mt19937 random(7);
  double idle = 0;
  double peak = 0;
  double after = 0;
  for (auto _ : state) {
    idle = SettledMegabytes(hub.Pid());
    const int fd = bench_process::ConnectLoopback(port, 40);
    if (fd < 0) {
      state.SkipWithError("no connection to the hub");
      return;
    }
    const std::vector<uint8_t> declare = bench_process::FrameSysex({0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x02, 0x00, 0x00});
    bool sent = bench_process::SendAll(fd, declare.data(), declare.size());
    for (int i = 0; i < kPrefixes && sent; ++i) {
      std::vector<uint8_t> command{0x1F, 0x7E, 0x30, 0x3F, 0x0F};
      for (int b = 0; b < kPrefixBytes; ++b) command.push_back(uint8_t(random() & 0x7F));
      const std::vector<uint8_t> framed = bench_process::FrameSysex(command);
      sent = bench_process::SendAll(fd, framed.data(), framed.size());
    }
    peak = SettledMegabytes(hub.Pid());
    close(fd);
    after = SettledMegabytes(hub.Pid());
    if (!sent) {
      state.SkipWithError("the hub stopped reading");
      return;
    }
  }
  state.counters["idle_mb"] = idle;
  state.counters["peak_mb"] = peak;
  state.counters["after_mb"] = after;
  state.counters["kept_mb"] = after - idle;
}

BENCHMARK(BM_CustomPrefixFlood_HubMemory)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
