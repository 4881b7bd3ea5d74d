// LinkDriver.h — the simulator's one TCP link (client of the hub, or a listener) and the socket routines under it.
#pragma once

#include <cstdint>
#include <memory>

namespace msgkit::engine {

constexpr uint32_t kMaxLinkHostBytes = 64;
/// A send that the peer does not take for this long closes the link.
constexpr int32_t kLinkStallLimitMillis = 180'000;

/// The caller's parameters of a driver: port and host name.
struct LinkDriverParameters {
  int32_t port = 0;
  char host[kMaxLinkHostBytes + 1] = {};
};

/// One TCP link: a data socket, and for a server driver a listening socket that
/// accepts the next admitted peer by itself whenever no connection is open. Owned by
/// whoever opened it; one thread. A failed send or receive closes the data socket,
/// which then reads as not connected. Descriptors close with the driver.
class LinkDriver {
 public:
  LinkDriver(void* owner, const LinkDriverParameters& parameters);
  ~LinkDriver();
  LinkDriver(const LinkDriver&) = delete;
  LinkDriver& operator=(const LinkDriver&) = delete;

  [[nodiscard]] bool Connected();
  [[nodiscard]] bool ReadableNow() { return WaitReadable(0); }
  [[nodiscard]] bool WritableNow() { return WaitWritable(0); }
  [[nodiscard]] bool WaitReadable(int32_t millis);
  [[nodiscard]] bool WaitWritable(int32_t millis);
  /// One receive after waiting up to `millis`: the byte count, 0 when nothing came in
  /// time, or a negative result (the data socket is then closed; -1 for a closed peer).
  int32_t Receive(uint8_t* buffer, uint32_t size, int32_t millis);
  /// One receive without waiting: the byte count, 0 when nothing is there, or a negative
  /// result (the data socket is then closed; -1 for a closed peer).
  int32_t ReceiveNow(uint8_t* buffer, uint32_t size);
  /// Sends all bytes, waiting up to `millis` to start (-1: up to the stall limit); the
  /// length, 0 when the link never became writable, -1 (link closed) on failure.
  int32_t Send(const uint8_t* data, uint32_t length, int32_t millis);
  /// Pushes pending output past Nagle's delay; nothing when no send happened since the last flush.
  void Flush();
  /// One UDP datagram from the data socket to an IPv4 address and port (host order).
  int32_t SendDatagram(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length);
  /// Reads a line up to CR (LF skipped), at most size - 1 bytes, NUL-terminated; -1 on a failed receive.
  int32_t ReadLine(char* buffer, uint32_t size);
  /// Sends formatted text, each LF preceded by CR; -1 when a send fails.
  int32_t Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  [[nodiscard]] const LinkDriverParameters& Parameters() const { return parameters_; }
  [[nodiscard]] void* Owner() const { return owner_; }
  [[nodiscard]] int32_t DataSocket() const { return dataSocket_; }
  [[nodiscard]] int32_t ListeningSocket() const { return listeningSocket_; }
  [[nodiscard]] bool OutputPending() const { return outputPending_; }
  /// Flushes that found output pending (each switches Nagle's delay off and on once).
  [[nodiscard]] uint32_t FlushCount() const { return flushCount_; }

  void AdoptDataSocket(int32_t fd);
  void AdoptListeningSocket(int32_t fd) { listeningSocket_ = fd; }
  void CloseDataSocket();

 private:
  void AcceptPending();

  void* owner_;
  LinkDriverParameters parameters_;
  int32_t dataSocket_ = -1;
  int32_t listeningSocket_ = -1;
  bool outputPending_ = false;
  uint32_t flushCount_ = 0;
};

/// The factories hand the driver to the caller, whose release closes both sockets.
/// Opens a client driver connected to the host and port of `parameters`; the driver
/// comes back even when the connection failed (not connected then).
[[nodiscard]] std::unique_ptr<LinkDriver> OpenClientLinkDriver(void* owner, const LinkDriverParameters& parameters);
/// Opens a server driver listening on the port (127.0.0.1 unless `allInterfaces`);
/// null when listening fails.
[[nodiscard]] std::unique_ptr<LinkDriver> OpenServerLinkDriver(void* owner, const LinkDriverParameters& parameters,
                                               bool allInterfaces);
/// As the server, with the listening socket also used as the data socket.
[[nodiscard]] std::unique_ptr<LinkDriver> OpenBoundLinkDriver(void* owner, const LinkDriverParameters& parameters,
                                              bool allInterfaces);
/// Closes the data socket and connects again to the driver's host and port.
[[nodiscard]] bool LinkDriverReconnect(LinkDriver* driver);

/// The driver factories, in table order.
struct LinkDriverFactoryTable {
  int32_t (*copyHost)(const char* host, LinkDriverParameters* parameters);
  std::unique_ptr<LinkDriver> (*openClient)(void* owner, const LinkDriverParameters& parameters);
  std::unique_ptr<LinkDriver> (*openServer)(void* owner, const LinkDriverParameters& parameters, bool allInterfaces);
  std::unique_ptr<LinkDriver> (*openBound)(void* owner, const LinkDriverParameters& parameters, bool allInterfaces);
};
[[nodiscard]] const LinkDriverFactoryTable* LinkDriverTable();

// Socket routines (IPv4, TCP unless named otherwise).
/// Connects to a dotted address or a name (looked up); -1 when that fails.
[[nodiscard]] int32_t EmulatorSocketConnect(const char* host, uint16_t port);
/// Listens with address reuse on 127.0.0.1 or every interface; -1 when bind or listen fails.
[[nodiscard]] int32_t EmulatorSocketListen(uint16_t port, int32_t backlog, bool allInterfaces);
/// One pending connection, or -1. Peers the instance does not admit are closed at once.
[[nodiscard]] int32_t EmulatorSocketAccept(int32_t listening);
[[nodiscard]] bool EmulatorSocketReadable(int32_t s, int32_t millis);
[[nodiscard]] bool EmulatorSocketWritable(int32_t s, int32_t millis);
int32_t EmulatorSocketSendTo(int32_t s, uint32_t address, uint16_t port, const uint8_t* data, uint32_t length);
int32_t EmulatorSocketReceiveFrom(int32_t s, uint32_t* address, uint16_t* port, uint8_t* buffer, uint32_t size);
void EmulatorSocketFlush(int32_t s);
/// Sends every byte, waiting for room up to the stall limit; the length, or the failing result.
int32_t EmulatorSocketSendAll(int32_t s, const uint8_t* data, uint32_t length);
int32_t EmulatorSocketReceive(int32_t s, uint8_t* buffer, uint32_t size);
int32_t EmulatorSocketSendString(int32_t s, const char* text);
/// Reads single bytes: skip-set bytes are dropped, a stop-set byte ends the line; -1 on a failed or empty read.
int32_t EmulatorSocketReadLine(int32_t s, char* buffer, uint32_t size, const char* stopSet, const char* skipSet);
/// "a.b.c.d:port" of the peer or the local end; empty when the query fails (`out` holds 32 bytes).
void EmulatorSocketPeerName(int32_t s, char* out);
void EmulatorSocketLocalName(int32_t s, char* out);

/// True when a TCP connection to 127.0.0.1 at `port` opens within 5 seconds.
[[nodiscard]] bool ProbeLocalPort(uint16_t port);

}  // namespace msgkit::engine
