// Lzrw1aDecompressFuzz.cpp — LZRW1-A blocks from outside: expand safely; compress round-trips.
#include "support/FuzzSetup.h"
#include "support/Lzrw1a.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const uint32_t length = uint32_t(size);
  // A two-byte copy item yields at most 18 bytes, so 9x the block always suffices; an
  // exact-size vector lets the sanitizers see any stray write.
  const uint32_t room = 9 * length + 64;
  std::vector<uint8_t> out(room);
  const int32_t produced = msgkit::LzrwDecompress(data, length, out.data(), room);
  if (produced < -1 || produced > int32_t(room)) abort();
  // What expanded into ample room must be refused by one byte less.
  if (produced > 0) {
    std::vector<uint8_t> tight(uint32_t(produced) - 1);
    if (msgkit::LzrwDecompress(data, length, tight.data(), uint32_t(tight.size())) != -1) abort();
  }

  // Anything compresses into twice its size plus slack, and expands back exactly.
  std::vector<uint8_t> block(2 * size + 2048);
  const int32_t blockLength =
      msgkit::LzrwCompress(data, length, block.data(), uint32_t(block.size()));
  if (blockLength < 4) abort();
  std::vector<uint8_t> back(size);
  if (msgkit::LzrwDecompress(block.data(), uint32_t(blockLength), back.data(), length) !=
      int32_t(length)) {
    abort();
  }
  if (size > 0 && memcmp(back.data(), data, size) != 0) abort();

  // Exactly the room the block needs gives the same block; a byte less gives the stored
  // form or -1. Exact-size vectors let the sanitizers see a write past the room.
  std::vector<uint8_t> exact(static_cast<size_t>(blockLength));
  if (msgkit::LzrwCompress(data, length, exact.data(), uint32_t(exact.size())) != blockLength ||
      memcmp(exact.data(), block.data(), exact.size()) != 0) {
    abort();
  }
  std::vector<uint8_t> short1(uint32_t(blockLength) - 1);
  const int32_t shortLength = msgkit::LzrwCompress(data, length, short1.data(), uint32_t(short1.size()));
  if (shortLength != -1 && (shortLength != int32_t(length + 4) || short1[0] != 1)) abort();
  return 0;
}
