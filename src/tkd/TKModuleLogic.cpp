// TKModuleLogic.cpp — the behaviour of one kind of console module: its controls, their output scheduler, frame tables and commands.
#include "tkd/TKModuleLogic.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/ConsoleControlSettings.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKMeterControl.h"
#include "tkd/TKModuleSession.h"
#include "tkd/TKTextDisplayControl.h"
#include "util/ValueNormalizerFactory.h"

#include <cstdio>

namespace msgkit {

namespace {

// The largest 64-bit value marks an empty timed list. A real due time compares below it, so
// ScheduleTimedUpdate needs no separate test for the first entry.
constexpr uint64_t kNoDueTime = ~uint64_t{0};
constexpr uint8_t kCommandBrightness = 2;
constexpr uint8_t kCommandLED = 3;
constexpr uint8_t kCommandPicture = 8;
constexpr uint8_t kCommandLCDLine = 10;
constexpr uint8_t kCommandFaderPosition = 11;

// Indexed by module type and zero-initialised, so a type whose maker was not installed reads as
// null.
TKModuleLogicMaker moduleLogicMakers[kTKNumModuleTypes] = {};

}  // namespace

void SetTKModuleLogicMaker(int32_t type, TKModuleLogicMaker maker) {
  if (type >= 0 && type < kTKNumModuleTypes) moduleLogicMakers[type] = maker;
}

TKModuleLogicMaker GetTKModuleLogicMaker(int32_t type) {
  return type >= 0 && type < kTKNumModuleTypes ? moduleLogicMakers[type] : nullptr;
}

// The members are initialised before the body runs, and the two button factories rely on that:
// they pass on this logic and valueGateway_ and store the result in controls_.
TKModuleLogic::TKModuleLogic(const TKModuleLogicContext& context)
    : session_(context.session),
      automationGateway_(nullptr, context.automationGateway),
      valueGateway_(context.mixerGateway != nullptr ? context.mixerGateway : GetDefaultControlPointValueUpdateGateway()),
      controlLogicGateway_(context.consoleGateway) {
  // A new logic is neither selected nor live, so its gateway starts disabled to match.
  // LiveStateChanged keeps the two in step from then on.
  automationGateway_.SetEnabled(false);
  (void)CreateLEDButton(2);  // logged when it fails; the module works without them
  (void)CreateLEDButton(3);
}

TKModuleLogic::~TKModuleLogic() {
  // Controls may outlive the table through outside references: cut their way back.
  pendingHead_ = timedHead_ = inputHead_ = nullptr;
  controls_.Clear();
}

// Reads as kNoDueTime while no control waits for a time. ScheduleTimedUpdate marks the pulse time
// stale when it lowers this value; without that the pulse would keep waiting for the older, later
// time.
uint64_t TKModuleLogic::NextPulseTime(uint64_t, uint64_t) { return nextDueMicros_; }

void TKModuleLogic::OnPulse(uint64_t nowMicros, uint64_t) {
  // FlushPendingUpdates judges due times by TKControlClockMicros, so the same clock is read here
  // instead of passing on the pulse time. A control this clock finds not yet due simply goes back
  // on the timed list.
  if (nowMicros >= nextDueMicros_) FlushTimedUpdates(TKControlClockMicros(), false);
}

// Controls are only deactivated here and stay in the table; the destructor is what releases them.
void TKModuleLogic::Shutdown() {
  auto it = controls_.MakeIterator();
  for (TKControlRef* control = it.NextValue(); control != nullptr; control = it.NextValue()) {
    (*control)->SetActive(false);
  }
  automationGateway_.DetachAllSubscribers();
}

void TKModuleLogic::EndInputBatch() {
  // The list is detached before it is walked, so input queued while a control is being processed
  // starts a new list and waits for the next EndInputBatch instead of disturbing this loop.
  TKControl* control = inputHead_;
  inputHead_ = nullptr;
  while (control != nullptr) {
    // The link is read and the queued flag cleared before the control runs, because processing may
    // queue the same control again and overwrite nextQueued_.
    TKControl* next = control->nextQueued_;
    control->nextQueued_ = nullptr;
    control->queuedForInput_ = false;
    control->ProcessQueuedInput();
    control = next;
  }
}

void TKModuleLogic::ControlInputReceived(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length,
                                         uint16_t moduleClock) {
  TKControl* control = GetControl(controlId);
  if (control == nullptr) return;
  // An assigned key works even while the module shows something else.
  const bool assignedEdge =
      command == kCommandLED && length >= 1 && FindCueAssignment(controlId, data[0] == 0) != nullptr;
  // The edge test looks up the release key when the first data byte is 0 and the press key
  // otherwise. An inactive control bound only on release therefore still ignores presses.
  if (control->IsActive() || assignedEdge) control->HandleModuleCommand(command, data, length, moduleClock);
}

bool TKModuleLogic::IsInputAllowed(uint16_t) const { return !IsConsoleLocked(); }

void TKModuleLogic::SetSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  UpdateLiveState();
}

