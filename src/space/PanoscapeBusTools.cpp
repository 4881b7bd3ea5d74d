// PanoscapeBusTools.cpp — a Panoscape bus page's tool modes, blinking Record button, recall on record, mouse coordinates, enabled buttons and transport requests.
#include "space/PanoscapeBus.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "db/AccessPolicyTable.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "space/PanoscapeGraphicsScene.h"
#include "space/PanoscapeGraphicsView.h"
#include "space/TrajectoryEditorWidget.h"
#include "space/TrajectoryTransportButton.h"
#include "space/WatchSelectedItemIDFrame.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/OrvLineEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace msgkit {
namespace {

// Turns clicks, scene reports and trajectory changes into the state of the page's controls. A tool
// click goes through SetToolMode, which sets the buttons, the blink timer and both scenes, then
// refreshes the recall pane and the enabled buttons. Those refreshes read the mode back from scene
// 0, while a running blink timer stands for record mode. Transport requests act by clicking the
// transport buttons. The widgets and scenes are used without null checks, so the page must be
// built before these methods run.
constexpr float kMaxShownCoordinate = 999.9f;

// The leading decimal integer of the trimmed text (0 when none), or nothing when the
// text does not begin with a digit or sign and digit.
bool LeadingInteger(const QString& trimmed, long& value) {
  // The copy must outlive the comparison below, because end points into it. "12abc" gives 12,
  // while "abc" leaves end at the start and returns false. A number too large for long is held at
  // the limit by strtol, so the callers' clamping still works.
  const std::string text = trimmed.toStdString();
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str();
}

}  // namespace

// ---- Tool modes and the Record button ----

void PanoscapeBus::SetToolMode(int32_t mode) {
  if (mode < 0 || mode >= kPanoscapeBusToolButtons) return;
  for (int32_t i = 0; i < kPanoscapeBusToolButtons; ++i) toolButtons_[size_t(i)]->setChecked(i == mode);
  // Testing the timer keeps a repeated request for record mode from restarting the blink or
  // upsetting its phase.
  if (mode == kEditModeRecord && !blinkTimer_.isActive()) {
    blinkRed_ = false;  // RecordBlinky flips it to red
    RecordBlinky();
    blinkTimer_.start(kRecordBlinkMillis);
  } else if (mode != kEditModeRecord && blinkTimer_.isActive()) {
    blinkTimer_.stop();
    blinkRed_ = true;  // RecordBlinky flips it back to the normal look
    RecordBlinky();
  }
  // Must come before the two updates below, since both read the editing mode from scene 0 and
  // would otherwise judge by the old mode.
  for (PanoscapeGraphicsScene* scene : scenes_) scene->SetEditingMode(mode, false);
  UpdateRecallOnRecordState();
  UpdateButtonsStatus();
}

int32_t PanoscapeBus::GetToolMode() const {
  for (int32_t i = 0; i < kPanoscapeBusToolButtons; ++i) {
    if (toolButtons_[size_t(i)]->isChecked()) return i;
  }
  return kEditModeSelect;
}

void PanoscapeBus::ToolButtonClicked() {
  // The button is found through sender(), so this works only as a slot run by a tool button's
  // signal.
  const auto found = std::find(toolButtons_.begin(), toolButtons_.end(), sender());
  if (found == toolButtons_.end()) return;
  int32_t index = int32_t(found - toolButtons_.begin());
  // The timer is asked rather than the button, whose checked state may already have been changed
  // by the click itself.
  if (index == kEditModeRecord && blinkTimer_.isActive()) index = kEditModeSelect;  // a second click leaves
  SetToolMode(index);
}

void PanoscapeBus::RecordBlinky() {
  // Each call flips the phase, so a caller that wants a certain look first sets blinkRed_ to the
  // opposite.
  blinkRed_ = !blinkRed_;
  ApplyRecordButtonLook(blinkRed_);
}

void PanoscapeBus::ApplyRecordButtonLook(bool red) {
  QToolButton* record = toolButtons_[size_t(kEditModeRecord)];
  if (red) {
    QPalette palette = record->palette();
    palette.setBrush(QPalette::Button, QBrush(Qt::red, Qt::SolidPattern));
    record->setPalette(palette);
    record->setAutoFillBackground(true);
  } else {
    // An empty palette drops the red override, and the button takes its inherited colours again.
    record->setPalette(QPalette());
    record->setAutoFillBackground(false);
  }
  record->update();
}

