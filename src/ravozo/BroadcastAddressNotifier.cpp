// BroadcastAddressNotifier.cpp — follows the frame's metering broadcast address and points UDP metering at it.
#include "ravozo/BroadcastAddressNotifier.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/MixerSession.h"

namespace msgkit {

ControlPointAddress MeteringBroadcastAddress() {
  return ControlPointAddress(component::kSystem, component::kLowLevel, component::kMeter, component::kServer);
}

BroadcastAddressNotifier::BroadcastAddressNotifier(MixerSession* session)
    : IControlPointValueSubscriber(&session->GetLocalGateway()), session_(session) {
  const SingleAddressSet address(MeteringBroadcastAddress());
  // Without the subscription UDP metering simply never starts; meters still come over the link.
  (void)session->GetLocalGateway().AddMixerSubscription(address, this);
}

// The base unregisters from the local gateway, which drops the subscription with it.
BroadcastAddressNotifier::~BroadcastAddressNotifier() = default;

void BroadcastAddressNotifier::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value) {
  if (address != MeteringBroadcastAddress()) return;
  const uint32_t broadcastAddress = ParseDottedIPAddress(value.GetString());  // "" for non-text values: 0
  (void)session_->GetLocalGateway().SetUDPMeteringAddress(broadcastAddress, session_);  // the result means nothing
}

}  // namespace msgkit
