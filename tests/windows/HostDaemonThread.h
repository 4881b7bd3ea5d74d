// HostDaemonThread.h — the real host daemon on free loopback ports, run on a thread of a window test.
#pragma once

#include "ravozo/HostDaemon.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>

namespace msgkit {

/// A loopback port that was free a moment ago.
inline uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

/// The real host daemon on free ports, on a thread of its own; it ends once its last
/// client (the test's windows) has left.
class HostDaemonThread {
 public:
  HostDaemonThread() {
    options_.servicePort = FreeLoopbackPort();
    do {
      options_.probePort = FreeLoopbackPort();
    } while (options_.probePort == options_.servicePort);
    options_.noClientsDelayMicros = 1000;
    const HostDaemonOptions options = options_;
    result_ = std::async(std::launch::async, [options] { return RunHostDaemon(String("/usr/bin/sonavo"), options); });
  }
  ~HostDaemonThread() {
    if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // A client that comes and goes ends a daemon that never saw the windows.
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(options_.servicePort);
      (void)connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      close(fd);
    }
    (void)result_.wait_for(std::chrono::seconds(20));
  }
  [[nodiscard]] uint16_t Port() const { return options_.servicePort; }

 private:
  HostDaemonOptions options_;
  std::future<int32_t> result_;
};

}  // namespace msgkit
