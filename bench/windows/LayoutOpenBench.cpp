// LayoutOpenBench.cpp — opening a 20-window layout beside creating 20 bare QMainWindows (and 20 with
// the same menus and status bar), and the state writes and uploads that 1,000 moves of one window cost.
#include "BenchExit.h"
#include "BenchProcessSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/standard/OrvStandardWindow.h"
#include "windows/SettingsWriteCounter.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace msgkit;

constexpr int kWindows = 20;
constexpr uint32_t kType = MakeTypeCode("ovw@");

// The machine's host daemon (the sonavo program in its "hostd" mode) on free ports, as in
// use: the windows connect to it, and none finds it missing and starts one of its own.
class HostDaemon {
 public:
  HostDaemon() {
    const uint16_t service = bench_process::FreeLoopbackPort();
    uint16_t probe = bench_process::FreeLoopbackPort();
    while (probe == service) probe = bench_process::FreeLoopbackPort();
    const std::string ports = std::to_string(service) + ":" + std::to_string(probe) + ":600000";
    setenv("SONAVO_HOSTD", ports.c_str(), 1);
    child_ = std::make_unique<bench_process::QuietChild>(
        std::vector<std::string>{bench_process::BuildFolder() + "/bin/sonavo", "hostd"});
    const int fd = bench_process::ConnectLoopback(probe);
    ok_ = child_->Started() && fd >= 0;
    if (fd >= 0) close(fd);
  }
  [[nodiscard]] bool Ok() const { return ok_; }

 private:
  std::unique_ptr<bench_process::QuietChild> child_;
  bool ok_ = false;
};

// A private home folder, the host daemon and the application, ended and removed when the
// benchmarks have run.
class BenchRig {
 public:
  BenchRig() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    (void)home_.Create("sonavo-layoutbench", "HOME");  // without it the settings go to the user's home
    host_ = std::make_unique<HostDaemon>();
    Queue<String> args;
    (void)args.AppendItem(String("LayoutOpenBench"));
    app_.reset(CreateOrvApplication(args));
  }
  ~BenchRig() {
    // The application stops the windows' I/O threads, which must not outlive main: the
    // pools they return messages to are static.
    app_.reset();
    host_.reset();  // before the home folder goes
  }
  [[nodiscard]] bool Ok() const { return host_->Ok() && app_ != nullptr; }

 private:
  msgkit_test::ScopedTemporaryFolder home_;
  std::unique_ptr<HostDaemon> host_;
  std::unique_ptr<OrvApplication> app_;
};

std::unique_ptr<BenchRig>& Rig() {
  static std::unique_ptr<BenchRig> rig;
  return rig;
}

// False when the host daemon could not be started (the benchmark then reports an error).
bool App() {
  if (Rig() == nullptr) {
    Rig() = std::make_unique<BenchRig>();
    bench_exit::RunAtBenchEnd([] { Rig().reset(); });
  }
  return Rig()->Ok();
}

// Runs the event loop until `done` holds, at most 10 s.
template <class Done>
bool WaitFor(Done done) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

uint64_t gNowMicros = 1;
uint64_t BenchClock() { return gNowMicros; }

class BenchWindow : public OrvStandardWindow {
 public:
  explicit BenchWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {
    SetClock(&BenchClock);
  }
  [[nodiscard]] uint32_t GetWindowType() const override { return kType; }
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override {
    if (connectionId == 2 && message && message->what == MakeTypeCode("!Pc4")) uploads++;
    return OrvStandardWindow::SendMessageToConnection(message, connectionId);
  }
  int64_t uploads = 0;
  int64_t moves = 0;

 protected:
  void moveEvent(QMoveEvent* e) override {
    moves++;
    OrvStandardWindow::moveEvent(e);
  }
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
  if (!App()) {
    state.SkipWithError("no host daemon");
    return;
  }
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
  (void)App();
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

// A menu with the texts, shortcuts and check marks of `model`'s actions, submenus included.
void CopyMenu(const QMenu& model, QMenu* copy) {
  for (const QAction* action : model.actions()) {
    if (action->isSeparator()) {
      copy->addSeparator();
    } else if (action->menu() != nullptr) {
      CopyMenu(*action->menu(), copy->addMenu(action->text()));
    } else {
      QAction* made = copy->addAction(action->text());
      made->setShortcut(action->shortcut());
      made->setCheckable(action->isCheckable());
    }
  }
}

// The fairer baseline: QMainWindows that carry what every standard window must show, the
// same menus (actions, shortcuts, check marks) and a status bar with four permanent widgets,
// and nothing else (no connections, gateways or state).
void BM_CreateTwentyMainWindowsWithTheSameMenus(benchmark::State& state) {
  (void)App();
  BenchWindow model(Args());
  // A standard window's menus take their entries when first shown or handed out: the
  // copies are of the full menus.
  for (QMenu* menu : {model.GetNetworkMenu(), model.GetProjectsMenu(), model.GetEditMenu(), model.GetMixerMenu(),
                      model.GetLayoutMenu(), model.GetWindowsMenu()}) {
    if (menu->actions().isEmpty()) state.SkipWithError("a model menu is empty");
  }
  std::vector<QMainWindow*> windows;
  for (auto _ : state) {
    for (int i = 0; i < kWindows; i++) {
      auto* w = new QMainWindow;
      for (const QAction* entry : model.menuBar()->actions()) {
        if (entry->menu() != nullptr) CopyMenu(*entry->menu(), w->menuBar()->addMenu(entry->text()));
      }
      for (int k = 0; k < 4; k++) w->statusBar()->addPermanentWidget(new QLabel(w));
      w->setCentralWidget(new QWidget(w));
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
BENCHMARK(BM_CreateTwentyMainWindowsWithTheSameMenus)->Unit(benchmark::kMillisecond);

// Reports the settings writes and host uploads that 1,000 moves within a second cause once
// the window is still; the goal is 1 each. "moves_seen" shows that the moves reached the window.
void BM_ThousandMovesStateWrites(benchmark::State& state) {
  if (!App()) {
    state.SkipWithError("no host daemon");
    return;
  }
  BenchWindow window(Args());
  window.InitializeWindow();
  window.show();
  // Connected, and the upload that connecting and showing cause is done.
  if (!WaitFor([&] {
        gNowMicros += 100'000;
        return window.IsHostConnected() && !window.IsStateUploadPending();
      })) {
    state.SkipWithError("window did not reach the host daemon");
    return;
  }
  // Settings writes are counted as the store's files see them.
  msgkit_test::SettingsWriteCounter writes("wintype_" + std::to_string(kType));
  int64_t uploads = 0;
  int64_t moves = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    window.uploads = 0;
    window.moves = 0;
    for (int i = 0; i < 1000; i++) {
      // Each round ends somewhere new, so that its state differs from the stored one.
      window.move(100 + (i % 50) + int(rounds % 100), 100 + (i / 50) % 2);
      gNowMicros += 500;
    }
    gNowMicros += 3'000'000;
    // The upload timer runs on the event loop.
    (void)WaitFor([&] { return !window.IsStateUploadPending(); });
    uploads += window.uploads;
    moves += window.moves;
    rounds++;
  }
  const double n = rounds > 0 ? double(rounds) : 1.0;
  state.counters["settings_writes_per_1000_moves"] = double(writes.Count()) / n;
  state.counters["host_uploads_per_1000_moves"] = double(uploads) / n;
  state.counters["moves_seen"] = double(moves) / n;
}
BENCHMARK(BM_ThousandMovesStateWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
