// OrvTableWidgetBench.cpp — a table of 10,000 control-point sets (one batch of node updates, a re-sort, select all), beside QTableView over QSortFilterProxyModel doing the same with the same objects.
#include "db/OrvParameterSet.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

// Both benchmarks load this many sets and report items by it. The name scramble relies on it too:
// 7919 is prime and doesn't divide 10,000, so the two share no factor and no name repeats.
constexpr int kObjects = 10'000;

// The node updates of 10,000 sets, named in a scrambled order so that sorting by name
// moves nearly every row.
struct Updates {
  // paths[i] and messages[i] describe the same set, so the two vectors must grow together.
  std::vector<String> paths;
  std::vector<MessageRef> messages;
  Updates() {
    for (int i = 0; i < kObjects; ++i) {
      OrvParameterSet set;
      // The multiplication permutes 0 to 9,999: i = 1 gives "Set 7919", and i = 2 gives 15,838 %
      // 10,000, so "Set 5838". The largest product, 9,999 * 7919, still fits an int.
      set.SetName(String(("Set " + std::to_string((i * 7919) % kObjects)).c_str()));
      // The cast comes before the multiplication because 9,999 * 1,000,000 is too large for a
      // 32-bit int.
      set.SetCreationTime(uint64_t(i) * 1'000'000);
      MessageRef message = GetMessageFromPool();
      (void)set.SaveToMessage(*message);
      paths.emplace_back(("default/psets/" + std::to_string(i)).c_str());
      messages.push_back(message);
    }
  }
};

// Built on the first call and then shared read-only. Both benchmarks call this before their timing
// loop, so building the messages is not measured.
const Updates& GetUpdates() {
  static const Updates updates;
  return updates;
}

void BM_OrvTableWidget_LoadSortSelectAll(benchmark::State& state) {
  App();
  const Updates& updates = GetUpdates();
  for (auto _ : state) {
    // A new table for each iteration starts empty, so its construction and destruction are timed
    // too, as they are for the model, proxy and view of the peer.
    ParameterSetsTableWidget table(nullptr, nullptr, false, nullptr);
    table.NodeUpdatesBegin();
    for (int i = 0; i < kObjects; ++i) table.NodeDataUpdated(updates.paths[size_t(i)], updates.messages[size_t(i)]);
    table.NodeUpdatesDone();
    (void)table.SortBy(kTableColumnName, true);
    (void)table.SelectAll();
    benchmark::DoNotOptimize(table.GetRowID(0));
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_OrvTableWidget_LoadSortSelectAll)->Unit(benchmark::kMillisecond);

// The peer: the same objects restored from the same messages into a plain table model,
// shown through a sort proxy in a QTableView.
class SetsModel : public QAbstractTableModel {
 public:
  // Row i is sets[i]. data() indexes this without a bounds check, so rows may change only inside a
  // model reset, which invalidates the indexes that views and proxies hold.
  std::vector<std::unique_ptr<OrvParameterSet>> sets;
  // A valid parent is a cell, and cells have no children; this keeps the model a flat table.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(sets.size()); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kNumStandardTableColumns; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return QVariant();
    const OrvParameterSet& set = *sets[size_t(index.row())];
    switch (index.column()) {
      // This is the row in the source model, so it stays with its set when the proxy reorders the
      // rows.
      case kTableColumnId: return index.row();
      case kTableColumnName: return QString::fromUtf8(set.GetName().Cstr());
      case kTableColumnComment: return QString::fromUtf8(set.GetComment().Cstr());
      case kTableColumnEnabled: return set.IsEnabled() ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
      case kTableColumnLocked: return set.IsLocked() ? QStringLiteral("Locked") : QStringLiteral("Unlocked");
      default: return QString();
    }
  }
  void Load(const Updates& updates) {
    beginResetModel();
    sets.clear();
    sets.reserve(updates.messages.size());
    for (const MessageRef& message : updates.messages) {
      auto set = std::make_unique<OrvParameterSet>();
      (void)set->SetFromMessage(*message);
      sets.push_back(std::move(set));
    }
    endResetModel();
  }
};

void BM_QTableViewSortProxy_LoadSortSelectAll(benchmark::State& state) {
  App();
  const Updates& updates = GetUpdates();
  for (auto _ : state) {
    // The order of these declarations matters: neither setSourceModel nor setModel takes
    // ownership, and destruction in reverse order removes the view before the proxy and the proxy
    // before the model.
    SetsModel model;
    QSortFilterProxyModel proxy;
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    QTableView view;
    view.setModel(&proxy);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectAll() needs a mode that allows more than one selected item.
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    model.Load(updates);
    proxy.sort(kTableColumnName, Qt::AscendingOrder);
    view.selectAll();
    benchmark::DoNotOptimize(proxy.index(0, 0).row());
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_QTableViewSortProxy_LoadSortSelectAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
