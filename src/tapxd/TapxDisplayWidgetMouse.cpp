// TapxDisplayWidgetMouse.cpp — mouse gestures on the timeline: locating, selecting and moving entries, panning, envelope points.
#include "tapxd/TapxDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "db/GainEnvelopeCursor.h"
#include "db/ReelixGainEnvelopeList.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvApplication.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace msgkit {

namespace {

// Entries at most this wide (pixels) are grabbed anywhere in the 40 pixels about their middle.
constexpr int32_t kShortEntryPixels = 39;
constexpr int32_t kShortEntryReach = 20;
// A Ctrl press this near (pixels) a selection end moves that end.
constexpr int32_t kSelectionEndReach = 15;
// Two releases closer than this (microseconds) are a double click.
constexpr int64_t kDoubleClickMicros = 200000;
// Dragging a point this far (pixels) off its envelope band deletes it.
constexpr int32_t kEnvelopeDeleteReach = 20;
// Kinds that hold no gain envelope: cue and subcue references.
constexpr uint8_t kCueReferenceKind = 9;
constexpr uint8_t kSubcueReferenceKind = 10;

// The steady clock does not jump when the system time is set, so the measured gap between two
// releases stays true. mouseReleaseEvent falls back on it when releaseClock_ is empty.
int64_t MonotonicMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Ctrl together with Shift or Alt does not count. Such a press on an entry takes the plain path,
// which clears the time selection instead of starting or adjusting one.
bool IsCtrlAlone(Qt::KeyboardModifiers mods) {
  return (mods & Qt::ControlModifier) != 0 && (mods & (Qt::ShiftModifier | Qt::AltModifier)) == 0;
}

// Gathers the visible range and the band's pixels for the envelope hit tests. The area is in
// time-area coordinates, so an x tested against it must already have the label column's width
// taken off.
EnvelopeScreen BandScreen(const TapxDisplayWidget& w, const QRect& area) {
  EnvelopeScreen screen;
  screen.visibleStart = w.GetVisibleStart();
  screen.visibleEnd = w.GetVisibleEnd();
  screen.axisWidth = w.width();
  screen.areaRight = w.GetTimeAreaWidth();
  screen.bandLeft = area.left();
  screen.bandWidth = area.width();
  screen.bandTop = area.top();
  screen.bandHeight = area.height();
  screen.radiusSquared = w.GetEnvelopePickRadiusSquared();
  return screen;
}

// Where an entry-relative time is stored in an envelope: its segment and offset.
GainSegmentLocation EnvelopeLocation(const ReelixGainEnvelope& envelope, const EnvelopeEntryContext& context,
                                     int64_t time) {
  // mouseMoveEvent goes through here both to remove a dragged point and to put it back, so both
  // steps use the same division of the entry's time into segments.
  GainEnvelopeCursor cursor;
  cursor.Init(envelope, time, *context.entry, context.materialLength);
  return cursor.SegmentFromTime(time);
}

}  // namespace

// Read id, lane and top only after a true result. In grouped mode lane is the position of the
// group's channel in the entry's list of sends, or -1 in the last group, whose rows belong to no
// channel.
bool TapxDisplayWidget::RowAtY(int32_t y, uint8_t& id, int32_t& lane, int32_t& top) const {
  if (y < kRulerHeightPixels) return false;
  if (!perTrackMode_) {
    int32_t position = -1;
    // Mode 1 without a painter only tests y. Sharing the walk that paints the groups keeps hit
    // rows and painted rows in step; the cast is needed because that walk is not const.
    const int32_t index =
        const_cast<TapxDisplayWidget*>(this)->LayoutChannelGroups(nullptr, QColor(), y, 1, top, &position);
    if (index < 0 || GetEntryByIndex(uint32_t(index), id) == nullptr) return false;
    lane = position;
    return true;
  }
  const int32_t rowHeight = GetTrackRowHeight();
  if (rowHeight <= 0) return false;
  // With rows 50 high and an offset of 30, a y 45 below the ruler gives (45 + 30) / 50 = row 1,
  // whose top is 50 - 30 = 20 below the ruler.
  const int32_t row = (y + verticalOffset_ - kRulerHeightPixels) / rowHeight;
  if (GetEntryByIndex(uint32_t(row), id) == nullptr) return false;
  lane = -1;  // a per-track row shows every envelope of its entry
  top = kRulerHeightPixels + row * rowHeight - verticalOffset_;
  return true;
}

