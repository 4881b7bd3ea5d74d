// TKControlIOGateway.cpp — the console daemon's sysex gateway on its link to the frame link hub.
#include "tkd/TKControlIOGateway.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>

namespace msgkit {

TKControlIOGateway::TKControlIOGateway() { SetMaxTimeSlice(kInputSliceMicros); }

int32_t TKControlIOGateway::SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                           uint32_t length, uint32_t kind, const uint64_t*) {
  if (kind != kSysexKindChecksummed) return -1;
  MessageRef message = ObtainMessageFromPool(kTKSysexWhat);
  if (!message || message->AppendTypedData(kTKSysexField, payload, length, kRawTypeCode) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  receiver.DeliverMessage(message);
  return 0;
}

int32_t TKControlIOGateway::MessageToSysexes(const MessageRef& message) {
  if (!message || message->what != kTKSysexWhat) return 0;
  int32_t result = 0;
  const void* data = nullptr;
  uint32_t size = 0;
  // Stops at the first index without a value, so a Message lacking the field queues nothing and
  // returns 0.
  for (uint32_t i = 0; message->LocateItemData(kTKSysexField, kRawTypeCode, i, data, &size) == 0; ++i) {
    const SysexBufferRef buffer = NewSysexBuffer(size, kSysexKindChecksummed);
    if (!buffer) {
      result = -1;  // logged by the pool
      // Only this value is lost. The -1 is kept in `result`, and later successes do not reset it.
      continue;
    }
    if (size > 0) memcpy(buffer->GetPayload(), data, size);
    // Has to come after the copy, because the checksum depends on the payload bytes.
    buffer->FinishFraming();
    // A refused sysex does not undo those queued before it, so -1 can mean that part of the
    // Message still goes out.
    if (QueueSysex(buffer, false) != 0) result = -1;
  }
  return result;
}

}  // namespace msgkit
