// IUDPSubscriber.h — one console module's side of the shared UDP socket.
#pragma once

#include "support/IUDPGateway.h"

#include <cstdint>

namespace msgkit {

/// Bytes of the buffer `BuildUDPPacket` writes into, and the largest datagram read.
constexpr uint32_t kUDPPacketBytes = 1024;

/// What a console module's packet gateway offers the shared UDP socket: it builds at most
/// one packet per call when asked and takes the datagrams that come from its IPv4 address
/// (host order; set before registering, it is the subscriber's key). Unregisters from
/// its gateway when destroyed. Loop thread only.
class IUDPSubscriber {
 public:
  explicit IUDPSubscriber(uint32_t address = 0) : address_(address) {}
  IUDPSubscriber(const IUDPSubscriber&) = delete;
  IUDPSubscriber& operator=(const IUDPSubscriber&) = delete;
  virtual ~IUDPSubscriber();

  /// Writes at most one packet of at most kUDPPacketBytes into `buffer`; its length, 0
  /// when there is nothing to send (the subscriber then leaves the output queue).
  [[nodiscard]] virtual uint32_t BuildUDPPacket(uint8_t* buffer) = 0;
  /// Before the first datagram of a read pass for this subscriber.
  virtual void BeginUDPInput() {}
  /// One datagram from this subscriber's address; the bytes are valid during the call.
  virtual void UDPPacketReceived(const uint8_t* bytes, uint32_t length) = 0;
  /// Once after every read pass in which this subscriber received something.
  virtual void EndUDPInput() {}

  /// Asks the gateway to poll this subscriber for output; -1 without a gateway.
  [[nodiscard]] int32_t RequestUDPOutput();

  [[nodiscard]] IUDPGateway* GetUDPGateway() const { return gateway_; }
  /// Set by the gateway when registering and unregistering.
  void SetUDPGateway(IUDPGateway* gateway) { gateway_ = gateway; }
  [[nodiscard]] uint32_t GetUDPAddress() const { return address_; }
  /// Changes the key; only while no gateway holds the subscriber.
  void SetUDPAddress(uint32_t address) { address_ = address; }

 private:
  IUDPGateway* gateway_ = nullptr;
  uint32_t address_;
};

}  // namespace msgkit
