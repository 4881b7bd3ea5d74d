// TapxDisplayWidgetView.cpp — the timeline's range, window state, display options, focus, unit requests and drawing.
#include "tapxd/TapxDisplayWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueNormalizer.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/Log.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvMessageBox.h"
#include "tapxd/TapxBatchFileName.h"
#include "tapxd/TapxTimeAxis.h"
#include "tapxd/TapxVisibleRange.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QSize>
#include <QToolTip>

#include <algorithm>
#include <cstdio>

namespace msgkit {

namespace {

constexpr const char* kRangeStateKey = "tdpy_range";
constexpr int32_t kInfinitySymbol = 9;
constexpr int32_t kVerticalScaleLimit = 999999;
constexpr float kSilentLevelDb = -90.0f;

QString TimeCodeText(int32_t format, int64_t time) {
  const ControlPointValueNormalizerRef normalizer = GetSampleSMPTEDisplayNormalizer(format);
  if (!normalizer) return QString();
  const ControlPointValue text = normalizer->Normalize(ControlPointValue(time));
  return text.GetType() == kValueTypeString ? QString::fromUtf8(text.GetString()) : QString();
}

}  // namespace

// ---- time axis ----

int32_t TapxDisplayWidget::TimeToX(int64_t time, int32_t areaWidth) const {
  return TimelineTimeToX(time, visibleStart_, visibleEnd_, areaWidth);
}

int64_t TapxDisplayWidget::XToTime(int32_t x, int32_t areaWidth) const {
  return TimelineXToTime(x, visibleStart_, visibleEnd_, areaWidth);
}

int32_t TapxDisplayWidget::GetTrackRowHeight() const {
  return TimelineTrackRowHeight(fontMetrics().height(), trackHeight_);
}

int32_t TapxDisplayWidget::GetEnvelopePickRadiusSquared() const {
  return EnvelopePickRadiusSquared(GetTrackRowHeight());
}

int32_t TapxDisplayWidget::GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                            int32_t& position) const {
  if (axis != 0) return -1;
  // Measured once: the ruler's labels all fit this reference.
  static const int32_t referenceWidth = GetCachedTextWidth(fontMetrics(), QString::fromLatin1(kRulerLabelReferenceText));
  int64_t time = 0;
  if (TimelineRulerLabel(index, length, referenceWidth, visibleStart_, visibleEnd_, position, time) != 0) return -1;
  if (deckData_.IsLockedToTimeCode()) time += deckData_.GetLockTime();
  text = TimeCodeText(timeCodeFormat_, time);
  return 0;
}

void TapxDisplayWidget::SetVisibleRange(int64_t start, int64_t end, bool emitLayout) {
  if (start == visibleStart_ && end == visibleEnd_) return;
  visibleStart_ = start;
  visibleEnd_ = end;
  axisChanging_ = true;
  update();
  Q_EMIT HorizontalAxisChanged();
  if (!scrollBarUpdateSuppressed_) UpdateHorizontalScrollBar();
  axisChanging_ = false;
  if (emitLayout) Q_EMIT LayoutChanged();
}

void TapxDisplayWidget::UpdateHorizontalScrollBar() {
  const int64_t areaSpan = XToTime(GetTimeAreaWidth()) - visibleStart_;
  const HorizontalScrollScale scale = ComputeHorizontalScrollScale(visibleStart_, areaSpan, GetDeckDuration());
  Q_EMIT HorizontalScaleOffsetChanged(scale.value, scale.pageStep, scale.maximum);
}

