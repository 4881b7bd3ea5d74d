// LogEntryTableWidgetBench.cpp — 10,000 log entries arriving at 1,000 a second (20 per 20 ms update pass) at a shown log table while the server trims its log from 1,050 to 1,000, beside a QTableView on a QStandardItemModel appending and removing the same rows.
#include "automation/AutomationTestSupport.h"
#include "cued/CueProjectSession.h"
#include "db/OrvLogEntry.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/admin/LogEntryTableWidget.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

constexpr int kLogEntries = 10'000;
// 1,000 entries a second reach the client in the server's update passes, one each 20 ms.
constexpr int kEntriesPerPass = 20;

struct LogUpdates {
  std::vector<String> names;
  std::vector<String> paths;
  std::vector<MessageRef> messages;
  std::vector<OrvLogEntry> entries;
  LogUpdates() {
    for (int i = 0; i < kLogEntries; ++i) {
      OrvLogEntry entry(uint8_t(1 + i % 6), String(("cue " + std::to_string(i) + " went at its time").c_str()),
                        i % 3 == 0 ? -3 : int32_t(0x0A000000u + uint32_t(i % 7)));
      entry.SetCreationTime(1715089509000000ull + uint64_t(i) * 1000);
      MessageRef message = GetMessageFromPool(kOrvLogEntryTypeCode);
      (void)entry.SaveToMessage(*message);
      names.emplace_back(("I" + std::to_string(i)).c_str());
      paths.emplace_back(("log/I" + std::to_string(i)).c_str());
      messages.push_back(message);
      entries.push_back(entry);
    }
  }
};

const LogUpdates& GetLogUpdates() {
  static const LogUpdates updates;
  return updates;
}

/// Drives one pass after another as the cue server sends them: new entries appended to
/// the index, and, once the log holds kCueLogTrimAt, the oldest removed (node, then index
/// place) down to kCueLogKeep. `onPass` runs for each pass's new range and trimmed count.
template <typename Pass>
void RunServerPasses(Pass&& onPass) {
  int32_t held = 0;
  for (int first = 0; first < kLogEntries; first += kEntriesPerPass) {
    const int end = std::min(first + kEntriesPerPass, kLogEntries);
    held += end - first;
    int32_t trimmed = 0;
    if (held >= int32_t(kCueLogTrimAt)) {
      trimmed = held - int32_t(kCueLogKeep);
      held = int32_t(kCueLogKeep);
    }
    onPass(first, end, trimmed);
    // Each pass comes in its own turn of the event loop, which lays out and paints the view.
    QCoreApplication::processEvents();
  }
}

void BM_LogEntryTableWidget_ThousandPerSecondTrimmedAtThousand(benchmark::State& state) {
  App();
  const LogUpdates& updates = GetLogUpdates();
  uint64_t announced = 0;
  bool lastShown = true;
  for (auto _ : state) {
    autotest::RecordingAutomationGateway gateway;
    LogEntryTableWidget table(&gateway, nullptr, false, nullptr);
    table.resize(700, 300);
    table.InitializeTable();
    table.show();
    gateway.SetConnected(true);
    QObject::connect(&table, &LogEntryTableWidget::LogEntryReceived, &table,
                     [&announced](const OrvLogEntry&) { ++announced; });
    int oldest = 0;
    RunServerPasses([&](int first, int end, int32_t trimmed) {
      table.NodeUpdatesBegin();
      for (int32_t i = 0; i < trimmed; ++i, ++oldest) {
        table.NodeDataUpdated(updates.paths[size_t(oldest)], MessageRef());
        table.IndexEntryRemoved("log", 0, updates.names[size_t(oldest)]);
      }
      for (int i = first; i < end; ++i) {
        table.IndexEntryInserted("log", int32_t(table.GetIndexOrder().size()), updates.names[size_t(i)].Cstr());
        table.NodeDataUpdated(updates.paths[size_t(i)], updates.messages[size_t(i)]);
      }
      table.NodeUpdatesDone();
    });
    lastShown = lastShown && table.IsRowVisible(table.GetNumRows() - 1);
  }
  state.counters["announced_per_run"] = double(announced) / double(state.iterations());
  state.counters["last_row_shown"] = lastShown ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * kLogEntries);
}
BENCHMARK(BM_LogEntryTableWidget_ThousandPerSecondTrimmedAtThousand)->Unit(benchmark::kMillisecond);

// The peer: the same six texts and row colour per entry in a QStandardItemModel, the
// oldest rows removed as the server trims, the view kept on the newest row. Its Index
// texts are not renumbered after a trim (the log table computes them as it paints).
void BM_QStandardItemModel_SameRowsAppendedAndRemoved(benchmark::State& state) {
  App();
  const LogUpdates& updates = GetLogUpdates();
  for (auto _ : state) {
    QStandardItemModel model(0, 6);
    model.setHorizontalHeaderLabels({"Index", "Time", "Source", "Level", "Description", "Comment"});
    QTableView view;
    view.setModel(&model);
    view.resize(700, 300);
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view.show();
    int oldest = 0;
    RunServerPasses([&](int first, int end, int32_t trimmed) {
      if (trimmed > 0) model.removeRows(0, trimmed);
      oldest += trimmed;
      for (int i = first; i < end; ++i) {
        const OrvLogEntry& entry = updates.entries[size_t(i)];
        const QColor colour = GetLogSeverityColor(entry.GetSeverity(), false);
        QList<QStandardItem*> row;
        row << new QStandardItem(QString::number(model.rowCount() + 1))  // owned by the model
            << new QStandardItem(QString::fromUtf8(FormatTimeString(entry.GetCreationTime(), kTimeTypeLocal).Cstr()))
            << new QStandardItem(QString::fromUtf8(GetLogEntrySourceName(entry.GetSource()).Cstr()))
            << new QStandardItem(GetSeverityName(entry.GetSeverity()))
            << new QStandardItem(QString::fromUtf8(entry.GetName().Cstr()))
            << new QStandardItem(QString());
        for (QStandardItem* item : row) item->setBackground(colour);
        model.appendRow(row);
      }
      view.scrollToBottom();
    });
    benchmark::DoNotOptimize(oldest);
  }
  state.SetItemsProcessed(state.iterations() * kLogEntries);
}
BENCHMARK(BM_QStandardItemModel_SameRowsAppendedAndRemoved)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
