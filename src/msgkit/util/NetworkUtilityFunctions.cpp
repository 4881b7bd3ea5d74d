// NetworkUtilityFunctions.cpp — thin uniform layer over IPv4 sockets, addresses and interfaces.
#include "msgkit/util/NetworkUtilityFunctions.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <pthread.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

std::atomic<uint32_t> localhostOverride{0};

sockaddr_in MakeSocketAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

int32_t OpenTCPSocket() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// Local socket pairs (the wake channels) refuse TCP options; they never delay data anyway.
bool IsTCPSocket(int32_t socket) {
  sockaddr_storage sa;
  socklen_t len = sizeof(sa);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  return sa.ss_family == AF_INET || sa.ss_family == AF_INET6;
}

// Milliseconds for poll(), rounded up so a wait never ends before its deadline.
int PollTimeoutMillis(uint64_t waitMicros) {
  const uint64_t millis = (waitMicros + 999) / 1000;
  return millis > INT_MAX ? INT_MAX : static_cast<int>(millis);
}

void CopyCutText(String& target, const char* text) {
  target = String(text != nullptr ? text : "", kMaxInterfaceTextChars);
}

}  // namespace

bool WouldBlockOrInterrupted(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

NetworkInterfaceInfo::NetworkInterfaceInfo(const char* name, const char* description, uint32_t address,
                                           uint32_t netmask, uint32_t broadcast)
    : address_(address), netmask_(netmask), broadcast_(broadcast) {
  CopyCutText(name_, name);
  CopyCutText(description_, description);
}

void FormatDottedIPAddress(uint32_t address, char* buffer) {
  snprintf(buffer, 16, "%li.%li.%li.%li", static_cast<long>((address >> 24) & 0xFF),
           static_cast<long>((address >> 16) & 0xFF), static_cast<long>((address >> 8) & 0xFF),
           static_cast<long>(address & 0xFF));
}

String FormatIPAddressString(uint32_t address) {
  char buffer[16];
  FormatDottedIPAddress(address, buffer);
  return String(buffer);
}

uint32_t ParseDottedIPAddress(const char* text) {
  if (text == nullptr) return 0;
  uint32_t result = 0;
  const char* p = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // atoi's rules without its overflow: strtol saturates, and only the low byte counts.
    const long value = strtol(p, nullptr, 10);
    result |= (static_cast<uint32_t>(value) & 0xFF) << shift;
    const char* dot = strchr(p, '.');
    if (dot == nullptr) break;
    p = dot + 1;
  }
  return result;
}

bool LooksLikeDottedIPAddress(const char* text) {
  if (text == nullptr) return false;
  uint32_t dots = 0;
  uint32_t digitsInGroup = 0;
  char previous = '\0';
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (c == '.') {
      if (p == text || previous == '.' || dots == 3) return false;
      ++dots;
      digitsInGroup = 0;
    } else if (c >= '0' && c <= '9') {
      if (digitsInGroup == 0) {
        // Compare the whole group: "1234" must fail here, not wrap.
        uint32_t value = 0;
        for (const char* q = p; *q >= '0' && *q <= '9' && value <= 255; ++q) value = value * 10 + (*q - '0');
        if (value > 255) return false;
      }
      if (++digitsInGroup > 3) return false;
    } else {
      return false;
    }
    previous = c;
  }
  return dots == 3;
}

void SetLocalhostAddressOverride(uint32_t address) { localhostOverride.store(address); }

uint32_t LocalhostAddressOverride() { return localhostOverride.load(); }

namespace {

/// The host's own addresses (other than 0 and 127.0.0.1), read from the interface table at
/// most once per change: a route netlink socket subscribed to address changes becomes
/// readable when the table changed. Where no such socket can be had, the table is read
/// again at most once per second. Any thread; guarded by its own lock.
class LocalAddressCache {
 public:
  uint32_t At(uint32_t n) {
    pthread_mutex_lock(&mutex_);
    if (!valid_ || HasChanged()) Read();
    const uint32_t result = n < count_ ? addresses_[n] : 0;
    pthread_mutex_unlock(&mutex_);
    return result;
  }
  uint64_t Reads() {
    pthread_mutex_lock(&mutex_);
    const uint64_t reads = reads_;
    pthread_mutex_unlock(&mutex_);
    return reads;
  }

