// ModuleInstanceReservation.h — a free instance whose loopback module port is free too.
#pragma once

#include "e2e/SimframeInstanceSupport.h"
#include "simframe/FakeModuleProtocol.h"

#include <cstdint>
#include <vector>

namespace simframe_instance {

/// The ports of the modules the tests open (at 127.0.0.1, 127.0.0.2 and 10.0.0.7) are
/// checked and held beside the instance's own ports: a console test binds module ports of
/// the first free instance, and for most instances they lie in the range of outgoing
/// connections, where any process's client socket may hold them.
inline InstanceReservation ReserveInstanceForLoopbackModule() {
  return ReserveFreeInstance([](uint32_t instance) {
    std::vector<uint16_t> ports;
    for (const uint32_t address : {0x7F000001u, 0x7F000002u, 0x0A000007u}) {
      ports.push_back(msgkit::FakeModulePort(uint16_t(instance), address));
    }
    return ports;
  });
}

}  // namespace simframe_instance
