// ModuleGatewayBench.cpp — 16 faders at 1 kHz and 64 blinking LEDs through the module gateway, beside a sender of every change.
#include "AllocationCounter.h"
#include "msgkit/dataio/DataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/ByteOrder.h"
#include "tkd/ModulePacket.h"
#include "tkd/TKModuleIOGateway.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>

#include <sys/socket.h>


namespace msgkit {
namespace {

constexpr int kFaders = 16;
constexpr int kLeds = 64;
constexpr int kLedHalfPeriodMs = 20;  // each LED blinks at 25 Hz, the LEDs out of phase

/// The sender's end of the link to the module: counts every write, and passes it to a
/// socket pair whose far end a thread drains (`socket` on), or takes it whole in memory.
/// Both senders write through it, so both pay the same for the link.
class CountingSink : public DataIO {
 public:
  explicit CountingSink(bool socket) {
    if (!socket) return;
    int32_t near = -1;
    if (CreateConnectedSocketPair(&near, &far_, true) != 0) return;
    inner_.SetItem(new TCPSocketDataIO(near, true));
    drain_ = std::thread([this] {
      uint8_t chunk[65536];
      while (recv(far_, chunk, sizeof(chunk), 0) > 0) {
      }
    });
  }
  ~CountingSink() override {
    inner_.ReleaseItem();  // closes the near end: the drain sees the end of the stream
    if (drain_.joinable()) drain_.join();
    CloseSocketDescriptor(far_);
  }
  int32_t Read(uint8_t*, uint32_t) override { return -1; }
  int32_t Write(const uint8_t* buffer, uint32_t size) override {
    const int32_t wrote = inner_ ? inner_->Write(buffer, size) : int32_t(size);
    if (wrote > 0) {
      bytes += uint64_t(wrote);
      ++writes;
    }
    return wrote;
  }
  int32_t Seek(int64_t, int32_t) override { return -1; }
  int64_t Position() const override { return -1; }
  void FlushPendingOutput() override {}
  void CloseStream() override {}
  int32_t SelectSocket() const override { return -1; }

  uint64_t bytes = 0;
  uint64_t writes = 0;

 private:
  DataIORef inner_;
  int32_t far_ = -1;
  std::thread drain_;
};

class IdleMaster : public TKModuleIOGatewayMaster {
 public:
  void PrepareModuleOutput(bool) override {}
  bool HasModuleOutput() const override { return false; }
  void BeginModuleInput(bool) override {}
  void ModuleCommandReceived(uint8_t, uint16_t, const uint8_t*, uint8_t) override {}
  void EndModuleInput() override {}
  void ModuleInputDone() override {}
};

// Fader f's position at millisecond t: a triangle sweep 0..1000 whose speed differs per
// fader (1 to 16 steps per ms), so slow faders repeat no value and fast ones cover the range.
uint16_t FaderPosition(int f, uint64_t t) {
  const uint64_t step = uint64_t(f + 1);
  const uint64_t phase = (t * step) % 2000;
  return uint16_t(phase <= 1000 ? phase : 2000 - phase);
}

// LED l's colour byte at millisecond t: two colours swapped every half period.
uint8_t LedColour(int l, uint64_t t) { return ((t + uint64_t(l)) / kLedHalfPeriodMs) % 2 == 0 ? 0x21 : 0x10; }
bool LedToggles(int l, uint64_t t) { return (t + uint64_t(l)) % kLedHalfPeriodMs == 0; }

/// One simulated millisecond per iteration (the CPU column is this thread's: the drain's
/// reads are not counted, the sender's writes are): every fader moves, the LEDs due toggle, all
/// through QueueCommand; every `buildEveryMs` ms the gateway writes the packets it has.
void BM_GatewayCoalescing(benchmark::State& state) {
  const uint64_t buildEveryMs = uint64_t(state.range(0));
  IdleMaster master;
  Ref<TKModuleIOGateway> gateway(new TKModuleIOGateway(&master, 0x0A000105, nullptr));
  Ref<CountingSink> sink(new CountingSink(state.range(1) != 0));
  gateway->ReplaceDataIO(DataIORef(sink.GetItem()));
  uint64_t t = 0;
  uint64_t changes = 0;
  uint64_t allocationsBefore = 0;
  // Warm-up of the tables and the pool, outside the measurement.
  for (; t < 2000; ++t) {
    for (int f = 0; f < kFaders; ++f) {
      uint8_t data[2];
      WriteLittle16(data, FaderPosition(f, t));
      (void)gateway->QueueCommand(kModuleCommandMotorFader, uint16_t(f + 1), 0, data, 2);
    }
    for (int l = 0; l < kLeds; ++l) {
      const uint8_t colour = LedColour(l, t);
      (void)gateway->QueueCommand(kModuleCommandButtonColour, uint16_t(l + 100), 0, &colour, 1);
    }
    while (gateway->HasPendingOutput()) (void)gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
  }
  const uint64_t bytesBefore = sink->bytes;
  const uint64_t writesBefore = sink->writes;
  const uint64_t start = t;
  allocationsBefore = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int f = 0; f < kFaders; ++f) {
      uint8_t data[2];
      WriteLittle16(data, FaderPosition(f, t));
      benchmark::DoNotOptimize(gateway->QueueCommand(kModuleCommandMotorFader, uint16_t(f + 1), 0, data, 2));
      ++changes;
    }
    for (int l = 0; l < kLeds; ++l) {
      if (!LedToggles(l, t)) continue;
      const uint8_t colour = LedColour(l, t);
      benchmark::DoNotOptimize(gateway->QueueCommand(kModuleCommandButtonColour, uint16_t(l + 100), 0, &colour, 1));
      ++changes;
    }
    if (++t % buildEveryMs == 0) {
      while (gateway->HasPendingOutput()) (void)gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
    }
  }
  const double simulatedSeconds = double(t - start) / 1000.0;
  state.SetItemsProcessed(int64_t(changes));
  state.counters["wire_bytes_per_change"] = double(sink->bytes - bytesBefore) / double(changes);
  state.counters["packets_per_second"] = double(sink->writes - writesBefore) / simulatedSeconds;
  state.counters["allocs_per_change"] =
      double(gAllocations.load(std::memory_order_relaxed) - allocationsBefore) / double(changes);
  gateway->ReplaceDataIO(DataIORef());
}
BENCHMARK(BM_GatewayCoalescing)
    ->ArgsProduct({{1, 5, 10}, {0, 1}})
    ->ArgNames({"build_every_ms", "socket"});

