// HostDaemonThread.h — the real host daemon on free loopback ports, run on a thread of a window test.
#pragma once

#include "ravozo/HostDaemon.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>

namespace msgkit {

/// The real host daemon on free ports, on a thread of its own; it ends once its last
/// client (the test's windows) has left.
class HostDaemonThread {
 public:
  /// `servicePort` is one the test reserved already (0: reserve one here).
  explicit HostDaemonThread(uint16_t servicePort = 0) {
    // Below the ephemeral range and reserved against other test processes: a port that
    // the kernel hands out for outgoing connections may be taken again before hostd binds it.
    options_.servicePort = servicePort != 0 ? servicePort : frame_link_test::ServerPort();
    options_.probePort = frame_link_test::ServerPort();
    options_.noClientsDelayMicros = 1000;
    const HostDaemonOptions options = options_;
    result_ = std::async(std::launch::async, [options] { return RunHostDaemon(String("/usr/bin/sonavo"), options); });
    // Windows made next connect at once and, refused, wait seconds to try again: return once
    // the daemon listens. The probe port is bound after the service port and makes no client.
    for (int attempt = 0; attempt < 2000 && !Connects(options_.probePort); attempt++) {
      if (result_.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) break;
    }
  }
  ~HostDaemonThread() {
    if (result_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // A client that comes and goes ends a daemon that never saw the windows.
      (void)Connects(options_.servicePort);
    }
    (void)result_.wait_for(std::chrono::seconds(20));
  }
  [[nodiscard]] uint16_t Port() const { return options_.servicePort; }

 private:
  static bool Connects(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
  }

  HostDaemonOptions options_;
  std::future<int32_t> result_;
};

}  // namespace msgkit
