// SharedTableWords.h — reads and writes of the words in the instance's shared-memory tables.
#pragma once

#include <cstdint>
#include <cstring>

namespace msgkit::shared_table {

// The tables hold words in the machine's own byte order at any offset, so every access
// copies instead of casting (a cast would be a misaligned read).
[[nodiscard]] inline uint32_t ReadWord(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, sizeof(value));
  return value;
}
inline void WriteWord(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof(value)); }
[[nodiscard]] inline uint64_t ReadWide(const uint8_t* at) {
  uint64_t value;
  memcpy(&value, at, sizeof(value));
  return value;
}

}  // namespace msgkit::shared_table
