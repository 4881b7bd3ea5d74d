// TapxWaveformBench.cpp — resampling stored peak bytes and drawing a deck of waveform rows, beside a plain max-per-pixel loop and QPainter::drawLines.
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "tapxd/TapxWavePixmapCache.h"
#include "tapxd/TapxDisplayWidget.h"
#include "tapxd/TapxWaveFormData.h"
#include "widgets/WidgetBenchSupport.h"

#include <benchmark/benchmark.h>

#include <QLine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace msgkit {
namespace {

constexpr uint32_t kStoredPeaks = 1000000;
constexpr int32_t kDeckRows = 127;
constexpr int32_t kScreenWidth = 1920;
constexpr int32_t kScreenHeight = 1080;
// Integer division: 1080 / 127 gives 8, so the rows cover 8 * 127 = 1016 lines and the last 64
// lines of the screen lie below every row.
constexpr int32_t kRowHeight = kScreenHeight / kDeckRows;

// Repeatable noise from a fixed seed: a shorter run is a prefix of a longer one, so the compared
// benchmarks work on the same input.
std::vector<uint8_t> MakePeaks(uint32_t n) {
  std::vector<uint8_t> peaks(n);
  uint32_t state = 12345;
  for (uint8_t& p : peaks) {
    state = state * 1103515245u + 12345u;
    // The top byte is taken because the low bits of a generator that wraps at 2^32 repeat after
    // very short cycles.
    p = uint8_t(state >> 24);
  }
  return peaks;
}

// The peer: each pixel takes the maximum of the bytes of its slice.
uint32_t PlainMaxPerPixel(const uint8_t* peaks, uint32_t count, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x) {
    // The product needs 64 bits: at width 16384 over 1000000 peaks it passes 16 billion. Slices
    // meet without gaps, as one ends where the next begins: pixel 0 reads bytes 0 to 60, pixel 1
    // bytes 61 to 121.
    const uint32_t from = uint32_t(uint64_t(x) * count / width);
    // The from + 1 keeps a slice from being empty when width exceeds count: with 2 peaks over 4
    // pixels, pixel 0 would run from 0 to 0 and now reads byte 0.
    const uint32_t to = std::max(from + 1, uint32_t(uint64_t(x + 1) * count / width));
    // Read before any test, so count must be at least 1; a width of 0 never gets here.
    uint8_t value = peaks[from];
    for (uint32_t i = from + 1; i < to; ++i) value = std::max(value, peaks[i]);
    out[x] = value;
  }
  return width;
}

void BM_TapxWaveform_Resample(benchmark::State& state) {
  const std::vector<uint8_t> peaks = MakePeaks(kStoredPeaks);
  const uint32_t width = uint32_t(state.range(0));
  std::vector<uint8_t> out(width);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ResamplePeaks(peaks.data(), kStoredPeaks, kStoredPeaks, width, out.data()));
    // Makes the compiler assume memory is read here, so the bytes stored in out count as used.
    benchmark::ClobberMemory();
  }
  // Items are stored bytes, not pixels written, so the rates at both widths can be compared.
  state.SetItemsProcessed(int64_t(state.iterations()) * kStoredPeaks);
}
// 1000 pixels take exactly 1000 bytes each; 16384 pixels take about 61.04, so that run has slices
// of uneven length.
BENCHMARK(BM_TapxWaveform_Resample)->Arg(1000)->Arg(16384);

void BM_PlainMaxPerPixel_Resample(benchmark::State& state) {
  const std::vector<uint8_t> peaks = MakePeaks(kStoredPeaks);
  const uint32_t width = uint32_t(state.range(0));
  std::vector<uint8_t> out(width);
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlainMaxPerPixel(peaks.data(), kStoredPeaks, width, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStoredPeaks);
}
BENCHMARK(BM_PlainMaxPerPixel_Resample)->Arg(1000)->Arg(16384);

// One request per deck row, each with a full screen width of received bytes.
struct DeckOfWaveforms {
  // Declared first, hence destroyed last: the waveform objects below are given its address.
  testkit::RecordingGateway gateway;
  std::vector<TapxWaveFormDataRef> data;
  // Runs parallel to data: index t in both is deck row t.
  std::vector<TapxWavePixmapCacheRef> caches;

