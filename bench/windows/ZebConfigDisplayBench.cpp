// ZebConfigDisplayBench.cpp — restoring 33 configuration pages (template 1 on every frame and
// eight extension slots) beside building the same count of bare group boxes with a combo box.
#include "msgkit/message/Message.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/frame/ZebSlot.h"

#include "FrameBenchSupport.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr int32_t kFrames = 32;
constexpr int32_t kExtensionSlots = 8;

struct SavedPages {
  std::vector<Message> frames;
  Message extensions;
};

SavedPages MakeStates() {
  SavedPages saved;
  framebench::BenchConfigOwner owner;
  for (int32_t f = 0; f < kFrames; ++f) {
    ZebFrame frame(nullptr, &owner, f, QStringLiteral("Frame %1").arg(f + 1));
    Message empty;
    frame.RestoreFromMessage(empty, false);
    frame.ApplyTemplate(1);
    Message state;
    (void)frame.SaveToMessage(state, nullptr);
    saved.frames.push_back(state);
  }
  for (int32_t s = 0; s < kExtensionSlots; ++s) {
    Message entry;
    Message card;
    (void)card.AppendInt32("cardType", 22);
    (void)entry.AppendMessageCopy("card", card);
    (void)saved.extensions.AppendMessageCopy("slot", entry);
  }
  return saved;
}

void BM_ZebConfigDisplay_RestoreAllPages(benchmark::State& state) {
  widgetbench::App();
  const SavedPages saved = MakeStates();
  for (auto _ : state) {
    framebench::BenchConfigOwner owner;
    std::vector<std::unique_ptr<ZebConfigDisplay>> pages;
    for (int32_t f = 0; f < kFrames; ++f) {
      auto frame = std::make_unique<ZebFrame>(nullptr, &owner, f, QStringLiteral("Frame %1").arg(f + 1));
      frame->RestoreFromMessage(saved.frames[f], false);
      pages.push_back(std::move(frame));
    }
    auto extensions = std::make_unique<ZebSystemPlugins>(nullptr, &owner, QStringLiteral("Extensions"));
    extensions->RestoreFromMessage(saved.extensions, false);
    pages.push_back(std::move(extensions));
    benchmark::DoNotOptimize(pages.data());
    // A window's event loop would run here; left alone, deferred events pile up across iterations.
    QCoreApplication::sendPostedEvents();
    pages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.SetItemsProcessed(state.iterations() * (kFrames * 9 + kExtensionSlots));
}
BENCHMARK(BM_ZebConfigDisplay_RestoreAllPages)->Unit(benchmark::kMillisecond);

// The same number of slot widgets as plain Qt: a group box with a combo box of the same entries.
void BM_ZebConfigDisplay_BareGroupBoxes(benchmark::State& state) {
  widgetbench::App();
  const QStringList entries = {"Empty", "Expansion DSP Module", "Ambra DSP (disabled)", "Ambra DSP (8 channels)",
                               "Ambra DSP (16 channels)", "Corvane (MASTER)", "Corvane w/8 Reelix (MASTER)",
                               "Corvane w/16 Reelix (MASTER)", "Corvane w/24 Reelix (MASTER)", "Link Module"};
  for (auto _ : state) {
    std::vector<std::unique_ptr<QWidget>> pages;
    for (int32_t p = 0; p <= kFrames; ++p) {
      auto page = std::make_unique<QWidget>();
      auto* layout = new QVBoxLayout(page.get());
      const int32_t slots = p < kFrames ? 9 : kExtensionSlots;
      for (int32_t s = 0; s < slots; ++s) {
        auto* box = new QGroupBox(page.get());
        auto* boxLayout = new QVBoxLayout(box);
        auto* combo = new QComboBox(box);
        combo->addItems(entries);
        boxLayout->addWidget(combo);
        layout->addWidget(box);
      }
      pages.push_back(std::move(page));
    }
    benchmark::DoNotOptimize(pages.data());
    // A window's event loop would run here; left alone, deferred events pile up across iterations.
    QCoreApplication::sendPostedEvents();
    pages.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  state.SetItemsProcessed(state.iterations() * (kFrames * 9 + kExtensionSlots));
}
BENCHMARK(BM_ZebConfigDisplay_BareGroupBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
