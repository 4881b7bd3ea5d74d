// ZebEightChannelViewBench.cpp — a ripple over 50 rows of a card and a whole-row sub-type change
// on each of them, with the 50 rows' execute-on boxes shown and listening, beside the same claims
// and releases in a std::unordered_map of watcher lists; and one DSP ID change with its box
// rebuilds.
#include "msgkit/message/Message.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebChannel.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebEightChannelView.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebSlot.h"

#include "FrameBenchSupport.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace msgkit {
namespace {

// The widget card and the map peer both take their size from these two constants, so
// time_per_channel divides by the same channel count on either side.
constexpr int32_t kRows = 50;
constexpr int32_t kChannels = kRows * kRowChannels;

// The constructor builds all rows up front and hands each one the row before it, null for the
// first. Row() casts what GetRows() holds at that position without a check, so it depends on these
// rows being ZebEightChannelView objects added in index order.
class RowBenchCard : public ZebChannelCard {
 public:
  explicit RowBenchCard(ZebSlot* slot) : ZebChannelCard(nullptr, slot) {
    ZebEightChannelView* previous = nullptr;
    for (int32_t i = 0; i < kRows; ++i) {
      auto* row = new ZebEightChannelView(this, this, i, true, QStringLiteral("Outputs"), 0x7, previous, -1, 1, 0);
      AddRow(row, 0);
      previous = row;
    }
  }
  QString GetCardName() const override { return QStringLiteral("Bench"); }
  int32_t GetCardType() const override { return 13; }
  int32_t GetCardKind() const override { return 6; }
  QString GetChannelTitlePrefix() const override { return QStringLiteral("ao"); }
  bool IsAudioInterface() const override { return true; }
  ZebEightChannelView* Row(int32_t i) const { return static_cast<ZebEightChannelView*>(GetRows()[i]); }
};

// The owner is declared first and so is destroyed last, after the frame that was given its
// address. The card is built on one of the frame's slots, so the frame has to exist before it.
struct RowBench {
  RowBench() {
    widgetbench::App();
    frame = std::make_unique<ZebFrame>(nullptr, &owner, 0, QStringLiteral("Frame 1"));
    Message empty;
    frame->RestoreFromMessage(empty, false);
    card = std::make_unique<RowBenchCard>(frame->GetSlots()[4]);
    // The card is shown and its events run here, so that this work is over before a benchmark
    // takes its first rebuild count.
    card->show();
    QCoreApplication::processEvents();
    for (int32_t i = 0; i < kRows; ++i) card->Row(i)->GetChannel(0)->SetIndex(0);
  }
  // The card goes before the frame because it was constructed with a pointer to one of that
  // frame's slots.
  ~RowBench() {
    card.reset();
    frame.reset();
  }
  // A running total over the rows' boxes that includes rebuilds from setup, so callers read it
  // before the loop and report the difference.
  uint64_t Rebuilds() const {
    uint64_t total = 0;
    for (int32_t i = 0; i < kRows; ++i) total += card->Row(i)->GetExecuteOnBox()->GetRebuildCount();
    return total;
  }

