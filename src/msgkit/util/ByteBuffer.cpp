// ByteBuffer.cpp — byte buffer storage, its flattened form and the buffer pool.
#include "msgkit/util/ByteBuffer.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

// The block comes from malloc() so that AdoptBytes can take blocks from C code and
// Resize can grow in place with realloc(). The test hook fails these like NewArray.
uint8_t* AllocateBlock(uint32_t numBytes) {
  if (ShouldFailAllocation()) return nullptr;
  return static_cast<uint8_t*>(malloc(numBytes));
}

// Returns null without touching `block` on failure, whether the test hook or realloc() refuses, so
// the caller still owns the old block and its bytes. A null `block` makes realloc() act as
// malloc().
uint8_t* ReallocateBlock(uint8_t* block, uint32_t numBytes) {
  if (ShouldFailAllocation()) return nullptr;
  return static_cast<uint8_t*>(realloc(block, numBytes));
}

// The byte count must be read before Clear sets it to 0: a count of 100 keeps the block, 101 frees
// it.
void RecycleByteBuffer(ByteBuffer* buffer, void*) {
  // Small blocks stay for the next user; a large one would pin memory in the pool.
  buffer->Clear(buffer->GetNumBytes() > kByteBufferKeepBlockBytes);
}

}  // namespace

ByteBuffer::ByteBuffer(uint32_t numBytes, const uint8_t* sourceBytes) {
  // For 0 bytes Resize succeeds without allocating, so `data_` stays null and the copy and fill
  // below must be skipped.
  if (Resize(numBytes, false) != 0) return;  // logged; stays empty
  if (numBytes == 0) return;
  if (sourceBytes != nullptr) {
    memcpy(data_, sourceBytes, numBytes);
  } else {
    memset(data_, 0, numBytes);
  }
}

// The members start out empty from their initialisers, so the assignment sees a buffer with no
// block and allocates exactly the other's byte count.
ByteBuffer::ByteBuffer(const ByteBuffer& other) : FlatCountable(other) { *this = other; }

ByteBuffer::~ByteBuffer() { free(data_); }

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this == &other) return *this;
  // Grow leaves the count alone when it fails, so it is zeroed first; otherwise a failed copy
  // would still show the old bytes.
  numBytes_ = 0;
  if (Resize(other.numBytes_, false) != 0) return *this;  // logged; stays empty
  if (numBytes_ > 0) memcpy(data_, other.data_, numBytes_);
  return *this;
}

