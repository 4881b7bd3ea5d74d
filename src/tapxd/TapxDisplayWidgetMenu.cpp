// TapxDisplayWidgetMenu.cpp — a timeline track's context menu: its state, popping it up and carrying out a choice.
#include "tapxd/TapxDisplayWidget.h"

#include "db/ReelixGainEnvelopeList.h"
#include "qtsupport/OrvInputDialog.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvPopupMenu.h"

#include <algorithm>
#include <vector>

namespace msgkit {

namespace {

// Entry kinds the unit has file information for: playback and record.
bool DescribesFile(const ReelixDeckEntry* entry) { return entry != nullptr && entry->GetKind() <= 1; }

}  // namespace

TapxTrackMenuState TapxDisplayWidget::GetTrackMenuState(uint8_t t, int32_t lane) const {
  TapxTrackMenuState s;
  const ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(t);
  const ReelixDeckEntry* e = entry != nullptr ? entry->GetItem() : nullptr;
  s.editable = ComputeEnabledState();
  s.hasTimeSelection = HasTimeSelection();
  s.trackCount = int32_t(selectedTrackIDs_.GetNumItems()) + (selectedTrackIDs_.ContainsKey(t) ? 0 : 1);
  int64_t start = 0;
  int64_t end = 0;
  int32_t width = 0;
  if (GetEntryVisibleSpan(t, start, end, width) == 0) {
    s.renderSamples = end - start;
    s.renderPixels = width;
  }
  s.renderSpanText = QString::fromUtf8(SamplesToTimeText(s.renderSamples, timeCodeFormat_).Cstr());
  s.audible = e != nullptr && IsDeckPlaybackMode(e->GetKind());
  s.trackRendering = waveforms_.IsTrackRendering(t);
  for (uint32_t i = 0; i < 256 && !s.anyRendering; ++i) s.anyRendering = waveforms_.IsTrackRendering(uint8_t(i));
  s.trackHasWaveform = waveforms_.GetCaches(t) != nullptr;
  for (uint32_t i = 0; i < 256 && !s.anyWaveforms; ++i) s.anyWaveforms = waveforms_.GetCaches(uint8_t(i)) != nullptr;
  s.hasLoopRegion = e != nullptr && (e->GetLoopStart() > 0 || e->GetLoopEnd() >= 0);
  if (e != nullptr) {
    int64_t low = 0;
    int64_t high = 0;
    const EnvelopeEntryContext context = GetEnvelopeContext(t, const_cast<ReelixDeckEntry&>(*e));
    GetSelectionInEntryTime(selectionStart_, selectionEnd_, context.start, low, high);
    s.envelopePointsInSelection = HasEnvelopePointsInSelection(context, low, high, lane);
    s.envelopeType = GetEntryEnvelopeType(*e, lane);
  }
  s.fileInformation = DescribesFile(e);
  TrackIDSet::Iterator it(selectedTrackIDs_, kHashtableIteratorNoRegister);
  const uint8_t* id;
  bool* unused;
  while (!s.fileInformation && it.GetNextKeyAndValue(id, unused) == 0) {
    const ReelixDeckEntryRef* other = deckData_.GetEntries().GetValuePointer(*id);
    s.fileInformation = other != nullptr && DescribesFile(other->GetItem());
  }
  return s;
}

void TapxDisplayWidget::ShowTrackMenu(uint8_t t, int32_t lane) {
  envelopeLane_ = lane;
  auto* menu = new OrvPopupMenu(true, this);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int value1, int value2, int id, QAction*) { MenuItemChosen(value1, value2, id); });
  for (const TapxTrackMenuItem& item : BuildTrackMenuItems(GetTrackMenuState(t, lane))) {
    if (item.id == kMenuSeparator) {
      menu->addSeparator();
    } else {
      (void)menu->AddItem(item.text, item.id, item.enabled);
    }
  }
  menu->Go(0, t, -1);
}