  framebench::BenchConfigOwner owner;
  std::unique_ptr<ZebFrame> frame;
  std::unique_ptr<RowBenchCard> card;
};

void BM_ZebEightChannelView_Ripple(benchmark::State& state) {
  RowBench bench;
  ZebChannel* first = bench.card->Row(0)->GetChannel(0);
  const uint64_t before = bench.Rebuilds();
  int32_t start = 0;
  for (auto _ : state) {
    first->SetIndex(start);
    first->Ripple();
    // Posted events are delivered inside the timed loop, so work the ripple defers is charged to
    // the iteration that caused it.
    QCoreApplication::sendPostedEvents();
    // The start alternates between 0 and 1; with a fixed start, each pass would ask for the same
    // numbers again.
    start ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
  // A rate with the inversion flag gives seconds per channel: 1,000,000 channels in 2 s reads as 2
  // µs.
  state.counters["time_per_channel"] =
      benchmark::Counter(double(state.iterations() * kChannels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Averaged over iterations and rows: 5000 rebuilds in 100 iterations over 50 boxes gives 1.
  state.counters["rebuilds_per_box_op"] = double(bench.Rebuilds() - before) / double(state.iterations()) / kRows;
}
BENCHMARK(BM_ZebEightChannelView_Ripple)->Unit(benchmark::kMicrosecond);

void BM_ZebEightChannelView_SubTypeChangeAll(benchmark::State& state) {
  RowBench bench;
  bench.card->Row(0)->GetChannel(0)->Ripple();
  const uint64_t before = bench.Rebuilds();
  int32_t subType = 6;  // PFL L / PFL R, then back to Output
  for (auto _ : state) {
    for (int32_t i = 0; i < kRows; ++i) bench.card->Row(i)->SubTypeChangeAll(subType);
    QCoreApplication::sendPostedEvents();
    subType = subType == 6 ? 0 : 6;
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
  state.counters["time_per_channel"] =
      benchmark::Counter(double(state.iterations() * kChannels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rebuilds_per_box_op"] = double(bench.Rebuilds() - before) / double(state.iterations()) / kRows;
}
BENCHMARK(BM_ZebEightChannelView_SubTypeChangeAll)->Unit(benchmark::kMicrosecond);

// One DSP ID claimed and released again: every shown box rebuilds once per event-loop pass.
void BM_ZebEightChannelView_DSPIDChange(benchmark::State& state) {
  RowBench bench;
  // A bare claimant whose callback does nothing, so it adds no work of its own. Being declared
  // after bench, it is destroyed first, while the set it watches still exists.
  struct Claim : ZebIndexWatcher {
    explicit Claim(ZebIndexSet* set) : ZebIndexWatcher(set) {}
    void ClaimCountChanged(int32_t) override {}
  } claim(bench.owner.GetIndexSet(kIndexKindDSPIDs));
  const uint64_t before = bench.Rebuilds();
  int32_t passes = 0;
  for (auto _ : state) {
    // Three changes are made before events run, then a single one before the second run. If
    // rebuilds are merged per pass, the counter reads 1; one rebuild per change would read 2, four
    // changes over two passes.
    claim.SetIndex(7);
    claim.SetIndex(-1);
    claim.SetIndex(7);
    QCoreApplication::processEvents();
    claim.SetIndex(-1);
    QCoreApplication::processEvents();
    passes += 2;
  }
  state.counters["rebuilds_per_box_pass"] = double(bench.Rebuilds() - before) / double(passes) / kRows;
}
BENCHMARK(BM_ZebEightChannelView_DSPIDChange)->Unit(benchmark::kMicrosecond);

// The peer: the same claims and releases, with every claimant told its count, in an unordered
// map of watcher lists with a linear lowest-free search.
class MapIndexSet {
 public:
  // Every holder of the index is told the new list size, the newcomer included: a second claimant
  // sets both counts to 2. The watcher pointers are stored, so the counts must stay at their
  // addresses while claimed.
  void Claim(int32_t index, int32_t* watcher) {
    auto& list = claims_[index];
    list.push_back(watcher);
    for (int32_t* each : list) *each = int32_t(list.size());
  }
  void Release(int32_t index, int32_t* watcher) {
    auto found = claims_.find(index);
    if (found == claims_.end()) return;
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
    // An emptied list must leave the map, because IsClaimed and NextFree judge by the key alone.
    // The erase also ends the life of the list reference, hence the return.
    if (list.empty()) {
      claims_.erase(found);
      return;
    }
    for (int32_t* each : list) *each = int32_t(list.size());
  }
  bool IsClaimed(int32_t index) const { return claims_.count(index) != 0; }
  // Walks up from 0 to the first gap, so claims on 0, 1 and 3 give 2, and an empty map gives 0.
  int32_t NextFree() const {
    int32_t index = 0;
    while (claims_.count(index) != 0) ++index;
    return index;
  }

 private:
  std::unordered_map<int32_t, std::vector<int32_t*>> claims_;
};

// An index of -1 means no claim. SetIndex releases through the current set pointer, so set may be
// switched only while index is -1; otherwise the release would go to the wrong map and the old
// claim would stay.
struct MapChannel {
  MapIndexSet* set;
  int32_t index = -1;
  int32_t other = -1;
  int32_t count = 0;
  void SetIndex(int32_t value) {
    // Out-of-range values are clamped rather than refused: -5 becomes -1 and just releases.
    value = std::clamp(value, -1, kMaxChannelIndex);
    if (value == index) return;
    if (index >= 0) set->Release(index, &count);
    index = value;
    if (index >= 0) set->Claim(index, &count);
  }
};

void BM_UnorderedMapClaims_Ripple(benchmark::State& state) {
  MapIndexSet outputs;
  // Sized once and never grown, since the set keeps pointers to the count inside each element.
  std::vector<MapChannel> channels(kChannels, MapChannel{&outputs});
  int32_t start = 0;
  for (auto _ : state) {
    channels[0].SetIndex(start);
    // All later channels let go before any is renumbered. Going from start 0 to 1 without this,
    // channel 1 would take 2 while channel 2 still held it, and extra counts would be sent.
    for (int32_t i = 1; i < kChannels; ++i) channels[i].SetIndex(-1);
    for (int32_t i = 1; i < kChannels; ++i) channels[i].SetIndex(channels[i - 1].index + 1);
    benchmark::DoNotOptimize(channels.data());
    start ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
  state.counters["time_per_channel"] =
      benchmark::Counter(double(state.iterations() * kChannels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapClaims_Ripple)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapClaims_SubTypeChangeAll(benchmark::State& state) {
  MapIndexSet sets[2];
  std::vector<MapChannel> channels(kChannels, MapChannel{&sets[0]});
  for (int32_t i = 0; i < kChannels; ++i) channels[i].SetIndex(i);
  int32_t target = 1;
  for (auto _ : state) {
    for (int32_t row = 0; row < kRows; ++row) {
      int32_t saved[kRowChannels];
      // The whole row is released before any cell claims in the target set, with each old index
      // kept for the swap below.
      for (int32_t cell = 0; cell < kRowChannels; ++cell) {
        MapChannel& channel = channels[row * kRowChannels + cell];
        saved[cell] = channel.index;
        channel.SetIndex(-1);
      }
      for (int32_t cell = 0; cell < kRowChannels; ++cell) {
        MapChannel& channel = channels[row * kRowChannels + cell];
        int32_t taken = channel.other;
        channel.other = saved[cell];
        channel.set = &sets[target];
        // In the first iteration other is -1, so channel 5 searches past 0 to 4 and takes 5. From
        // the second on, the remembered index is free again in the set being returned to, and the
        // search is skipped.
        if (taken < 0 || channel.set->IsClaimed(taken)) taken = channel.set->NextFree();
        channel.SetIndex(taken);
      }
    }
    benchmark::DoNotOptimize(channels.data());
    target ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kChannels);
  state.counters["time_per_channel"] =
      benchmark::Counter(double(state.iterations() * kChannels), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapClaims_SubTypeChangeAll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