 private:
  static constexpr uint32_t kMaxAddresses = 64;
  static constexpr uint64_t kFallbackMicros = 1'000'000;

  bool HasChanged() {
    if (watch_ < 0) return CurrentRunTimeMicros() - readMicros_ >= kFallbackMicros;
    bool changed = false;
    char drain[4096];
    while (true) {
      const ssize_t got = recv(watch_, drain, sizeof(drain), MSG_DONTWAIT);
      if (got > 0) {
        changed = true;
        continue;
      }
      // An overflowed socket lost notices: the table did change.
      if (got < 0 && errno == ENOBUFS) {
        changed = true;
        continue;
      }
      break;
    }
    return changed;
  }

  void Read() {
    if (watch_ == kNotOpened) OpenWatch();  // before reading, so no change slips between
    ++reads_;
    readMicros_ = CurrentRunTimeMicros();
    valid_ = true;
    count_ = 0;
    // The interface table, not a look-up of the host's own name: in containers and on
    // Debian that name often resolves to 127.0.1.1 only.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (ifaddrs* entry = list; entry != nullptr && count_ < kMaxAddresses; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
      if (address == 0 || address == kLoopbackIPAddress) continue;
      addresses_[count_++] = address;
    }
    freeifaddrs(list);
  }

  void OpenWatch() {
    watch_ = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (watch_ < 0) return;
    sockaddr_nl local;
    memset(&local, 0, sizeof(local));
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR | RTMGRP_LINK;
    if (bind(watch_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
      (void)close(watch_);
      watch_ = -1;
    }
  }

  static constexpr int kNotOpened = -2;
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  int watch_ = kNotOpened;  // -1: no netlink socket to be had
  bool valid_ = false;
  uint32_t addresses_[kMaxAddresses] = {};
  uint32_t count_ = 0;
  uint64_t reads_ = 0;
  uint64_t readMicros_ = 0;
};

LocalAddressCache& LocalAddresses() {
  static LocalAddressCache cache;  // lives to the end of the process; its socket with it
  return cache;
}

}  // namespace

uint32_t LocalIPAddressAt(uint32_t n) { return LocalAddresses().At(n); }

uint64_t InterfaceTableReadCount() { return LocalAddresses().Reads(); }

uint32_t ResolveHostName(const char* name, bool expandLocalhost) {
  if (name == nullptr) return 0;
  uint32_t result = 0;
  in_addr parsed;
  if (inet_aton(name, &parsed) != 0 && parsed.s_addr != INADDR_NONE && parsed.s_addr != 0) {
    result = ntohl(parsed.s_addr);
  } else {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    result = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
  }
  if (expandLocalhost && result == kLoopbackIPAddress) {
    const uint32_t override = LocalhostAddressOverride();
    if (override != 0) return override;
    const uint32_t first = LocalIPAddressAt(0);
    if (first != 0) return first;
  }
  return result;
}

uint32_t PeerIPAddress(int32_t socket, bool expandLocalhost) {
  if (socket < 0) return 0;
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return 0;
  const uint32_t address = ntohl(sa.sin_addr.s_addr);
  if (expandLocalhost && address == kLoopbackIPAddress) {
    const uint32_t override = LocalhostAddressOverride();
    if (override != 0) return override;
    const uint32_t first = LocalIPAddressAt(0);
    if (first != 0) return first;
  }
  return address;
}

uint16_t PeerPortNumber(int32_t socket) {
  if (socket < 0) return 0;
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return 0;
  return ntohs(sa.sin_port);
}

int32_t OpenUDPSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int32_t BindDatagramSocket(int32_t socket, uint16_t port, uint16_t* outPort, uint32_t localAddress,
                           bool allowShared) {
  if (socket < 0) return -1;
  if (allowShared) {
    const int on = 1;
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) return -1;
  }
  const sockaddr_in sa = MakeSocketAddress(localAddress, port);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) return -1;
  if (outPort != nullptr) {
    sockaddr_in bound;
    socklen_t len = sizeof(bound);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &len) != 0) return -1;
    *outPort = ntohs(bound.sin_port);
  }
  return 0;
}

