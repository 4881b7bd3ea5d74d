// MultiAddressButton.cpp — a key lit while any of its listed boolean points is true, whose press sets them all false at once.
#include "tkd/MultiAddressButton.h"

#include "controlpoints/IControlPointValueUpdateGateway.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleValueSet.h"

namespace msgkit {

MultiAddressButton::MultiAddressButton(TKModuleLogic* owner, uint16_t controlId,
                                       IControlPointValueUpdateGateway* gateway)
    : TKLEDButtonControl(owner, controlId, gateway) {}

MultiAddressButton::~MultiAddressButton() {
  if (GetGateway() == nullptr) return;
  for (uint32_t i = 0; i < addresses_.GetNumItems(); ++i) (void)UnsubscribeAddress(addresses_[i]);
}

void MultiAddressButton::AddAddress(const ControlPointAddress& address) {
  if (addresses_.AppendItem(address) != 0) return;  // logged by the queue
  (void)SubscribeAddress(address);                  // a refused subscription is logged by the gateway
}

void MultiAddressButton::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  for (uint32_t i = addresses_.GetNumItems(); i-- > 0;) {
    if (addresses_[i] != address) continue;
    const uint32_t bit = 1u << (i % 32);
    const bool on = value.GetType() == kValueTypeBool && value.GetBool();
    trueMask_ = on ? (trueMask_ | bit) : (trueMask_ & ~bit);
    RequestUpdate(kMainBit);
  }
  TKLEDButtonControl::ControlPointValueUpdated(address, value);
}

uint8_t MultiAddressButton::GetLEDColour() const { return trueMask_ != 0 ? GetOnColour() : GetOffColour(); }

void MultiAddressButton::Activate() {
  ListAddressSet addresses;
  addresses.GetAddresses() = addresses_;
  const SingleValueSet allFalse{ControlPointValue(false)};
  // The gateway logs a refused write; the key goes dark either way and lights again
  // only when a point is reported true.
  (void)GetGatewayInUse()->SetControlPointValues(addresses, allFalse, this, 0);
  trueMask_ = 0;
  RequestUpdate(kMainBit);
}

}  // namespace msgkit
