// TapxDisplayWidget.h — the timeline of one playback deck: deck data in and out, subscriptions, range, unit requests.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/Config.h"
#include "controlpoints/ControlPointValue.h"
#include "controlpoints/TableAddressSet.h"
#include "db/ReelixDeckData.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvListWidget.h"
#include "tapxd/TapxEntryTiming.h"
#include "tapxd/TapxDisplayWidgetScrollBar.h"
#include "tapxd/TapxEnvelopeEditing.h"
#include "tapxd/TapxWaveformStore.h"
#include "tapxd/TapxTimeAxis.h"
#include "tapxd/TapxTrackMenu.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvSimpleWidget.h"
#endif

#include <QColor>
#include <QRect>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class QMimeData;
class QPainter;

namespace msgkit {

class IAutomationUpdateGateway;

// Keys of the unit's file information answers for dropped files: kTrackInfoKeyPrefix,
// shared with the deck editor, which asks the unit the same way.

/// Shows one deck of one playback unit as a timeline, bound to (Reelix, Deck, Media, u, d),
/// whose value is the deck's whole data (a level-9 compressed "dbow" Message). Holds a
/// working copy; every edit is committed as new deck data and comes back as the value.
/// Follows the deck's position, duration and status and its entries' duration, label and
/// loop values through one subscription table renewed in one gateway batch. GUI thread.
class TapxDisplayWidget : public OrvSimpleWidget, public IAutomationSubscriber, public ILabelInfoProvider {
  Q_OBJECT

 public:
  using TrackIDSet = Hashtable<uint8_t, bool>;

  /// Gateways null: the process-wide defaults. Paged by `pageSource` to (u, d).
  TapxDisplayWidget(IAutomationUpdateGateway* automationGateway, IControlPointValueUpdateGateway* gateway,
                    IPageController* pageSource, QWidget* parent);
  ~TapxDisplayWidget() override;

  /// How long the file information answers of a drop are waited for before what came is
  /// merged (5 s by default).
  static void SetTrackInfoTimeoutMillis(int32_t millis);
  [[nodiscard]] static int32_t GetTrackInfoTimeoutMillis();

  // Deck data flow.
  void RefreshDisplay() override;
  /// Takes new deck data as the working copy: entries sorted by lowest send channel,
  /// lock offset announced on a change, referenced cues and subcues subscribed.
  void SetDeckData(const ReelixDeckData& data);
  /// Sends the working copy when modified: straight to the gateway with `sendNow`, else
  /// as the subscriber's new value. A copy that cannot be saved or compressed stays
  /// modified (logged) for the next commit.
  void CommitDeckChanges(bool sendNow);
  /// Adds entries for a drop at `time` (first output channel, -1 none), asks the unit
  /// for each new file's information and commits. 0, or -1 when nothing may be added.
  [[nodiscard]] int32_t DropIntoDeck(const QMimeData* mimeData, int64_t time, int32_t firstChannel);
  /// Whether a drag may be dropped: the widget is enabled and the data gives deck entries
  /// or is a value the widget's own drop handling takes.
  [[nodiscard]] bool CanAcceptDrop(const QMimeData* mimeData);
  /// While an acceptable drag hovers the grouped layout, the channel group under y is
  /// framed; repaints when that group changes.
  void UpdateDropHighlight(int32_t y);
  [[nodiscard]] int32_t GetDropHighlightGroup() const { return dropHighlightGroup_; }