void TKModuleLogic::UpdateLiveState() {
  // Both conditions change independently, so this has to be called after a change of either one;
  // SetSelected covers the selection.
  const bool live = selected_ && session_ != nullptr && session_->IsReportedConnected();
  // Returning on an unchanged state keeps LiveStateChanged, which marks all controls for a full
  // redraw, to real transitions.
  if (live == live_) return;
  live_ = live;
  LiveStateChanged();
}

void TKModuleLogic::LiveStateChanged() {
  automationGateway_.SetEnabled(live_);
  // One batch spans the whole loop, so the subscription changes that controls make while switching
  // their active state can be passed on together. It must be closed on the same path that opened
  // it.
  valueGateway_->BeginBatch();
  auto it = controls_.MakeIterator();
  for (TKControlRef* ref = it.NextValue(); ref != nullptr; ref = it.NextValue()) {
    TKControl* control = ref->GetItem();
    control->UpdateActiveState();
    // All bits are marked in both directions: going live repaints the whole module, and going dark
    // leaves entries that the forced flush below removes again.
    control->RequestUpdate(TKControl::kAllBits);
  }
  (void)valueGateway_->EndBatch();  // a failed flush is logged by the chain
  if (live_) {
    // Brightness goes straight to the command queue, while the updates requested above wait on the
    // pending list until the next flush.
    SendBrightness();
  } else {
    // SendCommand refuses everything now: this only empties both lists.
    FlushPendingUpdates(true);
  }
}

void TKModuleLogic::OutputControl(TKControl* control) {
  const uint8_t mask = control->dirtyMask_;
  // The mask is cleared before the flush, so bits that the control marks while it is sending
  // survive for a later pass. Clearing it afterwards would lose them.
  control->dirtyMask_ = 0;
  control->FlushUpdate(mask);
}

void TKModuleLogic::FlushPendingUpdates(bool force) {
  // Taking the list off its head first means that a control marked dirty during the walk starts a
  // fresh list, for the next flush, and cannot make this loop run on.
  TKControl* control = pendingHead_;
  pendingHead_ = nullptr;
  const uint64_t now = TKControlClockMicros();
  while (control != nullptr) {
    // The pending and timed lists share the nextPending_ link, so a control can be on only one of
    // them. The successor is saved first because both output and rescheduling may rewrite the
    // link.
    TKControl* next = control->nextPending_;
    control->nextPending_ = nullptr;
    // With a clock of 1000, a control due at 900 is output now, and one due at 1500 moves to the
    // timed list with its dirty bits intact.
    if (force || control->dueMicros_ <= now) {
      OutputControl(control);
    } else {
      ScheduleTimedUpdate(control);
    }
    control = next;
  }
  // A forced flush must leave nothing waiting, so it also empties the timed list, whatever the due
  // times there.
  if (force) FlushTimedUpdates(now, true);
}

