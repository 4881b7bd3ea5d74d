// LatestValueTableBench.cpp — the mixer's per-client newest-value tables under a fan-out's access pattern.
//
// A fan-out puts each incoming value into every client's table in turn, then each client's
// table is read for its reply and cleared. With many clients the tables no longer fit the
// caches together, so what one put costs depends on how the table touches memory.
#include "ravozo/LatestValueTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int kAddresses = 1000;

// state.range(0): clients; counters per value put into one client's table.
void BM_LatestValueTable_FanoutPut(benchmark::State& state) {
  const auto clients = static_cast<uint32_t>(state.range(0));
  std::vector<std::unique_ptr<LatestValueTable>> tables;
  for (uint32_t c = 0; c < clients; ++c) tables.push_back(std::make_unique<LatestValueTable>());
  std::vector<ControlPointAddress> addresses;
  for (int i = 0; i < kAddresses; ++i) addresses.emplace_back(int16_t(1), int16_t(20), int16_t(i));
  const ControlPointValue value(int64_t(42));
  int64_t puts = 0;
  for (auto _ : state) {
    for (const ControlPointAddress& address : addresses) {
      for (const auto& table : tables) {
        if (table->Put(address, value) != 0) state.SkipWithError("put failed");
      }
    }
    for (const auto& table : tables) {
      benchmark::DoNotOptimize(table->GetAddresses().GetNumItems());
      benchmark::DoNotOptimize(&table->GetValues());
      table->Clear();
    }
    puts += int64_t(kAddresses) * clients;
  }
  state.SetItemsProcessed(puts);
}
BENCHMARK(BM_LatestValueTable_FanoutPut)->ArgName("clients")->Arg(10)->Arg(100);

}  // namespace
}  // namespace msgkit
