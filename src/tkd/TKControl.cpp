// TKControl.cpp — console controls: the base with its dirty bits, bound controls, push inputs, buttons and their LED rules.
#include "tkd/TKControl.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "msgkit/system/TimeUtility.h"
#include "support/ConsoleControlSettings.h"
#include "tkd/TKModuleLogic.h"

#include <cstdio>

namespace msgkit {

namespace {

uint64_t (*controlClock)() = nullptr;

// Reports from the module and commands to it are numbered separately here: the first constant is
// compared with incoming reports, the second is sent out, so sharing the number 3 causes no clash.
constexpr uint8_t kCommandButton = 3;
constexpr uint8_t kCommandLEDColour = 3;

// Brighter and dimmer neighbours of each 4-bit LED code; codes at an end map to themselves.
constexpr uint8_t kBrighterCode[16] = {0, 2, 3, 3, 8, 10, 7, 11, 12, 13, 15, 11, 12, 14, 14, 15};
constexpr uint8_t kDimmerCode[16] = {0, 1, 1, 2, 4, 5, 6, 6, 4, 9, 5, 7, 8, 9, 13, 10};

// Looks up the two LED halves independently and packs them again. A nibble is at most 15, so the
// index stays within the 16-entry tables.
uint8_t MapNibbles(uint8_t colour, const uint8_t* table) {
  return static_cast<uint8_t>((table[colour >> 4] << 4) | table[colour & 0x0F]);
}

}  // namespace

uint64_t TKControlClockMicros() { return controlClock != nullptr ? controlClock() : CurrentRunTimeMicros(); }

void SetTKControlClock(uint64_t (*clock)()) { controlClock = clock; }

// The lock is checked first, so it overrides both the brightness steps and `adjustable`. Otherwise
// the sign of the step count decides which of the two loops runs: at -2, 0xCC goes through 0x88 to
// 0x44, and at 0 the byte is unchanged.
uint8_t AdjustLEDColour(uint8_t colour, bool adjustable) {
  if (IsConsoleLocked()) return colour != 0 ? 0xFF : 0x00;
  if (!adjustable) return colour;
  const int32_t steps = GetLEDBrightnessSteps();
  for (int32_t i = 0; i < steps; ++i) colour = MapNibbles(colour, kBrighterCode);
  for (int32_t i = 0; i > steps; --i) colour = MapNibbles(colour, kDimmerCode);
  return colour;
}

// The count is read again on each pass, so a target that clears the list from its ButtonEvent ends
// the loop.
void IButtonControlSource::NotifyTargets(int32_t kind, int32_t amount) {
  for (uint32_t i = 0; i < targets_.GetNumItems(); ++i) targets_[i]->ButtonEvent(kind, amount, this);
}

TKControl::TKControl(TKModuleLogic* owner, uint16_t controlId) : owner_(owner), controlId_(controlId) {}

// An empty mask means the control is not yet pending, so only the first bit stamps the time and
// links it. Later bits join that flush without postponing it: with a delay of 10,000 µs, marks at
// 1,000 and 6,000 are both due at 11,000.
void TKControl::RequestUpdate(uint8_t bits) {
  if (bits == 0) return;
  if (dirtyMask_ == 0) {
    dueMicros_ = TKControlClockMicros() + updateDelayMicros_;
    owner_->LinkPending(this);
  }
  dirtyMask_ |= bits;
}

void TKControl::QueueInput() {
  if (queuedForInput_) return;
  queuedForInput_ = true;
  owner_->LinkInput(this);
}

// The wish is stored apart from the effective state, so it survives while the logic is not live. A
// later UpdateActiveState call then applies it without SetActive being repeated.
void TKControl::SetActive(bool wanted) {
  if (wanted == wantedActive_) return;
  wantedActive_ = wanted;
  UpdateActiveState();
}

void TKControl::UpdateActiveState() {
  const bool active = wantedActive_ && owner_->IsLive();
  if (active == active_) return;
  active_ = active;
  // Must follow the assignment above: the TKSingleControl override reads IsActive() to decide
  // whether to take or release its point.
  RequestFullUpdate();
}

int32_t TKControl::SendModuleCommand(uint8_t command, uint8_t subIndex, const uint8_t* data, uint8_t length) {
  return owner_->SendCommand(command, controlId_, subIndex, data, length, false);
}

int32_t TKControl::RecordModuleCommand(uint8_t command, uint8_t subIndex, const uint8_t* data, uint8_t length) {
  return owner_->SendCommand(command, controlId_, subIndex, data, length, true);
}

void TKControl::ForgetModuleCommand(uint8_t command, uint8_t subIndex) {
  owner_->CancelCommand(command, controlId_, subIndex);
}

const CueAssignment* TKControl::FindCueBinding(bool release) const {
  return owner_->FindCueAssignment(controlId_, release);
}

TKSingleControl::TKSingleControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway)
    : TKControl(owner, controlId), SingleAddressSubscriber(gateway, nullptr, 0, false) {}

void TKSingleControl::RequestFullUpdate() {
  TKControl::RequestFullUpdate();
  // An inactive control lets go of its point, which also resets what it shows.
  if (IsActive()) {
    ClearFlagBit(0);
  } else {
    SetFlagBit(0);
  }
}

void TKSingleControl::SetNormalizer(const ControlPointValueNormalizerRef& normalizer) {
  if (normalizer == GetNormalizer()) return;
  SingleAddressSubscriber::SetNormalizer(normalizer);
  RefreshDisplay();
}

