// MixerIOMessageGatewayBench.cpp — a mixer client's share of one fan-out: taking each delivered value and building its reply.
//
// N client gateways each receive the same 1,000 values, one value to every client in turn
// (as a mixer's record notifies its subscribers), then each builds its "ovr1". The peer is
// the general form of the same work: a hash table keyed by address per client, archived
// through a table address set and a table value set (the same reply bytes). Only the
// server's work is timed: nothing is written to a socket. Counter "per_delivery" is the
// time per value per client, replies included.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/util/Hashtable.h"
#include "ravozo/MixerIOMessageGateway.h"
#include "ravozo/MixerProtocol.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int16_t kDeliveredAddresses = 1000;

ControlPointAddress DeliveredAddress(int16_t i) { return ControlPointAddress(component::kInput, component::kLevel, i); }

void ReportPerDelivery(benchmark::State& state, uint32_t clients) {
  // Seconds per delivery, shown with its unit prefix ("88n" is 88 ns).
  state.counters["per_delivery"] = benchmark::Counter(
      double(clients) * kDeliveredAddresses, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MixerIOMessageGateway_DeliverAndReply(benchmark::State& state) {
  const uint32_t clients = uint32_t(state.range(0));
  std::vector<Ref<MixerIOMessageGateway>> gateways;
  for (uint32_t c = 0; c < clients; ++c) gateways.emplace_back(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  int64_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int16_t i = 0; i < kDeliveredAddresses; ++i) {
      const ControlPointAddress address = DeliveredAddress(i);
      const ControlPointValue value(round * kDeliveredAddresses + i);
      for (const auto& gateway : gateways) {
        if (gateway->AddPendingValue(address, value) != 0) state.SkipWithError("a value was lost");
      }
    }
    for (const auto& gateway : gateways) {
      if (gateway->FlushPendingValues() != 0) state.SkipWithError("no reply");
      gateway->GetOutgoingMessageQueue().RemoveAllItems();
    }
  }
  ReportPerDelivery(state, clients);
}

void BM_HashtableTableSets_DeliverAndReply(benchmark::State& state) {
  const uint32_t clients = uint32_t(state.range(0));
  using Table = Hashtable<ControlPointAddress, ControlPointValue>;
  std::vector<std::unique_ptr<Table>> tables;
  for (uint32_t c = 0; c < clients; ++c) tables.push_back(std::make_unique<Table>());
  int64_t round = 0;
  for (auto _ : state) {
    ++round;
    for (int16_t i = 0; i < kDeliveredAddresses; ++i) {
      const ControlPointAddress address = DeliveredAddress(i);
      const ControlPointValue value(round * kDeliveredAddresses + i);
      for (const auto& table : tables) {
        if (table->PutValue(address, value) != 0) state.SkipWithError("a value was lost");
      }
    }
    for (const auto& table : tables) {
      TableAddressSet<ControlPointValue> addresses(table.get());
      TableValueSet<ControlPointAddress> values(table.get());
      const MessageRef reply = CreateAddressValueMessage(kMixerValueUpdatesCode, &addresses, &values);
      if (!reply) state.SkipWithError("no reply");
      benchmark::DoNotOptimize(reply.GetItem());
      table->Clear();
    }
  }
  ReportPerDelivery(state, clients);
}

BENCHMARK(BM_MixerIOMessageGateway_DeliverAndReply)->ArgName("clients")->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_HashtableTableSets_DeliverAndReply)->ArgName("clients")->Arg(1)->Arg(10)->Arg(100);

}  // namespace
}  // namespace msgkit
