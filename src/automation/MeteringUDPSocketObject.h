// MeteringUDPSocketObject.h — the metering socket of a poll-driven program, and the provider that opens it.
#pragma once

#include "automation/IBroadcastUDPSocketProvider.h"
#include "msgkit/util/Hashtable.h"
#include "platform/UniqueDescriptor.h"

#include <cstdint>

namespace msgkit {

class MeteringUDPSocketProvider;

/// Owns one bound metering socket and feeds its gateway: the owner's loop watches
/// GetSocket() and calls ReadDatagrams when it is readable. Only datagrams from the
/// metering source itself, from the connected mixer's address (when set) or from a
/// loopback address are taken; others are dropped unread by the gateway. Counted, held
/// by its gateway; the socket closes with it. Thread of the gateway.
class MeteringUDPSocketObject : public IBroadcastUDPSocketObject {
 public:
  /// Bytes of the buffer each datagram is read into; longer datagrams arrive cut.
  static constexpr uint32_t kDatagramBufferBytes = 1600;
  /// Datagrams taken per ReadDatagrams call, so one busy source cannot hold the loop.
  static constexpr uint32_t kMaxDatagramsPerRead = 256;

  /// Takes ownership of `socket`. `admittedPeerAddress` (0: none) is the mixer's
  /// address, admitted besides the source and loopback.
  MeteringUDPSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey, int32_t socket,
                          uint32_t admittedPeerAddress, MeteringUDPSocketProvider* provider);
  /// Closes the socket and leaves the provider's list.
  ~MeteringUDPSocketObject() override;

  /// Reads the waiting datagrams (at most kMaxDatagramsPerRead), hands each admitted
  /// one to the gateway and, when any was handed over, asks it once to decode. The
  /// number handed over, or -1 when the socket failed (logged).
  [[nodiscard]] int32_t ReadDatagrams();
  /// True for a sender whose datagrams are taken.
  [[nodiscard]] bool IsAdmittedSender(uint32_t senderAddress) const;

  [[nodiscard]] int32_t GetSocket() const { return socket_.Get(); }
  [[nodiscard]] uint32_t GetAdmittedPeerAddress() const { return admittedPeerAddress_; }
  void ForgetProvider() { provider_ = nullptr; }

 private:
  platform::UniqueDescriptor socket_;
  uint32_t admittedPeerAddress_;
  MeteringUDPSocketProvider* provider_;
};

/// Opens MeteringUDPSocketObjects for UDP metering gateways and keeps a list of the live
/// ones, so that a loop without a socket notifier can read them all. Must outlive the
/// objects it made or be destroyed first (they then forget it). Thread of the gateways.
class MeteringUDPSocketProvider : public IBroadcastUDPSocketProvider {
 public:
  MeteringUDPSocketProvider() = default;
  ~MeteringUDPSocketProvider() override;

  /// The address of the mixer this program is connected to (0: none), admitted on the
  /// sockets opened from now on.
  void SetAdmittedPeerAddress(uint32_t address) { admittedPeerAddress_ = address; }

  /// Empty when the socket cannot be opened or memory runs out (logged).
  [[nodiscard]] BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                          uint32_t meteringKey) override;
  /// The live socket object of `meteringKey`, or null.
  [[nodiscard]] MeteringUDPSocketObject* FindSocketObject(uint32_t meteringKey) const;
  /// ReadDatagrams on every live socket object; the total handed over.
  [[nodiscard]] int32_t ReadAllDatagrams();
  [[nodiscard]] uint32_t GetNumSocketObjects() const { return objects_.GetNumItems(); }

  /// Called by a socket object that goes.
  void Forget(MeteringUDPSocketObject* object);

 private:
  Hashtable<MeteringUDPSocketObject*, bool> objects_;
  uint32_t admittedPeerAddress_ = 0;
};

}  // namespace msgkit
