// FindServersUDPSession.h — the server list dialog's discovery: '!Pc9' broadcasts and the servers' answers.
#pragma once

#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/ByteBuffer.h"

#include <cstdint>

namespace msgkit {

/// The port cue servers answer discovery pings on, unless set otherwise.
constexpr uint16_t kDiscoveryPort = 14002;
/// Largest discovery answer read; longer datagrams are cut and then fail to unflatten.
constexpr uint32_t kDiscoveryBufferBytes = 2048;

/// One UDP socket on a dialog's I/O thread. Each Message queued for it goes out flattened,
/// one datagram to every local broadcast address and one to 255.255.255.255, all at the
/// discovery port. Each datagram from that port that unflattens goes to the owner with
/// "ip" = the sender (127.0.0.1 for this host's own addresses). Other datagrams are
/// dropped silently. Counted; loop thread only. Attaching fails (-1) without a buffer.
class FindServersUDPSession : public ThreadWorkerSession {
 public:
  explicit FindServersUDPSession(uint16_t port = kDiscoveryPort) : port_(port) {}

  [[nodiscard]] int32_t OnAttachedToServer() override;
  [[nodiscard]] int32_t ReadFromGateway(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] DataIO* CreateDefaultDataIO(int32_t socket) override;
  [[nodiscard]] const char* TypeName() const override { return "FindServers"; }

 private:
  uint16_t port_;
  ByteBufferRef receiveBuffer_;
};

}  // namespace msgkit