void TKModuleLogic::ScheduleTimedUpdate(TKControl* control) {
  // Entries are pushed at the front and the list is not sorted; nextDueMicros_ carries the
  // earliest time instead.
  control->nextPending_ = timedHead_;
  timedHead_ = control;
  // Only an earlier time needs a new wake-up. Adding dues 500, 300 and 400 to an empty list moves
  // the value to 500, then 300, and leaves it there for the third.
  if (control->dueMicros_ < nextDueMicros_) {
    nextDueMicros_ = control->dueMicros_;
    MarkPulseTimeStale();
  }
}

void TKModuleLogic::FlushTimedUpdates(uint64_t nowMicros, bool force) {
  TKControl* control = timedHead_;
  timedHead_ = nullptr;
  // Resetting the minimum lets the loop rebuild it from the controls that stay. At 1000 with dues
  // 900, 1500 and 1200, the first is output and the other two are put back, which leaves 1200 as
  // the next due time.
  nextDueMicros_ = kNoDueTime;
  while (control != nullptr) {
    TKControl* next = control->nextPending_;
    control->nextPending_ = nullptr;
    if (force || control->dueMicros_ <= nowMicros) {
      OutputControl(control);
    } else {
      ScheduleTimedUpdate(control);
    }
    control = next;
  }
}

void TKModuleLogic::RequestModuleOutput() {
  if (session_ != nullptr) session_->RequestIOCheck();
}

int32_t TKModuleLogic::OverrideCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                                       uint8_t length, bool transient, const DisplayOverride& entry, bool* handled) {
  *handled = false;
  // Both casts give null for a missing control or another kind, and the branches below treat that
  // as no objection from the control, except for pictures, which need an LCD button.
  TKControl* control = GetControl(controlId);
  auto* lcd = dynamic_cast<TKLCDButtonControl*>(control);
  auto* button = dynamic_cast<TKButtonControl*>(control);
  if (command == kCommandLCDLine && length >= 1) {
    const uint8_t line = data[0];
    // The range test comes first because the line number indexes linePresent. Returning with
    // handled still false tells SendCommand to send the control's own data; the 0 itself carries
    // no meaning then.
    if (line > 2 || !entry.linePresent[line]) return 0;
    if (lcd != nullptr && !lcd->AcceptsLineOverride(line)) return 0;
    uint8_t bytes[2 + 2 * kLCDLineChars];
    bytes[0] = line;
    bytes[1] = 0;
    const String& text = entry.line[line];
    // Each character takes two bytes, the character and a zero, and short text is padded with
    // spaces. "AB" becomes 'A', 0, 'B', 0 and then four blanks, so no old characters remain on the
    // line.
    for (uint32_t k = 0; k < kLCDLineChars; ++k) {
      bytes[2 + 2 * k] = k < text.Length() ? static_cast<uint8_t>(text.Cstr()[k]) : ' ';
      bytes[3 + 2 * k] = 0;
    }
    *handled = true;
    // The line number doubles as the sub-key, which keeps the three lines of one button apart in
    // the queue.
    return QueueCommand(kCommandLCDLine, controlId, line, bytes, sizeof(bytes), transient);
  }
  if (command == kCommandPicture) {
    // A negative line set means the frame forces no picture, and the control's own one goes out.
    if (lcd == nullptr || lcd->GetExplicitLineSet() < 0) return 0;
    const uint8_t lineSet = static_cast<uint8_t>(lcd->GetExplicitLineSet());
    *handled = true;
    return QueueCommand(kCommandPicture, controlId, subKey, &lineSet, 1, transient);
  }
  if (command == kCommandLED && length == 1) {
    // A half counts only when the frame gives a value below 16 and the button, if it is one,
    // permits that half to be overridden.
    const bool low = entry.ledLow < 16 && (button == nullptr || button->AllowsOverrideColour(0));
    const bool high = entry.ledHigh < 16 && (button == nullptr || button->AllowsOverrideColour(1));
    if (!low && !high) return 0;
    uint8_t colour;
    if (low && high) {
      // The high half sits in the upper four bits: high 5 with low 3 gives 0x53.
      colour = static_cast<uint8_t>(entry.ledHigh * 16 + entry.ledLow);
    } else if (low) {
      colour = static_cast<uint8_t>(entry.ledLow * 16 + entry.ledLow);
    } else {
      // The control's own low half is kept: high 5 over a control byte of 0xC2 gives 0x52.
      colour = static_cast<uint8_t>(entry.ledHigh * 16 + (data[0] & 0x0F));
    }
    colour = AdjustLEDColour(colour, button != nullptr && button->IsBrightnessAdjustable());
    *handled = true;
    return QueueCommand(kCommandLED, controlId, subKey, &colour, 1, transient);
  }
  return 0;
}