// Component 0 being zero marks an empty address. The old point's value is then replaced by an
// unset one, stored only locally so that nothing is written out, and the main bit is marked here
// so the output is redrawn.
void TKSingleControl::SetSubscribedAddress(const ControlPointAddress& address) {
  SingleAddressSubscriber::SetSubscribedAddress(address);
  if (address.GetComponent(0) == 0) {
    SetRawValue(ControlPointValue(), kSendFlagStoreOnly);
    RequestUpdate(kMainBit);
  }
}

TKDigitalLogicInputControl::TKDigitalLogicInputControl(TKModuleLogic* owner, uint16_t controlId,
                                                       IControlPointValueUpdateGateway* gateway)
    : TKSingleControl(owner, controlId, gateway) {}

// Handles a report in a fixed order: debounce, cue binding, local action, targets. The debounce
// window runs from the last accepted press, and ignored presses do not extend it. With 20,000 µs
// and a press accepted at 1,000,000, one at 1,015,000 is dropped with its release, while one at
// 1,020,000 counts.
void TKDigitalLogicInputControl::HandleModuleCommand(uint8_t command, const uint8_t* data, uint8_t length, uint16_t) {
  if (command != kCommandButton || length < 1) return;
  const bool pressed = data[0] != 0;
  const uint64_t now = TKControlClockMicros();
  if (pressed) {
    const uint64_t debounce = debounceMicros_ == kUseDefaultDebounce ? GetDefaultDebounceTime() : debounceMicros_;
    if (now < lastPressMicros_ + debounce) {
      swallowRelease_ = true;  // a bounce: its release goes with it
      return;
    }
    lastPressMicros_ = now;
  } else if (swallowRelease_) {
    swallowRelease_ = false;
    return;
  }
  // A binding replaces both the local action and the notice to targets. Press and release are
  // looked up separately, so binding one leaves the other on the normal path.
  if (const CueAssignment* binding = FindCueBinding(!pressed); binding != nullptr) {
    (void)GetOwner()->FireCueAssignment(*binding);  // a failed send is logged by the gateway
    return;
  }
  if (pressed && !noLocalAction_) {
    Activate();
    // Marked even if Activate leaves the value as it was, for instance when the press value was
    // already set, so the output is still refreshed.
    RequestUpdate(kMainBit);
  }
  NotifyTargets(kButtonEventPress, pressed ? 1 : -1);
}

// A fixed press value takes precedence and is written raw, while the toggle reads and writes
// through the normalized value. With no address either one is only stored, so the button still
// works as a local switch.
void TKDigitalLogicInputControl::Activate() {
  const int32_t flags = HasAddress() ? 0 : kSendFlagStoreOnly;
  if (pressValue_.GetType() != kValueTypeUnset) {
    SetRawValue(pressValue_, flags);
    return;
  }
  const bool current = GetNormalizedValue().GetBool(false);
  SetNormalizedValue(ControlPointValue(!current), flags);
}

TKButtonControl::TKButtonControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway)
    : TKDigitalLogicInputControl(owner, controlId, gateway) {}

uint8_t TKButtonControl::GetLEDColour() const {
  return GetNormalizedValue().GetBool(false) ? onColour_ : offColour_;
}

// A full update marks all bits and so includes the main one. The inactive colour bypasses
// AdjustLEDColour, so neither brightness steps nor the console lock alter it, and a binding on
// press or release alone is enough to light it.
void TKButtonControl::FlushUpdate(uint8_t mask) {
  if ((mask & kMainBit) == 0) return;
  uint8_t colour;
  if (IsActive()) {
    colour = AdjustLEDColour(GetLEDColour(), IsBrightnessAdjustable());
  } else {
    colour = FindCueBinding(false) != nullptr || FindCueBinding(true) != nullptr ? 0xFF : 0x00;
  }
  (void)SendModuleCommand(kCommandLEDColour, 0, &colour, 1);  // refused only while not live
}

String FormatSubscribedValueText(const SingleAddressSubscriber& subscriber, const char* trueText,
                                 const char* falseText, uint32_t maxChars) {
  // With a normalizer the raw value is never used as a fallback: a normalized result that is not a
  // string gives empty text.
  if (subscriber.GetNormalizer()) {
    const ControlPointValue& normalized = subscriber.GetNormalizedValue();
    return normalized.GetType() == kValueTypeString ? String(normalized.GetString(), maxChars) : String();
  }
  const ControlPointValue& raw = subscriber.GetRawValue();
  // Large enough for the longest number: the most negative float takes 43 characters with its sign
  // and two decimals, plus the terminator.
  char buffer[64];
  switch (raw.GetType()) {
    case kValueTypeUnset: return String();
    case kValueTypeBool: return String(raw.GetBool() ? trueText : falseText);
    case kValueTypeFloat: snprintf(buffer, sizeof(buffer), "%.02f", double{raw.GetFloat()}); return String(buffer);
    case kValueTypeInt32: snprintf(buffer, sizeof(buffer), "%li", long{raw.GetInt32()}); return String(buffer);
    case kValueTypeString: return String(raw.GetString(), maxChars);
    case kValueTypeAddress: {
      String out;
      (void)raw.GetAddress().ToString(out, true, &GetAddressProtocolTranslator());
      return out;
    }
    case kValueTypeInt64:
      snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(raw.GetInt64()));
      return String(buffer);
    default: return String("???");
  }
}

}  // namespace msgkit
