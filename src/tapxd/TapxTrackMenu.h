// TapxTrackMenu.h — the items of a timeline track's context menu: ids, texts (singular or plural) and enabled states.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace msgkit {

/// Context-menu item ids of a track, in menu order.
enum TapxTrackMenuId : int32_t {
  kMenuRenderTrackWaveform = 10000,
  kMenuRenderAllWaveforms = 10001,
  kMenuCancelWaveform = 10002,
  kMenuCancelAllWaveforms = 10003,
  kMenuClearWaveformImage = 10004,
  kMenuClearAllWaveformImages = 10005,
  kMenuLoopRegion = 10006,
  kMenuClipToSelection = 10007,
  kMenuMakeBatchFile = 10008,
  kMenuAdjustEnvelopeLevels = 10009,
  kMenuConvertToSimple = 10010,
  kMenuConvertToLoopAware = 10011,
  kMenuFileInformation = 10012,
  kMenuClearEnvelopePoints = 10013,
};
/// The id of a separator line in a menu model.
constexpr int32_t kMenuSeparator = -1;
/// Most samples per pixel a waveform may be rendered at.
constexpr int64_t kMaxWaveformSamplesPerPixel = int64_t(1) << 28;

/// What decides the menu of the clicked track.
struct TapxTrackMenuState {
  bool editable = false;
  bool hasTimeSelection = false;
  /// Tracks the actions apply to: the selected ones, plus the clicked one when unselected.
  int32_t trackCount = 1;
  /// The entry's visible span in samples and the pixels it fills.
  int64_t renderSamples = 0;
  int32_t renderPixels = 0;
  QString renderSpanText;
  bool audible = false;
  bool trackRendering = false;
  bool anyRendering = false;
  bool trackHasWaveform = false;
  bool anyWaveforms = false;
  bool hasLoopRegion = false;
  bool envelopePointsInSelection = false;
  /// 0 simple, 1 loop-aware, 2 mixed.
  int32_t envelopeType = 1;
  bool fileInformation = false;
};

struct TapxTrackMenuItem {
  int32_t id = kMenuSeparator;
  QString text;
  bool enabled = false;
};

/// Rendering is possible when pixels are filled and each pixel covers at most 2^28 samples.
[[nodiscard]] bool CanRenderWaveform(int64_t samples, int32_t pixels);
/// The items in menu order, separators as kMenuSeparator.
[[nodiscard]] std::vector<TapxTrackMenuItem> BuildTrackMenuItems(const TapxTrackMenuState& state);
/// The level dialog's text read as the C library's atof reads it: "-3dB" is -3, "dB3" 0.
[[nodiscard]] float ParseLevelDelta(const QString& text);

}  // namespace msgkit