int32_t CreateListeningSocket(uint16_t port, uint32_t backlog, uint16_t* outPort, uint32_t localAddress) {
  const int32_t s = OpenTCPSocket();
  if (s < 0) return -1;
  // A restarted daemon must be able to listen again while old connections sit in TIME_WAIT.
  const int on = 1;
  (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));  // bind still decides
  const sockaddr_in sa = MakeSocketAddress(localAddress, port);
  const int backlogArg = backlog > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(backlog);
  if (bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 || listen(s, backlogArg) != 0) {
    CloseSocketDescriptor(s);
    return -1;
  }
  if (outPort != nullptr) {
    sockaddr_in bound;
    socklen_t len = sizeof(bound);
    *outPort = (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len) == 0) ? ntohs(bound.sin_port) : 0;
  }
  return s;
}

int32_t AcceptConnection(int32_t listeningSocket) {
  if (listeningSocket < 0) return -1;
  return accept4(listeningSocket, nullptr, nullptr, SOCK_CLOEXEC);
}

int32_t ConnectToAddress(uint32_t address, uint16_t port, const char* hostNameForMessages, const char* title,
                         bool errorsOnly, uint64_t timeoutMicros) {
  char dotted[16];
  const char* name = hostNameForMessages;
  if (name == nullptr) {
    FormatDottedIPAddress(address, dotted);
    name = dotted;
  }
  const bool logProgress = (title != nullptr && !errorsOnly);
  if (logProgress) {
    (void)WriteLogLine(kLogInfo, "%s: Connecting to [%s:%u]: ", title, name, static_cast<unsigned>(port));
    (void)FlushLogSinks();  // show the unfinished line while the connect waits
  }

  int32_t s = -1;
  bool connected = false;
  if (timeoutMicros == NeverTime) {
    s = OpenTCPSocket();
    if (s >= 0) {
      const sockaddr_in sa = MakeSocketAddress(address, port);
      int rc;
      do {
        rc = connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
      } while (rc != 0 && errno == EINTR);
      connected = (rc == 0);
    }
  } else {
    bool connectedNow = false;
    s = StartAsyncConnect(address, port, &connectedNow);
    if (s >= 0 && connectedNow) {
      connected = true;
    } else if (s >= 0) {
      const uint64_t deadlineMicros = CurrentRunTimeMicros() + timeoutMicros;
      uint64_t nowMicros = CurrentRunTimeMicros();
      while (nowMicros < deadlineMicros) {
        pollfd pfd = {s, POLLOUT, 0};
        const int rc = poll(&pfd, 1, PollTimeoutMillis(deadlineMicros - nowMicros));
        if (rc < 0 && errno != EINTR) break;
        if (rc > 0) {
          // A refused connect reports POLLERR/POLLHUP along with POLLOUT.
          if ((pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
          if ((pfd.revents & POLLOUT) != 0) {
            connected = (FinishAsyncConnect(s) == 0 && SetSocketBlocking(s, true) == 0);
            break;
          }
        }
        nowMicros = CurrentRunTimeMicros();
      }
    }
  }

  if (s < 0) {
    if (title != nullptr) {
      if (!errorsOnly) {
        (void)WriteLogText(kLogInfo, "socket() failed!\n");
      } else {
        (void)WriteLogLine(kLogInfo, "%s: socket() failed!\n", title);
      }
    }
    return -1;
  }
  if (!connected) {
    if (title != nullptr) {
      if (!errorsOnly) {
        (void)WriteLogText(kLogInfo, "Connection failed!\n");
      } else {
        (void)WriteLogLine(kLogInfo, "%s: connect() to [%s:%u] failed!\n", title, name, static_cast<unsigned>(port));
      }
    }
    CloseSocketDescriptor(s);
    return -1;
  }
  if (logProgress) (void)WriteLogText(kLogInfo, "Connected!\n");
  return s;
}

int32_t ConnectToHost(const char* hostName, uint16_t port, const char* title, bool errorsOnly, uint64_t timeoutMicros,
                      bool expandLocalhost) {
  const uint32_t address = ResolveHostName(hostName, expandLocalhost);
  if (address == 0) {
    if (title != nullptr) {
      (void)WriteLogLine(kLogInfo, "%s: hostname lookup for [%s] failed!\n", title, hostName ? hostName : "");
    }
    return -1;
  }
  return ConnectToAddress(address, port, hostName, title, errorsOnly, timeoutMicros);
}

int32_t StartAsyncConnect(uint32_t address, uint16_t port, bool* connectedNow) {
  const int32_t s = OpenTCPSocket();
  if (s < 0) return -1;
  if (SetSocketBlocking(s, false) != 0) {
    CloseSocketDescriptor(s);
    return -1;
  }
  const sockaddr_in sa = MakeSocketAddress(address, port);
  if (connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0) {
    *connectedNow = true;
    return s;
  }
  // Linux reports a connect under way as EINPROGRESS (EINTR: it goes on in the background).
  if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EINTR) {
    *connectedNow = false;
    return s;
  }
  CloseSocketDescriptor(s);
  return -1;
}

int32_t FinishAsyncConnect(int32_t socket) {
  if (socket < 0) return -1;
  // The pending error tells a refused connect; the peer name tells one still under way.
  int err = 0;
  socklen_t len = sizeof(err);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
  sockaddr_storage peer;
  socklen_t peerLen = sizeof(peer);
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return -1;
  return 0;
}

int32_t ConnectUDPSocketTarget(int32_t socket, uint32_t address, uint16_t port) {
  if (socket < 0) return -1;
  const sockaddr_in sa = MakeSocketAddress(address, port);
  return connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0 ? 0 : -1;
}

int32_t ConnectUDPSocketTargetByName(int32_t socket, const char* hostName, uint16_t port, bool expandLocalhost) {
  if (socket < 0) return -1;
  const uint32_t address = ResolveHostName(hostName, expandLocalhost);
  if (address == 0) return -1;
  return ConnectUDPSocketTarget(socket, address, port);
}

int32_t CreateConnectedSocketPair(int32_t* outSocket1, int32_t* outSocket2, bool blocking, bool nagleEnabled) {
  *outSocket1 = -1;
  *outSocket2 = -1;
  // A local socket pair needs no listening port that another process could race for,
  // and poll() waits on it together with network sockets.
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  for (int fd : fds) {
    if (SetSocketBlocking(fd, blocking) != 0 || (IsTCPSocket(fd) && SetSocketNagleEnabled(fd, nagleEnabled) != 0)) {
      CloseSocketDescriptor(fds[0]);
      CloseSocketDescriptor(fds[1]);
      return -1;
    }
  }
  *outSocket1 = fds[0];
  *outSocket2 = fds[1];
  return 0;
}

int32_t ConvertSocketResult(int32_t systemResult, uint32_t requestedSize, bool blocking) {
  if (systemResult < 0 && !blocking && WouldBlockOrInterrupted(errno)) return 0;
  if (systemResult <= 0 && requestedSize > 0) return -1;
  return systemResult;
}

int32_t ReceiveSocketData(int32_t socket, uint8_t* buffer, uint32_t size, bool blocking) {
  if (socket < 0) return -1;
  const size_t n = size > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : size;
  return ConvertSocketResult(static_cast<int32_t>(recv(socket, buffer, n, 0)), size, blocking);
}

int32_t SendSocketData(int32_t socket, const uint8_t* buffer, uint32_t size, bool blocking) {
  if (socket < 0) return -1;
  const size_t n = size > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : size;
  return ConvertSocketResult(static_cast<int32_t>(send(socket, buffer, n, MSG_NOSIGNAL)), size, blocking);
}

int32_t SendSocketDataGathered(int32_t socket, const ::iovec* runs, uint32_t count, bool blocking) {
  if (socket < 0) return -1;
  uint64_t size = 0;
  for (uint32_t i = 0; i < count; ++i) size += runs[i].iov_len;
  if (size > INT32_MAX) return -1;
  msghdr header;
  memset(&header, 0, sizeof(header));
  header.msg_iov = const_cast<::iovec*>(runs);
  header.msg_iovlen = count;
  return ConvertSocketResult(static_cast<int32_t>(sendmsg(socket, &header, MSG_NOSIGNAL)), static_cast<uint32_t>(size),
                             blocking);
}

int32_t ReceiveUDPData(int32_t socket, uint8_t* buffer, uint32_t size, bool blocking, uint32_t* outAddress,
                       uint16_t* outPort) {
  if (socket < 0) return -1;
  const size_t n = size > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : size;
  sockaddr_in from;
  memset(&from, 0, sizeof(from));
  socklen_t fromLen = sizeof(from);
  const ssize_t rc = recvfrom(socket, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (rc == 0) return 0;  // an empty datagram is not a closed connection
  const int32_t result = ConvertSocketResult(static_cast<int32_t>(rc), size, blocking);
  if (result > 0) {
    if (outAddress != nullptr) *outAddress = ntohl(from.sin_addr.s_addr);
    if (outPort != nullptr) *outPort = ntohs(from.sin_port);
  }
  return result;
}

int32_t SendUDPData(int32_t socket, const uint8_t* buffer, uint32_t size, bool blocking, uint32_t address,
                    uint16_t port) {
  if (socket < 0) return -1;
  const size_t n = size > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : size;
  ssize_t rc;
  if (address == 0 && port == 0) {
    rc = send(socket, buffer, n, MSG_NOSIGNAL);
  } else {
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    if (address == 0 || port == 0) {
      socklen_t len = sizeof(to);
      if (getpeername(socket, reinterpret_cast<sockaddr*>(&to), &len) != 0) return -1;
    }
    if (address != 0) to.sin_addr.s_addr = htonl(address);
    if (port != 0) to.sin_port = htons(port);
    rc = sendto(socket, buffer, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
  if (rc == 0) return 0;
  return ConvertSocketResult(static_cast<int32_t>(rc), size, blocking);
}

int32_t SetSocketBlocking(int32_t socket, bool blocking) {
  if (socket < 0) return -1;
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) return -1;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  if (wanted == flags) return 0;
  return fcntl(socket, F_SETFL, wanted) == 0 ? 0 : -1;
}

int32_t SetSocketNagleEnabled(int32_t socket, bool enabled) {
  if (socket < 0) return -1;
  const int noDelay = enabled ? 0 : 1;
  return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)) == 0 ? 0 : -1;
}

int32_t SetUDPBroadcastEnabled(int32_t socket, bool enabled) {
  if (socket < 0) return -1;
  const int on = enabled ? 1 : 0;
  return setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0 ? 0 : -1;
}

int32_t ChangeSocketSendBufferSize(int32_t socket, uint32_t bytes) {
  if (socket < 0) return -1;
  const int size = bytes > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
  return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size)) == 0 ? 0 : -1;
}

