// LinkDriver.cpp — the simulator's one TCP link (client of the hub, or a listener) and the socket routines under it.
#include "zeb9/subsys/LinkDriver.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace msgkit::engine {

namespace {

constexpr uint64_t kConnectTimeoutMicros = 5'000'000;
constexpr uint32_t kLoopbackAddress = 0x7F000001;

bool WaitFor(int32_t s, int16_t events, int32_t millis) {
  if (s < 0) return false;
  pollfd entry{s, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, millis);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (entry.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

void CloseSocket(int32_t* s) {
  if (*s >= 0) close(*s);
  *s = -1;
}

void SetNoDelay(int32_t s, bool on) {
  const int value = on ? 1 : 0;
  (void)setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));  // best effort: only latency suffers
}

void FormatAddress(const sockaddr_in& address, char* out) {
  const uint32_t ip = ntohl(address.sin_addr.s_addr);
  snprintf(out, 32, "%d.%d.%d.%d:%u", int(ip >> 24), int((ip >> 16) & 0xFF), int((ip >> 8) & 0xFF), int(ip & 0xFF),
           unsigned(ntohs(address.sin_port)));
}

int32_t CopyHostName(const char* host, LinkDriverParameters* parameters) {
  snprintf(parameters->host, sizeof(parameters->host), "%s", host != nullptr ? host : "");
  return 0;
}

}  // namespace

LinkDriver::LinkDriver(void* owner, const LinkDriverParameters& parameters) : owner_(owner), parameters_(parameters) {}

LinkDriver::~LinkDriver() {
  CloseSocket(&dataSocket_);
  CloseSocket(&listeningSocket_);
}

void LinkDriver::AdoptDataSocket(int32_t fd) {
  CloseSocket(&dataSocket_);
  dataSocket_ = fd;
}

void LinkDriver::CloseDataSocket() {
  // The bound driver shares its listening socket as data socket: closing one closes both.
  if (dataSocket_ == listeningSocket_) listeningSocket_ = -1;
  CloseSocket(&dataSocket_);
  outputPending_ = false;
}

void LinkDriver::AcceptPending() {
  if (dataSocket_ >= 0 || listeningSocket_ < 0 || !EmulatorSocketReadable(listeningSocket_, 0)) return;
  dataSocket_ = EmulatorSocketAccept(listeningSocket_);
}

bool LinkDriver::Connected() {
  AcceptPending();
  return dataSocket_ >= 0;
}

bool LinkDriver::WaitReadable(int32_t millis) {
  AcceptPending();
  return EmulatorSocketReadable(dataSocket_, millis);
}

bool LinkDriver::WaitWritable(int32_t millis) {
  AcceptPending();
  return EmulatorSocketWritable(dataSocket_, millis);
}

int32_t LinkDriver::Receive(uint8_t* buffer, uint32_t size, int32_t millis) {
  if (!WaitReadable(millis)) return 0;
  const int32_t got = EmulatorSocketReceive(dataSocket_, buffer, size);
  if (got <= 0) {
    CloseDataSocket();
    return got < 0 ? got : -1;
  }
  return got;
}

