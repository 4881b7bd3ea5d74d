// VirtualDiskModelBench.cpp — building and sorting the browser model of a 100,000-file drive, beside a QStandardItemModel filled with the same tree and sorted.
#include "tapxd/VirtualDiskModel.h"
#include "widgets/WidgetBenchSupport.h"

#include <QFile>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace msgkit {
namespace {

// 100 show folders of 10 scene folders of 100 takes: 100,000 files, names out of order.
MessageRef MakeDrive() {
  MessageRef drive = GetMessageFromPool();
  for (int show = 0; show < 100; ++show) {
    MessageRef showFolder = GetMessageFromPool();
    for (int scene = 0; scene < 10; ++scene) {
      MessageRef sceneFolder = GetMessageFromPool();
      for (int take = 0; take < 100; ++take) {
        MessageRef file = GetMessageFromPool();
        // The ".s" field is what marks an entry as a file: FillItems treats an entry without it as
        // a folder.
        if (!file || file->AppendInt64(".s", int64_t(take) * 48000 + scene) != 0 ||
            file->AppendInt8(".c", int8_t(1 + take % 8)) != 0) {
          return MessageRef();
        }
        char name[32];
        // 37 shares no factor with 100, so the takes get each number from 0 to 99 once, in the
        // order 0, 37, 74, 11. The leading letters mix upper and lower case.
        snprintf(name, sizeof(name), "%c take %03d.wav", "BaCd"[take % 4], (take * 37) % 100);
        if (sceneFolder->AppendMessage(name, file) != 0) return MessageRef();
      }
      char name[32];
      // Again a permutation: 0, 7, 4, 1 and so on, with no scene number repeated.
      snprintf(name, sizeof(name), "Scene %02d", (scene * 7) % 10);
      if (showFolder->AppendMessage(name, sceneFolder) != 0) return MessageRef();
    }
    char name[32];
    snprintf(name, sizeof(name), "show %03d", (show * 53) % 100);
    if (drive->AppendMessage(name, showFolder) != 0) return MessageRef();
  }
  return drive;
}

const Message& Drive() {
  // Built on the first call and then shared. Both benchmarks call this before their timed loop, so
  // building the drive is not measured.
  static const MessageRef drive = MakeDrive();
  return *drive;
}

// Asks every folder for its rows, so the proxy maps (and sorts) the whole tree.
int64_t TouchAll(const QAbstractItemModel& model, const QModelIndex& parent) {
  // Counts folders as well as files, at every depth below parent.
  int64_t rows = model.rowCount(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex child = model.index(row, 0, parent);
    if (model.hasChildren(child)) rows += TouchAll(model, child);
  }
  return rows;
}

void BM_QuilDiskModelBuildAndSort(benchmark::State& state) {
  (void)widgetbench::App();
  const Message& drive = Drive();
  int64_t rows = 0;
  for (auto _ : state) {
    QuilDiskModel model(2, drive);
    // Declared after the model, so it is destroyed first and never outlives its source.
    QuilDiskSortProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    rows = TouchAll(proxy, QModelIndex());
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
// CPU time covers all threads of the process, and wall time decides the number of iterations, so
// work moved to other threads still shows.
BENCHMARK(BM_QuilDiskModelBuildAndSort)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void FillItems(const Message& folder, QStandardItem* parent) {
  // Visits Message fields only, so ".s" and ".c" never become rows and the recursion ends at
  // files.
  MessageFieldIterator it(folder, kMessageTypeCode, kHashtableIteratorNoRegister);
  String name;
  while (it.NextNameString(name) == 0) {
    MessageRef entry;
    // One field name can hold several Messages; each gets its own row, until the first index that
    // fails.
    for (uint32_t i = 0; folder.ReadMessage(name, i, entry) == 0; ++i) {
      QList<QStandardItem*> row;
      row << new QStandardItem(QFile::decodeName(QByteArray(name.Cstr(), int(name.Length()))));
      int64_t length = -1;
      int8_t channels = 1;
      const bool file = entry->ReadInt64(".s", length) == 0;
      if (entry->ReadInt8(".c", channels) != 0) channels = 1;
      row << new QStandardItem(file ? GetVirtualDiskLengthText(length) : QString());
      row << new QStandardItem(file ? QString::number(channels) : QString());
      // The parent takes ownership of the three items, so row.front() stays valid for the
      // recursion below.
      parent->appendRow(row);
      FillItems(*entry, row.front());
    }
  }
}

void BM_StandardItemModelFillAndSort(benchmark::State& state) {
  (void)widgetbench::App();
  const Message& drive = Drive();
  int64_t rows = 0;
  for (auto _ : state) {
    QStandardItemModel model;
    model.setColumnCount(3);
    FillItems(drive, model.invisibleRootItem());
    // Sorts all levels at once, so the walk after it only reads.
    model.sort(0, Qt::AscendingOrder);
    rows = TouchAll(model, QModelIndex());
    benchmark::DoNotOptimize(rows);
  }
  // One row per entry: 100 + 1000 + 100000 = 101100.
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StandardItemModelFillAndSort)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
