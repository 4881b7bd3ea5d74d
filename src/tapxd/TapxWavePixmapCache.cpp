// TapxWavePixmapCache.cpp — rendered waveform pixmaps of one overview request, per channel key, colour and size.
#include "tapxd/TapxWavePixmapCache.h"

#include "msgkit/util/OutOfMemory.h"

#include <QPainter>

#include <cmath>
#include <new>
#include <vector>

namespace msgkit {

// Draws the peaks of one waveform request into pixmaps and keeps them for reuse.
// RenderWaveformPixmap checks the view, gets the width from WaveformRenderWidth, asks the cache
// for a pixmap and paints it only when it is new, using columns from ResamplePeaks. The cache
// holds one pixmap per channel key, so a different colour or size replaces the earlier one.
TapxPixmapAndColor::TapxPixmapAndColor(int32_t width, int32_t height, const QColor& color)
    : pixmap_(width, height), color_(color) {}

void TapxPixmapAndColor::DrawPeak(QPainter& painter, int32_t x, uint8_t value) const {
  const int32_t h = pixmap_.height();
  // Dividing by 512 gives half of value / 256 of the height: value 128 at height 100 reaches 25
  // pixels each way, from 25 to 75.
  const int32_t half = h * int32_t(value) / 512;
  painter.drawLine(x, h / 2 - half, x, h / 2 + half);
}

// Uses the same geometry as DrawPeak but hands all the lines to the painter in one call.
void TapxPixmapAndColor::DrawPeaks(QPainter& painter, const uint8_t* values, uint32_t count) const {
  const int32_t h = pixmap_.height();
  std::vector<QLine> lines(count);
  for (uint32_t x = 0; x < count; ++x) {
    const int32_t half = h * int32_t(values[x]) / 512;
    lines[x] = QLine(int32_t(x), h / 2 - half, int32_t(x), h / 2 + half);
  }
  painter.drawLines(lines.data(), int(count));
}

// The table keeps the returned pixmap alive, so the pointer holds only until its entry is replaced
// or removed. On null, isNew is left as it was.
TapxPixmapAndColor* TapxWavePixmapCache::GetPixmap(int32_t key, const QColor& color, int32_t width, int32_t height,
                                                   bool& isNew) {
  if (Ref<TapxPixmapAndColor>* held = pixmaps_.GetValuePointer(key)) {
    const QPixmap& p = (*held)->GetPixmap();
    if ((*held)->GetColor() == color && p.width() == width && p.height() == height) {
      isNew = false;
      return held->GetItem();
    }
    (void)pixmaps_.RemoveEntry(key);
  }
  TapxPixmapAndColor* made = new (std::nothrow) TapxPixmapAndColor(width, height, color);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  // Takes ownership before the insert, so a failed PutValue releases the pixmap.
  const Ref<TapxPixmapAndColor> ref(made);
  if (pixmaps_.PutValue(key, ref) != 0) return nullptr;  // logged by the table
  isNew = true;
  return made;
}

int64_t WaveformRenderWidth(const TapxWaveFormData& data, int64_t viewStart, int64_t viewEnd, int32_t viewWidth) {
  if (viewWidth < 1 || viewEnd <= viewStart || data.GetPeakCount() == 0) return 0;
  const double timePerPeak = double(data.GetRangeEnd() - data.GetRangeStart()) / double(data.GetPeakCount());
  const double timePerPixel = double(viewEnd - viewStart) / double(viewWidth);
  if (!(timePerPixel > 0.0)) return 0;
  // A range of 480000 samples in a view of 960000 over 800 pixels has 1200 samples per pixel and
  // becomes 400 wide.
  const double n = std::trunc(double(data.GetPeakCount()) * timePerPeak / timePerPixel);
  return n > double(INT32_MAX) ? INT64_MAX : int64_t(n);
}

QPixmap RenderWaveformPixmap(TapxWavePixmapCache& cache, int32_t channel, const QColor& color, int64_t viewStart,
                             int64_t viewEnd, int32_t viewWidth, int32_t height) {
  TapxWaveFormData* data = cache.GetWaveFormData().GetItem();
  if (data == nullptr || data->GetChannelCount() == 0 || viewWidth < 1 || viewEnd <= viewStart || height < 1) {
    return QPixmap();
  }
  // Channels past the count wrap, so with two channels 3 shares the pixmap of 1. A negative
  // channel stays negative and selects the merged peaks.
  if (channel >= 0) channel %= int32_t(data->GetChannelCount());
  const int64_t n = WaveformRenderWidth(*data, viewStart, viewEnd, viewWidth);
  // Checked before the cache is asked, so an oversized pixmap is never allocated and n can be
  // narrowed afterwards.
  if (n < 1 || n > kMaxWaveformPixmapWidth) return QPixmap();
  bool isNew = false;
  TapxPixmapAndColor* pixmap = cache.GetPixmap(channel, color, int32_t(n), height, isNew);
  if (pixmap == nullptr) return QPixmap();
  // A reused pixmap comes back as it was painted; bytes received since then are not added here.
  if (isNew) {
    pixmap->GetPixmap().fill(color);
    if (const uint8_t* peaks = data->GetChannelPeaks(channel)) {
      std::vector<uint8_t> columns(static_cast<size_t>(n));
      const uint32_t drawn =
          ResamplePeaks(peaks, data->GetPeakCount(), data->GetReceivedCount(), uint32_t(n), columns.data());
      QPainter painter(&pixmap->GetPixmap());
      painter.setPen(Qt::black);
      // Only the first drawn columns get lines; those still waiting for bytes keep the fill
      // colour. The painter ends with this block, before the pixmap is copied out.
      pixmap->DrawPeaks(painter, columns.data(), drawn);
    }
  }
  return pixmap->GetPixmap();
}

}  // namespace msgkit
