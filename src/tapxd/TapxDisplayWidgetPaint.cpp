// TapxDisplayWidgetPaint.cpp — painting the timeline: background, grid, entry rows with waveforms, loops and envelopes, ruler.
#include "tapxd/TapxDisplayWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "db/GainEnvelopeCursor.h"
#include "db/ReelixGainEnvelopeList.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace msgkit {

namespace {

constexpr int32_t kDeckStatusRecording = 3;
// One full swing of the recording colour takes two seconds.
constexpr int64_t kPulsePeriodMicros = 2000000;
// Grid lines and loop ticks closer than this (pixels) are not drawn.
constexpr int32_t kMinLineGapPixels = 5;
// No envelope point is grabbed in the paint in progress.
constexpr float kNoGrabbedLevel = 10000.0f;

int64_t PaintClockMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Qt takes these factors as percentages: 150 here makes a colour half as bright again, and 130 in
// Darker divides its brightness by 1.3.
QColor Lighter(const QColor& c, int factor) { return c.lighter(factor); }
QColor Darker(const QColor& c, int factor) { return c.darker(factor); }

}  // namespace

// Hold takes precedence over recording, so a held deck shows a steady white marker. A status that
// is absent or of another type leaves the plain red.
QColor TapxDisplayWidget::PositionMarkerColor(int64_t micros) const {
  if (deckHold_) return QColor(Qt::white);
  QColor color = AdjustColorForScheme(QColor(Qt::red));
  const ControlPointValue* status = GetSubscribedValue(DeckAddress(component::kStatus));
  if (status != nullptr && status->GetType() == kValueTypeInt32 && status->GetInt32() == kDeckStatusRecording) {
    const double phase = double(micros % kPulsePeriodMicros) / double(kPulsePeriodMicros);
    // Turns the sine's -1..1 into a blend weight of 0..1: at 500000 microseconds the phase is 0.25
    // and the weight 1, at 1500000 it is 0.75 and the weight 0.
    const float x = float((std::sin(6.28318 * phase) + 1.0) * 0.5);
    color = BlendColors(color, QColor(Qt::blue), x);
  }
  return color;
}

// Prefers the label the unit reports and falls back on the entry's own file name. The additions
// are made in order, so a rendering track reads RENDERING before its number.
QString TapxDisplayWidget::GetTrackLabelText(uint8_t t, const ReelixDeckEntry& entry, bool* fromUnit) const {
  const ControlPointValue* label = GetSubscribedValue(TrackAddress(component::kLabel, t));
  QString text;
  if (label != nullptr && label->GetType() == kValueTypeString) text = QString::fromUtf8(label->GetString());
  // Must be set before the fallback below fills the text, or the caller could not tell the two
  // sources apart.
  if (fromUnit != nullptr) *fromUnit = !text.isEmpty();
  if (text.isEmpty()) text = QString::fromUtf8(entry.GetFileName().Cstr());
  // Keeps the part after the last slash: "a/b.wav" gives "b.wav". Without a slash lastIndexOf
  // returns -1 and the whole text stays. Text that opens with a parenthesis is not treated as a
  // path.
  if (!text.startsWith(u'(')) text = text.mid(text.lastIndexOf(u'/') + 1);
  const QString sends = QString::fromUtf8(entry.GetChannelsText().Cstr());
  const bool named = entry.GetKind() != 9 && entry.GetKind() != 10;
  if (!sends.isEmpty()) {
    // Track IDs count from 0 but are shown from 1, so ID 4 reads "5. ". Entries without sends get
    // no number.
    if (showTrackIDs_) text = QStringLiteral("%1. ").arg(int(t) + 1) + text;
    if (named) text += QStringLiteral(" (%1)").arg(sends);
  }
  if (!named) {
    const char* name = entry.GetFileName().Cstr();
    const int32_t number = name != nullptr && *name >= '0' && *name <= '9' ? int32_t(std::strtol(name, nullptr, 10)) : -1;
    // Both kinds share one table: kind 9 looks up its number as it is, kind 10 its complement. The
    // name "12" is therefore sought as 12 or as -13.
    const QString* reference = referenceNames_.GetValuePointer(entry.GetKind() == 9 ? number : ~number);
    if (reference != nullptr) text += QStringLiteral(" (\"%1\")").arg(*reference);
  }
  if (waveforms_.IsTrackRendering(t)) text = tr("RENDERING") + u' ' + text;
  return text;
}

