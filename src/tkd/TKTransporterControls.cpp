// TKTransporterControls.cpp — the transport module's own keys and displays.
#include "tkd/TKTransporterControls.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/SingleAddressSet.h"
#include "support/ConsoleControlSettings.h"
#include "tkd/TKModuleLogic.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {
// Draws the transport module's keys and cue displays from state held in each control, and carries
// out the presses they handle themselves. Lock and brightness change console-wide settings first
// and then have the owning module refresh all controls, so the new colours are worked out from the
// new setting. Update keys hold no state of their own that shows: they read their column switch.
// The time-code display stores what the gateway reports, the time code and two switches, and
// builds its text from these when it is redrawn.
constexpr uint8_t kLockLEDCommand = 3;
constexpr uint32_t kRecallCellChars = 6;
}  // namespace

uint8_t RecallCueLCDButton::GetLEDColour() const { return number_ < 0 ? GetOffColour() : GetOnColour(); }

void RecallCueLCDButton::FormatLine(uint32_t line, char* text, uint8_t& attributes, int32_t& alignment) {
  (void)attributes;
  alignment = kLineAlignLeft;
  // Returning without touching `text` leaves the line as the caller prepared it; a cue assigned to
  // this key by the frame takes this way out too.
  if (line >= kNumLines || number_ < 0 || GetOwner()->FindCueAssignment(GetControlId(), false) != nullptr) return;
  // Rounds up to whole cells of six: a name of 7 characters takes 2 cells, an empty one 0.
  const uint32_t cells = (name_.Length() + kRecallCellChars - 1) / kRecallCellChars;
  if (line == 0 && cells <= 2) {
    memcpy(text, subcue_ ? "Sub   " : "Cue   ", kRecallCellChars);
    char number[16];
    // The number is written over the right end of the word: 7 gives "Cue #7", 12 gives "Cu #12",
    // 1000 gives "C#1000". From 10000 on the text has six or more characters and its first six
    // replace the word.
    const int written = snprintf(number, sizeof(number), number_ > 999 ? "#%li" : " #%li", long{number_});
    const uint32_t length = static_cast<uint32_t>(std::max(written, 0));
    if (length >= kRecallCellChars) {
      memcpy(text, number, kRecallCellChars);
    } else {
      memcpy(text + kRecallCellChars - length, number, length);
    }
    return;
  }
  // The last three cells of the name, bottom-aligned.
  const int32_t cell = static_cast<int32_t>(cells + line) - 3;
  if (cell < 0) return;
  const uint32_t begin = static_cast<uint32_t>(cell) * kRecallCellChars;
  memset(text, 0, kRecallCellChars);
  // Bytes past the name's end stay zero: for 8 characters, cell 1 copies two and leaves four.
  if (begin < name_.Length()) memcpy(text, name_.Cstr() + begin, std::min(kRecallCellChars, name_.Length() - begin));
}

UpdateEnableLEDButton::UpdateEnableLEDButton(TKModuleLogic* owner, uint16_t controlId, TKButtonControl* columnSwitch)
    : TKLEDButtonControl(owner, controlId, nullptr), columnSwitch_(columnSwitch) {
  // As a target of the switch this key gets its ButtonEvent calls, which is how it learns when to
  // redraw.
  if (columnSwitch_ != nullptr) columnSwitch_->AddTarget(this);
  SetNormalizedValue(ControlPointValue(true), kSendFlagStoreOnly);
}

bool UpdateEnableLEDButton::IsColumnOn() const {
  return columnSwitch_ != nullptr && columnSwitch_->GetNormalizedValue().GetBool(false);
}

uint8_t UpdateEnableLEDButton::GetLEDColour() const { return IsColumnOn() ? 255 : 0; }

void UpdateEnableLEDButton::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource* source) {
  (void)kind;
  (void)source;
  // The amount does not tell on from off: SetUpdateSwitches reports 1 for both, so the colour is
  // read from the switch again.
  if (amount > 0) RequestUpdate(kMainBit);
}

uint8_t LockConsoleButton::GetLEDColour() const { return IsConsoleLocked() ? 255 : 0; }

void LockConsoleButton::Activate() {
  SetConsoleLocked(!IsConsoleLocked());
  // The toggle must come first: the second argument is read from the new state and is true just
  // after unlocking.
  GetOwner()->RefreshAllControls(true, !IsConsoleLocked(), kMainBit);
}

void LockConsoleButton::FlushUpdate(uint8_t mask) {
  if ((mask & kMainBit) == 0) return;
  const uint8_t colour = IsActive() ? GetLEDColour() : 0;
  (void)SendModuleCommand(kLockLEDCommand, 0, &colour, 1);  // refused only while not live
}

BrightnessButton::BrightnessButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                                   int32_t step)
    : TKLEDButtonControl(owner, controlId, gateway), step_(step) {}

