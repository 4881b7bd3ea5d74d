// AbstractGatewayMessageReceiver.cpp — the interface that receives the Messages a gateway reads.
#include "msgkit/iogateway/AbstractGatewayMessageReceiver.h"

namespace msgkit {

// Supplies empty defaults for the optional hooks and opens batches lazily: a delivery during a
// read pass begins one if none is open, and the gateway that counts the passes ends it.
void AbstractGatewayMessageReceiver::AfterMessageReceivedFromGateway(const MessageRef& /*message*/,
                                                                     void* /*userData*/) {}

void AbstractGatewayMessageReceiver::BeginReceiveBatch() {}

void AbstractGatewayMessageReceiver::EndReceiveBatch() {}

void AbstractGatewayMessageReceiver::DeliverMessage(const MessageRef& message, void* userData) {
  if (passCount_ > 0 && !inBatch_) {
    // Set before the hook, so a delivery made from within it opens no second batch.
    inBatch_ = true;
    BeginReceiveBatch();
  }
  MessageReceivedFromGateway(message, userData);
  AfterMessageReceivedFromGateway(message, userData);
}

}  // namespace msgkit
