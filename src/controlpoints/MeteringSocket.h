// MeteringSocket.h — the UDP port and socket on which a mixer's meter datagrams arrive.
#pragma once

#include <cstdint>

namespace msgkit {

/// Meter datagrams of a source arrive on this port plus the low ten bits of its key.
constexpr uint16_t kMeteringBasePort = 24000;

/// 24000 + (meteringKey & 0x3FF); the key is the source's IPv4 address in host order.
[[nodiscard]] constexpr uint16_t GetMeteringUDPPort(uint32_t meteringKey) {
  return static_cast<uint16_t>(kMeteringBasePort + (meteringKey & 0x3FF));
}

/// A non-blocking UDP socket bound, with address reuse, to the metering port of
/// `meteringKey` (not set to send broadcasts). -1 on failure, logged.
[[nodiscard]] int32_t CreateMeteringUDPSocket(uint32_t meteringKey);

}  // namespace msgkit
