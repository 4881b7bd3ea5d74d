// TKUDPSessionInternal.h — the byte-less gateway that holds a UDP session's socket.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"

#include <cstdint>

namespace msgkit::internal {

/// The UDP sessions move their datagrams themselves; their gateway only carries the
/// data I/O (and so the socket the server polls). It never reads, writes or queues.
class DatagramSocketGateway final : public AbstractMessageIOGateway {
 public:
  [[nodiscard]] bool HasPendingOutput() const override { return false; }
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t) override { return 0; }
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver&, uint32_t) override { return 0; }
};

}  // namespace msgkit::internal
