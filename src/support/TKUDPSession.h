// TKUDPSession.h — the one UDP socket through which the daemon talks to all console modules.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/Hashtable.h"
#include "support/IUDPGateway.h"
#include "support/IUDPSubscriber.h"

#include <cstdint>

namespace msgkit {

/// Owns one UDP socket for every console module. Each module's packet gateway registers
/// as an `IUDPSubscriber` under the module's address; a datagram goes to the subscriber
/// of its sender (senders the allowed-client table refuses, and unknown senders, are
/// dropped); subscribers that asked for output are polled round-robin, one packet each.
/// Hardware modules are reached at their address on port 12304; software modules at
/// 127.0.0.1 on 29000 + 100 × min(instance, 100) + (address & 0x3FF), and their replies
/// are mapped back to the module by that port. Can drop a fraction of datagrams either
/// way (a lossy-network simulation) and space its sends. Publishes the node "UDP".
/// Counted, held by its server; loop thread only. A socket error ends the pass; a send
/// that fails leaves the packet pending.
class TKUDPSession : public StorageReflectSession, public IUDPGateway {
 public:
  static constexpr uint16_t kHardwareModulePort = 12304;
  static constexpr uint16_t kSoftwareModuleBasePort = 29000;

  /// Loss fractions: 1 or more drops everything, 0 (or less) nothing.
  TKUDPSession(uint64_t sendSpacingMicros, float inputLossFraction, float outputLossFraction,
               int32_t softwareModuleInstance);
  /// Detaches every subscriber still registered, so none points at a dead gateway.
  ~TKUDPSession() override;

  /// The UDP port of the module at `address`: 12304 for hardware modules (negative
  /// instance), else 29000 + 100 × min(instance, 100) + (address & 0x3FF).
  [[nodiscard]] static uint16_t GetModulePort(int32_t softwareModuleInstance, uint32_t address);
  /// A daemon's loss option ("udpinputdrop=", "udpoutputdrop=", in percent) as a
  /// fraction clamped to 0..1; anything that is not a positive number (NaN included)
  /// drops nothing. Without the option `inOutFraction` is left as it is.
  static void ParseLossOption(const Message& args, const char* name, float* inOutFraction);

  /// The storage session's attach, then the empty node "UDP"; -1 when either fails.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  /// Messages from other sessions are not for the modules: ignored.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  /// A packet is pending or a subscriber waits, and the send spacing allows a send now.
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Reads datagrams within `maxBytes` and hands them to their subscribers; the bytes
  /// taken, -1 without a socket.
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  /// Sends the subscribers' packets within `maxBytes`; the bytes sent, -1 without a socket.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;
  /// A non-blocking datagram data I/O owning `socket`.
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  [[nodiscard]] int32_t RegisterUDPSubscriber(IUDPSubscriber* subscriber) override;
  void UnregisterUDPSubscriber(IUDPSubscriber* subscriber) override;
  [[nodiscard]] int32_t RequestUDPOutput(IUDPSubscriber* subscriber) override;

  [[nodiscard]] const char* NodeName() const { return "UDP"; }
  [[nodiscard]] const char* Description() const { return "UDP Session"; }
  [[nodiscard]] const char* PeerName() const { return "UDP"; }
  [[nodiscard]] int32_t GetInputLossThreshold() const { return inputLossThreshold_; }
  [[nodiscard]] int32_t GetOutputLossThreshold() const { return outputLossThreshold_; }
  [[nodiscard]] uint32_t GetNumSubscribers() const { return subscribers_.GetNumItems(); }
  [[nodiscard]] uint32_t GetNumOutputRequests() const { return outputRequests_.GetNumItems(); }

 private:
  static constexpr uint64_t kNever = ~uint64_t{0};

  [[nodiscard]] bool HasSendPending() const { return pendingLength_ > 0 || outputRequests_.HasItems(); }
  // Polls the output queue from its head until a subscriber yields a packet.
  void TakeNextPacket();
  // Sends the pending packet; the send result (loss counts as a full send).
  [[nodiscard]] int32_t SendPendingPacket(int32_t socket);

  Hashtable<uint32_t, IUDPSubscriber*> subscribers_;
  Hashtable<uint32_t, IUDPSubscriber*> activeSubscribers_;
  Hashtable<uint32_t, bool> outputRequests_;  // insertion order is the round-robin queue
  uint8_t packet_[kUDPPacketBytes];
  uint32_t pendingLength_ = 0;
  uint32_t pendingDestination_ = 0;
  uint64_t sendSpacingMicros_;
  uint64_t nextSendTimeMicros_ = kNever;
  int32_t inputLossThreshold_;
  int32_t outputLossThreshold_;
  int32_t softwareModuleInstance_;
  Hashtable<uint16_t, uint32_t> portToModule_;
};

}  // namespace msgkit