// Walks the stored points in time order and joins them with lines, cut to the entry's visible
// body. If one of the handles drawn is the grabbed one, its level goes to grabbedPointLevel_,
// which paintEvent reads for the label once the rows are done.
void TapxDisplayWidget::DrawGainEnvelope(QPainter& painter, uint8_t t, const ReelixDeckEntry& entry,
                                         int64_t entryStart, int32_t left, int32_t right, int32_t bandTop,
                                         int32_t bandHeight, int32_t lane) {
  if (right < 0 || left >= GetTimeAreaWidth()) return;
  const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
  const ReelixGainEnvelopeRef envelope = list ? list->GetEnvelope(uint32_t(std::max(lane, 0))) : ReelixGainEnvelopeRef();
  const QColor color = envelope && envelope->GetType() == kGainEnvelopeSimple ? QColor(Qt::magenta) : QColor(Qt::red);
  painter.setPen(color);
  float constant = 0.0f;
  // Without an envelope IsConstant is not called and constant stays 0, so a flat line is drawn at
  // 0 dB.
  if (!envelope || envelope->IsConstant(false, &constant)) {
    const int32_t y = EnvelopeLevelToY(constant, bandTop, bandHeight);
    painter.drawLine(std::max(left, 0), y, right, y);
    // DrawTrackRow passes -1 for a start that lies left of the area, so the handle is left out
    // when the entry's start is scrolled away.
    if (left >= 0 && DrawEnvelopeHandle(painter, left, y, t, lane, 0, color)) grabbedPointLevel_ = constant;
    return;
  }
  GainEnvelopeCursor cursor;
  cursor.Init(*envelope, 0, entry, GetTrackFileDuration(t));
  // The curve starts at the stored point at 0, or at 0 dB there.
  const float* atZero = envelope->GetTable(cursor.SegmentFromTime(0).segment).GetValuePointer(cursor.SegmentFromTime(0).offset);
  int64_t time = 0;
  float level = atZero != nullptr ? *atZero : 0.0f;
  envelope->StepForward(cursor);                    // the first stored point
  // A point stored at 0 is already the starting level read above; without this second step it
  // would be visited twice.
  if (cursor.time == 0) envelope->StepForward(cursor);  // that is the start itself
  // Skip to the last position left of the area.
  while (cursor.time != kNoTime && TimeToX(entryStart + cursor.time) < 0) {
    // time and level trail one point behind the cursor. The first line thus starts at the last
    // point off the left side and enters the area at the right slope.
    time = cursor.time;
    level = cursor.gain;
    envelope->StepForward(cursor);
  }
  int32_t x0 = TimeToX(entryStart + time);
  int32_t y0 = EnvelopeLevelToY(level, bandTop, bandHeight);
  if (x0 > right) return;
  if (DrawEnvelopeHandle(painter, x0, y0, t, lane, time, color)) grabbedPointLevel_ = level;
  // The handle was drawn with the same painter, so the curve's pen is set again before the next
  // line.
  painter.setPen(color);
  for (; cursor.time != kNoTime; envelope->StepForward(cursor)) {
    const int32_t x1 = TimeToX(entryStart + cursor.time);
    const int32_t y1 = EnvelopeLevelToY(cursor.gain, bandTop, bandHeight);
    int32_t drawX = x1;
    int32_t drawY = y1;
    if (x1 > right) {
      // Cuts the segment at the right edge by interpolation: from (100, 10) to (300, 30) with
      // right at 200, f is 0.5 and the line ends at y 20. The 64-bit differences keep far-off
      // points from overflowing.
      const double f = x1 > x0 ? double(int64_t(right) - x0) / double(int64_t(x1) - x0) : 0.0;
      drawX = right;
      drawY = int32_t(std::lround(y0 + f * (y1 - y0)));
    }
    if (cursor.time > time) painter.drawLine(x0, y0, drawX, drawY);
    if (x1 > right) return;
    if (DrawEnvelopeHandle(painter, x1, y1, t, lane, cursor.time, color)) grabbedPointLevel_ = cursor.gain;
    painter.setPen(color);
    x0 = x1;
    y0 = y1;
    time = cursor.time;
  }
  // Past the last point the level holds to the body's end.
  if (x0 < right) painter.drawLine(x0, y0, right, y0);
}

