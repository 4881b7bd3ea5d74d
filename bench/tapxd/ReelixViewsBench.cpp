// ReelixViewsBench.cpp — 4 Reelix units (4 decks and 8 channels each) fed position, status and meter updates through a window's gateway chain, beside plain text and meter cells fed the same values; GUI-thread CPU and repaints per update.
#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "tapxd/ReelixChannelsView.h"
#include "tapxd/ReelixDecksView.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "util/SimplePageController.h"
#include "util/ValueNormalizerFactory.h"
#include "widgets/OrvMeter.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QGridLayout>

#include <ctime>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

using widgetbench::App;
using namespace component;

// Each unit is configured with 32 decks below, of which four are shown. The feed moves the shown
// ones alone, so its deck updates have a visible target.
constexpr int16_t kUnits = 4;
constexpr int16_t kDecksShown = 4;
constexpr int16_t kChannelsPerUnit = 8;
// One second of the feed: 100 updates, a third each positions, statuses and meters.
constexpr int kUpdates = 100;

// CPU time of the calling thread alone, in microseconds. Both readings of a pair must come from
// the same thread.
double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

/// Counts the paint events of every widget of the process.
class PaintCounter : public QObject {
 public:
  // Counting lasts exactly as long as the object lives, so it is created after a screen is built
  // and must be gone before the application is.
  PaintCounter() { App()->installEventFilter(this); }
  ~PaintCounter() override { App()->removeEventFilter(this); }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(object, event);
  }
  uint64_t paints = 0;
};

// Builds the configuration by hand that a mixer would send: units 0 to 3, decks 0 to 31 for each,
// and the inputs feeding each unit's channels.
ControlPointValue UnitsConfig() {
  ConfigRef config(new Config);
  DoubleMappingRef decks(new DoubleMapping);
  DoubleValueRangeMappingRef chans(new DoubleValueRangeMapping);
  for (int16_t u = 0; u < kUnits; ++u) {
    (void)decks->PutValue(IndexRangeSet(IndexRange(u, u)), IndexRangeSet(IndexRange(0, 31)));
    // A fresh list per unit, in channel order: unit 2 gets inputs 16 to 23.
    MessageRef list = GetMessageFromPool(0);
    for (int16_t c = 0; c < kChannelsPerUnit; ++c) (void)list->AppendInt32("chans", kChannelsPerUnit * u + c);
    (void)chans->PutValue(IndexRangeSet(IndexRange(u, u)), list);
  }
  (void)config->PutDoubleMapping(ControlPointAddress(kReelix, kDeck), decks);
  (void)config->PutDoubleValueRangeMapping(ControlPointAddress(kReelix, kInput, kChannel), chans);
  (void)config->PutSingleMapping(ControlPointAddress(kReelix), IndexRangeSet(IndexRange(0, kUnits - 1)));
  return ControlPointValue(config);
}

// One value as a message from the mixer daemon brings it: one incoming burst.
void Deliver(CompleteControlPointValueUpdateGateway& chain, const ControlPointAddress& address,
             const ControlPointValue& value) {
  // The begin and end calls must stay paired around the delivery, so that each value costs the
  // chain a whole burst.
  chain.BeginIncomingBatch();
  chain.DeliverValueUpdates(SingleAddressSet(address), SingleValueSet(value));
  chain.EndIncomingBatch();
}