  [[nodiscard]] const ReelixDeckData& GetDeckData() const { return deckData_; }
  [[nodiscard]] ReelixDeckData& GetWorkingDeckData() { return deckData_; }
  [[nodiscard]] bool IsDeckModified() const { return deckModified_; }
  void SetDeckModified(bool modified) { deckModified_ = modified; }
  [[nodiscard]] bool IsLayoutDirty() const { return layoutDirty_; }
  [[nodiscard]] bool HaveValuesChanged() const { return valuesChanged_; }
  [[nodiscard]] bool GetDeckStatusFlag() const { return deckStatusFlag_; }
  [[nodiscard]] bool IsShowingTrackLabels() const { return showTrackLabels_; }
  [[nodiscard]] bool IsDeckHeld() const { return deckHold_; }
  [[nodiscard]] uint16_t GetUnitChannelCount() const { return unitChannelCount_; }
  [[nodiscard]] int32_t GetLabelColumnWidth() const { return labelColumnWidth_; }
  [[nodiscard]] const TrackIDSet& GetCollidingTrackIDs() const { return collidingTrackIDs_; }
  [[nodiscard]] const TrackIDSet& GetSelectedTrackIDs() const { return selectedTrackIDs_; }
  [[nodiscard]] uint32_t GetPendingTrackInfoCount() const { return pendingKeyedRequests_.GetNumItems(); }
  /// The name of cue (or subcue) `number`: "???" until it arrives, null when not referenced.
  [[nodiscard]] const QString* GetReferenceName(int32_t number, bool isSubcue) const;
  /// The latest value of a deck or track subscription, or null.
  [[nodiscard]] const ControlPointValue* GetSubscribedValue(const ControlPointAddress& address) const;

  // Values of the deck and its tracks (t entry id).
  [[nodiscard]] int64_t GetDeckDuration() const;
  [[nodiscard]] int32_t GetDeckStatus() const;
  [[nodiscard]] int64_t GetDeckPosition() const;
  [[nodiscard]] int64_t GetTrackFileDuration(uint8_t t) const;
  [[nodiscard]] int64_t ComputeEntryPlayLength(uint8_t t, const ReelixDeckEntry& entry) const;
  void UpdateCollidingEntries(bool force);
  /// Where entry `t` plays on the timeline (deck offset, loops and the unit's values).
  [[nodiscard]] EntryTimeline GetEntryTimeline(uint8_t t, const ReelixDeckEntry& entry) const;
  /// The visible part of entry `t`, relative to its start, and its width in pixels: 0, or
  /// -1 when none of it is visible.
  [[nodiscard]] int32_t GetEntryVisibleSpan(uint8_t t, int64_t& start, int64_t& end, int32_t& width) const;
  /// Entry `n` (from 0) in row order and its id, or null.
  [[nodiscard]] const ReelixDeckEntry* GetEntryByIndex(uint32_t n, uint8_t& id) const;

  // Time axis of this widget.
  [[nodiscard]] int64_t GetVisibleStart() const { return visibleStart_; }
  [[nodiscard]] int64_t GetVisibleEnd() const { return visibleEnd_; }
  [[nodiscard]] int64_t GetVisibleDuration() const { return visibleEnd_ - visibleStart_; }
  [[nodiscard]] int32_t GetTimeAreaWidth() const { return width() - labelColumnWidth_; }
  [[nodiscard]] int32_t TimeToX(int64_t time, int32_t areaWidth) const;
  [[nodiscard]] int32_t TimeToX(int64_t time) const { return TimeToX(time, width()); }
  [[nodiscard]] int64_t XToTime(int32_t x, int32_t areaWidth) const;
  [[nodiscard]] int64_t XToTime(int32_t x) const { return XToTime(x, width()); }
  [[nodiscard]] int32_t GetFirstRowY() const { return kRulerHeightPixels - verticalOffset_; }
  [[nodiscard]] int32_t GetTrackRowHeight() const;
  [[nodiscard]] int32_t GetEnvelopePickRadiusSquared() const;
  void SetVisibleRange(int64_t start, int64_t end, bool emitLayout);
  void UpdateHorizontalScrollBar();

  // Window state: "tdpy_range", start then end.
  [[nodiscard]] virtual int32_t SaveState(Message& state) const;
  virtual void RestoreState(const Message& state);

  // Display options and unit requests.
  void SetTimeCodeFormat(int32_t format);
  [[nodiscard]] int32_t GetTimeCodeFormat() const { return timeCodeFormat_; }
  void SetGesture(int32_t gesture) { gesture_ = gesture; }
  void UpdateCursor();
  void UpdateChannelCount();
  [[nodiscard]] bool CanSetDeckPosition() const;
  void SubscribeToReference(int32_t key, bool subscribe);
  /// Opens the batch-file dialog for entry `t` with its proposed name.
  void MakeBatchFileFromTrack(uint8_t t);
  void EmitSelectedTracksChanged() { Q_EMIT SelectedTracksChanged(selectedTrackIDs_); }
  /// Arrow-key selection: the entry after the last selected (direction > 0) or before the
  /// first; with none, or past the end, the first (direction >= 0) or last entry. `add`
  /// keeps the selection. Announces the selection and scrolls to it.
  void SelectAdjacentTrack(int32_t direction, bool add);
  /// Moves the selected entries' play-at times to `amount` (absolute) or by it; `snap`
  /// lands them on a whole unit of the time-code format. Whether any entry was selected.
  /// Committing is the caller's.
  [[nodiscard]] bool MoveSelectedEntries(int64_t amount, bool absolute, bool snap);
  [[nodiscard]] int32_t GetVerticalOffset() const { return verticalOffset_; }

