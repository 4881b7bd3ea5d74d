// INetworkReceiver.h — what a window's network connection feeds: received messages and link changes.
#pragma once

#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit {

/// The face of the lowest gateway of a chain towards a window's transmitter. The
/// connection id is the transmitter's number of the connection (0 mixer, 1 automation,
/// 2 host daemon). Per connection the transmitter calls NetworkConnected, then around
/// each burst BeginIncomingBatch, one NetworkMessageReceived per message and
/// EndIncomingBatch, and NetworkDisconnected when the link is lost. Thread of the chain.
class INetworkReceiver {
 public:
  INetworkReceiver() = default;
  INetworkReceiver(const INetworkReceiver&) = delete;
  INetworkReceiver& operator=(const INetworkReceiver&) = delete;
  virtual ~INetworkReceiver() = default;

  virtual void BeginIncomingBatch(int32_t connectionId) { (void)connectionId; }
  /// 0, or -1 for a message that could not be handled.
  [[nodiscard]] virtual int32_t NetworkMessageReceived(const MessageRef& message, int32_t connectionId) = 0;
  virtual void EndIncomingBatch(int32_t connectionId) { (void)connectionId; }
  virtual void NetworkConnected(int32_t connectionId) { (void)connectionId; }
  virtual void NetworkDisconnected(int32_t connectionId) { (void)connectionId; }
};

}  // namespace msgkit
