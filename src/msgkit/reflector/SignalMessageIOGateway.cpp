// SignalMessageIOGateway.cpp — a gateway that turns wake-up bytes into one signal delivery.
#include "msgkit/reflector/SignalMessageIOGateway.h"

namespace msgkit {

namespace {
// Reduces a burst of wake-up bytes to few signal deliveries and discards queued output.
constexpr uint32_t kMaxWakeBytesPerRead = 256;
}  // namespace

int32_t SignalMessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  GetOutgoingMessageQueue().RemoveAllItems();
  // Capped because 0xFFFFFFFF would otherwise convert to -1, a negative result.
  return static_cast<int32_t>(maxBytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : maxBytes);
}

int32_t SignalMessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  const DataIORef& stream = GetDataIO();
  if (!stream) return -1;
  uint8_t bytes[kMaxWakeBytesPerRead];
  const uint32_t wanted = maxBytes < kMaxWakeBytesPerRead ? maxBytes : kMaxWakeBytesPerRead;
  const int32_t got = stream->Read(bytes, wanted);
  // With 300 bytes waiting, reads of 256 and 44 deliver twice; 0 or an error delivers nothing.
  if (got > 0) receiver.DeliverMessage(signalMessage_, nullptr);
  return got;
}

}  // namespace msgkit
