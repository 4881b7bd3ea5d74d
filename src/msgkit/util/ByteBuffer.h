// ByteBuffer.h — the counted, flattenable byte array and its process-wide pool.
#pragma once

#include "msgkit/util/FlatCountable.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// A counted, growable block of bytes: the raw values of message fields ("RAWT"), the
/// buffers gateways read into and write from, and the carrier of flattened objects.
/// Take one from the pool (`ObtainByteBufferFromPool`) and hold it in a `Ref`. One thread
/// at a time. Growth is exact and never shrinks on its own; a failed allocation is logged
/// and returns -1 with the buffer as it was.
class ByteBuffer : public FlatCountable {
 public:
  /// `numBytes` bytes copied from `sourceBytes`, or zero-filled without a source. A failed
  /// allocation leaves an empty buffer (logged).
  explicit ByteBuffer(uint32_t numBytes = 0, const uint8_t* sourceBytes = nullptr);
  /// A copy of the other's bytes (empty when the block cannot be had; logged).
  ByteBuffer(const ByteBuffer& other);
  ~ByteBuffer() override;

  /// Copies the other's bytes; stays empty when the block cannot be had (logged).
  ByteBuffer& operator=(const ByteBuffer& other);

  /// Sets the byte count to `numBytes`. A block that is already large enough is kept
  /// as it is (buffers never shrink here); otherwise the block becomes exactly
  /// `numBytes` long, keeping its first bytes only with `keepContents`. Bytes past the
  /// old count are not initialised. 0, or -1 (logged) with the buffer unchanged.
  [[nodiscard]] int32_t Resize(uint32_t numBytes, bool keepContents) {
    if (allocatedSize_ >= numBytes) {
      numBytes_ = numBytes;
      return 0;
    }
    return Grow(numBytes, keepContents);
  }
  /// Sets the byte count to `numBytes`, which must not pass GetAllocatedSize(): for a
  /// writer that fills the bytes it adds itself.
  void SetNumBytesWithinBlock(uint32_t numBytes) { numBytes_ = numBytes; }
  /// Byte count 0, then Resize(numBytes, false) and a copy of `sourceBytes` when given
  /// (otherwise the bytes are whatever the block held). 0, or -1 (logged).
  [[nodiscard]] int32_t SetBuffer(uint32_t numBytes, const uint8_t* sourceBytes);
  /// Frees the current block and takes ownership of `block`, which must come from
  /// malloc() and hold `numBytes` bytes (null with 0 for none).
  void AdoptBytes(uint32_t numBytes, uint8_t* block);
  /// Byte count 0; with `releaseMemory` the block is freed too.
  void Clear(bool releaseMemory = false);
  /// Shrinks the block to exactly the byte count (freeing it at 0). 0, or -1 when the
  /// smaller block cannot be had (the buffer keeps its larger block).
  [[nodiscard]] int32_t FreeExtraBytes();
  /// True for the same object, or for equal byte counts with equal bytes.
  [[nodiscard]] bool HasSameBytes(const ByteBuffer& other) const;

  [[nodiscard]] uint8_t* GetBuffer() { return data_; }
  [[nodiscard]] const uint8_t* GetBuffer() const { return data_; }
  [[nodiscard]] uint32_t GetNumBytes() const { return numBytes_; }
  [[nodiscard]] uint32_t GetAllocatedSize() const { return allocatedSize_; }

  // Flattenable: the valid bytes as they are, type code "RAWT"; takes any type code.
  [[nodiscard]] bool HasFixedSize() const override { return false; }
  [[nodiscard]] uint32_t TypeCode() const override { return kRawTypeCode; }
  [[nodiscard]] uint32_t FlattenedSize() const override { return numBytes_; }
  void Flatten(uint8_t* buffer) const override;
  [[nodiscard]] bool TakesTypeCode(uint32_t) const override { return true; }
  /// Fails only for lack of memory; any byte count, 0 included, is taken.
  [[nodiscard]] int32_t Unflatten(const uint8_t* bytes, uint32_t numBytes) override;
  /// Sized to the source's flattened size (old contents dropped), then filled by it.
  [[nodiscard]] int32_t CopyFromFlattenable(const Flattenable& source) override;

 private:
  // Resize's path for a block too small.
  [[nodiscard]] int32_t Grow(uint32_t numBytes, bool keepContents);

  uint8_t* data_ = nullptr;  // from malloc(); null exactly when allocatedSize_ is 0
  uint32_t numBytes_ = 0;
  uint32_t allocatedSize_ = 0;
};

using ByteBufferRef = Ref<ByteBuffer>;

/// Buffers that held at most this many bytes keep their block when recycled.
constexpr uint32_t kByteBufferKeepBlockBytes = 100;

/// The process-wide pool of byte buffers (100 spares).
[[nodiscard]] ObjectPool<ByteBuffer>& GetByteBufferPool();

/// A pooled buffer of `numBytes` bytes copied from `sourceBytes`, or zero-filled without a
/// source, so a recycled block never hands its old bytes to a new user. Empty when the
/// buffer or its block cannot be allocated (logged).
[[nodiscard]] ByteBufferRef ObtainByteBufferFromPool(uint32_t numBytes,
                                                     const uint8_t* sourceBytes = nullptr);
[[nodiscard]] ByteBufferRef ObtainByteBufferFromPool(ObjectPool<ByteBuffer>& pool,
                                                     uint32_t numBytes,
                                                     const uint8_t* sourceBytes = nullptr);
/// A pooled buffer of `numBytes` bytes left as the block held them, for a writer that
/// fills every byte it later reads or sends (gather and spill buffers, a body being read):
/// zeroing 64 KiB per buffer would cost more than the bytes it carries. Never hand its
/// unwritten bytes on. Empty when the buffer or its block cannot be allocated (logged).
[[nodiscard]] ByteBufferRef ObtainScratchByteBufferFromPool(uint32_t numBytes);
/// A pooled copy of `source`; empty when its block cannot be allocated (logged).
[[nodiscard]] ByteBufferRef ObtainByteBufferCopyFromPool(const ByteBuffer& source);

/// Resizes `buffer` to the object's flattened size and flattens the object into it.
/// 0, or -1 (logged) when the buffer cannot grow.
[[nodiscard]] int32_t FlattenToByteBuffer(const Flattenable& object, ByteBuffer& buffer);
/// The object's Unflatten on the buffer's bytes.
[[nodiscard]] int32_t UnflattenFromByteBuffer(Flattenable& object, const ByteBuffer& buffer);
/// A pooled buffer holding the object's flattened form; empty on out of memory (logged).
[[nodiscard]] ByteBufferRef FlattenToNewBuffer(const Flattenable& object);

}  // namespace msgkit
