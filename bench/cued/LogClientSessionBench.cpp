// LogClientSessionBench.cpp — the cue server's HTTP log page under a crowd of page requests or of connections that never read: a bystander's wait, the server's CPU and its memory above idle.
//
// simframe cued runs behind a frame link hub (release build, defaults). A client appends
// 1,000 log entries of 2 KB (a 2 MB log), then 8 crowd threads fetch the page over
// HTTP/1.0 as fast as they can for 5 s while a bystander fetches it every 50 ms. Reported
// per repetition: pages served per second, the server's CPU per page, the bystander's
// median and worst wait, the page size and the server's peak RSS above idle. The goals:
// a bystander within 200 ms, memory within twice the page. The second case holds 1,000
// connections that never read (below).
#include "zebcpxd/WebBenchSupport.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/TypeCodes.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEntries = 1000;
constexpr size_t kEntryTextBytes = 2048;
constexpr int kCrowdThreads = 8;
constexpr int64_t kCrowdNanos = 5'000'000'000;

// One page fetch: its size in bytes, or -1.
int64_t FetchPage(uint16_t port) {
  const int fd = bench_process::ConnectLoopback(port, 40);
  if (fd < 0) return -1;
  const timeval limit{30, 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  static constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
  int64_t received = -1;
  if (bench_process::SendAll(fd, kRequest, sizeof(kRequest) - 1)) {
    received = 0;
    char chunk[65536];
    ssize_t got;
    while ((got = recv(fd, chunk, sizeof(chunk), 0)) > 0) received += got;
  }
  close(fd);
  return received;
}

bool FillLog(uint16_t port) {
  bench_process::MessageClient client(port);
  if (!client.Ok()) return false;
  const msgkit::MessageRef append = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("CueC"));
  if (!append || append->AppendString("!SnKy", "log") != 0) return false;
  for (int i = 0; i < kEntries; ++i) {
    const msgkit::MessageRef entry = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("dbos"));
    char name[32];
    snprintf(name, sizeof(name), "entry %04d ", i);
    if (!entry || entry->AppendString("o_name", msgkit::String((std::string(name) + std::string(kEntryTextBytes, 'x')).c_str())) != 0 ||
        append->AppendMessage("append", entry) != 0) {
      return false;
    }
  }
  const msgkit::MessageRef ping = msgkit::ObtainMessageFromPool(msgkit::kCommandPing);
  if (!client.Send(append) || !ping || !client.Send(ping)) return false;
  for (int waited = 0; waited < 300; ++waited) {
    for (const msgkit::MessageRef& reply : client.Receive(100)) {
      if (reply && reply->what == msgkit::kResultPong) return true;
    }
  }
  return false;
}

/// A hub and a cue server of a private instance, with the 2 MB log filled in.
class CueLogServer {
 public:
  CueLogServer() {
    char pattern[] = "/tmp/cuelogpage-XXXXXX";
    root_ = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const std::string instance = "CueLogPage-" + std::to_string(getpid());
    const uint16_t hubPort = web_bench::FreeBenchPort();
    hub_ = std::make_unique<web_bench::Child>(
        std::vector<std::string>{web_bench::BinFolder() + "/simframe", "zebtcpcomd", "port=" + std::to_string(hubPort),
                                 "noudp", "shmem=" + instance + "h"},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + root_});
    const uint16_t port = web_bench::FreeBenchPort();
    httpPort_ = web_bench::FreeBenchPort();
    const uint16_t discoveryPort = web_bench::FreeBenchPort();
    cued_ = std::make_unique<web_bench::Child>(
        std::vector<std::string>{web_bench::BinFolder() + "/simframe", "cued", "host=127.0.0.1:" + std::to_string(hubPort),
                                 "ravozo=127.0.0.1:" + std::to_string(web_bench::FreeBenchPort()),
                                 "port=" + std::to_string(port), "httpport=" + std::to_string(httpPort_),
                                 "discoveryport=" + std::to_string(discoveryPort), "disablelemurdetect",
                                 "shmem=" + instance},
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + root_});
    ok_ = web_bench::WaitForPort(hubPort) && web_bench::WaitForPort(port) && FillLog(port);
  }
  ~CueLogServer() {
    cued_.reset();
    hub_.reset();
    (void)system(("rm -rf '" + root_ + "'").c_str());
  }
  CueLogServer(const CueLogServer&) = delete;
  CueLogServer& operator=(const CueLogServer&) = delete;
  [[nodiscard]] bool Ok() const { return ok_; }
  [[nodiscard]] uint16_t HttpPort() const { return httpPort_; }
  [[nodiscard]] pid_t Pid() const { return cued_->Pid(); }

 private:
  std::string root_;
  std::unique_ptr<web_bench::Child> hub_;
  std::unique_ptr<web_bench::Child> cued_;
  uint16_t httpPort_ = 0;
  bool ok_ = false;
};

