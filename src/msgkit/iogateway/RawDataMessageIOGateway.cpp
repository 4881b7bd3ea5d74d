// RawDataMessageIOGateway.cpp — a gateway for foreign byte streams and datagrams: bytes in "rd" fields, nothing added.
#include "msgkit/iogateway/RawDataMessageIOGateway.h"

#include "msgkit/system/ExecutionCheckpoint.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

RawDataMessageIOGateway::RawDataMessageIOGateway(uint32_t minChunkSize, uint32_t maxChunkSize)
    : minChunkSize_(minChunkSize), maxChunkSize_(maxChunkSize) {}

RawDataMessageIOGateway::~RawDataMessageIOGateway() = default;

bool RawDataMessageIOGateway::HasPendingOutput() const {
  return outgoing_ || GetOutgoingMessageQueue().GetNumItems() > 0;
}

void RawDataMessageIOGateway::DiscardQueuedOutput() {
  MSGKIT_EXECUTION_CHECKPOINT();
  AbstractMessageIOGateway::DiscardQueuedOutput();
  outgoing_.ReleaseItem();
  outgoingData_ = nullptr;
  outgoingLength_ = outgoingIndex_ = outgoingOffset_ = -1;
  incoming_.ReleaseItem();
  incomingData_ = nullptr;
  incomingLength_ = incomingOffset_ = 0;
}

bool RawDataMessageIOGateway::SelectNextOutgoingItem() {
  ++outgoingIndex_;
  if (static_cast<uint32_t>(outgoingIndex_) >= outgoing_->CountFieldItems(kRawDataField)) return false;
  const void* data = nullptr;
  uint32_t size = 0;
  // An item that holds no bytes (an empty buffer) is still an item: it is written as nothing.
  if (outgoing_->LocateItemData(kRawDataField, kAnyTypeCode, static_cast<uint32_t>(outgoingIndex_), data, &size) != 0) {
    data = nullptr;
    size = 0;
  }
  outgoingData_ = static_cast<const uint8_t*>(data);
  outgoingLength_ = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  outgoingOffset_ = 0;
  return true;
}

int32_t RawDataMessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (!GetDataIO()) return -1;
  uint32_t budget = maxBytes;
  int32_t total = 0;
  for (;;) {
    if (!outgoing_) {
      if (GetOutgoingMessageQueue().RemoveHeadItem(outgoing_) != 0) return total;
      outgoingData_ = nullptr;
      outgoingLength_ = outgoingIndex_ = outgoingOffset_ = -1;
      continue;  // a null entry is skipped by the check above
    }
    if (outgoingOffset_ < 0 || outgoingOffset_ >= outgoingLength_) {
      if (!SelectNextOutgoingItem()) {
        outgoing_.ReleaseItem();  // all written; the next queued Message follows at once
        continue;
      }
    }
    if (outgoingOffset_ >= outgoingLength_) return total;  // an empty item: one call for nothing

    const uint32_t left = static_cast<uint32_t>(outgoingLength_ - outgoingOffset_);
    const uint32_t ask = left < budget ? left : budget;
    if (ask == 0) return total;
    const int32_t written = GetDataIO()->Write(outgoingData_ + outgoingOffset_, ask);
    if (written < 0) return -1;
    if (written == 0) return total;
    outgoingOffset_ += written;
    budget -= static_cast<uint32_t>(written);
    if (total > INT32_MAX - written) return total;  // never reached: budgets are far smaller
    total += written;
  }
}

int32_t RawDataMessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (!GetDataIO()) return -1;
  return minChunkSize_ == 0 ? ReadImmediate(receiver, maxBytes) : ReadChunks(receiver, maxBytes);
}

int32_t RawDataMessageIOGateway::ReadImmediate(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  if (!scratch_) {
    uint32_t size = maxChunkSize_ < kMaxScratchBytes ? maxChunkSize_ : kMaxScratchBytes;
    if (size == 0) size = 1;  // a read must be able to move something
    scratch_.reset(NewArray<uint8_t>(size));
    if (!scratch_) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    scratchSize_ = size;
  }
  const uint32_t ask = scratchSize_ < maxBytes ? scratchSize_ : maxBytes;
  if (ask == 0) return 0;
  const int32_t got = GetDataIO()->Read(scratch_.get(), ask);
  if (got <= 0) return got;

  // When no Message can be made these bytes are lost, but the stream itself is fine.
  MessageRef message = ObtainMessageFromPool(0);
  if (message && message->AppendTypedData(kRawDataField, scratch_.get(), static_cast<uint32_t>(got), kRawTypeCode) == 0) {
    receiver.DeliverMessage(message, nullptr);
  }
  return got;
}

int32_t RawDataMessageIOGateway::ReadChunks(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  uint32_t budget = maxBytes;
  int32_t total = 0;
  for (;;) {
    if (!incoming_) {
      if (minChunkSize_ > INT32_MAX) return -1;
      MessageRef message = ObtainMessageFromPool(kRawDataChunkWhat);
      if (!message) return -1;  // logged by the pool
      ByteBufferRef buffer = ObtainByteBufferFromPool(minChunkSize_);
      if (!buffer || message->AddReferenceItem(kRawDataField, buffer, kRawTypeCode, false) != 0) {
        if (buffer) MSGKIT_WARN_OUT_OF_MEMORY;
        return -1;
      }
      incoming_ = message;
      incomingData_ = buffer->GetBuffer();
      incomingLength_ = static_cast<int32_t>(minChunkSize_);
      incomingOffset_ = 0;
    }
    const uint32_t left = static_cast<uint32_t>(incomingLength_ - incomingOffset_);
    const uint32_t ask = left < budget ? left : budget;
    if (ask == 0) return total;
    const int32_t got = GetDataIO()->Read(incomingData_ + incomingOffset_, ask);
    if (got < 0) return -1;
    if (got == 0) return total;
    incomingOffset_ += got;
    budget -= static_cast<uint32_t>(got);
    total += got;
    if (incomingOffset_ < incomingLength_) return total;

    const MessageRef full = incoming_;
    incoming_.ReleaseItem();
    incomingData_ = nullptr;
    receiver.DeliverMessage(full, nullptr);
    if (TimeSliceExpired()) return total;
  }
}

}  // namespace msgkit