// ---- Recall on record ----

void PanoscapeBus::UpdateRecallOnRecordState() {
  // Recording in either scene withdraws the recall pane, though the mode is read from scene 0
  // alone; SetToolMode gives both scenes the same one.
  const bool recording = scenes_[0]->IsRecording() || scenes_[1]->IsRecording();
  const bool offer = scenes_[0]->GetEditingMode() == kEditModeRecord && !recording;
  recordPane_->setCurrentIndex(offer ? 1 : 0);
  if (!offer) return;
  if (autoBox_->isChecked()) {
    SetWidgetBackgroundColor(recallFrame_, QColor(Qt::yellow), true);
    SetWidgetBackgroundColor(cueField_, QApplication::palette().color(cueField_->palette().currentColorGroup(),
                                                                      QPalette::Base),
                             true);
  } else {
    ClearWidgetColors(recallFrame_);
    ClearWidgetColors(cueField_);
  }
  const QString trimmed = cueField_->text().trimmed();
  if (trimmed.isEmpty()) return;
  long value = 0;
  // Text without a leading number stays as typed (and recalls nothing) rather than
  // becoming cue 0.
  if (!LeadingInteger(trimmed, value)) return;
  // "20000" becomes "16383", "-5" becomes "0" and "12abc" becomes "12".
  const QString clamped = QString::number(std::clamp(value, 0L, long(kMaxRecallCueNumber)));
  // Compared with the untrimmed text, so " 12 " is rewritten as "12". Leaving equal text alone
  // keeps the cursor where the user has it.
  if (clamped != cueField_->text()) cueField_->setText(clamped);
}

void PanoscapeBus::RecallOnRecord() {
  if (!autoBox_->isChecked()) return;
  const QString trimmed = cueField_->text().trimmed();
  // A sign is refused here, so "-5" recalls nothing. isDigit also accepts digits of other scripts,
  // which strtol can't read; the comparison with '9' turns those away.
  if (trimmed.isEmpty() || !trimmed.at(0).isDigit() || trimmed.at(0).unicode() > '9') return;
  long cue = 0;
  if (!LeadingInteger(trimmed, cue)) return;
  IAutomationUpdateGateway* automation = GetAutomation();
  if (automation == nullptr || !automation->IsActionPermitted(int32_t(Privilege::kRecallCues), nullptr)) return;
  char path[40];
  // The leading digit rules out negative numbers, so only the upper bound is applied: 20000 gives
  // "default/cues/16383".
  std::snprintf(path, sizeof(path), "default/cues/%i", int(std::min(cue, long(kMaxRecallCueNumber))));
  MessageRef recall = ObtainMessageFromPool(MakeTypeCode("CueG"));
  if (!recall || recall->AppendString("!SnKy", String(path)) != 0) return;  // not built: nothing sent
  (void)automation->SendMessageToServer(recall, nullptr);  // the gateway logs a failed send
}

void PanoscapeBus::TrajectoryDurationChanged(float millis) {
  UpdateRecallOnRecordState();
  UpdateButtonsStatus();  // a trajectory (re)loaded
  positionText_->RefreshDisplay();  // its milliseconds are a share of the duration
  char text[48];
  // Even the largest float, 39 digits before the "ms", fits the buffer.
  std::snprintf(text, sizeof(text), "%.0fms", double(millis));
  durationLabel_->setText(QString::fromLatin1(text));
}

// ---- Mouse coordinates ----

void PanoscapeBus::MouseLeftSceneView() {
  // Leaving the map during a recording takes the page out of record mode. When the mode is on but
  // neither scene is recording, it stays on.
  if (scenes_[0]->IsRecording() || scenes_[1]->IsRecording()) SetToolMode(kEditModeSelect);
  UpdateMousePositionDisplay(Point(kOffScenePointCoordinate, kOffScenePointCoordinate));
}

void PanoscapeBus::UpdateMousePositionDisplay(const Point& mapPoint) {
  // The exact comparison works because the constant is passed on unchanged. It has to precede the
  // clamping, which would turn the marker into 999.9.
  if (mapPoint.X() == kOffScenePointCoordinate && mapPoint.Y() == kOffScenePointCoordinate) {
    mouseLabel_->clear();
    return;
  }
  const float x = std::clamp(mapPoint.X(), -kMaxShownCoordinate, kMaxShownCoordinate);
  const float y = std::clamp(mapPoint.Y(), -kMaxShownCoordinate, kMaxShownCoordinate);
  char text[40];
  std::snprintf(text, sizeof(text), "(%.1f,%.1f)", double(x), double(y));  // C rounding, ties to even
  mouseLabel_->setText(QString::fromLatin1(text));
}

