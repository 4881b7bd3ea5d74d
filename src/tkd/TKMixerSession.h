// TKMixerSession.h — the console daemon's session to the mixer daemon, which can follow the frame's meter server.
#pragma once

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/IBroadcastUDPSocketProvider.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "support/TKControlLogicMaster.h"
#include "tkd/TKGatewaySession.h"

#include <cstdint>

namespace msgkit {

/// The connection to the mixer daemon: the console logic reads and sets control points
/// through its chain, which sends address sets of more than 100 addresses in pieces of
/// at most 100. With broadcast metering it watches the meter server address (System
/// LowLevel Meter Server): a dotted IPv4 text there switches the chain's meters to the
/// broadcast datagrams of that sender (a metering session in this server), anything
/// else switches them back to the link. Counted, held by its server; loop thread only.
/// A metering socket that cannot be opened leaves the meters on the link.
class TKMixerSession : public TKGatewaySession,
                       public IControlPointValueSubscriber,
                       public IBroadcastUDPSocketProvider,
                       public ITKMixerSession {
 public:
  static constexpr uint32_t kMaxAddressesPerRequest = 100;

  explicit TKMixerSession(bool udpBroadcastMetering);
  /// Unsubscribes from its own chain before the chain goes.
  ~TKMixerSession() override;

  /// The session's message gateway (the subscriber face's gateway is the chain).
  using TKGatewaySession::GetGateway;

  [[nodiscard]] const char* TypeName() const override { return "Mixer Session"; }
  [[nodiscard]] const char* PeerName() const override { return "ravozo"; }

  /// Only the meter server address counts: its string value, read as a dotted IPv4
  /// address (0 for anything else), becomes the chain's UDP metering source.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  /// Opens the metering socket of `meteringKey` and adds a session feeding `gateway` to
  /// this session's server; empty (nothing left open) when detached or on any failure.
  [[nodiscard]] BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                          uint32_t meteringKey) override;

  [[nodiscard]] IControlPointValueUpdateGateway* GetMixerGateway() override { return &chain_; }
  [[nodiscard]] CompleteControlPointValueUpdateGateway& GetChain() { return chain_; }
  /// System LowLevel Meter Server.
  [[nodiscard]] static ControlPointAddress MeterServerAddress();

 private:
  CompleteControlPointValueUpdateGateway chain_;
};

}  // namespace msgkit
