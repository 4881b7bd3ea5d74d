// SV4SubsystemBench.cpp — subscription updates and bytes per second: 10,000 subscriptions, 1,000 changing per tick, with and without link 1's budget.
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using msgkit::engine::EngineValue;

constexpr int32_t kSubscriptions = 10000;
constexpr int32_t kChangesPerTick = 1000;
constexpr uint32_t kTickClockStep = 40 * 38000;  // one 40 ms engine tick of the tick clock

// Values in a flat array by (index 1, index 2) of parameter 14: what the engine core's
// fader banks give a read, without the core's own cost.
class ArrayValues final : public msgkit::engine::IEngineValueAccess {
 public:
  // Eight slots per index 1. The highest subscription, 9999, uses index 1 = 1999 and index 2 = 4,
  // slot 15,996 of 16,384.
  std::vector<uint32_t> values = std::vector<uint32_t>(2048 * 8, 760);
  bool GetEngineValue(const msgkit::EngineAddress& a, bool, EngineValue* out) override {
    // Index 1 is not checked and must stay below 2048; the mask keeps index 2 within its eight
    // slots.
    out->number = values[size_t(a.index1) * 8 + (a.index2 & 7)];
    return true;
  }
  void SetEngineValue(const msgkit::EngineAddress&, uint32_t, const char*, int32_t, int32_t, int32_t) override {}
  bool IsIsolated(const msgkit::EngineAddress&) override { return false; }
  uint32_t ProjectSignature() override { return 0; }
};

struct Counts {
  int64_t messages = 0;
  int64_t bytes = 0;
};

// Static because the clock callback takes no argument through which a counter could be passed.
uint32_t& Clock() {
  static uint32_t now = 0;
  return now;
}
uint32_t ReadClock() { return Clock(); }

// The target must be the Counts given to SetPortSender; nothing is kept of the message but its
// length.
void CountSend(void* target, int32_t, const msgkit::engine::MIDISysEx& m) {
  auto* counts = static_cast<Counts*>(target);
  ++counts->messages;
  counts->bytes += m.Length();
}

// The checksum brings the payload sum to a multiple of 128, with F0 and F7 left out. A sum of 269
// gives 115, and 269 + 115 = 384 = 3 × 128.
void Frame(msgkit::engine::MIDISysEx* m, const std::vector<uint8_t>& payload) {
  m->Clear();
  (void)m->AppendUncounted(0xF0);
  uint32_t sum = 0;
  for (uint8_t b : payload) {
    (void)m->AppendUncounted(b);
    sum += b;
  }
  (void)m->AppendUncounted(uint8_t(-sum & 0x7F));
  (void)m->AppendUncounted(0xF7);
}

// One tick's work per iteration: 1,000 values change, the clock moves 40 ms and the
// subsystem reports what its budget lets through.
void RunTicks(benchmark::State& state, bool budgetLifted) {
  msgkit::engine::SetDebugTextEcho(false);
  // The budget is reached through static calls and shared by both benchmarks, so it is reset on
  // entry and again at the end, lest a lifted rate carry over.
  msgkit::engine::PortOutputBudget::Reset();
  if (budgetLifted) msgkit::engine::PortOutputBudget::SetRate(1, 4000000000u, 1000);
  msgkit::engine::MIDISubSystemManager manager;
  manager.Setup(56, nullptr, nullptr, nullptr);
  if (!msgkit::engine::InitSV4Subsystem(&manager)) {
    state.SkipWithError("no SV4 subsystem");
    return;
  }
  (void)manager.EnableSubsystem(49, 1);
  ArrayValues values;
  Counts counts;
  msgkit::engine::SetEngineValueAccess(&values);
  msgkit::engine::SV4Subsystem* sv4 = msgkit::engine::GetSV4Subsystem();
  sv4->SetPortSender(&CountSend, &counts);
  sv4->SetTickClock(&ReadClock);
  // Subscribe in messages of 60 single-address items, as a daemon does.
  msgkit::engine::MIDISysEx m;
  // Makes 166 full messages and a last one of 40 items.
  for (int32_t first = 0; first < kSubscriptions; first += 60) {
    std::vector<uint8_t> payload{0x1F, 0x7E, 0x31, 0x3F, 0, 0};
    for (int32_t k = first; k < first + 60 && k < kSubscriptions; ++k) {
      const int32_t i1 = k / 5;
      const int32_t i2 = k % 5;
      // Index 1 is split into 7-bit halves, low first, since data bytes must stay below 0x80: 1999
      // goes out as 79 and 15.
      payload.insert(payload.end(), {0, 14, uint8_t(i1 & 0x7F), uint8_t(i1 >> 7), uint8_t(i2), 0, 0, 127});
    }
    Frame(&m, payload);
    (void)manager.DispatchMidiMessage(&m, m.Data(), -1, msgkit::engine::kLinkMarkerLocal);
  }
  // Whatever was sent while subscribing is dropped, so the counters cover the ticks alone.
  counts = Counts();
  int32_t next = 0;
  for (auto _ : state) {
    for (int32_t c = 0; c < kChangesPerTick; ++c) {
      // The window of changes slides on by 1,000 and wraps, so each subscription changes once in
      // ten ticks. Incrementing makes every value differ from the one before.
      const int32_t k = (next + c) % kSubscriptions;
      ++values.values[size_t(k / 5) * 8 + size_t(k % 5)];
    }
    next = (next + kChangesPerTick) % kSubscriptions;
    // The clock and the budget move on before Tick, which then runs with the new time and the 40
    // ms already drained.
    Clock() += kTickClockStep;
    msgkit::engine::PortOutputBudget::Drain(40);
    sv4->Tick();
  }
  state.counters["messages"] = benchmark::Counter(double(counts.messages), benchmark::Counter::kIsRate);
  state.counters["bytes"] = benchmark::Counter(double(counts.bytes), benchmark::Counter::kIsRate);
  state.counters["bytes_per_tick"] = benchmark::Counter(double(counts.bytes) / double(state.iterations()));
  // The values, the counts and the manager are locals, so the global access pointer and the
  // subsystem must let go of them before they are destroyed.
  msgkit::engine::SetEngineValueAccess(nullptr);
  msgkit::engine::ReleaseSV4Subsystem();
  msgkit::engine::PortOutputBudget::Reset();
}

void BM_SV4Subsystem_TickWithLinkBudget(benchmark::State& state) { RunTicks(state, false); }
void BM_SV4Subsystem_TickBudgetLifted(benchmark::State& state) { RunTicks(state, true); }

BENCHMARK(BM_SV4Subsystem_TickWithLinkBudget);
BENCHMARK(BM_SV4Subsystem_TickBudgetLifted);

}  // namespace
