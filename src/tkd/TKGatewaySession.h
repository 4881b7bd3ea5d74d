// TKGatewaySession.h — a reconnecting daemon session that carries an update-gateway chain to its peer.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "controlpoints/INetworkDataGenerator.h"
#include "controlpoints/INetworkReceiver.h"
#include "controlpoints/IUpdateGateway.h"
#include "tkd/TKSession.h"

#include <cstdint>

namespace msgkit {

/// A `TKSession` that is the network transmitter of a gateway chain of its subclass:
/// what the peer sends goes into the chain's network input (one incoming batch per read
/// pass), what the chain sends is queued on this connection, and a chain that holds
/// output back is asked for it only once the stream has drained. Input is parsed in
/// slices of 20 ms per loop cycle, so a flood from the peer cannot stall the modules.
/// Counted, held by its server; loop thread only. The chain is borrowed (a member of the
/// subclass, handed over by `SetChain` in the subclass's constructor) and outlives every
/// call made here.
class TKGatewaySession : public TKSession, public INetworkTransmitter {
 public:
  static constexpr uint64_t kInputSliceMicros = 20000;

  /// `name` is both the node name and the description; `connectionId` is the id the
  /// chain sends with and is told of.
  TKGatewaySession(const String& name, int32_t connectionId);

  /// `TKSession`'s attach, then the 20 ms input slice; -1 when the attach failed.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Detaches every subscriber of the chain, then the storage session's detach.
  void AboutToDetachFromServer() override;
  /// Tells the chain, then `TKSession`'s reconnect.
  [[nodiscard]] bool OnConnectionClosed() override;
  void OnAsyncConnectCompleted() override;
  /// Bytes waiting in the message gateway, or output the chain holds back.
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Lets the chain produce what it held back once the stream has drained, then writes.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;

  void BeginReceiveBatch() override;
  void EndReceiveBatch() override;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;

  // Transmitter face: every connection id is this one connection.
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t connectionId) override;
  /// True while the message gateway has no bytes waiting.
  [[nodiscard]] bool IsReadyForOutput(int32_t connectionId) override;

  [[nodiscard]] int32_t GetConnectionId() const { return connectionId_; }

 protected:
  /// The chain's top (detached on leaving the server), its network input and its
  /// pull-output face (null: the chain never holds output back). Called once, by the
  /// subclass's constructor, before the session joins a server.
  void SetChain(IUpdateGateway* chainTop, INetworkReceiver* networkInput, INetworkDataGenerator* generator);

 private:
  [[nodiscard]] bool GatewayHasOutput() const;

  IUpdateGateway* chainTop_ = nullptr;
  INetworkReceiver* networkInput_ = nullptr;
  INetworkDataGenerator* generator_ = nullptr;
  int32_t connectionId_;
};

}  // namespace msgkit