  // Gain envelopes (lane -1: every envelope of the entry).
  /// Entry `t`'s envelopes in context: the file's duration, loop count and timeline span.
  [[nodiscard]] EnvelopeEntryContext GetEnvelopeContext(uint8_t t, ReelixDeckEntry& entry) const;
  /// Turns envelope `envelopeIndex` of entry `trackID` into `targetType` (0 simple, 1
  /// loop-aware); unless `noCommit`, a change is committed and repainted.
  void ConvertToSimpleEnvelope(uint8_t trackID, int32_t envelopeIndex, uint8_t targetType, bool noCommit);

  // Waveform overviews and file information.
  /// Asks the unit for the waveform of the visible part of playback entry `t`.
  void RenderTrackWaveform(uint8_t t);
  void StopWaveformRendering(uint8_t t) { waveforms_.StopWaveformRendering(t); }
  [[nodiscard]] TapxWaveFormData* GetWaveFormData(uint8_t t, uint32_t i) const { return waveforms_.GetWaveFormData(t, i); }
  [[nodiscard]] TapxWaveformStore& GetWaveforms() { return waveforms_; }
  /// Shows in entry `t`'s row (-1: every entry's) the waveforms filed for what it plays
  /// now, its content key becoming the most recently used; rows of vanished entries and
  /// of changed content show none, while the received bytes stay filed. Repaints.
  void RebuildPixmapCaches(int32_t t);
  /// Removes entry `t`'s waveforms, shown and filed.
  void ClearWaveformImage(uint8_t t);
  /// A scroll bar beside the display that follows its scale and scrolls it.
  TapxDisplayWidgetScrollBar* CreateScrollBar(QWidget* parent, Qt::Orientation orientation);
  /// Opens the file information dialog for entry `t` and the other selected entries; shown
  /// only when a request went out.
  void DisplayFileInfo(uint8_t t);

  // Editing. The time selection is two timeline times, kNoTime when there is none.
  void SetTimeSelection(int64_t start, int64_t end) {
    selectionStart_ = start;
    selectionEnd_ = end;
  }
  [[nodiscard]] int64_t GetSelectionStart() const { return selectionStart_; }
  [[nodiscard]] int64_t GetSelectionEnd() const { return selectionEnd_; }
  [[nodiscard]] bool HasTimeSelection() const { return selectionStart_ != kNoTime && selectionEnd_ != kNoTime; }
  /// Cuts entry `t` and every selected entry to the time selection (file offset, play-at
  /// and length). Whether an entry changed; committing is the caller's.
  [[nodiscard]] bool ClipTracksToSelection(int32_t t);
  /// Removes the selected entries (and their waveforms) and commits at once.
  void DeleteSelectedEntries();
  /// Ctrl+Left/Right: entries at different times align to the earliest (latest); entries
  /// at one time jump to the nearest edge of another entry or the deck position that way.
  [[nodiscard]] bool JumpSelectedEntries(bool forward);
  /// Sets the loop region of entry `t` and the selected entries to the time selection
  /// (clears it without one), keeping envelope points in place. Whether an entry changed.
  [[nodiscard]] bool SetLoopRegionFromSelection(int32_t t);
  /// What the context menu of track `t` (envelope `lane`, -1 all) offers.
  [[nodiscard]] TapxTrackMenuState GetTrackMenuState(uint8_t t, int32_t lane) const;
  /// Pops up the context menu of track `t`; its choice goes to MenuItemChosen.
  void ShowTrackMenu(uint8_t t, int32_t lane);
  void SetEnvelopeLane(int32_t lane) { envelopeLane_ = lane; }

