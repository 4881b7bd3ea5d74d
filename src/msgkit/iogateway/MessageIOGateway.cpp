// MessageIOGateway.cpp — frames Messages on a byte stream as [size][encoding][body], optionally zlib-compressed.
#include "msgkit/iogateway/MessageIOGateway.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstring>

namespace msgkit {

namespace {

// A body claim is only a claim: its buffer starts at this size and grows as bytes
// actually arrive, so a peer cannot make us allocate by announcing a large body.
constexpr uint32_t kFirstBodyChunkBytes = 64 * 1024;
// Frames up to this size leave in one write (header and body copied together): one
// system call per small Message instead of two. Larger bodies are not worth the copy.
constexpr uint32_t kCoalesceFrameBytes = 16 * 1024;

bool IsZlibEncoding(uint32_t encoding) {
  return encoding > MessageIOGateway::kEncodingPlain && encoding <= MessageIOGateway::kEncodingZlibLast;
}

uint32_t ClampBudget(uint32_t maxBytes) { return maxBytes > INT32_MAX ? INT32_MAX : maxBytes; }

}  // namespace

MessageIOGateway::MessageIOGateway(uint32_t outgoingEncoding) : outgoingEncoding_(outgoingEncoding) {}

MessageIOGateway::~MessageIOGateway() = default;

bool MessageIOGateway::HasPendingOutput() const {
  if (IsInError()) return false;
  return sendBody_.buffer || GetOutgoingMessageQueue().GetNumItems() > 0;
}

void MessageIOGateway::DiscardQueuedOutput() {
  AbstractMessageIOGateway::DiscardQueuedOutput();
  sendCodec_.reset();
  receiveCodec_.reset();
  sendHeader_.Drop();
  sendBody_.Drop();
  receiveHeader_.Drop();
  receiveBody_.Drop();
  receiveBodySize_ = 0;
}

void MessageIOGateway::SetMaxIncomingMessageSize(uint32_t maxBytes) {
  maxIncomingBytes_ = maxBytes;
  if (receiveCodec_) receiveCodec_->SetMaxExpandedBytes(maxBytes);
}

void MessageIOGateway::SetAboutToFlattenCallback(MessageHook hook, void* userData) {
  aboutToFlatten_ = hook;
  aboutToFlattenData_ = userData;
}

void MessageIOGateway::SetFlattenedCallback(MessageHook hook, void* userData) {
  flattened_ = hook;
  flattenedData_ = userData;
}

void MessageIOGateway::SetUnflattenedCallback(MessageHook hook, void* userData) {
  unflattened_ = hook;
  unflattenedData_ = userData;
}

int32_t MessageIOGateway::StreamSocket() const { return GetDataIO() ? GetDataIO()->SelectSocket() : -1; }

ZlibBlockCodec* MessageIOGateway::CodecForEncoding(uint32_t encoding, std::unique_ptr<ZlibBlockCodec>& slot) {
  if (!IsZlibEncoding(encoding)) return nullptr;
  const int32_t level = static_cast<int32_t>(encoding - kEncodingPlain);
  if (slot && slot->Level() == level) return slot.get();
  // A new level means a new stream: the peer does the same when it sees the level change.
  slot.reset(NewObject<ZlibBlockCodec>(level));
  if (!slot) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  slot->SetMaxExpandedBytes(maxIncomingBytes_);
  return slot.get();
}

int32_t MessageIOGateway::BodySizeFromHeader(const uint8_t* header) const {
  const uint32_t encoding = ReadLittle32(header + 4);
  if (encoding < kEncodingPlain || encoding > kEncodingZlibLast) return -1;
  return static_cast<int32_t>(ReadLittle32(header));
}

ByteBufferRef MessageIOGateway::FlattenForSending(const MessageRef& message, uint8_t* header) {
  if (!message) return ByteBufferRef();
  ByteBufferRef body = FlattenToNewBuffer(*message);
  if (!body) return ByteBufferRef();  // logged by the pool
  uint32_t encoding = kEncodingPlain;
  if (body->GetNumBytes() >= kMinCompressBytes) {
    ZlibBlockCodec* codec = CodecForEncoding(outgoingEncoding_, sendCodec_);
    if (codec != nullptr) {
      body = codec->CompressBlock(*body, false);
      if (!body) return ByteBufferRef();  // logged by the codec
      encoding = kEncodingPlain + static_cast<uint32_t>(codec->Level());
    }
  }
  WriteLittle32(header, body->GetNumBytes());
  WriteLittle32(header + 4, encoding);
  return body;
}

MessageRef MessageIOGateway::UnflattenReceived(const ByteBufferRef& body, const uint8_t* header) {
  MessageRef message = ObtainMessageFromPool(0);
  if (!message) return MessageRef();
  if (body->GetNumBytes() != ReadLittle32(header)) return MessageRef();
  const uint32_t encoding = ReadLittle32(header + 4);
  ByteBufferRef flat = body;
  if (IsZlibEncoding(encoding)) {
    ZlibBlockCodec* codec = CodecForEncoding(encoding, receiveCodec_);
    if (codec == nullptr) return MessageRef();
    flat = codec->ExpandBlock(*body);
    if (!flat) return MessageRef();  // logged by the codec
  }
  if (message->Unflatten(flat->GetBuffer(), flat->GetNumBytes()) != 0) {
    WriteLogLine(kLogError, "MessageIOGateway (socket %i): a %u-byte body (encoding 0x%08x) is not a Message\n",
                 StreamSocket(), flat->GetNumBytes(), encoding);
    return MessageRef();
  }
  return message;
}

bool MessageIOGateway::WriteFrom(Transfer& transfer, uint32_t* budget, int32_t* written) {
  const uint32_t left = transfer.buffer->GetNumBytes() - transfer.offset;
  const uint32_t ask = left < *budget ? left : *budget;
  const int32_t n = GetDataIO()->Write(transfer.buffer->GetBuffer() + transfer.offset, ask);
  if (n < 0) {
    SetInError(true);
    return false;
  }
  *budget -= static_cast<uint32_t>(n);
  *written += n;
  transfer.offset += static_cast<uint32_t>(n);
  if (transfer.offset == transfer.buffer->GetNumBytes()) transfer.Drop();
  return static_cast<uint32_t>(n) == ask;
}

int32_t MessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  if (maxBytes == 0) return 0;
  if (!GetDataIO()) {
    SetInError(true);
    return -1;
  }
  uint32_t budget = ClampBudget(maxBytes);
  int32_t written = 0;
  Queue<MessageRef>& queue = GetOutgoingMessageQueue();
  while (budget > 0) {
    if (IsInError()) return -1;
    if (!sendBody_.buffer) {
      MessageRef next;
      while (queue.RemoveHeadItem(next) == 0 && !next) {
      }
      if (!next) {
        // Nagle would hold a short last frame back for up to 200 ms: push it out now.
        if (GetFlushOnEmpty() && written > 0) GetDataIO()->FlushPendingOutput();
        return written;
      }
      if (aboutToFlatten_ != nullptr) aboutToFlatten_(next, aboutToFlattenData_);
      sendHeader_.Attach(ObtainByteBufferFromPool(HeaderSize()));
      if (sendHeader_.buffer) sendBody_.Attach(FlattenForSending(next, sendHeader_.buffer->GetBuffer()));
      if (!sendHeader_.buffer || !sendBody_.buffer) {
        sendHeader_.Drop();
        sendBody_.Drop();
        SetInError(true);
        continue;
      }
      if (flattened_ != nullptr) flattened_(next, flattenedData_);
      CoalesceSmallFrame();
    }
    if (sendHeader_.buffer && !WriteFrom(sendHeader_, &budget, &written)) break;
    if (!sendHeader_.buffer && budget > 0 && !WriteFrom(sendBody_, &budget, &written)) break;
  }
  return IsInError() ? -1 : written;
}

