// PanoscapeWindowBench.cpp — 32 shown bus pages of a Panoscape window whose bus positions change at 50 Hz through the mixer daemon
// (GUI-thread CPU per 1,000 updates, update-to-item latency), beside a GUI timer moving the same items of the same pages at the same rate.
#include "BenchProcessSupport.h"
#include "GuiBenchSupport.h"
#include "MixerRigSupport.h"
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/UniqueDescriptor.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/WindowTypes.h"
#include "space/MapGeometry.h"
#include "space/OrvBusPositionItem.h"
#include "space/PanoscapeBus.h"
#include "space/PanoscapeBusesView.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace msgkit;

// Also sizes the scene tables and the loops below; bus numbers run from 0 to 31, so TickPoint's y
// runs from -400 to 220.
constexpr int16_t kBuses = 32;
constexpr int64_t kIntervalNanos = 20'000'000;  // 50 Hz
constexpr int64_t kRunNanos = 4'000'000'000;
// Bounds the tick numbers that index sentAt. A run of 4 s at 20 ms is about 200 ticks, so a longer
// run or a shorter interval must still stay below 1024.
constexpr int kMaxTicks = 1024;

using bench_process::NowNanos;
using Client = bench_process::MessageClient;

// The bus is the third component of the address; ItemLatencyWatch reads it back with
// GetComponent(2).
ControlPointAddress BusPosition(int16_t bus) { return ControlPointAddress(component::kBus, component::kPosition, bus); }
// Tick k puts bus b at (-900 + k, b * 20 - 400): the x coordinate names the tick.
Point TickPoint(int tick, int16_t bus) { return Point(float(-900 + tick), float(bus * 20 - 400)); }
// Inverts TickPoint. Rounding absorbs small float errors from the trip through scene coordinates:
// tick 150 is sent as x = -750, and a read-back of -749.9998 still gives 150.
int TickOf(float x) { return int(std::lround(x)) + 900; }

OrvApplication* App() { return bench_gui::OffscreenApplication("PanoscapeWindowBench"); }

// The "ovt5" of one frame whose card holds 8 inputs and 16 outputs, with 32 buses (so
// 32 Panoscape buses).
MessageRef MixerConfiguration() {
  auto entry = [](uint32_t what = 0) { return ObtainMessageFromPool(what); };
  // Gathers the result of every append: after the first failure the remaining ones are
  // short-circuited and the function returns a null reference instead of a partial configuration.
  bool ok = true;
  MessageRef card = entry();
  ok = ok && card->AppendInt32("dspid", 56) == 0 && card->AppendInt32("cardType", 12) == 0;
  for (int r = 0; r < 3; ++r) {
    MessageRef row = entry();
    for (int c = 0; c < 8; ++c) {
      MessageRef channel = entry();
      // Row 0 holds the inputs, cdx 0 to 7. Rows 1 and 2 hold the outputs and count on across the
      // rows: r = 2, c = 3 gives (2 - 1) * 8 + 3 = 11, so they cover 0 to 15.
      ok = ok && channel->AppendInt32("cdx", r == 0 ? c : (r - 1) * 8 + c) == 0;
      if (r > 0) ok = ok && channel->AppendInt32("stp", 0) == 0;  // an output
      ok = ok && row->AppendMessage("channel", channel) == 0;
    }
    ok = ok && card->AppendMessage("row", row) == 0;
  }
  MessageRef state = entry();
  // Four empty slots go in first, so the slot with the card becomes the fifth, index 4; the order
  // of the appends is its position.
  for (int i = 0; i < 4; ++i) ok = ok && state->AppendMessage("slot", entry()) == 0;
  MessageRef slot = entry();
  ok = ok && slot->AppendMessage("card", card) == 0 && state->AppendMessage("slot", slot) == 0;
  MessageRef frame = entry();
  ok = ok && frame->AppendBool("enabled", true) == 0 && frame->AppendMessage("state", state) == 0;
  MessageRef config = entry(MakeTypeCode("ovt5"));
  ok = ok && config->AppendInt32("numbuses", kBuses) == 0 && config->AppendInt32("numvgroups", 1) == 0 &&
       config->AppendInt32("numassigns", 1) == 0 && config->AppendMessage("frame", frame) == 0;
  return ok ? config : MessageRef();
}

