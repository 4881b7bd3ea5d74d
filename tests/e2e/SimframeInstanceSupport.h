// SimframeInstanceSupport.h — a Simframe instance number whose every port is free, reserved against other test processes, for tests and benchmarks that run "simframe startall".
#pragma once

#include "platform/TestLeftovers.h"
#include "platform/TestResourceLock.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/SimframeRoles.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace simframe_instance {

// Can this process bind `port` on loopback for `type` (SOCK_STREAM or SOCK_DGRAM)?
inline bool PortFree(uint16_t port, int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  // As the daemons listen: a port whose last connections wait out TIME_WAIT is free to
  // them (a listener still refuses the bind). Not for UDP, where it would share the port.
  const int reuse = 1;
  if (type == SOCK_STREAM) (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return free;
}

// The system's range of ports for outgoing sockets (Linux's default when unreadable).
inline std::pair<uint32_t, uint32_t> OutgoingPortRange() {
  std::pair<uint32_t, uint32_t> range{32768, 60999};
  if (FILE* file = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    unsigned low = 0, high = 0;
    if (fscanf(file, "%u %u", &low, &high) == 2 && low <= high) range = {low, high};
    fclose(file);
  }
  return range;
}

inline std::vector<uint16_t> InstanceTcpPorts(const msgkit::InstancePorts& ports) {
  return {ports.frameLink, ports.ravozo, ports.cued, ports.cuedHtmlLog, ports.osc, ports.webServer};
}

/// An instance number held by this process: another process that reserves through here
/// passes it over while this lives (tests run side by side must not share an instance,
/// whose ports and shared areas are derived from its number). Each of its ports is held
/// too, under the lock that test server ports take: the port schemes overlap (the web
/// server of instance n listens where the hub of instance n + 51 does), so two instances
/// that share a port are never reserved together. The locks are file locks, so they go
/// with the process however it ends.
class InstanceReservation {
 public:
  InstanceReservation() = default;
  InstanceReservation(uint32_t instance, std::vector<platform::UniqueDescriptor> locks)
      : instance_(instance), locks_(std::move(locks)) {}
  /// 0 when no instance was free.
  [[nodiscard]] uint32_t Instance() const { return instance_; }

 private:
  uint32_t instance_ = 0;
  std::vector<platform::UniqueDescriptor> locks_;
};

// Takes the reservation locks of `instance` and of each of its ports (all distinct); empty
// when another process holds any of them.
inline std::vector<platform::UniqueDescriptor> LockInstance(uint32_t instance, const msgkit::InstancePorts& ports) {
  std::vector<platform::UniqueDescriptor> locks;
  locks.push_back(test_resource::Lock("instance", instance));
  std::vector<uint16_t> all = InstanceTcpPorts(ports);
  all.push_back(ports.udp);
  for (uint16_t port : all) {
    if (!locks.back().IsValid()) return {};
    locks.push_back(test_resource::Lock("port", port));
  }
  if (!locks.back().IsValid()) return {};
  return locks;
}

// Reserves an instance number (1-100) whose every port is free now; its ports are
// derived from it, the way every daemon of the instance finds its peers. `extraPorts`
// (when given) names more ports of the instance the caller binds, for TCP and UDP, held
// as its own ports are: ports that fall in the system's range for outgoing connections
// can still be taken at any time.
//
// Instances whose extra ports lie outside that range come first: a port reserved inside it
// is free when checked, yet any outgoing socket (the instance's own daemons' among them)
// may take it before the caller binds it.
inline InstanceReservation ReserveFreeInstance(std::vector<uint16_t> (*extraPorts)(uint32_t) = nullptr) {
  // Daemons of a run killed before it stopped them (those "simframe startall" detaches
  // outlive it) would hold their instances' ports for good: ended once per process.
  static const uint32_t leftoversEnded = [] {
    if (getenv(test_resource::kTestProgramVariable) == nullptr) test_resource::MarkTestProgram();  // a benchmark
    return test_resource::EndLeftoversOfEndedTestPrograms();
  }();
  (void)leftoversEnded;
  const uint32_t first = 1 + uint32_t(getpid()) % 100;
  const std::pair<uint32_t, uint32_t> outgoing = OutgoingPortRange();
  const auto outsideOutgoing = [&](uint32_t instance) {
    for (uint16_t port : extraPorts(instance)) {
      if (port >= outgoing.first && port <= outgoing.second) return false;
    }
    return true;
  };
  const uint32_t passes = extraPorts != nullptr ? 2 : 1;
  for (uint32_t step = 0; step < 100 * passes; ++step) {
    const uint32_t instance = 1 + (first - 1 + step) % 100;
    if (extraPorts != nullptr && step < 100 && !outsideOutgoing(instance)) continue;
    const msgkit::InstancePorts ports = msgkit::PortsForInstance(instance);
    std::vector<platform::UniqueDescriptor> locks = LockInstance(instance, ports);
    if (locks.empty()) continue;
    bool free = PortFree(ports.udp, SOCK_DGRAM) && PortFree(ports.osc, SOCK_DGRAM);
    for (uint16_t port : InstanceTcpPorts(ports)) free = free && PortFree(port, SOCK_STREAM);
    if (extraPorts != nullptr) {
      // Held like the instance's own: a test server port picked meanwhile (they lie in
      // 20000-31999) would take one while the caller's program is between two runs.
      for (uint16_t port : extraPorts(instance)) {
        locks.push_back(test_resource::Lock("port", port));
        free = free && locks.back().IsValid() && PortFree(port, SOCK_STREAM) && PortFree(port, SOCK_DGRAM);
      }
    }
    if (free) return InstanceReservation(instance, std::move(locks));
  }
  return {};
}

}  // namespace simframe_instance
