// OrvQtMeteringSocketObject.h — a window's metering socket, read from the GUI event loop.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IBroadcastUDPSocketProvider.h"
#include "platform/UniqueDescriptor.h"
#endif

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace msgkit {

/// Owns one bound metering socket (port 24000 + (source & 0x3FF)) and a read notifier on
/// it. Each time the socket is readable, every waiting datagram is read into a 1600-byte
/// pooled buffer; only those sent from the metering source itself go to the gateway,
/// and after a burst with at least one the gateway is asked once to decode. Counted,
/// held by its gateway; the socket closes with it. GUI thread only.
class OrvQtMeteringSocketObject : public IBroadcastUDPSocketObject {
 public:
  static constexpr uint32_t kDatagramBufferBytes = 1600;

  /// Takes ownership of `socket`.
  OrvQtMeteringSocketObject(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey, int32_t socket);
  ~OrvQtMeteringSocketObject() override;

  /// Reads what is waiting; the number of datagrams handed to the gateway.
  int32_t ReadReady();
  [[nodiscard]] int32_t GetSocket() const { return socket_.Get(); }
  /// Decode requests made so far (one per burst that handed something over).
  [[nodiscard]] uint32_t GetNumDecodes() const { return numDecodes_; }

  /// Opens the socket for `meteringKey`; empty when it cannot be bound.
  [[nodiscard]] static BroadcastUDPSocketObjectRef Create(UDPBroadcastUpdateGateway* gateway, uint32_t meteringKey);

 private:
  platform::UniqueDescriptor socket_;
  std::unique_ptr<QSocketNotifier> notifier_;
  uint32_t numDecodes_ = 0;
};

}  // namespace msgkit
