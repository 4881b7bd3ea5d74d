// EnableLinkButton.cpp — the toggle that links a channel's EQ to a partner channel.
#include "windows/EnableLinkButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"

#include <QCoreApplication>
#include <QFontMetrics>

namespace msgkit {

namespace {

QString LinkText(const char* text) { return QCoreApplication::translate("EnableLinkButton", text); }

}  // namespace

EnableLinkButton::EnableLinkButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                   QWidget* parent)
    : OrvToggleButtonWidget(LinkText("Unlinked"), gateway, pageSource, parent) {
  // Wide enough for a three-digit partner number, so the button need not grow when the text
  // changes from "Unlinked" to a linked one.
  setMinimumWidth(GetCachedTextWidth(fontMetrics(), QStringLiteral("LINKED TO 888")) + 8);
  RefreshDisplay();
}

EnableLinkButton::~EnableLinkButton() {
  // Pairs with the AddMixerSubscription call in SetSubscribedAddress, which handed this object to
  // the gateway.
  if (partnerAddress_[0] != 0) {
    (void)GetGatewayInUse()->RemoveMixerSubscription(SingleAddressSet(partnerAddress_), this);
  }
}

// The button's own address with component 3 replaced. It reads the address the base class holds,
// so SetSubscribedAddress has to call the base before using it.
ControlPointAddress EnableLinkButton::GetPartnerAddress() const {
  ControlPointAddress partner = GetSubscribedAddress();
  partner.SetComponent(3, component::kChannel);
  return partner;
}

void EnableLinkButton::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvToggleButtonWidget::SetSubscribedAddress(address);
  const ControlPointAddress partner = address[0] != 0 ? GetPartnerAddress() : ControlPointAddress();
  // An unchanged partner address keeps its subscription and the partner number already received.
  if (partner == partnerAddress_) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  if (partnerAddress_[0] != 0) (void)gateway->RemoveMixerSubscription(SingleAddressSet(partnerAddress_), this);
  partnerAddress_ = partner;
  // The old number belongs to the previous address. It is cleared before subscribing, so a value
  // delivered during that call would not be overwritten.
  partner_ = -1;
  if (partnerAddress_[0] != 0) (void)gateway->AddMixerSubscription(SingleAddressSet(partnerAddress_), this);
  RefreshDisplay();
}

// Partner values stop here; passed on, they would reach the base class as if they were the
// button's own state. A value that is not an int32 counts as no partner.
void EnableLinkButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (partnerAddress_[0] != 0 && address == partnerAddress_) {
    partner_ = value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1;
    RefreshDisplay();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

// The text needs both the link state and the partner, which is stored from 0 and shown from 1:
// partner_ 4 reads "LINKED TO 5" when linked and "Unlinked (5)" when not. Without a partner it
// reads "Unlinked" even if the raw value is true.
void EnableLinkButton::RefreshDisplay() {
  OrvToggleButtonWidget::RefreshDisplay();
  const ControlPointValue& raw = GetRawValue();
  const bool linked = raw.GetType() == kValueTypeBool && raw.GetBool();
  const bool hasPartner = partner_ >= 0;
  if (!hasPartner) {
    setText(LinkText("Unlinked"));
  } else {
    setText((linked ? LinkText("LINKED TO %1") : LinkText("Unlinked (%1)")).arg(partner_ + 1));
  }
  SetStateColors(AdjustColorForScheme(hasPartner ? Qt::green : Qt::yellow), GetDefaultButtonColor());
}

int32_t EnableLinkButton::SendValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) {
  const int32_t result = OrvToggleButtonWidget::SendValues(addresses, values);
  RefreshDisplay();
  return result;
}

int32_t EnableLinkButton::SaveToMessage(Message& archive, uint32_t archiveFlags) const {
  const int32_t result = OrvToggleButtonWidget::SaveToMessage(archive, archiveFlags);
  // The field is left out when there is no partner, and RestoreFromMessage then leaves the current
  // partner alone.
  if (result != 0 || partner_ < 0) return result;
  return archive.AppendInt32("linkchan", partner_);
}

int32_t EnableLinkButton::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  const int32_t result = OrvToggleButtonWidget::RestoreFromMessage(archive, archiveFlags);
  int32_t partner = -1;
  // The restored number goes to the gateway, not into partner_, which changes only when
  // ControlPointValueUpdated reports it. A partner address must already be set, or the number is
  // dropped.
  if (archive.ReadInt32("linkchan", partner) == 0 && partnerAddress_[0] != 0) {
    (void)GetGatewayInUse()->SetControlPointValues(SingleAddressSet(partnerAddress_),
                                                   SingleValueSet(ControlPointValue(partner)), nullptr, 0);
  }
  return result;
}

}  // namespace msgkit
