// Lzrw1a.h — LZRW1-A block compression of batch uploads (4-byte header, 16-item groups).
#pragma once

#include <cstdint>

namespace msgkit {

/// Block header: flag byte (0 compressed groups follow, 1 the input is stored) and 0 0 0.
constexpr uint32_t kLzrwHeaderBytes = 4;
constexpr uint8_t kLzrwFlagCompressed = 0;
constexpr uint8_t kLzrwFlagStored = 1;
/// Compresses `inputLength` bytes into `output` (room for `outputRoom` bytes) and
/// returns the block's length. Input that does not shrink comes out stored (flag 1).
/// The block is the same for every room it fits in; -1 only when neither the compressed
/// nor the stored form fits (or the input is 2 GiB or more). Never writes past
/// `outputRoom`: each item is checked against it. Keeps a 16 KB table on the stack; no allocation.
[[nodiscard]] int32_t LzrwCompress(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                                   uint32_t outputRoom);

/// Expands a block made by LzrwCompress into `output` and returns the number of bytes
/// produced. -1 (logged) when the output room is too small, and for a malformed block:
/// shorter than its header, a control word or copy item cut off at the block end, or a
/// copy reaching before the output start. Never reads or writes out of bounds.
[[nodiscard]] int32_t LzrwDecompress(const uint8_t* block, uint32_t blockLength, uint8_t* output,
                                     uint32_t outputRoom);

}  // namespace msgkit