  DeckOfWaveforms() {
    const std::vector<uint8_t> peaks = MakePeaks(kScreenWidth);
    for (int32_t t = 0; t < kDeckRows; ++t) {
      const ControlPointAddress address(component::kReelix, component::kTrack, component::kShapeFactor, 1,
                                        int16_t(256 + t));
      // The range end, 4800 * 1920 = 9216000, is the one the repaint passes to
      // RenderWaveformPixmap, so the whole range is drawn with one stored byte for each pixel
      // column.
      TapxWaveFormDataRef d(new TapxWaveFormData(nullptr, t, &gateway, address, kScreenWidth, 0, 4800 * kScreenWidth));
      (void)d->RequestNextChunk();
      MessageRef answer = ObtainMessageFromPool();
      (void)answer->AppendTypedData("wfres", peaks.data(), kScreenWidth, kRawTypeCode);
      Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
      Ref<ListValueSet> values(NewObject<ListValueSet>());
      (void)addresses->GetAddresses().AppendItem(address);
      (void)values->GetValues().AppendItem(ControlPointValue(answer));
      // Plays the server's part by hand. The key is read only after the request was made, and
      // address and answer both sit at index 0 of their lists, which is what pairs them.
      d->KeyedValuesReceived(d->GetRequestKey(), ControlPointAddressSetRef(addresses),
                             ControlPointValueSetRef(values));
      caches.push_back(TapxWavePixmapCacheRef(new TapxWavePixmapCache(d)));
      data.push_back(d);
    }
  }
};

