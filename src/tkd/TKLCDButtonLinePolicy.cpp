// TKLCDButtonLinePolicy.cpp — what one line of an LCD key shows: fixed text, a point's value, a channel label, a mute state.
#include "tkd/TKLCDButtonLinePolicy.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "tkd/TKLCDButtonControl.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Works in two directions. An address change of the key comes in through ControlAddressChanged,
// where a policy that follows the key derives its own point from it. New values or texts then go
// out through NotifyOwner as a request to redraw, and the key calls FormatLine to fetch the
// characters. FormatLine writes just the characters it has into a zero-filled buffer, so an
// untouched buffer means "nothing to show" and leaves the line to the key's fallback. Label
// policies also watch the configuration point, and two of them a second point that can replace the
// label.
constexpr uint32_t kMaxValueTextChars = 64;
const ControlPointAddress kConfigPoint(component::kSystem, component::kConfig);

// Writes no terminator and leaves the rest of `text` as it was, so the caller's zero fill marks
// the end of a short text, and a full line of six has no end mark.
void CopyLineText(char* text, const char* source, uint32_t length) {
  for (uint32_t i = 0; i < kLCDLineChars && i < length && source[i] != '\0'; ++i) text[i] = source[i];
}

}  // namespace

// The policy passes itself so that the key can tell which line to redraw. Before it is installed
// there is no owner, and the change just waits for the first FormatLine.
void TKLCDButtonLinePolicy::NotifyOwner() {
  if (owner_ != nullptr) owner_->LinePolicyChanged(this);
}

void TKStringLinePolicy::FormatLine(char* text, uint8_t&) { CopyLineText(text, text_.Cstr(), text_.Length()); }

void TKStringLinePolicy::SetText(const String& text) {
  text_ = text;
  NotifyOwner();
}

TKSingleAddressLinePolicy::TKSingleAddressLinePolicy(IControlPointValueUpdateGateway* gateway, bool fixedAddress,
                                                     uint32_t skip)
    : SingleAddressSubscriber(gateway, nullptr, 0, false), fixedAddress_(fixedAddress), skip_(skip) {
  // The label policies derive from this class and start right-aligned too.
  SetAlignment(kLineAlignRight);
}

String TKSingleAddressLinePolicy::FormatValue() const {
  return FormatSubscribedValueText(*this, "ON", "Off", kMaxValueTextChars);
}

// Policies with skip 0 and 6 can spread one text over two lines: "Lead Vocal" gives "Lead V" and
// "ocal". The skip is capped at the length because the unsigned subtraction would wrap; with skip
// 12 the ten-character text leaves nothing to copy.
void TKSingleAddressLinePolicy::CopyValueText(char* text) const {
  const String value = FormatValue();
  const uint32_t skip = skip_ < value.Length() ? skip_ : value.Length();
  CopyLineText(text, value.Cstr() + skip, value.Length() - skip);
}

void TKSingleAddressLinePolicy::FormatLine(char* text, uint8_t&) { CopyValueText(text); }

void TKSingleAddressLinePolicy::ControlAddressChanged(const ControlPointAddress& address) {
  if (!fixedAddress_) SetBaseAddress(address);
}

void TKSingleAddressLinePolicy::SetSubscribedAddress(const ControlPointAddress& address) {
  // Taken before the base class changes the address, otherwise the comparison below could not see
  // a change.
  const bool hadAddress = HasAddress();
  SingleAddressSubscriber::SetSubscribedAddress(address);
  // The key's unbound colour depends on whether any of its policies has an address.
  if (hadAddress != HasAddress() && GetOwner() != nullptr) GetOwner()->RequestUpdate(TKControl::kMainBit);
  // Without an address the stored value is emptied, so the line does not keep the text of the
  // point it has left.
  if (!HasAddress()) {
    SetRawValue(ControlPointValue(), kSendFlagStoreOnly);
    NotifyOwner();
  }
}

TKSimpleLinePolicy::TKSimpleLinePolicy(int16_t code, IControlPointValueUpdateGateway* gateway, uint32_t position,
                                       uint32_t skip)
    : TKSingleAddressLinePolicy(gateway, false, skip), code_(code), position_(position) {}

