// ZebLoadPanelBench.cpp — one refresh of the resource bars over 32 frames (every DSP ID's load summed
// from the pages' cards and rows per DSP, or in the one walk the configuration window makes; the
// bus counts, the bars set), beside summing the same card estimates from a flat array.
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebLoadPanel.h"
#include "windows/frame/ZebSlot.h"

#include "FrameBenchSupport.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kLoadFrames = 32;
// Card types by frame slot (A, B, C, Slot 0, hardware 1-4, Slot X): inputs, outputs, a system and
// an expansion DSP module, controller, playback and room-acoustics cards.
constexpr int32_t kLoadLayout[9] = {30, 13, 12, 14, 17, 19, 15, 9, 23};

// Sums each DSP's load over the pages, as the configuration window does.
class LoadBenchOwner : public framebench::BenchConfigOwner {
 public:
  int32_t GetDSPLoad(int32_t dsp) const override {
    int32_t sum = 0;
    for (ZebConfigDisplay* page : pages) sum += page->GetDSPLoad(dsp);
    return sum;
  }
  QList<ZebConfigDisplay*> pages;
};

struct LoadedFrames {
  LoadedFrames() {
    widgetbench::App();
    for (int32_t f = 0; f < kLoadFrames; ++f) {
      auto frame = std::make_unique<ZebFrame>(nullptr, &owner, f, QStringLiteral("Frame %1").arg(f + 1));
      Message empty;
      frame->RestoreFromMessage(empty, false);
      for (int32_t slot = 0; slot < 9; ++slot) frame->GetSlots()[slot]->SelectCardType(kLoadLayout[slot]);
      owner.pages.append(frame.get());
      frames.push_back(std::move(frame));
    }
    QCoreApplication::sendPostedEvents();
    dsps = owner.GetIndexSet(kIndexKindDSPIDs)->GetClaimedIndices();
    for (auto& frame : frames) {
      for (ZebSlot* slot : frame->GetSlots()) {
        if (slot->GetCard() == nullptr) continue;
        for (int32_t dsp : dsps) {
          const int32_t estimate = slot->GetCard()->GetDSPLoadEstimate(dsp);
          if (estimate != 0) flat.emplace_back(dsp, estimate);
        }
      }
    }
  }
  ~LoadedFrames() {
    owner.pages.clear();
    frames.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  LoadBenchOwner owner;
  std::vector<std::unique_ptr<ZebFrame>> frames;
  std::vector<int32_t> dsps;
  std::vector<std::pair<int32_t, int32_t>> flat;  // (DSP ID, estimate) of each card that loads it
};

void BM_ZebLoadPanel_Refresh(benchmark::State& state) {
  LoadedFrames frames;
  ZebLoadPanel panel(nullptr);
  panel.resize(400, 300);
  for (auto _ : state) {
    panel.Refresh(frames.owner, frames.owner.pages);
    benchmark::DoNotOptimize(panel.GetDSPBars().size());
  }
  state.counters["dsp_ids"] = static_cast<double>(frames.dsps.size());
}
BENCHMARK(BM_ZebLoadPanel_Refresh)->Unit(benchmark::kMicrosecond);

// The configuration window's refresh: one walk over the pages collects every DSP's load.
void BM_ZebLoadPanel_OnePassRefresh(benchmark::State& state) {
  LoadedFrames frames;
  ZebLoadPanel panel(nullptr);
  panel.resize(400, 300);
  const ZebIndexSet& dspIDs = *frames.owner.GetIndexSet(kIndexKindDSPIDs);
  for (auto _ : state) {
    panel.RefreshFromPages(dspIDs, frames.owner.pages);
    benchmark::DoNotOptimize(panel.GetDSPBars().size());
  }
  state.counters["dsp_ids"] = static_cast<double>(frames.dsps.size());
}
BENCHMARK(BM_ZebLoadPanel_OnePassRefresh)->Unit(benchmark::kMicrosecond);

// The sums alone: every DSP ID's load from the pages, without the bars.
void BM_ZebLoadPanel_PageSums(benchmark::State& state) {
  LoadedFrames frames;
  for (auto _ : state) {
    int64_t total = 0;
    for (int32_t dsp : frames.dsps) total += frames.owner.GetDSPLoad(dsp);
    benchmark::DoNotOptimize(total);
  }
  state.counters["dsp_ids"] = static_cast<double>(frames.dsps.size());
}
BENCHMARK(BM_ZebLoadPanel_PageSums)->Unit(benchmark::kMicrosecond);

void BM_FlatEstimates_Sum(benchmark::State& state) {
  LoadedFrames frames;
  std::vector<int64_t> totals(64);
  for (auto _ : state) {
    std::fill(totals.begin(), totals.end(), 0);
    for (const auto& [dsp, estimate] : frames.flat) totals[static_cast<size_t>(dsp) & 63] += estimate;
    benchmark::DoNotOptimize(totals.data());
  }
  state.counters["dsp_ids"] = static_cast<double>(frames.dsps.size());
  state.counters["entries"] = static_cast<double>(frames.flat.size());
}
BENCHMARK(BM_FlatEstimates_Sum)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
