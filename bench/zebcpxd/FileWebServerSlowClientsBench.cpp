// FileWebServerSlowClientsBench.cpp — a bystander's 10 KB file requests while 100 slow clients send a byte a second: filewebserve beside python3 -m http.server.
//
// Both servers run at their defaults on loopback. 100 clients each keep one connection
// open and send one byte of a never-ending request per second; a client whose connection
// the server closes connects again, so the load stays at 100. Meanwhile one bystander
// makes 100 sequential HTTP/1.0 requests for a 10,240-byte file. Reported per
// repetition: the bystander's median and p99 time per request and the server's own CPU
// time per bystander request (slow-client work included).
#include "zebcpxd/WebBenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kSlowClients = 100;
constexpr int kBystanderRequests = 100;
constexpr size_t kFileBytes = 10240;

struct SlowBenchFolder {
  SlowBenchFolder() {
    char pattern[] = "/tmp/webslow-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    files = root + "/sonavo/instance-0/supportfiles";
    mkdir((root + "/sonavo").c_str(), 0700);
    mkdir((root + "/sonavo/instance-0").c_str(), 0700);
    mkdir(files.c_str(), 0700);
    std::ofstream(files + "/ten.txt") << std::string(kFileBytes, 'x');
  }
  ~SlowBenchFolder() { (void)system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  std::string files;
};

/// 100 connections, each sent one byte a second from one thread; closed ones are replaced.
class SlowClients {
 public:
  explicit SlowClients(uint16_t port) : port_(port) {
    for (int i = 0; i < kSlowClients; ++i) fds_.push_back(bench_process::ConnectLoopback(port_, 1));
    thread_ = std::thread([this] { Run(); });
  }
  ~SlowClients() {
    stop_ = true;
    thread_.join();
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  SlowClients(const SlowClients&) = delete;
  SlowClients& operator=(const SlowClients&) = delete;
  [[nodiscard]] int Reconnects() const { return reconnects_; }

 private:
  void Run() {
    static constexpr char kRequest[] = "GET /ten.txt HTTP/1.0\r\nX-Slow: ";
    size_t next = 0;
    while (!stop_) {
      for (int& fd : fds_) {
        char drained[512];
        const ssize_t got = fd >= 0 ? recv(fd, drained, sizeof(drained), MSG_DONTWAIT) : 0;
        const bool gone = fd < 0 || got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        const char byte = next < sizeof(kRequest) - 1 ? kRequest[next] : 'a';
        if (!gone && send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) continue;
        if (fd >= 0) close(fd);
        fd = bench_process::ConnectLoopback(port_, 1);
        ++reconnects_;
      }
      ++next;
      for (int i = 0; i < 20 && !stop_; ++i) bench_process::SleepNanos(50'000'000);
    }
  }

  uint16_t port_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reconnects_{0};
  std::thread thread_;
};

// One whole request of the file: microseconds, or -1 when it failed or was short.
double BystanderRequestMicros(uint16_t port) {
  const int64_t nanos = web_bench::FetchNanos(port, "/ten.txt", kFileBytes);
  return nanos < 0 ? -1 : double(nanos) / 1000.0;
}

void RunBystander(benchmark::State& state, pid_t server, uint16_t port) {
  const SlowClients slow(port);
  bench_process::SleepNanos(2'000'000'000);  // every slow client has started its request
  std::vector<double> times;
  double cpuMicros = 0;
  for (auto _ : state) {
    times.clear();
    const double cpuBefore = web_bench::ProcessCpuMicros(server);
    for (int i = 0; i < kBystanderRequests; ++i) {
      const double micros = BystanderRequestMicros(port);
      if (micros < 0) {
        state.SkipWithError("a bystander request failed");
        return;
      }
      times.push_back(micros);
    }
    cpuMicros += web_bench::ProcessCpuMicros(server) - cpuBefore;
  }
  std::sort(times.begin(), times.end());
  state.counters["bystander_median_ms"] = times[times.size() / 2] / 1000.0;
  state.counters["bystander_p99_ms"] = times[(times.size() * 99) / 100] / 1000.0;
  state.counters["server_cpu_us_per_req"] = cpuMicros / double(times.size());
  state.counters["slow_reconnects"] = slow.Reconnects();
}

void BM_FileWebServer_SlowClients(benchmark::State& state) {
  const SlowBenchFolder folder;
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child server({web_bench::BinFolder() + "/simframe", "filewebserve", "httpport=" + std::to_string(port),
                                 "shmem=WebSlow-" + std::to_string(getpid())},
                                {"XDG_RUNTIME_DIR=" + folder.root});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("filewebserve did not start");
    return;
  }
  RunBystander(state, server.Pid(), port);
}

void BM_PythonHttpServer_SlowClients(benchmark::State& state) {
  const SlowBenchFolder folder;
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child server({"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                                 "--directory", folder.files});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("python3 -m http.server did not start");
    return;
  }
  RunBystander(state, server.Pid(), port);
}

BENCHMARK(BM_FileWebServer_SlowClients)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonHttpServer_SlowClients)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