// Update i of the feed: a deck's position, a deck's status or a channel's input meter.
void Feed(CompleteControlPointValueUpdateGateway& chain, int i) {
  // The kind changes with every update and the target with every third. Update 16 has n = 5, so it
  // sets the status of unit 1, deck 1 to 5 % 3 = 2. All 16 decks are visited in 48 updates and all
  // 32 meters in 96.
  const int n = i / 3;
  const int16_t u = int16_t(n % kUnits), d = int16_t((n / kUnits) % kDecksShown);
  ControlPointAddress address;
  ControlPointValue value;
  switch (i % 3) {
    case 0:
      address = ControlPointAddress(kReelix, kDeck, kPosition, u, d);
      value = ControlPointValue(int64_t(480 * i));
      break;
    case 1:
      address = ControlPointAddress(kReelix, kDeck, kStatus, u, d);
      // A deck comes round again 16 steps of n later, and 16 is no multiple of 3, so its status
      // differs each time.
      value = ControlPointValue(int32_t(n % 3));
      break;
    default:
      address = ControlPointAddress(kInput, kMeter, int16_t(n % (kUnits * kChannelsPerUnit)));
      // Levels run from -60 to -11. Input 0 gets -58 at update 2 and -12 when its turn comes again
      // at update 98.
      value = ControlPointValue(float(-60 + i % 50));  // decibels, so each moves the bar
      break;
  }
  Deliver(chain, address, value);
}

// Base of both screens. The wire is declared before the chain that points to it, and the chain is
// connected before a derived screen creates its widgets and outlives them.
struct Chain {
  widgetbench::MemoryTransmitter wire;
  CompleteControlPointValueUpdateGateway chain{nullptr, &wire, 0, 100};
  Chain() { chain.NetworkConnected(0); }
};

/// The four unit strips of a Reelix window: channels above decks, each unit its own page.
struct Units : Chain {
  QWidget top;
  SimplePageController pages[kUnits];
  std::vector<ReelixChannelsView*> channels;
  std::vector<ReelixDecksView*> decks;
  // Time as the views see it, which moves only when Settle advances it.
  uint64_t nowMicros = 1'000'000;

  Units() {
    auto* grid = new QGridLayout(&top);
    for (int16_t u = 0; u < kUnits; ++u) {
      auto* c = new ReelixChannelsView(&chain, &chain, &pages[u], &top);
      auto* d = new ReelixDecksView(nullptr, &chain, &chain, nullptr, &pages[u], &top);
      // The channel strips are given their unit's deck view, so both must exist before this call.
      c->SetDecksView(d);
      for (OrvPageView* v : {static_cast<OrvPageView*>(c), static_cast<OrvPageView*>(d)}) {
        // The clock reads nowMicros through this object, so a Units must stay where it was built.
        v->SetClock([this] { return nowMicros; });
      }
      grid->addWidget(c, 0, u);
      grid->addWidget(d, 1, u);
      grid->setRowStretch(1, 3);
      channels.push_back(c);
      decks.push_back(d);
      // Sets the unit index on its own page controller, which is how four otherwise equal view
      // pairs show different units.
      pages[u].PageChanged(u, 0, 0);
    }
    top.resize(1920, 1080);
    top.show();
    // The configuration has to be worked in before the pagers are widened, and widening changes
    // the strips again, hence a Settle after each step.
    Deliver(chain, ControlPointAddress(kSystem, kConfig), UnitsConfig());
    Settle();
    for (ReelixDecksView* d : decks) d->GetDecksPager()->SetNumVisibleCells(kDecksShown);
    Settle();
  }
  // Runs the pending strip updates; the clock moves past each wait for the mixer's answer.
  void Settle() {
    // Each call moves the views' clock on by 12 seconds without waiting in real time. Several
    // rounds are run because one update can lead to the next, with events handled before and after
    // the strips are rebuilt.
    for (int round = 0; round < 4; ++round) {
      nowMicros += 3'000'000;
      QCoreApplication::processEvents();
      for (ReelixChannelsView* c : channels) c->UpdateStrips();
      for (ReelixDecksView* d : decks) d->UpdateStrips();
      QCoreApplication::processEvents();
    }
  }
  // Requires the exact strip counts, so that a half-built screen is not measured as a cheap one.
  [[nodiscard]] bool Complete() const {
    for (int16_t u = 0; u < kUnits; ++u) {
      if (channels[u]->GetNumStrips() != uint32_t(kChannelsPerUnit) || decks[u]->GetNumStrips() != uint32_t(kDecksShown)) {
        return false;
      }
    }
    return true;
  }
};

