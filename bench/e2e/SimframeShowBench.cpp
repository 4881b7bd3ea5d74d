// SimframeShowBench.cpp — a whole Simframe instance from "simframe startall": svdo command to a mixer client's change, and each daemon's idle CPU.
//
// The instance runs on a free instance number. An independent Python mixer client
// (tests/ravozo/mixer_client.py, scenario change_times) watches input 1's name and prints
// the CLOCK_MONOTONIC time of each change; each iteration runs `svdo <host> set Input 1
// Label = <new name>` as a user would and waits for that line. Latency counts from just
// before svdo starts, so it holds svdo's process start. The idle benchmark reads every
// registered daemon's CPU time over one second with nothing to do.
#include "BenchProcessSupport.h"
#include "e2e/SimframeInstanceSupport.h"
#include "msgkit/util/String.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/DaemonTable.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using bench_process::NowNanos;

// A file of the source tree: this file's path up to its "/bench/" folder, however the
// compiler spelled it.
std::string SourceFile(const std::string& relative) {
  const std::string here(__FILE__);
  const size_t bench = here.rfind("/bench/");
  return (bench == std::string::npos ? std::string(".") : here.substr(0, bench)) + "/" + relative;
}

/// A child whose standard output is read line by line.
class LineChild {
 public:
  explicit LineChild(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const platform::UniqueDescriptor writeEnd(fds[1]);
    read_ = fds[0];
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = writeEnd.Get();
    started_ = child_.Start(argv.data(), stdio) == 0;
  }
  ~LineChild() {
    if (child_.IsStarted()) child_.KillAndReap();
    if (read_ >= 0) close(read_);
  }
  LineChild(const LineChild&) = delete;
  LineChild& operator=(const LineChild&) = delete;

  /// The next line starting with `prefix`, without it; empty after `waitMillis`.
  std::string NextLine(const std::string& prefix, int waitMillis) {
    const int64_t deadline = NowNanos() + int64_t(waitMillis) * 1'000'000;
    while (true) {
      for (size_t end; (end = buffer_.find('\n')) != std::string::npos;) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      const int64_t left = (deadline - NowNanos()) / 1'000'000;
      pollfd entry{read_, POLLIN, 0};
      if (!started_ || left <= 0 || poll(&entry, 1, int(left)) <= 0) return "";
      char chunk[4096];
      const ssize_t got = read(read_, chunk, sizeof(chunk));
      if (got <= 0) return "";
      buffer_.append(chunk, size_t(got));
    }
  }

 private:
  platform::ChildProcess child_;
  int read_ = -1;
  bool started_ = false;
  std::string buffer_;
};

/// Runs a program with its streams on /dev/null to its end (killed after 30 s); its exit status.
int RunToEnd(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const platform::UniqueDescriptor quiet(open("/dev/null", O_RDWR | O_CLOEXEC));
  platform::ChildStdio stdio;
  stdio.input = quiet.Get();
  stdio.output = quiet.Get();
  stdio.error = quiet.Get();
  platform::ChildProcess child;
  if (child.Start(argv.data(), stdio) != 0) return -1;
  int status = 0;
  if (child.Wait(&status, 30'000'000) != 0) {
    child.KillAndReap();
    return -1;
  }
  return status;
}