int32_t LinkDriver::ReceiveNow(uint8_t* buffer, uint32_t size) {
  AcceptPending();
  if (dataSocket_ < 0) return -1;
  for (;;) {
    const ssize_t got = recv(dataSocket_, buffer, size, MSG_DONTWAIT);
    if (got > 0) return int32_t(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    CloseDataSocket();
    return -1;
  }
}

int32_t LinkDriver::Send(const uint8_t* data, uint32_t length, int32_t millis) {
  // A negative time-out waits as long as the stall limit allows, never for ever.
  if (!WaitWritable(millis < 0 ? kLinkStallLimitMillis : millis)) {
    if (millis < 0 && dataSocket_ >= 0) {
      WriteLogLine(kLogError, "zarudoduvo: link took nothing for %d ms, closing it\n", kLinkStallLimitMillis);
      CloseDataSocket();
      return -1;
    }
    return 0;
  }
  const int32_t sent = EmulatorSocketSendAll(dataSocket_, data, length);
  if (sent > 0 || length == 0) {
    outputPending_ = outputPending_ || sent > 0;
    return sent;
  }
  CloseDataSocket();
  return -1;
}

void LinkDriver::Flush() {
  if (!outputPending_ || dataSocket_ < 0) return;
  EmulatorSocketFlush(dataSocket_);
  ++flushCount_;
  outputPending_ = false;
}

int32_t LinkDriver::SendDatagram(uint32_t address, uint16_t port, const uint8_t* data, uint32_t length) {
  return EmulatorSocketSendTo(dataSocket_, address, port, data, length);
}

int32_t LinkDriver::ReadLine(char* buffer, uint32_t size) {
  if (size == 0) return 0;
  uint32_t used = 0;
  while (used + 1 < size) {
    uint8_t c = 0;
    if (Receive(&c, 1, kLinkStallLimitMillis) <= 0) {
      buffer[used] = '\0';
      return -1;
    }
    if (c == '\r') break;
    if (c == '\n') continue;
    buffer[used++] = char(c);
  }
  buffer[used] = '\0';
  return int32_t(used);
}

int32_t LinkDriver::Print(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const uint32_t n = length < 0 ? 0 : uint32_t(length) < sizeof(text) ? uint32_t(length) : uint32_t(sizeof(text) - 1);
  for (uint32_t i = 0; i < n; ++i) {
    if (text[i] == '\n') {
      const uint8_t cr = '\r';
      if (Send(&cr, 1, 10000) <= 0) return -1;
    }
    if (Send(reinterpret_cast<const uint8_t*>(text + i), 1, 10000) <= 0) return -1;
  }
  return int32_t(n);
}

std::unique_ptr<LinkDriver> OpenClientLinkDriver(void* owner, const LinkDriverParameters& parameters) {
  std::unique_ptr<LinkDriver> driver(new (std::nothrow) LinkDriver(owner, parameters));
  if (!driver) return driver;
  driver->AdoptDataSocket(EmulatorSocketConnect(parameters.host, uint16_t(parameters.port)));
  return driver;
}

std::unique_ptr<LinkDriver> OpenServerLinkDriver(void* owner, const LinkDriverParameters& parameters,
                                                 bool allInterfaces) {
  const int32_t listening = EmulatorSocketListen(uint16_t(parameters.port), int32_t(kDefaultListenBacklog), allInterfaces);
  if (listening < 0) return nullptr;
  std::unique_ptr<LinkDriver> driver(new (std::nothrow) LinkDriver(owner, parameters));
  if (!driver) {
    close(listening);
    return driver;
  }
  driver->AdoptListeningSocket(listening);
  return driver;
}

std::unique_ptr<LinkDriver> OpenBoundLinkDriver(void* owner, const LinkDriverParameters& parameters,
                                                bool allInterfaces) {
  std::unique_ptr<LinkDriver> driver = OpenServerLinkDriver(owner, parameters, allInterfaces);
  if (driver) driver->AdoptDataSocket(driver->ListeningSocket());
  return driver;
}

bool LinkDriverReconnect(LinkDriver* driver) {
  driver->CloseDataSocket();
  driver->AdoptDataSocket(EmulatorSocketConnect(driver->Parameters().host, uint16_t(driver->Parameters().port)));
  return driver->DataSocket() >= 0;
}

const LinkDriverFactoryTable* LinkDriverTable() {
  static const LinkDriverFactoryTable table{&CopyHostName, &OpenClientLinkDriver, &OpenServerLinkDriver,
                                            &OpenBoundLinkDriver};
  return &table;
}

int32_t EmulatorSocketConnect(const char* host, uint16_t port) {
  uint32_t address = 0;
  in_addr parsed{};
  if (inet_pton(AF_INET, host, &parsed) == 1) {
    address = ntohl(parsed.s_addr);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) return -1;
    address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
  }
  // A bounded connect: an unreachable hub must not hold the tick for the system's default minutes.
  const int32_t s = ConnectToAddress(address, port, nullptr, nullptr, true, kConnectTimeoutMicros);
  if (s < 0) return -1;
  const int flags = fcntl(s, F_GETFL, 0);
  if (flags >= 0) (void)fcntl(s, F_SETFL, flags & ~O_NONBLOCK);
  return s;
}

