// ModuleInstanceReservation.h — a free instance whose loopback module port is free too.
#pragma once

#include "e2e/SimframeInstanceSupport.h"
#include "simframe/FakeModuleProtocol.h"

#include <cstdint>
#include <vector>

namespace simframe_instance {

/// The port of a module at 127.0.0.1 lies in the range of outgoing connections for most
/// instances, so any process's client socket may hold it: the reservation checks it beside
/// the instance's own ports.
inline InstanceReservation ReserveInstanceForLoopbackModule() {
  return ReserveFreeInstance([](uint32_t instance) {
    return std::vector<uint16_t>{msgkit::FakeModulePort(uint16_t(instance), 0x7F000001)};
  });
}

}  // namespace simframe_instance