// Runs on the press and, for a click without a drag, again on the release with afterRelease set.
// Returns true when it has set or cleared the selection and announced it.
bool TapxDisplayWidget::SelectTrackAtMouse(const QPoint& pos, Qt::KeyboardModifiers mods, bool afterRelease) {
  uint8_t id = 0;
  int32_t lane = -1;
  int32_t top = 0;
  const bool shift = (mods & Qt::ShiftModifier) != 0;
  if (RowAtY(pos.y(), id, lane, top)) {
    // A press on a row that is already selected changes nothing, so a drag can move the whole
    // selection. Only the release of an unmoved click narrows the selection to that row.
    if (!afterRelease && selectedTrackIDs_.ContainsKey(id)) return false;
    if (!shift) selectedTrackIDs_.Clear();
    (void)selectedTrackIDs_.PutValue(id, true);
  } else {
    // Shift means adding to the selection, so a Shift press that misses the rows must not clear
    // it.
    if (shift || selectedTrackIDs_.IsEmpty()) return false;
    selectedTrackIDs_.Clear();
  }
  EmitSelectedTracksChanged();
  ScrollToSelectedTracks();
  return true;
}

// Picks the gesture that the later moves and the release will follow: 1 locates on the ruler, 2
// selects or drags entries, 3 pans the view, 4 drags an envelope point, and 0 means none. The
// first guess comes from y alone; entry and envelope tests may then turn 2 into 3 or 4.
void TapxDisplayWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // From here on x counts from the left edge of the time area, as TimeToX and XToTime do. In
  // grouped mode the label column lies to its left.
  const int32_t x = perTrackMode_ ? pos.x() : pos.x() - labelColumnWidth_;
  const int32_t y = pos.y();
  uint8_t id = 0;
  int32_t lane = -1;
  int32_t top = 0;
  const bool onRow = RowAtY(y, id, lane, top);
  if (event->button() == Qt::RightButton) {
    if (!onRow) {
      OrvSimpleWidget::mousePressEvent(event);
      return;
    }
    ShowTrackMenu(id, lane);
    event->accept();
    return;
  }
  const bool ctrlAlone = IsCtrlAlone(event->modifiers());
  const bool editable = ComputeEnabledState();
  // Marks the level as not yet known; the first move of a single point replaces it. This relies on
  // kGainFloorDb being above -100.
  dragStartLevel_ = -100.0f;
  buttonDown_ = true;
  dragMoved_ = false;
  pressPos_ = lastMousePos_ = QPoint(x, y);
  // Settled once at the press, so a Shift drag keeps moving the same edge of the view even if the
  // mouse crosses the middle.
  pressInRightHalf_ = x >= GetTimeAreaWidth() / 2;
  gesture_ = y < kRulerHeightPixels ? 1 : (onRow ? 2 : 3);
  envelopeLane_ = lane;
  ReelixDeckEntryRef* entry = onRow ? deckData_.GetEntries().GetValuePointer(id) : nullptr;
  // With Ctrl alone, or when the deck is not editable, the tests below are skipped and the gesture
  // stays 2 wherever on the row the press fell. Selecting therefore works without edit rights.
  if (gesture_ == 2 && editable && entry != nullptr && *entry && !ctrlAlone) {
    pressTrackID_ = id;
    const EntryTimeline timeline = GetEntryTimeline(id, **entry);
    int32_t left = TimeToX(timeline.start);
    int32_t right = TimeToX(timeline.end);
    // These two extremes are treated as no usable pixel position, so an entry with such an end is
    // not taken for a short one. The width is computed in 64 bits because the difference could
    // overflow 32.
    const bool bothKnown = left != INT32_MIN && left != INT32_MAX && right != INT32_MIN && right != INT32_MAX;
    grabTime_ = kNoTime;
    if (bothKnown && int64_t(right) - left <= kShortEntryPixels) {
      // An entry from x 100 to 110 has its middle at 105 and is grabbed from 85 to 125. Short
      // entries skip the envelope branch below, so their points cannot be grabbed at this zoom.
      const int32_t middle = int32_t((int64_t(left) + right) / 2);
      left = middle - kShortEntryReach;
      right = middle + kShortEntryReach;
    } else if (showGainEnvelopes_ && showDragHandles_ && (*entry)->GetKind() != kCueReferenceKind &&
               (*entry)->GetKind() != kSubcueReferenceKind) {
      const int32_t rowHeight = GetTrackRowHeight();
      // Both corners belong to the rectangle, so its height is rowHeight - 4, the same band in
      // which DrawTrackRow draws the curve. If the two differ, points are picked beside their
      // handles.
      grabArea_ = QRect(QPoint(std::max(left, INT32_MIN / 2), top),
                        QPoint(std::min(right, INT32_MAX / 2), top + rowHeight - 5));
      const EnvelopeEntryContext context = GetEnvelopeContext(id, **entry);
      const EnvelopeScreen screen = BandScreen(*this, grabArea_);
      ReelixGainEnvelopeListRef list = (*entry)->GetGainEnvelopeList();
      bool haveEnvelope = list && list->GetNumItems() > 0;
      if (!haveEnvelope) {
        const int64_t d = int64_t(y) - EnvelopeLevelToY(0.0f, screen.bandTop, screen.bandHeight);
        // Squares are compared to avoid a root. The test is strict: with a squared radius of 64, a
        // press 7 pixels from the 0 dB line starts an envelope and one 8 pixels away does not.
        if (d * d < GetEnvelopePickRadiusSquared()) {
          // The entry takes the new list only with its envelope in it: a failure on the
          // way leaves the working copy as it was, and the press ends without a grab.
          ReelixGainEnvelopeList* madeList = list ? nullptr : NewObject<ReelixGainEnvelopeList>();
          ReelixGainEnvelopeListRef fresh = list ? list : ReelixGainEnvelopeListRef(madeList);
          ReelixGainEnvelope* envelope = fresh ? NewObject<ReelixGainEnvelope>() : nullptr;
          if (envelope == nullptr) {
            MSGKIT_WARN_OUT_OF_MEMORY;
            // With no gesture and no button recorded, later moves only hover and the release skips
            // its commit.
            gesture_ = 0;
            buttonDown_ = false;
            UpdateCursor();
            return;
          }
          if (fresh->AppendItem(ReelixGainEnvelopeRef(envelope)) == 0) {
            if (!list) (*entry)->SetGainEnvelopeList(fresh);
            list = fresh;
            haveEnvelope = true;
          }
        }
      }
      if (haveEnvelope) {
        EnvelopePointPick pick;
        // A press near the curve but off its points inserts one there. The second search is needed
        // because only a pick supplies the bounds, pixel position and lane that the drag works
        // with.
        bool found = FindEnvelopePointInList(context, screen, x, y, lane, pick);
        if (!found && InsertEnvelopePointInList(context, screen, x, y, lane) == 0) {
          deckModified_ = true;
          found = FindEnvelopePointInList(context, screen, x, y, lane, pick);
        }
        if (found) {
          // grabTime_ follows the point during the drag, while grabOrigTime_ stays at the start so
          // that each move is measured from there. The bounds limit how far the point can travel
          // in time.
          grabTime_ = grabOrigTime_ = pick.time;
          grabMinTime_ = pick.lowerBound;
          grabMaxTime_ = pick.upperBound;
          grabPointPos_ = QPoint(pick.x, pick.y);
          envelopeLane_ = pick.lane;
        }
      }
    }
    if (grabTime_ != kNoTime) {
      int64_t low = 0;
      int64_t high = 0;
      const EnvelopeEntryContext context = GetEnvelopeContext(id, **entry);
      GetSelectionInEntryTime(selectionStart_, selectionEnd_, timeline.start, low, high);
      // A grabbed point inside the time selection takes the other selected points along. The value
      // -2 means a single point is dragged; mouseMoveEvent reads -1 and above as a group drag.
      groupDragEnvelope_ = grabTime_ >= low && grabTime_ <= high &&
                                   HasEnvelopePointsInSelection(context, low, high, envelopeLane_)
                               ? envelopeLane_
                               : -2;
      gesture_ = 4;
      update();
    } else if (x >= left && x <= right) {
      update();
    } else {
      // Beside the entry's body the row acts as empty space: dragging pans, and the track and time
      // selections stay as they are.
      gesture_ = 3;
    }
  }
  if (gesture_ == 1 && CanSetDeckPosition()) {
    locateTime_ = XToTime(x);
    update();
  } else if (gesture_ == 2) {
    const bool changed = SelectTrackAtMouse(pos, event->modifiers(), false);
    if (ctrlAlone) {
      // Distances are in pixels, so the reach feels the same at every zoom. Without a time
      // selection both are at the maximum.
      const int64_t d1 = HasTimeSelection() ? std::abs(int64_t(x) - TimeToX(selectionStart_)) : INT64_MAX;
      const int64_t d2 = HasTimeSelection() ? std::abs(int64_t(x) - TimeToX(selectionEnd_)) : INT64_MAX;
      if (changed || !HasTimeSelection() || (d1 > kSelectionEndReach && d2 > kSelectionEndReach)) {
        selectionStart_ = selectionEnd_ = XToTime(x);
      } else if (d1 < d2) {
        // A drag moves selectionEnd_, so the nearer end must become that one. With ends at x 100
        // and 300, a press at 110 swaps them and the end at 100 follows the mouse. A press at 200
        // is over 15 from both and starts a new selection. The start may thus lie after the end.
        std::swap(selectionStart_, selectionEnd_);
      }
    } else {
      // Dropping the time selection is also what makes the following drag move entries, since
      // mouseMoveEvent chooses between the two by HasTimeSelection.
      SetTimeSelection(kNoTime, kNoTime);
    }
    update();
  }
  UpdateCursor();
}