int32_t TKModuleLogic::SendCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                                   uint8_t length, bool transient) {
  // The live test precedes the override lookup, so a logic in the background cannot write to the
  // module, whether the data comes from a control or from the frame.
  if (!live_) return -1;
  if (command == kCommandLED || command == kCommandPicture || command == kCommandLCDLine) {
    if (const DisplayOverride* entry = displayOverrides_.GetValuePointer(controlId); entry != nullptr) {
      bool handled = false;
      const int32_t result = OverrideCommand(command, controlId, subKey, data, length, transient, *entry, &handled);
      // A handled override replaces the command completely, and its status is returned even when
      // queueing failed; the control's own data is not sent as a fallback.
      if (handled) return result;
    }
  }
  return QueueCommand(command, controlId, subKey, data, length, transient);
}

int32_t TKModuleLogic::QueueCommand(uint8_t command, uint16_t controlId, uint8_t subKey, const uint8_t* data,
                                    uint8_t length, bool transient) {
  // The gateway is fetched from the session for each command and not kept, so a session without
  // one just yields -1.
  TKModuleIOGateway* gateway = session_ != nullptr ? session_->ModuleGateway() : nullptr;
  if (gateway == nullptr) return -1;
  const int32_t result = gateway->QueueCommand(command, controlId, subKey, data, length, transient);
  // Commands queued from a pulse or another session's input wait for the next look at
  // the module's session.
  if (result == 0 && !transient) RequestModuleOutput();
  return result;
}

void TKModuleLogic::CancelCommand(uint8_t command, uint16_t controlId, uint8_t subKey) {
  TKModuleIOGateway* gateway = session_ != nullptr ? session_->ModuleGateway() : nullptr;
  if (gateway != nullptr) gateway->ForgetCommand(command, controlId, subKey);
}

void TKModuleLogic::SendBrightness() {
  // Level steps of -2 to 1 map onto 0 to 3. Steps of -5 would give -3 and are held at 0; steps of
  // 4 would give 6 and are held at 3.
  int32_t level = GetLEDBrightnessSteps() + 2;
  if (level < 0) level = 0;
  if (level > 3) level = 3;
  const uint8_t byte = static_cast<uint8_t>(level);
  (void)SendCommand(kCommandBrightness, 1, 0, &byte, 1, false);  // refused only while not live
}

void TKModuleLogic::RefreshAllControls(bool allModules, bool resendFaders, uint8_t mask) {
  if (allModules) {
    // The session takes over the whole request, and this logic does nothing more itself.
    if (session_ != nullptr) session_->RefreshControls(true, resendFaders, mask);
    return;
  }
  SendBrightness();
  auto it = controls_.MakeIterator();
  for (TKControlRef* ref = it.NextValue(); ref != nullptr; ref = it.NextValue()) {
    TKControl* control = ref->GetItem();
    if (resendFaders && dynamic_cast<TKFaderControl*>(control) != nullptr) {
      // The gateway has to forget the last position first, or a fader whose value has not changed
      // might not be driven again. Such a fader is marked with its main bit, whatever mask the
      // caller passed.
      CancelCommand(kCommandFaderPosition, control->GetControlId(), 0);
      control->RequestUpdate(TKControl::kMainBit);
    } else {
      control->RequestUpdate(mask);
    }
  }
}

