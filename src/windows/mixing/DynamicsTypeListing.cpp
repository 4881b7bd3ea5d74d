// DynamicsTypeListing.cpp — whether a channel has the second type of dynamics processor, from the mixer's configuration.
#include "windows/mixing/DynamicsTypeListing.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "util/SingleAddressSubscriber.h"

namespace msgkit {

namespace {

// Keeps the latest configuration on behalf of one owner control and looks the owner's channel up
// in it. The owner itself is the registered subscriber, so updates reach it first and it has to
// pass them to TakeValue. The destructor unsubscribes through the owner's gateway, so the owner
// must still be usable at that point.
const ControlPointAddress kListingConfigAddress(component::kSystem, component::kConfig);

}  // namespace

DynamicsTypeListing::~DynamicsTypeListing() {
  if (!subscribed_) return;
  (void)owner_.GetGatewayInUse()->RemoveMixerSubscription(SingleAddressSet(kListingConfigAddress), &owner_);
}

void DynamicsTypeListing::Subscribe() {
  if (subscribed_) return;
  subscribed_ = true;
  (void)owner_.GetGatewayInUse()->AddMixerSubscription(SingleAddressSet(kListingConfigAddress), &owner_);
}

bool DynamicsTypeListing::TakeValue(const ControlPointAddress& address, const ControlPointValue& value) {
  if (address != kListingConfigAddress) return false;
  // A value of any other type drops the stored configuration, after which no channel counts as
  // listed.
  config_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
  return true;
}

bool DynamicsTypeListing::IsOwnerListed() const {
  if (!config_.IsValid() || owner_.GetPageIndex(2) != 0) return false;
  const int16_t channel = owner_.GetPageIndex(0);
  const int16_t kind = owner_.GetBaseAddress()[0];
  if (channel < 0 || kind == 0) return false;
  // Channel 5 is listed only if the set stored for its kind contains 5; a kind without a set lists
  // nothing.
  const IndexRangeSet* listed =
      config_->GetSingleMappingPointer(ControlPointAddress(kind, component::kDynamics, component::kType));
  return listed != nullptr && listed->ContainsIndex(channel);
}

}  // namespace msgkit
