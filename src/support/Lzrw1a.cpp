// Lzrw1a.cpp — LZRW1-A block compression of batch uploads (4-byte header, 16-item groups).
#include "support/Lzrw1a.h"

#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kHashSlots = 4096;
constexpr uint32_t kNoPosition = UINT32_MAX;
constexpr uint32_t kHashMultiplier = 40543;
constexpr uint32_t kItemsPerGroup = 16;
constexpr uint32_t kMinCopyBytes = 3;
constexpr uint32_t kMaxCopyBytes = 18;
constexpr uint32_t kMaxCopyDistance = 4095;
constexpr uint32_t kControlWordBytes = 2;
constexpr uint32_t kCopyItemBytes = 2;
// A run of 16 items consumes at most 16 x 18 input bytes; below that, one item per run,
// so the output limit is checked before every item near the end.
constexpr uint32_t kFullRunInputBytes = kItemsPerGroup * kMaxCopyBytes;  // 288
// A group of 16 items takes at most 32 block bytes: below that the decompressor goes
// one item at a time.
constexpr uint32_t kFullGroupBlockBytes = kItemsPerGroup * 2;

// Slot of the three bytes at `p`; only bits 4..15 of the 32-bit product matter.
inline uint32_t HashSlot(const uint8_t* p) {
  const uint32_t key = (uint32_t(p[0]) << 8) ^ (uint32_t(p[1]) << 4) ^ uint32_t(p[2]);
  return ((kHashMultiplier * key) >> 4) & (kHashSlots - 1);
}

inline void WriteControlWord(uint8_t* at, uint32_t control) {
  at[0] = uint8_t(control & 0xFF);
  at[1] = uint8_t((control >> 8) & 0xFF);
}

int32_t StoreUncompressed(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                          uint32_t outputRoom) {
  if (outputRoom < inputLength + kLzrwHeaderBytes) return -1;
  output[0] = kLzrwFlagStored;
  output[1] = output[2] = output[3] = 0;
  if (inputLength > 0) memcpy(output + kLzrwHeaderBytes, input, inputLength);
  return int32_t(inputLength + kLzrwHeaderBytes);
}

}  // namespace

int32_t LzrwCompress(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t outputRoom) {
  if (inputLength > uint32_t(INT32_MAX) - kLzrwHeaderBytes) {
    WriteLogLine(kLogError, "LzrwCompress: input of %u bytes is too large\n", inputLength);
    return -1;
  }
  if (outputRoom < kLzrwHeaderBytes) return -1;
  output[0] = kLzrwFlagCompressed;
  output[1] = output[2] = output[3] = 0;

  // The compressed form must stay below the input's size to be worth it. The room takes
  // no part in that choice (each item is checked against it below), so a block comes
  // out the same in every room it fits.
  const uint32_t limit = inputLength;
  uint32_t table[kHashSlots];
  for (uint32_t& slot : table) slot = kNoPosition;

  uint32_t q = kLzrwHeaderBytes;
  uint32_t controlAt = q;
  q += kControlWordBytes;  // reserved; written only once its group holds an item
  // From here on q stays within the room: every item and control word is checked first.
  if (q > outputRoom) return StoreUncompressed(input, inputLength, output, outputRoom);
  uint32_t control = 0;
  uint32_t items = 0;
  uint32_t p = 0;
  for (;;) {
    // Compressed-or-stored is decided between runs only, as the format's peers do.
    if (q > limit) return StoreUncompressed(input, inputLength, output, outputRoom);
    const uint32_t left = inputLength - p;
    if (left == 0) break;
    const uint32_t run = left < kFullRunInputBytes ? 1 : kItemsPerGroup;
    for (uint32_t r = 0; r < run; ++r, ++items) {
      // Each item is bounded on its own: one that does not fit the room means the
      // compressed block cannot fit either, so only the stored form is left.
      if (q >= outputRoom) return StoreUncompressed(input, inputLength, output, outputRoom);
      if (inputLength - p < kMaxCopyBytes) {
        output[q++] = input[p++];
        continue;
      }
      const uint8_t* s = input + p;
      const uint32_t slot = HashSlot(s);
      const uint32_t candidate = table[slot];
      table[slot] = p;
      uint32_t length = 0;
      if (candidate != kNoPosition && candidate < p && p - candidate <= kMaxCopyDistance) {
        const uint8_t* c = input + candidate;
        while (length < kMaxCopyBytes && c[length] == s[length]) ++length;
      }
      if (length < kMinCopyBytes) {
        output[q++] = input[p++];
        continue;
      }
      if (outputRoom - q < kCopyItemBytes) return StoreUncompressed(input, inputLength, output, outputRoom);
      const uint32_t distance = p - candidate;
      output[q++] = uint8_t(((distance >> 4) & 0xF0) | (length - kMinCopyBytes));
      output[q++] = uint8_t(distance & 0xFF);
      control |= 1u << items;
      p += length;
    }
    if (items == kItemsPerGroup) {
      WriteControlWord(output + controlAt, control);
      // The next group's control word. When no input is left it is never written (a
      // group without items is dropped below) and needs no room, but it still counts
      // against the limit above, as in the format's peers.
      if (p < inputLength && outputRoom - q < kControlWordBytes) {
        return StoreUncompressed(input, inputLength, output, outputRoom);
      }
      controlAt = q;
      q += kControlWordBytes;
      control = 0;
      items = 0;
    }
  }
  // A group without items is left out; in the last one, the missing items' bits read 1.
  if (items == 0) return int32_t(q - kControlWordBytes);
  control |= (0xFFFFu << items) & 0xFFFFu;
  WriteControlWord(output + controlAt, control);
  return int32_t(q);
}

