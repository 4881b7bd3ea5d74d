// CompleteAutomationUpdateGateway.h — one window's whole automation chain: basic, reducer and network gateways in one object.
#pragma once

#include "automation/BasicAutomationUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "automation/NetworkAutomationUpdateGateway.h"
#include "automation/ReducerAutomationUpdateGateway.h"
#include "controlpoints/IAccessPolicyProvider.h"
#include "controlpoints/INetworkReceiver.h"

#include <cstdint>

namespace msgkit {

/// The gateway a window's database views use for one server connection: this object is
/// the basic gateway (many subscribers, replay after reconnection), on top of its own
/// reducer member (nets a batch's subscription changes), on top of its own network
/// member (the automation protocol on the transmitter's connection). The connection's
/// owner feeds the receiver face, which is the network member's. The three parts refer
/// to each other without counting and live and die together. Owned by value or counted;
/// thread of the window (the chain) only.
class CompleteAutomationUpdateGateway : public BasicAutomationUpdateGateway, public INetworkReceiver {
 public:
  /// `accessPolicyProvider` may be null; `transmitter` outlives the chain. The cue
  /// daemon's chain is (provider, false, true, transmitter, 1), the host daemon's
  /// (provider, true, false, transmitter, 2). Starts wired and not connected.
  CompleteAutomationUpdateGateway(const IAccessPolicyProvider* accessPolicyProvider, bool plainDialect,
                                  bool makeMarker, INetworkTransmitter* transmitter, int32_t connectionId);
  /// Unlinks the chain as DetachAllSubscribers does, so no part calls a part already gone.
  ~CompleteAutomationUpdateGateway() override;

  /// Detaches from the bottom up: the network member lets go of the reducer (whose
  /// subscriber, the basic part, unsubscribes everything at the server on its way out),
  /// then the reducer, then the basic part tells each window subscriber GatewayDetached.
  void DetachAllSubscribers() override;

  // The gateway face is the basic gateway's; its burst brackets stay reachable by name.
  using BasicAutomationUpdateGateway::BeginIncomingBatch;
  using BasicAutomationUpdateGateway::EndIncomingBatch;

  // INetworkReceiver face: the network member's.
  void BeginIncomingBatch(int32_t connectionId) override { network_.BeginIncomingBatch(connectionId); }
  [[nodiscard]] int32_t NetworkMessageReceived(const MessageRef& message, int32_t connectionId) override {
    return network_.NetworkMessageReceived(message, connectionId);
  }
  void EndIncomingBatch(int32_t connectionId) override { network_.EndIncomingBatch(connectionId); }
  void NetworkConnected(int32_t connectionId) override { network_.NetworkConnected(connectionId); }
  void NetworkDisconnected(int32_t connectionId) override { network_.NetworkDisconnected(connectionId); }

  [[nodiscard]] ReducerAutomationUpdateGateway& GetReducerGateway() { return reducer_; }
  [[nodiscard]] NetworkAutomationUpdateGateway& GetNetworkGateway() { return network_; }

 private:
  ReducerAutomationUpdateGateway reducer_;
  NetworkAutomationUpdateGateway network_;
};

}  // namespace msgkit