// Paints one entry and moves y on by the row height, also when the row is hidden behind the ruler.
// Callers depend on that to place the next row.
void TapxDisplayWidget::DrawTrackRow(QPainter& painter, uint8_t t, const ReelixDeckEntry& entry, int32_t& y,
                                     const QColor& background, int32_t channelPosition) {
  const int32_t h = GetTrackRowHeight();
  const int32_t areaWidth = GetTimeAreaWidth();
  if (y + h - 1 < kRulerHeightPixels) {
    y += h;
    return;
  }
  const EntryTimeline timeline = GetEntryTimeline(t, entry);
  const bool selected = selectedTrackIDs_.ContainsKey(t);
  if (selected) {
    // Lightens each channel by 80 and stops at 255, since QColor takes no larger component.
    const QColor lit(std::min(255, background.red() + 80), std::min(255, background.green() + 80),
                     std::min(255, background.blue() + 80));
    painter.fillRect(QRect(QPoint(2, y - 2), QPoint(areaWidth - 3, y + h - 3)), lit);
  }
  int32_t xs = TimeToX(timeline.start);
  int32_t xe = TimeToX(timeline.end);
  int32_t xls = TimeToX(timeline.loopStart);
  int32_t xle = TimeToX(timeline.loopEnd);
  const bool visible = xe >= 0 && xs < areaWidth;
  // Limits positions to one pixel outside the area on either side. Ends that are far away stay
  // small numbers for the painter, and -1 still tells DrawGainEnvelope that the start is off the
  // left edge.
  const auto clampX = [areaWidth](int32_t x) { return std::clamp(x, -1, areaWidth); };
  xs = clampX(xs);
  xe = clampX(xe);
  xls = clampX(xls);
  xle = clampX(xle);
  if (xe >= 0 && xe - xs < 3) xe = xs + 3;  // a zero-length entry still shows a body
  // Green once the unit has named the entry's file (yellow where it collides), red until
  // then: a file the unit does not know, or whose length is unknown, stands out.
  const ControlPointValue* unitLabel = GetSubscribedValue(TrackAddress(component::kLabel, t));
  const bool known = unitLabel != nullptr && unitLabel->GetType() == kValueTypeString &&
                     unitLabel->GetString() != nullptr && unitLabel->GetString()[0] != '\0' &&
                     ComputeEntryPlayLength(t, entry) >= 0;
  // Red wins over yellow, and collisions are coloured only in per-track mode.
  const QColor color = AdjustColorForScheme(!known ? Lighter(QColor(Qt::red), 150)
                                            : collidingTrackIDs_.ContainsKey(t) && perTrackMode_ ? QColor(Qt::yellow)
                                                                                                 : QColor(Qt::green));
  const int32_t bottom = y + h - 5;
  bool waveformShown = false;
  if (visible) {
    painter.fillRect(QRect(QPoint(xs, y), QPoint(xe, bottom)), Darker(color, 130));
    if (const TapxWaveformStore::CacheQueue* caches = waveforms_.GetCaches(t)) {
      const int32_t viewWidth = TimeToX(visibleEnd_) - TimeToX(visibleStart_);
      for (uint32_t i = 0; i < caches->GetNumItems(); ++i) {
        TapxWavePixmapCache& cache = *(*caches)[i];
        // A cache may have no data yet; it is passed over and the plain body remains visible.
        const TapxWaveFormData* data = cache.GetWaveFormData().GetItem();
        if (data == nullptr) continue;
        // The waveform is asked for in time relative to the entry's start, so the visible range is
        // shifted by that start.
        const QPixmap pixmap = RenderWaveformPixmap(cache, channelPosition, Darker(color, 130),
                                                    visibleStart_ - timeline.start, visibleEnd_ - timeline.start,
                                                    viewWidth, h - 4);
        if (pixmap.isNull()) continue;
        const int32_t r = TimeToX(timeline.start + data->GetRangeStart());
        // A pixmap that begins at x -40 is drawn at 0 with its first 40 columns skipped. If it is
        // 500 wide and the body ends at 300, min(460, 300) leaves 300 columns, so it does not run
        // past the body.
        const int32_t from = std::max(0, -r);
        const int32_t w = std::min(pixmap.width() - from, xe - std::max(r, 0));
        if (w > 0) painter.drawPixmap(std::max(r, 0), y, pixmap, from, 0, w, pixmap.height());
        if (r < areaWidth && r + pixmap.width() > 0) waveformShown = true;
      }
    }
    if (timeline.loopStart > timeline.start || timeline.loopEnd < timeline.end) {
      painter.fillRect(QRect(QPoint(xls, y), QPoint(xle, bottom)), QColor(128, 128, 128, 150));
    }
    if (selected && HasTimeSelection()) {
      // A drag can leave the selection's start after its end, so the two are put in order before
      // filling.
      const int32_t a = TimeToX(std::min(selectionStart_, selectionEnd_));
      const int32_t b = TimeToX(std::max(selectionStart_, selectionEnd_));
      painter.fillRect(QRect(QPoint(a, y), QPoint(b, y + h - 6)), QColor(100, 255, 255, 150));
    }
    // a colours the top and left edges, b the bottom and right. The lighter a makes the body look
    // raised; swapping them makes it look pressed in. The two swap conditions exclude each other,
    // so the effect is never undone.
    QColor a = color;
    QColor b = Darker(color, 160);
    if (selected && positionDraggingEnabled_ && gesture_ == 2) std::swap(a, b);
    if (!positionDraggingEnabled_) std::swap(a, b);
    painter.setPen(a);
    painter.drawLine(xs, y, xe, y);
    painter.drawLine(xs, y, xs, bottom);
    painter.setPen(b);
    painter.drawLine(xe, y, xe, bottom);
    painter.drawLine(xs, bottom, xe, bottom);
    if (timeline.loopCount != 0) {
      painter.setPen(Darker(color, 160));
      const int64_t count = timeline.loopCount;
      // A negative count holds the length of one pass and repeats without limit: -500 gives ticks
      // every 500. A positive count divides the loop: 4 over a span of 8000 gives 2000.
      const int64_t pass = count < 0 ? -count : (timeline.loopEnd - timeline.loopStart) / count;
      if (pass > 0) {
        // Starts at the last tick not after the left edge instead of walking there: with the view
        // at 10500, the loop at 500 and a pass of 2000, k is 5. A view that begins before the loop
        // starts at tick 0.
        int64_t k = std::max<int64_t>(0, (visibleStart_ - timeline.loopStart) / pass);
        int32_t previous = -100000;
        for (; count < 0 || k < count; ++k) {
          int64_t at = 0;
          // An endless loop has no last k, so the time could grow past 64 bits; the walk ends
          // there.
          if (__builtin_mul_overflow(k, pass, &at) || __builtin_add_overflow(at, timeline.loopStart, &at)) break;
          const int32_t x = TimeToX(at);
          // This is also what normally ends an endless loop. Ticks that fall too close together
          // stop the walk altogether, as later ones would be just as close.
          if (x > areaWidth || x < previous + kMinLineGapPixels) break;
          if (x >= 0) painter.drawLine(x, y, x, bottom);
          previous = x;
        }
      }
    }
  }
  if (visible && showGainEnvelopes_ && entry.GetKind() != 9 && entry.GetKind() != 10) {
    painter.setPen(Darker(color, 160));
    // The thin 0 dB reference line goes first, so the envelope is drawn over it.
    const int32_t y0 = EnvelopeLevelToY(0.0f, y, h - 4);
    painter.drawLine(xs + 1, y0, xe - 1, y0);
    const ReelixGainEnvelopeListRef list = entry.GetGainEnvelopeList();
    // A row in a channel group shows only its own lane. With lane -1 each envelope of the entry is
    // drawn, and an entry without one gets the flat 0 dB line through lane 0.
    if (channelPosition >= 0 || !list || list->GetNumItems() == 0) {
      DrawGainEnvelope(painter, t, entry, timeline.start, xs, xe, y, h - 4, std::max(channelPosition, 0));
    } else {
      for (uint32_t i = 0; i < list->GetNumItems(); ++i) {
        DrawGainEnvelope(painter, t, entry, timeline.start, xs, xe, y, h - 4, int32_t(i));
      }
    }
  }
  if (trackHeight_ >= 100 && showTrackLabels_ && visible) {
    const QString text = GetTrackLabelText(t, entry, nullptr);
    const int32_t w = GetCachedTextWidth(fontMetrics(), text);
    // The label sits inside the body only if it fits and no waveform would run behind it.
    if (!waveformShown && w < xe - xs - 6) {
      painter.setPen(selected ? Qt::white : Qt::black);
      painter.drawText(QRect(QPoint(xs, y), QPoint(xe, bottom)), Qt::AlignCenter, text);
    } else {
      painter.setPen(selected && deckHold_ ? Qt::black : Qt::white);
      // Otherwise it goes to the roomier side: in an area 800 wide with a body from 200 to 500,
      // the right has 294 pixels and the left 194, so a 250 pixel label goes right. If the roomier
      // side is too narrow, no label is drawn.
      const int32_t rightRoom = areaWidth - xe - 6;
      const int32_t leftRoom = xs - 6;
      if (rightRoom > leftRoom && w <= rightRoom) {
        painter.drawText(QRect(QPoint(xe + 3, y), QPoint(areaWidth - 3, bottom)), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
      } else if (w <= leftRoom) {
        painter.drawText(QRect(QPoint(3, y), QPoint(xs - 3, bottom)), Qt::AlignRight | Qt::AlignVCenter, text);
      }
    }
  }
  y += h;
}

// One walk over the channel groups serves four modes, so that painting and hit tests agree on each
// position. Mode 0 paints, 1 finds the row at testY and returns its entry index, 2 returns the
// bottom of the layout, and 3 returns the channel group at testY. A miss, like mode 0, gives -1.
int32_t TapxDisplayWidget::LayoutChannelGroups(QPainter* painter, const QColor& background, int32_t testY,
                                               int32_t mode, int32_t& outTop, int32_t* outLane) {
  const int32_t h = GetTrackRowHeight();
  // Measuring starts right below the ruler instead of at the first row's current place.
  int32_t y = mode == 2 ? kRulerHeightPixels : GetFirstRowY();
  // One row: painted, or hit-tested against testY (mode 1).
  const auto row = [&](uint8_t id, const ReelixDeckEntry& entry, uint32_t index, int32_t position) -> bool {
    if (mode == 1 && y <= testY && testY <= y + h - 1) {
      outTop = y;
      if (outLane != nullptr) *outLane = position;
      return true;
    }
    // DrawTrackRow advances y itself through the reference, so only the other branch adds the
    // height. Rows below the widget are counted but not painted.
    if (mode == 0 && painter != nullptr && y < height()) {
      DrawTrackRow(*painter, id, entry, y, background, position);
    } else {
      y += h;
    }
    (void)index;
    return false;
  };
  for (uint32_t channel = 0; channel < unitChannelCount_; ++channel) {
    const int32_t groupTop = y;
    // Called in each mode, without a painter when not painting, so that the separators take up the
    // same room in hit tests as on screen.
    if (channel > 0) DrawTrackSeparator(mode == 0 ? painter : nullptr, y);
    const int32_t rowsTop = y;
    bool any = false;
    uint8_t id = 0;
    for (uint32_t n = 0;; ++n) {
      const ReelixDeckEntry* entry = GetEntryByIndex(n, id);
      if (entry == nullptr) break;
      // Entries of other kinds are left for the last group. A playback entry that sends to none of
      // the unit's channels appears in no group.
      if (!IsDeckPlaybackMode(entry->GetKind())) continue;
      int32_t position = -1;
      const Queue<int16_t>& sends = entry->GetChannels();
      for (uint32_t k = 0; k < sends.GetNumItems(); ++k) {
        // An entry that sends to several channels appears once in each of their groups. If it
        // names a channel twice, the later position is used: sends 2, 5, 2 give position 2 for
        // channel 2.
        if (sends[k] == int16_t(channel)) position = int32_t(k);
      }
      if (position < 0) continue;
      any = true;
      if (row(id, *entry, n, position)) return int32_t(n);
    }
    // An empty group still takes one row, which leaves room for its label and a place to drop on.
    if (!any) y += h;
    if (mode == 0 && painter != nullptr) {
      DrawTrackLabelCell(*painter, rowsTop, y, QString::number(channel + 1));
      if (int32_t(channel) == dropHighlightGroup_) {
        // Two frames that take in the separator above: where a drop here would land.
        const int32_t areaWidth = GetTimeAreaWidth();
        painter->setPen(AdjustColorForScheme(QColor(Qt::green)));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(QPoint(0, groupTop + 1), QPoint(areaWidth - 2, y - 1)));
        painter->drawRect(QRect(QPoint(1, groupTop + 2), QPoint(areaWidth - 3, y - 2)));
      }
    }
    // The span includes the separator above the group, as the highlight frames do. The last group
    // is not covered, so mode 3 returns -1 there.
    if (mode == 3 && groupTop <= testY && testY <= y - 1) {
      outTop = groupTop;
      return int32_t(channel);
    }
  }
  if (unitChannelCount_ > 0) DrawTrackSeparator(mode == 0 ? painter : nullptr, y);
  const int32_t silentTop = y;
  bool any = false;
  uint8_t id = 0;
  for (uint32_t n = 0;; ++n) {
    const ReelixDeckEntry* entry = GetEntryByIndex(n, id);
    if (entry == nullptr) break;
    if (IsDeckPlaybackMode(entry->GetKind())) continue;
    any = true;
    if (row(id, *entry, n, -1)) return int32_t(n);
  }
  if (!any) y += h;
  if (mode == 0 && painter != nullptr) DrawTrackLabelCell(*painter, silentTop, y, QStringLiteral("R"));
  return mode == 2 ? y : -1;
}