int32_t LzrwDecompress(const uint8_t* block, uint32_t blockLength, uint8_t* output,
                       uint32_t outputRoom) {
  if (blockLength < kLzrwHeaderBytes) {
    WriteLogLine(kLogError, "LzrwDecompress: block of %u bytes is shorter than its header\n",
                 blockLength);
    return -1;
  }
  // Results are int32: more room than that can never be filled anyway.
  if (outputRoom > uint32_t(INT32_MAX)) outputRoom = uint32_t(INT32_MAX);
  if (block[0] == kLzrwFlagStored) {
    const uint32_t stored = blockLength - kLzrwHeaderBytes;
    if (stored > outputRoom) {
      WriteLogLine(kLogError, "LzrwDecompress: %u stored bytes exceed the room of %u\n", stored,
                   outputRoom);
      return -1;
    }
    if (stored > 0) memcpy(output, block + kLzrwHeaderBytes, stored);
    return int32_t(stored);
  }

  uint32_t pos = kLzrwHeaderBytes;
  uint32_t out = 0;
  uint32_t control = 1;  // only the sentinel left: read a control word next
  while (pos < blockLength) {
    if (control == 1) {
      if (blockLength - pos < kControlWordBytes + 1) {
        WriteLogLine(kLogError,
                     "LzrwDecompress: control word at %u cut off or without items (block of %u)\n",
                     pos, blockLength);
        return -1;
      }
      // The sentinel above bit 15 marks when all 16 bits are used up.
      control = 0x10000u | uint32_t(block[pos]) | (uint32_t(block[pos + 1]) << 8);
      pos += kControlWordBytes;
    }
    // Whole groups while 32 block bytes remain, single items after: both read the same
    // items, and every item is bounds-checked on its own here.
    const uint32_t run = blockLength - pos >= kFullGroupBlockBytes ? kItemsPerGroup : 1;
    for (uint32_t r = 0; r < run && control != 1; ++r) {
      const bool isCopy = (control & 1) != 0;
      control >>= 1;
      if (!isCopy) {
        if (out == outputRoom) {
          WriteLogLine(kLogError, "LzrwDecompress: output room of %u bytes is full\n", outputRoom);
          return -1;
        }
        output[out++] = block[pos++];
        continue;
      }
      if (blockLength - pos < 2) {
        WriteLogLine(kLogError, "LzrwDecompress: copy item at %u cut off at %u\n", pos,
                     blockLength);
        return -1;
      }
      const uint32_t length = (block[pos] & 0x0F) + kMinCopyBytes;
      const uint32_t distance = (uint32_t(block[pos] & 0xF0) << 4) | block[pos + 1];
      pos += 2;
      if (distance == 0 || distance > out) {
        WriteLogLine(kLogError, "LzrwDecompress: copy distance %u at output byte %u\n", distance,
                     out);
        return -1;
      }
      if (outputRoom - out < length) {
        WriteLogLine(kLogError, "LzrwDecompress: copy of %u bytes passes the room of %u\n",
                     length, outputRoom);
        return -1;
      }
      // Byte by byte: a copy may overlap the bytes it produces.
      const uint8_t* from = output + (out - distance);
      uint8_t* to = output + out;
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
      out += length;
    }
  }
  return int32_t(out);
}

}  // namespace msgkit
