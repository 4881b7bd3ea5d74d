// CompleteControlPointValueUpdateGateway.h — one window's whole control-point chain: basic, reducer and network in one object.
#pragma once

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "automation/NetworkControlPointValueUpdateGateway.h"
#include "automation/ReducerControlPointValueUpdateGateway.h"
#include "controlpoints/INetworkDataGenerator.h"
#include "controlpoints/INetworkReceiver.h"

#include <cstdint>

namespace msgkit {

/// The gateway a window's widgets use for one server connection: this object is the
/// basic gateway (subscriptions, cache, delivery), on top of its own reducer member (nets
/// batched subscription changes and merges a batch's small writes into one) on top of its own network member (the mixer protocol on
/// the transmitter's connection). Requests flow basic, reducer, network, transmitter;
/// replies and connection changes flow back up. The connection's owner feeds the
/// receiver face and may pull held output through the generator face; both go to the
/// network member. The three parts reference each other without counting. Counted or
/// owned by value; thread of the window (the chain) only. Ask GetCachedValue and
/// IsEchoingLocalChange of this object: its members answer null and false.
class CompleteControlPointValueUpdateGateway : public BasicControlPointValueUpdateGateway,
                                               public INetworkReceiver,
                                               public INetworkDataGenerator {
 public:
  /// `accessPolicyProvider` may be null; `transmitter` outlives the chain. The mixer
  /// daemon's chain uses at most 100 addresses per subscription message, the host
  /// daemon's none (NetworkControlPointValueUpdateGateway::kNoAddressLimit). Starts not
  /// connected.
  CompleteControlPointValueUpdateGateway(IAccessPolicyProvider* accessPolicyProvider, INetworkTransmitter* transmitter,
                                         int32_t connectionId, uint32_t maxAddressesPerSubscriptionMessage);
  /// The network member goes first, then the reducer, then the basic part, which
  /// detaches the subscribers still attached and sends nothing.
  ~CompleteControlPointValueUpdateGateway() override;

  // The gateway face is the basic gateway's; its burst brackets stay reachable by name.
  using BasicControlPointValueUpdateGateway::BeginIncomingBatch;
  using BasicControlPointValueUpdateGateway::EndIncomingBatch;

  // INetworkReceiver face: the network member's.
  void BeginIncomingBatch(int32_t connectionId) override { network_.BeginIncomingBatch(connectionId); }
  [[nodiscard]] int32_t NetworkMessageReceived(const MessageRef& message, int32_t connectionId) override {
    return network_.NetworkMessageReceived(message, connectionId);
  }
  void EndIncomingBatch(int32_t connectionId) override { network_.EndIncomingBatch(connectionId); }
  void NetworkConnected(int32_t connectionId) override { network_.NetworkConnected(connectionId); }
  void NetworkDisconnected(int32_t connectionId) override { network_.NetworkDisconnected(connectionId); }

  // INetworkDataGenerator face: the network member's.
  [[nodiscard]] bool HasPendingData() const override { return network_.HasPendingData(); }
  void GeneratePendingData() override { network_.GeneratePendingData(); }

  [[nodiscard]] ReducerControlPointValueUpdateGateway& GetReducerGateway() { return reducer_; }
  [[nodiscard]] NetworkControlPointValueUpdateGateway& GetNetworkGateway() { return network_; }

 private:
  ReducerControlPointValueUpdateGateway reducer_;
  NetworkControlPointValueUpdateGateway network_;
};

}  // namespace msgkit