// Finds the envelope point under the mouse and keeps its time and level for paintEvent to label. A
// repaint is asked for only when the time found differs from the one before.
void TapxDisplayWidget::UpdateHoverPoint(int32_t x, int32_t y) {
  const int64_t before = hoverPointTime_;
  hoverPointTime_ = kNoTime;
  uint8_t id = 0;
  int32_t lane = -1;
  int32_t top = 0;
  if (showGainEnvelopes_ && showDragHandles_ && AreToolTipsEnabled() && y >= kRulerHeightPixels &&
      RowAtY(y, id, lane, top)) {
    ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(id);
    const ReelixGainEnvelopeListRef list =
        entry != nullptr && *entry ? (*entry)->GetGainEnvelopeList() : ReelixGainEnvelopeListRef();
    if (list && list->GetNumItems() > 0 && (*entry)->GetKind() != kCueReferenceKind &&
        (*entry)->GetKind() != kSubcueReferenceKind) {
      const EntryTimeline timeline = GetEntryTimeline(id, **entry);
      // The same band as the press builds, so the point that shows a label is the one a press
      // would grab.
      const QRect area(QPoint(std::max(TimeToX(timeline.start), INT32_MIN / 2), top),
                       QPoint(std::min(TimeToX(timeline.end), INT32_MAX / 2), top + GetTrackRowHeight() - 5));
      EnvelopePointPick pick;
      if (FindEnvelopePointInList(GetEnvelopeContext(id, **entry), BandScreen(*this, area), x, y, lane, pick)) {
        hoverPointTime_ = pick.time;
        hoverPointLevel_ = pick.level;
      }
    }
  }
  if (hoverPointTime_ != before) update();
}