TKControl* TKModuleLogic::GetControl(uint16_t controlId) const {
  const TKControlRef* control = controls_.GetValuePointer(controlId);
  // The pointer is borrowed from the table and holds only until the control is replaced or the
  // table is cleared.
  return control != nullptr ? control->GetItem() : nullptr;
}

bool TKModuleLogic::GetControlBoolValue(uint16_t controlId) const {
  // A missing control and one that is not a single-value control both read as false.
  const auto* single = dynamic_cast<const TKSingleControl*>(GetControl(controlId));
  return single != nullptr && single->GetNormalizedValue().GetBool(false);
}

void TKModuleLogic::SetButtonValue(uint16_t controlId, bool value) {
  auto* button = dynamic_cast<TKButtonControl*>(GetControl(controlId));
  if (button == nullptr) return;
  button->SetNormalizedValue(ControlPointValue(value), 0);
  button->RequestUpdate(TKControl::kMainBit);
}

bool TKModuleLogic::SetControlEnabled(uint16_t controlId, bool enabled) {
  TKControl* control = GetControl(controlId);
  if (control == nullptr) return false;
  control->SetActive(enabled);
  return true;
}

MessageRef TKModuleLogic::GetMixerConfiguration() const {
  return session_ != nullptr ? session_->GetFrameConfiguration() : MessageRef();
}

