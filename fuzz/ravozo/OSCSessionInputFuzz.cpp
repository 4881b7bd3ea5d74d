// OSCSessionInputFuzz.cpp — feeds outside bytes to the mixer daemon's OSC sessions: the TCP stream framing and UDP datagrams.
#include "support/FuzzSetup.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCTCPSession.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace msgkit;

// One server for the whole run: a frame session on a socket pair whose far end is read
// and dropped, so the OSC methods have a gateway to act on.
struct FuzzServer {
  FuzzServer() {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) __builtin_trap();
    hub = fds[1];
    (void)fcntl(hub, F_SETFL, fcntl(hub, F_GETFL) | O_NONBLOCK);
    frame.SetItem(new SysexZeb9MixerSession(String(), String("ravozo"), 0, nullptr, 14002, 14001, 0, 0));
    if (server.AddSessionWithSocket(frame, fds[0]) != 0) __builtin_trap();
  }
  void Drain(int fd) const {
    uint8_t sink[65536];
    while (read(fd, sink, sizeof(sink)) > 0) {
    }
  }
  ReflectServer server;
  AbstractReflectSessionRef frame;
  int hub = -1;
};

FuzzServer* gServer = nullptr;

// Lets `session` read all it can and write what it queued, as the loop would.
void Serve(AbstractReflectSession& session, uint32_t budget) {
  for (int round = 0; round < 64; ++round) {
    const int32_t in = session.ReadFromGateway(session, budget);
    if (in < 0) return;
    const int32_t out = session.HasPendingOutput() ? session.WriteToGateway(budget) : 0;
    if (out < 0) return;
    if (in == 0 && out == 0) return;
  }
}

void FuzzStream(const uint8_t* data, size_t size, uint32_t chunk) {
  int fds[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  (void)fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  AbstractReflectSessionRef ref(new OSCTCPSession());
  if (gServer->server.AddSessionWithSocket(ref, fds[0]) != 0) {
    close(fds[1]);
    return;
  }
  for (size_t at = 0; at < size && ref->IsAttachedToServer(); at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    if (send(fds[1], data + at, n, MSG_NOSIGNAL) < 0) break;
    Serve(*ref, 0xFFFFFFFF);
    gServer->Drain(fds[1]);
  }
  gServer->Drain(gServer->hub);
  gServer->server.Cleanup();  // detaches everything; the next input builds again
  close(fds[1]);
}

void FuzzDatagrams(const uint8_t* data, size_t size, uint32_t chunk) {
  const int32_t socket = OpenUDPSocket();
  uint16_t port = 0;
  if (socket < 0 || BindDatagramSocket(socket, 0, &port, INADDR_LOOPBACK) != 0) {
    if (socket >= 0) CloseSocketDescriptor(socket);
    return;
  }
  (void)SetSocketBlocking(socket, false);
  AbstractReflectSessionRef ref(new OSCUDPSession());
  if (gServer->server.AddSessionWithSocket(ref, socket) != 0) return;
  const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  for (size_t at = 0; at < size; at += chunk) {
    const size_t n = size - at < chunk ? size - at : chunk;
    (void)sendto(peer, data + at, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    Serve(*ref, 0xFFFFFFFF);
    gServer->Drain(peer);
  }
  gServer->Drain(gServer->hub);
  gServer->server.Cleanup();
  close(peer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 64 * 1024) return 0;
  // Byte 0 bit 0: datagrams (else the stream); byte 1: bytes per write or datagram
  // (0: 4,096, so a datagram can pass the 2,048-byte limit).
  static FuzzServer* server = nullptr;
  server = new FuzzServer();  // a fresh frame session each time: Cleanup detached the last
  gServer = server;
  const uint32_t chunk = data[1] == 0 ? 4096 : data[1];
  if ((data[0] & 1) != 0) {
    FuzzDatagrams(data + 2, size - 2, chunk);
  } else {
    FuzzStream(data + 2, size - 2, chunk);
  }
  close(server->hub);
  delete server;
  gServer = nullptr;
  return 0;
}
