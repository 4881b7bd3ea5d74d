// StartStallBench.cpp — the GUI thread at start: the host daemon probe, settings writes, and a
// 10-window layout opened the way a start opens it beside the same layout opened again in the
// running process (longest GUI-thread stall and time until every window has painted).
#include "BenchProcessSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/HostDaemonSpawner.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/standard/OrvStandardWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kStartWindows = 10;
constexpr uint32_t kStartType = MakeTypeCode("ovw@");
constexpr uint32_t kLoopback = 0x7F000001;

// A probe port whose one-entry accept queue is full: a connect there neither succeeds nor
// fails, as with a host daemon that hangs. The service port has nobody.
class HungHostDaemon {
 public:
  HungHostDaemon() {
    const uint16_t service = bench_process::FreeLoopbackPort();
    uint16_t probe = bench_process::FreeLoopbackPort();
    while (probe == service) probe = bench_process::FreeLoopbackPort();
    listener_ = CreateListeningSocket(probe, 0, nullptr, kLoopback);
    for (int i = 0; listener_ >= 0 && i < 4; i++) {
      bool connectedNow = false;
      fillers_.push_back(StartAsyncConnect(kLoopback, probe, &connectedNow));
    }
    const std::string ports = std::to_string(service) + ":" + std::to_string(probe) + ":600000";
    setenv("SONAVO_HOSTD", ports.c_str(), 1);
  }
  ~HungHostDaemon() {
    for (int32_t fd : fillers_) {
      if (fd >= 0) CloseSocketDescriptor(fd);
    }
    if (listener_ >= 0) CloseSocketDescriptor(listener_);
  }
  [[nodiscard]] bool Ok() const { return listener_ >= 0; }

 private:
  int32_t listener_ = -1;
  std::vector<int32_t> fillers_;
};

class StartRig {
 public:
  StartRig() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    (void)home_.Create("sonavo-startbench", "HOME");
    host_ = std::make_unique<HungHostDaemon>();
    Queue<String> args;
    (void)args.AppendItem(String("StartStallBench"));
    (void)CreateOrvApplication(args);
  }
  [[nodiscard]] bool Ok() const { return host_->Ok(); }

 private:
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<HungHostDaemon> host_;
};

bool Rig() {
  static StartRig rig;
  return rig.Ok();
}

// The longest time the event loop went without running a zero-time timer: how long the
// GUI thread was busy in one piece.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    longestNanos_ = 0;
    last_ = bench_process::NowNanos();
    timer_.start();
  }
  void Stop() {
    Tick();
    timer_.stop();
  }
  [[nodiscard]] double LongestMillis() const { return double(longestNanos_) / 1e6; }

 private:
  void Tick() {
    const int64_t now = bench_process::NowNanos();
    longestNanos_ = std::max(longestNanos_, now - last_);
    last_ = now;
  }
  QTimer timer_;
  int64_t last_ = 0;
  int64_t longestNanos_ = 0;
};

class StartWindow : public OrvStandardWindow {
 public:
  explicit StartWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return kStartType; }
  bool painted = false;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Paint) painted = true;
    return OrvStandardWindow::event(e);
  }
};

std::vector<StartWindow*> gStartOpened;
OrvWindow* MakeStartWindow(const Queue<String>& args, uint32_t, uint32_t) {
  auto* window = new StartWindow(args);
  gStartOpened.push_back(window);
  return window;
}

const Queue<String>& StartArgs() {
  static const Queue<String> args = [] {
    Queue<String> q;
    (void)q.AppendItem(String("/nonexistent/sonavo"));  // a hostd start fails at once
    return q;
  }();
  return args;
}

MessageRef TenWindowLayout() {
  MessageRef layout = GetMessageFromPool(MakeTypeCode("qgui"));
  for (int i = 0; i < kStartWindows; i++) {
    MessageRef state = GetMessageFromPool(kStartType);
    (void)state->AppendString("ctitle", ("Window " + std::to_string(i)).c_str());
    (void)state->AppendRect("geometry", Rect(float(40 * i), 40.0f, float(40 * i + 400), 340.0f));
    (void)layout->AppendMessage("_subs", state);
  }
  return layout;
}

