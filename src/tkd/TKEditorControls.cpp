// TKEditorControls.cpp — the editor module's own keys and display: EQ type, bus assign, VGroup assignment and the strip label display.
#include "tkd/TKEditorControls.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "msgkit/message/Message.h"
#include "tkd/TKEditorModuleLogic.h"
#include "util/ChannelPositionNormalizer.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kLine0Bit = 1u << 0;
constexpr uint8_t kLine1Bit = 1u << 1;
constexpr uint8_t kLEDOn = 0xFF;
constexpr uint8_t kLEDOff = 0x00;

// A one-based VGroup number; 0 for none or a value of another type.
int64_t AssignmentNumber(const ControlPointValue& value) {
  // Widened to 64 bits before the addition, so the largest int32 cannot overflow. A stored 4 gives
  // 5, a stored -1 gives 0.
  return value.GetType() == kValueTypeInt32 ? int64_t{value.GetInt32()} + 1 : 0;
}

}  // namespace

int32_t EQTypeButtonControl::NextType(const ControlPointValue& current) {
  int32_t type = current.GetType() == kValueTypeInt32 ? current.GetInt32() : 0;
  // Clamped before the step, so 0 or a missing value counts as 3 and moves to 4, while 12 counts
  // as 10 and wraps to 3.
  if (type < kLowPass) type = kLowPass;
  if (type > kHighShelf) type = kHighShelf;
  int32_t next = type + 1;
  if (next > kHighShelf) {
    next = kLowPass;
  } else if (next == kConstantSkirt) {
    // From 4 the step would land on 5 and is pushed on to 6; a current 5 reaches 6 by the plain
    // step.
    next = kConstantSkirt + 1;
  }
  return next;
}

void EQTypeButtonControl::Activate() {
  // Component 0 is zero while the key has no address; the press then ends before a value is set or
  // a redraw requested.
  if (GetSubscribedAddress().GetComponent(0) == 0) return;
  SetRawValue(ControlPointValue(NextType(GetRawValue())), 0);
  RequestUpdate(kMainBit);
}

uint8_t BusAssignButton::GetLEDColour() const {
  // The override is tested first, so the bound assign has no say in the colour until the override
  // ends.
  if (overrideActive_) return overrideLit_ ? kLEDOn : kLEDOff;
  return TKLEDButtonControl::GetLEDColour();
}

void BusAssignButton::SetAssignOverride(bool active, bool lit) {
  overrideActive_ = active;
  overrideLit_ = lit;
  SetNoLocalAction(active);
  // Cleared in both cases: repeated calls while active leave the logic in the list once, and
  // ending the override takes it out again.
  ClearTargets();
  if (active) {
    // An owner that is not a button target leaves the list empty, so an overridden press then has
    // no target.
    if (auto* logic = dynamic_cast<IButtonControlTarget*>(GetOwner()); logic != nullptr) AddTarget(logic);
  }
  RequestUpdate(kMainBit);
}

VGroupLCDButton::VGroupLCDButton(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway)
    : TKLCDButtonControl(owner, controlId, gateway), second_(this, gateway, nullptr, 0) {}

void VGroupLCDButton::Activate() {
  // Flips between 0 and 1. The choice lives in this key alone and no assignment is sent, so only
  // the marker line is redrawn.
  selected_ = 1 - selected_;
  RequestUpdate(kLine1Bit);
}

// Fills exactly kLCDLineChars characters without a terminator. A line other than 0 or 1 leaves the
// text as it came, with only the alignment set.
void VGroupLCDButton::FormatLine(uint32_t line, char* text, uint8_t&, int32_t& alignment) {
  alignment = kLineAlignLeft;
  if (line == 1) {
    memcpy(text, selected_ == 0 ? "^^    " : "    ^^", kLCDLineChars);
    return;
  }
  if (line != 0) return;
  // The numbers are copied in without padding, so the line must be blank first; an unassigned side
  // simply stays blank.
  memset(text, ' ', kLCDLineChars);
  char number[24];
  const int64_t first = AssignmentNumber(GetRawValue());
  if (first >= 1) {
    const int n = snprintf(number, sizeof(number), "%li", static_cast<long>(first));
    memcpy(text, number, n < int(kLCDLineChars) ? size_t(n) : kLCDLineChars);
  }
  const int64_t second = AssignmentNumber(second_.GetRawValue());
  if (second >= 1) {
    const int n = snprintf(number, sizeof(number), "%li", static_cast<long>(second));
    const size_t length = n < int(kLCDLineChars) ? size_t(n) : kLCDLineChars;
    // Right-aligned by starting its own length before the end of the line. It is copied last, so
    // where both numbers are long its digits cover the first one's.
    memcpy(text + kLCDLineChars - length, number, length);
  }
}

void VGroupLCDButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  TKLCDButtonControl::ControlPointValueUpdated(address, value);
  if (address == GetSubscribedAddress() || address == second_.GetSubscribedAddress()) RequestUpdate(kLine0Bit);
}

void VGroupLCDButton::SetSubscribedAddress(const ControlPointAddress& address) {
  TKLCDButtonControl::SetSubscribedAddress(address);
  ControlPointAddress second = address;
  // Changed on a copy, so the key keeps its own point: with component 3 at 0 the proxy follows 1.
  second.SetComponent(3, static_cast<int16_t>(address.GetComponent(3) + 1));
  second_.SetBaseAddress(second);
}

