// AllBusesSubscriber.cpp — follows the map positions and labels of every bus for the Panoscape scene.
#include "space/AllBusesSubscriber.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "util/SingleAddressSubscriber.h"

namespace msgkit {

namespace {

// SetBuses swaps this object's gateway subscriptions for two addresses per bus, its position and
// its label, and ControlPointValueUpdated passes each arriving value on to the scene's subscriber.
// Both depend on the bus being the third part of an address, which is component 2 counted from 0.
constexpr uint32_t kBusIndexComponent = 2;

}  // namespace

AllBusesSubscriber::AllBusesSubscriber(IControlPointValueUpdateGateway* gateway,
                                       SingleAddressSubscriber* sceneSubscriber)
    : IControlPointValueSubscriber(gateway), sceneSubscriber_(sceneSubscriber) {}

int32_t AllBusesSubscriber::SetBuses(std::span<const int16_t> buses) {
  IControlPointValueUpdateGateway* gateway = GetGateway();
  if (gateway == nullptr) return -1;
  gateway->BeginBatch();
  // Dropping the old set first keeps buses missing from the new table from being followed further;
  // an empty table stops here.
  int32_t result = gateway->RemoveAllMixerSubscriptions(this);
  if (!buses.empty()) {
    ListAddressSet addresses;
    for (const int16_t bus : buses) {
      if (addresses.GetAddresses().AppendItem(ControlPointAddress(component::kBus, component::kPosition, bus)) != 0 ||
          addresses.GetAddresses().AppendItem(ControlPointAddress(component::kBus, component::kLabel, bus)) != 0) {
        result = -1;
        break;
      }
    }
    if (result == 0) result = gateway->AddMixerSubscription(addresses, this);
  }
  // Reached after a failed append or subscription too, so that each BeginBatch is matched.
  if (gateway->EndBatch() != 0) result = -1;
  return result;
}

void AllBusesSubscriber::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  if (sceneSubscriber_ == nullptr) return;
  // Only the bus index is compared, so the position and the label of the scene's own bus are both
  // held back.
  if (address.GetComponent(kBusIndexComponent) ==
      sceneSubscriber_->GetSubscribedAddress().GetComponent(kBusIndexComponent)) {
    return;  // the scene's own subscription delivers its bus
  }
  sceneSubscriber_->ControlPointValueUpdated(address, value);
}

}  // namespace msgkit