/// The same changes, each sent at once in a packet of its own (header, clock record and
/// the one command): no coalescing, no duplicate suppression.
void BM_NaiveEveryChange(benchmark::State& state) {
  Ref<CountingSink> sink(new CountingSink(state.range(0) != 0));
  uint8_t packet[kModulePacketStartBytes + kModuleRecordHeadBytes + kModuleCommandMaxData];
  int16_t sequence = -1;
  const auto send = [&](uint8_t code, uint16_t id, const uint8_t* data, uint8_t length) {
    uint32_t size = 0;
    WriteModulePacketStart(packet, &sequence, &size);
    packet[size] = code;
    packet[size + 1] = length;
    WriteLittle16(packet + size + 2, id);
    memcpy(packet + size + kModuleRecordHeadBytes, data, length);
    size += kModuleRecordHeadBytes + length;
    FinishModulePacket(packet, size);
    return sink->Write(packet, size);
  };
  uint64_t t = 0;
  uint64_t changes = 0;
  const uint64_t allocationsBefore = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (int f = 0; f < kFaders; ++f) {
      uint8_t data[2];
      WriteLittle16(data, FaderPosition(f, t));
      benchmark::DoNotOptimize(send(kModuleCommandMotorFader, uint16_t(f + 1), data, 2));
      ++changes;
    }
    for (int l = 0; l < kLeds; ++l) {
      if (!LedToggles(l, t)) continue;
      const uint8_t colour = LedColour(l, t);
      benchmark::DoNotOptimize(send(kModuleCommandButtonColour, uint16_t(l + 100), &colour, 1));
      ++changes;
    }
    ++t;
  }
  state.SetItemsProcessed(int64_t(changes));
  state.counters["wire_bytes_per_change"] = double(sink->bytes) / double(changes);
  state.counters["packets_per_second"] = double(sink->writes) / (double(t) / 1000.0);
  state.counters["allocs_per_change"] =
      double(gAllocations.load(std::memory_order_relaxed) - allocationsBefore) / double(changes);
}
BENCHMARK(BM_NaiveEveryChange)->Arg(0)->Arg(1)->ArgName("socket");

}  // namespace
}  // namespace msgkit