  // Mouse gestures: 0 none, 1 ruler, 2 entry, 3 empty area (panning), 4 envelope point.
  [[nodiscard]] int32_t GetGesture() const { return gesture_; }
  /// The entry row under y (per-track rows below the ruler): its id, envelope lane and top.
  [[nodiscard]] bool RowAtY(int32_t y, uint8_t& id, int32_t& lane, int32_t& top) const;
  /// Selects the track under the mouse (Shift adds); a press on a selected track keeps the
  /// selection. Whether the selection changed.
  bool SelectTrackAtMouse(const QPoint& pos, Qt::KeyboardModifiers mods, bool afterRelease);
  /// The clock releases are timed by, in microseconds (tests give their own).
  void SetReleaseClock(std::function<int64_t()> clock) { releaseClock_ = std::move(clock); }
  [[nodiscard]] int64_t GetGrabbedPointTime() const { return grabTime_; }
  /// The envelope point under the mouse (no button held) while envelopes, their handles
  /// and tool tips are shown: its entry time, kNoTime for none.
  [[nodiscard]] int64_t GetHoverPointTime() const { return hoverPointTime_; }

  // Painting (per-track rows; origin at the time area's left edge).
  /// Paints entry `t`'s row at y and moves y down by the row height.
  void DrawTrackRow(QPainter& painter, uint8_t t, const ReelixDeckEntry& entry, int32_t& y, const QColor& background,
                    int32_t channelPosition);
  void DrawGainEnvelope(QPainter& painter, uint8_t t, const ReelixDeckEntry& entry, int64_t entryStart, int32_t left,
                        int32_t right, int32_t bandTop, int32_t bandHeight, int32_t lane);
  /// The row label of entry `t`: the unit's label or the file name (after its last "/"),
  /// the entry number and sends, a referenced cue's name, "RENDERING " while a waveform
  /// is outstanding. The label came from the unit when `fromUnit` is set.
  [[nodiscard]] QString GetTrackLabelText(uint8_t t, const ReelixDeckEntry& entry, bool* fromUnit) const;
  /// The grouped layout: one group per unit channel holding a row per sounding entry that
  /// sends to it, then the "R" group of silent entries. Mode 0 paints; 1 gives the row
  /// under `testY` (entry index, `outTop`, `outLane` the channel's position in its sends);
  /// 2 the content height from the ruler; 3 the channel group under `testY`. -1: none.
  int32_t LayoutChannelGroups(QPainter* painter, const QColor& background, int32_t testY, int32_t mode,
                              int32_t& outTop, int32_t* outLane = nullptr);
  /// The play-position colour: white while held, else red, pulsing toward blue while recording.
  [[nodiscard]] QColor PositionMarkerColor(int64_t micros) const;

  // Drawing operations (origin at the time area's left edge).
  void DrawEnvelopePointLabel(QPainter& painter, float levelDb, int64_t time) const;
  void DrawPositionMarker(QPainter& painter, int64_t time, const QColor& color, int32_t bottom) const;
  /// Repaints the column the position marker takes at `time` (all of the widget when it
  /// lies off the view; nothing for no time).
  void UpdatePositionMarker(int64_t time);
  [[nodiscard]] bool DrawEnvelopeHandle(QPainter& painter, int32_t x, int32_t y, uint8_t entryID, int32_t envelope,
                                        int64_t pointTime, const QColor& color) const;
  void DrawTrackSeparator(QPainter* painter, int32_t& y) const;
  void DrawTrackLabelCell(QPainter& painter, int32_t top, int32_t bottom, const QString& text) const;
  /// The label of an envelope point: "<level>dB @ <time>", "-∞dB" at -90 dB and below.
  [[nodiscard]] QString EnvelopePointLabelText(float levelDb, int64_t time) const;
  /// The box the point label takes for a label of `size` with the mouse at `lastMousePos`:
  /// right/left above, then right/left below; an empty rectangle when none fits.
  [[nodiscard]] QRect EnvelopePointLabelBox(const QSize& size) const;
  void SetLastMousePos(const QPoint& pos) { lastMousePos_ = pos; }
  void SetGrabbedPoint(uint8_t entryID, int32_t envelope, int64_t time) {
    pressTrackID_ = entryID;
    envelopeLane_ = envelope;
    grabTime_ = time;
  }