void TKSimpleLinePolicy::ControlAddressChanged(const ControlPointAddress& address) {
  if (fixedAddress_) return;
  // An unbound key hands on an empty address. It is passed through as empty, since a first
  // component of 0 is what HasAddress and FormatLabel take as "not bound".
  if (address.GetComponent(0) == 0) {
    SetBaseAddress(ControlPointAddress());
    return;
  }
  SetBaseAddress(ControlPointAddress(address.GetComponent(position_), code_, address.GetIndex(position_, 0)));
}

TKLabelLinePolicy::TKLabelLinePolicy(IControlPointValueUpdateGateway* gateway, uint32_t position, uint32_t skip)
    : TKSimpleLinePolicy(component::kLabel, gateway, position, skip) {
  // Configuration changes decide between a blank and a stand-in label.
  configSubscribed_ = SubscribeAddress(kConfigPoint) == 0;
}

TKLabelLinePolicy::~TKLabelLinePolicy() {
  if (configSubscribed_ && GetGateway() != nullptr) (void)UnsubscribeAddress(kConfigPoint);
}

bool TKLabelLinePolicy::IsConfigAddress(const ControlPointAddress& address) { return address == kConfigPoint; }

void TKLabelLinePolicy::ControlAddressChanged(const ControlPointAddress& address) {
  // The value of a system point is dropped before the policy moves on, so it cannot stand in as
  // the label of the next channel.
  if (GetSubscribedAddress().GetComponent(0) == component::kSystem) ClearValue();
  TKSimpleLinePolicy::ControlAddressChanged(address);
  NotifyOwner();
}

void TKLabelLinePolicy::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (IsConfigAddress(address)) NotifyOwner();
  TKSimpleLinePolicy::ControlPointValueUpdated(address, value);
}

void TKLabelLinePolicy::FormatLabel(char* text, uint8_t&) const {
  const ControlPointAddress& address = GetSubscribedAddress();
  if (address.GetComponent(0) == 0) return;  // nothing bound: the key shows its fallback
  if (address.GetComponent(0) == component::kSystem && GetSkip() == 0) {
    CopyLineText(text, "SysLvl", 6);
    return;
  }
  CopyValueText(text);
  // Also empty when the label is shorter than the skip: "Kick" with skip 6 gives a blank second
  // line if the channel is configured.
  if (text[0] != '\0') return;
  const int16_t index = address.GetComponent(2);
  if (index >= 0) {
    const ControlPointValue* cached = GetGatewayInUse()->GetCachedValue(kConfigPoint);
    if (cached != nullptr && cached->GetType() == kValueTypeConfig && cached->GetConfig()) {
      const Ref<IndexRangeSet> mapping =
          cached->GetConfig()->GetSingleMapping(ControlPointAddress(address.GetComponent(0)));
      if (mapping && mapping->ContainsIndex(index)) return;  // a present channel without a label
    }
  }
  if (GetSkip() == 6) {
    CopyLineText(text, "IS NUL", 6);
    return;
  }
  if (GetSkip() != 0) return;
  String name;
  if (GetAddressProtocolTranslator().GetComponentName(address.GetComponent(0), name) != 0) {
    (void)ControlPointAddress(address.GetComponent(0)).ToString(name, false, &GetAddressProtocolTranslator());
  }
  // With the name "Input", index 4 gives "INP  5" and index 99 gives "INP100": indexes count from
  // 0, the display from 1. The fourth byte of `kind` stays 0 and ends the string.
  char line[16];
  char kind[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < 3 && i < name.Length(); ++i) {
    // toupper is undefined for negative values, which a plain char above 127 can have, hence the
    // cast.
    kind[i] = static_cast<char>(toupper(static_cast<unsigned char>(name.Cstr()[i])));
  }
  snprintf(line, sizeof(line), "%s%3li", kind, long{index} + 1);
  CopyLineText(text, line, static_cast<uint32_t>(strlen(line)));
}

