// NetworkUtilityFunctions.h — thin uniform layer over IPv4 sockets, addresses and interfaces.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

struct iovec;  // <sys/uio.h>

namespace msgkit {

/// Sockets are int32 descriptors (-1 = none); addresses are IPv4 in host byte order
/// (0 = none). Every function handed a negative socket fails at once. Status results
/// are 0 / -1; transfers return a byte count, 0 for "would block", -1 for failure.
/// Every send uses MSG_NOSIGNAL, so a closed peer never raises SIGPIPE.

constexpr uint32_t kLoopbackIPAddress = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kMaxInterfaceTextChars = 127;

/// One IPv4 address of this host with the name and description of its interface.
/// Texts longer than 127 characters are cut.
class NetworkInterfaceInfo {
 public:
  NetworkInterfaceInfo() = default;
  NetworkInterfaceInfo(const char* name, const char* description, uint32_t address, uint32_t netmask,
                       uint32_t broadcast);

  const String& Name() const { return name_; }
  const String& Description() const { return description_; }
  uint32_t Address() const { return address_; }
  uint32_t Netmask() const { return netmask_; }
  uint32_t BroadcastAddress() const { return broadcast_; }

 private:
  String name_;
  String description_;
  uint32_t address_ = 0;
  uint32_t netmask_ = 0;
  uint32_t broadcast_ = 0;
};

// Address text and look-up.
/// Writes "a.b.c.d" into `buffer` (at least 16 characters).
void FormatDottedIPAddress(uint32_t address, char* buffer);
String FormatIPAddressString(uint32_t address);
/// Each dotted number keeps its low 8 bits; missing numbers are 0 ("10.1" → 10.1.0.0).
uint32_t ParseDottedIPAddress(const char* text);
/// True for text of four dotted groups of at most three digits, each at most 255.
bool LooksLikeDottedIPAddress(const char* text);
void SetLocalhostAddressOverride(uint32_t address);
uint32_t LocalhostAddressOverride();
/// The n-th (from 0) address of this host other than 0 and 127.0.0.1; 0 when none. The
/// interface table is read again only after it changed (or, without a way to be told,
/// at most once per second); the first 64 addresses count.
uint32_t LocalIPAddressAt(uint32_t n);
/// How often the interface table has been read for `LocalIPAddressAt` (for tests).
uint64_t InterfaceTableReadCount();
/// A dotted address or a host name looked up; with `expandLocalhost`, 127.0.0.1 becomes
/// the override or this host's first address. 0 when it cannot be resolved.
uint32_t ResolveHostName(const char* name, bool expandLocalhost = false);
uint32_t PeerIPAddress(int32_t socket, bool expandLocalhost = false);
/// The peer's port of a connected IPv4 socket; 0 when it cannot be read.
uint16_t PeerPortNumber(int32_t socket);

/// A failed read or write that is only worth retrying later (EAGAIN, EWOULDBLOCK, EINTR).
[[nodiscard]] bool WouldBlockOrInterrupted(int err);

// Creating and connecting.
[[nodiscard]] int32_t OpenUDPSocket();
[[nodiscard]] int32_t BindDatagramSocket(int32_t socket, uint16_t port, uint16_t* outPort = nullptr,
                                         uint32_t localAddress = 0, bool allowShared = false);
/// Listen backlog of every listener of every daemon, so many clients connecting at once
/// wait in the queue instead of retrying their handshakes (the system caps it at somaxconn).
constexpr uint32_t kDefaultListenBacklog = 1024;
/// A listening TCP socket (address reuse on), or -1. `*outPort` gets the bound port (0 when
/// that query fails; the socket is still returned).
[[nodiscard]] int32_t CreateListeningSocket(uint16_t port, uint32_t backlog = kDefaultListenBacklog, uint16_t* outPort = nullptr,
                                            uint32_t localAddress = 0);
[[nodiscard]] int32_t AcceptConnection(int32_t listeningSocket);
/// Blocking connect (`NeverTime`) or a non-blocking one finished within `timeoutMicros`.
/// With a title, logs the progress ("Connecting to …", "Connected!", "Connection failed!").
/// The socket comes back blocking unless the non-blocking connect completed at once.
[[nodiscard]] int32_t ConnectToAddress(uint32_t address, uint16_t port, const char* hostNameForMessages = nullptr,
                                       const char* title = nullptr, bool errorsOnly = false,
                                       uint64_t timeoutMicros = ~uint64_t{0});
[[nodiscard]] int32_t ConnectToHost(const char* hostName, uint16_t port, const char* title = nullptr,
                                    bool errorsOnly = false, uint64_t timeoutMicros = ~uint64_t{0},
                                    bool expandLocalhost = false);
/// A non-blocking TCP socket whose connect has started; `*connectedNow` tells whether it
/// already completed. -1 (socket closed) on any other failure.
[[nodiscard]] int32_t StartAsyncConnect(uint32_t address, uint16_t port, bool* connectedNow);
/// 0 when the connect begun by `StartAsyncConnect` has succeeded; call once it is writable.
[[nodiscard]] int32_t FinishAsyncConnect(int32_t socket);
[[nodiscard]] int32_t ConnectUDPSocketTarget(int32_t socket, uint32_t address, uint16_t port);
[[nodiscard]] int32_t ConnectUDPSocketTargetByName(int32_t socket, const char* hostName, uint16_t port,
                                                   bool expandLocalhost = false);
/// Two connected stream sockets (a local socket pair); -1 with both outs -1 on failure.
/// The Nagle setting applies where the pair is TCP; a local pair has no Nagle delay.
[[nodiscard]] int32_t CreateConnectedSocketPair(int32_t* outSocket1, int32_t* outSocket2, bool blocking = false,
                                                bool nagleEnabled = false);

// Transfer.
[[nodiscard]] int32_t ReceiveSocketData(int32_t socket, uint8_t* buffer, uint32_t size, bool blocking);
[[nodiscard]] int32_t SendSocketData(int32_t socket, const uint8_t* buffer, uint32_t size, bool blocking);
/// SendSocketData of `count` buffers one after the other, in one call; their sizes sum
/// to at most INT32_MAX.
[[nodiscard]] int32_t SendSocketDataGathered(int32_t socket, const ::iovec* runs, uint32_t count, bool blocking);
[[nodiscard]] int32_t ReceiveUDPData(int32_t socket, uint8_t* buffer, uint32_t size, bool blocking,
                                     uint32_t* outAddress = nullptr, uint16_t* outPort = nullptr);
/// Address and port 0: to the connected target; one of them 0: that part of the connected
/// peer is kept.
[[nodiscard]] int32_t SendUDPData(int32_t socket, const uint8_t* buffer, uint32_t size, bool blocking,
                                  uint32_t address = 0, uint16_t port = 0);
/// Maps a system transfer result: ≤ 0 for a non-zero size is -1 (a receive of 0 means the
/// peer closed), except "would block"/"interrupted" on a non-blocking socket, which is 0.
[[nodiscard]] int32_t ConvertSocketResult(int32_t systemResult, uint32_t requestedSize, bool blocking);

/// Reads the datagrams waiting on the non-blocking `socket` into `buffer` (size bytes)
/// until none is left or `maxBytes` were taken, handing each to take(bytes, length,
/// address, port); the bytes taken, at most INT32_MAX. An error the socket reports once (a
/// refused send) ends the pass, not the service.
template <typename Take>
int32_t DrainUDPData(int32_t socket, uint8_t* buffer, uint32_t size, uint32_t maxBytes, Take&& take) {
  uint64_t taken = 0;
  while (taken < maxBytes) {
    uint32_t address = 0;
    uint16_t port = 0;
    const int32_t got = ReceiveUDPData(socket, buffer, size, false, &address, &port);
    if (got <= 0) break;
    taken += static_cast<uint32_t>(got);
    take(static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(got), address, port);
  }
  return static_cast<int32_t>(taken > INT32_MAX ? INT32_MAX : taken);
}

// Options.
[[nodiscard]] int32_t SetSocketBlocking(int32_t socket, bool blocking);
[[nodiscard]] int32_t SetSocketNagleEnabled(int32_t socket, bool enabled);
[[nodiscard]] int32_t SetUDPBroadcastEnabled(int32_t socket, bool enabled);
[[nodiscard]] int32_t ChangeSocketSendBufferSize(int32_t socket, uint32_t bytes);
[[nodiscard]] int32_t ChangeSocketReceiveBufferSize(int32_t socket, uint32_t bytes);
/// Reading alone shuts down receiving, reading and writing both, writing alone sending;
/// neither does nothing (0).
[[nodiscard]] int32_t ShutDownSocketDirections(int32_t socket, bool reading, bool writing);
void CloseSocketDescriptor(int32_t socket);

/// Appends one entry per IPv4 address of this host; -1 when the table cannot be read or
/// an entry cannot be appended. Addresses without an interface name get "unnamed-<i>".
[[nodiscard]] int32_t ListNetworkInterfaces(Queue<NetworkInterfaceInfo>& outInterfaces);

}  // namespace msgkit
