// CueSocketOnlyGateway.h — the gateway of a session that moves its own bytes: it only holds the socket.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"

#include <cstdint>

namespace msgkit {

/// Carries the data I/O (and so the socket the server polls) of a session that reads and
/// writes the socket itself (datagram services, wake sockets of helper threads). Never
/// reads, writes or queues anything. Owned by its session; loop thread only.
class CueSocketOnlyGateway final : public AbstractMessageIOGateway {
 public:
  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t) override { return 0; }
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver&, uint32_t) override { return 0; }
};

}  // namespace msgkit