TKBooleanLabelLinePolicy::TKBooleanLabelLinePolicy(IControlPointValueUpdateGateway* gateway, const Message* archive,
                                                   uint32_t position, uint32_t skip)
    : TKLabelLinePolicy(gateway, position, skip), proxy_(this, gateway, nullptr, 0) {
  // A refusal only means the archive's value does not apply yet.
  if (archive != nullptr) (void)proxy_.RestoreFromMessage(*archive, 0);
}

void TKBooleanLabelLinePolicy::FormatLine(char* text, uint8_t& attributes) {
  // An empty text counts as not set. With both texts empty the label shows in either state.
  if (onText_.Length() > 0 && IsOn()) {
    CopyLineText(text, onText_.Cstr(), onText_.Length());
    attributes = 0xFF;
    return;
  }
  if (offText_.Length() > 0) {
    CopyLineText(text, offText_.Cstr(), offText_.Length());
    return;
  }
  FormatLabel(text, attributes);
}

void TKBooleanLabelLinePolicy::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value) {
  if (address == proxy_.GetSubscribedAddress() || IsConfigAddress(address)) NotifyOwner();
  // Goes past the label policy's version on purpose of the check above: the configuration point is
  // already handled here, and a second redraw request would be redundant.
  TKSingleAddressLinePolicy::ControlPointValueUpdated(address, value);
}

TKMuteLabelLinePolicy::TKMuteLabelLinePolicy(IControlPointValueUpdateGateway* gateway, bool channelEnableMode,
                                             uint32_t position, uint32_t skip)
    : TKLabelLinePolicy(gateway, position, skip), channelEnableMode_(channelEnableMode) {}

TKMuteLabelLinePolicy::~TKMuteLabelLinePolicy() {
  if (muteAddress_.GetComponent(0) != 0 && GetGateway() != nullptr) (void)UnsubscribeAddress(muteAddress_);
}

void TKMuteLabelLinePolicy::FormatLine(char* text, uint8_t& attributes) {
  if (!muted_) {
    FormatLabel(text, attributes);
    return;
  }
  CopyLineText(text, channelEnableMode_ ? "CH OFF" : " MUTE ", 6);
  attributes = 0xFF;
}

// The base class must run before the mute point is derived, because that point is built from the
// address now in force. A label at (kind, kLabel, 4) gives (kind, kMute, 4), or (kind, kChannel,
// kEnable, 4) in channel-enable mode, where the index moves one place back to make room.
void TKMuteLabelLinePolicy::SetSubscribedAddress(const ControlPointAddress& address) {
  if (muteAddress_.GetComponent(0) != 0) (void)UnsubscribeAddress(muteAddress_);  // gone either way
  TKSingleAddressLinePolicy::SetSubscribedAddress(address);
  ControlPointAddress mute = GetSubscribedAddress();
  const int32_t label = mute.GetComponent(0) != 0 ? mute.FindComponent(component::kLabel) : -1;
  if (label < 0) {
    mute = ControlPointAddress();
  } else if (channelEnableMode_ && label + 2 < 8) {
    const uint32_t i = static_cast<uint32_t>(label);
    const int16_t next = mute.GetComponent(i + 1);
    mute.SetComponent(i, component::kChannel);
    mute.SetComponent(i + 1, component::kEnable);
    mute.SetComponent(i + 2, next);
  } else {
    mute.SetComponent(static_cast<uint32_t>(label), component::kMute);
  }
  muteAddress_ = mute;
  // A refused subscription leaves no address behind, so it is neither matched against updates nor
  // unsubscribed later.
  if (muteAddress_.GetComponent(0) != 0 && SubscribeAddress(muteAddress_) != 0) muteAddress_ = ControlPointAddress();
}

void TKMuteLabelLinePolicy::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (muteAddress_.GetComponent(0) != 0 && address == muteAddress_) {
    const bool on = value.GetBool(false);
    // The enable point has the opposite sense: enabled false means muted, and the line reads "CH
    // OFF".
    muted_ = channelEnableMode_ ? !on : on;
    NotifyOwner();
    return;
  }
  TKLabelLinePolicy::ControlPointValueUpdated(address, value);
}

}  // namespace msgkit