template <class T>
T* TKModuleLogic::RegisterControl(T* control, uint16_t id) {
  // The factories pass the result of NewObject straight in, so an allocation failure is caught
  // here once for all of them.
  if (control == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  // The reference is taken before anything can fail, so a control the table refuses is freed on
  // return. Callers must use the returned pointer, not the one they passed.
  const TKControlRef ref(control);
  // A replaced control may still wait for output or input: it must leave those lists
  // before the table lets it go.
  if (TKControl* replaced = GetControl(id); replaced != nullptr && replaced != control) Unlink(replaced);
  if (controls_.PutValue(id, ref) != 0) return nullptr;  // logged by the table; the ref frees it
  return control;
}

void TKModuleLogic::Unlink(TKControl* control) {
  // Walking pointers to links lets the head and the inner entries be removed by the same
  // assignment. nextDueMicros_ is left alone: at worst the pulse wakes early, finds nothing due
  // and works out the time anew.
  for (TKControl** head : {&pendingHead_, &timedHead_}) {
    for (TKControl** link = head; *link != nullptr; link = &(*link)->nextPending_) {
      if (*link == control) {
        *link = control->nextPending_;
        break;
      }
    }
  }
  control->nextPending_ = nullptr;
  // Clearing the mask and the queued flag along with the links leaves the control in the state of
  // one that is on no list.
  control->dirtyMask_ = 0;
  for (TKControl** link = &inputHead_; *link != nullptr; link = &(*link)->nextQueued_) {
    if (*link == control) {
      *link = control->nextQueued_;
      break;
    }
  }
  control->nextQueued_ = nullptr;
  control->queuedForInput_ = false;
}

TKControl* TKModuleLogic::AddControl(const TKControlRef& control) {
  if (!control) return nullptr;
  return RegisterControl(control.GetItem(), control->GetControlId());
}

TKFaderControl* TKModuleLogic::CreateFader(uint16_t id) {
  TKFaderControl* fader = RegisterControl(NewObject<TKFaderControl>(this, id, valueGateway_), id);
  if (fader != nullptr) fader->SetNormalizer(GetFaderLevelNormalizer());
  return fader;
}

TKLEDButtonControl* TKModuleLogic::CreateLEDButton(uint16_t id) {
  return RegisterControl(NewObject<TKLEDButtonControl>(this, id, valueGateway_), id);
}

TKLEDButtonControl* TKModuleLogic::CreateLEDButton(uint16_t id, uint8_t colour) {
  TKLEDButtonControl* button = CreateLEDButton(id);
  // Both halves get the same colour: 3 becomes 3 + 48, or 0x33. The colour must lie within 0..15,
  // since a larger one would spill into the upper half.
  if (button != nullptr) button->SetOnColour(static_cast<uint8_t>(colour + colour * 16));
  return button;
}

TKLCDButtonControl* TKModuleLogic::CreateLCDButton(uint16_t id) {
  return RegisterControl(NewObject<TKLCDButtonControl>(this, id, valueGateway_), id);
}

TKEncoderControl* TKModuleLogic::CreateEncoder(uint16_t id, int32_t countsPerStep, int32_t snap) {
  return RegisterControl(
      NewObject<TKEncoderControl>(this, id, valueGateway_, static_cast<uint32_t>(countsPerStep), snap != 0), id);
}

TKTextDisplayControl* TKModuleLogic::CreateTextDisplay(uint16_t id, int32_t length, int32_t alignment) {
  // A negative length becomes 0 before the cast, which would otherwise turn -1 into more than four
  // billion characters.
  return RegisterControl(
      NewObject<TKTextDisplayControl>(this, id, valueGateway_, static_cast<uint32_t>(length < 0 ? 0 : length), alignment),
      id);
}

TKMeterControl* TKModuleLogic::CreateMeter(uint16_t id, uint32_t segments, int32_t mode) {
  TKMeterControl* meter = RegisterControl(NewObject<TKMeterControl>(this, id, valueGateway_, segments, mode), id);
  if (meter != nullptr) (void)AdoptChild(meter);  // cannot fail
  return meter;
}

const CueAssignment* TKModuleLogic::FindCueAssignment(uint16_t controlId, bool release) const {
  // Press and release of one control share a table, told apart by bit 0x8000: control 5 uses key 5
  // for press and 0x8005 for release.
  const uint16_t key = release ? static_cast<uint16_t>(controlId + kReleaseKeyBit) : controlId;
  return cueAssignments_.GetValuePointer(key);
}

int32_t TKModuleLogic::FireCueAssignment(const CueAssignment& assignment) {
  // Updates carry no player. A go passes the assignment's 8-bit id, which cannot reach the
  // no-player bit, so a fired go names a player even when that id is the default 0.
  if (assignment.update) return assignment.subcue ? UpdateSubcue(assignment.number) : UpdateCue(assignment.number);
  return assignment.subcue ? GoSubcue(assignment.number, assignment.playerId)
                           : GoCue(assignment.number, assignment.playerId);
}

int32_t TKModuleLogic::SendPlayerCommand(uint32_t what, int32_t delta, uint16_t player) {
  MessageRef message = ObtainMessageFromPool(what);
  if (!message) return -1;
  // A zero delta is left out of the Message, so a move by 0 looks the same as one without a delta.
  if (delta != 0 && message->AppendInt32("delta", delta) != 0) return -1;
  if ((player & kReleaseKeyBit) == 0 &&
      message->AppendInt32("clplayerid", static_cast<int32_t>(static_cast<int16_t>(player))) != 0) {
    return -1;
  }
  return valueGateway_->SendMessageToServer(message, nullptr);
}

int32_t TKModuleLogic::SendCueCommand(uint32_t what, const char* folder, uint16_t number, uint16_t player) {
  MessageRef message = ObtainMessageFromPool(what);
  if (!message) return -1;
  char key[64];
  // Cue 12 gives "default/cues/12". With the folders used here and at most five digits the key
  // stays far below 64 bytes.
  snprintf(key, sizeof(key), "default/%s/%u", folder, unsigned{number});
  if (message->AppendString("!SnKy", String(key)) != 0) return -1;
  if ((player & kReleaseKeyBit) == 0 &&
      message->AppendInt32("clplayerid", static_cast<int32_t>(static_cast<int16_t>(player))) != 0) {
    return -1;
  }
  // Cue commands leave through the automation gateway, whereas player commands use the value
  // gateway.
  return automationGateway_.SendMessageToServer(message, nullptr);
}

}  // namespace msgkit