  // SingleAddressSubscriber.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  [[nodiscard]] int32_t CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const override;
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t archiveFlags) override;
  [[nodiscard]] String GetArchiveKey() const override { return String("tapxdeck"); }
  [[nodiscard]] bool AllowsLinkedChanges() const override { return false; }
  /// No control-point tool tip: the rows explain themselves.
  [[nodiscard]] QString GetToolTipText(const QPoint&) const override { return QString(); }

  // The clipboard: every operation goes to the delegate (the deck strip's entry editor,
  // not owned); without one nothing is possible.
  void SetClipboardDelegate(IClipboardTarget* delegate) { clipboardDelegate_ = delegate; }
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override {
    return Clipboard().GetEditOperationFlags(selectedItems, markedItems);
  }
  [[nodiscard]] int32_t New() override { return Clipboard().New(); }
  [[nodiscard]] int32_t Duplicate() override { return Clipboard().Duplicate(); }
  [[nodiscard]] int32_t Delete(bool force) override { return Clipboard().Delete(force); }
  [[nodiscard]] int32_t Cut() override { return Clipboard().Cut(); }
  [[nodiscard]] int32_t Copy() override { return Clipboard().Copy(); }
  [[nodiscard]] int32_t Paste() override { return Clipboard().Paste(); }
  [[nodiscard]] int32_t SelectAll() override { return Clipboard().SelectAll(); }
  [[nodiscard]] int32_t Select() override { return Clipboard().Select(); }
  [[nodiscard]] int32_t LockItems() override { return Clipboard().LockItems(); }
  [[nodiscard]] int32_t UnlockItems() override { return Clipboard().UnlockItems(); }
  [[nodiscard]] int32_t EnableItems() override { return Clipboard().EnableItems(); }
  [[nodiscard]] int32_t DisableItems() override { return Clipboard().DisableItems(); }
  [[nodiscard]] int32_t UniquifyItems() override { return Clipboard().UniquifyItems(); }
  [[nodiscard]] int32_t ShareifyItems() override { return Clipboard().ShareifyItems(); }
  [[nodiscard]] int32_t FilterCPsItems() override { return Clipboard().FilterCPsItems(); }
  [[nodiscard]] String GetItemTypeName(bool plural) const override { return Clipboard().GetItemTypeName(plural); }

  // IAutomationSubscriber.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override { update(); }

  // ILabelInfoProvider.
  [[nodiscard]] int32_t GetLabelInfoImpl(int32_t axis, int32_t index, int32_t length, QString& text,
                                         int32_t& position) const override;

 Q_SIGNALS:
  void LayoutChanged();
  void HorizontalAxisChanged();
  void HorizontalScaleOffsetChanged(int value, int pageStep, int maximum);
  void VerticalScaleOffsetChanged(int value, int pageStep, int maximum);
  void SelectedTracksChanged(const msgkit::Hashtable<uint8_t, bool>& ids);
  void TimeCodeLockOffsetChanged(qint64 offset);
  void FocusStateChanged(bool focused);
  void TogglePlayPause();
  void Stop();

 public Q_SLOTS:
  void SetShowTrackLabels(bool show);
  void SetShowTrackIDs(bool show);
  void SetShowGainEnvelopes(bool show);
  void SetShowGainEnvelopeDragHandles(bool show);
  void SetEnableTrackPositionDragging(bool enable);
  void SetPerTrackModeEnabled(bool enable);
  void SetTrackDisplayHeight(int percent);
  void GrabFocus();
  void SetSelectedTrackIDs(const msgkit::Hashtable<uint8_t, bool>& ids);
  void ScrollToSelectedTracks();
  void MakeBatchFileComplete(int result, const QString& text, const msgkit::MessageRef& request, int u, int d);
  void MoveDisplayToStart();
  void MoveDisplayBackward();
  void MoveDisplayForward();
  void MoveDisplayToEnd();
  void ZoomDisplayIn();
  void ZoomDisplayAll();
  void ZoomDisplayOut();
  void HorizontalSliderChanged(int value);
  void VerticalSliderChanged(int value);
  void MenuItemChosen(int unused, int trackID, int itemID);
  void AdjustSelectedEnvelopeLevels(int result, const QString& text, const msgkit::MessageRef& request, int lane,
                                    int trackID);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  /// The ruler and one row of tracks; the hint offers two rows.
  [[nodiscard]] QSize minimumSizeHint() const override;
  [[nodiscard]] QSize sizeHint() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  [[nodiscard]] ControlPointAddress DeckAddress(int16_t kind) const;
  [[nodiscard]] ControlPointAddress TrackAddress(int16_t kind, uint8_t t) const;
  [[nodiscard]] int64_t LockOffset() const;
  [[nodiscard]] int32_t ClampVerticalOffset(int32_t offset) const;
  void EmitVerticalScaleOffset();
  void RenewDeckSubscriptions();
  void UpdateHoverPoint(int32_t x, int32_t y);
  void MergeTrackInfoReplies();
  void TrackInfoTimedOut();
  [[nodiscard]] ProxyClipboardTarget Clipboard() const { return ProxyClipboardTarget(clipboardDelegate_); }
  void StoreOption(bool& field, bool value);
  [[nodiscard]] IControlPointValueUpdateGateway* ValueGateway() const;
  [[nodiscard]] IAutomationUpdateGateway* NodeGateway() const;