/// The same points on plain cells alone: a position and a status text cell per deck and
/// a meter per channel.
struct Cells : Chain {
  QWidget top;
  std::vector<std::unique_ptr<QWidget>> owned;

  Cells() {
    auto* grid = new QGridLayout(&top);
    int row = 0;
    for (int16_t u = 0; u < kUnits; ++u) {
      for (int16_t d = 0; d < kDecksShown; ++d, ++row) {
        // Cells are children of top, which deletes them, so no pointers are kept.
        auto* position = new OrvTextWidget(&chain, nullptr, &top);
        // Positions are shown as time code, so the text cell also pays for formatting the number.
        position->SetDisplayNormalizer(GetSampleSMPTEDisplayNormalizer(5));
        position->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kPosition, u, d));
        auto* status = new OrvTextWidget(&chain, nullptr, &top);
        status->SetBaseAddress(ControlPointAddress(kReelix, kDeck, kStatus, u, d));
        grid->addWidget(position, row, 0);
        grid->addWidget(status, row, 1);
      }
    }
    for (int16_t i = 0; i < kUnits * kChannelsPerUnit; ++i) {
      auto* meter = new OrvMeterWidget(true, &chain, nullptr, &top);
      meter->SetNormalizer(GetMeterLevelNormalizer());
      meter->SetRangeInfo(GetDefaultMeterColorRanges());
      meter->SetBaseAddress(ControlPointAddress(kInput, kMeter, i));
      // Meters fill two columns of 16 to the right of the text cells: input 20 goes to row 4,
      // column 3.
      grid->addWidget(meter, i % 16, 2 + i / 16);
    }
    // The same size as the Reelix screen, to keep painting comparable.
    top.resize(1920, 1080);
    top.show();
    QCoreApplication::processEvents();
  }
};

// Works with whatever screen has a chain member, so both screens get the same feed and the same
// accounting.
template <typename Screen>
void RunFeed(benchmark::State& state, Screen& screen) {
  PaintCounter counter;
  double cpu = 0;
  uint64_t paints = 0;
  // Runs on across iterations, so the feed continues where it stopped instead of repeating its
  // first second.
  int i = 0;
  for (auto _ : state) {
    const double cpuBefore = ThreadCpuMicros();
    const uint64_t paintsBefore = counter.paints;
    for (int k = 0; k < kUpdates; ++k, ++i) {
      Feed(screen.chain, i);
      // Events are handled after each single update, so repaints of different updates are not
      // merged and their cost falls within the measured span.
      QCoreApplication::processEvents();
    }
    cpu += ThreadCpuMicros() - cpuBefore;
    paints += counter.paints - paintsBefore;
  }
  // With 10 iterations this is 1,000 updates, the divisor for both counters.
  const double updates = double(state.iterations()) * kUpdates;
  state.SetItemsProcessed(int64_t(updates));
  state.counters["gui_cpu_us_per_update"] = cpu / updates;
  state.counters["repaints_per_update"] = double(paints) / updates;
}

void BM_ReelixUnits_Feed(benchmark::State& state) {
  (void)App();
  Units units;
  // Checked before the feed starts, since updates for missing strips would cost next to nothing
  // and flatter the result.
  if (!units.Complete()) {
    state.SkipWithError("the units did not build 4 decks and 8 channels each");
    return;
  }
  RunFeed(state, units);
}
// The library picks the iteration count here, which works because the screen is built once and the
// feed can run on indefinitely.
BENCHMARK(BM_ReelixUnits_Feed)->Unit(benchmark::kMillisecond);

void BM_PlainCells_Feed(benchmark::State& state) {
  (void)App();
  Cells cells;
  RunFeed(state, cells);
}
BENCHMARK(BM_PlainCells_Feed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