int32_t BrightnessButton::GetTarget() const {
  // At 2 a step of +1 gives 3, clamped back to 2; target and current value are then equal, which
  // makes the key dark and its press do nothing.
  return std::clamp(GetLEDBrightnessSteps() + step_, kMinimum, kMaximum);
}

uint8_t BrightnessButton::GetLEDColour() const { return GetTarget() == GetLEDBrightnessSteps() ? 0 : 204; }

void BrightnessButton::Activate() {
  const int32_t target = GetTarget();
  if (target == GetLEDBrightnessSteps()) return;
  SetLEDBrightnessSteps(target);
  GetOwner()->RefreshAllControls(true, false, kMainBit);
}

TransportButton::TransportButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway)
    : TKLCDButtonControl(owner, controlId, gateway) {}

TimeCodeTextDisplayControl::TimeCodeTextDisplayControl(TKModuleLogic* owner, uint16_t controlId,
                                                       IControlPointValueUpdateGateway* gateway, uint32_t length,
                                                       int32_t alignment)
    : TKTextDisplayControl(owner, controlId, gateway, length, alignment), timeGateway_(gateway) {
  // Needs timeGateway_, which the initialiser list has already set.
  Watch(ControlPointAddress(component::kTimeCode), true);
  Watch(ControlPointAddress(component::kSystem, component::kTimeCode, component::kEnable), true);
}

TimeCodeTextDisplayControl::~TimeCodeTextDisplayControl() {
  // Without this the gateway would keep calling a destroyed display.
  if (timeGateway_ != nullptr) (void)timeGateway_->RemoveAllMixerSubscriptions(this);
}

void TimeCodeTextDisplayControl::Watch(const ControlPointAddress& address, bool on) {
  if (timeGateway_ == nullptr) return;
  const SingleAddressSet set(address);
  // A refused subscription leaves the time code off; the gateway logs it.
  if (on) {
    (void)timeGateway_->AddMixerSubscription(set, this);
  } else {
    (void)timeGateway_->RemoveMixerSubscription(set, this);
  }
}

void TimeCodeTextDisplayControl::SetPlayer(int16_t player) {
  if (player == player_) return;
  // The old address is built from player_, so it has to be dropped before player_ changes.
  if (player_ >= 0) {
    Watch(ControlPointAddress(component::kAutomation, component::kTimeCode, component::kEnable, player_), false);
  }
  // Set before the new subscription, because updates are compared with player_ and one for another
  // player is ignored.
  player_ = player;
  if (player_ >= 0) {
    Watch(ControlPointAddress(component::kAutomation, component::kTimeCode, component::kEnable, player_), true);
  } else {
    // With no player no further update would turn the switch off, so it is cleared here.
    playerEnabled_ = false;
    RefreshDisplay();
  }
}

void TimeCodeTextDisplayControl::ControlPointValueUpdated(const ControlPointAddress& address,
                                                          const ControlPointValue& value) {
  const int16_t first = address.GetComponent(0);
  if (first == component::kTimeCode) {
    timeCode_ = value;
    RefreshDisplay();
    return;
  }
  const bool enableAddress =
      address.GetComponent(1) == component::kTimeCode && address.GetComponent(2) == component::kEnable;
  if (first == component::kSystem) {
    if (!enableAddress) return;
    systemEnabled_ = value.GetBool(false);
    RefreshDisplay();
    return;
  }
  if (first == component::kAutomation) {
    if (!enableAddress || address.GetComponent(3) != player_) return;
    playerEnabled_ = value.GetBool(false);
    RefreshDisplay();
    return;
  }
  // Other addresses belong to the control point whose text the base class shows.
  TKTextDisplayControl::ControlPointValueUpdated(address, value);
}

String TimeCodeTextDisplayControl::FormatValueText() const {
  String text = TKTextDisplayControl::FormatValueText();
  if (!systemEnabled_ || !playerEnabled_ || timeCode_.GetType() != kValueTypeInt32 || timeCode_.GetInt32() <= 0) {
    return text;
  }
  const bool active = GetControlId() == kActiveDisplayId;
  const ControlPointValue shown = GetSMPTEDisplayNormalizer(active, !active)->Normalize(timeCode_);
  String code(" ");
  (void)code.AppendChars(shown.GetString());
  // With 32 characters and a code of 12 including its leading blank, the cue text is cut or padded
  // to 20, so the code always ends at the right edge. A code longer than the display is dropped
  // and the text kept whole.
  if (GetLength() < code.Length()) return text;
  const uint32_t width = GetLength() - code.Length();
  String out = text.Length() > width ? String(text.Cstr(), width) : text.PaddedCopy(width, true, ' ');
  (void)out.AppendString(code);
  return out;
}

}  // namespace msgkit
