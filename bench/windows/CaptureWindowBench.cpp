// CaptureWindowBench.cpp — a project of 2,000 cues and 200 subcue types reaching an open capture window in one burst, up to its handled "tables_dldone", beside the control-point set table taking 2,000 rows.
#include "BenchProcessSupport.h"
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "db/OrvCue.h"
#include "db/OrvParameterSet.h"
#include "db/OrvSubcueTypeData.h"
#include "db/OrvSubcueTypeHeader.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/CaptureWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace msgkit;
using bench_process::NowNanos;

constexpr int kCues = 2'000;
constexpr int kTypes = 200;
constexpr int kCategories = 12;

struct Update {
  String path;
  MessageRef message;
};

MessageRef Saved(const OrvDBObject& object) {
  MessageRef message = GetMessageFromPool();
  (void)object.SaveToMessage(*message);
  return message;
}

// The node updates of the project, in the order the cue server sends its folders; names are
// scrambled so that sorting by name moves nearly every cue.
struct Project {
  std::vector<Update> cues;
  std::vector<Update> types;  // each header, then its "stdata"
  std::vector<Update> sets;   // the peer's 2,000 control-point sets
  Project() {
    for (int i = 0; i < kCues; ++i) {
      OrvCue cue;
      cue.SetName(String(("Cue " + std::to_string((i * 7919) % kCues)).c_str()));
      cue.SetCreationTime(uint64_t(i) * 1'000'000);
      cues.push_back({String(("default/cues/" + std::to_string(i)).c_str()), Saved(cue)});
      OrvParameterSet set;
      set.SetName(cue.GetName());
      set.SetCreationTime(cue.GetCreationTime());
      sets.push_back({String(("default/psets/" + std::to_string(i)).c_str()), Saved(set)});
    }
    for (int i = 0; i < kTypes; ++i) {
      OrvSubcueTypeHeader header;
      header.SetName(String(("Type " + std::to_string((i * 61) % kTypes)).c_str()));
      header.SetCategory(String(("category " + std::to_string(i % kCategories)).c_str()));
      header.SetDisplayOrder(float((i * 37) % kTypes));
      const std::string path = "default/stypes/" + std::to_string(i);
      types.push_back({String(path.c_str()), Saved(header)});
      OrvSubcueTypeData data;
      (void)data.GetControlPointSetIDs().AppendItem(i);
      types.push_back({String((path + "/stdata").c_str()), Saved(data)});
    }
  }
};

const Project& GetProject() {
  static const Project project;
  return project;
}

OrvApplication* App() {
  static OrvApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Queue<String> args;
    (void)args.AppendItem(String("CaptureWindowBench"));
    return CreateOrvApplication(args);
  }();
  return app;
}

// Runs what the burst left queued (status update, layout, the repaint) to the end.
void DrainEvents() {
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The GUI thread's own CPU per burst beside the wall time (the I/O threads take no part).
void ReportCpu(benchmark::State& state, int64_t cpuNanos) {
  state.counters["gui_cpu_ms"] = benchmark::Counter(double(cpuNanos) / 1e6, benchmark::Counter::kAvgIterations);
}

// The window is open and shown; the burst is what its subscriptions deliver after connecting,
// with painting off from the first update to the last, and the time runs until the
// "tables_dldone" reply has been handled and the window has repainted.
void BM_CaptureWindow_ProjectBurstUntilTablesDone(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const Zeb9AddressProtocolTranslator translator;
  SetAddressProtocolTranslator(&translator);
  const Project& project = GetProject();
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    CaptureWindow window(Queue<String>(), kAllWindowTypesAllowed);
    window.InitializeWindow();
    window.show();
    DrainEvents();
    SubcueTypeHeadersTableWidget* typesTable = window.GetSubcueTypesTable();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    window.NodeUpdatesBegin();
    typesTable->NodeUpdatesBegin();
    for (const Update& update : project.cues) window.NodeDataUpdated(update.path, update.message);
    for (const Update& update : project.types) {
      window.NodeDataUpdated(update.path, update.message);
      typesTable->NodeDataUpdated(update.path, update.message);
    }
    typesTable->NodeUpdatesDone();
    window.NodeUpdatesDone();
    window.PingReplyReceived(String("tables_dldone"));
    DrainEvents();
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    if (!window.AreTablesDownloaded() || window.GetSortedCueIds().size() != size_t(kCues)) {
      state.SkipWithError("the window did not take the project");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
  SetAddressProtocolTranslator(nullptr);
}
BENCHMARK(BM_CaptureWindow_ProjectBurstUntilTablesDone)->Unit(benchmark::kMillisecond)->UseManualTime();

// The peer: the shared project table, shown, taking 2,000 rows in one batch with painting off,
// up to its repaint.
void BM_ParameterSetsTable_2000RowBurst(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  const Project& project = GetProject();
  int64_t cpuNanos = 0;
  for (auto _ : state) {
    ParameterSetsTableWidget table(nullptr, nullptr, false, nullptr);
    table.InitializeTable();
    table.resize(720, 800);
    table.show();
    DrainEvents();
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    const int64_t start = NowNanos();
    table.setUpdatesEnabled(false);
    table.NodeUpdatesBegin();
    for (const Update& update : project.sets) table.NodeDataUpdated(update.path, update.message);
    table.NodeUpdatesDone();
    table.setUpdatesEnabled(true);
    DrainEvents();
    state.SetIterationTime(double(NowNanos() - start) / 1e9);
    cpuNanos += NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    if (table.GetNumRows() != kCues) {
      state.SkipWithError("the table did not take the rows");
      break;
    }
  }
  ReportCpu(state, cpuNanos);
}
BENCHMARK(BM_ParameterSetsTable_2000RowBurst)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