void MessageIOGateway::CoalesceSmallFrame() {
  const uint32_t headerBytes = sendHeader_.buffer->GetNumBytes();
  const uint32_t bodyBytes = sendBody_.buffer->GetNumBytes();
  if (uint64_t{headerBytes} + bodyBytes > kCoalesceFrameBytes) return;
  ByteBufferRef frame = ObtainByteBufferFromPool(headerBytes + bodyBytes);
  if (!frame) return;  // two writes then; the pool logged the shortage
  memcpy(frame->GetBuffer(), sendHeader_.buffer->GetBuffer(), headerBytes);
  memcpy(frame->GetBuffer() + headerBytes, sendBody_.buffer->GetBuffer(), bodyBytes);
  sendHeader_.Drop();
  sendBody_.Attach(frame);
}

void MessageIOGateway::FailReading(const char* what) {
  SetInError(true);
  WriteLogLine(kLogError, "MessageIOGateway (socket %i): %s; dropping the stream\n", StreamSocket(), what);
}

bool MessageIOGateway::ReadInto(Transfer& transfer, uint32_t size, uint32_t* budget, int32_t* read) {
  while (transfer.offset < size) {
    ByteBuffer& buffer = *transfer.buffer;
    if (transfer.offset == buffer.GetNumBytes()) {
      // Filled what has arrived so far: grow towards the announced size.
      const uint64_t doubled = uint64_t{buffer.GetNumBytes()} * 2;
      const uint32_t next = doubled < size ? static_cast<uint32_t>(doubled) : size;
      if (buffer.Resize(next, true) != 0) {
        SetInError(true);  // logged by the buffer
        return false;
      }
    }
    const uint32_t room = buffer.GetNumBytes() - transfer.offset;
    const uint32_t ask = room < *budget ? room : *budget;
    if (ask == 0) return false;  // budget spent
    const int32_t n = GetDataIO()->Read(buffer.GetBuffer() + transfer.offset, ask);
    if (n < 0) {
      const bool midFrame = (transfer.offset > 0 || &transfer == &receiveBody_);
      SetInError(true);
      if (midFrame) {
        WriteLogLine(kLogError, "MessageIOGateway (socket %i): stream ended inside a frame (%u of %u bytes)\n",
                     StreamSocket(), transfer.offset, size);
      } else {
        WriteLogLine(kLogDebug, "MessageIOGateway (socket %i): stream ended\n", StreamSocket());
      }
      return false;
    }
    *budget -= static_cast<uint32_t>(n);
    *read += n;
    transfer.offset += static_cast<uint32_t>(n);
    if (static_cast<uint32_t>(n) < ask) return false;  // short read: the rest comes later
  }
  return true;
}

