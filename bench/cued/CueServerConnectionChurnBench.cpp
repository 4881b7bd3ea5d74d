// CueServerConnectionChurnBench.cpp — 1,000 client connections opened at once and closed, clean or holding half a request: simframe cued beside redis-server.
//
// Both servers run as processes at their defaults on loopback (cued behind a frame link
// hub, so it serves clients). One round opens 1,000 connections, optionally writes half a
// request on each (cued: a message header announcing 64 body bytes and 32 of them; Redis:
// "*1\r\n$4\r\nPI"), closes them all and then times a bystander's ping until its pong.
// Reported per repetition: the server's own CPU time per connection, the round's wall
// time and the bystander's wait after the last close.
#include "zebcpxd/WebBenchSupport.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kConnections = 1000;
enum class Churn : int64_t { kClean = 0, kHalfRequest = 1 };

struct ChurnFolder {
  ChurnFolder() {
    char pattern[] = "/tmp/cuechurn-XXXXXX";
    root = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~ChurnFolder() { (void)system(("rm -rf '" + root + "'").c_str()); }
  std::string root;
};

// Opens, optionally half-writes, and closes kConnections connections; false when one failed.
bool ChurnOnce(uint16_t port, Churn churn, const std::string& half) {
  std::vector<int> fds;
  fds.reserve(kConnections);
  bool ok = true;
  for (int i = 0; i < kConnections && ok; ++i) {
    const int fd = bench_process::ConnectLoopback(port, 40);
    if (fd < 0) {
      ok = false;
      break;
    }
    fds.push_back(fd);
    if (churn == Churn::kHalfRequest) ok = bench_process::SendAll(fd, half.data(), half.size());
  }
  for (const int fd : fds) close(fd);
  return ok;
}

// Microseconds from now until a fresh connection's ping is answered; -1 on failure.
double RedisPingMicros(uint16_t port) {
  const int64_t start = bench_process::NowNanos();
  const int fd = bench_process::ConnectLoopback(port, 40);
  if (fd < 0) return -1;
  const timeval limit{30, 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  char reply[16] = {};
  const bool ok = bench_process::SendAll(fd, "PING\r\n", 6) && recv(fd, reply, sizeof(reply), 0) > 0;
  close(fd);
  return ok ? double(bench_process::NowNanos() - start) / 1000.0 : -1;
}

double CuedPingMicros(uint16_t port) {
  const int64_t start = bench_process::NowNanos();
  bench_process::MessageClient client(port);
  if (!client.Ok()) return -1;
  const msgkit::MessageRef ping = msgkit::ObtainMessageFromPool(msgkit::kCommandPing);
  if (!ping || !client.Send(ping)) return -1;
  for (int waited = 0; waited < 300; ++waited) {
    for (const msgkit::MessageRef& reply : client.Receive(100)) {
      if (reply && reply->what == msgkit::kResultPong) return double(bench_process::NowNanos() - start) / 1000.0;
    }
  }
  return -1;
}

template <class Ping>
void RunChurn(benchmark::State& state, pid_t server, uint16_t port, const std::string& half, Ping ping) {
  const Churn churn = Churn(state.range(0));
  if (ping(port) < 0) {
    state.SkipWithError("the server does not answer a ping");
    return;
  }
  double cpuMicros = 0;
  double waitMicros = 0;
  int rounds = 0;
  for (auto _ : state) {
    const double cpuBefore = web_bench::ProcessCpuMicros(server);
    if (!ChurnOnce(port, churn, half)) {
      state.SkipWithError("a connection failed");
      return;
    }
    const double waited = ping(port);
    if (waited < 0) {
      state.SkipWithError("the bystander's ping was not answered");
      return;
    }
    waitMicros += waited;
    cpuMicros += web_bench::ProcessCpuMicros(server) - cpuBefore;
    ++rounds;
  }
  state.counters["server_cpu_us_per_conn"] = cpuMicros / (double(rounds) * kConnections);
  state.counters["bystander_wait_ms"] = waitMicros / double(rounds) / 1000.0;
}

void BM_CueServer_ConnectionChurn(benchmark::State& state) {
  const ChurnFolder folder;
  const std::string instance = "CueChurn-" + std::to_string(getpid());
  const uint16_t hubPort = web_bench::FreeBenchPort();
  const web_bench::Child hub({web_bench::BinFolder() + "/simframe", "zebtcpcomd", "port=" + std::to_string(hubPort),
                              "noudp", "shmem=" + instance + "h"},
                             {"XDG_RUNTIME_DIR=" + folder.root});
  if (!web_bench::WaitForPort(hubPort)) {
    state.SkipWithError("the hub did not start");
    return;
  }
  const uint16_t port = web_bench::FreeBenchPort();
  const uint16_t httpPort = web_bench::FreeBenchPort();
  const uint16_t discoveryPort = web_bench::FreeBenchPort();
  const web_bench::Child cued(
      {web_bench::BinFolder() + "/simframe", "cued", "host=127.0.0.1:" + std::to_string(hubPort),
       "ravozo=127.0.0.1:" + std::to_string(web_bench::FreeBenchPort()), "port=" + std::to_string(port),
       "httpport=" + std::to_string(httpPort), "discoveryport=" + std::to_string(discoveryPort), "disablelemurdetect",
       "shmem=" + instance},
      {"XDG_RUNTIME_DIR=" + folder.root});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("cued did not start");
    return;
  }
  // A message header (body size 64, then "Enc0" as a little-endian word) and half of the body.
  std::string half = {64, 0, 0, 0, '0', 'c', 'n', 'E'};
  half.append(32, 'x');
  RunChurn(state, cued.Pid(), port, half, CuedPingMicros);
}

void BM_Redis_ConnectionChurn(benchmark::State& state) {
  if (access("/usr/bin/redis-server", X_OK) != 0) {
    state.SkipWithError("redis-server is not installed");
    return;
  }
  const uint16_t port = web_bench::FreeBenchPort();
  const web_bench::Child redis({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save",
                                "", "--appendonly", "no"});
  if (!web_bench::WaitForPort(port)) {
    state.SkipWithError("redis-server did not start");
    return;
  }
  RunChurn(state, redis.Pid(), port, "*1\r\n$4\r\nPI", RedisPingMicros);
}

BENCHMARK(BM_CueServer_ConnectionChurn)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Redis_ConnectionChurn)->Arg(0)->Arg(1)->Iterations(3)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
