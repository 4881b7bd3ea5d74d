// OSCPacketBuffer.cpp — the process-wide pool of OSC packet buffers.
#include "osc/OSCPacketBuffer.h"

#include "msgkit/util/ObjectPool.h"

namespace msgkit {

OSCPacketBufferRef AllocateOSCPacketBuffer(int32_t byteCount, uint32_t returnWord, uint16_t returnPort) {
  static ObjectPool<OSCPacketBuffer> pool(100);
  OSCPacketBufferRef buffer(pool.ObtainObject());
  if (!buffer) return buffer;  // the pool logged the out-of-memory
  buffer->SetByteCount(byteCount);
  buffer->SetReturnWord(returnWord);
  buffer->SetReturnPort(returnPort);
  return buffer;
}

}  // namespace msgkit
