// CompleteAutomationUpdateGateway.cpp — wiring and unwiring of the basic part, the reducer and the network gateway.
#include "automation/CompleteAutomationUpdateGateway.h"

namespace msgkit {

CompleteAutomationUpdateGateway::CompleteAutomationUpdateGateway(const IAccessPolicyProvider* accessPolicyProvider,
                                                                 bool plainDialect, bool makeMarker,
                                                                 INetworkTransmitter* transmitter,
                                                                 int32_t connectionId)
    : BasicAutomationUpdateGateway(accessPolicyProvider, nullptr),
      reducer_(nullptr),
      network_(plainDialect, makeMarker, transmitter, connectionId) {
  // Each subscriber face registers with the part below as that part's one subscriber.
  IAutomationSubscriber::SetGateway(&reducer_);
  reducer_.SetGateway(&network_);
}

CompleteAutomationUpdateGateway::~CompleteAutomationUpdateGateway() {
  CompleteAutomationUpdateGateway::DetachAllSubscribers();
}

void CompleteAutomationUpdateGateway::DetachAllSubscribers() {
  network_.DetachAllSubscribers();
  reducer_.DetachAllSubscribers();
  BasicAutomationUpdateGateway::DetachAllSubscribers();
}

}  // namespace msgkit