int32_t MessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  if (maxBytes == 0) return 0;
  if (!GetDataIO()) {
    SetInError(true);
    return -1;
  }
  uint32_t budget = ClampBudget(maxBytes);
  int32_t read = 0;
  const uint32_t headerSize = HeaderSize();
  bool firstStep = true;
  while (!IsInError()) {
    // One busy peer must not starve the others: stop when the loop's slice is spent.
    if (!firstStep && TimeSliceExpired()) break;
    firstStep = false;

    if (!receiveBody_.buffer) {
      if (!receiveHeader_.buffer) {
        receiveHeader_.Attach(ObtainByteBufferFromPool(headerSize));
        if (!receiveHeader_.buffer) {
          SetInError(true);  // logged by the pool
          break;
        }
      }
      if (!ReadInto(receiveHeader_, headerSize, &budget, &read)) break;
      const uint8_t* header = receiveHeader_.buffer->GetBuffer();
      const int32_t bodySize = BodySizeFromHeader(header);
      if (bodySize < 0) {
        WriteLogLine(kLogError,
                     "MessageIOGateway (socket %i): refusing frame header (size 0x%08x, encoding 0x%08x); dropping "
                     "the stream\n",
                     StreamSocket(), ReadLittle32(header), ReadLittle32(header + 4));
        SetInError(true);
        break;
      }
      if (static_cast<uint32_t>(bodySize) > maxIncomingBytes_) {
        WriteLogLine(kLogError, "MessageIOGateway (socket %i): body of %i bytes exceeds limit %u; dropping the stream\n",
                     StreamSocket(), bodySize, maxIncomingBytes_);
        SetInError(true);
        break;
      }
      receiveBodySize_ = static_cast<uint32_t>(bodySize);
      const uint32_t first = receiveBodySize_ < kFirstBodyChunkBytes ? receiveBodySize_ : kFirstBodyChunkBytes;
      receiveBody_.Attach(ObtainByteBufferFromPool(first));
      if (!receiveBody_.buffer) {
        SetInError(true);  // logged by the pool
        break;
      }
      if (budget == 0) break;
    }

    if (!ReadInto(receiveBody_, receiveBodySize_, &budget, &read)) break;
    const MessageRef message = UnflattenReceived(receiveBody_.buffer, receiveHeader_.buffer->GetBuffer());
    receiveHeader_.Drop();
    receiveBody_.Drop();
    if (!message) {
      FailReading("a frame's body could not be read as a Message");
      break;
    }
    if (unflattened_ != nullptr) unflattened_(message, unflattenedData_);
    receiver.DeliverMessage(message, nullptr);
    if (budget == 0) break;
  }
  return IsInError() ? -1 : read;
}

}  // namespace msgkit
