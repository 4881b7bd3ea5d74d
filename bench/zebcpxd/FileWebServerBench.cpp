// FileWebServerBench.cpp — 10 KB file requests with ab at concurrency 1, 10 and 100, alone or beside slow clients: filewebserve beside python3 -m http.server on the same file.
//
// Both servers run at their defaults and serve one 10,240-byte file over HTTP/1.0 on
// loopback; ab (apache2-utils) makes 2,000 requests per repetition, going on past reset
// connections (-r) so that they count as failed. The load beside it is
// none, 100 slowloris connections (a byte of a never-ending request each second; closed
// ones connect again) or 32 slow readers of a 4 MiB file (16 KiB a second each; each
// asks again when its answer ends or is cut). Meanwhile a bystander fetches the file once
// every 50 ms. Reported per repetition: requests per second, the answers that were not
// 200 (ab's failed and non-2xx counts), the server process's own CPU time per ab request
// (everything it did meanwhile included) and the bystander's longest wait. Skipped when
// ab is missing.
#include "zebcpxd/WebBenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRequestsPerRun = 2000;
constexpr size_t kFileBytes = 10240;
constexpr size_t kBigFileBytes = 4u << 20;
constexpr int kSlowlorisClients = 100;
constexpr int kSlowReaders = 32;

enum Load : int { kNoLoad = 0, kSlowloris = 1, kSlowReading = 2 };

/// The shared files and a private runtime folder for filewebserve.
struct WebBenchFolder {
  WebBenchFolder() {
    char pattern[] = "/tmp/webbench-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    files = root + "/sonavo/instance-0/supportfiles";
    mkdir((root + "/sonavo").c_str(), 0700);
    mkdir((root + "/sonavo/instance-0").c_str(), 0700);
    mkdir(files.c_str(), 0700);
    std::ofstream(files + "/ten.txt") << std::string(kFileBytes, 'x');
    std::ofstream(files + "/big.bin") << std::string(kBigFileBytes, 'b');
  }
  ~WebBenchFolder() { (void)system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  std::string files;
};

/// Slow connections on one thread: each pass (every 100 ms) a slowloris sends one byte
/// every tenth pass, a slow reader takes 1,600 bytes; a connection the server closed, or
/// a reader whose answer ended, connects and asks again.
class SlowLoad {
 public:
  SlowLoad(uint16_t port, Load load) : port_(port), load_(load) {
    const int count = load == kSlowloris ? kSlowlorisClients : load == kSlowReading ? kSlowReaders : 0;
    for (int i = 0; i < count; ++i) fds_.push_back(Open());
    if (count > 0) thread_ = std::thread([this] { Run(); });
  }
  ~SlowLoad() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SlowLoad(const SlowLoad&) = delete;
  SlowLoad& operator=(const SlowLoad&) = delete;

 private:
  int Open() {
    const int fd = bench_process::ConnectLoopback(port_, 1);
    if (fd >= 0 && load_ == kSlowReading) {
      // A small receive buffer, so the reader is as slow as it reads.
      const int bytes = 16384;
      (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
      static constexpr char kRequest[] = "GET /big.bin HTTP/1.0\r\n\r\n";
      (void)bench_process::SendAll(fd, kRequest, sizeof(kRequest) - 1);
    }
    return fd;
  }
  void Run() {
    static constexpr char kRequest[] = "GET /ten.txt HTTP/1.0\r\nX-Slow: ";
    size_t pass = 0;
    while (!stop_) {
      for (int& fd : fds_) {
        bool gone = fd < 0;
        if (!gone && load_ == kSlowReading) {
          char chunk[1600];
          const ssize_t got = recv(fd, chunk, sizeof(chunk), MSG_DONTWAIT);
          gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        } else if (!gone && pass % 10 == 0) {
          char drained[512];
          const ssize_t got = recv(fd, drained, sizeof(drained), MSG_DONTWAIT);
          const size_t at = pass / 10;
          const char byte = at < sizeof(kRequest) - 1 ? kRequest[at] : 'a';
          gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                 send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1;
        }
        if (!gone) continue;
        if (fd >= 0) close(fd);
        fd = Open();
      }
      ++pass;
      bench_process::SleepNanos(100'000'000);
    }
  }

  uint16_t port_;
  Load load_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One whole request of the file: milliseconds, or -1 when it failed or was short.
double FetchMillis(uint16_t port) {
  const int64_t nanos = web_bench::FetchNanos(port, "/ten.txt", kFileBytes);
  return nanos < 0 ? -1 : double(nanos) / 1e6;
}

int CountOf(const std::string& text, const char* pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? std::stoi(match[1].str()) : 0;
}

void RunAb(benchmark::State& state, pid_t server, uint16_t port) {
  if (access("/usr/bin/ab", X_OK) != 0) {
    state.SkipWithError("ab (apache2-utils) is not installed");
    return;
  }
  const Load load = Load(state.range(1));
  const SlowLoad slow(port, load);
  if (load != kNoLoad) bench_process::SleepNanos(2'000'000'000);  // the slow clients are under way
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ten.txt";
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    double longestWait = 0;
    int bystanderFailures = 0;
    std::thread bystander([&] {
      while (!stop) {
        const double millis = FetchMillis(port);
        if (millis < 0) {
          ++bystanderFailures;
        } else {
          longestWait = std::max(longestWait, millis);
        }
        bench_process::SleepNanos(50'000'000);
      }
    });
    const double cpuBefore = web_bench::ProcessCpuMicros(server);
    const std::string out = web_bench::RunAndRead(
        {"/usr/bin/ab", "-q", "-r", "-n", std::to_string(kRequestsPerRun), "-c", std::to_string(state.range(0)), url});
    const double cpuMicros = web_bench::ProcessCpuMicros(server) - cpuBefore;
    stop = true;
    bystander.join();
    std::smatch match;
    if (!std::regex_search(out, match, std::regex("Requests per second:\\s+([0-9.]+)"))) {
      state.SkipWithError("ab gave no result");
      return;
    }
    state.counters["req_per_s"] = std::stod(match[1].str());
    state.counters["not_200"] =
        CountOf(out, "Failed requests:\\s+([0-9]+)") + CountOf(out, "Non-2xx responses:\\s+([0-9]+)");
    state.counters["server_cpu_us_per_req"] = cpuMicros / kRequestsPerRun;
    state.counters["bystander_max_ms"] = longestWait;
    state.counters["bystander_failed"] = bystanderFailures;
  }
}

void BM_FileWebServer(benchmark::State& state) {
  const WebBenchFolder folder;
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child server({web_bench::BinFolder() + "/simframe", "filewebserve", "httpport=" + std::to_string(port),
                                 "shmem=WebBench-" + std::to_string(getpid())},
                                {"XDG_RUNTIME_DIR=" + folder.root});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("filewebserve did not start");
    return;
  }
  RunAb(state, server.Pid(), port);
}

void BM_PythonHttpServer(benchmark::State& state) {
  const WebBenchFolder folder;
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child server({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                                 "--directory", folder.files});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("python3 -m http.server did not start");
    return;
  }
  RunAb(state, server.Pid(), port);
}

// {concurrency, load}: each load at -c 100; -c 1 and 10 alone.
void Cases(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"c", "load"});
  for (const int concurrency : {1, 10, 100}) bench->Args({concurrency, kNoLoad});
  bench->Args({100, kSlowloris});
  bench->Args({100, kSlowReading});
}

BENCHMARK(BM_FileWebServer)->Apply(Cases)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonHttpServer)->Apply(Cases)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
