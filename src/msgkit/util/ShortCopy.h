// ShortCopy.h — copies of a few bytes without a library call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace msgkit {

namespace short_copy_internal {
// Copies `size` bytes, between sizeof(Word) and twice that, as two words that overlap.
template <class Word>
inline void CopyTwoWords(uint8_t* out, const uint8_t* in, size_t size) {
  Word head;
  Word tail;
  memcpy(&head, in, sizeof(Word));
  memcpy(&tail, in + size - sizeof(Word), sizeof(Word));
  memcpy(out, &head, sizeof(Word));
  memcpy(out + size - sizeof(Word), &tail, sizeof(Word));
}
}  // namespace short_copy_internal

/// Copies `size` bytes from `source` to `dest` (not overlapping) exactly: no byte past
/// either end is read or written. Up to 16 bytes take two overlapping fixed-size moves,
/// as names and short texts do; longer copies go to memcpy.
inline void CopyShortBytes(void* dest, const void* source, size_t size) {
  auto* out = static_cast<uint8_t*>(dest);
  const auto* in = static_cast<const uint8_t*>(source);
  if (size > 16) {
    memcpy(out, in, size);
  } else if (size >= 8) {
    short_copy_internal::CopyTwoWords<uint64_t>(out, in, size);
  } else if (size >= 4) {
    short_copy_internal::CopyTwoWords<uint32_t>(out, in, size);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

}  // namespace msgkit