// Reached from Resize only when `numBytes` exceeds the allocated size, so it is at least 1 and
// neither allocator is asked for 0 bytes.
int32_t ByteBuffer::Grow(uint32_t numBytes, bool keepContents) {
  uint8_t* block;
  if (keepContents) {
    block = ReallocateBlock(data_, numBytes);
    if (block == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  } else {
    // The old block is freed only once the new one exists, so a failure changes nothing; both are
    // briefly held at once. Skipping realloc() here avoids copying bytes nobody wants.
    block = AllocateBlock(numBytes);
    if (block == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    free(data_);
  }
  data_ = block;
  allocatedSize_ = numBytes;
  numBytes_ = numBytes;
  return 0;
}

int32_t ByteBuffer::SetBuffer(uint32_t numBytes, const uint8_t* sourceBytes) {
  numBytes_ = 0;
  if (Resize(numBytes, false) != 0) return -1;
  // memmove because the source may lie inside this buffer's own block; such a range fits the
  // block, so Resize has not replaced it.
  if (sourceBytes != nullptr && numBytes > 0) memmove(data_, sourceBytes, numBytes);
  return 0;
}

void ByteBuffer::AdoptBytes(uint32_t numBytes, uint8_t* block) {
  // `block` must not be the block already held, which is freed here.
  free(data_);
  data_ = block;
  numBytes_ = allocatedSize_ = (block != nullptr) ? numBytes : 0;
}

void ByteBuffer::Clear(bool releaseMemory) {
  numBytes_ = 0;
  if (releaseMemory) {
    free(data_);
    data_ = nullptr;
    allocatedSize_ = 0;
  }
}

int32_t ByteBuffer::FreeExtraBytes() {
  if (allocatedSize_ <= numBytes_) return 0;
  // Handled apart because realloc() to 0 bytes has no dependable result; Clear leaves the null
  // block and zero size that belong together.
  if (numBytes_ == 0) {
    Clear(true);
    return 0;
  }
  uint8_t* block = ReallocateBlock(data_, numBytes_);
  if (block == nullptr) return -1;  // the larger block still holds every byte
  data_ = block;
  allocatedSize_ = numBytes_;
  return 0;
}

bool ByteBuffer::HasSameBytes(const ByteBuffer& other) const {
  if (this == &other) return true;
  if (numBytes_ != other.numBytes_) return false;
  return numBytes_ == 0 || memcmp(data_, other.data_, numBytes_) == 0;
}

void ByteBuffer::Flatten(uint8_t* buffer) const {
  if (numBytes_ > 0) memmove(buffer, data_, numBytes_);  // may be flattened onto itself
}

int32_t ByteBuffer::Unflatten(const uint8_t* bytes, uint32_t numBytes) {
  return SetBuffer(numBytes, bytes);
}

// Replaces the base version's detour through a temporary: the source flattens straight into this
// block. The old contents are gone even when -1 is returned.
int32_t ByteBuffer::CopyFromFlattenable(const Flattenable& source) {
  if (&source == this) return 0;
  numBytes_ = 0;
  if (Resize(source.FlattenedSize(), false) != 0) return -1;
  if (numBytes_ > 0) source.Flatten(data_);
  return 0;
}

ObjectPool<ByteBuffer>& GetByteBufferPool() {
  // Built on the first call and shared by later ones.
  static ThreadCachedObjectPool<ByteBuffer> pool(100, RecycleByteBuffer);
  return pool;
}

ByteBufferRef ObtainByteBufferFromPool(uint32_t numBytes, const uint8_t* sourceBytes) {
  return ObtainByteBufferFromPool(GetByteBufferPool(), numBytes, sourceBytes);
}

ByteBufferRef ObtainByteBufferFromPool(ObjectPool<ByteBuffer>& pool, uint32_t numBytes,
                                       const uint8_t* sourceBytes) {
  ByteBufferRef buffer(pool.ObtainObject());  // the pool logs a failure
  if (!buffer) return buffer;
  if (buffer->SetBuffer(numBytes, sourceBytes) != 0) return ByteBufferRef();
  // A recycled block still holds its last user's bytes: never let them leak out.
  if (sourceBytes == nullptr && numBytes > 0) memset(buffer->GetBuffer(), 0, numBytes);
  return buffer;
}

ByteBufferRef ObtainScratchByteBufferFromPool(uint32_t numBytes) {
  ByteBufferRef buffer(GetByteBufferPool().ObtainObject());  // the pool logs a failure
  if (buffer && buffer->SetBuffer(numBytes, nullptr) != 0) return ByteBufferRef();
  return buffer;
}

ByteBufferRef ObtainByteBufferCopyFromPool(const ByteBuffer& source) {
  ByteBufferRef buffer(GetByteBufferPool().ObtainObject());
  if (!buffer) return buffer;
  *buffer = source;
  // Assignment returns no status, so the counts reveal a failure: a 500-byte source whose block
  // was refused leaves 0 here. An empty source matches at 0 and gives a valid empty buffer.
  if (buffer->GetNumBytes() != source.GetNumBytes()) return ByteBufferRef();
  return buffer;
}

int32_t FlattenToByteBuffer(const Flattenable& object, ByteBuffer& buffer) {
  // The count is not zeroed beforehand, so on failure `buffer` keeps its old bytes and count,
  // unlike in SetBuffer.
  if (buffer.Resize(object.FlattenedSize(), false) != 0) return -1;
  if (buffer.GetNumBytes() > 0) object.Flatten(buffer.GetBuffer());
  return 0;
}

int32_t UnflattenFromByteBuffer(Flattenable& object, const ByteBuffer& buffer) {
  // A buffer without a block passes a null pointer with 0 bytes, which the object's Unflatten has
  // to cope with.
  return object.Unflatten(buffer.GetBuffer(), buffer.GetNumBytes());
}

ByteBufferRef FlattenToNewBuffer(const Flattenable& object) {
  ByteBufferRef buffer(GetByteBufferPool().ObtainObject());
  if (!buffer) return buffer;
  if (FlattenToByteBuffer(object, *buffer) != 0) return ByteBufferRef();
  return buffer;
}

}  // namespace msgkit