void TapxDisplayWidget::leaveEvent(QEvent* event) {
  OrvSimpleWidget::leaveEvent(event);
  // The label of a point the mouse left must not stay behind.
  if (!buttonDown_ && hoverPointTime_ != kNoTime) {
    hoverPointTime_ = kNoTime;
    update();
  }
}

void TapxDisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const int32_t x = perTrackMode_ ? pos.x() : pos.x() - labelColumnWidth_;
  const int32_t y = pos.y();
  if (!buttonDown_) {
    // The hovered point's label is placed by the mouse, as while dragging.
    lastMousePos_ = QPoint(x, y);
    UpdateHoverPoint(x, y);
    return;
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  // A single move event with the button down makes the press a drag; mouseReleaseEvent relies on
  // this to tell it from a click.
  dragMoved_ = true;
  bool changed = false;
  const bool editable = ComputeEnabledState();
  switch (gesture_) {
    case 1:
      if (CanSetDeckPosition()) {
        // Only the marker follows the mouse here. The deck is sent its new position on release.
        locateTime_ = XToTime(x);
        changed = true;
      }
      break;
    case 2:
      if (!editable) break;
      if (HasTimeSelection()) {
        selectionEnd_ = XToTime(x);
        changed = true;
      } else if (positionDraggingEnabled_) {
        // Moves the entries by the time travelled since the last event, without rounding to
        // frames, because rounding each small step could swallow slow movement. mouseReleaseEvent
        // rounds once at the end.
        changed = MoveSelectedEntries(XToTime(x) - XToTime(lastMousePos_.x()), false, false);
        UpdateCollidingEntries(false);
      }
      break;
    case 3: {
      const int32_t offset = ClampVerticalOffset(verticalOffset_ + lastMousePos_.y() - y);
      if (offset != verticalOffset_) {
        verticalOffset_ = offset;
        EmitVerticalScaleOffset();
        changed = true;
      }
      // Both ends are converted under the current visible range. SetVisibleRange below changes
      // that mapping, so a time kept from an earlier event could not be compared with a new one.
      const int64_t dt = XToTime(x) - XToTime(lastMousePos_.x());
      int64_t start = visibleStart_;
      int64_t end = visibleEnd_;
      const bool shift = (mods & Qt::ShiftModifier) != 0;
      if (!shift) {
        start -= dt;
        end -= dt;
      } else if (pressInRightHalf_) {
        // At least one time unit stays visible, so the range cannot become empty or inverted.
        end = std::max(end - dt, start + 1);
      } else {
        start = std::min(start - dt, end - 1);
      }
      if (start < 0) {
        // Stops at time zero without shrinking the view: a pan to -50..950 becomes 0..1000. When
        // Shift drags the left edge, the duration from before the move is kept.
        end = (shift && !pressInRightHalf_) ? visibleEnd_ - visibleStart_ : end - start;
        start = 0;
      }
      if (start != visibleStart_ || end != visibleEnd_) {
        SetVisibleRange(start, end, true);
        changed = true;
      }
      break;
    }
    case 4: {
      ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(pressTrackID_);
      if (!editable || entry == nullptr || !*entry || !(*entry)->GetGainEnvelopeList()) break;
      // The entry and envelope are looked up again on each move, and the move has no effect if
      // either is gone. Lane -1 falls back to the first envelope.
      const ReelixGainEnvelopeRef envelope = (*entry)->GetGainEnvelopeList()->GetEnvelope(uint32_t(std::max(envelopeLane_, 0)));
      if (!envelope) break;
      const EnvelopeEntryContext context = GetEnvelopeContext(pressTrackID_, **entry);
      if (groupDragEnvelope_ >= -1) {
        int64_t low = 0;
        int64_t high = 0;
        GetSelectionInEntryTime(selectionStart_, selectionEnd_, context.start, low, high);
        float delta = EnvelopeYToLevel(y, grabArea_.top(), grabArea_.height()) -
                      EnvelopeYToLevel(lastMousePos_.y(), grabArea_.top(), grabArea_.height());
        // Shift gives fine control here: mouse travel worth 2 dB changes the points by 0.1 dB. For
        // a single point Shift instead holds the time.
        if ((mods & Qt::ShiftModifier) != 0) delta /= 20.0f;
        if (AdjustEnvelopePointsInSelection(context, low, high, groupDragEnvelope_, delta) > 0) {
          deckModified_ = true;
          changed = true;
        }
        break;
      }
      // Take the point out; it goes back at its new place unless it left the band.
      GainSegmentLocation location = EnvelopeLocation(*envelope, context, grabTime_);
      float level = 0.0f;
      // The removal finds the point by grabTime_, which must therefore match where it was last
      // stored. It fails after the point was dragged off the band; the level then comes from its
      // original pixel, and returning to the band puts the point back.
      if (envelope->GetTable(location.segment).RemoveEntry(location.offset, &level) != 0) {
        level = EnvelopeYToLevel(grabPointPos_.y(), grabArea_.top(), grabArea_.height());
      }
      if (dragStartLevel_ < kGainFloorDb) dragStartLevel_ = level;
      const bool ctrl = (mods & Qt::ControlModifier) != 0;
      if ((mods & Qt::ShiftModifier) == 0) {
        // The mouse travel is added to the point's own original pixel, so a press slightly beside
        // the point does not make it jump.
        int64_t dt = XToTime(x + grabPointPos_.x() - pressPos_.x()) - XToTime(grabPointPos_.x());
        // Ctrl slows the movement to a tenth but never rounds a real step to nothing: 57 becomes
        // 5, 7 becomes 1, -3 becomes -1.
        if (ctrl) dt = dt / 10 != 0 ? dt / 10 : (dt > 0) - (dt < 0);
        // std::clamp needs its lower bound not to exceed the upper; the inner max ensures that and
        // pins the point to grabMinTime_ if the bounds cross.
        grabTime_ = std::clamp(grabOrigTime_ + dt, grabMinTime_, std::max(grabMinTime_, grabMaxTime_));
      }
      if ((mods & Qt::AltModifier) == 0) {
        if (ctrl) {
          // Twenty pixels make one dB, counted from the point's original place: from -6 dB, 30
          // pixels down give -7.5. This path has no deletion test, so a Ctrl drag cannot remove
          // the point.
          level = std::clamp(dragStartLevel_ - float(y - grabPointPos_.y()) / 20.0f, kGainFloorDb, kGainCeilingDb);
        } else {
          const int32_t levelY = y + grabPointPos_.y() - pressPos_.y();
          if (levelY < grabArea_.top() - kEnvelopeDeleteReach || levelY > grabArea_.bottom() + kEnvelopeDeleteReach) {
            deckModified_ = true;  // dragged off its envelope: deleted
            changed = true;
            break;
          }
          level = EnvelopeYToLevel(levelY, grabArea_.top(), grabArea_.height());
        }
      }
      if (const ControlPointValueNormalizerRef n = GetSampleSMPTEDisplayNormalizer(timeCodeFormat_)) {
        // Passing the time through its displayed form and back stores the value that the time code
        // can show.
        const ControlPointValue back = n->Denormalize(n->Normalize(ControlPointValue(grabTime_)));
        if (back.GetType() == kValueTypeInt64) grabTime_ = back.GetInt64();
      }
      char text[32];
      (void)std::snprintf(text, sizeof(text), "%.01f", double(level));
      // Levels are kept to one decimal, so -3.14159 is stored as -3.1.
      level = float(std::atof(text));
      // The time may have changed since the removal, so the old segment and offset no longer
      // apply.
      location = EnvelopeLocation(*envelope, context, grabTime_);
      if (envelope->PutPoint(location.segment, location.offset, level) != 0) {
        gesture_ = 0;  // logged; the gesture ends with the point removed
      }
      deckModified_ = true;
      changed = true;
      break;
    }
    default:
      break;
  }
  // Reached from each case, even when nothing changed, because panning, entry moves and group
  // drags work on the difference from the previous event.
  lastMousePos_ = QPoint(x, y);
  if (changed) update();
}