int32_t ChangeSocketReceiveBufferSize(int32_t socket, uint32_t bytes) {
  if (socket < 0) return -1;
  const int size = bytes > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
  return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) == 0 ? 0 : -1;
}

int32_t ShutDownSocketDirections(int32_t socket, bool reading, bool writing) {
  if (socket < 0) return -1;
  if (!reading && !writing) return 0;
  const int how = reading ? (writing ? SHUT_RDWR : SHUT_RD) : SHUT_WR;
  return shutdown(socket, how) == 0 ? 0 : -1;
}

void CloseSocketDescriptor(int32_t socket) {
  if (socket >= 0) (void)close(socket);  // the descriptor is gone whatever close() reports
}

int32_t ListNetworkInterfaces(Queue<NetworkInterfaceInfo>& outInterfaces) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return -1;
  int32_t result = 0;
  int32_t row = 0;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    const uint32_t netmask =
        entry->ifa_netmask != nullptr ? ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr)
                                      : 0;
    const uint32_t network = address & netmask;
    const uint32_t broadcast = ((entry->ifa_flags & IFF_BROADCAST) != 0) ? (network | ~netmask) : network;
    char unnamed[32];
    const char* name = entry->ifa_name;
    if (name == nullptr || name[0] == '\0') {
      snprintf(unnamed, sizeof(unnamed), "unnamed-%i", static_cast<int>(row));
      name = unnamed;
    }
    ++row;
    if (outInterfaces.AppendItem(NetworkInterfaceInfo(name, "", address, netmask, broadcast)) != 0) {
      result = -1;
      break;
    }
  }
  freeifaddrs(list);
  return result;
}

}  // namespace msgkit
