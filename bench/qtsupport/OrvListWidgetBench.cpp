// OrvListWidgetBench.cpp — the list widget with 10,000 rows (insert, sort, select all) beside QTreeWidget.
#include "qtsupport/OrvListWidget.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>

namespace {

// Times three operations on two widgets holding identical rows: filling, re-sorting and selecting
// everything. Each benchmark first calls App(), since Qt widgets need a live QApplication. The
// fill rows build a new widget per iteration, while the sort and selection rows fill one widget
// before the timed loop and reuse it.
constexpr int kRows = 10000;
constexpr int kColumns = 3;
const QString kLabels[kColumns] = {"Name", "Address", "Value"};

// Created on the first call and shared by later ones. QApplication keeps references to argc and
// argv, hence their static storage. The final 0 to setenv leaves a platform already chosen in the
// environment in force.
QApplication* App() {
  static int argc = 1;
  static char name[] = "OrvListWidgetBench";
  static char* argv[] = {name, nullptr};
  static QApplication* const app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return app;
}

// Row texts in a scrambled order, so that sorting has work to do.
QString CellText(int row, int column) {
  // The product wraps at 32 bits: rows 0, 1 and 2 give 00000, 35761 and 04226. Padding to five
  // digits makes text order match numeric order.
  const uint32_t key = (static_cast<uint32_t>(row) * 2654435761u) % 100000u;
  return QString("%1 %2").arg(column).arg(key, 5, 10, QLatin1Char('0'));
}

void FillList(msgkit::OrvListWidget& list) {
  list.BeginBatchUpdate();
  for (int r = 0; r < kRows; r++) {
    auto* item = new msgkit::OrvListItem(&list);
    for (int c = 0; c < kColumns; c++) item->setText(c, CellText(r, c));
  }
  (void)list.EndBatchUpdate(true);  // sorting comes back on: one sort of every row
}

// The peer at its defaults (sorting off while filling), ending sorted like the list.
void FillTree(QTreeWidget& tree) {
  for (int r = 0; r < kRows; r++) {
    auto* item = new QTreeWidgetItem(&tree);
    for (int c = 0; c < kColumns; c++) item->setText(c, CellText(r, c));
  }
  // Enabling sorting sorts at once by the current indicator column, so this cost falls inside the
  // timed fill.
  tree.setSortingEnabled(true);
}

QTreeWidget* NewTree() {
  auto* tree = new QTreeWidget();
  tree->setColumnCount(kColumns);
  tree->setHeaderLabels({kLabels[0], kLabels[1], kLabels[2]});
  // Default single selection would keep selectAll() from selecting every row.
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setUniformRowHeights(true);
  return tree;
}

void BM_OrvListWidget_BatchInsert(benchmark::State& state) {
  App();
  for (auto _ : state) {
    msgkit::OrvListWidget list(false, kColumns, kLabels, nullptr, nullptr, nullptr);
    FillList(list);
    benchmark::DoNotOptimize(list.topLevelItemCount());
    state.PauseTiming();  // destruction is not the operation measured
    // Frees the rows while the clock is stopped.
    list.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OrvListWidget_BatchInsert)->Unit(benchmark::kMillisecond);

void BM_QTreeWidget_BatchInsert(benchmark::State& state) {
  App();
  for (auto _ : state) {
    // Heap allocation lets the whole widget be deleted inside the pause below.
    QTreeWidget* tree = NewTree();
    FillTree(*tree);
    benchmark::DoNotOptimize(tree->topLevelItemCount());
    state.PauseTiming();
    delete tree;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_QTreeWidget_BatchInsert)->Unit(benchmark::kMillisecond);

void BM_OrvListWidget_Sort(benchmark::State& state) {
  App();
  msgkit::OrvListWidget list(false, kColumns, kLabels, nullptr, nullptr, nullptr);
  FillList(list);
  bool descending = false;
  for (auto _ : state) {
    // Flipping the direction makes every pass after the first reverse the rows rather than meet
    // them already in order.
    list.sortByColumn(1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    descending = !descending;
  }
}
BENCHMARK(BM_OrvListWidget_Sort)->Unit(benchmark::kMillisecond);

void BM_QTreeWidget_Sort(benchmark::State& state) {
  App();
  QTreeWidget* tree = NewTree();
  FillTree(*tree);
  bool descending = false;
  for (auto _ : state) {
    tree->sortByColumn(1, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    descending = !descending;
  }
  delete tree;
}
BENCHMARK(BM_QTreeWidget_Sort)->Unit(benchmark::kMillisecond);

void BM_OrvListWidget_SelectAll(benchmark::State& state) {
  App();
  msgkit::OrvListWidget list(false, kColumns, kLabels, nullptr, nullptr, nullptr);
  FillList(list);
  for (auto _ : state) {
    list.selectAll();
    // Leaves nothing selected for the next pass; the clearing is timed too.
    list.clearSelection();
  }
}
BENCHMARK(BM_OrvListWidget_SelectAll)->Unit(benchmark::kMillisecond);

void BM_QTreeWidget_SelectAll(benchmark::State& state) {
  App();
  QTreeWidget* tree = NewTree();
  FillTree(*tree);
  for (auto _ : state) {
    tree->selectAll();
    tree->clearSelection();
  }
  delete tree;
}
BENCHMARK(BM_QTreeWidget_SelectAll)->Unit(benchmark::kMillisecond);

}  // namespace
