// ReelixDeckSubcueEditorBench.cpp — a deck-mode editor loading a 127-entry media value and writing one edit back, beside inflating and reading (or saving and deflating) the same deck alone.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "db/ReelixDeckData.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace msgkit {
namespace {

using namespace component;

constexpr int kEntries = 127;
constexpr int64_t kSecond = 48000;
const ControlPointAddress kBenchMedia(kReelix, kDeck, kMedia, 0, 1);

/// Counts instead of recording, so a long run does not grow a call list.
class CountingValueGateway : public testkit::RecordingGateway {
 public:
  int64_t sets = 0;
  int64_t subscriptionCalls = 0;
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) override {
    ++subscriptionCalls;
    return 0;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) override {
    ++subscriptionCalls;
    return 0;
  }
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                              IControlPointValueSubscriber*, int32_t) override {
    ++sets;
    return 0;
  }
  void BeginBatch(const char*) override {}
  [[nodiscard]] int32_t EndBatch() override { return 0; }
};

/// 127 playback entries on 4 of 16 sends, 10 s each, every 3 s: the deck the mixer holds.
/// Another `variant` names and places every entry differently.
ReelixDeckData BenchDeck(int variant = 0) {
  ReelixDeckData deck;
  for (int i = 0; i < kEntries; ++i) {
    ReelixDeckEntryRef e(new ReelixDeckEntry);
    e->SetFileName(String(("show/act" + std::to_string(i / 10) + "/take" + std::to_string(i + variant * 1000) + ".wav").c_str()));
    e->SetPlayAt(int64_t(i) * 3 * kSecond + variant * kSecond);
    e->SetPlayLength(10 * kSecond);
    const int first = (i * 5) % 13 + 1;
    e->SetChannelsFromText(String((std::to_string(first) + "-" + std::to_string(first + 3)).c_str()), 1);
    (void)deck.GetEntries().PutValue(uint8_t(i), e);
  }
  deck.SetDeckKey("Act 1");
  return deck;
}

/// The media value as the mixer sends it: the deck's data compressed at level 9.
MessageRef CompressedDeck(int variant = 0) {
  MessageRef plain = ObtainMessageFromPool(3);
  (void)BenchDeck(variant).SaveToMessage(*plain);
  return CompressMessage(plain, 9, true);
}

/// A copy of `m` under a reference of its own: a value the subscriber has not seen yet.
MessageRef Fresh(const MessageRef& m) {
  MessageRef copy = ObtainMessageFromPool(m->what);
  *copy = *m;
  return copy;
}

/// A deck-mode editor bound as a deck strip binds it, shown.
struct BoundDeck {
  CountingValueGateway values;
  ReelixDeckSubcueEditor editor{false, &values, nullptr, nullptr, nullptr};
  BoundDeck() {
    editor.SetBaseAddress(ControlPointAddress(kReelix, kDeck, kMedia));
    editor.SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1));
    editor.SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
    editor.SetPageIndices(0, 1, 0);
    editor.resize(1600, 800);
    editor.show();
  }
};

// Each arriving value (the shown deck again, as an echo is): inflate, read, 127 rows,
// conflicts, duration table.
void BM_DeckEditor_LoadMediaValue(benchmark::State& state) {
  (void)widgetbench::App();
  BoundDeck deck;
  const MessageRef values[2] = {CompressedDeck(), Fresh(CompressedDeck())};
  int which = 0;
  for (auto _ : state) {
    deck.editor.ControlPointValueUpdated(kBenchMedia, ControlPointValue(values[which]));
    which ^= 1;
  }
  state.counters["rows"] = double(deck.editor.GetRows().size());
  state.counters["sets"] = double(deck.values.sets);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeckEditor_LoadMediaValue)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// Each value another deck: every row's cells are drawn anew.
void BM_DeckEditor_LoadChangedMediaValue(benchmark::State& state) {
  (void)widgetbench::App();
  BoundDeck deck;
  const MessageRef values[2] = {CompressedDeck(0), CompressedDeck(1)};
  int which = 0;
  for (auto _ : state) {
    deck.editor.ControlPointValueUpdated(kBenchMedia, ControlPointValue(values[which]));
    which ^= 1;
  }
  state.counters["rows"] = double(deck.editor.GetRows().size());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeckEditor_LoadChangedMediaValue)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// One typed key: rows refreshed, deck written, compressed at level 9, compared, sent.
void BM_DeckEditor_EditWriteBack(benchmark::State& state) {
  (void)widgetbench::App();
  BoundDeck deck;
  deck.editor.ControlPointValueUpdated(kBenchMedia, ControlPointValue(CompressedDeck()));
  const QString keys[2] = {QStringLiteral("Act 1"), QStringLiteral("Act 2")};
  int which = 0;
  for (auto _ : state) {
    which ^= 1;
    deck.editor.Widgets().keyEdit->setText(keys[which]);
    deck.editor.EmitDataChanged();
  }
  state.counters["sets"] = double(deck.values.sets);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeckEditor_EditWriteBack)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer of a load: the same value inflated and read into deck data, nothing shown.
void BM_DeckEditor_InflateAndUnflattenAlone(benchmark::State& state) {
  const MessageRef value = CompressedDeck();
  for (auto _ : state) {
    const MessageRef plain = DecompressMessage(value);
    ReelixDeckData data;
    benchmark::DoNotOptimize(data.SetFromMessage(*plain));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeckEditor_InflateAndUnflattenAlone)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

// The peer of a write-back: the same deck saved and compressed at level 9.
void BM_DeckEditor_SaveAndDeflateAlone(benchmark::State& state) {
  const ReelixDeckData deck = BenchDeck();
  for (auto _ : state) {
    MessageRef plain = ObtainMessageFromPool(3);
    benchmark::DoNotOptimize(deck.SaveToMessage(*plain));
    benchmark::DoNotOptimize(CompressMessage(plain, 9, true).GetItem());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeckEditor_SaveAndDeflateAlone)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace msgkit
