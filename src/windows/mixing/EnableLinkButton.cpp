// EnableLinkButton.cpp — the toggle that links a channel's EQ to a partner channel.
#include "windows/mixing/EnableLinkButton.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMouseEvent>

namespace msgkit {

namespace {

// Two control points feed one button: the link switch, handled by the base toggle, and the partner
// channel, whose address is derived from the switch's and which this class subscribes to itself.
// Received partner values land in partner_, which with the switch selects caption and colour. The
// menu and the archive restore both change the partner through WritePartner, which only sends to
// the gateway; partner_ follows when the value is delivered back. A further subscription keeps the
// configuration, whose link groups fill the menu.
QString LinkText(const char* text) { return QCoreApplication::translate("EnableLinkButton", text); }

const ControlPointAddress kLinkConfigAddress(component::kSystem, component::kConfig);
// Menu ids of 0 and up are channel numbers, so the two special results are negative.
constexpr int kUnlinkItemId = -2;
constexpr int kDismissedItemId = -1;

}  // namespace

EnableLinkButton::EnableLinkButton(IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                   QWidget* parent)
    : OrvToggleButtonWidget(LinkText("Unlinked"), gateway, pageSource, parent) {
  // Sized for the linked caption with a three-digit channel, plus 8 pixels, because the text
  // changes at run time.
  setMinimumWidth(GetCachedTextWidth(fontMetrics(), QStringLiteral("LINKED TO 888")) + 8);
  (void)GetGatewayInUse()->AddMixerSubscription(SingleAddressSet(kLinkConfigAddress), this);
  RefreshDisplay();
}

EnableLinkButton::~EnableLinkButton() {
  (void)GetGatewayInUse()->RemoveMixerSubscription(SingleAddressSet(kLinkConfigAddress), this);
  // Component 0 is 0 while no partner subscription exists, so there is nothing to take back then.
  if (partnerAddress_[0] != 0) {
    (void)GetGatewayInUse()->RemoveMixerSubscription(SingleAddressSet(partnerAddress_), this);
  }
}

ControlPointAddress EnableLinkButton::GetPartnerAddress() const {
  ControlPointAddress partner = GetSubscribedAddress();
  partner.SetComponent(3, component::kChannel);
  return partner;
}

void EnableLinkButton::SetSubscribedAddress(const ControlPointAddress& address) {
  OrvToggleButtonWidget::SetSubscribedAddress(address);
  // An empty address has to give an empty partner; GetPartnerAddress would still fill in component
  // 3 and yield an address that is not the default one.
  const ControlPointAddress partner = address[0] != 0 ? GetPartnerAddress() : ControlPointAddress();
  // Setting the same address again keeps the subscription and the partner already received.
  if (partner == partnerAddress_) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  if (partnerAddress_[0] != 0) (void)gateway->RemoveMixerSubscription(SingleAddressSet(partnerAddress_), this);
  // Address and reset come before the subscription, because a known value can arrive during
  // AddMixerSubscription: it is matched against partnerAddress_, and a later reset to -1 would
  // wipe it.
  partnerAddress_ = partner;
  partner_ = -1;
  if (partnerAddress_[0] != 0) (void)gateway->AddMixerSubscription(SingleAddressSet(partnerAddress_), this);
  RefreshDisplay();
}

void EnableLinkButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == kLinkConfigAddress) {
    // No redraw here, as the configuration is read only when the menu opens. A value of another
    // type clears it.
    config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    return;
  }
  if (partnerAddress_[0] != 0 && address == partnerAddress_) {
    partner_ = value.GetType() == kValueTypeInt32 ? value.GetInt32() : -1;
    RefreshDisplay();
    return;
  }
  OrvToggleButtonWidget::ControlPointValueUpdated(address, value);
}

// The base refresh runs first, then caption and colours are replaced. Channels count from 0 but
// are shown from 1: partner_ 4 reads "LINKED TO 5" with the switch on and "Unlinked (5)" with it
// off.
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
  // The caption depends on the switch as well, so it is redrawn after a send whatever the result.
  RefreshDisplay();
  return result;
}