int32_t EmulatorSocketListen(uint16_t port, int32_t backlog, bool allInterfaces) {
  const int32_t s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int on = 1;
  (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(allInterfaces ? INADDR_ANY : kLoopbackAddress);
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(s, backlog) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int32_t EmulatorSocketAccept(int32_t listening) {
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  int32_t s = -1;
  do {
    s = accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) return -1;
  const uint32_t ip = peer.sin_family == AF_INET ? ntohl(peer.sin_addr.s_addr) : 0;
  if (!IsClientAdmitted(ip)) {
    char name[32] = {};
    FormatAddress(peer, name);
    WriteLogLine(kLogWarning, "zarudoduvo: connection from %s refused (not an admitted client)\n", name);
    close(s);
    return -1;
  }
  return s;
}

bool EmulatorSocketReadable(int32_t s, int32_t millis) { return WaitFor(s, POLLIN, millis); }

bool EmulatorSocketWritable(int32_t s, int32_t millis) { return WaitFor(s, POLLOUT, millis); }

int32_t EmulatorSocketSendTo(int32_t s, uint32_t address, uint16_t port, const uint8_t* data, uint32_t length) {
  sockaddr_in to;
  memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);
  to.sin_port = htons(port);
  return int32_t(sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
}

int32_t EmulatorSocketReceiveFrom(int32_t s, uint32_t* address, uint16_t* port, uint8_t* buffer, uint32_t size) {
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const ssize_t got = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
  *address = ntohl(from.sin_addr.s_addr);
  *port = ntohs(from.sin_port);
  return int32_t(got);
}

void EmulatorSocketFlush(int32_t s) {
  SetNoDelay(s, true);
  (void)send(s, "", 0, MSG_NOSIGNAL);
  SetNoDelay(s, false);
}

int32_t EmulatorSocketSendAll(int32_t s, const uint8_t* data, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    const ssize_t sent = send(s, data + done, length - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += uint32_t(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && EmulatorSocketWritable(s, kLinkStallLimitMillis)) {
      continue;
    }
    return sent < 0 ? -1 : 0;
  }
  return int32_t(length);
}

int32_t EmulatorSocketReceive(int32_t s, uint8_t* buffer, uint32_t size) {
  for (;;) {
    const ssize_t got = recv(s, buffer, size, 0);
    if (got < 0 && errno == EINTR) continue;
    return int32_t(got);
  }
}

int32_t EmulatorSocketSendString(int32_t s, const char* text) {
  return EmulatorSocketSendAll(s, reinterpret_cast<const uint8_t*>(text), uint32_t(strlen(text)));
}

int32_t EmulatorSocketReadLine(int32_t s, char* buffer, uint32_t size, const char* stopSet, const char* skipSet) {
  if (size <= 1) {
    if (size == 1) buffer[0] = '\0';
    return 0;
  }
  uint32_t used = 0;
  while (used + 1 < size) {
    uint8_t c = 0;
    if (EmulatorSocketReceive(s, &c, 1) <= 0) {
      buffer[used] = '\0';
      return -1;
    }
    if (c != 0 && skipSet != nullptr && strchr(skipSet, c) != nullptr) continue;
    if (c != 0 && stopSet != nullptr && strchr(stopSet, c) != nullptr) break;
    buffer[used++] = char(c);
  }
  buffer[used] = '\0';
  return int32_t(used);
}

void EmulatorSocketPeerName(int32_t s, char* out) {
  out[0] = '\0';
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getpeername(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) FormatAddress(address, out);
}

void EmulatorSocketLocalName(int32_t s, char* out) {
  out[0] = '\0';
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) FormatAddress(address, out);
}

bool ProbeLocalPort(uint16_t port) {
  const int32_t s = ConnectToAddress(kLoopbackAddress, port, nullptr, nullptr, true, kConnectTimeoutMicros);
  if (s < 0) return false;
  close(s);
  return true;
}

}  // namespace msgkit::engine
