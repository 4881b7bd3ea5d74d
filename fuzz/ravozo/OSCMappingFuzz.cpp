// OSCMappingFuzz.cpp — outside bytes as a frame's Map OSC Controls entries, then as datagrams from the mapped client.
#include "support/FuzzSetup.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "ravozo/OSCUDPSession.h"
#include "ravozo/SysexZeb9MixerSession.h"
#include "support/SysexWriter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace msgkit;

// Stops when read gives 0 or fails, so the descriptor must be non-blocking, or the loop would hang
// once it is empty. An empty datagram also ends it.
void Drain(int fd) {
  uint8_t sink[65536];
  while (read(fd, sink, sizeof(sink)) > 0) {
  }
}

// Alternates reads and writes until a round moves nothing or either side fails; the cap of 64
// rounds bounds a session that keeps producing work.
void Serve(AbstractReflectSession& session) {
  for (int round = 0; round < 64; ++round) {
    const int32_t in = session.ReadFromGateway(session, 0xFFFFFFFF);
    if (in < 0) return;
    const int32_t out = session.HasPendingOutput() ? session.WriteToGateway(0xFFFFFFFF) : 0;
    if (out < 0 || (in == 0 && out == 0)) return;
  }
}

// Runs the due pulses of the OSC session and its commands at `now`.
void Pulse(PulseNode& node, uint64_t now) {
  // If the recompute leaves this at NeverTime or any time after now, no pulse runs.
  uint64_t earliest = NeverTime;
  (void)node.RecomputePulseTimes(now, &earliest);
  if (earliest <= now) node.RunDuePulses(now);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Static because its address is handed over and must stay valid after this function returns.
  static const Zeb9AddressProtocolTranslator translator;  // address texts name components as in the daemon
  SetAddressProtocolTranslator(&translator);
  return 0;
}

// Byte 0: clear code; byte 1: length of the entries area; then the entries (7-bit
// masked), then datagrams separated at each 0xFF byte sent from the mapped client.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Both header bytes must exist, or size - 2 below would wrap around.
  if (size < 2 || size > 16 * 1024) return 0;
  int fds[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  (void)fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  ReflectServer server;
  AbstractReflectSessionRef frame(
      new SysexZeb9MixerSession(String(), String("ravozo"), 0, nullptr, 14002, 14001, 0, 0));
  const int32_t socket = OpenUDPSocket();
  uint16_t port = 0;
  const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  // The port stays zero, so bind picks a free one and getsockname reads it back for the sysex.
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(local);
  if (server.AddSessionWithSocket(frame, fds[0]) != 0 || socket < 0 ||
      BindDatagramSocket(socket, 0, &port, INADDR_LOOPBACK) != 0 || peer < 0 ||
      bind(peer, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
      getsockname(peer, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    if (socket >= 0) CloseSocketDescriptor(socket);
    if (peer >= 0) close(peer);
    server.Cleanup();
    close(fds[1]);
    return 0;
  }
  (void)SetSocketBlocking(socket, false);
  AbstractReflectSessionRef osc(new OSCUDPSession());
  if (server.AddSessionWithSocket(osc, socket) == 0) {
    const uint16_t peerPort = ntohs(local.sin_port);
    // Clamped to what is there: a length byte of 200 in a 50-byte input gives 48 entry bytes and
    // no datagrams.
    const size_t entries = data[1] < size - 2 ? data[1] : size - 2;
    std::vector<uint8_t> sysex{0xF0, 0x1F, 0x7E, 0x31, 0x3E, 0x00, 0x3E, 0x00, uint8_t(data[0] & 0x7F)};
    for (const char c : {'1', '2', '7', '0', '0', '0', '0', '0', '0', '0', '0', '1'}) sysex.push_back(uint8_t(c));
    // Port in 7-bit groups, lowest first: 50000 becomes 80, 6, 3.
    sysex.insert(sysex.end(), {uint8_t(peerPort & 0x7F), uint8_t((peerPort >> 7) & 0x7F), uint8_t(peerPort >> 14)});
    // Without the mask an input byte of 0xF7 would end the sysex early.
    for (size_t i = 0; i < entries; ++i) sysex.push_back(data[2 + i] & 0x7F);
    // Covers everything after the leading 0xF0, so it must be computed before the closing 0xF7 is
    // added.
    sysex.push_back(ComputeFrameSysexChecksum(sysex.data() + 1, uint32_t(sysex.size() - 1)));
    sysex.push_back(0xF7);
    if (send(fds[1], sysex.data(), sysex.size(), MSG_NOSIGNAL) == ssize_t(sysex.size())) {
      Serve(*frame);
      uint64_t now = 1'000'000'000;
      Pulse(*osc, now);
      Serve(*osc);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(port);
      size_t at = 2 + entries;
      // Bytes 41 FF FF 42 go out as three datagrams: 41, an empty one, and 42.
      while (at < size) {
        size_t end = at;
        while (end < size && data[end] != 0xFF) ++end;
        (void)sendto(peer, data + at, end - at, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        Serve(*osc);
        now += 50'000;
        Pulse(*osc, now);
        Serve(*osc);
        // Served after the OSC session, so output its commands queued for the frame is written
        // before both far ends are drained.
        Serve(*frame);
        Drain(peer);
        Drain(fds[1]);
        at = end + 1;
      }
    }
  }
  Drain(fds[1]);
  server.Cleanup();
  close(peer);
  close(fds[1]);
  return 0;
}
