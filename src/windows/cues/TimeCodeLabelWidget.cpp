// TimeCodeLabelWidget.cpp — the frame's current time code, greyed while time code is off.
#include "windows/cues/TimeCodeLabelWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/SMPTEDisplayNormalizer.h"

#include <QApplication>

namespace msgkit {
namespace {

constexpr ControlPointAddress kLabelTimeCodeAddress(component::kTimeCode);
constexpr ControlPointAddress kLabelSystemEnableAddress(component::kSystem, component::kTimeCode, component::kEnable);

}  // namespace

TimeCodeLabelWidget::TimeCodeLabelWidget(IControlPointValueUpdateGateway* gateway, QWidget* parent)
    : OrvLabelWidget(gateway, nullptr, parent), normalizer_(GetSMPTEDisplayNormalizer(true, true)) {}

// Covers a label destroyed while still subscribed; after a hide this does nothing, because
// subscribed_ is already false.
TimeCodeLabelWidget::~TimeCodeLabelWidget() { Subscribe(false); }

void TimeCodeLabelWidget::Subscribe(bool subscribe) {
  if (subscribe == subscribed_) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  // Returning before subscribed_ changes lets a later show try again once there is a gateway.
  if (gateway == nullptr) return;
  ListAddressSet addresses(kLabelTimeCodeAddress);
  // The list is built anew for both directions, so the base address must be the same at removal as
  // it was when subscribing.
  if (GetBaseAddress() != kLabelSystemEnableAddress) (void)addresses.GetAddresses().AppendItem(kLabelSystemEnableAddress);
  subscribed_ = subscribe;
  // A refused subscription leaves the label as it is; the gateway logs it.
  if (subscribe) {
    (void)gateway->AddMixerSubscription(addresses, this);
  } else {
    (void)gateway->RemoveMixerSubscription(addresses, this);
  }
}

void TimeCodeLabelWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address == kLabelTimeCodeAddress) {
    timeCode_ = value.GetInt32(0);
    RefreshDisplay();
  } else if (address == kLabelSystemEnableAddress) {
    systemEnable_ = value.GetBool(false);
    RefreshDisplay();
  }
  // The time code stays out of the base class, while the enable value goes on to it, since that
  // address may also be the label's own binding, read back through GetRawValue().
  if (address != kLabelTimeCodeAddress) OrvLabelWidget::ControlPointValueUpdated(address, value);
}

void TimeCodeLabelWidget::RefreshDisplay() {
  const ControlPointValue& own = GetRawValue();
  const bool greyed = !(systemEnable_ && own.GetType() == kValueTypeBool && own.GetBool());
  // Colours are touched just when the state flips, not with each new time code. greyed_ starts
  // false, so a first refresh with time code off does set the grey.
  if (greyed != greyed_) {
    greyed_ = greyed;
    if (greyed) {
      SetWidgetForegroundColor(this, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    } else {
      ClearWidgetColors(this);
    }
  }
  const ControlPointValue text = normalizer_->Normalize(ControlPointValue(timeCode_));
  // A normalizer result that is not a string leaves the label empty.
  setText(text.GetType() == kValueTypeString ? QString::fromUtf8(text.GetString()) : QString());
}

void TimeCodeLabelWidget::showEvent(QShowEvent* event) {
  OrvLabelWidget::showEvent(event);
  Subscribe(true);
}

void TimeCodeLabelWidget::hideEvent(QHideEvent* event) {
  OrvLabelWidget::hideEvent(event);
  Subscribe(false);
}

}  // namespace msgkit
