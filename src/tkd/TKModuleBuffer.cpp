// TKModuleBuffer.cpp — one queued console module command value, recycled through a pool of 500.
#include "tkd/TKModuleBuffer.h"

#include <cstring>

namespace msgkit {

namespace {
void RecycleModuleBuffer(TKModuleBuffer* buffer, void*) { buffer->Clear(); }
}  // namespace

void TKModuleBuffer::SetData(const uint8_t* data, uint8_t length) {
  if (length > kStorageBytes) length = kStorageBytes;
  if (length > 0) memcpy(data_, data, length);
  length_ = length;
}

bool TKModuleBuffer::HoldsData(const uint8_t* data, uint8_t length) const {
  return length == length_ && (length == 0 || memcmp(data, data_, length) == 0);
}

ObjectPool<TKModuleBuffer>& GetModuleBufferPool() {
  static ObjectPool<TKModuleBuffer> pool(kModuleBufferPoolSize, RecycleModuleBuffer);
  return pool;
}

TKModuleBufferRef NewModuleBuffer() { return TKModuleBufferRef(GetModuleBufferPool().ObtainObject()); }

}  // namespace msgkit
