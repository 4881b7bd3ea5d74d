// TapxDisplayWidgetEditing.cpp — keyboard editing of the timeline: moving, jumping, clipping and deleting entries.
#include "tapxd/TapxDisplayWidget.h"

#include <QKeyEvent>

#include <algorithm>
#include <vector>

namespace msgkit {

namespace {

// Arrow-key steps in samples: plain, with Shift; Alt divides them by 100.
constexpr int64_t kArrowStepSamples = 9600;
constexpr int64_t kArrowFineStepSamples = 960;

}  // namespace

bool TapxDisplayWidget::ClipTracksToSelection(int32_t t) {
  if (!HasTimeSelection()) return false;
  bool clipped = false;
  const int64_t a = std::min(selectionStart_, selectionEnd_);
  const int64_t b = std::max(selectionStart_, selectionEnd_);
  const int64_t o = deckData_.GetPlayOffset();
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry || (int32_t(*id) != t && !selectedTrackIDs_.ContainsKey(*id))) continue;
    ReelixDeckEntry& e = **entry;
    e.SetFileOffset(e.GetFileOffset() + (a - o - e.GetPlayAt()));
    e.SetPlayLength(b - a);
    e.SetPlayAt(a - o);
    deckModified_ = true;
    valuesChanged_ = true;
    clipped = true;
    RebuildPixmapCaches(*id);
  }
  return clipped;
}

void TapxDisplayWidget::DeleteSelectedEntries() {
  ReelixDeckData copy = deckData_;
  bool removed = false;
  TrackIDSet::Iterator it(selectedTrackIDs_, kHashtableIteratorNoRegister);
  const uint8_t* id;
  bool* unused;
  while (it.GetNextKeyAndValue(id, unused) == 0) {
    if (copy.GetEntries().RemoveEntry(*id) != 0) continue;
    waveforms_.ClearTrack(*id);
    removed = true;
  }
  if (!removed) return;
  deckData_ = copy;
  deckModified_ = true;
  valuesChanged_ = true;
  CommitDeckChanges(true);
}

bool TapxDisplayWidget::JumpSelectedEntries(bool forward) {
  std::vector<int64_t> selectedTimes;
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries(), kHashtableIteratorNoRegister);
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (*entry && selectedTrackIDs_.ContainsKey(*id)) selectedTimes.push_back((*entry)->GetPlayAt());
  }
  if (selectedTimes.empty()) return false;
  const auto [earliest, latest] = std::minmax_element(selectedTimes.begin(), selectedTimes.end());
  if (*earliest != *latest) return MoveSelectedEntries(forward ? *latest : *earliest, true, false);

  const int64_t reference = *earliest;
  int64_t best = kNoTime;
  int64_t bestDistance = kNoTime;
  ReelixDeckData::EntryTable::Iterator others(deckData_.GetEntries(), kHashtableIteratorNoRegister);
  while (others.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry || selectedTrackIDs_.ContainsKey(*id)) continue;
    const int64_t at = (*entry)->GetPlayAt();
    ConsiderNearestTime(best, bestDistance, forward, reference, at);
    const int64_t length = ComputeEntryPlayLength(*id, **entry);
    if (length >= 0 && length != kNoTime) ConsiderNearestTime(best, bestDistance, forward, reference, at + length);
  }
  const int64_t position = GetDeckPosition();
  if (position != kNoTime) ConsiderNearestTime(best, bestDistance, forward, reference, position);
  if (best == kNoTime) {
    if (forward) return false;
    best = 0;
  }
  return MoveSelectedEntries(best, true, false);
}

void TapxDisplayWidget::keyPressEvent(QKeyEvent* event) {
  const bool editable = ComputeEnabledState();
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (event->key()) {
    case Qt::Key_Space:
      Q_EMIT TogglePlayPause();
      event->accept();
      return;
    case Qt::Key_X:
      if (editable && HasTimeSelection()) {
        if (ClipTracksToSelection(-1)) {
          SetTimeSelection(kNoTime, kNoTime);
          CommitDeckChanges(false);
          update();
        }
      }
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Q_EMIT Stop();
      event->accept();
      return;
    case Qt::Key_Delete:
      if (editable) DeleteSelectedEntries();
      event->accept();
      return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
      if (editable) {
        const bool forward = event->key() == Qt::Key_Right;
        bool moved = false;
        if ((mods & Qt::ControlModifier) != 0) {
          moved = JumpSelectedEntries(forward);
        } else {
          int64_t step = (mods & Qt::ShiftModifier) != 0 ? kArrowFineStepSamples : kArrowStepSamples;
          if ((mods & Qt::AltModifier) != 0) step /= 100;
          moved = MoveSelectedEntries(forward ? step : -step, false, true);
        }
        if (moved) {
          update();
          CommitDeckChanges(false);
        }
      }
      event->accept();
      return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      SelectAdjacentTrack(event->key() == Qt::Key_Down ? 1 : -1, (mods & Qt::ShiftModifier) != 0);
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace msgkit
