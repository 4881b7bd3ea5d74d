// ServerMemoryBench.cpp — a server's resident memory over 20,000 connections that open, ping and close, beside Redis.
//
// Each server runs as its own process at its defaults on free loopback ports: msgkit-demo
// (the tree database), ravozo (behind a hub of its own) and redis-server without
// persistence. Clients come in crowds of 100 or 1,000 at once: all connect, each pings and
// waits for its answer, all close. The resident set (VmRSS) is read once a first client has
// been answered and two seconds after the last crowd; the goal is a growth within 10 MiB.
// One iteration per run: ask for --benchmark_repetitions=3 (each starts fresh processes).
#include "BenchProcessSupport.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "platform/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kConnections = 20'000;
constexpr int64_t kSettleNanos = 2'000'000'000;  // idle time before the last reading
constexpr int kAnswerWaitMillis = 10'000;

/// Children of this benchmark, output discarded; killed and reaped with the object.
class Processes {
 public:
  Processes() : quiet_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {}
  ~Processes() {
    for (size_t i = children_.size(); i-- > 0;) children_[i]->KillAndReap();
    if (quiet_ >= 0) close(quiet_);
  }
  /// The started child's id, or -1.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    platform::ChildStdio stdio;
    stdio.output = quiet_;
    stdio.error = quiet_;
    children_.push_back(std::make_unique<platform::ChildProcess>());
    return children_.back()->Start(argv.data(), stdio) == 0 ? children_.back()->Pid() : -1;
  }

 private:
  int quiet_;
  std::vector<std::unique_ptr<platform::ChildProcess>> children_;
};

/// One crowd on the message protocol: every client pings and waits for its pong.
bool MessageCrowd(uint16_t port, int crowdSize) {
  std::vector<std::unique_ptr<bench_process::MessageClient>> crowd;
  for (int i = 0; i < crowdSize; ++i) {
    crowd.push_back(std::make_unique<bench_process::MessageClient>(port));
    if (!crowd.back()->Ok() || !crowd.back()->Send(msgkit::ObtainMessageFromPool(msgkit::kCommandPing))) return false;
  }
  for (auto& client : crowd) {
    bool answered = false;
    for (int wait = 0; !answered && wait < kAnswerWaitMillis / 100; ++wait) {
      for (const msgkit::MessageRef& msg : client->Receive(100)) answered = answered || msg->what == msgkit::kResultPong;
    }
    if (!answered) return false;
  }
  return true;
}

/// The same with Redis's PING.
bool RedisCrowd(uint16_t port, int crowdSize) {
  std::vector<platform::UniqueDescriptor> crowd;
  static const char kPing[] = "*1\r\n$4\r\nPING\r\n";
  for (int i = 0; i < crowdSize; ++i) {
    crowd.emplace_back(bench_process::ConnectLoopback(port));
    if (crowd.back().Get() < 0 || !bench_process::SendAll(crowd.back().Get(), kPing, sizeof(kPing) - 1)) return false;
  }
  for (auto& fd : crowd) {
    std::string reply;
    while (reply.find("\r\n") == std::string::npos) {
      pollfd entry{fd.Get(), POLLIN, 0};
      char chunk[64];
      if (poll(&entry, 1, kAnswerWaitMillis) <= 0) return false;
      const ssize_t got = recv(fd.Get(), chunk, sizeof(chunk), 0);
      if (got <= 0) return false;
      reply.append(chunk, size_t(got));
    }
  }
  return true;
}

template <class Crowd>
void RunCycles(benchmark::State& state, pid_t server, uint16_t port, Crowd crowd) {
  const int crowdSize = int(state.range(0));
  if (server < 0 || !crowd(port, 1)) {  // one client first: the server serves
    state.SkipWithError("the server did not start or did not answer");
    return;
  }
  const long startKiB = bench_process::ResidentKiB(server);
  long endKiB = startKiB;
  for (auto _ : state) {
    for (int done = 0; done < kConnections; done += crowdSize) {
      if (!crowd(port, crowdSize)) {
        state.SkipWithError("a client was not answered");
        return;
      }
    }
    bench_process::SleepNanos(kSettleNanos);
    endKiB = bench_process::ResidentKiB(server);
  }
  state.counters["connections"] = kConnections;
  state.counters["at_once"] = crowdSize;
  state.counters["rss_start_mib"] = double(startKiB) / 1024.0;
  state.counters["rss_end_mib"] = double(endKiB) / 1024.0;
  state.counters["growth_mib"] = double(endKiB - startKiB) / 1024.0;
}

std::string Pid() { return std::to_string(getpid()); }

void BM_ServerMemory_MsgkitDemo(benchmark::State& state) {
  Processes processes;
  const uint16_t port = bench_process::FreeLoopbackPort();
  const pid_t server = processes.Start({bench_process::BuildFolder() + "/bin/msgkit-demo", "port=" + std::to_string(port)});
  RunCycles(state, server, port, MessageCrowd);
}

void BM_ServerMemory_Ravozo(benchmark::State& state) {
  Processes processes;
  const uint16_t hub = bench_process::FreeLoopbackPort();
  const uint16_t port = bench_process::FreeLoopbackPort();
  const std::string program = bench_process::SimframePath();
  (void)processes.Start({program, "zebtcpcomd", "port=" + std::to_string(hub), "noudp", "catchsignals", "display=none",
                         "shmem=BenchMemHub-" + Pid()});
  const pid_t server =
      processes.Start({program, "ravozo", "host=127.0.0.1:" + std::to_string(hub), "port=" + std::to_string(port),
                       "catchsignals", "noudpbroadcast", "disableosc", "display=none", "shmem=BenchMem-" + Pid()});
  RunCycles(state, server, port, MessageCrowd);
}

void BM_ServerMemory_Redis(benchmark::State& state) {
  if (access("/usr/bin/redis-server", X_OK) != 0) {
    state.SkipWithError("redis-server is not installed");
    return;
  }
  Processes processes;
  const uint16_t port = bench_process::FreeLoopbackPort();
  const pid_t server = processes.Start({"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1",
                                        "--save", "", "--appendonly", "no"});
  state.SetLabel("persistence off");
  RunCycles(state, server, port, RedisCrowd);
}

BENCHMARK(BM_ServerMemory_MsgkitDemo)->Arg(100)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerMemory_Ravozo)->Arg(100)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerMemory_Redis)->Arg(100)->Arg(1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
