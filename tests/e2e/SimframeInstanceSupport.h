// SimframeInstanceSupport.h — a Simframe instance number whose every port is free, reserved against other test processes, for tests and benchmarks that run "simframe startall".
#pragma once

#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/SimframeRoles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace simframe_instance {

// Can this process bind `port` on loopback for `type` (SOCK_STREAM or SOCK_DGRAM)?
inline bool PortFree(uint16_t port, int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return free;
}

inline std::vector<uint16_t> InstanceTcpPorts(const msgkit::InstancePorts& ports) {
  return {ports.frameLink, ports.ravozo, ports.cued, ports.cuedHtmlLog, ports.osc, ports.webServer};
}

/// An instance number held by this process: another process that reserves through here
/// passes it over while this lives (tests run side by side must not share an instance,
/// whose ports and shared areas are derived from its number). The lock is a file lock,
/// so it goes with the process however it ends.
class InstanceReservation {
 public:
  InstanceReservation() = default;
  InstanceReservation(uint32_t instance, platform::UniqueDescriptor lock) : instance_(instance), lock_(std::move(lock)) {}
  /// 0 when no instance was free.
  [[nodiscard]] uint32_t Instance() const { return instance_; }

 private:
  uint32_t instance_ = 0;
  platform::UniqueDescriptor lock_;
};

// Takes the reservation lock of `instance`; an invalid descriptor when another process holds it.
inline platform::UniqueDescriptor LockInstance(uint32_t instance) {
  return test_resource::Lock("instance", instance);
}

// Reserves an instance number (1-100) whose every port is free now; its ports are
// derived from it, the way every daemon of the instance finds its peers.
inline InstanceReservation ReserveFreeInstance() {
  const uint32_t first = 1 + uint32_t(getpid()) % 100;
  for (uint32_t step = 0; step < 100; ++step) {
    const uint32_t instance = 1 + (first - 1 + step) % 100;
    platform::UniqueDescriptor lock = LockInstance(instance);
    if (!lock.IsValid()) continue;
    const msgkit::InstancePorts ports = msgkit::PortsForInstance(instance);
    bool free = PortFree(ports.udp, SOCK_DGRAM) && PortFree(ports.osc, SOCK_DGRAM);
    for (uint16_t port : InstanceTcpPorts(ports)) free = free && PortFree(port, SOCK_STREAM);
    if (free) return InstanceReservation(instance, std::move(lock));
  }
  return {};
}

}  // namespace simframe_instance
