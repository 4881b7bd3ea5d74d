// FakeModuleProtocol.h — a software console module's side of the module packets: its ports, the framing header check, the packets it sends and what received commands mean to its controls.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Largest payload a module accepts in one received packet (a whole packet: 1,030 bytes).
constexpr uint32_t kFakeModuleMaxPayload = 1024;
constexpr uint32_t kFakeModuleHeaderBytes = 6;
/// Bytes in front of a sent command's data: header, code, length, control id.
constexpr uint32_t kFakeModuleCommandHeadBytes = 10;
/// The console daemons' UDP port of instance 0, the base of the reply ports.
constexpr uint16_t kFakeModuleDefaultPort = 12304;

/// The TCP and UDP port of module `id` at `address` (host order): 29000 + 100 × min(id,
/// 100) + the address's last ten bits, which is where the console daemon of instance `id`
/// looks for it. (An address of 0 gives 29000 + 100 × min(id, 100): never the hardware
/// port 12304, which every instance's module would share.)
[[nodiscard]] uint16_t FakeModulePort(uint16_t id, uint32_t address);

/// Where UDP replies go: the port the connected daemon's datagrams come from, once one
/// came (`daemonPort` non-zero), else 12304 + 100 × min(id, 100), the daemon port of the
/// module's own instance. (One fixed 12304 would reach instance 0's daemon from every
/// instance.)
[[nodiscard]] uint16_t FakeModuleReplyPort(uint16_t id, uint16_t daemonPort);

/// Whether a received header may start a packet: magic 0xBEEF, flag at most 1, payload
/// at most 1,024 bytes. `header` holds 6 bytes.
[[nodiscard]] bool IsFakeModuleHeaderValid(const uint8_t* header);

/// Writes one command as a whole packet into `out` (room for 10 + `length` bytes):
/// header with flag 1 and payload length + 4, code, length, control id, data. The
/// bytes written.
uint32_t WriteFakeModulePacket(uint8_t command, uint16_t controlId, const uint8_t* data, uint8_t length, uint8_t* out);

/// What one received command asks of the control that shows its control id.
struct FakeModuleCommandEffect {
  enum class Kind { kNone, kIdentify, kInt32, kText, kMeterSegments, kUDPCommandMask };
  Kind kind = Kind::kNone;
  int32_t intValue = 0;     // kInt32
  String text;              // kText
  uint32_t commandMask = 0; // kUDPCommandMask
};

/// Decodes command `command` with `length` data bytes: 1 identify; 3 the value data[0];
/// 5 meter segments (the data itself); 8 the picture -1 - data[0]; 10 text: '0' + data[0],
/// '0' + data[1], then every second byte from data[2]; 11 data[0] + 256 × data[1]; 19 the
/// UDP command mask from the first up to four bytes (little-endian, 0 without data).
/// Too short for its rule, or any other code: kNone.
[[nodiscard]] FakeModuleCommandEffect DecodeFakeModuleCommand(uint8_t command, const uint8_t* data, uint8_t length);

}  // namespace msgkit
