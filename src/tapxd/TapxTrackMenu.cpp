// TapxTrackMenu.cpp — the items of a timeline track's context menu: ids, texts (singular or plural) and enabled states.
#include "tapxd/TapxTrackMenu.h"

#include <QCoreApplication>

#include <cstdlib>

namespace msgkit {

namespace {

// Builds the context menu of a timeline track as a plain list of ids, texts and enabled flags,
// computed only from the state passed in. CanRenderWaveform decides which wording the two render
// items get; the other items are always present and differ only in text or enabled flag. Texts are
// looked up for translation under the TapxDisplayWidget context, so changing that context or a
// source text loses its translation. ParseLevelDelta is separate and turns typed text into a level
// change.
QString MenuText(const char* text) { return QCoreApplication::translate("TapxDisplayWidget", text); }

}  // namespace

// A quotient equal to the limit passes only without a remainder: 10 pixels take 10 * 2^28 samples,
// but one sample more is refused.
bool CanRenderWaveform(int64_t samples, int32_t pixels) {
  if (pixels <= 0 || samples < 0) return false;
  return samples / pixels < kMaxWaveformSamplesPerPixel ||
         (samples / pixels == kMaxWaveformSamplesPerPixel && samples % pixels == 0);
}

std::vector<TapxTrackMenuItem> BuildTrackMenuItems(const TapxTrackMenuState& s) {
  // Zero tracks also take the plural texts.
  const bool plural = s.trackCount != 1;
  const bool canRender = CanRenderWaveform(s.renderSamples, s.renderPixels);
  std::vector<TapxTrackMenuItem> items;
  const auto add = [&items](int32_t id, const QString& text, bool enabled) { items.push_back({id, text, enabled}); };
  const auto separator = [&items] { items.push_back({kMenuSeparator, QString(), false}); };

  if (canRender) {
    // The span is filled in after translation, so the lookup key keeps its %1 placeholder.
    add(kMenuRenderTrackWaveform, MenuText("Render Track Waveform (%1)").arg(s.renderSpanText), s.audible);
    add(kMenuRenderAllWaveforms, MenuText("Render All Track Waveforms (%1)").arg(s.renderSpanText), true);
  } else {
    add(kMenuRenderTrackWaveform,
        MenuText("Can't Render Track Waveform (too much data) (%1)").arg(s.renderSpanText), false);
    add(kMenuRenderAllWaveforms,
        MenuText("Can't Render All Track Waveforms (too much data) (%1)").arg(s.renderSpanText), false);
  }
  separator();
  add(kMenuCancelWaveform, MenuText("Cancel Waveform Rendering"), s.trackRendering);
  add(kMenuCancelAllWaveforms, MenuText("Cancel All Waveform Rendering"), s.anyRendering);
  separator();
  add(kMenuClearWaveformImage, MenuText("Clear Waveform Image"), s.trackHasWaveform);
  add(kMenuClearAllWaveformImages, MenuText("Clear All Waveform Images"), s.anyWaveforms);
  separator();
  const char* loopText = s.hasTimeSelection ? (plural ? "Set Tracks Loop Regions" : "Set Track Loop Region")
                                            : (plural ? "Clear Tracks Loop Regions" : "Clear Track Loop Region");
  // One id serves both setting and clearing, chosen by the time selection. Without a selection the
  // item is enabled only if there is a loop region to clear.
  add(kMenuLoopRegion, MenuText(loopText), s.editable && (s.hasTimeSelection || s.hasLoopRegion));
  add(kMenuClipToSelection, MenuText(plural ? "Clip Tracks to Selection" : "Clip Track to Selection"),
      s.editable && s.hasTimeSelection);
  add(kMenuMakeBatchFile, MenuText("Make Batch File from Track"), s.editable);
  separator();
  const bool points = s.editable && s.envelopePointsInSelection;
  add(kMenuAdjustEnvelopeLevels, MenuText("Adjust Envelope Levels in Selected Range"), points);
  // A mixed envelope (2) differs from both 0 and 1, so both conversions are offered; a pure one
  // offers only the other type.
  add(kMenuConvertToSimple, MenuText("Convert Envelope to 'Simple' Envelope Type"), s.editable && s.envelopeType != 0);
  add(kMenuConvertToLoopAware, MenuText("Convert Envelope to 'Loop-Aware' Envelope Type"),
      s.editable && s.envelopeType != 1);
  add(kMenuClearEnvelopePoints, MenuText("Clear Envelope Points in Selected Range"), points);
  separator();
  add(kMenuFileInformation, MenuText("Display File Format Information"), s.fileInformation);
  return items;
}

float ParseLevelDelta(const QString& text) {
  // The byte array is kept in a local because constData points into it while strtod reads.
  const QByteArray bytes = text.trimmed().toLatin1();
  return float(std::strtod(bytes.constData(), nullptr));
}

}  // namespace msgkit
