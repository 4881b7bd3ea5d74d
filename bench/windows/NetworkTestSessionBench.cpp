// NetworkTestSessionBench.cpp — the network test session at 3,000 pings/s of 992 bytes for 10 s against the
// mixer daemon's OSC session, beside iperf3 sending UDP at the same rate and size on loopback.
//
// Ours: TestNetworkSession on a transceiver thread pings the OSC UDP session of ravozo (on a loop
// thread of this program), which answers each "/ping" with a "/pong". Counters: sent/s and good/s
// (pongs back), lost, session_us_per_1000 (this process's CPU less the echo loop's, per 1,000
// pings: the session, its thread and the statistics reader) and echo_us_per_1000 (the server's
// own CPU per 1,000 pings). iperf3's: `iperf3 -u -b <3,000 x 992 x 8> -l 992 -t 10` to a
// one-off iperf3 server; sent/s and received/s from its JSON summary. iperf3 sends one way
// and ours makes a round trip, so the rates are what compares. Each repetition is one 10 s run.
#include "BenchProcessSupport.h"
#include "msgkit/reflector/MessageTransceiverThread.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "osc/RavozoOSCEcho.h"
#include "windows/admin/TestNetworkSession.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

namespace {

using namespace msgkit;

constexpr uint32_t kRate = 3000;
constexpr uint32_t kBytes = 992;
constexpr int kSeconds = 10;

uint64_t ThreadCpuNanos(int tid) {
  std::ifstream in("/proc/" + std::to_string(getpid()) + "/task/" + std::to_string(tid) + "/schedstat");
  uint64_t nanos = 0;
  return (in >> nanos) ? nanos : 0;
}

uint64_t ProcessCpuNanos() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  return (uint64_t(usage.ru_utime.tv_sec) + uint64_t(usage.ru_stime.tv_sec)) * 1'000'000'000 +
         (uint64_t(usage.ru_utime.tv_usec) + uint64_t(usage.ru_stime.tv_usec)) * 1'000;
}

void BM_NetworkTest_Session(benchmark::State& state) {
  for (auto _ : state) {
    bench_osc::RavozoEcho echo;
    if (!echo.Open()) {
      state.SkipWithError("echo set-up failed");
      echo.Close();
      return;
    }
    const int32_t socket = OpenUDPSocket();
    if (socket < 0 || BindDatagramSocket(socket, 0) != 0 || SetSocketBlocking(socket, false) != 0) {
      state.SkipWithError("client socket failed");
      echo.Close();
      return;
    }
    MessageTransceiverThread thread;
    AbstractReflectSessionRef session(new TestNetworkSession(0x7F000001, echo.Port(), kBytes, kRate));
    const uint64_t echoBefore = ThreadCpuNanos(echo.Tid());
    const uint64_t processBefore = ProcessCpuNanos();
    const int64_t start = bench_process::NowNanos();
    if (thread.AttachSocketSession(socket, session) != 0 || thread.StartThread() != 0) {
      state.SkipWithError("session start failed");
      echo.Close();
      return;
    }
    int64_t totals[9] = {};
    int64_t totalsAt = start;  // the totals count up to their report
    const int64_t end = start + int64_t(kSeconds) * 1'000'000'000;
    while (bench_process::NowNanos() < end) {
      uint32_t code = 0;
      MessageRef stats;
      if (thread.TakeNextResult(code, &stats) < 0) {
        pollfd entry{thread.OwnerWakeSocket(), POLLIN, 0};
        (void)poll(&entry, 1, 50);
        uint8_t drain[64];
        (void)recv(thread.OwnerWakeSocket(), drain, sizeof(drain), MSG_DONTWAIT);
        continue;
      }
      if (code != kTransceiverMessageReceived || !stats || stats->what != kNetTestTotals) continue;
      for (uint32_t i = 0; i < 9; ++i) (void)stats->ReadInt64("stats", i, totals[i]);
      totalsAt = bench_process::NowNanos();
    }
    const double seconds = double(totalsAt - start) / 1e9;
    thread.Reset();
    const uint64_t echoCpu = ThreadCpuNanos(echo.Tid()) - echoBefore;
    const uint64_t processCpu = ProcessCpuNanos() - processBefore;
    echo.Close();
    const double sent = double(totals[2]);
    if (sent <= 0) {
      state.SkipWithError("no ping was sent");
      return;
    }
    state.counters["sent/s"] = sent / seconds;
    state.counters["good/s"] = double(totals[3]) / seconds;
    state.counters["lost"] = double(totals[4]);
    state.counters["session_us_per_1000"] = double(processCpu - std::min(processCpu, echoCpu)) / sent;
    state.counters["echo_us_per_1000"] = double(echoCpu) / sent;
  }
}
BENCHMARK(BM_NetworkTest_Session)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kSecond);

// The number after `"key":` in the last "sum" object of iperf3's JSON summary.
double SummaryNumber(const std::string& json, const std::string& key) {
  const size_t end = json.rfind("\"end\"");
  if (end == std::string::npos) return -1.0;
  const std::regex pattern("\"" + key + "\"\\s*:\\s*([0-9.eE+-]+)");
  std::smatch match;
  const std::string tail = json.substr(end);
  return std::regex_search(tail, match, pattern) ? std::stod(match[1].str()) : -1.0;
}

void BM_NetworkTest_Iperf3(benchmark::State& state) {
  for (auto _ : state) {
    const uint16_t port = bench_process::FreeLoopbackPort();
    const std::string portText = std::to_string(port);
    bench_process::QuietChild server({"/usr/bin/iperf3", "-s", "-1", "-p", portText});
    if (!server.Started()) {
      state.SkipWithError("iperf3 is missing (apt-get install iperf3)");
      return;
    }
    const std::string bits = std::to_string(uint64_t(kRate) * kBytes * 8);
    const std::string command = "/usr/bin/iperf3 -c 127.0.0.1 -u -J -p " + portText + " -b " + bits + " -l " +
                                std::to_string(kBytes) + " -t " + std::to_string(kSeconds) + " 2>/dev/null";
    std::string json;
    for (int attempt = 0; attempt < 40 && json.find("\"end\"") == std::string::npos; ++attempt) {
      if (attempt > 0) bench_process::SleepNanos(50'000'000);  // the server is still starting
      json.clear();
      FILE* pipe = popen(command.c_str(), "r");
      if (pipe == nullptr) break;
      char buffer[4096];
      size_t got;
      while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) json.append(buffer, got);
      (void)pclose(pipe);
      if (json.find("\"error\"") != std::string::npos && json.find("\"end\"") == std::string::npos) json.clear();
    }
    const double seconds = SummaryNumber(json, "seconds");
    const double packets = SummaryNumber(json, "packets");
    const double lost = SummaryNumber(json, "lost_packets");
    if (seconds <= 0 || packets <= 0) {
      state.SkipWithError("iperf3 gave no summary");
      return;
    }
    state.counters["sent/s"] = packets / seconds;
    state.counters["received/s"] = (packets - std::max(0.0, lost)) / seconds;
    state.counters["lost"] = lost;
  }
}
BENCHMARK(BM_NetworkTest_Iperf3)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
