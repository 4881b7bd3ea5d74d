// SimframeWindowBench.cpp — the server window from its start until every daemon answers, beside "simframe startall", and the idle window's CPU.
#include "BenchProcessSupport.h"
#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/util/String.h"
#include "zebcpxd/InstanceReadyMarker.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int64_t kReadyDeadlineNanos = 60'000'000'000;

// Waits until the cue server of `instance` says the simulator holds its project (so the
// hub, the simulator and the cue server answer); false after the deadline.
bool WaitUntilReady(uint32_t instance) {
  const msgkit::String marker = msgkit::InstanceReadyMarkerPath(instance);
  const int64_t deadline = bench_process::NowNanos() + kReadyDeadlineNanos;
  while (msgkit::ReadInstanceReadyMarker(marker) == 0) {
    if (bench_process::NowNanos() > deadline) return false;
    bench_process::SleepNanos(5'000'000);
  }
  return true;
}

// Runs a program with its streams on /dev/null to its end (killed after 30 s).
void RunToEnd(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
  platform::ChildStdio stdio;
  stdio.input = quiet.Get();
  stdio.output = quiet.Get();
  stdio.error = quiet.Get();
  platform::ChildProcess child;
  if (child.Start(argv.data(), stdio) != 0) return;
  if (child.Wait(nullptr, 30'000'000) != 0) child.KillAndReap();
}

void RemoveReadyMarker(uint32_t instance) {
  msgkit::RemoveInstanceReadyMarker(msgkit::InstanceReadyMarkerPath(instance));
}


// From the window's start until every daemon answers; the window is stopped (SIGTERM, its
// daemons with it) between iterations.
void BM_SimframeWindow_StartUntilReady(benchmark::State& state) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  const uint32_t instance = reservation.Instance();
  if (instance == 0) {
    state.SkipWithError("no free instance");
    return;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (auto _ : state) {
    RemoveReadyMarker(instance);
    const int64_t start = bench_process::NowNanos();
    bench_process::QuietChild window({bench_process::SimframePath(), "id=" + std::to_string(instance)});
    if (!window.Started() || !WaitUntilReady(instance)) {
      state.SkipWithError("the window's daemons never got ready");
      return;
    }
    state.SetIterationTime(double(bench_process::NowNanos() - start) / 1e9);
    window.Stop();
  }
}

// The same instance from "simframe startall" (which returns once it is ready), stopped with stopall.
void BM_SimframeWindow_StartallUntilReady(benchmark::State& state) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  const uint32_t instance = reservation.Instance();
  if (instance == 0) {
    state.SkipWithError("no free instance");
    return;
  }
  const std::string key = "shmem=Simframe-" + std::to_string(instance);
  for (auto _ : state) {
    RemoveReadyMarker(instance);
    const int64_t start = bench_process::NowNanos();
    bench_process::QuietChild startall({bench_process::SimframePath(), "startall", key});
    if (!startall.Started() || !WaitUntilReady(instance)) {
      state.SkipWithError("startall never got ready");
      return;
    }
    state.SetIterationTime(double(bench_process::NowNanos() - start) / 1e9);
    startall.Stop();
    RunToEnd({bench_process::SimframePath(), "stopall", key});
  }
}

// CPU the idle window takes (its own process, not its daemons), per second of wall time.
void BM_SimframeWindow_IdleWindowCpu(benchmark::State& state) {
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveFreeInstance();
  const uint32_t instance = reservation.Instance();
  if (instance == 0) {
    state.SkipWithError("no free instance");
    return;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  RemoveReadyMarker(instance);
  bench_process::QuietChild window({bench_process::SimframePath(), "id=" + std::to_string(instance)});
  if (!window.Started() || !WaitUntilReady(instance)) {
    state.SkipWithError("the window's daemons never got ready");
    return;
  }
  bench_process::SleepNanos(2'000'000'000);  // past the start-up work
  double cpuMicrosPerSecond = 0;
  for (auto _ : state) {
    const double before = bench_process::ProcessCpuMicros(window.Pid());
    const int64_t start = bench_process::NowNanos();
    bench_process::SleepNanos(5'000'000'000);
    const double seconds = double(bench_process::NowNanos() - start) / 1e9;
    cpuMicrosPerSecond = (bench_process::ProcessCpuMicros(window.Pid()) - before) / seconds;
  }
  state.counters["cpu_ms_per_s"] = cpuMicrosPerSecond / 1000.0;
}

}  // namespace

BENCHMARK(BM_SimframeWindow_StartUntilReady)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeWindow_StartallUntilReady)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeWindow_IdleWindowCpu)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
