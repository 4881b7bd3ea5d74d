// FaderRoadBench.cpp — 512 fader changes through a window's whole chain to a memory transmitter and back as "ovr1".
#include "AllocationCounter.h"
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>


namespace msgkit {
namespace {

constexpr int kAddresses = 512;

ControlPointAddress Fader(int i) { return ControlPointAddress(component::kInput, component::kLevel, int16_t(i)); }

/// A transmitter that keeps the messages in memory for the scripted server.
class MemoryTransmitter : public INetworkTransmitter {
 public:
  std::vector<MessageRef> outbox;
  bool ready = true;
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    outbox.push_back(message);
    return 0;
  }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return ready; }
};

/// Counts what it is told, as a widget that repaints would.
class CountingSubscriber : public IControlPointValueSubscriber {
 public:
  explicit CountingSubscriber(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway, true) {}
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue& value) override {
    sum += value.GetFloat();
    ++updates;
  }
  double sum = 0;
  uint64_t updates = 0;
};

/// One window's mixer chain, N widgets each on all 512 faders, and a server that reads
/// every "ovt4" and answers the values it carried in one "ovr1" burst.
struct FaderRoad {
  explicit FaderRoad(int widgets) : chain(nullptr, &wire, 0, 100) {
    chain.NetworkConnected(0);
    ListAddressSet all;
    for (int i = 0; i < kAddresses; ++i) (void)all.GetAddresses().AppendItem(Fader(i));
    for (int w = 0; w < widgets; ++w) {
      subscribers.push_back(std::make_unique<CountingSubscriber>(&chain));
      (void)chain.AddMixerSubscription(all, subscribers.back().get());
    }
    wire.outbox.clear();
  }

  // The server side: the written values come back to the window as one burst.
  void ServeAndReply() {
    replyTable.Clear();
    for (const MessageRef& request : wire.outbox) {
      const ControlPointAddressSetRef a = GetArchivedAddressSet(*request, 0);
      const ControlPointValueSetRef v = GetArchivedValueSet(*request, 0);
      if (!a || !v) continue;
      (void)FillValueTable(*a, *v, replyTable, kAddresses);
    }
    wire.outbox.clear();
    const TableAddressSet<ControlPointValue> addresses(&replyTable);
    const TableValueSet<ControlPointAddress> values(&replyTable);
    const MessageRef reply = CreateAddressValueMessage(MakeTypeCode("ovr1"), &addresses, &values);
    chain.BeginIncomingBatch(0);
    (void)chain.NetworkMessageReceived(reply, 0);
    chain.EndIncomingBatch(0);
  }

  MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain;
  std::vector<std::unique_ptr<CountingSubscriber>> subscribers;
  Hashtable<ControlPointAddress, ControlPointValue> replyTable;

  uint64_t Notifications() const {
    uint64_t total = 0;
    for (const auto& subscriber : subscribers) total += subscriber->updates;
    return total;
  }
};

void Report(benchmark::State& state, const FaderRoad& road, uint64_t allocationsBefore, uint64_t notificationsBefore) {
  const uint64_t changes = uint64_t(state.iterations()) * kAddresses;
  state.SetItemsProcessed(int64_t(changes));
  state.counters["allocs_per_change"] =
      double(gAllocations.load(std::memory_order_relaxed) - allocationsBefore) / double(changes);
  // Widget callbacks per change: the local echo to the other widgets plus the reply.
  state.counters["updates_per_change"] = double(road.Notifications() - notificationsBefore) / double(changes);
}

// A fader bank dragged while the link is busy: 512 one-address writes coalesce and
// leave as one "ovt4" when the transmitter pulls them.
void BM_FaderRoad_HeldSingleWrites(benchmark::State& state) {
  FaderRoad road(int(state.range(0)));
  IControlPointValueSubscriber* origin = road.subscribers.front().get();
  float level = 0.0f;
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  const uint64_t notificationsBefore = road.Notifications();
  for (auto _ : state) {
    level = level > 0.5f ? 0.0f : level + 0.01f;
    road.wire.ready = false;
    road.chain.BeginBatch(nullptr);
    for (int i = 0; i < kAddresses; ++i) {
      const ControlPointAddress address = Fader(i);
      const SingleReferenceAddressSet one(&address);
      const SingleValueSet value{ControlPointValue(level)};
      (void)road.chain.SetControlPointValues(one, value, origin, 0);
    }
    (void)road.chain.EndBatch();
    road.wire.ready = true;
    road.chain.GeneratePendingData();
    road.ServeAndReply();
  }
  Report(state, road, before, notificationsBefore);
}
BENCHMARK(BM_FaderRoad_HeldSingleWrites)->Arg(1)->Arg(16)->Arg(128);

// A scene recall: one 512-address write goes out at once as one "ovt4".
void BM_FaderRoad_OneLargeWrite(benchmark::State& state) {
  FaderRoad road(int(state.range(0)));
  IControlPointValueSubscriber* origin = road.subscribers.front().get();
  ListAddressSet addresses;
  for (int i = 0; i < kAddresses; ++i) (void)addresses.GetAddresses().AppendItem(Fader(i));
  float level = 0.0f;
  const uint64_t before = gAllocations.load(std::memory_order_relaxed);
  const uint64_t notificationsBefore = road.Notifications();
  for (auto _ : state) {
    level = level > 0.5f ? 0.0f : level + 0.01f;
    const SingleValueSet values(ControlPointValue(level), kAddresses);
    (void)road.chain.SetControlPointValues(addresses, values, origin, 0);
    road.ServeAndReply();
  }
  Report(state, road, before, notificationsBefore);
}
BENCHMARK(BM_FaderRoad_OneLargeWrite)->Arg(1)->Arg(16)->Arg(128);

}  // namespace
}  // namespace msgkit
