// IUDPSubscriber.cpp — one console module's side of the shared UDP socket.
#include "support/IUDPSubscriber.h"

namespace msgkit {

IUDPSubscriber::~IUDPSubscriber() {
  if (gateway_ != nullptr) gateway_->UnregisterUDPSubscriber(this);
}

int32_t IUDPSubscriber::RequestUDPOutput() { return gateway_ != nullptr ? gateway_->RequestUDPOutput(this) : -1; }

}  // namespace msgkit
