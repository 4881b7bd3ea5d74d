// MixerCoreBench.cpp — one engine cycle of a large mixer with every fader ramping, and the player scheduler beside std::priority_queue.
#include "zeb9/casl/EventScheduler.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/ParameterIds.h"
#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineLog.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

namespace {

using namespace msgkit::engine;

constexpr int32_t kInputs = 400;
constexpr int32_t kBuses = 32;
constexpr int32_t kOutputs = 32;
constexpr int32_t kAuxOutputs = 32;
// The frame configuration lists only 96 of the 400 inputs and 16 of the 32 outputs and auxes,
// while ramps are set on the full counts.
constexpr int32_t kRendered = 16;
constexpr int32_t kRenderedInputs = 96;
constexpr int32_t kLongFade = 10000;  // tenths of a second: ramps last the whole run

// A back end that keeps the gain rows and takes the aux gain lists without work of its own.
class SinkBackEnd final : public DSPPlugInManager {
 public:
  void SetInputAuxGains(const InputAuxGains& list) override { lastCount_ = list.count; }
  void PerformPendingDump() override {}
  bool PollReady() override { return true; }
  void GetMeterValue(int32_t, int32_t, float* outValue, int32_t) override { *outValue = 0.0f; }
  void DumpMatrixObject(const MatrixObjectView&) override {}
  // A row outside the matrix gives null; a valid one points into storage that lives as long as
  // this object.
  float* GainRow(int32_t row) override { return row >= 0 && row < kMatrixOutputs ? rows_[row] : nullptr; }

