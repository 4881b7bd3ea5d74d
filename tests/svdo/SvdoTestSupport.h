// SvdoTestSupport.h — daemon ports of instances that svdo's tests hold for themselves while they run.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

namespace svdo_test {

// Instances 181-499 (svdo takes up to 500): their daemon ports lie above the range where the
// other tests start their servers (20000-32000) and past the instances that Simframe tests
// reserve (1-100), so a port held here is rarely one another test is about to use.
constexpr int kFirstInstance = 181;
constexpr int kInstanceCount = 319;

/// One instance's daemon port, bound by this test and never listened on until it is released.
struct HeldInstancePort {
  int instance = -1;
  uint16_t port = 0;
  platform::UniqueDescriptor hold;
  /// "127.0.0.1:<instance>"; empty when no port of the range was free.
  std::string Host() const { return instance < 0 ? "" : "127.0.0.1:" + std::to_string(instance); }
};

/// Takes the port `basePort + 100 x instance` of the first free instance from a per-process
/// start. The hold is a plain bind, which only one program can win: a connect there is refused,
/// and nobody else can bind or listen on it. With `letDaemonListen` the hold then gets
/// SO_REUSEADDR, so a daemon that binds with that option (as ours do) can listen beside it,
/// while another program's probe for a free port still finds it taken.
inline HeldInstancePort HoldInstancePort(uint16_t basePort, bool letDaemonListen) {
  const int start = int(uint32_t(getpid()) * 2654435761u % uint32_t(kInstanceCount));
  for (int offset = 0; offset < kInstanceCount; ++offset) {
    const int instance = kFirstInstance + (start + offset) % kInstanceCount;
    const uint16_t port = uint16_t(basePort + 100 * instance);
    platform::UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd.Get() < 0 || bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) continue;
    const int reuse = 1;
    if (letDaemonListen && setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) continue;
    HeldInstancePort held;
    held.instance = instance;
    held.port = port;
    held.hold = std::move(fd);
    return held;
  }
  return {};
}

}  // namespace svdo_test