// ---- Enabled buttons ----

void PanoscapeBus::UpdateButtonsStatus() {
  bool mapEditable = false;
  for (PanoscapeGraphicsScene* scene : scenes_) {
    // One unlocked map in either slot is enough; a negative ID counts as no map.
    if (scene->GetPanoscapeID() >= 0 && !scene->IsMapEditingLocked()) mapEditable = true;
  }
  const bool trajectoryEditable = scenes_[0]->GetTrajectoryID() >= 0 && !scenes_[0]->IsTrajectoryEditingLocked();
  const bool recordMode = scenes_[0]->GetEditingMode() == kEditModeRecord;
  // In record mode Select depends on the same condition as Record, so both ways out of the mode
  // are enabled together.
  toolButtons_[0]->setEnabled((!recordMode && mapEditable) || trajectoryEditable);
  for (int32_t i = 1; i <= 5; ++i) toolButtons_[size_t(i)]->setEnabled(!recordMode && mapEditable);
  toolButtons_[size_t(kEditModeBusPosition)]->setEnabled(!recordMode);
  toolButtons_[size_t(kEditModeRecord)]->setEnabled(trajectoryEditable);
}

void PanoscapeBus::ZoomFactorChanged() {
  // View 0 alone decides, and Zoom Default is left as it is.
  const float zoom = views_[0]->GetZoomFactor();
  zoomButtons_[2]->setEnabled(zoom > kMinZoomStep);
  zoomButtons_[0]->setEnabled(zoom < kMaxZoomStep);
}

void PanoscapeBus::UpdateTrajectoryEditorButtons() {
  for (AxisLabelsWidget* labels : axisLabels_) labels->update();
  const float start = editor_->GetViewStart();
  const float end = editor_->GetViewEnd();
  const float duration = editor_->GetTotalDuration();
  const float span = end - start;
  const float maximum = TrajectoryEditorWidget::GetMaximumDisplaySpan();
  // Scrolling may pass the end by 1/80 of the visible span. If duration and maximum are both 80, a
  // view from 0 to 80 has a limit of 81 and can still move right; at 1 to 81 it can't.
  const float limit = std::min(duration, maximum) + span / 80.0f;
  editorButtons_[0]->setEnabled(start > 0.0f);
  editorButtons_[1]->setEnabled(start > 0.0f);
  editorButtons_[2]->setEnabled(limit > end);
  editorButtons_[3]->setEnabled(duration >= 0.0f && limit > end);
  editorButtons_[4]->setEnabled(span > 0.01f);
  editorButtons_[5]->setEnabled(true);
  editorButtons_[6]->setEnabled(span < maximum);
}

void PanoscapeBus::TrajectoryEditorFocusStateChanged() {
  if (editorArea_->SetFocusFlag(editor_->hasFocus())) editorArea_->update();
}

// ---- Transport requests ----

void PanoscapeBus::TogglePlayPause() {
  const int32_t bus = GetShownBus();
  if (bus < 0) return;
  IControlPointValueUpdateGateway* gateway = transport_[0]->GetGatewayInUse();
  const ControlPointValue* repetitions = gateway->GetCachedValue(
      ControlPointAddress(component::kBus, component::kTrajectory, component::kRepetitions, int16_t(bus)));
  const ControlPointValue* enable = gateway->GetCachedValue(
      ControlPointAddress(component::kBus, component::kTrajectory, component::kEnable, int16_t(bus)));
  // A missing cached value counts as not playing, and so does a repetition count of 0 even with
  // enable true. A count of another type than float passes as non-zero.
  const bool playing = repetitions != nullptr &&
                       !(repetitions->GetType() == kValueTypeFloat && repetitions->GetFloat() == 0.0f) &&
                       enable != nullptr && enable->GetType() == kValueTypeBool && enable->GetBool();
  // Qt's animated click shows the button pressed for 100 ms.
  transport_[size_t(playing ? kTransportPause : kTransportPlay)]->animateClick();
}

// Qt ignores animateClick on a disabled button, so this request, like the play and pause one, has
// no effect while its button is disabled.
void PanoscapeBus::StopTrajectoryPlayback() { transport_[size_t(kTransportStop)]->animateClick(); }

}  // namespace msgkit
