// CueLibraryTableBench.cpp — a 5,000-cue library: one node burst and a full repaint, beside QTableView + QStandardItemModel with the same texts.
#include "db/OrvCue.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/cues/CueLibraryTableWidget.h"

#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <QTableView>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

constexpr int kCues = 5'000;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// paths[i] and messages[i] describe the same cue, and both benchmarks read them by one index, so
// the two vectors must grow in step.
struct CueUpdates {
  std::vector<String> paths;
  std::vector<MessageRef> messages;
  CueUpdates() {
    for (int i = 0; i < kCues; ++i) {
      OrvCue cue;
      // 7919 shares no factor with 5,000, so the names use each number from 0 to 4999 once, but
      // out of step with the ids: i = 1 gives "Cue 2919" and i = 2 gives "Cue 838".
      cue.SetName(String(("Cue " + std::to_string((i * 7919) % kCues)).c_str()));
      cue.SetFlags(uint32_t(i & 1));
      cue.SetChannelAssignments(String((",0:1," + std::to_string(i % 8) + ":1").c_str()));
      MessageRef message = GetMessageFromPool();
      (void)cue.SaveToMessage(*message);
      // Ids in the paths start at 1, so index 0 is "default/cues/1"; the peer's first column adds
      // the same 1.
      paths.emplace_back(("default/cues/" + std::to_string(i + 1)).c_str());
      messages.push_back(message);
    }
  }
};

const CueUpdates& GetCueUpdates() {
  // Built on the first call and then shared; callers fetch it before their timing loop so that
  // building the messages is not measured.
  static const CueUpdates updates;
  return updates;
}

void BM_CueLibraryTable_BurstAndRepaint(benchmark::State& state) {
  App();
  const CueUpdates& updates = GetCueUpdates();
  for (auto _ : state) {
    // A fresh table each iteration keeps rows from carrying over; its construction and destruction
    // count towards the time.
    CueLibraryTableWidget table(nullptr, nullptr, nullptr);
    table.resize(kWidth, kHeight);
    table.NodeUpdatesBegin();
    for (int i = 0; i < kCues; ++i) table.NodeDataUpdated(updates.paths[size_t(i)], updates.messages[size_t(i)]);
    table.NodeUpdatesDone();
    // grab() renders the widget into a pixmap without a visible window, which is what brings
    // painting into the measurement.
    benchmark::DoNotOptimize(table.grab());
    state.counters["rows"] = table.GetNumRows();
  }
  state.SetItemsProcessed(state.iterations() * kCues);
}
BENCHMARK(BM_CueLibraryTable_BurstAndRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer: the cells' texts put into a standard item model shown by a QTableView.
void BM_QTableViewStandardModel_BurstAndRepaint(benchmark::State& state) {
  App();
  const CueUpdates& updates = GetCueUpdates();
  for (auto _ : state) {
    // The model is declared before the view so that it is destroyed after it; setModel() does not
    // take ownership.
    QStandardItemModel model(0, CueLibraryTableWidget::kNumColumns);
    QTableView view;
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    for (int i = 0; i < kCues; ++i) {
      OrvCue cue;
      (void)cue.SetFromMessage(*updates.messages[size_t(i)]);
      QList<QStandardItem*> row;
      row << new QStandardItem(QString::number(i + 1)) << new QStandardItem(QString::fromUtf8(cue.GetName().Cstr()))
          << new QStandardItem(cue.IsOverlap() ? QStringLiteral("Yes") : QStringLiteral("No"))
          << new QStandardItem(QString::number(cue.GetUseCount())) << new QStandardItem(QString())
          << new QStandardItem(QString()) << new QStandardItem(QString())
          << new QStandardItem(QStringLiteral("Enabled")) << new QStandardItem(QStringLiteral("Unlocked"))
          << new QStandardItem(QString::fromUtf8(cue.GetChannelAssignments().Cstr()));
      // The model takes ownership of the row's items and frees them when it is destroyed. The view
      // is already attached, so it is notified of each appended row.
      model.appendRow(row);
    }
    benchmark::DoNotOptimize(view.grab());
    state.counters["rows"] = model.rowCount();
  }
  state.SetItemsProcessed(state.iterations() * kCues);
}
BENCHMARK(BM_QTableViewStandardModel_BurstAndRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
