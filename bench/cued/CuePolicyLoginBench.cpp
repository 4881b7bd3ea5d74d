// CuePolicyLoginBench.cpp — policy logins through simframe cued: round trips, and other clients' pings while one client logs in.
//
// cued runs as a process at its defaults on loopback (behind a frame link hub, so it
// serves clients) with one policy "Boss" whose password is stored at the production
// hash strength. BM_CuePolicyLogin_RoundTrip times one 'CuLg' until its 'CuLr': with the
// password (arg 0; the server hashes it off its loop) and with the grant an earlier login
// returned (arg 1). BM_CuePolicyLogin_PingsBeside has 10 clients ping in turn for 3 s,
// without logins (arg 0) and while another client sends a password login 10 times a
// second (arg 1), not waiting for the answers; it reports the pings' median and p99 and the server's CPU per window.
#include "cued/PolicyBenchSupport.h"

#include "cued/CuePolicyLogin.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/TypeCodes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPingClients = 10;
constexpr int64_t kPingWindowNanos = 3'000'000'000;
constexpr int64_t kLoginPeriodNanos = 100'000'000;  // 10 logins a second

using policy_bench::Await;

msgkit::MessageRef LoginMessage(const char* credentialField, const msgkit::String& credential) {
  using namespace msgkit;
  MessageRef login = ObtainMessageFromPool(kPolicyLoginCode);
  if (!login || login->AppendString("policy", "Boss") != 0 || login->AppendString(credentialField, credential) != 0) {
    return MessageRef();
  }
  return login;
}

// One login's round trip in microseconds, its grant text into `grant`; -1 when refused.
double LoginMicros(bench_process::MessageClient& client, const msgkit::MessageRef& login, msgkit::String* grant) {
  const int64_t start = bench_process::NowNanos();
  if (!login || !client.Send(login)) return -1;
  const msgkit::MessageRef reply = Await(client, msgkit::kPolicyLoginReplyCode);
  bool granted = false;
  if (!reply || reply->ReadBool("granted", 0, granted) != 0 || !granted) return -1;
  if (grant != nullptr) (void)reply->ReadString("grant", 0, *grant);
  return double(bench_process::NowNanos() - start) / 1000.0;
}

void BM_CuePolicyLogin_RoundTrip(benchmark::State& state) {
  const policy_bench::PolicyServer server("cuelogin");
  if (server.port == 0) {
    state.SkipWithError("cued did not start or refused the policy");
    return;
  }
  bench_process::MessageClient client(server.port);
  msgkit::String grant;
  if (!client.Ok() || LoginMicros(client, LoginMessage("password", "secret"), &grant) < 0) {
    state.SkipWithError("the first login failed");
    return;
  }
  const bool byGrant = state.range(0) == 1;
  // Measured over the whole loop: one grant login costs less than a CPU tick.
  const double cpuBefore = web_bench::ProcessCpuMicros(server.cued->Pid());
  int64_t logins = 0;
  for (auto _ : state) {
    if (LoginMicros(client, byGrant ? LoginMessage("grant", grant) : LoginMessage("password", "secret"), nullptr) < 0) {
      state.SkipWithError("a login was refused");
      return;
    }
    ++logins;
  }
  const double cpuMicros = web_bench::ProcessCpuMicros(server.cued->Pid()) - cpuBefore;
  state.counters["server_cpu_ms_per_login"] = cpuMicros / double(logins) / 1000.0;
}

// Sends a password login every kLoginPeriodNanos without waiting for the answers (a
// login costs longer than the period) until `stop`, then collects the answers still
// due for up to 10 s; counts the granted and the refused ones (cued holds back an
// address with 5 checks in flight, and hashes one password at a time).
void LogInPeriodically(uint16_t port, const std::atomic<bool>& stop, std::atomic<int64_t>& granted,
                       std::atomic<int64_t>& refused) {
  bench_process::MessageClient client(port);
  if (!client.Ok()) return;
  int64_t sent = 0;
  int64_t answered = 0;
  int64_t next = bench_process::NowNanos();
  auto collect = [&](int waitMillis) {
    for (const msgkit::MessageRef& reply : client.Receive(waitMillis)) {
      if (!reply || reply->what != msgkit::kPolicyLoginReplyCode) continue;
      ++answered;
      bool ok = false;
      if (reply->ReadBool("granted", 0, ok) == 0 && ok) {
        granted.fetch_add(1);
      } else {
        refused.fetch_add(1);
      }
    }
  };
  while (!stop.load()) {
    if (bench_process::NowNanos() >= next) {
      if (!client.Send(LoginMessage("password", "secret"))) return;
      ++sent;
      next += kLoginPeriodNanos;
    }
    collect(5);
  }
  const int64_t deadline = bench_process::NowNanos() + 10'000'000'000;
  while (answered < sent && bench_process::NowNanos() < deadline) collect(50);
}

void BM_CuePolicyLogin_PingsBeside(benchmark::State& state) {
  const policy_bench::PolicyServer server("cuelogin");
  if (server.port == 0) {
    state.SkipWithError("cued did not start or refused the policy");
    return;
  }
  std::vector<std::unique_ptr<bench_process::MessageClient>> pingers;
  for (int i = 0; i < kPingClients; ++i) {
    pingers.push_back(std::make_unique<bench_process::MessageClient>(server.port));
    if (!pingers.back()->Ok()) {
      state.SkipWithError("a ping client could not connect");
      return;
    }
  }
  const bool withLogins = state.range(0) == 1;
  std::vector<double> waits;
  double cpuMicros = 0;
  int64_t loginsDone = 0;
  int64_t loginsRefused = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<int64_t> logins{0};
    std::atomic<int64_t> refused{0};
    std::thread loginThread;
    if (withLogins) loginThread = std::thread([&] { LogInPeriodically(server.port, stop, logins, refused); });
    const double cpuBefore = web_bench::ProcessCpuMicros(server.cued->Pid());
    const int64_t end = bench_process::NowNanos() + kPingWindowNanos;
    bool failed = false;
    for (int turn = 0; bench_process::NowNanos() < end && !failed; turn = (turn + 1) % kPingClients) {
      const int64_t start = bench_process::NowNanos();
      const msgkit::MessageRef ping = msgkit::ObtainMessageFromPool(msgkit::kCommandPing);
      failed = !ping || !pingers[size_t(turn)]->Send(ping) || !Await(*pingers[size_t(turn)], msgkit::kResultPong);
      waits.push_back(double(bench_process::NowNanos() - start) / 1000.0);
    }
    cpuMicros += web_bench::ProcessCpuMicros(server.cued->Pid()) - cpuBefore;
    stop.store(true);
    if (loginThread.joinable()) loginThread.join();
    loginsDone += logins.load();
    loginsRefused += refused.load();
    if (failed) {
      state.SkipWithError("a ping was not answered");
      return;
    }
  }
  std::sort(waits.begin(), waits.end());
  state.counters["ping_median_us"] = waits[waits.size() / 2];
  state.counters["ping_p99_us"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
  state.counters["pings"] = double(waits.size());
  state.counters["logins_granted"] = double(loginsDone) / double(state.iterations());
  state.counters["logins_refused"] = double(loginsRefused) / double(state.iterations());
  // The server's whole CPU, its password hashing threads included, per 3 s window.
  state.counters["server_cpu_ms_per_window"] = cpuMicros / double(state.iterations()) / 1000.0;
}

BENCHMARK(BM_CuePolicyLogin_RoundTrip)->Arg(0)->Arg(1)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CuePolicyLogin_PingsBeside)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
