// MessageFormatInternal.h — the flattened form's constants and name rule, for the files that write and read it.
#pragma once

#include "msgkit/util/TypeCodes.h"

#include <cstdint>
#include <cstring>

namespace msgkit::message_internal {

constexpr uint32_t kMessageFormatCode = MakeTypeCode("PM00");
constexpr uint32_t kMessageHeaderBytes = 12;  // format code, what-code, field count
constexpr uint32_t kFieldRecordFixedBytes = 12;  // name length, type code, data size

// The length of a record's name: up to its first zero byte (the terminator, as a rule),
// or all `size` bytes. Names are short, so a library call costs more than the scan; whole
// words without a zero byte are passed in one step each.
inline uint32_t RecordNameLength(const char* text, uint32_t size) {
  constexpr uint64_t kLowBits = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  uint32_t length = 0;
  for (; size - length >= 8; length += 8) {
    uint64_t word;
    memcpy(&word, text + length, 8);
    if (((word - kLowBits) & ~word & kHighBits) != 0) break;  // a zero byte in this word
  }
  while (length < size && text[length] != '\0') ++length;
  return length;
}

}  // namespace msgkit::message_internal
