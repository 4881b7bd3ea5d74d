// AccessPolicyUnlockBench.cpp — access policy unlocks from the policy window through simframe cued: the round trip, and ten other clients' pings while the window unlocks ten times a second.
//
// cued runs as a process at its defaults on loopback (behind a frame link hub) with one
// policy "Boss" whose password is stored at production hash strength (the server hashes a
// presented password off its loop). The access policy window runs in this program on the
// GUI thread, connected to cued (a listener stands in for the mixer daemon).
// BM_AccessPolicyUnlock_RoundTrip times one unlock: the typed password entered in the
// window's password dialog until the window has stored the grant cued answered with
// (arg 0); beside it the same 'CuLg' from a bare protocol client until its 'CuLr' (arg 1).
// BM_AccessPolicyUnlock_PingsBeside has 10 clients (on a thread of their own) ping in turn
// for 3 s, without unlocks (arg 0) and while the window unlocks 10 times a second (arg 1:
// a new unlock starts in each 100 ms slot once the previous one has been answered); it
// reports the pings' median and p99, the unlocks done and the server's CPU per window.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "cued/PolicyBenchSupport.h"

#include "cued/CuePolicyLogin.h"
#include "db/AccessPolicyTable.h"
#include "db/PolicyPassword.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/admin/AccessPolicyTableWidget.h"
#include "windows/admin/AccessPolicyWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kPingClients = 10;
constexpr int64_t kPingWindowNanos = 3'000'000'000;
constexpr int64_t kUnlockPeriodNanos = 100'000'000;  // 10 unlocks a second
constexpr int64_t kAnswerDeadlineNanos = 30'000'000'000;
constexpr int32_t kPolicyId = 1;

OrvApplication* App() { return bench_gui::OffscreenApplication("AccessPolicyUnlockBench"); }

using policy_bench::Await;

