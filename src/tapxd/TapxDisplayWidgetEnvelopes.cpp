// TapxDisplayWidgetEnvelopes.cpp — the timeline's gain-envelope operations on its working deck.
#include "tapxd/TapxDisplayWidget.h"

#include "db/ReelixGainEnvelopeList.h"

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

}  // namespace msgkit