void TapxDisplayWidget::MoveDisplayToStart() {
  const TimeRange r = RangeMovedToStart({visibleStart_, visibleEnd_});
  SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::MoveDisplayBackward() {
  const TimeRange r = RangeMovedBackward({visibleStart_, visibleEnd_});
  SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::MoveDisplayForward() {
  const TimeRange r = RangeMovedForward({visibleStart_, visibleEnd_});
  SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::MoveDisplayToEnd() {
  const TimeRange r = RangeMovedToEnd({visibleStart_, visibleEnd_}, GetDeckDuration());
  SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::ZoomDisplayAll() {
  const TimeRange r = RangeZoomedAll(GetDeckDuration());
  SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::ZoomDisplayIn() {
  TimeRange r;
  if (RangeZoomedIn({visibleStart_, visibleEnd_}, GetDeckPosition(), r) == 0) SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::ZoomDisplayOut() {
  TimeRange r;
  if (RangeZoomedOut({visibleStart_, visibleEnd_}, r) == 0) SetVisibleRange(r.start, r.end, true);
}

void TapxDisplayWidget::HorizontalSliderChanged(int value) {
  if (axisChanging_) return;
  const TimeRange r = RangeFromScrollValue(value, {visibleStart_, visibleEnd_}, GetDeckDuration());
  scrollBarUpdateSuppressed_ = true;
  SetVisibleRange(r.start, r.end, true);
  scrollBarUpdateSuppressed_ = false;
  update();
}

void TapxDisplayWidget::VerticalSliderChanged(int value) {
  const int32_t clamped = ClampVerticalOffset(value);
  if (clamped == verticalOffset_) return;
  verticalOffset_ = clamped;
  update();
}

int32_t TapxDisplayWidget::ClampVerticalOffset(int32_t offset) const {
  // Rows of the grouped layout are laid out by the painter; until then it has the ruler only.
  const int64_t content = perTrackMode_
                              ? int64_t(deckData_.GetEntries().GetNumItems()) * GetTrackRowHeight() + kRulerHeightPixels
                              : kRulerHeightPixels;
  const int64_t limit = std::max<int64_t>(content - height(), 0);
  return int32_t(std::clamp<int64_t>(offset, 0, limit));
}

void TapxDisplayWidget::EmitVerticalScaleOffset() {
  Q_EMIT VerticalScaleOffsetChanged(verticalOffset_, height() - kRulerHeightPixels,
                                    ClampVerticalOffset(kVerticalScaleLimit));
}

void TapxDisplayWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  verticalOffset_ = ClampVerticalOffset(verticalOffset_);
  EmitVerticalScaleOffset();
  UpdateHorizontalScrollBar();
  update();
}

// ---- selection ----

void TapxDisplayWidget::SetSelectedTrackIDs(const Hashtable<uint8_t, bool>& ids) {
  selectedTrackIDs_.Clear();
  Hashtable<uint8_t, bool>::Iterator it(ids);
  for (const uint8_t* id = it.NextKey(); id != nullptr; id = it.NextKey()) (void)selectedTrackIDs_.PutValue(*id, true);
  ScrollToSelectedTracks();
  update();
}

void TapxDisplayWidget::ScrollToSelectedTracks() {
  if (!perTrackMode_ || selectedTrackIDs_.IsEmpty()) return;
  const int32_t rowHeight = GetTrackRowHeight();
  int32_t bandTop = -1;
  int32_t bandBottom = -1;
  int32_t y = kRulerHeightPixels;
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  for (const uint8_t* id = it.NextKey(); id != nullptr; id = it.NextKey(), y += rowHeight) {
    if (selectedTrackIDs_.ContainsKey(*id)) {
      if (bandTop < 0) bandTop = y;
      bandBottom = y + rowHeight;
    } else if (bandTop >= 0) {
      break;  // the first run of selected rows only
    }
  }
  if (bandTop < 0) return;
  const int32_t visibleTop = verticalOffset_ + kRulerHeightPixels;
  const int32_t visibleBottom = verticalOffset_ + height() - 1;
  if (bandTop >= visibleTop && bandBottom <= visibleBottom) return;
  const int32_t delta = bandTop < visibleTop ? bandTop - visibleTop - kRulerHeightPixels : bandBottom - visibleBottom;
  const int32_t offset = ClampVerticalOffset(verticalOffset_ + delta);
  if (offset == verticalOffset_) return;
  verticalOffset_ = offset;
  EmitVerticalScaleOffset();  // the vertical scroll bar follows
  update();
}

void TapxDisplayWidget::SelectAdjacentTrack(int32_t direction, bool add) {
  const ReelixDeckData::EntryTable& entries = deckData_.GetEntries();
  if (entries.IsEmpty()) return;
  const uint8_t* target = nullptr;
  if (!selectedTrackIDs_.IsEmpty()) {
    // The reference: the last selected in row order going down, the first going up.
    int32_t reference = -1;
    for (uint32_t i = 0; i < entries.GetNumItems(); ++i) {
      if (!selectedTrackIDs_.ContainsKey(*entries.GetKeyAt(i))) continue;
      reference = int32_t(i);
      if (direction <= 0) break;
    }
    const int32_t next = direction > 0 ? reference + 1 : reference - 1;
    if (reference >= 0 && next >= 0 && next < int32_t(entries.GetNumItems())) target = entries.GetKeyAt(uint32_t(next));
  }
  if (target == nullptr) target = direction >= 0 ? entries.GetFirstKey() : entries.GetLastKey();
  if (!add) selectedTrackIDs_.Clear();
  (void)selectedTrackIDs_.PutValue(*target, true);
  Q_EMIT SelectedTracksChanged(selectedTrackIDs_);
  ScrollToSelectedTracks();
  update();
}

bool TapxDisplayWidget::MoveSelectedEntries(int64_t amount, bool absolute, bool snap) {
  const ControlPointValueNormalizerRef normalizer = snap ? GetSampleSMPTEDisplayNormalizer(timeCodeFormat_)
                                                         : ControlPointValueNormalizerRef();
  bool found = false;
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry || !selectedTrackIDs_.ContainsKey(*id)) continue;
    found = true;
    int64_t time = absolute ? amount : (*entry)->GetPlayAt() + amount;
    if (normalizer) {
      const ControlPointValue back = normalizer->Denormalize(normalizer->Normalize(ControlPointValue(time)));
      time = back.GetType() == kValueTypeInt64 ? back.GetInt64() : 0;
    }
    (*entry)->SetPlayAt(time);
    valuesChanged_ = true;
    deckModified_ = true;
  }
  return found;
}

// ---- window state ----

int32_t TapxDisplayWidget::SaveState(Message& state) const {
  if (state.AppendInt64(kRangeStateKey, visibleStart_) != 0) return -1;
  return state.AppendInt64(kRangeStateKey, visibleEnd_);
}

void TapxDisplayWidget::RestoreState(const Message& state) {
  int64_t start = 0;
  int64_t end = kDefaultVisibleEnd;
  (void)state.ReadInt64(kRangeStateKey, 0, start);  // absent: the default stands
  (void)state.ReadInt64(kRangeStateKey, 1, end);
  const TimeRange r = RestoredVisibleRange(start, end);
  SetVisibleRange(r.start, r.end, false);
}

// ---- display options ----

void TapxDisplayWidget::SetTimeCodeFormat(int32_t format) {
  if (format == timeCodeFormat_) return;
  timeCodeFormat_ = format;
  update();
}

void TapxDisplayWidget::SetShowTrackLabels(bool show) { StoreOption(showTrackLabels_, show); }
void TapxDisplayWidget::SetShowTrackIDs(bool show) { StoreOption(showTrackIDs_, show); }
void TapxDisplayWidget::SetShowGainEnvelopes(bool show) { StoreOption(showGainEnvelopes_, show); }
void TapxDisplayWidget::SetShowGainEnvelopeDragHandles(bool show) { StoreOption(showDragHandles_, show); }
void TapxDisplayWidget::SetEnableTrackPositionDragging(bool enable) { StoreOption(positionDraggingEnabled_, enable); }

void TapxDisplayWidget::StoreOption(bool& field, bool value) {
  if (value == field) return;
  field = value;
  update();
}

void TapxDisplayWidget::SetPerTrackModeEnabled(bool enable) {
  if (enable == perTrackMode_) return;
  perTrackMode_ = enable;
  labelColumnWidth_ = enable ? 0 : GetCachedTextWidth(fontMetrics(), QStringLiteral("88")) + 10;
  EmitVerticalScaleOffset();
  UpdateHorizontalScrollBar();
  update();
}

void TapxDisplayWidget::SetTrackDisplayHeight(int percent) {
  if (percent == trackHeight_) return;
  trackHeight_ = percent;
  EmitVerticalScaleOffset();
  updateGeometry();  // the minimum follows the row height
  update();
}

// Without a minimum of its own the timeline gave way to the deck's other rows until only
// its ruler showed; a row of tracks keeps it usable, the scroll bar reaches the rest.
QSize TapxDisplayWidget::minimumSizeHint() const { return {0, kRulerHeightPixels + GetTrackRowHeight()}; }

QSize TapxDisplayWidget::sizeHint() const { return {0, kRulerHeightPixels + 2 * GetTrackRowHeight()}; }

// ---- focus and cursor ----

void TapxDisplayWidget::GrabFocus() {
  if (hasFocus()) return;
  setFocus(Qt::OtherFocusReason);
  Q_EMIT FocusStateChanged(true);
}

void TapxDisplayWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  UpdateEditMenuSlot(this);
  Q_EMIT FocusStateChanged(true);
  UpdateEditMenuSlot(this);
}

void TapxDisplayWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Q_EMIT FocusStateChanged(false);
}

void TapxDisplayWidget::UpdateCursor() {
  switch (gesture_) {
    case 1: setCursor(Qt::SplitHCursor); break;
    case 2: setCursor(positionDraggingEnabled_ ? Qt::SizeHorCursor : Qt::ForbiddenCursor); break;
    case 3: setCursor(Qt::ClosedHandCursor); break;
    case 4: setCursor(Qt::CrossCursor); break;
    default: unsetCursor(); break;
  }
}

// ---- unit and configuration ----

void TapxDisplayWidget::UpdateChannelCount() {
  const uint16_t old = unitChannelCount_;
  unitChannelCount_ = 0;
  const ControlPointAddress& own = GetSubscribedAddress();
  if (frameConfig_ && own != ControlPointAddress()) {
    const Ref<DoubleMapping> mapping =
        frameConfig_->GetDoubleMappings(ControlPointAddress(component::kReelix, component::kChannel));
    Queue<int16_t> channels;
    if (mapping && mapping->GetMappedIndices(own[3], channels) == 0) {
      unitChannelCount_ = uint16_t(channels.GetNumItems());
    }
  }
  // Only the grouped layout draws one group per channel.
  if (old != unitChannelCount_ && !perTrackMode_) update();
}

bool TapxDisplayWidget::CanSetDeckPosition() const {
  ControlPointAddress address = ComputeEffectiveAddress(false);
  if (address[0] == 0) return false;
  address[2] = component::kPosition;
  return GetGatewayInUse()->IsActionPermitted(0, &address);
}

void TapxDisplayWidget::SubscribeToReference(int32_t key, bool subscribe) {
  char path[64];
  if (key >= 0) {
    std::snprintf(path, sizeof(path), "default/cues/%li", long(key));
  } else {
    std::snprintf(path, sizeof(path), "default/subcues/%li", long(~key));
  }
  IAutomationUpdateGateway* gateway = NodeGateway();
  const int32_t result = subscribe ? gateway->SubscribeToNodes(String(path), ConstQueryFilterRef(), this, false)
                                   : gateway->UnsubscribeFromNodes(String(path), ConstQueryFilterRef(), this);
  if (result != 0) {
    (void)WriteLogLine(kLogWarning, "Reelix timeline: could not %s \"%s\"\n",
                       subscribe ? "subscribe to" : "unsubscribe from", path);
  }
}

// ---- batch file from a track ----

void TapxDisplayWidget::MakeBatchFileFromTrack(uint8_t t) {
  if (!ComputeEnabledState()) return;
  const ControlPointAddress& own = GetSubscribedAddress();
  const ControlPointValue* label = GetSubscribedValue(
      ControlPointAddress(component::kReelix, component::kTrack, component::kLabel, own[3], int16_t(128 * own[4] + t)));
  const QString bat = QString::fromLatin1(kBatchFileExtension);
  const QString base = label != nullptr && label->GetType() == kValueTypeString
                           ? QString::fromUtf8(label->GetString())
                           : tr("Region");
  const QString proposed = ProposeBatchFileName(base, bat);
  const MessageRef request = ObtainMessageFromPool();
  if (!request || request->AppendString("trackName", String(proposed.toUtf8().constData())) != 0 ||
      request->AppendString("bat", String(kBatchFileExtension)) != 0 ||
      request->AppendInt32("entryid", int32_t(t)) != 0) {
    (void)WriteLogLine(kLogError, "Reelix timeline: out of memory for the batch file request of entry %i\n", int(t));
    return;
  }
  const QString prompt = tr("Enter the name of the batch file to create.\nThe file will be created in the same folder "
                            "as\n\n%1\n\nThe extension \".bat\" will be appended to the file name if necessary.")
                             .arg(base);
  auto* dialog = new OrvInputDialog(true, tr("Create Batch File From Track"), prompt, proposed, this);
  connect(dialog, &OrvInputDialog::OptionChosen, this, &TapxDisplayWidget::MakeBatchFileComplete);
  dialog->Go(own[3], own[4], request);
}

void TapxDisplayWidget::MakeBatchFileComplete(int result, const QString& text, const MessageRef& request, int u,
                                              int d) {
  if (result == 0 || !ComputeEnabledState() || !request) return;
  String trackName;
  String bat;
  int32_t entryID = 0;
  if (request->ReadString("trackName", trackName) != 0 || request->ReadString("bat", bat) != 0 ||
      request->ReadInt32("entryid", entryID) != 0) {
    return;
  }
  QString path;
  QString reason;
  if (CompleteBatchFileName(text, QString::fromUtf8(trackName.Cstr()), QString::fromUtf8(bat.Cstr()), path,
                            reason) != 0) {
    if (text.trimmed().isEmpty()) return;  // an empty answer is a cancel
    // Asked again with the refused text, so the operator can correct it; nothing is sent.
    auto* dialog = new OrvInputDialog(true, tr("Create Batch File From Track"), reason, text, this);
    connect(dialog, &OrvInputDialog::OptionChosen, this, &TapxDisplayWidget::MakeBatchFileComplete);
    dialog->Go(u, d, request);
    return;
  }
  const ControlPointAddress target(component::kReelix, component::kTrack, component::kPath, component::kMedia,
                                   int16_t(u));
  ControlPointAddress address = target;
  address[5] = int16_t(128 * d + entryID);
  const SingleAddressSet addresses(address);
  const SingleValueSet values(ControlPointValue(String(path.toUtf8().constData())));
  if (GetGatewayInUse()->SetControlPointValues(addresses, values, this, 0) != 0) {
    (void)WriteLogLine(kLogError, "Reelix timeline: could not ask unit %i for the batch file \"%s\"\n", u,
                       path.toUtf8().constData());
  }
}

// ---- drawing ----

QString TapxDisplayWidget::EnvelopePointLabelText(float levelDb, int64_t time) const {
  const QString at = QStringLiteral(" @ ") + TimeCodeText(timeCodeFormat_, time);
  if (levelDb <= kSilentLevelDb) {
    return QStringLiteral("-") + GetSymbolText(kInfinitySymbol, fontMetrics()) + QStringLiteral("dB") + at;
  }
  return QString::asprintf("%.01fdB", double(levelDb)) + at;
}

QRect TapxDisplayWidget::EnvelopePointLabelBox(const QSize& size) const {
  const int32_t mx = lastMousePos_.x();
  const int32_t my = lastMousePos_.y();
  const int32_t w = size.width();
  const int32_t h = size.height();
  const QPoint corners[] = {{mx + 10, my - 5 - h}, {mx - 10 - w, my - 5 - h}, {mx + 10, my + 5}, {mx - 10 - w, my + 5}};
  const QRect inside(0, 0, width(), height());
  for (const QPoint& corner : corners) {
    const QRect box(corner, size);
    if (inside.contains(box)) return box;
  }
  return QRect();
}

void TapxDisplayWidget::DrawEnvelopePointLabel(QPainter& painter, float levelDb, int64_t time) const {
  const QString label = EnvelopePointLabelText(levelDb, time);
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect box = EnvelopePointLabelBox(QSize(metrics.horizontalAdvance(label) + 10, metrics.height() + 4));
  if (box.isNull()) return;
  const QPalette tips = QToolTip::palette();
  painter.setBrush(tips.brush(QPalette::Base));
  painter.setPen(tips.color(QPalette::Text));
  painter.drawRect(box);
  painter.drawText(box, Qt::AlignCenter, label);
}

void TapxDisplayWidget::DrawPositionMarker(QPainter& painter, int64_t time, const QColor& color,
                                           int32_t bottom) const {
  if (time < 0 || time == kNoTime) return;
  const int32_t x = TimeToX(time);
  if (x < 0) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(QPolygon({QPoint(x - 6, 0), QPoint(x + 6, 0), QPoint(x, 10)}));
  painter.setPen(QPen(color, 3));
  painter.drawLine(x, 10, x, bottom - 1);
}

bool TapxDisplayWidget::DrawEnvelopeHandle(QPainter& painter, int32_t x, int32_t y, uint8_t entryID,
                                           int32_t envelope, int64_t pointTime, const QColor& color) const {
  const bool grabbed = gesture_ == 4 && entryID == pressTrackID_ && envelope == envelopeLane_ && pointTime == grabTime_;
  if (!showDragHandles_) return grabbed;
  painter.fillRect(QRect(QPoint(x - 3, y - 3), QPoint(x + 2, y + 2)), grabbed ? QColor(Qt::white) : color);
  painter.fillRect(QRect(QPoint(x - 1, y - 1), QPoint(x, y)), grabbed ? QColor(Qt::red) : QColor(Qt::white));
  return grabbed;
}

void TapxDisplayWidget::DrawTrackSeparator(QPainter* painter, int32_t& y) const {
  if (painter != nullptr) {
    painter->setPen(AdjustColorForScheme(QColor(Qt::blue).lighter(150)));
    painter->drawLine(0, y, GetTimeAreaWidth(), y);
    painter->setPen(AdjustColorForScheme(QColor(Qt::white)));
    painter->drawLine(-1, y, -labelColumnWidth_, y);
  }
  y += 4;
}

void TapxDisplayWidget::DrawTrackLabelCell(QPainter& painter, int32_t top, int32_t bottom, const QString& text) const {
  painter.fillRect(QRect(QPoint(-labelColumnWidth_, top), QPoint(-5, bottom - 1)), Qt::black);
  if (trackHeight_ < 100) return;
  painter.setPen(Qt::white);
  painter.drawText(QRect(QPoint(-labelColumnWidth_, top), QPoint(-1, bottom - 5)), Qt::AlignCenter, text);
}

}  // namespace msgkit
