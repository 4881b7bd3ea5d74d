// TypeCodes.h — the four-character type codes of flattened values and Message fields.
#pragma once

#include <cstdint>

namespace msgkit {

/// The uint32 of a four-character code read big-endian: "CSTR" is 0x43535452.
/// Flattened forms store it little-endian, so its characters appear reversed in bytes.
constexpr uint32_t MakeTypeCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kAnyTypeCode = MakeTypeCode("ANYT");      // matches every type in a look-up
constexpr uint32_t kBoolTypeCode = MakeTypeCode("BOOL");
constexpr uint32_t kInt8TypeCode = MakeTypeCode("BYTE");
constexpr uint32_t kInt16TypeCode = MakeTypeCode("SHRT");
constexpr uint32_t kInt32TypeCode = MakeTypeCode("LONG");
constexpr uint32_t kInt64TypeCode = MakeTypeCode("LLNG");
constexpr uint32_t kFloatTypeCode = MakeTypeCode("FLOT");
constexpr uint32_t kDoubleTypeCode = MakeTypeCode("DBLE");
constexpr uint32_t kPointerTypeCode = MakeTypeCode("PNTR");  // never flattened
constexpr uint32_t kStringTypeCode = MakeTypeCode("CSTR");
constexpr uint32_t kPointTypeCode = MakeTypeCode("BPNT");
constexpr uint32_t kRectTypeCode = MakeTypeCode("RECT");
constexpr uint32_t kMessageTypeCode = MakeTypeCode("MSGG");
constexpr uint32_t kTagTypeCode = MakeTypeCode("MTAG");      // never flattened
constexpr uint32_t kRawTypeCode = MakeTypeCode("RAWT");

/// True for the number and boolean codes: values that are plain bytes in memory.
constexpr bool IsNumberTypeCode(uint32_t code) {
  return code == kBoolTypeCode || code == kInt8TypeCode || code == kInt16TypeCode || code == kInt32TypeCode ||
         code == kInt64TypeCode || code == kFloatTypeCode || code == kDoubleTypeCode;
}

}  // namespace msgkit
