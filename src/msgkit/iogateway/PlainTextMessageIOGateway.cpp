// PlainTextMessageIOGateway.cpp — a gateway for line-oriented text streams (device shells).
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"

#include "msgkit/util/Log.h"

#include <cstring>

namespace msgkit {

PlainTextMessageIOGateway::PlainTextMessageIOGateway() = default;

PlainTextMessageIOGateway::~PlainTextMessageIOGateway() = default;

bool PlainTextMessageIOGateway::HasPendingOutput() const {
  return current_ || GetOutgoingMessageQueue().GetNumItems() > 0;
}

void PlainTextMessageIOGateway::DiscardQueuedOutput() {
  AbstractMessageIOGateway::DiscardQueuedOutput();
  current_.ReleaseItem();
  outgoingLine_ = "";
  lineIndex_ = -1;
  offset_ = -1;
  previousWasCR_ = false;
  partialLine_ = "";
  partialCut_ = false;
}

int32_t PlainTextMessageIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  if (!GetDataIO()) return -1;
  uint32_t budget = maxBytes > INT32_MAX ? INT32_MAX : maxBytes;
  int32_t total = 0;
  for (;;) {
    if (!current_) {
      if (GetOutgoingMessageQueue().RemoveHeadItem(current_) != 0) return total;
      lineIndex_ = -1;
      offset_ = -1;
      continue;  // a null reference is skipped by the check above
    }
    if (offset_ < 0 || static_cast<uint32_t>(offset_) >= outgoingLine_.Length()) {
      ++lineIndex_;
      if (current_->ReadString(kLineField, static_cast<uint32_t>(lineIndex_), outgoingLine_) != 0) {
        current_.ReleaseItem();  // no more lines in this Message
        continue;
      }
      offset_ = 0;
      if (outgoingLine_.AppendString(terminator_) != 0) return -1;  // logged by String
    }
    if (budget == 0) return total;
    const uint32_t left = outgoingLine_.Length() - static_cast<uint32_t>(offset_);
    const uint32_t ask = left < budget ? left : budget;
    const int32_t n =
        GetDataIO()->Write(reinterpret_cast<const uint8_t*>(outgoingLine_.Cstr()) + offset_, ask);
    if (n < 0) return -1;
    if (n == 0) return total;  // the stream is full; go on when it is writable
    offset_ += n;
    budget -= static_cast<uint32_t>(n);
    total += n;
  }
}

int32_t PlainTextMessageIOGateway::AppendToPartial(const char* text, uint32_t length) {
  if (partialCut_ || length == 0) return 0;
  const void* zero = memchr(text, '\0', length);
  if (zero != nullptr) {
    length = static_cast<uint32_t>(static_cast<const char*>(zero) - text);
    partialCut_ = true;
  }
  if (uint64_t{partialLine_.Length()} + length > maxLineBytes_) {
    WriteLogLine(kLogError, "PlainTextMessageIOGateway (socket %i): line longer than %u bytes; dropping the stream\n",
                 GetDataIO() ? GetDataIO()->SelectSocket() : -1, maxLineBytes_);
    return -1;
  }
  const String piece(text, length);
  return partialLine_.AppendString(piece);
}

int32_t PlainTextMessageIOGateway::EndLine(MessageRef* message, const char* text, uint32_t length) {
  if (AppendToPartial(text, length) != 0) return -1;
  if (!*message) {
    *message = ObtainMessageFromPool(kPlainTextWhat);
    if (!*message) return -1;  // logged by the pool
  }
  if ((*message)->AppendString(kLineField, partialLine_) != 0) return -1;
  partialLine_ = "";
  partialCut_ = false;
  return 0;
}

int32_t PlainTextMessageIOGateway::ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) {
  if (!GetDataIO()) return -1;
  char buffer[kReadChunkBytes + 1];
  const uint32_t ask = maxBytes < kReadChunkBytes ? maxBytes : kReadChunkBytes;
  const int32_t n = GetDataIO()->Read(reinterpret_cast<uint8_t*>(buffer), ask);
  if (n < 0) {
    FlushInput(receiver);  // the last unterminated line is still a line
    return -1;
  }
  if (n == 0) return 0;

  MessageRef message;
  int32_t lineStart = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char c = buffer[i];
    if (c != '\r' && c != '\n') {
      previousWasCR_ = false;
      continue;
    }
    // CR LF is one line end even when the two arrive in different reads.
    const bool secondHalfOfCRLF = (c == '\n' && previousWasCR_);
    previousWasCR_ = (c == '\r');
    if (!secondHalfOfCRLF && EndLine(&message, buffer + lineStart, static_cast<uint32_t>(i - lineStart)) != 0) {
      return -1;
    }
    lineStart = i + 1;
  }
  if (AppendToPartial(buffer + lineStart, static_cast<uint32_t>(n - lineStart)) != 0) return -1;
  if (message) receiver.DeliverMessage(message, nullptr);
  return n;
}

void PlainTextMessageIOGateway::FlushInput(AbstractGatewayMessageReceiver& receiver) {
  if (partialLine_.Length() == 0) return;
  MessageRef message = ObtainMessageFromPool(kPlainTextWhat);
  if (!message || message->AppendString(kLineField, partialLine_) != 0) return;  // the line stays
  partialLine_ = "";
  partialCut_ = false;
  receiver.DeliverMessage(message, nullptr);
}

}  // namespace msgkit