int32_t VGroupLCDButton::SaveToMessage(Message& archive, uint32_t archiveFlags) const {
  if (TKLCDButtonControl::SaveToMessage(archive, archiveFlags) != 0) return -1;
  MessageRef proxy = ObtainMessageFromPool(0);
  // The proxy is saved into a message of its own first, so a failure here never leaves a
  // half-filled "vgb" field in the archive.
  if (!proxy || second_.SaveToMessage(*proxy, archiveFlags) != 0) return -1;
  return archive.AppendMessage("vgb", proxy);
}

int32_t VGroupLCDButton::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  if (TKLCDButtonControl::RestoreFromMessage(archive, archiveFlags) != 0) return -1;
  MessageRef proxy;
  // A refused second assignment (no address yet, not permitted) leaves it as it was.
  if (archive.ReadMessage("vgb", 0, proxy) == 0 && proxy) (void)second_.RestoreFromMessage(*proxy, archiveFlags);
  return 0;
}

void VGroupLCDButton::ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) {
  if (kind != kButtonEventTurn || highestIndex_ < 0) return;
  // The key is itself the subscriber of the first assignment, so one reference serves both cases
  // and the steps below need no second branch.
  SingleAddressSubscriber& assignment = selected_ == 1 ? static_cast<SingleAddressSubscriber&>(second_) : *this;
  const ControlPointValue& raw = assignment.GetRawValue();
  const int64_t current = raw.GetType() == kValueTypeInt32 ? raw.GetInt32() : 0;
  int16_t next = static_cast<int16_t>(current + amount);
  // -1 is the unassigned value and shows as blank. With a highest index of 7, a turn of +3 from 6
  // gives 9 and is held at 7, shown as 8.
  if (next < -1) next = -1;
  if (next > highestIndex_) next = highestIndex_;
  assignment.SetRawValue(ControlPointValue(int32_t{next}), 0);
  RequestUpdate(kLine0Bit);
}

FancyTextDisplay::FancyTextDisplay(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                                   int32_t stripIndex)
    : TKTextDisplayControl(owner, controlId, gateway, kWidth, 0),
      stripIndex_(stripIndex),
      position_(this, gateway, nullptr, 0) {}

String FancyTextDisplay::FormatValueText() const {
  const ControlPointAddress& address = GetSubscribedAddress();
  const int16_t kind = address.GetComponent(0);
  if (kind == component::kSystem) return String("System Level");
  String kindName;
  // Only the result of the lookup matters: a kind the translator does not know gives an empty
  // label.
  if (GetAddressProtocolTranslator().GetComponentName(kind, kindName) != 0) return String();
  const auto* logic = dynamic_cast<const TKEditorModuleLogic*>(GetOwner());
  const char* marker = logic != nullptr && logic->IsSideCommitted(stripIndex_) ? "#" : " ";
  char prefix[24];
  // Channels count from zero in the address, so component 2 at 4 prints as "5: " after the marker.
  snprintf(prefix, sizeof(prefix), "%s%i: ", marker, int{address.GetComponent(2)} + 1);
  String head = String(prefix) + TKTextDisplayControl::FormatValueText();
  String position;
  const ControlPointValue& raw = position_.GetRawValue();
  if (raw.GetType() == kValueTypeInt32) {
    const ControlPointValueNormalizerRef normalizer = GetChannelPositionNormalizer(0);
    const ControlPointValue text = normalizer ? normalizer->Normalize(raw) : ControlPointValue();
    // At least one column stays for the space before it.
    if (text.GetType() == kValueTypeString) position = String(text.GetString(), kWidth - 1);
  }
  if (position.Length() == 0) return head;
  // Position text is cut to 31 characters above, so this cannot go below zero. A 3-character
  // position leaves 28 for the label.
  const uint32_t room = kWidth - 1 - position.Length();
  if (head.Length() > room) head = String(head.Cstr(), room);
  // The padding makes up the full width: "#5: Kick" has 8 characters and a 3-character position
  // follows 21 spaces, 32 in all.
  return head + String().PaddedCopy(kWidth - head.Length() - position.Length()) + position;
}

void FancyTextDisplay::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == position_.GetSubscribedAddress()) {
    // A position change only redraws. It is kept from the base class, which handles the label's
    // own point.
    RequestUpdate(kMainBit);
    return;
  }
  TKTextDisplayControl::ControlPointValueUpdated(address, value);
}

void FancyTextDisplay::SetSubscribedAddress(const ControlPointAddress& address) {
  // This reads the old address, so it has to run before the base call replaces it.
  if (GetSubscribedAddress().GetComponent(0) == component::kSystem) ClearValue();
  TKTextDisplayControl::SetSubscribedAddress(address);
  // The channel number moves from component 2 of the label's address to the last component of the
  // position's address.
  position_.SetBaseAddress(ControlPointAddress(address.GetComponent(0), component::kChannel, component::kPosition,
                                               address.GetComponent(2)));
  RequestUpdate(kMainBit);
}

}  // namespace msgkit
