// ZarudoduvoStatusBench.cpp — status request to reply through the frame link hub: the simulator process beside a minimal responder.
#include "BenchProcessSupport.h"
#include "platform/ChildProcess.h"
#include "platform/UniqueDescriptor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using bench_process::SimframePath;

Bytes Framed(const Bytes& payload) { return bench_process::FrameSysex(payload); }
bool SendAll(int fd, const Bytes& bytes) { return bench_process::SendAll(fd, bytes.data(), bytes.size()); }
int Connect(uint16_t port) { return bench_process::ConnectLoopback(port); }
uint16_t FreePort() { return bench_process::FreeLoopbackPort(); }
double CpuMicros(pid_t pid) { return bench_process::ProcessCpuMicros(pid); }


const Bytes kStatusRequest = Framed({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00});
const Bytes kReplyHead{0xF0, 0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21};






// Reads until a frame beginning with the reply head has arrived; false on a closed link or 5 s of silence.
bool AwaitReply(int fd, Bytes* pending) {
  uint8_t chunk[4096];
  for (;;) {
    const auto at = std::search(pending->begin(), pending->end(), kReplyHead.begin(), kReplyHead.end());
    if (at != pending->end()) {
      const auto end = std::find(at, pending->end(), 0xF7);
      if (end != pending->end()) {
        pending->erase(pending->begin(), end + 1);
        return true;
      }
    }
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 5000) <= 0) return false;
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) return false;
    pending->insert(pending->end(), chunk, chunk + got);
  }
}

std::unique_ptr<bench_process::QuietChild> StartQuiet(const std::vector<std::string>& args) {
  return std::make_unique<bench_process::QuietChild>(args);
}

double ThreadCpuMicros(std::thread& thread) {
  clockid_t id;
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &id) != 0 || clock_gettime(id, &t) != 0) return 0;
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// A client of the hub as All-Hearing (type 3), synchronised by the link-type question.
int HubClient(uint16_t port) {
  const int fd = Connect(port);
  if (fd < 0) return -1;
  if (!SendAll(fd, Framed({0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x03, 0x00, 0x00}))) return -1;
  return fd;
}

// Times request to reply; p50 and p99 of each round trip and the CPU of `measured` per request.
void TimeRoundTrips(benchmark::State& state, int client, const std::function<double()>& responderCpu, pid_t hub) {
  Bytes pending;
  std::vector<double> micros;
  // Warm-up: the first answer also proves the path is up.
  if (!SendAll(client, kStatusRequest) || !AwaitReply(client, &pending)) {
    state.SkipWithError("no status reply");
    return;
  }
  const double cpuBefore = responderCpu();
  const double hubBefore = CpuMicros(hub);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!SendAll(client, kStatusRequest) || !AwaitReply(client, &pending)) {
      state.SkipWithError("lost the reply");
      return;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  const size_t n = micros.size();
  state.counters["p50_us"] = micros[n / 2];
  state.counters["p99_us"] = micros[std::min(n - 1, n * 99 / 100)];
  state.counters["responder_cpu_us/req"] = (responderCpu() - cpuBefore) / double(n);
  state.counters["hub_cpu_us/req"] = (CpuMicros(hub) - hubBefore) / double(n);
}

void BM_ZarudoduvoStatus_RoundTrip(benchmark::State& state) {
  const uint16_t port = FreePort();
  const std::string key = "BenchEng-" + std::to_string(getpid());
  std::unique_ptr<bench_process::QuietChild> hub = StartQuiet(
      {SimframePath(), "zebtcpcomd", "port=" + std::to_string(port), "noudp", "catchsignals", "shmem=" + key + "h"});
  std::unique_ptr<bench_process::QuietChild> simulator = StartQuiet({SimframePath(), "zarudoduvo", "host=127.0.0.1:" + std::to_string(port),
                                                 "catchsignals", "shmem=" + key + "s"});
  const platform::UniqueDescriptor client(HubClient(port));
  if (client.Get() < 0) {
    state.SkipWithError("hub not reachable");
  } else {
    // The simulator declares itself once connected; retry the first request until it answers.
    Bytes pending;
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) up = SendAll(client.Get(), kStatusRequest) && AwaitReply(client.Get(), &pending);
    const pid_t simulatorPid = simulator->Pid();
    if (up) TimeRoundTrips(state, client.Get(), [simulatorPid] { return CpuMicros(simulatorPid); }, hub->Pid());
    else state.SkipWithError("simulator not answering");
  }
  simulator->Stop();
  hub->Stop();
}
BENCHMARK(BM_ZarudoduvoStatus_RoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: a client of type 13 that answers each status request at once with a
// fixed reply of the same size, in a thread of this process (blocking reads, no tick).
void BM_MinimalResponder_RoundTrip(benchmark::State& state) {
  const uint16_t port = FreePort();
  const std::string key = "BenchEng-" + std::to_string(getpid());
  std::unique_ptr<bench_process::QuietChild> hub = StartQuiet(
      {SimframePath(), "zebtcpcomd", "port=" + std::to_string(port), "noudp", "catchsignals", "shmem=" + key + "m"});
  const int responder = Connect(port);
  Bytes reply{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x00, 0x00};
  reply.resize(8 + 32, 0);
  const Bytes framedReply = Framed(reply);
  std::atomic<bool> stop{false};
  std::thread answering;
  if (responder >= 0 && SendAll(responder, Framed({0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x0D, 0x38, 0x00}))) {
    answering = std::thread([&] {
      uint8_t chunk[4096];
      while (!stop) {
        pollfd entry{responder, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        const ssize_t got = recv(responder, chunk, sizeof(chunk), 0);
        if (got <= 0) return;
        for (ssize_t i = 0; i < got; ++i) {
          if (chunk[i] == 0xF7 && !SendAll(responder, framedReply)) return;
        }
      }
    });
  }
  const platform::UniqueDescriptor client(HubClient(port));
  Bytes pending;
  bool up = false;
  for (int i = 0; i < 50 && !up && client.Get() >= 0; ++i) {
    up = SendAll(client.Get(), kStatusRequest) && AwaitReply(client.Get(), &pending);
  }
  if (up) {
    TimeRoundTrips(state, client.Get(), [&answering] { return ThreadCpuMicros(answering); }, hub->Pid());
  } else {
    state.SkipWithError("responder not answering");
  }
  stop = true;
  if (answering.joinable()) answering.join();
  if (responder >= 0) close(responder);
  hub->Stop();
}
BENCHMARK(BM_MinimalResponder_RoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