/// One instance from startall, stopped with stopall at the end of the program.
class Instance {
 public:
  Instance() {
    reservation_ = simframe_instance::ReserveFreeInstance();
    instance_ = reservation_.Instance();
    if (instance_ == 0) return;
    key_ = "Simframe-" + std::to_string(instance_);
    (void)RunToEnd({bench_process::SimframePath(), "startall", "shmem=" + key_});
    for (int attempt = 0; attempt < 400 && !AllRegistered(); ++attempt) bench_process::SleepNanos(50'000'000);
  }
  ~Instance() {
    if (instance_ == 0) return;
    (void)RunToEnd({bench_process::SimframePath(), "stopall", "shmem=" + key_});
  }
  [[nodiscard]] std::vector<pid_t> Pids() const {
    uint32_t pids[msgkit::kNumDaemonKinds] = {};
    std::vector<pid_t> out;
    if (msgkit::ReadRegisteredDaemonPids(msgkit::String(key_.c_str()), pids) != 0) return out;
    for (int32_t kind : {msgkit::kDaemonKindZebtcpcomd, msgkit::kDaemonKindZarudoduvo, msgkit::kDaemonKindRavozo,
                         msgkit::kDaemonKindTkd, msgkit::kDaemonKindCued}) {
      out.push_back(pid_t(pids[kind]));
    }
    return out;
  }
  [[nodiscard]] bool AllRegistered() const {
    const std::vector<pid_t> pids = Pids();
    return !pids.empty() && std::all_of(pids.begin(), pids.end(), [](pid_t p) { return p != 0 && kill(p, 0) == 0; });
  }
  [[nodiscard]] uint32_t Number() const { return instance_; }
  [[nodiscard]] uint16_t MixerPort() const { return msgkit::PortsForInstance(instance_).ravozo; }

 private:
  simframe_instance::InstanceReservation reservation_;
  uint32_t instance_ = 0;
  std::string key_;
};

Instance& TheInstance() {
  static Instance instance;
  return instance;
}

void BM_SimframeShow_SvdoSetToClientChange(benchmark::State& state) {
  Instance& instance = TheInstance();
  if (!instance.AllRegistered()) {
    state.SkipWithError("the instance did not start");
    return;
  }
  LineChild watcher({"/usr/bin/python3", SourceFile("tests/ravozo/mixer_client.py"), "change_times",
                     std::to_string(instance.MixerPort())});
  if (watcher.NextLine("READY", 20'000).empty()) {
    state.SkipWithError("the mixer client did not subscribe");
    return;
  }
  const std::string svdo = bench_process::BuildFolder() + "/bin/svdo";
  const std::string host = "127.0.0.1:" + std::to_string(instance.Number());
  std::vector<double> micros;
  int64_t round = 0;
  for (auto _ : state) {
    const std::string name = "n" + std::to_string(++round);
    const int64_t startNanos = NowNanos();
    if (RunToEnd({svdo, host, "set", "Input", "1", "Label", "=", name}) != 0) {
      state.SkipWithError("svdo failed");
      return;
    }
    // Each name is new, so its line is this command's change and no earlier one's.
    const std::string seen = watcher.NextLine("CHANGE " + name + " ", 10'000);
    if (seen.empty()) {
      state.SkipWithError("the mixer client saw no change");
      return;
    }
    const double latency = double(std::stoll(seen) - startNanos) / 1000.0;
    micros.push_back(latency);
    state.SetIterationTime(latency / 1e6);
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

void BM_SimframeShow_IdleDaemonCpu(benchmark::State& state) {
  Instance& instance = TheInstance();
  if (!instance.AllRegistered()) {
    state.SkipWithError("the instance did not start");
    return;
  }
  const char* const names[] = {"zebtcpcomd", "zarudoduvo", "ravozo", "tkd", "cued"};
  const std::vector<pid_t> pids = instance.Pids();
  std::vector<double> cpuMicros(pids.size(), 0.0);
  for (auto _ : state) {
    std::vector<double> before;
    for (pid_t pid : pids) before.push_back(bench_process::ProcessCpuMicros(pid));
    bench_process::SleepNanos(1'000'000'000);
    for (size_t i = 0; i < pids.size(); ++i) cpuMicros[i] += bench_process::ProcessCpuMicros(pids[i]) - before[i];
  }
  // CPU time per wall second, in percent of one core.
  for (size_t i = 0; i < pids.size(); ++i) {
    state.counters[std::string(names[i]) + "_cpu_pct"] = cpuMicros[i] / double(state.iterations()) / 1e4;
  }
}

BENCHMARK(BM_SimframeShow_SvdoSetToClientChange)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimframeShow_IdleDaemonCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
