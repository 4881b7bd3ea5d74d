// FileWebServerBench.cpp — 10 KB file requests per second with ab (concurrency 1 and 10): filewebserve beside python3 -m http.server on the same file.
//
// Both servers run at their defaults and serve one 10,240-byte file over HTTP/1.0 on
// loopback; ab (apache2-utils) makes the requests. Reported per run: requests per second
// and the server process's own CPU time per request. Skipped when ab is missing.
#include "zebcpxd/WebBenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace {

constexpr int kRequestsPerRun = 2000;

/// The shared file and a private runtime folder for filewebserve.
struct WebBenchFolder {
  WebBenchFolder() {
    char pattern[] = "/tmp/webbench-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    files = root + "/sonavo/instance-0/supportfiles";
    mkdir((root + "/sonavo").c_str(), 0700);
    mkdir((root + "/sonavo/instance-0").c_str(), 0700);
    mkdir(files.c_str(), 0700);
    std::ofstream(files + "/ten.txt") << std::string(10240, 'x');
  }
  ~WebBenchFolder() { (void)system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
  std::string files;
};

void RunAb(benchmark::State& state, pid_t server, uint16_t port) {
  if (access("/usr/bin/ab", X_OK) != 0) {
    state.SkipWithError("ab (apache2-utils) is not installed");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ten.txt";
  double requests = 0;
  double cpuMicros = 0;
  double rpsSum = 0;
  int runs = 0;
  for (auto _ : state) {
    const double cpuBefore = web_bench::ProcessCpuMicros(server);
    const std::string out = web_bench::RunAndRead(
        {"/usr/bin/ab", "-q", "-n", std::to_string(kRequestsPerRun), "-c", std::to_string(state.range(0)), url});
    cpuMicros += web_bench::ProcessCpuMicros(server) - cpuBefore;
    std::smatch match;
    if (!std::regex_search(out, match, std::regex("Requests per second:\\s+([0-9.]+)"))) {
      state.SkipWithError("ab gave no result");
      return;
    }
    std::smatch failed;
    if (std::regex_search(out, failed, std::regex("Failed requests:\\s+([0-9]+)")) && failed[1].str() != "0") {
      state.SkipWithError(("failed requests: " + failed[1].str()).c_str());
      return;
    }
    rpsSum += std::stod(match[1].str());
    requests += kRequestsPerRun;
    ++runs;
  }
  state.counters["req_per_s"] = runs > 0 ? rpsSum / runs : 0;
  state.counters["server_cpu_us_per_req"] = requests > 0 ? cpuMicros / requests : 0;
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

BENCHMARK(BM_FileWebServer)->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PythonHttpServer)->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
