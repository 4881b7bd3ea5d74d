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
// Compares `size` bytes, between sizeof(Word) and twice that, as two words that overlap.
template <class Word>
inline bool SameTwoWords(const uint8_t* x, const uint8_t* y, size_t size) {
  Word xh, xt, yh, yt;
  memcpy(&xh, x, sizeof(Word));
  memcpy(&xt, x + size - sizeof(Word), sizeof(Word));
  memcpy(&yh, y, sizeof(Word));
  memcpy(&yt, y + size - sizeof(Word), sizeof(Word));
  return ((xh ^ yh) | (xt ^ yt)) == 0;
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

/// Moves `size` bytes from `source` to `dest`, which may overlap, exactly as memmove does.
/// Up to 32 bytes every byte is read before any is written, in fixed-size moves: a name
/// shifted in its own buffer to make room for a prefix, or to drop one, takes no call.
inline void MoveShortBytes(void* dest, const void* source, size_t size) {
  auto* out = static_cast<uint8_t*>(dest);
  const auto* in = static_cast<const uint8_t*>(source);
  if (size > 32) {
    memmove(out, in, size);
  } else if (size > 16) {
    uint64_t words[4];
    memcpy(&words[0], in, 16);
    memcpy(&words[2], in + size - 16, 16);
    memcpy(out, &words[0], 16);
    memcpy(out + size - 16, &words[2], 16);
  } else if (size >= 8) {
    short_copy_internal::CopyTwoWords<uint64_t>(out, in, size);
  } else if (size >= 4) {
    short_copy_internal::CopyTwoWords<uint32_t>(out, in, size);
  } else if (size > 0) {
    const uint8_t first = in[0];
    const uint8_t middle = in[size / 2];
    const uint8_t last = in[size - 1];
    out[0] = first;
    out[size / 2] = middle;
    out[size - 1] = last;
  }
}

/// True when the `size` bytes at `a` and `b` are equal, as memcmp(a, b, size) == 0. Up to
/// 32 bytes in overlapping fixed-size reads from each; longer ones go to memcmp.
inline bool SameShortBytes(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  if (size > 32) return memcmp(x, y, size) == 0;
  if (size > 16) return SameShortBytes(x, y, 16) && SameShortBytes(x + size - 16, y + size - 16, 16);
  if (size >= 8) return short_copy_internal::SameTwoWords<uint64_t>(x, y, size);
  if (size >= 4) return short_copy_internal::SameTwoWords<uint32_t>(x, y, size);
  for (size_t i = 0; i < size; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

}  // namespace msgkit
