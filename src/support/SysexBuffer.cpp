// SysexBuffer.cpp — one pooled system-exclusive message of kind 0-4 with its framing.
#include "support/SysexBuffer.h"

#include "support/SysexWriter.h"

#include <cstdio>

namespace msgkit {

namespace {

// Framed size for a payload of `payloadLength` bytes; -1 for an unknown kind.
int64_t FramedSizeFor(uint32_t payloadLength, uint32_t kind) {
  switch (kind) {
    case kSysexKindChecksummed: return int64_t{payloadLength} + 3;
    case kSysexKindFullFrame: return 10;
    case kSysexKindQuarterFrame: return 2;
    case kSysexKindRaw: return payloadLength;
    case kSysexKindPlain: return int64_t{payloadLength} + 2;
    default: return -1;
  }
}

void RecycleSysexBuffer(SysexBuffer* buffer, void*) { buffer->Clear(); }

}  // namespace

uint8_t SysexChecksum(const uint8_t* bytes, uint32_t count) { return ComputeFrameSysexChecksum(bytes, count); }

int32_t SysexBuffer::Init(uint32_t payloadLength, uint32_t kind, bool reuse) {
  const int64_t size = FramedSizeFor(payloadLength, kind);
  if (size < 0 || size > int64_t{0xFFFFFFFF}) return -1;
  if (reuse && buffer_ && buffer_->GetNumBytes() > 0) {
    if (buffer_->Resize(static_cast<uint32_t>(size), true) != 0) return -1;  // logged by ByteBuffer
  } else {
    ByteBufferRef fresh = ObtainByteBufferFromPool(static_cast<uint32_t>(size));
    if (!fresh) return -1;  // logged by the pool
    buffer_ = fresh;
  }
  kind_ = kind;
  holder_.ReleaseItem();
  externalData_ = nullptr;
  framedLength_ = 0;
  return 0;
}

void SysexBuffer::SetByteBuffer(const ByteBufferRef& buffer) {
  kind_ = kSysexKindRaw;
  buffer_ = buffer;
  framedLength_ = buffer ? buffer->GetNumBytes() : 0;
  holder_.ReleaseItem();
  externalData_ = nullptr;
}

void SysexBuffer::SetExternalData(const Ref<RefCountable>& holder, const uint8_t* data, uint32_t length) {
  kind_ = kSysexKindRaw;
  buffer_.ReleaseItem();
  holder_ = holder;
  externalData_ = data;
  framedLength_ = data != nullptr ? length : 0;
}

uint8_t* SysexBuffer::GetPayload() const {
  if (!buffer_ || buffer_->GetNumBytes() == 0) return nullptr;
  return buffer_->GetBuffer() + (kind_ == kSysexKindRaw ? 0 : 1);
}

uint32_t SysexBuffer::GetPayloadLength() const {
  if (!buffer_) return 0;
  uint32_t framing = 0;
  switch (kind_) {
    case kSysexKindChecksummed: framing = 3; break;
    case kSysexKindFullFrame:
    case kSysexKindQuarterFrame: framing = 1; break;
    case kSysexKindPlain: framing = 2; break;
    default: framing = 0; break;
  }
  const uint32_t size = buffer_->GetNumBytes();
  return size > framing ? size - framing : 0;
}

void SysexBuffer::FinishFraming() {
  // External bytes keep the length they were given with.
  if (kind_ == kSysexKindRaw && externalData_ != nullptr) return;
  const uint32_t size = buffer_ ? buffer_->GetNumBytes() : 0;
  uint8_t* bytes = buffer_ ? buffer_->GetBuffer() : nullptr;
  framedLength_ = 0;
  switch (kind_) {
    case kSysexKindChecksummed:
      if (size < 3) return;
      bytes[0] = kSysexStart;
      bytes[size - 2] = SysexChecksum(bytes + 1, size - 3);
      bytes[size - 1] = kSysexEnd;
      framedLength_ = size;
      return;
    case kSysexKindFullFrame:
      if (size < 10) return;
      bytes[0] = kSysexStart;
      bytes[9] = kSysexEnd;
      framedLength_ = 10;
      return;
    case kSysexKindQuarterFrame:
      if (size < 2) return;
      bytes[0] = kSysexQuarterFrameStart;
      framedLength_ = 2;
      return;
    case kSysexKindRaw:
      framedLength_ = size;
      return;
    case kSysexKindPlain:
      if (size < 1) return;
      bytes[0] = kSysexStart;
      bytes[size - 1] = kSysexEnd;
      framedLength_ = size;
      return;
    default: return;
  }
}

const uint8_t* SysexBuffer::GetData() const {
  if (externalData_ != nullptr) return externalData_;
  return buffer_ ? buffer_->GetBuffer() : nullptr;
}

void SysexBuffer::Clear() {
  buffer_.ReleaseItem();
  holder_.ReleaseItem();
  framedLength_ = 0;
  externalData_ = nullptr;
}

void SysexBuffer::Print() const {
  printf("SysexBuffer %p len=%lu: ", static_cast<const void*>(this), static_cast<unsigned long>(framedLength_));
  const uint8_t* bytes = GetData();
  if (bytes == nullptr || framedLength_ == 0) {
    printf("<NULL>");
  } else {
    for (uint32_t i = 0; i < framedLength_; ++i) printf("%02x ", bytes[i]);
  }
  printf("\n");
}

ObjectPool<SysexBuffer>& GetSysexBufferPool() {
  // Per-thread spares in front: a control change takes two buffers and frees them on one loop.
  static ThreadCachedObjectPool<SysexBuffer> pool(kSysexBufferPoolSize, RecycleSysexBuffer);
  return pool;
}

SysexBufferRef NewSysexBuffer(uint32_t payloadLength, uint32_t kind) {
  SysexBufferRef buffer(GetSysexBufferPool().ObtainObject());  // the pool logs a failure
  if (!buffer) return buffer;
  if (buffer->Init(payloadLength, kind, false) != 0) return SysexBufferRef();  // back to the pool
  return buffer;
}

SysexBufferRef NewSysexBufferFromByteBuffer(const ByteBufferRef& bytes) {
  SysexBufferRef buffer(GetSysexBufferPool().ObtainObject());
  if (buffer) buffer->SetByteBuffer(bytes);
  return buffer;
}

SysexBufferRef NewSysexBufferFromData(const Ref<RefCountable>& holder, const uint8_t* data, uint32_t length) {
  SysexBufferRef buffer(GetSysexBufferPool().ObtainObject());
  if (buffer) buffer->SetExternalData(holder, data, length);
  return buffer;
}

}  // namespace msgkit
