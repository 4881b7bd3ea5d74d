// TapxDisplayWidgetUnitData.cpp — the timeline's gain envelopes, waveform requests, scroll bars and file information.
#include "tapxd/TapxDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "db/ReelixGainEnvelopeList.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "tapxd/ReelixFileInfoDialog.h"

#include <new>

namespace msgkit {

EnvelopeEntryContext TapxDisplayWidget::GetEnvelopeContext(uint8_t t, ReelixDeckEntry& entry) const {
  const EntryTimeline timeline = GetEntryTimeline(t, entry);
  EnvelopeEntryContext context;
  context.entry = &entry;
  context.materialLength = GetTrackFileDuration(t);
  context.loopCount = timeline.loopCount;
  context.start = timeline.start;
  context.end = timeline.end;
  return context;
}

void TapxDisplayWidget::ConvertToSimpleEnvelope(uint8_t trackID, int32_t envelopeIndex, uint8_t targetType,
                                                bool noCommit) {
  ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(trackID);
  if (entry != nullptr && *entry && (*entry)->GetGainEnvelopeList()) {
    const EnvelopeEntryContext context = GetEnvelopeContext(trackID, **entry);
    const uint32_t count = (*entry)->GetGainEnvelopeList()->GetNumItems();
    const int32_t first = envelopeIndex < 0 ? 0 : envelopeIndex;
    const int32_t last = envelopeIndex < 0 ? int32_t(count) : envelopeIndex + 1;
    // A failure (logged) leaves that envelope whole and ends the operation; the lanes
    // converted before it stay converted.
    for (int32_t lane = first; lane < last; ++lane) {
      const int32_t result = ConvertEnvelopeType(context, lane, targetType);
      if (result > 0) deckModified_ = true;
      if (result < 0) break;
    }
  }
  if (noCommit || !deckModified_) return;
  CommitDeckChanges(false);
  update();
}

void TapxDisplayWidget::RenderTrackWaveform(uint8_t t) {
  const ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(t);
  if (entry == nullptr || !*entry || !IsDeckPlaybackMode((*entry)->GetKind())) return;
  int64_t start = 0;
  int64_t end = 0;
  int32_t width = 0;
  if (GetEntryVisibleSpan(t, start, end, width) != 0 || end <= start || width <= 0) return;
  const ControlPointAddress& deck = GetSubscribedAddress();
  const ControlPointAddress address(component::kReelix, component::kTrack, component::kShapeFactor, deck[3],
                                    int16_t(128 * deck[4] + t));
  TapxWaveFormData* made =
      new (std::nothrow) TapxWaveFormData(nullptr, waveformSerial_++, ValueGateway(), address, uint32_t(width), start, end);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const TapxWaveFormDataRef data(made);
  (void)waveforms_.StartRequest(MakeWaveformContentKey(deck[3], deck[4], t, **entry), t, data);  // logged there
}

TapxDisplayWidgetScrollBar* TapxDisplayWidget::CreateScrollBar(QWidget* parent, Qt::Orientation orientation) {
  auto* bar = new TapxDisplayWidgetScrollBar(orientation, parent);
  if (orientation == Qt::Vertical) {
    connect(bar, &QScrollBar::valueChanged, this, &TapxDisplayWidget::VerticalSliderChanged);
    connect(this, &TapxDisplayWidget::VerticalScaleOffsetChanged, bar, &TapxDisplayWidgetScrollBar::ScaleChanged);
    verticalScrollBar_ = bar;
  } else {
    connect(bar, &QScrollBar::valueChanged, this, &TapxDisplayWidget::HorizontalSliderChanged);
    connect(this, &TapxDisplayWidget::HorizontalScaleOffsetChanged, bar, &TapxDisplayWidgetScrollBar::ScaleChanged);
  }
  return bar;
}

void TapxDisplayWidget::DisplayFileInfo(uint8_t t) {
  const int16_t unit = GetSubscribedAddress()[3];
  if (unit < 0) return;
  auto* dialog = new ReelixFileInfoDialog(ValueGateway(), this);
  bool sent = false;
  const ReelixDeckEntryRef* clicked = deckData_.GetEntries().GetValuePointer(t);
  const ReelixDeckEntry* clickedEntry = clicked != nullptr ? clicked->GetItem() : nullptr;
  dialog->RequestFileInfo(unit, clickedEntry, fileInfoRequestCounter_, sent);
  TrackIDSet::Iterator it(selectedTrackIDs_, kHashtableIteratorNoRegister);
  const uint8_t* id;
  bool* unused;
  while (it.GetNextKeyAndValue(id, unused) == 0) {
    const ReelixDeckEntryRef* other = deckData_.GetEntries().GetValuePointer(*id);
    if (other == nullptr || other->GetItem() == clickedEntry) continue;
    dialog->RequestFileInfo(unit, other->GetItem(), fileInfoRequestCounter_, sent);
  }
  if (!sent) {
    delete dialog;
    return;
  }
  CenterPopupOnWidget(this, dialog);
  (void)ShowAndRaiseWindow(dialog);
}

}  // namespace msgkit
