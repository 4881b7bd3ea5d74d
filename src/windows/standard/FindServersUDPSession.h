// FindServersUDPSession.h — the server list dialog's discovery: '!Pc9' broadcasts and the servers' answers.
#pragma once

#include "msgkit/reflector/ThreadWorkerSession.h"
#include "msgkit/util/ByteBuffer.h"

#include <cstdint>

namespace msgkit {

/// The port the cue server of instance 0 answers discovery pings on, unless set otherwise;
/// instance n answers on this port + 100 × n.
constexpr uint16_t kDiscoveryPort = 14002;
/// The highest instance number a server text names (host:n), so the last discovery port.
constexpr uint32_t kMaxDiscoveryInstance = 100;
/// Largest discovery answer read; longer datagrams are cut and then fail to unflatten.
constexpr uint32_t kDiscoveryBufferBytes = 2048;

/// The instance whose discovery port `port` is, for the ports of `basePort`'s instances;
/// -1 for any other port.
[[nodiscard]] int32_t DiscoveryInstanceOfPort(uint16_t basePort, uint16_t port);

/// One UDP socket on a dialog's I/O thread. Each Message queued for it goes out flattened,
/// one datagram to every local broadcast address and one to 255.255.255.255 at the
/// discovery port of instance 0, and one to 127.0.0.1 at the discovery port of each other
/// instance, which only this host serves. Each datagram from a discovery port that
/// unflattens goes to the owner with "ip" = the sender (127.0.0.1 for this host's own
/// addresses) and "instance" = the port's instance. Other datagrams are dropped silently.
/// Counted; loop thread only. Attaching fails (-1) without a buffer.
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