// Paints back to front: background, grid, rows, ruler, position markers, level label and, in
// grouped mode, the label column. Later layers cover what the rows spill into their place.
void TapxDisplayWidget::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  if (!perTrackMode_) {
    painter.fillRect(QRect(0, 0, labelColumnWidth_, height()), Qt::black);
    // After this x 0 is the left edge of the time area, matching the x the mouse handlers compute.
    // The label column then lies at negative x.
    painter.translate(labelColumnWidth_, 0);
  }
  QColor background = deckData_.IsLockedToTimeCode() ? QColor(100, 0, 100) : AdjustColorForScheme(QColor(Qt::black));
  if (deckHold_) background = BlendColors(background, QColor(Qt::gray), 0.5f);
  // Reset before the rows are painted, because DrawGainEnvelope sets it only if the grabbed
  // point's handle is drawn. A value left from an earlier paint would bring up a label for a point
  // no longer shown.
  grabbedPointLevel_ = kNoGrabbedLevel;
  const int32_t areaWidth = GetTimeAreaWidth();
  if (areaWidth < 1 || height() < 1 || GetSubscribedAddress()[0] == 0) {
    // Nothing to draw yet: the window's colour, as the container would have shown.
    painter.fillRect(QRect(0, 0, std::max(areaWidth, 0), height()), palette().color(QPalette::Window));
    return;
  }
  painter.fillRect(QRect(0, kRulerHeightPixels, areaWidth, height() - kRulerHeightPixels), background);

  painter.setPen(Lighter(QColor(Qt::blue), 150));
  const int64_t spacing = LargestTimeUnitNotAbove(GetVisibleDuration());
  // Rounds down to a multiple of the spacing, so the lines stay at fixed times while the view
  // scrolls: a start of 12500 with a spacing of 5000 begins at 10000.
  int64_t gridTime = spacing > 0 ? visibleStart_ / spacing * spacing : visibleStart_;
  int32_t x = TimeToX(gridTime);
  if (x > -99995) {
    while (x < areaWidth) {
      if (x >= 0) painter.drawLine(x, 11, x, height() - 1);
      gridTime += spacing;
      const int32_t next = TimeToX(gridTime);
      // Besides keeping out crowded lines, this ends the loop when the spacing is 0 and x would
      // never advance.
      if (next <= x + kMinLineGapPixels) break;
      x = next;
    }
  }

  if (perTrackMode_) {
    int32_t y = GetFirstRowY();
    // y grows inside DrawTrackRow, so the loop ends at the widget's lower edge or after the last
    // entry.
    for (uint32_t n = 0; y < height(); ++n) {
      uint8_t id = 0;
      const ReelixDeckEntry* entry = GetEntryByIndex(n, id);
      if (entry == nullptr) break;
      DrawTrackRow(painter, id, *entry, y, background, -1);
    }
  } else {
    int32_t top = 0;
    (void)LayoutChannelGroups(&painter, background, 0, 0, top);
  }

  // The ruler keeps a fill of its own so that it stands apart from the rows.
  painter.fillRect(QRect(QPoint(0, 0), QPoint(areaWidth - 1, 12)), palette().color(QPalette::Button));
  painter.setPen(Qt::white);
  for (int32_t at : {0, areaWidth / 2, areaWidth - 1}) painter.drawLine(at, 0, at, 9);
  painter.setPen(AdjustColorForScheme(Lighter(QColor(Qt::blue), 150)));
  painter.drawLine(0, 10, areaWidth, 10);

  if (GetSubscribedValue(DeckAddress(component::kPosition)) != nullptr) {
    const QColor color = PositionMarkerColor(PaintClockMicros());
    // An unknown position and one before zero are both passed on as -1.
    DrawPositionMarker(painter, std::max<int64_t>(GetDeckPosition() == kNoTime ? -1 : GetDeckPosition(), -1), color,
                       height());
    // While the ruler is dragged a second, darker marker shows the place the deck will be sent to
    // on release.
    if (gesture_ == 1) DrawPositionMarker(painter, locateTime_, Darker(color, 200), height());
  }

  // The level label: the dragged point's while a button is held, else the hovered one's.
  if (buttonDown_ || hoverPointTime_ == kNoTime || !AreToolTipsEnabled()) {
    // The level is still at its reset value if no grabbed handle was painted, and then no label
    // appears.
    if (grabbedPointLevel_ < kNoGrabbedLevel) DrawEnvelopePointLabel(painter, grabbedPointLevel_, grabTime_);
  } else {
    DrawEnvelopePointLabel(painter, hoverPointLevel_, hoverPointTime_);
  }

  if (!perTrackMode_) {
    // The label column's part of the ruler, and the double line between column and rows.
    const QColor rule = AdjustColorForScheme(Lighter(QColor(Qt::blue), 150));
    const QColor edge = AdjustColorForScheme(QColor(Qt::white));
    painter.fillRect(QRect(QPoint(-labelColumnWidth_, 0), QPoint(-1, 10)), Qt::black);
    painter.setPen(rule);
    painter.drawLine(-labelColumnWidth_, 10, 1, 10);
    painter.setPen(edge);
    painter.drawLine(-3, 0, -3, 10);
    painter.drawLine(-2, 0, -2, 10);
    // Undoes the shift made at the start, so the two full-height lines are given in widget
    // coordinates. They continue the short ruler lines at -2 and -3 above.
    painter.translate(-labelColumnWidth_, 0);
    painter.drawLine(labelColumnWidth_ - 2, 0, labelColumnWidth_ - 2, height() - 1);
    painter.drawLine(labelColumnWidth_ - 3, 0, labelColumnWidth_ - 3, height() - 1);
  }
}

}  // namespace msgkit