// Echoing fake frame, hub and mixer daemon on free ports; a setter thread that moves all
// 32 buses every 20 ms and notes when each tick was sent.
class MixerRig : public bench_process::MixerProcesses {
 public:
  MixerRig() : MixerProcesses("BenchPano") {
    if (!ok) return;
    Client configurer(mixerPort);
    // Covers the connection and the send only. That the daemon has applied the configuration shows
    // later, when the window has its 32 pages.
    ok = configurer.Ok() && configurer.Send(MixerConfiguration());
  }
  void StartSetter() {
    setter.Start(
        mixerPort, kIntervalNanos, kRunNanos,
        [](int64_t tick) {
          // Addresses and values are parallel lists: entry i of one belongs to entry i of the
          // other, so both are filled in the same loop. One message carries the whole tick.
          ListAddressSet addresses;
          ListValueSet values;
          for (int16_t b = 0; b < kBuses; ++b) {
            (void)addresses.GetAddresses().AppendItem(BusPosition(b));
            (void)values.GetValues().AppendItem(ControlPointValue(TickPoint(int(tick), b)));
          }
          return CreateAddressValueMessage(kMixerSetValuesCode, &addresses, &values);
        },
        [this](int64_t tick, int64_t atNanos) { sentAt[size_t(tick)].store(atNanos); }, kMaxTicks);
  }

  // Indexed by tick; 0 means that no send time is noted yet. Atomic because the setter thread
  // writes it while the GUI thread reads it in ControlPointValueUpdatesDone.
  std::array<std::atomic<int64_t>, kMaxTicks> sentAt{};
  // Declared after sentAt and so destroyed before it: the callback given to Start writes into that
  // array through this.
  bench_process::PacedSetter setter;
};

// A shown Panoscape window with one page per Panoscape bus, all 32 visible.
std::unique_ptr<PanoscapeWindow> OpenWindow() {
  auto window = std::make_unique<PanoscapeWindow>(Queue<String>(), kAllWindowTypesAllowed);
  window->SetHostDaemonPort(1);  // nobody there
  window->InitializeWindow();
  MessageRef state = ObtainMessageFromPool(MakeTypeCode("ovw;"));
  MessageRef buses = ObtainMessageFromPool();
  MessageRef pager = ObtainMessageFromPool();
  // The restored state asks for 32 visible cells, so that every bus page is on screen and takes
  // part in the painting. Any failure to build it ends in a null window, which the callers report.
  if (!state || !buses || !pager || pager->AppendInt32("visiblecells", kBuses) != 0 ||
      buses->AppendMessage("vpager", pager) != 0 || state->AppendMessage("pnw_buses", buses) != 0) {
    return nullptr;
  }
  uint32_t mode = 0;
  if (window->RestoreState(*state, mode) != 0) return nullptr;
  window->resize(1900, 1060);
  window->show();
  return window;
}

// Every page's scene for slot A, by the bus the page shows.
std::vector<PanoscapeGraphicsScene*> ScenesByBus(PanoscapeWindow& window) {
  // An entry stays null until a page shows that bus; AllPagesShown relies on this to tell when the
  // window is complete.
  std::vector<PanoscapeGraphicsScene*> scenes(size_t(kBuses), nullptr);
  PanoscapeBusesView* view = window.GetBusesView();
  for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
    PanoscapeBus* page = view->GetPage(i);
    if (page == nullptr) continue;
    const int32_t bus = page->GetShownBus();
    // A page may show no bus of the range, and its number must not be used as an index then.
    if (bus >= 0 && bus < kBuses) scenes[size_t(bus)] = page->GetScene(0);
  }
  return scenes;
}

bool AllPagesShown(PanoscapeWindow& window) {
  // Collected afresh at each call, because pages appear while the caller's loop processes events
  // between two calls.
  const std::vector<PanoscapeGraphicsScene*> scenes = ScenesByBus(window);
  return std::all_of(scenes.begin(), scenes.end(), [](const PanoscapeGraphicsScene* s) { return s != nullptr; });
}

