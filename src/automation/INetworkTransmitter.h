// INetworkTransmitter.h — the transport that network gateways send their requests through.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Carries messages on numbered connections of one program (a window: 0 mixer daemon,
/// 1 cue daemon, 2 host daemon). Network gateways hold it as a plain pointer; its owner
/// outlives them. Called on the thread that owns the gateway chains.
class INetworkTransmitter {
 public:
  INetworkTransmitter() = default;
  INetworkTransmitter(const INetworkTransmitter&) = delete;
  INetworkTransmitter& operator=(const INetworkTransmitter&) = delete;
  virtual ~INetworkTransmitter() = default;

  /// Brackets a group of messages for one connection; nothing by default.
  virtual void BeginOutgoingBatch(int32_t connectionId) { (void)connectionId; }
  /// Sends `message` on the connection: 0, or -1 when that connection is down (nothing
  /// is sent then).
  [[nodiscard]] virtual int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) = 0;
  virtual void EndOutgoingBatch(int32_t connectionId) { (void)connectionId; }
  /// False while the connection cannot take more output: gateways then hold small
  /// writes back until the transmitter asks for them. True by default.
  [[nodiscard]] virtual bool IsReadyForOutput(int32_t connectionId) {
    (void)connectionId;
    return true;
  }
  /// The title of the oldest titled batch the cue daemon has not yet acknowledged
  /// (empty when none); nothing by default.
  virtual void PendingBatchesChanged(const String& title) { (void)title; }
};

}  // namespace msgkit
