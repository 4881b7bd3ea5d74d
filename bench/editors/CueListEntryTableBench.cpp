// CueListEntryTableBench.cpp — a 2,000-entry cue list with its cues: one node burst and a full repaint, beside QTableView + QStandardItemModel with the same texts.
#include "automation/AutomationTestSupport.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "util/TimeCodeConversions.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/cues/CueListEntryTableWidget.h"

#include <benchmark/benchmark.h>

#include <QStandardItemModel>
#include <QTableView>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

constexpr int kEntries = 2'000;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

/// Entry i plays cue i; every third entry is time-code triggered, every fifth follows
/// the next one.
struct ListUpdates {
  // All five vectors run in parallel: index i gives a cue, the entry that plays it, and their
  // paths and name.
  std::vector<String> cuePaths, entryPaths, entryNames;
  std::vector<MessageRef> cues, entries;
  ListUpdates() {
    for (int i = 0; i < kEntries; ++i) {
      OrvCue cue;
      // 7919 shares no factor with 2,000 either, so every name is distinct and the order is
      // scattered: i = 1 gives "Cue 1919", i = 2 gives "Cue 1838".
      cue.SetName(String(("Cue " + std::to_string((i * 7919) % kEntries)).c_str()));
      cue.SetFlags(uint32_t(i & 1));
      cue.SetComment("comment");
      MessageRef cueMessage = GetMessageFromPool();
      (void)cue.SaveToMessage(*cueMessage);
      cuePaths.emplace_back(("default/cues/" + std::to_string(i)).c_str());
      cues.push_back(cueMessage);
      OrvCueEntry entry;
      entry.SetCueID(i);
      // Mode 3 is the value the peer below shows as "Time Code"; 0 falls under "Manual" there.
      entry.SetTriggerMode(i % 3 == 0 ? 3 : 0);
      // Every entry gets a stamp, 31 frames after the one before, whether or not it is time-code
      // triggered: entry 3 has 93 and entry 4 has 124.
      entry.SetTimeStampFrames(uint32_t(i * 31));
      entry.SetAutoFollowID(i % 5 == 0 ? kAutoFollowNextEntry : kAutoFollowNothing);
      MessageRef entryMessage = GetMessageFromPool();
      (void)entry.SaveToMessage(*entryMessage);
      // The entry name must equal the last part of the entry path: the index insertion passes the
      // name and the data update passes the full path, and both have to mean the same node.
      entryNames.emplace_back(("I" + std::to_string(i)).c_str());
      entryPaths.emplace_back(("default/cuelists/1/I" + std::to_string(i)).c_str());
      entries.push_back(entryMessage);
    }
  }
};

const ListUpdates& GetListUpdates() {
  static const ListUpdates updates;
  return updates;
}

void BM_CueListEntryTable_BurstAndRepaint(benchmark::State& state) {
  App();
  const ListUpdates& updates = GetListUpdates();
  // This parent path, the prefix of entryPaths and the id given to SetCueListID() all name list 1,
  // so they have to change together.
  const String listPath("default/cuelists/1");
  for (auto _ : state) {
    // Declared before the table, which holds a pointer to it, so the gateway is destroyed last.
    autotest::RecordingAutomationGateway gateway;
    CueListEntryTableWidget table(&gateway, nullptr, nullptr, false, nullptr);
    table.resize(kWidth, kHeight);
    table.InitializeTable();
    table.SetCueListID(1);
    table.NodeUpdatesBegin();
    // All cues are delivered first, so the cue an entry refers to has already been sent when that
    // entry arrives.
    for (int i = 0; i < kEntries; ++i) table.NodeDataUpdated(updates.cuePaths[size_t(i)], updates.cues[size_t(i)]);
    for (int i = 0; i < kEntries; ++i) {
      // Each entry is announced at its position in the list before its data follows, and i keeps
      // the positions gapless from 0 to 1999.
      table.IndexEntryInserted(listPath, i, updates.entryNames[size_t(i)]);
      table.NodeDataUpdated(updates.entryPaths[size_t(i)], updates.entries[size_t(i)]);
    }
    table.NodeUpdatesDone();
    benchmark::DoNotOptimize(table.grab());
    state.counters["rows"] = table.GetNumRows();
  }
  // Items are list entries, not messages: one iteration counts 2,000 items although it delivers
  // 4,000 data updates, one cue and one entry for each.
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_CueListEntryTable_BurstAndRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer: the cells' texts put into a standard item model shown by a QTableView.
void BM_QTableViewStandardModel_CueListBurstAndRepaint(benchmark::State& state) {
  App();
  const ListUpdates& updates = GetListUpdates();
  for (auto _ : state) {
    QStandardItemModel model(0, CueListEntryTableWidget::kNumColumns);
    QTableView view;
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    for (int i = 0; i < kEntries; ++i) {
      // Entry i plays cue i, so the same index finds both messages and no lookup by cue id is
      // needed.
      OrvCue cue;
      (void)cue.SetFromMessage(*updates.cues[size_t(i)]);
      OrvCueEntry entry;
      (void)entry.SetFromMessage(*updates.entries[size_t(i)]);
      const bool timed = entry.GetTriggerMode() == 3;
      QList<QStandardItem*> row;
      // Cell order is column order, fifteen cells in all. The time cell is filled only for timed
      // rows, so entry 4 shows "Manual" and an empty time despite its stamp. The delay turns
      // milliseconds into seconds with two decimals: 1500 would read "1.50s".
      row << new QStandardItem(QString::number(i)) << new QStandardItem(timed ? QStringLiteral("Time Code") : QStringLiteral("Manual"))
          << new QStandardItem(timed ? QString::fromUtf8(FrameCountToTimecodeString(int32_t(entry.GetTimeStampFrames())).Cstr()) : QString())
          << new QStandardItem(QString::number(entry.GetCueID())) << new QStandardItem(QString::fromUtf8(cue.GetName().Cstr()))
          << new QStandardItem(cue.IsOverlap() ? QStringLiteral("Yes") : QStringLiteral("No"))
          << new QStandardItem(entry.GetAutoFollowID() == kAutoFollowNextEntry ? QStringLiteral("Next") : QString())
          << new QStandardItem(QString::asprintf("%.02fs", entry.GetAutoFollowDelayMillis() / 1000.0))
          << new QStandardItem(QString::number(cue.GetUseCount())) << new QStandardItem(QString::fromUtf8(cue.GetComment().Cstr()))
          << new QStandardItem(QString()) << new QStandardItem(QString()) << new QStandardItem(QStringLiteral("Enabled"))
          << new QStandardItem(QStringLiteral("Unlocked")) << new QStandardItem(QString());
      model.appendRow(row);
    }
    // Columns count from 0; 10, 11 and 14 are three that get empty texts above. Moving a cell in
    // the row means adjusting these numbers too.
    view.hideColumn(10);
    view.hideColumn(11);
    view.hideColumn(14);
    benchmark::DoNotOptimize(view.grab());
    state.counters["rows"] = model.rowCount();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_QTableViewStandardModel_CueListBurstAndRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
