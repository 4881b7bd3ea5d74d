// SignalMessageIOGateway.h — a gateway that turns wake-up bytes into one signal delivery.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"

#include <cstdint>

namespace msgkit {

/// Sits on the internal end of a transceiver thread's wake-up socket pair. Every read
/// swallows up to 256 wake-up bytes and delivers one empty Message reference to the
/// receiver, which then takes the owner's commands from the command queue. It never has
/// output: queued Messages are discarded. Loop thread only.
class SignalMessageIOGateway : public AbstractMessageIOGateway {
 public:
  SignalMessageIOGateway() = default;

  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  /// Drops every queued Message; returns `maxBytes`.
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// Reads at most min(maxBytes, 256) bytes; after at least one byte, delivers the
  /// signal Message once. The byte count, or the stream's result when it is 0 or less.
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

 private:
  MessageRef signalMessage_;  // always empty: the wake-up carries no data
};

}  // namespace msgkit
