// TapxWavePixmapCache.h — rendered waveform pixmaps of one overview request, per channel key, colour and size.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "tapxd/TapxWaveFormData.h"

#include <QColor>
#include <QPixmap>

#include <cstdint>

class QPainter;

namespace msgkit {

/// Widest rendering of one request, in pixels; wider (or under one pixel) is not drawn.
constexpr int32_t kMaxWaveformPixmapWidth = 16384;
/// Channel key of the all-channel maximum.
constexpr int32_t kMergedChannelsKey = -1;

/// A pixmap that remembers the colour it was filled with.
class TapxPixmapAndColor : public RefCountable {
 public:
  TapxPixmapAndColor(int32_t width, int32_t height, const QColor& color);
  /// One peak column at x: a vertical line through the middle, `value` 255 spanning the height.
  void DrawPeak(QPainter& painter, int32_t x, uint8_t value) const;
  /// Columns 0 .. count - 1 as DrawPeak draws them, in one call.
  void DrawPeaks(QPainter& painter, const uint8_t* values, uint32_t count) const;
  [[nodiscard]] QPixmap& GetPixmap() { return pixmap_; }
  [[nodiscard]] const QColor& GetColor() const { return color_; }

 private:
  QPixmap pixmap_;
  QColor color_;
};

/// The pixmaps drawn from one request, keyed by channel (or kMergedChannelsKey).
class TapxWavePixmapCache : public RefCountable {
 public:
  explicit TapxWavePixmapCache(const TapxWaveFormDataRef& data) : sourceData_(data) {}
  void SetWaveFormData(const TapxWaveFormDataRef& data) { sourceData_ = data; }
  [[nodiscard]] const TapxWaveFormDataRef& GetWaveFormData() const { return sourceData_; }
  /// The pixmap under `key` at this colour and size; a new one (`isNew`) replaces one of
  /// another colour or size. Null when it cannot be stored (logged).
  [[nodiscard]] TapxPixmapAndColor* GetPixmap(int32_t key, const QColor& color, int32_t width, int32_t height,
                                              bool& isNew);
  [[nodiscard]] bool HasPixmaps() const { return pixmaps_.GetNumItems() > 0; }
  void ClearPixmaps() { pixmaps_.Clear(); }

 private:
  Hashtable<int32_t, Ref<TapxPixmapAndColor>> pixmaps_;
  TapxWaveFormDataRef sourceData_;
};

using TapxWavePixmapCacheRef = Ref<TapxWavePixmapCache>;

/// The width in pixels of the request's whole range when [viewStart, viewEnd) spans
/// `viewWidth` pixels; 0 when the view is empty.
[[nodiscard]] int64_t WaveformRenderWidth(const TapxWaveFormData& data, int64_t viewStart, int64_t viewEnd,
                                          int32_t viewWidth);
/// The cache's pixmap of `channel` (modulo the channel count; negative: all merged) at
/// the current zoom, drawn once per colour and size; null when there are no channels,
/// the view is empty, or the rendering would lie outside 1..16384 pixels.
[[nodiscard]] QPixmap RenderWaveformPixmap(TapxWavePixmapCache& cache, int32_t channel, const QColor& color,
                                           int64_t viewStart, int64_t viewEnd, int32_t viewWidth, int32_t height);

}  // namespace msgkit
