// ZebConfigOpenBench.cpp — opening a configuration file of 32 full frames in the configuration
// window: the time until the window is usable (read, restored, its deferred refreshes run) and
// the longest the event loop is held at one stretch meanwhile.
#include "GuiBenchSupport.h"
#include "msgkit/message/Message.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebConfigFile.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebSlot.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QListWidget>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

constexpr int32_t kOpenFrames = 32;
// Card types by frame slot (A, B, C, Slot 0, hardware 1-4, Slot X), two layouts in turn, so
// that between them every card kind sits on a frame.
constexpr int32_t kOpenLayouts[2][9] = {{12, 11, 8, 14, 17, 19, 15, 9, 23}, {30, 10, 35, 14, 31, 18, 28, 15, 23}};

int64_t OpenBenchNowNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

OrvApplication* OpenBenchApp() { return bench_gui::OffscreenApplication("ZebConfigOpenBench"); }

std::unique_ptr<ZebConfigWindow> OpenBenchWindow() {
  auto window = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
  window->SetHostDaemonPort(1);  // nobody there: the window runs alone
  window->InitializeWindow();
  window->show();
  QCoreApplication::processEvents();
  return window;
}

// The file, written once from a window holding the 32 frames.
struct OpenBenchFile {
  OpenBenchFile() {
    ok = home.Create("zebcfg-open", "HOME") == 0;
    if (!ok) return;
    path = QString::fromStdString(home.Path() + "/frames.quilMixerConfig");
    auto source = OpenBenchWindow();
    for (int32_t f = 0; f < kOpenFrames; ++f) {
      source->GetFrameList()->item(f)->setCheckState(Qt::Checked);
      ZebConfigDisplay* page = source->GetFrameListItem(f)->GetPage();
      if (page == nullptr) {
        ok = false;
        return;
      }
      for (int32_t slot = 0; slot < 9; ++slot) page->GetSlots()[slot]->SelectCardType(kOpenLayouts[f % 2][slot]);
    }
    QCoreApplication::processEvents();
    Message config;
    QString error;
    ok = source->SaveConfig(config, nullptr) == 0 && SaveConfigFile(path, config, error) == 0;
  }
  msgkit_test::ScopedTemporaryFolder home;
  QString path;
  bool ok = false;
};

// Manual time: from reading the file until the restore's deferred work has run (the
// contents-changed flag, set by the restore, is cleared by the last event it queued).
void BM_ZebConfigWindow_Open32FrameFile(benchmark::State& state) {
  if (OpenBenchApp() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  static OpenBenchFile file;
  if (!file.ok) {
    state.SkipWithError("the configuration file could not be made");
    return;
  }
  double usableMs = 0;
  double longestStallMs = 0;
  double restoreMs = 0;
  for (auto _ : state) {
    auto window = OpenBenchWindow();
    const int64_t start = OpenBenchNowNanos();
    Message config;
    QString error;
    if (LoadConfigFile(file.path, config, error) != 0) {
      state.SkipWithError("the configuration file could not be read");
      return;
    }
    window->RestoreConfig(config, true);
    const int64_t restored = OpenBenchNowNanos();
    int64_t longest = restored - start;  // an open runs inside one event: the loop waits for it
    while (window->IsContentsChanged()) {
      const int64_t before = OpenBenchNowNanos();
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      longest = std::max(longest, OpenBenchNowNanos() - before);
    }
    const int64_t usable = OpenBenchNowNanos();
    state.SetIterationTime(double(usable - start) / 1e9);
    usableMs += double(usable - start) / 1e6;
    restoreMs += double(restored - start) / 1e6;
    longestStallMs = std::max(longestStallMs, double(longest) / 1e6);
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const double n = double(state.iterations());
  state.counters["usable_ms"] = usableMs / n;
  state.counters["read_restore_ms"] = restoreMs / n;
  state.counters["longest_stall_ms"] = longestStallMs;
  state.counters["frames"] = kOpenFrames;
}
BENCHMARK(BM_ZebConfigWindow_Open32FrameFile)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
