// IUpdateGatewaySubscriber.h — the common base of everything that an update gateway serves.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// Base of control-point and automation subscribers: a gateway knows its subscribers
/// by this identity and hands them the server's replies to what they sent. Gateways
/// hold plain pointers to subscribers; thread of the gateway chain only.
class IUpdateGatewaySubscriber {
 public:
  IUpdateGatewaySubscriber() = default;
  IUpdateGatewaySubscriber(const IUpdateGatewaySubscriber&) = delete;
  IUpdateGatewaySubscriber& operator=(const IUpdateGatewaySubscriber&) = delete;
  virtual ~IUpdateGatewaySubscriber() = default;

  /// A server reply to a message this subscriber sent: 0 when handled, -1 (the
  /// default) when not.
  [[nodiscard]] virtual int32_t HandleServerReply(const MessageRef& reply) {
    (void)reply;
    return -1;
  }
};

}  // namespace msgkit