// Every row's pixmap drawn anew (as after new bytes arrive) and put on a 1920 x 1080 screen.
void BM_TapxWaveform_DeckRepaint(benchmark::State& state) {
  (void)widgetbench::App();
  DeckOfWaveforms deck;
  QPixmap screen(kScreenWidth, kScreenHeight);
  for (auto _ : state) {
    // Lives for one iteration, so painting on screen has ended before the next painter opens on
    // it.
    QPainter painter(&screen);
    for (int32_t t = 0; t < kDeckRows; ++t) {
      // Cleared inside the timed loop, so that a pixmap kept from the previous round cannot stand
      // in for the drawing.
      deck.caches[size_t(t)]->ClearPixmaps();
      const QPixmap row = RenderWaveformPixmap(*deck.caches[size_t(t)], 0, Qt::white, 0, 4800 * kScreenWidth,
                                               kScreenWidth, kRowHeight);
      painter.drawPixmap(0, t * kRowHeight, row);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDeckRows * kScreenWidth);
}
BENCHMARK(BM_TapxWaveform_DeckRepaint)->Unit(benchmark::kMillisecond);

// The timeline itself: 127 entries with complete waveforms, painted at 1920 x 1080.
void BM_TapxDisplayWidget_DeckRepaint(benchmark::State& state) {
  (void)widgetbench::App();
  // Must outlive the widget, which holds its address; declaration order sees to that.
  testkit::RecordingGateway gateway;
  TapxDisplayWidget widget(nullptr, &gateway, nullptr, nullptr);
  widget.resize(kScreenWidth, kScreenHeight);
  widget.show();  // a widget never shown renders nothing
  widget.SetPageIndices(1, 2, 0);
  widget.SetTrackDisplayHeight(35);  // every row on screen
  ReelixDeckData deck;
  for (int32_t t = 0; t < kDeckRows; ++t) {
    ReelixDeckEntryRef e(NewObject<ReelixDeckEntry>());
    e->SetFileName(String("take.wav"));
    // Starts are 4800 apart and each entry lasts 2880000, so all 127 overlap: the last one starts
    // at 126 * 4800 = 604800.
    e->SetPlayAt(int64_t(t) * 4800);
    e->SetPlayLength(2880000);
    (void)e->GetChannels().AppendItem(int16_t(t % 16));
    (void)deck.GetEntries().PutValue(uint8_t(t), e);
  }
  widget.SetDeckData(deck);
  // 3840 bytes are the upper limit for GetPeakCount() below, because that many bytes are copied
  // from this buffer into each answer.
  const std::vector<uint8_t> peaks = MakePeaks(kScreenWidth * 2);
  for (int32_t t = 0; t < kDeckRows; ++t) {
    widget.RenderTrackWaveform(uint8_t(t));
    TapxWaveFormData* data = widget.GetWaveFormData(uint8_t(t), 0);
    // A row without waveform data gets no answer; the "waveforms" counter shows how many rows have
    // some.
    if (data == nullptr) continue;
    MessageRef answer = ObtainMessageFromPool();
    (void)answer->AppendTypedData("wfres", peaks.data(), data->GetPeakCount(), kRawTypeCode);
    Ref<ListAddressSet> addresses(NewObject<ListAddressSet>());
    Ref<ListValueSet> values(NewObject<ListValueSet>());
    (void)addresses->GetAddresses().AppendItem(data->GetAddress());
    (void)values->GetValues().AppendItem(ControlPointValue(answer));
    data->KeyedValuesReceived(data->GetRequestKey(), ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  }
  int32_t requested = 0;
  for (int32_t t = 0; t < kDeckRows; ++t) requested += widget.GetWaveFormData(uint8_t(t), 0) != nullptr;
  state.counters["waveforms"] = requested;
  state.counters["rows"] = double(widget.GetDeckData().GetEntries().GetNumItems());
  state.counters["rowHeight"] = widget.GetTrackRowHeight();
  QPixmap screen(kScreenWidth, kScreenHeight);
  for (auto _ : state) {
    for (int32_t t = 0; t < kDeckRows; ++t) {
      // As after new bytes: every row's waveform is drawn anew.
      if (const TapxWaveformStore::CacheQueue* caches = widget.GetWaveforms().GetCaches(uint8_t(t))) {
        // Clears every cache of the row, since a row may hold more than one.
        for (uint32_t i = 0; i < caches->GetNumItems(); ++i) (*caches)[i]->ClearPixmaps();
      }
    }
    // Paints synchronously into the pixmap, so the work falls inside the iteration instead of
    // waiting for the event loop.
    widget.render(&screen);
  }
  // Items are pixel columns, 127 * 1920 = 243840 per round, the same unit as in the other two
  // repaint benchmarks.
  state.SetItemsProcessed(int64_t(state.iterations()) * kDeckRows * kScreenWidth);
}
BENCHMARK(BM_TapxDisplayWidget_DeckRepaint)->Unit(benchmark::kMillisecond);

// The peer: the same segments, already computed, drawn by one drawLines per row pixmap.
void BM_QPainterDrawLines_DeckRepaint(benchmark::State& state) {
  (void)widgetbench::App();
  const std::vector<uint8_t> peaks = MakePeaks(kScreenWidth);
  std::vector<QLine> lines(kScreenWidth);
  for (int32_t x = 0; x < kScreenWidth; ++x) {
    // Scales a peak to at most half a row: 255 gives 8 * 255 / 512 = 3, a line from y 1 to y 7.
    // Peaks below 64 give 0, a single point at y 4.
    const int32_t half = kRowHeight * peaks[size_t(x)] / 512;
    lines[size_t(x)] = QLine(x, kRowHeight / 2 - half, x, kRowHeight / 2 + half);
  }
  QPixmap screen(kScreenWidth, kScreenHeight);
  for (auto _ : state) {
    QPainter painter(&screen);
    for (int32_t t = 0; t < kDeckRows; ++t) {
      // Created inside the loop, so allocating and filling a pixmap per row is part of the
      // measured cost.
      QPixmap row(kScreenWidth, kRowHeight);
      row.fill(Qt::white);
      {
        // The inner braces end this painter before row is used as the source of drawPixmap.
        QPainter rowPainter(&row);
        rowPainter.setPen(Qt::black);
        rowPainter.drawLines(lines.data(), kScreenWidth);
      }
      painter.drawPixmap(0, t * kRowHeight, row);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kDeckRows * kScreenWidth);
}
BENCHMARK(BM_QPainterDrawLines_DeckRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace msgkit