void RunEventsFor(int64_t nanos) {
  // The deadline is checked only between slices, so the call can overrun by a slice or by one long
  // event handler.
  for (const int64_t until = NowNanos() + nanos; NowNanos() < until;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// Counts the position updates the window's chain delivers and notes when each was heard
// (the scenes move their items in the same pass); when the pass ends, each bus item must
// show the tick heard, and the time from that tick's send to its hearing is one sample.
class ItemLatencyWatch : public IControlPointValueSubscriber {
 public:
  // Keeps a reference to the rig and plain pointers to the window's scenes, so both must outlive
  // the watch; the benchmark declares it after them.
  ItemLatencyWatch(IControlPointValueUpdateGateway* gateway, const MixerRig& rig,
                   std::vector<PanoscapeGraphicsScene*> scenes)
      : IControlPointValueSubscriber(gateway, true), rig_(rig), scenes_(std::move(scenes)) {}
  void Subscribe() {
    ListAddressSet all;
    for (int16_t b = 0; b < kBuses; ++b) (void)all.GetAddresses().AppendItem(BusPosition(b));
    (void)GetGateway()->AddMixerSubscription(all, this);
  }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    // Values that arrive before counting is set, such as those heard while the window settles,
    // leave no trace in the figures.
    if (!counting || value.GetType() != kValueTypePoint) return;
    ++updates;
    // The time is taken here, but the item is checked only at the end of the pass: a scene may
    // hear the same value after this subscriber, and its item would still show the old position
    // now.
    pending_.push_back({address.GetComponent(2), TickOf(value.GetPoint().X()), NowNanos()});
  }
  void ControlPointValueUpdatesDone() override {
    for (const auto& [bus, tick, heardNanos] : pending_) {
      // Keeps foreign positions from indexing scenes_ or sentAt: x = -950 decodes to tick -50 and
      // is passed over. Such a value stays in updates but is neither a mismatch nor a sample.
      if (bus < 0 || bus >= kBuses || tick < 0 || tick >= kMaxTicks) continue;
      const OrvBusPositionItem* item = scenes_[size_t(bus)]->FindBusPosition(bus);
      // An item has one position, so if a pass brings two different ticks for one bus, at most one
      // of them can match; the other counts as a mismatch and gives no latency.
      if (item == nullptr || TickOf(ToMapCoordinates(item->pos()).X()) != tick) {
        ++itemMismatches;
        continue;
      }
      const int64_t sent = rig_.sentAt[size_t(tick)].load();
      // Without a noted send time the difference would be the bare clock reading, which would
      // swamp the percentiles.
      if (sent != 0) latencies.push_back(heardNanos - sent);
    }
    // Emptied with each pass, or old ticks would be compared with later positions.
    pending_.clear();
  }

  bool counting = false;
  uint64_t updates = 0;
  uint64_t itemMismatches = 0;
  std::vector<int64_t> latencies;

 private:
  const MixerRig& rig_;
  std::vector<PanoscapeGraphicsScene*> scenes_;
  struct Heard {
    int16_t bus;
    int tick;
    int64_t heardNanos;
  };
  std::vector<Heard> pending_;
};

void Report(benchmark::State& state, uint64_t updates, int64_t threadCpuNanos, std::vector<int64_t>& latencies,
            uint64_t mismatches) {
  state.counters["updates"] = double(updates);
  state.counters["item_mismatches"] = double(mismatches);
  // Nanoseconds per update equal microseconds per 1,000 updates, so no factor is needed:
  // 64,000,000 ns over 6,400 updates give 10,000.
  if (updates > 0) state.counters["gui_cpu_us_per_1000_updates"] = double(threadCpuNanos) / double(updates);
  // Must come before the percentiles: with no samples, size() - 1 would wrap around. The latency
  // counters are then left out of the report.
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  // Needs the sorted vector. The index is cut down to a whole number: with 6,400 samples p99 reads
  // index 6335 (0.99 * 6399 = 6335.01). The division turns nanoseconds into microseconds.
  auto percentile = [&](double p) { return double(latencies[size_t(p * double(latencies.size() - 1))]) / 1000.0; };
  state.counters["latency_p50_us"] = percentile(0.50);
  state.counters["latency_p99_us"] = percentile(0.99);
}

void BM_PanoscapeWindow_BusPositionsThroughMixer(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  MixerRig rig;
  if (!rig.ok) {
    state.SkipWithError("a process did not start or took no configuration");
    return;
  }
  for (auto _ : state) {
    // A cue server that takes the connection and never answers: the pair stays up.
    uint16_t cuePort = 0;
    // Declared before the window, so the socket stays open until the window is gone.
    const platform::UniqueDescriptor cueServer(CreateListeningSocket(0, 4, &cuePort, kLoopbackIPAddress));
    std::unique_ptr<PanoscapeWindow> window = OpenWindow();
    if (!window) {
      state.SkipWithError("window state not restored");
      return;
    }
    // The ports have to be in place before ConnectTo uses them; both are chosen at run time.
    window->SetPortBases(rig.mixerPort, cuePort);
    window->ConnectTo("127.0.0.1");
    // The configuration comes from the mixer daemon: one page per Panoscape bus.
    for (const int64_t until = NowNanos() + 20'000'000'000; NowNanos() < until && !AllPagesShown(*window);) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    // The loop above also ends after 20 s without the pages, so the condition is tested again
    // before the scenes are used.
    if (!AllPagesShown(*window)) {
      state.SkipWithError("the mixer's configuration did not give 32 bus pages");
      return;
    }
    ItemLatencyWatch watch(&window->GetMixerGateway(), rig, ScenesByBus(*window));
    watch.Subscribe();
    // Half a second of events lets the work of opening and subscribing run off before the CPU
    // reading starts.
    RunEventsFor(500'000'000);
    // Set before the setter starts, so that the first tick counts too.
    watch.counting = true;
    rig.StartSetter();
    // This clock covers the calling thread alone: the setter thread and the daemon processes stay
    // out of the GUI figure.
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    bench_gui::RunEventLoopUntil([&] { return rig.setter.done.load(); });
    const int64_t cpu = NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
    rig.setter.Join();
    Report(state, watch.updates, cpu, watch.latencies, watch.itemMismatches);
  }
}
// One iteration is a whole 4 s run, about 200 ticks of 32 updates. Real time is used because the
// run is paced by the clock, not by this thread's work.
BENCHMARK(BM_PanoscapeWindow_BusPositionsThroughMixer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The peer: the same 32 pages, their bus items moved by a 50 Hz GUI timer that hands both
// scenes of every page the new point, as a delivery does; no network at all.
void BM_PanoscapeWindow_BusPositionsFromTimer(benchmark::State& state) {
  if (App() == nullptr) {
    state.SkipWithError("no application");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<PanoscapeWindow> window = OpenWindow();
    if (!window) {
      state.SkipWithError("window state not restored");
      return;
    }
    ConfigRef config(new Config);
    IndexRangeSet buses, outputs;
    (void)buses.AppendRange(IndexRange(0, kBuses - 1));
    (void)outputs.AppendRange(IndexRange(0, 15));
    (void)config->PutSingleMapping(ControlPointAddress(component::kPanoscape, component::kBus), buses);
    (void)config->PutSingleMapping(ControlPointAddress(component::kOutput), outputs);
    const ControlPointAddress configAddress(component::kSystem, component::kConfig);
    // This window is never connected, so the configuration is handed directly to the window and to
    // its buses view.
    window->ControlPointValueUpdated(configAddress, ControlPointValue(config));
    window->GetBusesView()->ControlPointValueUpdated(configAddress, ControlPointValue(config));
    for (const int64_t until = NowNanos() + 20'000'000'000; NowNanos() < until && !AllPagesShown(*window);) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!AllPagesShown(*window)) {
      state.SkipWithError("no 32 bus pages");
      return;
    }
    std::vector<std::array<PanoscapeGraphicsScene*, 2>> scenes{size_t(kBuses)};
    PanoscapeBusesView* view = window->GetBusesView();
    for (uint32_t i = 0; i < view->GetNumStrips(); ++i) {
      PanoscapeBus* page = view->GetPage(i);
      const int32_t bus = page != nullptr ? page->GetShownBus() : -1;
      // Both slots are kept, since the timer moves the items of both scenes; only slot A's is
      // checked afterwards, as in the mixer run.
      if (bus >= 0 && bus < kBuses) scenes[size_t(bus)] = {page->GetScene(0), page->GetScene(1)};
    }
    RunEventsFor(500'000'000);

    uint64_t updates = 0;
    uint64_t mismatches = 0;
    std::vector<int64_t> latencies;
    int tick = 0;
    const int64_t start = NowNanos();
    bool done = false;
    QTimer mover;
    // Qt's default coarse timer may be off by 5 %, which is 1 ms at this interval and would show
    // up in the latencies.
    mover.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mover, &QTimer::timeout, &mover, [&] {
      if (NowNanos() - start >= kRunNanos || tick >= kMaxTicks) {
        done = true;
        mover.stop();
        return;
      }
      // The schedule is fixed from the start, so lateness does not shift later due times. Tick 0
      // is due after one interval, tick 9 at start + 200 ms.
      const int64_t due = start + int64_t(tick + 1) * kIntervalNanos;
      for (int16_t b = 0; b < kBuses; ++b) {
        const ControlPointValue value(TickPoint(tick, b));
        for (PanoscapeGraphicsScene* scene : scenes[size_t(b)]) scene->UpdateBusPosition(b, value, false);
        // Counted once per bus although two scenes move, to match the one delivery per bus that
        // the watch counts.
        ++updates;
      }
      const int64_t now = NowNanos();
      for (int16_t b = 0; b < kBuses; ++b) {
        const OrvBusPositionItem* item = scenes[size_t(b)][0]->FindBusPosition(b);
        if (item == nullptr || TickOf(ToMapCoordinates(item->pos()).X()) != tick) ++mismatches;
        // All 32 samples of a tick share one time, taken after the last bus has moved, so each
        // holds the timer's lateness plus the whole move. A timeout ahead of its due time counts
        // as 0.
        latencies.push_back(std::max<int64_t>(0, now - due));
      }
      ++tick;
    });
    const int64_t cpuBefore = NowNanos(CLOCK_THREAD_CPUTIME_ID);
    mover.start(int(kIntervalNanos / 1'000'000));
    bench_gui::RunEventLoopUntil([&] { return done; });
    Report(state, updates, NowNanos(CLOCK_THREAD_CPUTIME_ID) - cpuBefore, latencies, mismatches);
  }
}
BENCHMARK(BM_PanoscapeWindow_BusPositionsFromTimer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
