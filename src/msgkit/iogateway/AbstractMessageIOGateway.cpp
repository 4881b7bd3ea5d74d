// AbstractMessageIOGateway.cpp — the base of every gateway: outgoing queue, stream, error state.
#include "msgkit/iogateway/AbstractMessageIOGateway.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>

namespace msgkit {

namespace {
// Implements the parts gateways share: queueing output, framing read passes into batches, and
// managing raw working buffers. QueueMessage stores through the virtual AppendOutgoing and then
// notifies the listener, while ReceiveMessages wraps the subclass's ReadIncomingMessages. The
// error flag blocks queueing until DiscardQueuedOutput clears it.
constexpr uint32_t kLargeBufferBytes = 10240;
}  // namespace

AbstractMessageIOGateway::~AbstractMessageIOGateway() = default;

uint64_t AbstractMessageIOGateway::OutputStallLimit() const {
  return stream_ ? stream_->OutputStallLimit() : NeverTime;
}

void AbstractMessageIOGateway::ShutDownStream() {
  if (stream_) stream_->CloseStream();
}

void AbstractMessageIOGateway::DiscardQueuedOutput() {
  // The loop ends when a drop reports failure, as it does once the queue is empty.
  while (outgoing_.DropTailItem() == 0) {
  }
  inError_ = false;
}

int32_t AbstractMessageIOGateway::QueueMessage(const MessageRef& message) {
  if (inError_) return -1;
  if (AppendOutgoing(message) != 0) return -1;
  NoteStateChanged();
  return 0;
}

int32_t AbstractMessageIOGateway::ReceiveMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  ++receiver.passCount_;
  const int32_t result = ReadIncomingMessages(receiver, maxBytes);
  // Only the outermost pass closes the batch: a nested pass takes the count from 2 to 1 and leaves
  // it open. A failed read still gets here, so an opened batch is ended as well.
  if (--receiver.passCount_ == 0 && receiver.inBatch_) {
    receiver.inBatch_ = false;
    receiver.EndReceiveBatch();
  }
  return result;
}

int32_t AbstractMessageIOGateway::EnsureBufferSize(uint8_t** block, uint32_t* blockSize, uint32_t wantedSize,
                                                   uint32_t bytesToKeep) {
  if (*block != nullptr && *blockSize >= wantedSize) return 0;
  uint8_t* fresh = NewArray<uint8_t>(wantedSize);
  if (fresh == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  if (*block != nullptr) {
    // Never copies beyond the old block: keeping 50 bytes of a 40-byte block copies 40.
    const uint32_t keep = bytesToKeep < *blockSize ? bytesToKeep : *blockSize;
    memcpy(fresh, *block, keep < wantedSize ? keep : wantedSize);
    delete[] *block;
  }
  *block = fresh;
  *blockSize = wantedSize;
  return 0;
}

void AbstractMessageIOGateway::FreeLargeBuffer(uint8_t** block, uint32_t* blockSize) {
  // A block of exactly 10240 bytes is kept.
  if (*block == nullptr || *blockSize <= kLargeBufferBytes) return;
  delete[] *block;
  *block = nullptr;
  *blockSize = 0;
}

}  // namespace msgkit
