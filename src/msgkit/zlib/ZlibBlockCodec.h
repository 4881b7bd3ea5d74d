// ZlibBlockCodec.h — zlib compressor/decompressor pair that makes and expands "zlib"/"zlic" blocks.
#pragma once

#include "msgkit/util/ByteBuffer.h"

#include <zlib.h>

#include <cstdint>

namespace msgkit {

/// One deflate and one inflate stream of one level. A block is [magic][int32 expanded
/// size][zlib data ended by a sync flush], little-endian: "zlib" blocks continue the
/// stream of the blocks before them (and must be expanded in order by one codec), "zlic"
/// blocks start a new stream. Owned by one user, one thread at a time; not copyable.
/// Failures give an empty `Ref` and are logged (hostile blocks included).
class ZlibBlockCodec {
 public:
  static constexpr uint32_t kContinuingBlockMagic = 0x7A6C6962;   // "zlib"
  static constexpr uint32_t kIndependentBlockMagic = 0x7A6C6963;  // "zlic"
  static constexpr uint32_t kBlockHeaderBytes = 8;
  /// Largest expanded size accepted by default; a block claiming more is refused unread.
  static constexpr uint32_t kDefaultMaxExpandedBytes = 64u * 1024 * 1024;

  /// `level` is clamped to 0..9. A stream that cannot initialise makes every call of its
  /// direction fail.
  explicit ZlibBlockCodec(int32_t level);
  ZlibBlockCodec(const ZlibBlockCodec&) = delete;
  ZlibBlockCodec& operator=(const ZlibBlockCodec&) = delete;
  ~ZlibBlockCodec();

  [[nodiscard]] int32_t Level() const { return level_; }
  /// Ends both streams; every later call fails.
  void ReleaseStreams();

  /// A new pooled block holding `source` compressed; with `independent` (or after a
  /// failed compression, which leaves the receiver's stream behind) a "zlic" block that
  /// starts a new stream. Empty for an empty source or on failure.
  [[nodiscard]] ByteBufferRef CompressBlock(const ByteBuffer& source, bool independent);
  [[nodiscard]] ByteBufferRef CompressBlock(const uint8_t* bytes, uint32_t numBytes, bool independent);
  /// A new pooled buffer with the block's expanded bytes. Empty for a malformed block, an
  /// expanded size above the limit, data that does not inflate to exactly that size, or
  /// out of memory. Output grows as data inflates, so a false size claim costs nothing.
  [[nodiscard]] ByteBufferRef ExpandBlock(const ByteBuffer& block);
  [[nodiscard]] ByteBufferRef ExpandBlock(const uint8_t* bytes, uint32_t numBytes);

  /// The expanded size a block records, or -1 when it is shorter than its header or has
  /// neither magic; `*outIndependent` tells a "zlic" block.
  [[nodiscard]] static int32_t ExpandedSize(const ByteBuffer& block, bool* outIndependent = nullptr);
  [[nodiscard]] static int32_t ExpandedSize(const uint8_t* bytes, uint32_t numBytes, bool* outIndependent = nullptr);

  void SetMaxExpandedBytes(uint32_t maxBytes) { maxExpandedBytes_ = maxBytes; }
  [[nodiscard]] uint32_t MaxExpandedBytes() const { return maxExpandedBytes_; }
  [[nodiscard]] bool IsDeflateReady() const { return deflateReady_; }
  [[nodiscard]] bool IsInflateReady() const { return inflateReady_; }

 private:
  int32_t level_;
  z_stream inflater_;
  bool inflateReady_ = false;
  z_stream deflater_;
  bool deflateReady_ = false;
  // Set when a compression failed part-way: the peer's stream no longer matches ours.
  bool deflateNeedsRestart_ = false;
  uint32_t maxExpandedBytes_ = kDefaultMaxExpandedBytes;
};

}  // namespace msgkit