void TapxDisplayWidget::MenuItemChosen(int, int trackID, int itemID) {
  if (trackID < 0 || trackID > 255) return;
  const uint8_t t = uint8_t(trackID);
  const bool editable = ComputeEnabledState();
  const auto commitIfModified = [this] {
    if (!deckModified_) return;
    CommitDeckChanges(false);
    update();
  };
  switch (itemID) {
    case kMenuRenderTrackWaveform:
      RenderTrackWaveform(t);
      break;
    case kMenuRenderAllWaveforms: {
      ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries(), kHashtableIteratorNoRegister);
      const uint8_t* id;
      ReelixDeckEntryRef* entry;
      std::vector<uint8_t> ids;
      while (it.GetNextKeyAndValue(id, entry) == 0) ids.push_back(*id);
      for (uint8_t each : ids) RenderTrackWaveform(each);
      break;
    }
    case kMenuCancelWaveform:
      StopWaveformRendering(t);
      break;
    case kMenuCancelAllWaveforms:
      for (uint32_t i = 0; i < 256; ++i) StopWaveformRendering(uint8_t(i));
      break;
    case kMenuClearWaveformImage:
      ClearWaveformImage(t);
      break;
    case kMenuClearAllWaveformImages:
      for (uint8_t each : waveforms_.GetTracks()) ClearWaveformImage(each);
      waveforms_.ClearAllCaches();  // and those of entries that have gone meanwhile
      update();
      break;
    case kMenuLoopRegion:
      if (editable) {
        if (SetLoopRegionFromSelection(t)) {
          SetTimeSelection(kNoTime, kNoTime);
          commitIfModified();
        }
      }
      break;
    case kMenuClipToSelection:
      if (editable && ClipTracksToSelection(t)) {
        SetTimeSelection(kNoTime, kNoTime);
        commitIfModified();
      }
      break;
    case kMenuMakeBatchFile:
      if (editable) MakeBatchFileFromTrack(t);
      break;
    case kMenuAdjustEnvelopeLevels: {
      auto* dialog = new OrvInputDialog(
          true, tr("Adjust Selected Gain Levels"),
          tr("Enter a delta value, in decibels.  This value will be added to the decibel level of all selected "
             "level-points."),
          QStringLiteral("0.0dB"), this);
      const int32_t lane = envelopeLane_;
      connect(dialog, &OrvInputDialog::OptionChosen, this,
              [this, lane, t](int result, const QString& text, const MessageRef& request, int, int) {
                AdjustSelectedEnvelopeLevels(result, text, request, lane, t);
              });
      dialog->Go(envelopeLane_, t, MessageRef());
      break;
    }
    case kMenuConvertToSimple:
      ConvertToSimpleEnvelope(t, envelopeLane_, kGainEnvelopeSimple, false);
      break;
    case kMenuConvertToLoopAware:
      ConvertToSimpleEnvelope(t, envelopeLane_, kGainEnvelopeLoopAware, false);
      break;
    case kMenuFileInformation:
      DisplayFileInfo(t);
      break;
    case kMenuClearEnvelopePoints: {
      ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(t);
      if (!editable || entry == nullptr || !*entry) break;
      const EnvelopeEntryContext context = GetEnvelopeContext(t, **entry);
      int64_t low = 0;
      int64_t high = 0;
      GetSelectionInEntryTime(selectionStart_, selectionEnd_, context.start, low, high);
      if (ClearEnvelopePointsInSelection(context, low, high, envelopeLane_) > 0) deckModified_ = true;
      commitIfModified();
      break;
    }
    default:
      break;
  }
}

bool TapxDisplayWidget::SetLoopRegionFromSelection(int32_t t) {
  const int64_t a = std::min(selectionStart_, selectionEnd_);
  const int64_t b = std::max(selectionStart_, selectionEnd_);
  bool changed = false;
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry || (int32_t(*id) != t && !selectedTrackIDs_.ContainsKey(*id))) continue;
    ReelixDeckEntry& e = **entry;
    const int64_t start = deckData_.GetPlayOffset() + e.GetPlayAt();
    const int64_t length = ComputeEntryPlayLength(*id, e);
    int64_t loopStart = 0;
    int64_t loopEnd = length;
    if (HasTimeSelection() && length >= 0 && length != kNoTime) {
      loopStart = std::clamp(a - start, int64_t(0), length);
      loopEnd = std::clamp(b - start, loopStart, length);
    }
    // Envelope points keep their place on the timeline across the new loop.
    const int64_t duration = GetTrackFileDuration(*id);
    Queue<GainPointTable> absolute;
    const ReelixGainEnvelopeListRef list = e.GetGainEnvelopeList();
    if (list && list->ToAbsoluteTables(absolute, e, duration) != 0) {
      (void)WriteLogLine(kLogError, "TapxDisplayWidget:  Error martialling absolute envelope-values!\n");
    }
    e.SetLoopStart(loopStart);
    e.SetLoopEnd(loopEnd == length ? -1 : loopEnd);
    if (list && list->FromAbsoluteTables(absolute, e, duration) != 0) {
      (void)WriteLogLine(kLogError, "TapxDisplayWidget:  Error remartialling relative envelope-values!\n");
    }
    deckModified_ = true;
    valuesChanged_ = true;
    changed = true;
    if (e.GetLoops() != 1) RebuildPixmapCaches(*id);
  }
  return changed;
}

void TapxDisplayWidget::AdjustSelectedEnvelopeLevels(int result, const QString& text, const MessageRef&, int lane,
                                                     int trackID) {
  if (result == 0 || trackID < 0 || trackID > 255 || !ComputeEnabledState()) return;
  const float delta = ParseLevelDelta(text);
  if (delta == 0.0f) return;
  ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(uint8_t(trackID));
  if (entry == nullptr || !*entry) return;
  const EnvelopeEntryContext context = GetEnvelopeContext(uint8_t(trackID), **entry);
  int64_t low = 0;
  int64_t high = 0;
  GetSelectionInEntryTime(selectionStart_, selectionEnd_, context.start, low, high);
  if (AdjustEnvelopePointsInSelection(context, low, high, lane, delta) <= 0) return;
  deckModified_ = true;
  CommitDeckChanges(false);
  update();
}

}  // namespace msgkit
