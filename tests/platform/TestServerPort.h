// TestServerPort.h — a port for a test's or benchmark's server, below the range the kernel hands out to outgoing sockets, reserved against every other test process of this user.
#pragma once

#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace test_resource {

/// Lowest and one past the highest port handed out: below 32768, where the kernel's
/// ephemeral range begins (a port from that range may be any process's source port of an
/// outgoing connection at the moment a server binds or rebinds it).
constexpr uint16_t kFirstServerPort = 20000;
constexpr uint16_t kEndServerPort = 32000;

/// A port in 20000-31999 free for TCP and UDP now, reserved by a file lock for the rest of
/// this process, so no other test process picks it before its server binds (and a server
/// restarted on it finds it still free). 0 when none was found.
inline uint16_t ServerPort() {
  static std::mutex mutex;
  static uint32_t state = static_cast<uint32_t>(getpid()) * 2654435761u;
  static std::vector<platform::UniqueDescriptor> reservations;
  const std::lock_guard<std::mutex> lock(mutex);
  for (int attempt = 0; attempt < 4000; ++attempt) {
    state = state * 1103515245u + 12345u;
    const uint16_t port = static_cast<uint16_t>(kFirstServerPort + (state >> 8) % (kEndServerPort - kFirstServerPort));
    platform::UniqueDescriptor reservation = Lock("port", port);
    if (!reservation.IsValid()) continue;
    bool free = true;
    for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
      const platform::UniqueDescriptor fd(socket(AF_INET, type | SOCK_CLOEXEC, 0));
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_ANY);
      free = free && fd.Get() >= 0 && bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (!free) continue;
    reservations.push_back(std::move(reservation));
    return port;
  }
  return 0;
}

}  // namespace test_resource