bool AllPainted() {
  if (gStartOpened.size() < size_t(kStartWindows)) return false;
  return std::all_of(gStartOpened.begin(), gStartOpened.end(), [](const StartWindow* w) { return w->painted; });
}

// Opens the layout (after the host daemon probe when `asAtStart`, as a start does), runs
// the loop until every window has painted, and reports wall time, longest stall and the
// GUI thread's CPU time.
void OpenTenWindows(benchmark::State& state, bool asAtStart) {
  if (!Rig()) {
    state.SkipWithError("no probe listener");
    return;
  }
  SetWindowFactory(&MakeStartWindow);
  StartWindow requester(StartArgs());
  const MessageRef layout = TenWindowLayout();
  StallMeter meter;
  double longest = 0.0;
  double cpuMillis = 0.0;
  for (auto _ : state) {
    meter.Start();
    const int64_t cpuStart = bench_process::NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = bench_process::NowNanos();
    if (asAtStart) SpawnHostDaemon(StartArgs()[0].Cstr());
    if (requester.OpenLayoutMessage(layout, true) != 0) state.SkipWithError("layout opened nothing");
    QElapsedTimer waited;
    waited.start();
    while (!AllPainted() && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int64_t end = bench_process::NowNanos();
    cpuMillis += double(bench_process::NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuStart) / 1e6;
    meter.Stop();
    if (!AllPainted()) state.SkipWithError("not every window painted");
    state.SetIterationTime(double(end - start) / 1e9);
    longest = std::max(longest, meter.LongestMillis());
    for (StartWindow* w : gStartOpened) delete w;
    gStartOpened.clear();
    // The probe's time-out ends outside the measured time, so each start probes afresh.
    while (IsHostDaemonProbePending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["gui_cpu_ms"] = benchmark::Counter(cpuMillis, benchmark::Counter::kAvgIterations);
  SetWindowFactory(nullptr);
}

void BM_StartStall_TenWindowLayoutAtStart(benchmark::State& state) { OpenTenWindows(state, true); }
BENCHMARK(BM_StartStall_TenWindowLayoutAtStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartStall_TenWindowLayoutInRunningProcess(benchmark::State& state) { OpenTenWindows(state, false); }
BENCHMARK(BM_StartStall_TenWindowLayoutInRunningProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The GUI thread's part of a host daemon check whose probe port hangs.
void BM_StartStall_HostDaemonProbeCall(benchmark::State& state) {
  if (!Rig()) {
    state.SkipWithError("no probe listener");
    return;
  }
  for (auto _ : state) {
    SpawnHostDaemon(StartArgs()[0].Cstr());
    state.PauseTiming();
    while (IsHostDaemonProbePending()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartStall_HostDaemonProbeCall)->Unit(benchmark::kMicrosecond)->Iterations(2);

// One settings key written as the GUI writes preferences, beside the same message saved
// as a user file (synced to disk before its rename).
Message PrefsLike() {
  Message prefs(MakeTypeCode("pref"));
  for (int i = 0; i < 40; i++) (void)prefs.AppendInt32(("field" + std::to_string(i)).c_str(), i);
  (void)prefs.AppendString("server", "127.0.0.1:38");
  return prefs;
}

void BM_StartStall_SettingsKeyWrite(benchmark::State& state) {
  (void)Rig();
  const Message prefs = PrefsLike();
  for (auto _ : state) {
    if (SaveMessageToRegistry("benchprefs", prefs) != 0) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_StartStall_SettingsKeyWrite)->Unit(benchmark::kMicrosecond);

void BM_StartStall_SyncedFileWrite(benchmark::State& state) {
  (void)Rig();
  const Message prefs = PrefsLike();
  const String path = GetSettingsFolder(nullptr, true);
  const std::string file = std::string(path.Cstr()) + "/bench.file";
  for (auto _ : state) {
    if (SaveMessageToFile(file.c_str(), prefs, 0) != 0) state.SkipWithError("write failed");
  }
}
BENCHMARK(BM_StartStall_SyncedFileWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
