// IBroadcastUDPSocketProvider.h — who opens the metering socket that feeds a UDP metering gateway.
#pragma once

#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class UDPBroadcastUpdateGateway;

/// Owns the socket that feeds one UDP metering gateway: read datagrams go to the
/// gateway's HandleMeteringPacket. Counted; the gateway holds it, and the socket
/// closes when the last reference goes. Thread of the gateway only.
class IBroadcastUDPSocketObject : public RefCountable {
 public:
  /// `gateway` is borrowed: the gateway owns this object, so it outlives it.
  IBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey)
      : gateway_(gateway), meteringKey_(meteringKey) {}
  IBroadcastUDPSocketObject(const IBroadcastUDPSocketObject&) = delete;
  IBroadcastUDPSocketObject& operator=(const IBroadcastUDPSocketObject&) = delete;
  ~IBroadcastUDPSocketObject() override = default;

  [[nodiscard]] UDPBroadcastUpdateGateway* GetGateway() const { return gateway_; }
  /// The metering source (IPv4, host order) this socket was opened for.
  [[nodiscard]] uint32_t GetMeteringKey() const { return meteringKey_; }

 private:
  UDPBroadcastUpdateGateway* gateway_;
  uint32_t meteringKey_;
};

using BroadcastUDPSocketObjectRef = Ref<IBroadcastUDPSocketObject>;

/// Opens metering sockets for UDP metering gateways: a window, or a daemon's mixer
/// session, whose loop then watches the socket. Thread of the gateways.
class IBroadcastUDPSocketProvider {
 public:
  IBroadcastUDPSocketProvider() = default;
  IBroadcastUDPSocketProvider(const IBroadcastUDPSocketProvider&) = delete;
  IBroadcastUDPSocketProvider& operator=(const IBroadcastUDPSocketProvider&) = delete;
  virtual ~IBroadcastUDPSocketProvider() = default;

  /// A socket object feeding `gateway` with the datagrams of the source `meteringKey`,
  /// or an empty reference when no socket can be had (then meters stay silent).
  [[nodiscard]] virtual BroadcastUDPSocketObjectRef CreateBroadcastUDPSocketObject(UDPBroadcastUpdateGateway* gateway,
                                                                                  uint32_t meteringKey) = 0;
};

}  // namespace msgkit