bool PumpUntil(const std::function<bool()>& done) {
  const int64_t deadline = bench_process::NowNanos() + kAnswerDeadlineNanos;
  while (!done()) {
    if (bench_process::NowNanos() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Counts the cue server's login answers. An unlock brings two: the password's, then the
// answer to the grant the window presents right after storing it.
class CountingPolicyWindow : public AccessPolicyWindow {
 public:
  CountingPolicyWindow() : AccessPolicyWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  void MessageReceivedFromAutomation(const MessageRef& message) override {
    if (message && message->what == kPolicyLoginReplyCode) ++answers;
    AccessPolicyWindow::MessageReceivedFromAutomation(message);
  }
  int64_t answers = 0;
};

// The policy window on the server, its home folder and its stand-in mixer.
class UnlockWindow {
 public:
  explicit UnlockWindow(uint16_t cuePort) {
    uint16_t mixerPort = 0;
    mixer_ = platform::UniqueDescriptor(CreateListeningSocket(0, 4, &mixerPort, kLoopbackIPAddress));
    window_ = std::make_unique<CountingPolicyWindow>();
    window_->SetPortBases(mixerPort, cuePort);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    ok_ = mixer_.IsValid() && PumpUntil([&] {
            return window_->IsAutomationConnected() && window_->GetPolicyTable()->GetNumRows() == 1;
          });
  }
  [[nodiscard]] bool Ok() const { return ok_; }
  AccessPolicyTableWidget* Table() const { return window_->GetPolicyTable(); }

  // Forgets the remembered unlock and opens the password dialog for "Boss". First waits for
  // the answer to the last unlock's grant presentation, so each unlock is one password
  // check and one grant check on the server.
  bool Prepare() {
    if (!PumpUntil([&] { return window_->answers >= 2 * unlocks_; })) return false;
    ++unlocks_;
    Table()->ResetAllRequested();
    Hashtable<int32_t, OrvDBObject*> ids;
    if (ids.PutValue(kPolicyId, nullptr) != 0 || Table()->SelectIds(ids, false) != 0) return false;
    Table()->InvokePolicyRequested();
    return Table()->GetPasswordDialog() != nullptr && Table()->GetPasswordDialog()->isVisible();
  }
  void Enter() { Table()->PasswordEntered(2, QStringLiteral("secret")); }
  // The grant is stored and the dialog closed.
  [[nodiscard]] bool IsDone() const {
    if (Table()->GetPasswordDialog()->isVisible()) return false;
    Message record;
    return LoadMessageFromRegistry(kAccessRecordKey, record) == 0 && record.CountFieldItems("pname") == 1;
  }

 private:
  msgkit_test::ScopedTemporaryFolder home_{"apunlock-bench", "HOME"};
  platform::UniqueDescriptor mixer_;
  std::unique_ptr<CountingPolicyWindow> window_;
  int64_t unlocks_ = 0;
  bool ok_ = false;
};

MessageRef PasswordLogin() {
  MessageRef login = ObtainMessageFromPool(kPolicyLoginCode);
  if (!login || login->AppendString("policy", "Boss") != 0 || login->AppendString("password", "secret") != 0) {
    return MessageRef();
  }
  return login;
}

void BM_AccessPolicyUnlock_RoundTrip(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const policy_bench::PolicyServer server("apunlock");
  if (server.port == 0) {
    state.SkipWithError("cued did not start or refused the policy");
    return;
  }
  const bool bare = state.range(0) == 1;
  std::unique_ptr<UnlockWindow> window;
  std::unique_ptr<bench_process::MessageClient> client;
  if (bare) {
    client = std::make_unique<bench_process::MessageClient>(server.port);
  } else {
    window = std::make_unique<UnlockWindow>(server.port);
  }
  if ((client && !client->Ok()) || (window && !window->Ok())) {
    state.SkipWithError("the client did not connect");
    return;
  }
  const double cpuBefore = bench_process::ProcessCpuMicros(server.cued->Pid());
  int64_t unlocks = 0;
  for (auto _ : state) {
    if (bare) {
      bool granted = false;
      const MessageRef reply = client->Send(PasswordLogin()) ? Await(*client, kPolicyLoginReplyCode)
                                                             : MessageRef();
      if (!reply || reply->ReadBool("granted", 0, granted) != 0 || !granted) {
        state.SkipWithError("the login was refused");
        return;
      }
    } else {
      state.PauseTiming();
      const bool prepared = window->Prepare();
      state.ResumeTiming();
      if (!prepared) {
        state.SkipWithError("no password dialog");
        return;
      }
      window->Enter();
      if (!PumpUntil([&] { return window->IsDone(); })) {
        state.SkipWithError("the unlock was not answered");
        return;
      }
    }
    ++unlocks;
  }
  const double cpuMicros = bench_process::ProcessCpuMicros(server.cued->Pid()) - cpuBefore;
  state.counters["server_cpu_ms_per_unlock"] = cpuMicros / double(unlocks) / 1000.0;
}

// Pings each of `pingers` in turn until `stop`, each wait in microseconds into `waits`;
// `failed` when one is not answered.
void PingInTurn(std::vector<std::unique_ptr<bench_process::MessageClient>>& pingers, const std::atomic<bool>& stop,
                std::vector<double>& waits, std::atomic<bool>& failed) {
  for (size_t turn = 0; !stop.load(); turn = (turn + 1) % pingers.size()) {
    const int64_t start = bench_process::NowNanos();
    const MessageRef ping = ObtainMessageFromPool(kCommandPing);
    if (!ping || !pingers[turn]->Send(ping) || !Await(*pingers[turn], kResultPong)) {
      failed.store(true);
      return;
    }
    waits.push_back(double(bench_process::NowNanos() - start) / 1000.0);
  }
}

void BM_AccessPolicyUnlock_PingsBeside(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const policy_bench::PolicyServer server("apunlock");
  if (server.port == 0) {
    state.SkipWithError("cued did not start or refused the policy");
    return;
  }
  UnlockWindow window(server.port);
  std::vector<std::unique_ptr<bench_process::MessageClient>> pingers;
  for (int i = 0; i < kPingClients; ++i) {
    pingers.push_back(std::make_unique<bench_process::MessageClient>(server.port));
    if (!pingers.back()->Ok()) {
      state.SkipWithError("a ping client could not connect");
      return;
    }
  }
  if (!window.Ok()) {
    state.SkipWithError("the window did not connect");
    return;
  }
  const bool withUnlocks = state.range(0) == 1;
  std::vector<double> waits;
  double cpuMicros = 0;
  int64_t unlocks = 0;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    const double cpuBefore = bench_process::ProcessCpuMicros(server.cued->Pid());
    std::thread pinging([&] { PingInTurn(pingers, stop, waits, failed); });
    const int64_t end = bench_process::NowNanos() + kPingWindowNanos;
    int64_t nextSlot = bench_process::NowNanos();
    bool pending = false;
    while (bench_process::NowNanos() < end && !failed.load()) {
      if (withUnlocks) {
        if (pending && window.IsDone()) {
          pending = false;
          ++unlocks;
        }
        if (!pending && bench_process::NowNanos() >= nextSlot) {
          if (!window.Prepare()) break;
          window.Enter();
          pending = true;
          nextSlot = std::max(nextSlot + kUnlockPeriodNanos, bench_process::NowNanos());
        }
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    stop.store(true);
    pinging.join();
    cpuMicros += bench_process::ProcessCpuMicros(server.cued->Pid()) - cpuBefore;
    // The last unlock's answer, so the next window starts with none in flight.
    if (pending && !PumpUntil([&] { return window.IsDone(); })) failed.store(true);
    if (pending) ++unlocks;
    if (failed.load()) {
      state.SkipWithError("a ping or an unlock was not answered");
      return;
    }
  }
  if (waits.empty()) {
    state.SkipWithError("no pings");
    return;
  }
  std::sort(waits.begin(), waits.end());
  state.counters["ping_median_us"] = waits[waits.size() / 2];
  state.counters["ping_p99_us"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
  state.counters["pings"] = double(waits.size());
  state.counters["unlocks"] = double(unlocks) / double(state.iterations());
  // The server's whole CPU, its password hashing threads included, per 3 s window.
  state.counters["server_cpu_ms_per_window"] = cpuMicros / double(state.iterations()) / 1000.0;
}

BENCHMARK(BM_AccessPolicyUnlock_RoundTrip)->Arg(0)->Arg(1)->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccessPolicyUnlock_PingsBeside)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