  bool layoutDirty_ = false;
  int32_t verticalOffset_ = 0;
  int64_t visibleStart_ = 0;
  int64_t visibleEnd_ = kDefaultVisibleEnd;
  ReelixDeckData deckData_;
  TableAddressSet<ControlPointValue> deckSubscriptions_;
  TrackIDSet selectedTrackIDs_;
  QPoint lastMousePos_;
  int64_t grabTime_ = kNoTime;
  int32_t envelopeLane_ = -1;
  uint8_t pressTrackID_ = 0;
  int32_t gesture_ = 0;
  bool deckModified_ = false;
  bool scrollBarUpdateSuppressed_ = false;
  bool axisChanging_ = false;
  int32_t timeCodeFormat_ = 5;
  Hashtable<String, uint8_t> pendingKeyedRequests_;
  Hashtable<uint8_t, ReelixDeckEntryRef> keyedReplies_;
  QTimer trackInfoTimer_;
  bool valuesChanged_ = false;
  TrackIDSet collidingTrackIDs_;
  bool deckStatusFlag_ = false;
  bool perTrackMode_ = true;
  bool showTrackLabels_ = true;
  bool showTrackIDs_ = true;
  bool showGainEnvelopes_ = true;
  bool showDragHandles_ = true;
  Ref<Config> frameConfig_;
  uint16_t unitChannelCount_ = 0;
  int32_t labelColumnWidth_ = 0;
  int32_t trackHeight_ = 100;
  bool deckHold_ = false;
  bool positionDraggingEnabled_ = true;
  Hashtable<int32_t, QString> referenceNames_;
  IAutomationUpdateGateway* automationGateway_;
  IClipboardTarget* clipboardDelegate_ = nullptr;
  TapxWaveformStore waveforms_{[this] { update(); }};
  int32_t waveformSerial_ = 0;
  uint32_t fileInfoRequestCounter_ = 0;
  TapxDisplayWidgetScrollBar* verticalScrollBar_ = nullptr;
  int64_t selectionStart_ = kNoTime;
  int64_t selectionEnd_ = kNoTime;
  // The gesture in progress.
  bool buttonDown_ = false;
  bool dragMoved_ = false;
  bool pressInRightHalf_ = false;
  QPoint pressPos_;
  QPoint grabPointPos_;
  QRect grabArea_;
  float dragStartLevel_ = -100.0f;
  int64_t grabOrigTime_ = kNoTime;
  int64_t grabMinTime_ = 0;
  int64_t grabMaxTime_ = INT64_MAX;
  int32_t groupDragEnvelope_ = -2;
  int64_t locateTime_ = kNoTime;
  int64_t lastReleaseMicros_ = INT64_MIN / 2;
  int64_t hoverPointTime_ = kNoTime;
  float hoverPointLevel_ = 0.0f;
  // Level of the grabbed point found by the paint in progress; 10000 when none.
  float grabbedPointLevel_ = 10000.0f;
  // A drag in progress.
  bool dropHover_ = false;
  int32_t dropHighlightGroup_ = -1;
  std::function<int64_t()> releaseClock_;
};

}  // namespace msgkit