int32_t EnableLinkButton::SaveToMessage(Message& archive, uint32_t archiveFlags) const {
  const int32_t result = OrvToggleButtonWidget::SaveToMessage(archive, archiveFlags);
  if (result != 0 || partner_ < 0) return result;
  return archive.AppendInt32("linkchan", partner_);
}

int32_t EnableLinkButton::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  const int32_t result = OrvToggleButtonWidget::RestoreFromMessage(archive, archiveFlags);
  int32_t partner = -1;
  // An archive without the field leaves the current partner as it is, and an equal partner is not
  // sent again.
  if (archive.ReadInt32("linkchan", partner) == 0 && partner != partner_) WritePartner(partner);
  return result;
}

void EnableLinkButton::WritePartner(int32_t partner) {
  if (partnerAddress_[0] == 0) return;
  // The partner is written like any control: only where the policies let this client.
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  // The default gateway is exempt from the permission check; any other one is asked about this
  // single address.
  if (gateway != GetDefaultControlPointValueUpdateGateway() && !gateway->IsActionPermitted(0, &partnerAddress_)) {
    return;
  }
  (void)GetGatewayInUse()->SetControlPointValues(SingleAddressSet(partnerAddress_),
                                                 SingleValueSet(ControlPointValue(partner)), nullptr, 0);
}

void EnableLinkButton::mousePressEvent(QMouseEvent* event) {
  // When no menu can be opened, the right press goes to the base like any other button.
  if (event->button() == Qt::RightButton && OpenLinkMenu()) {
    event->accept();
    return;
  }
  OrvToggleButtonWidget::mousePressEvent(event);
}

bool EnableLinkButton::OpenLinkMenu() {
  const ControlPointAddress& address = GetSubscribedAddress();
  if (!config_ || address[0] == 0) return false;
  // The -1 is the fallback for an address that carries no channel index.
  const int16_t own = address.GetIndex(0, -1);
  if (own < 0) return false;
  // Groups are numbered from 0 without holes; the first one missing ends the search.
  Ref<IndexRangeSet> group;
  // The counter is wider than the index, since an int16_t could never exceed INT16_MAX and end the
  // loop.
  for (int32_t g = 0; g <= INT16_MAX; ++g) {
    Ref<IndexRangeSet> candidate =
        config_->GetSingleMapping(ControlPointAddress(address[0], component::kLink, int16_t(g)));
    if (!candidate) break;
    if (candidate->ContainsIndex(own)) {
      group = candidate;
      break;
    }
  }
  // linkMenu_ is a QPointer, so it is null once an earlier menu has been destroyed and this never
  // touches a dead one.
  if (linkMenu_) linkMenu_->deleteLater();
  auto* menu = new OrvPopupMenu(true, this);
  linkMenu_ = menu;
  connect(menu, &OrvPopupMenu::PopupMenuResult, this,
          [this](int value1, int value2, int id, QAction*) { PopupMenuResultChosen(value1, value2, id); });
  (void)menu->AddItem(LinkText("Unlink"), kUnlinkItemId, true, partner_ < 0);
  menu->addSeparator();
  Queue<int16_t> channels;
  // Without a group the menu holds just "Unlink".
  if (group && group->GetIndexQueue(channels) == 0) {
    for (uint32_t i = 0; i < channels.GetNumItems(); ++i) {
      // Id and label differ by one: channel 3 gets id 3 and the text "Link to Channel 4".
      const int16_t channel = channels[i];
      (void)menu->AddItem(LinkText("Link to Channel %1").arg(channel + 1), channel, channel != own,
                          channel == partner_);
    }
  }
  menu->Go(0, 0);
  return true;
}

void EnableLinkButton::PopupMenuResultChosen(int, int, int id) {
  // Dismissal must stop here: its id -1 would otherwise be written as the partner value that means
  // none, unlinking the channel. An id of 3 writes 3, and -2 writes -1.
  if (id == kDismissedItemId) return;
  WritePartner(id == kUnlinkItemId ? -1 : id);
}

}  // namespace msgkit
