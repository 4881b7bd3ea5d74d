// OSCStrings.h — zero-padded OSC strings inside packets, sized for output, and 64-bit byte reversal.
#pragma once

#include <cstdint>

namespace msgkit {

/// The first byte after the padded OSC string at `start` (the characters, a zero, then
/// zeros up to a multiple of 4 from `start`), which may equal `end`. Null on failure,
/// with `*outError` naming the fault. Never reads at or past `end`.
[[nodiscard]] const uint8_t* DataAfterAlignedString(const uint8_t* start, const uint8_t* end,
                                                    const char** outError);

/// The bytes `text` takes as an OSC string: (length + 4) rounded down to a multiple of 4.
[[nodiscard]] int32_t OSCPaddedStrlen(const char* text);

/// The eight bytes of `value` in reverse order.
[[nodiscard]] constexpr uint64_t OSCSwap64(uint64_t value) { return __builtin_bswap64(value); }

/// Big-endian reads and writes of OSC numbers; the caller has checked the room.
[[nodiscard]] inline uint32_t ReadOSCInt32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
[[nodiscard]] inline uint64_t ReadOSCInt64(const uint8_t* p) {
  return (uint64_t(ReadOSCInt32(p)) << 32) | ReadOSCInt32(p + 4);
}
inline void WriteOSCInt32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}
inline void WriteOSCInt64(uint8_t* p, uint64_t value) {
  WriteOSCInt32(p, uint32_t(value >> 32));
  WriteOSCInt32(p + 4, uint32_t(value));
}

}  // namespace msgkit
