// ByteOrder.h — little-endian encoding of integers and IEEE floats, whatever the host.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace msgkit {

// Every flattened form is little-endian with no alignment: these work on any
// byte address and never depend on the host's own byte order. On a little-endian host
// each is one unaligned move (the byte-by-byte forms do not always compile to one).

inline void WriteLittle16(uint8_t* out, uint16_t value) {
  out[0] = uint8_t(value);
  out[1] = uint8_t(value >> 8);
}

inline void WriteLittle32(uint8_t* out, uint32_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(out, &value, 4);
    return;
  }
  out[0] = uint8_t(value);
  out[1] = uint8_t(value >> 8);
  out[2] = uint8_t(value >> 16);
  out[3] = uint8_t(value >> 24);
}

inline void WriteLittle64(uint8_t* out, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(out, &value, 8);
    return;
  }
  WriteLittle32(out, uint32_t(value));
  WriteLittle32(out + 4, uint32_t(value >> 32));
}

inline void WriteLittleFloat(uint8_t* out, float value) {
  WriteLittle32(out, std::bit_cast<uint32_t>(value));
}

inline void WriteLittleDouble(uint8_t* out, double value) {
  WriteLittle64(out, std::bit_cast<uint64_t>(value));
}

[[nodiscard]] inline uint16_t ReadLittle16(const uint8_t* in) {
  return uint16_t(in[0] | (uint16_t(in[1]) << 8));
}

[[nodiscard]] inline uint32_t ReadLittle32(const uint8_t* in) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t value;
    memcpy(&value, in, 4);
    return value;
  }
  return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) |
         (uint32_t(in[3]) << 24);
}

[[nodiscard]] inline uint64_t ReadLittle64(const uint8_t* in) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t value;
    memcpy(&value, in, 8);
    return value;
  }
  return uint64_t(ReadLittle32(in)) | (uint64_t(ReadLittle32(in + 4)) << 32);
}

[[nodiscard]] inline float ReadLittleFloat(const uint8_t* in) {
  return std::bit_cast<float>(ReadLittle32(in));
}

[[nodiscard]] inline double ReadLittleDouble(const uint8_t* in) {
  return std::bit_cast<double>(ReadLittle64(in));
}

}  // namespace msgkit
