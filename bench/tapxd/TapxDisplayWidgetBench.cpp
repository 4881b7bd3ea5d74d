// TapxDisplayWidgetBench.cpp — committing and re-reading a 127-entry deck through the timeline, beside zlib's compress2/uncompress of the same bytes.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "tapxd/TapxDisplayWidget.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace msgkit {
namespace {

constexpr uint8_t kEntries = 127;
const ControlPointAddress kDeckMedia(component::kReelix, component::kDeck, component::kMedia, 1, 2);

/// Keeps only the last value set, as a server would receive it.
class LastValueGateway : public testkit::RecordingGateway {
 public:
  ControlPointValue last;
  [[nodiscard]] int32_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet& values,
                                              IControlPointValueSubscriber*, int32_t) override {
    ValueIteratorRef it;
    if (values.GetIterator(it) != 0) return -1;
    if (const ControlPointValue* v = it->GetNextValue()) last = *v;
    return 0;
  }
  [[nodiscard]] int32_t AddMixerSubscription(const IControlPointAddressSet&, IControlPointValueSubscriber*) override {
    return 0;
  }
  [[nodiscard]] int32_t RemoveMixerSubscription(const IControlPointAddressSet&,
                                                IControlPointValueSubscriber*) override {
    return 0;
  }
};

/// A full deck: 127 playback entries of two channels each, with names, offsets and loops.
ReelixDeckData MakeDeck() {
  ReelixDeckData deck;
  for (uint8_t t = 0; t < kEntries; ++t) {
    ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
    char name[64];
    std::snprintf(name, sizeof(name), "show/act%u/scene%02u/take%03u_mix.wav", unsigned(t / 40), unsigned(t % 40),
                  unsigned(t));
    e->SetFileName(String(name));
    e->SetPlayAt(int64_t(t) * 48000 * 7);
    e->SetFileOffset(int64_t(t % 5) * 4800);
    e->SetPlayLength(t % 3 == 0 ? -1 : int64_t(48000) * (10 + t % 20));
    e->SetLoops(t % 4);
    e->SetLoopStart(48000);
    e->SetLengthHint(int64_t(48000) * 30);
    (void)e->GetChannels().AppendItem(int16_t((2 * t) % 64));
    (void)e->GetChannels().AppendItem(int16_t((2 * t + 1) % 64));
    (void)deck.GetEntries().PutValue(t, e);
  }
  return deck;
}

struct Timeline {
  LastValueGateway gateway;
  std::unique_ptr<TapxDisplayWidget> widget;
  Timeline() {
    (void)widgetbench::App();
    widget = std::make_unique<TapxDisplayWidget>(nullptr, &gateway, nullptr, nullptr);
    widget->SetPageIndices(1, 2, 0);
    widget->SetDeckData(MakeDeck());
  }
};

// One edit's round trip: the working copy saved into its "dbow" Message, compressed at
// level 9 and set; then that value inflated, read back and taken as the working copy.
void BM_TapxDisplayWidget_CommitAndReread(benchmark::State& state) {
  Timeline timeline;
  for (auto _ : state) {
    timeline.widget->SetDeckModified(true);
    timeline.widget->CommitDeckChanges(true);
    const MessageRef plain = DecompressMessage(timeline.gateway.last.GetMessage());
    ReelixDeckData data;
    if (!plain || data.SetFromMessage(*plain) != 0) {
      state.SkipWithError("the committed deck does not read back");
      break;
    }
    timeline.widget->SetDeckData(data);
  }
  benchmark::DoNotOptimize(timeline.widget->GetDeckData().GetEntries().GetNumItems());
  Message archive;
  if (timeline.widget->GetDeckData().SaveToMessage(archive) == 0) state.counters["flat_bytes"] = double(archive.FlattenedSize());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TapxDisplayWidget_CommitAndReread)->Unit(benchmark::kMicrosecond);

// The same value arriving as the widget's own control point: also renews the 384 deck
// and track subscriptions (here into a gateway that keeps none).
void BM_TapxDisplayWidget_CommitAndValueUpdate(benchmark::State& state) {
  Timeline timeline;
  int64_t n = 0;
  for (auto _ : state) {
    // Each round moves one entry, so every value differs from the stored one.
    ReelixDeckEntryRef* e = timeline.widget->GetWorkingDeckData().GetEntries().GetValuePointer(0);
    (*e)->SetPlayAt(++n);
    timeline.widget->SetDeckModified(true);
    timeline.widget->CommitDeckChanges(true);
    timeline.widget->ControlPointValueUpdated(kDeckMedia, timeline.gateway.last);
  }
  benchmark::DoNotOptimize(timeline.widget->GetDeckData().GetEntries().GetNumItems());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TapxDisplayWidget_CommitAndValueUpdate)->Unit(benchmark::kMicrosecond);

// Peer: zlib alone on the bytes the widget compresses (its working copy, in its row
// order, flattened), compress2 at level 9 and uncompress.
void BM_Zlib_Compress2UncompressDeck(benchmark::State& state) {
  Timeline timeline;
  Message archive;
  if (timeline.widget->GetDeckData().SaveToMessage(archive) != 0) {
    state.SkipWithError("the deck does not save");
    return;
  }
  std::vector<uint8_t> flat(archive.FlattenedSize());
  archive.Flatten(flat.data());
  std::vector<uint8_t> packed(compressBound(uLong(flat.size())));
  std::vector<uint8_t> unpacked(flat.size());
  for (auto _ : state) {
    uLongf packedSize = uLongf(packed.size());
    uLongf unpackedSize = uLongf(unpacked.size());
    if (compress2(packed.data(), &packedSize, flat.data(), uLong(flat.size()), 9) != Z_OK ||
        uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize) != Z_OK) {
      state.SkipWithError("zlib failed");
      break;
    }
    benchmark::DoNotOptimize(unpacked.data());
  }
  state.counters["flat_bytes"] = double(flat.size());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Zlib_Compress2UncompressDeck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace msgkit