// Finishes the gesture: rounds dragged entries, commits the deck, then sends the located position
// or settles the selection. gesture_ is cleared only after these steps, as they branch on it.
void TapxDisplayWidget::mouseReleaseEvent(QMouseEvent* event) {
  const int64_t now = releaseClock_ ? releaseClock_() : MonotonicMicros();
  if (event->button() != Qt::RightButton) buttonDown_ = false;
  const QPoint pos = event->position().toPoint();
  const int32_t x = perTrackMode_ ? pos.x() : pos.x() - labelColumnWidth_;
  if (gesture_ != 0) {
    const bool editable = ComputeEnabledState();
    // Entries dragged without snapping land on a time-code frame, in the same commit.
    // With dragging off nothing moved, and a drag must not edit (or send) the deck.
    if (gesture_ == 2 && editable && !HasTimeSelection() && dragMoved_ && positionDraggingEnabled_) {
      (void)MoveSelectedEntries(0, false, true);
    }
    CommitDeckChanges(false);
    if (gesture_ == 1 && CanSetDeckPosition()) {
      // An x left of time zero locates to 0.
      const ControlPointAddress position = DeckAddress(component::kPosition);
      (void)ValueGateway()->SetControlPointValues(SingleAddressSet(position),
                                                  SingleValueSet(ControlPointValue(std::max<int64_t>(XToTime(x), 0))),
                                                  nullptr, 0);  // the gateway logs a refusal
      locateTime_ = kNoTime;
    } else if (gesture_ == 2 && editable) {
      if (!HasTimeSelection()) {
        if (!dragMoved_) (void)SelectTrackAtMouse(pos, event->modifiers(), true);
        UpdateCollidingEntries(false);
      } else if (!dragMoved_) {
        uint8_t id = 0;
        int32_t lane = -1;
        int32_t top = 0;
        const ReelixDeckEntryRef* entry =
            RowAtY(pos.y(), id, lane, top) ? deckData_.GetEntries().GetValuePointer(id) : nullptr;
        // Releases 150000 microseconds apart count as a double click; exactly 200000 do not.
        if (now - lastReleaseMicros_ < kDoubleClickMicros && entry != nullptr && *entry) {
          const EntryTimeline timeline = GetEntryTimeline(id, **entry);
          SetTimeSelection(timeline.start, timeline.end);
        } else {
          SetTimeSelection(kNoTime, kNoTime);
        }
      }
    }
    gesture_ = 0;
    update();
  }
  lastReleaseMicros_ = now;
  UpdateCursor();
  // The point hovered before the press may have moved away: look again where the mouse is.
  if (!buttonDown_) {
    lastMousePos_ = QPoint(x, pos.y());
    UpdateHoverPoint(x, pos.y());
  }
}

}  // namespace msgkit
