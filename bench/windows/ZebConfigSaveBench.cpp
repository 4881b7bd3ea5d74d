// ZebConfigSaveBench.cpp — saving 32 frames that hold every card kind and the system extensions
// (every page's SaveToMessage into one configuration), beside the mixer daemon's first pass over
// the saved configuration (GenerateIOPoints), which walks the same frames, cards and rows.
#include "msgkit/message/Message.h"
#include "ravozo/Zeb9ConfigGenerator.h"
#include "support/SysexWriter.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebSlot.h"

#include "FrameBenchSupport.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kSaveFrames = 32;
// Card types by frame slot (A, B, C, Slot 0, hardware 1-4, Slot X), two layouts in turn, so
// that between them every card kind sits on a frame.
constexpr int32_t kLayouts[2][9] = {{12, 11, 8, 14, 17, 19, 15, 9, 23}, {30, 10, 35, 14, 31, 18, 28, 15, 23}};

class NullSysexSender : public ISysexSender {
 public:
  int32_t SendSysex(const SysexWriter& writer) override {
    benchmark::DoNotOptimize(&writer);
    return 0;
  }
};

struct SavedPages {
  SavedPages() {
    widgetbench::App();
    for (int32_t f = 0; f < kSaveFrames; ++f) {
      auto frame = std::make_unique<ZebFrame>(nullptr, &owner, f, QStringLiteral("Frame %1").arg(f + 1));
      Message empty;
      frame->RestoreFromMessage(empty, false);
      for (int32_t slot = 0; slot < 9; ++slot) frame->GetSlots()[slot]->SelectCardType(kLayouts[f % 2][slot]);
      pages.push_back(std::move(frame));
    }
    auto extensions = std::make_unique<ZebSystemPlugins>(nullptr, &owner, QStringLiteral("System"));
    Message state;
    for (int32_t type : {22, 27, 22, 24}) {
      Message card;
      (void)card.AppendInt32("cardType", type);
      Message entry;
      (void)entry.AppendMessageCopy("card", card);
      (void)state.AppendMessageCopy("slot", entry);
    }
    extensions->RestoreFromMessage(state, true);
    pages.push_back(std::move(extensions));
    QCoreApplication::sendPostedEvents();
  }
  ~SavedPages() {
    pages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  [[nodiscard]] int32_t Save(Message& config) {
    for (auto& page : pages) {
      MessageRef state = GetMessageFromPool();
      MessageRef entry = GetMessageFromPool();
      if (!state.IsValid() || !entry.IsValid() || page->SaveToMessage(*state, nullptr) != 0) return -1;
      if (entry->AppendBool("enabled", true) != 0 || entry->AppendMessage("state", state) != 0) return -1;
      if (config.AppendMessage("frame", entry) != 0) return -1;
    }
    return 0;
  }

  framebench::BenchConfigOwner owner;
  std::vector<std::unique_ptr<ZebConfigDisplay>> pages;
};

void BM_ZebConfigSave_AllPages(benchmark::State& state) {
  SavedPages saved;
  for (auto _ : state) {
    Message config;
    if (saved.Save(config) != 0) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(config.GetNumFields());
  }
  state.SetItemsProcessed(state.iterations() * (kSaveFrames + 1));
}
BENCHMARK(BM_ZebConfigSave_AllPages)->Unit(benchmark::kMillisecond);

void BM_Zeb9ConfigGenerator_GenerateIOPointsOverSaved(benchmark::State& state) {
  SavedPages saved;
  Message config;
  if (saved.Save(config) != 0) state.SkipWithError("save failed");
  const TargetDSPSet targets = Zeb9ConfigGenerator::GetConfigTargets(config);
  NullSysexSender sender;
  Zeb9ConfigGenerator generator(&sender);
  for (auto _ : state) {
    state.PauseTiming();
    Message copy;  // saved afresh: the pass writes its bases into the rows it walks
    if (saved.Save(copy) != 0) state.SkipWithError("save failed");
    Queue<IOPoint> points;
    state.ResumeTiming();
    generator.GenerateIOPoints(targets, copy, nullptr, points);
    benchmark::DoNotOptimize(points.GetNumItems());
  }
  state.SetItemsProcessed(state.iterations() * (kSaveFrames + 1));
}
BENCHMARK(BM_Zeb9ConfigGenerator_GenerateIOPointsOverSaved)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
