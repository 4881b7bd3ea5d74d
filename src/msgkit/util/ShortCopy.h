// ShortCopy.h — copies of a few bytes without a library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace msgkit {

/// Copies `size` bytes from `source` to `dest` (not overlapping) exactly: no byte past
/// either end is read or written. Up to 16 bytes take two overlapping fixed-size moves,
/// as names and short texts do; longer copies go to memcpy.
inline void CopyShortBytes(void* dest, const void* source, size_t size) {
  auto* out = static_cast<uint8_t*>(dest);
  const auto* in = static_cast<const uint8_t*>(source);
  if (size >= 8) {
    if (size > 16) {
      memcpy(out, in, size);
      return;
    }
    uint64_t head;
    uint64_t tail;
    memcpy(&head, in, 8);
    memcpy(&tail, in + size - 8, 8);
    memcpy(out, &head, 8);
    memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4) {
    uint32_t head;
    uint32_t tail;
    memcpy(&head, in, 4);
    memcpy(&tail, in + size - 4, 4);
    memcpy(out, &head, 4);
    memcpy(out + size - 4, &tail, 4);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

}  // namespace msgkit