void BM_LogClientSession_PageCrowd(benchmark::State& state) {
  const CueLogServer server;
  if (!server.Ok()) {
    state.SkipWithError("cued did not start or took no log entries");
    return;
  }
  const uint16_t httpPort = server.HttpPort();
  const int64_t pageBytes = FetchPage(httpPort);
  for (auto _ : state) {
    bench_process::SleepNanos(500'000'000);
    const double idle = bench_process::ResidentMegabytes(server.Pid());
    const double cpuBefore = web_bench::ProcessCpuMicros(server.Pid());
    std::atomic<bool> stop{false};
    std::atomic<int64_t> pages{0};
    std::vector<std::thread> crowd;
    for (int t = 0; t < kCrowdThreads; ++t) {
      crowd.emplace_back([&] {
        while (!stop) {
          if (FetchPage(httpPort) > 0) ++pages;
        }
      });
    }
    std::vector<double> waits;
    double peak = idle;
    const int64_t end = bench_process::NowNanos() + kCrowdNanos;
    while (bench_process::NowNanos() < end) {
      const int64_t start = bench_process::NowNanos();
      if (FetchPage(httpPort) > 0) waits.push_back(double(bench_process::NowNanos() - start) / 1e6);
      peak = std::max(peak, bench_process::ResidentMegabytes(server.Pid()));
      bench_process::SleepNanos(50'000'000);
    }
    stop = true;
    for (std::thread& thread : crowd) thread.join();
    const double cpu = web_bench::ProcessCpuMicros(server.Pid()) - cpuBefore;
    std::sort(waits.begin(), waits.end());
    state.counters["pages_per_s"] = double(pages) / (double(kCrowdNanos) / 1e9);
    state.counters["server_cpu_us_per_page"] = pages > 0 ? cpu / double(pages + int64_t(waits.size())) : 0;
    state.counters["bystander_median_ms"] = waits.empty() ? -1 : waits[waits.size() / 2];
    state.counters["bystander_max_ms"] = waits.empty() ? -1 : waits.back();
    state.counters["page_kb"] = double(pageBytes) / 1024.0;
    state.counters["rss_above_idle_mb"] = peak - idle;
  }
}

// 1,000 connections ask for the page and never read a byte; a bystander fetches the page
// every 50 ms for 5 s meanwhile. Reported per repetition: the bystander's median and worst
// wait and the server's CPU over the 5 s. The goal: a bystander within 200 ms.
void BM_LogClientSession_NeverReadingCrowd(benchmark::State& state) {
  constexpr int kNeverReading = 1000;
  const CueLogServer server;
  if (!server.Ok()) {
    state.SkipWithError("cued did not start or took no log entries");
    return;
  }
  const uint16_t httpPort = server.HttpPort();
  for (auto _ : state) {
    const double cpuBefore = web_bench::ProcessCpuMicros(server.Pid());
    std::vector<int> crowd;
    std::atomic<bool> stop{false};
    std::thread opener([&] {
      static constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
      for (int i = 0; i < kNeverReading && !stop; ++i) {
        const int fd = bench_process::ConnectLoopback(httpPort, 1);
        if (fd < 0) continue;
        (void)bench_process::SendAll(fd, kRequest, sizeof(kRequest) - 1);
        crowd.push_back(fd);
      }
    });
    std::vector<double> waits;
    int failures = 0;
    const int64_t end = bench_process::NowNanos() + kCrowdNanos;
    while (bench_process::NowNanos() < end) {
      const int64_t start = bench_process::NowNanos();
      if (FetchPage(httpPort) > 0) {
        waits.push_back(double(bench_process::NowNanos() - start) / 1e6);
      } else {
        ++failures;
      }
      bench_process::SleepNanos(50'000'000);
    }
    stop = true;
    opener.join();
    const double cpu = web_bench::ProcessCpuMicros(server.Pid()) - cpuBefore;
    state.counters["crowd"] = double(crowd.size());
    for (const int fd : crowd) close(fd);
    std::sort(waits.begin(), waits.end());
    state.counters["bystander_median_ms"] = waits.empty() ? -1 : waits[waits.size() / 2];
    state.counters["bystander_max_ms"] = waits.empty() ? -1 : waits.back();
    state.counters["bystander_failed"] = failures;
    state.counters["server_cpu_ms"] = cpu / 1000.0;
    bench_process::SleepNanos(3'000'000'000);  // the closed crowd is gone before the next repetition
  }
}

BENCHMARK(BM_LogClientSession_PageCrowd)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogClientSession_NeverReadingCrowd)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
