// LayoutOpenBench.cpp — opening a 20-window layout beside creating 20 bare QMainWindows,
// and the state writes that 1,000 moves of one window cost.
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "windows/OrvStandardWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kWindows = 20;
constexpr uint32_t kType = MakeTypeCode("ovw@");

void App() {
  static OrvApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The windows find no host daemon and start none.
    setenv("SONAVO_HOSTD", "1:2:1000", 1);
    char folder[] = "/tmp/sonavo-layoutbench-XXXXXX";
    if (mkdtemp(folder) != nullptr) setenv("HOME", folder, 1);
    Queue<String> args;
    (void)args.AppendItem(String("LayoutOpenBench"));
    return CreateOrvApplication(args);
  }();
  (void)app;
}

uint64_t gNowMicros = 1;
uint64_t BenchClock() { return gNowMicros; }

class BenchWindow : public OrvStandardWindow {
 public:
  explicit BenchWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {
    SetHostDaemonPort(1);
    SetClock(&BenchClock);
  }
  [[nodiscard]] uint32_t GetWindowType() const override { return kType; }
  [[nodiscard]] int32_t SaveState(Message& out) const override {
    saves++;
    return OrvStandardWindow::SaveState(out);
  }
  mutable int64_t saves = 0;
};

std::vector<BenchWindow*> gOpened;
OrvWindow* MakeBenchWindow(const Queue<String>& args, uint32_t, uint32_t) {
  auto* window = new BenchWindow(args);
  gOpened.push_back(window);
  return window;
}

const Queue<String>& Args() {
  static const Queue<String> args = [] {
    Queue<String> q;
    (void)q.AppendItem(String("LayoutOpenBench"));
    return q;
  }();
  return args;
}

MessageRef TwentyWindowLayout() {
  MessageRef layout = GetMessageFromPool(MakeTypeCode("qgui"));
  for (int i = 0; i < kWindows; i++) {
    MessageRef state = GetMessageFromPool(kType);
    (void)state->AppendString("ctitle", ("Window " + std::to_string(i)).c_str());
    (void)state->AppendRect("geometry", Rect(float(10 * i), 20.0f, float(10 * i + 400), 320.0f));
    (void)layout->AppendMessage("_subs", state);
  }
  return layout;
}

void BM_OpenTwentyWindowLayout(benchmark::State& state) {
  App();
  SetWindowFactory(&MakeBenchWindow);
  BenchWindow requester(Args());
  const MessageRef layout = TwentyWindowLayout();
  for (auto _ : state) {
    if (requester.OpenLayoutMessage(layout, true) != 0) state.SkipWithError("layout opened nothing");
    QCoreApplication::processEvents();
    state.PauseTiming();
    for (BenchWindow* w : gOpened) delete w;
    gOpened.clear();
    state.ResumeTiming();
  }
  SetWindowFactory(nullptr);
}
BENCHMARK(BM_OpenTwentyWindowLayout)->Unit(benchmark::kMillisecond);

void BM_CreateTwentyBareMainWindows(benchmark::State& state) {
  App();
  std::vector<QMainWindow*> windows;
  for (auto _ : state) {
    for (int i = 0; i < kWindows; i++) {
      auto* w = new QMainWindow;
      w->setWindowTitle(QString("Window %1").arg(i));
      w->setGeometry(10 * i, 20, 400, 300);
      w->show();
      windows.push_back(w);
    }
    QCoreApplication::processEvents();
    state.PauseTiming();
    for (QMainWindow* w : windows) delete w;
    windows.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateTwentyBareMainWindows)->Unit(benchmark::kMillisecond);

// Reports the state writes (one settings write and, with a host, one upload each) that
// 1,000 moves within a second cause once the window is still; the goal is 1.
void BM_ThousandMovesStateWrites(benchmark::State& state) {
  App();
  BenchWindow window(Args());
  window.show();
  QCoreApplication::processEvents();
  int64_t writes = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    window.saves = 0;
    for (int i = 0; i < 1000; i++) {
      window.move(100 + (i % 50), 100);
      gNowMicros += 500;
    }
    gNowMicros += 3'000'000;
    // The upload timer runs on the event loop; wait for it, at most 10 s.
    QElapsedTimer waited;
    waited.start();
    while (window.IsStateUploadPending() && waited.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    writes += window.saves;
    rounds++;
  }
  state.counters["writes_per_1000_moves"] = rounds > 0 ? double(writes) / double(rounds) : 0.0;
}
BENCHMARK(BM_ThousandMovesStateWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
