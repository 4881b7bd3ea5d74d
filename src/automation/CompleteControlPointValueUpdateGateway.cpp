// CompleteControlPointValueUpdateGateway.cpp — wiring of the basic part, the reducer and the network gateway.
#include "automation/CompleteControlPointValueUpdateGateway.h"

namespace msgkit {

CompleteControlPointValueUpdateGateway::CompleteControlPointValueUpdateGateway(
    IAccessPolicyProvider* accessPolicyProvider, INetworkTransmitter* transmitter, int32_t connectionId,
    uint32_t maxAddressesPerSubscriptionMessage)
    : BasicControlPointValueUpdateGateway(accessPolicyProvider, ControlPointValueUpdateGatewayRef()),
      network_(transmitter, ControlPointValueUpdateGatewayRef(), connectionId, maxAddressesPerSubscriptionMessage) {
  // The three live and die together: none counts another. The basic part reads the
  // reducer's connected state here, which is false until the network connects.
  SetTargetGateway(ControlPointValueUpdateGatewayRef(&reducer_, false));
  reducer_.SetTargetGateway(ControlPointValueUpdateGatewayRef(&network_, false));
  network_.SetTargetGateway(ControlPointValueUpdateGatewayRef(&reducer_, false));
  reducer_.SetUpstreamGateway(ControlPointValueUpdateGatewayRef(this, false));
  // The network part ignores origins: a batch's small writes go out as one message.
  // While the link is busy they go down one by one, so the newest value of each
  // address wins in the network part's held writes, as before.
  reducer_.SetWriteMergingEnabled(true, [this] { return network_.IsReadyWithNothingHeld(); });
}

CompleteControlPointValueUpdateGateway::~CompleteControlPointValueUpdateGateway() = default;

}  // namespace msgkit
