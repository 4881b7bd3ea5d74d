// ChatEntryTableWidgetBench.cpp — 10,000 chat lines arriving in bursts of 100 (each burst in its own event-loop pass) at a shown chat table that follows the end, beside the base table with the same rows and no following.
#include "automation/AutomationTestSupport.h"
#include "db/OrvChatEntry.h"
#include "widgets/WidgetBenchSupport.h"
#include "windows/admin/ChatEntryTableWidget.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;

constexpr int kChatLines = 10'000;
constexpr int kChatBurst = 100;

struct ChatUpdates {
  std::vector<String> names;
  std::vector<String> paths;
  std::vector<MessageRef> messages;
  ChatUpdates() {
    for (int i = 0; i < kChatLines; ++i) {
      const OrvChatEntry entry(0x0A000000u + uint32_t(i % 7), String("Operator"),
                               String(("line " + std::to_string(i) + " of the show").c_str()));
      MessageRef message = GetMessageFromPool(kOrvChatEntryTypeCode);
      (void)entry.SaveToMessage(*message);
      names.emplace_back(("I" + std::to_string(i)).c_str());
      paths.emplace_back(("chat/I" + std::to_string(i)).c_str());
      messages.push_back(message);
    }
  }
};

const ChatUpdates& GetChatUpdates() {
  static const ChatUpdates updates;
  return updates;
}

// The base table over the same entries and index, without the chat table's hooks, showing
// the same cells (Created, Name, Comment).
class PlainChatTable : public OrvTableWidget {
 public:
  explicit PlainChatTable(IAutomationUpdateGateway* gateway)
      : OrvTableWidget(5, "Chat Entry", "Chat Entries", false, gateway, nullptr, true, nullptr, 0) {}
  void GetSubscriptionPath(String& out) const override { out = "chat/*"; }
  void GetIndexPath(String& out) const override { out = "chat"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return -1; }
  [[nodiscard]] OrvDBObject* CreateObject() const override { return new (std::nothrow) OrvChatEntry(); }
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return 15; }
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override {
    return column == kTableColumnName || column == kTableColumnComment || column == kTableColumnCreated;
  }
};

void FeedChatBursts(OrvTableWidget& table, bool scrollToEnd = false) {
  const ChatUpdates& updates = GetChatUpdates();
  for (int burst = 0; burst < kChatLines / kChatBurst; ++burst) {
    table.NodeUpdatesBegin();
    for (int i = burst * kChatBurst; i < (burst + 1) * kChatBurst; ++i) {
      table.IndexEntryInserted("chat", i, updates.names[size_t(i)].Cstr());
      table.NodeDataUpdated(updates.paths[size_t(i)], updates.messages[size_t(i)]);
    }
    table.NodeUpdatesDone();
    if (scrollToEnd) table.scrollToBottom();
    // Each burst comes in its own pass of the event loop, which lays out (and paints) the
    // view before the next: both tables pay for that, as in the program.
    QCoreApplication::processEvents();
  }
}

void BM_ChatEntryTableWidget_BurstsFollowingTheEnd(benchmark::State& state) {
  App();
  (void)GetChatUpdates();
  uint64_t scrolls = 0;
  bool lastShown = true;
  for (auto _ : state) {
    autotest::RecordingAutomationGateway gateway;  // connected: the tables follow the "chat" index
    ChatEntryTableWidget table(&gateway, nullptr, true, nullptr);
    table.resize(700, 300);
    table.InitializeTable();
    table.show();
    FeedChatBursts(table);
    scrolls += table.GetAutoScrollCount();
    lastShown = lastShown && table.IsRowVisible(table.GetNumRows() - 1);
  }
  state.counters["scrolls_per_burst"] =
      double(scrolls) / double(state.iterations() * uint64_t(kChatLines / kChatBurst));
  state.counters["last_row_shown"] = lastShown ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * kChatLines);
}
BENCHMARK(BM_ChatEntryTableWidget_BurstsFollowingTheEnd)->Unit(benchmark::kMillisecond);

void BM_ChatEntryTableWidget_BaseTableSameBursts(benchmark::State& state) {
  App();
  (void)GetChatUpdates();
  for (auto _ : state) {
    autotest::RecordingAutomationGateway gateway;
    PlainChatTable table(&gateway);
    table.resize(700, 300);
    table.InitializeTable();
    table.show();
    FeedChatBursts(table);
    benchmark::DoNotOptimize(table.GetRowID(0));
  }
  state.SetItemsProcessed(state.iterations() * kChatLines);
}
BENCHMARK(BM_ChatEntryTableWidget_BaseTableSameBursts)->Unit(benchmark::kMillisecond);

// The same job done from outside: the base table scrolled to its end after every burst, so
// that it paints the newest rows too.
void BM_ChatEntryTableWidget_BaseTableScrolledToTheEnd(benchmark::State& state) {
  App();
  (void)GetChatUpdates();
  for (auto _ : state) {
    autotest::RecordingAutomationGateway gateway;
    PlainChatTable table(&gateway);
    table.resize(700, 300);
    table.InitializeTable();
    table.show();
    FeedChatBursts(table, true);
    benchmark::DoNotOptimize(table.GetRowID(0));
  }
  state.SetItemsProcessed(state.iterations() * kChatLines);
}
BENCHMARK(BM_ChatEntryTableWidget_BaseTableScrolledToTheEnd)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