 private:
  int32_t lastCount_ = 0;
  float rows_[kMatrixOutputs][kMatrixInputs] = {};
};

// Single time source behind both clocks below, so they advance in step; it carries on across
// benchmark calls.
int32_t& EngineTicks() {
  static int32_t ticks = 0;
  return ticks;
}
// The unsigned product wraps modulo 2^32, after about 10,596 ticks.
uint32_t HostClock() { return uint32_t(EngineTicks()) * 405333u; }
int32_t ReadEngineTicks() { return EngineTicks(); }

// Needs an applied configuration, since the matrix and aux loops run to the configured counts
// without checking the rows. Pans head for 0, all else for the target.
void StartRamps(MixerCore& core, int32_t target) {
  for (int32_t id : {kCpInputLevel, kCpBusLevel, kCpOutputLevel, kCpAuxOutLevel, kCpSystemLevel}) {
    FaderBank* bank = core.Faders(id);
    for (int32_t i = 0; i < bank->Count(); ++i) bank->SetRamped(i, float(target), 0, kLongFade, 0);
  }
  for (int32_t bus = 0; bus < kBuses; ++bus) {
    for (int32_t o = 0; o < kOutputs; ++o) core.MatrixRow(bus)->SetRamped(o, float(target), 0, kLongFade, 0);
  }
  for (int32_t aux = 0; aux < kAuxOutputs; ++aux) {
    for (int32_t i = 0; i < kInputs; ++i) core.AuxSendRow(aux)->SetRamped(i, float(target), 0, kLongFade, 0);
  }
  for (int32_t i = 0; i < kInputs; ++i) core.Pans()->SetRamped(i, 0.0f, 0, kLongFade, 0);
}

void BM_MixerCore_Cycle(benchmark::State& state) {
  SetDebugTextEcho(false);
  // Static, because the core keeps working through these addresses; the frame must then be cleared
  // on each call, as the library may call this function repeatedly.
  static FrameConfiguration frame;
  static SinkBackEnd backEnd;
  frame.Clear();
  for (int32_t i = 0; i < kRenderedInputs; ++i) frame.AddChannel(0, i, 0, 0.0f);
  for (int32_t o = 0; o < kRendered; ++o) frame.AddChannel(1, o, 0, 0.0f);
  // Auxes 0 to 7 get 1; from 8 on, even ones get 2 and odd ones 3.
  for (int32_t a = 0; a < kRendered; ++a) frame.AddChannel(2, a, uint8_t(a < 8 ? 1 : 2 + (a % 2)), 0.0f);
  for (int32_t a = 8; a < kRendered; ++a) {
    // Neighbours share a pair that names its even member: auxes 10 and 11 both get pair 1, whose
    // channel is 10.
    frame.panPair[a] = int16_t((a - 8) / 2);
    frame.pairChannel[(a - 8) / 2] = int16_t(a - (a % 2));
  }
  MixerCore& core = GetMixerCore();
  core.SetFrameConfiguration(&frame);
  core.SetBackEnd(&backEnd);
  core.SetClocks(&HostClock, &ReadEngineTicks);
  (void)core.Init();
  MixerCounts counts{kInputs, kBuses, 2, 0, kOutputs, kAuxOutputs};
  if (core.ApplyConfiguration(counts, 760.0f, 8) != 0) {
    state.SkipWithError("configuration failed");
    return;
  }
  // Two adjacent buses per input, wrapping at the end: input 31 gets buses 31 and 0.
  for (int32_t i = 0; i < kInputs; ++i) {
    (void)core.BusAssigns()->Set(i, 0, i % kBuses, 0);
    (void)core.BusAssigns()->Set(i, 1, (i + 1) % kBuses, 1);
  }
  StartRamps(core, 900);
  for (auto _ : state) {
    // Time moves before the cycle, so each cycle sees a later clock than the last.
    EngineTicks() += 4;  // one 40 ms tick
    core.Cycle();
  }
  // 400 × 33 + 32 × 33 + 32 + 32 = 14,320; pans and the system level ramp too but are not counted.
  state.counters["faders"] = double(kInputs * (kAuxOutputs + 1) + kBuses * (kOutputs + 1) + kOutputs + kAuxOutputs);
  // The core outlives this benchmark, so its configuration is freed and its pointers are put back.
  core.FreeConfiguration();
  core.SetBackEnd(nullptr);
  core.SetFrameConfiguration(&GetFrameConfiguration());
}
BENCHMARK(BM_MixerCore_Cycle)->Unit(benchmark::kMicrosecond);

// ---- the player scheduler: 127 players × 1024 events, queued then run ----

constexpr int32_t kPlayers = 127;
constexpr int32_t kEventsPerPlayer = 1024;

// Shared by both queue benchmarks and never reset; it only gives the callbacks an effect that must
// be kept.
int64_t& RunCount() {
  static int64_t count = 0;
  return count;
}
void CountEvent(int32_t, intptr_t userData) { RunCount() += userData; }

// The shift keeps the top 10 bits of the wrapped product, so delays scatter over 1 to 1024: i = 0
// gives 1, i = 1 gives 633, i = 2 gives 242.
int32_t DelayOf(int32_t i) { return 1 + int32_t((uint32_t(i) * 2654435761u) >> 22); }

void BM_EventScheduler_QueueAndRun(benchmark::State& state) {
  std::unique_ptr<EventScheduler[]> schedulers(new EventScheduler[kPlayers]);
  int32_t now = 0;  // delays count from the last run, so each round runs one window further
  for (auto _ : state) {
    // A window of 4096 exceeds the longest delay of 1024, so every event queued in a round falls
    // due in it.
    now += 1 << 12;
    for (int32_t p = 0; p < kPlayers; ++p) {
      for (int32_t i = 0; i < kEventsPerPlayer; ++i) (void)schedulers[p].Schedule(DelayOf(i), &CountEvent, 1);
    }
    for (int32_t p = 0; p < kPlayers; ++p) schedulers[p].Run(now);
  }
  if (schedulers[0].Count() != 0) state.SkipWithError("events left over");
  benchmark::DoNotOptimize(RunCount());
  state.SetItemsProcessed(state.iterations() * kPlayers * kEventsPerPlayer);
}
BENCHMARK(BM_EventScheduler_QueueAndRun)->Unit(benchmark::kMicrosecond);

// The same work on std::priority_queue: the same event fields, the same tie order.
struct QueuedEvent {
  int32_t due;
  uint32_t sequence;
  EventCallback callback;
  intptr_t userData;
  // With std::greater the earliest due time is on top. The heap itself does not keep the order of
  // equal keys, so the lower sequence, queued first, wins ties.
  bool operator>(const QueuedEvent& other) const {
    return due != other.due ? due > other.due : sequence > other.sequence;
  }
};

void BM_PriorityQueue_QueueAndRun(benchmark::State& state) {
  using Queue = std::priority_queue<QueuedEvent, std::vector<QueuedEvent>, std::greater<QueuedEvent>>;
  std::vector<Queue> queues(kPlayers);
  for (Queue& q : queues) {
    std::vector<QueuedEvent> storage;
    // Moving the vector in hands over its capacity, so no push reallocates inside the timed loop.
    storage.reserve(kEventsPerPlayer);
    q = Queue(std::greater<QueuedEvent>(), std::move(storage));
  }
  for (auto _ : state) {
    for (int32_t p = 0; p < kPlayers; ++p) {
      for (int32_t i = 0; i < kEventsPerPlayer; ++i) queues[p].push({DelayOf(i), uint32_t(i), &CountEvent, 1});
    }
    for (int32_t p = 0; p < kPlayers; ++p) {
      Queue& q = queues[p];
      // Due times are bare delays here, with no running clock: each round empties the queue, so
      // the next can start from zero again.
      while (!q.empty() && q.top().due <= (1 << 12)) {
        // Copied, because pop() ends the life of the element top() refers to.
        const QueuedEvent event = q.top();
        q.pop();
        event.callback(p, event.userData);
      }
    }
  }
  benchmark::DoNotOptimize(RunCount());
  state.SetItemsProcessed(state.iterations() * kPlayers * kEventsPerPlayer);
}
BENCHMARK(BM_PriorityQueue_QueueAndRun)->Unit(benchmark::kMicrosecond);

}  // namespace
