// ZebTCPComIOGateway.cpp — the frame link hub's sysex gateway: parsed sysex as link items, Messages as checksummed sysex.
#include "zebtcpcomd/ZebTCPComIOGateway.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "zebtcpcomd/ZebTCPComSession.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kLinkCommandClass = 0x30;
// A full-frame payload: 7F dd 01 01 hr mn sc fr; the packed time code is its last four.
constexpr uint32_t kFullFrameBytes = 8;
constexpr uint32_t kFullFrameTimeOffset = 4;
// Frame sysex: 1F 7E class device ...; a device byte with this bit carries no checksum.
constexpr uint32_t kDeviceByte = 3;
constexpr uint8_t kUncheckedDeviceBit = 0x40;

bool IsLinkCommand(const uint8_t* payload, uint32_t length) {
  return length > 4 && payload[0] == 0x1F && payload[1] == 0x7E && payload[2] == kLinkCommandClass;
}

}  // namespace

// Checksums are verified here, not left to the final receiver: every sysex relayed goes
// out re-framed with a fresh checksum, which would make a corrupt one look valid.
ZebTCPComIOGateway::ZebTCPComIOGateway() { SetIgnoreChecksums(false); }

ZebTCPComIOGateway::~ZebTCPComIOGateway() = default;

bool ZebTCPComIOGateway::IsChecksumExempt(const uint8_t* body, uint32_t length) const {
  return length > kDeviceByte && (body[kDeviceByte] & kUncheckedDeviceBit) != 0;
}

int32_t ZebTCPComIOGateway::SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                           uint32_t length, uint32_t kind, const uint64_t* receiveTime) {
  switch (kind) {
    case kSysexKindChecksummed: {
      SysexLinkItem item(int32_t(kind), IsLinkCommand(payload, length) ? kLinkItemCommand : kLinkItemPassThrough,
                         payload, length, receiveTime);
      receiver.DeliverMessage(MessageRef(), &item);
      break;
    }
    case kSysexKindFullFrame: {
      if (length != kFullFrameBytes) break;
      // The four time bytes are the packed time code, most significant first.
      SysexLinkItem item(int32_t(kind), kLinkItemTimeCode, payload + kFullFrameTimeOffset, 4, receiveTime);
      receiver.DeliverMessage(MessageRef(), &item);
      break;
    }
    case kSysexKindQuarterFrame: {
      if (length < 1) break;
      SysexLinkItem item(int32_t(kind), kLinkItemQuarterFrame + payload[0], nullptr, 0, receiveTime);
      receiver.DeliverMessage(MessageRef(), &item);
      break;
    }
    case kSysexKindPlain: {
      SysexLinkItem item(int32_t(kind), kLinkItemPassThrough, payload, length, receiveTime);
      receiver.DeliverMessage(MessageRef(), &item);
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t ZebTCPComIOGateway::MessageToSysexes(const MessageRef& message) {
  if (!message) return -1;
  int32_t result = 0;
  const uint32_t count = message->CountFieldItems("sysex", kRawTypeCode);
  for (uint32_t i = 0; i < count; ++i) {
    const void* data = nullptr;
    uint32_t size = 0;
    if (message->LocateItemData("sysex", kRawTypeCode, i, data, &size) != 0) {
      result = -1;
      continue;
    }
    const SysexBufferRef buffer = NewSysexBuffer(size, kSysexKindChecksummed);
    if (!buffer) {
      result = -1;  // logged by the pool
      continue;
    }
    if (size > 0) memcpy(buffer->GetPayload(), data, size);
    buffer->FinishFraming();
    if (QueueSysex(buffer, false) != 0) result = -1;
  }
  return result;
}

int32_t ZebTCPComIOGateway::QueueSysex(const SysexBufferRef& buffer, bool priority) {
  if (TKSysexMessageIOGateway::QueueSysex(buffer, priority) != 0) return -1;
  queuedBytes_ += buffer->GetFramedLength();
  return 0;
}

int32_t ZebTCPComIOGateway::WriteQueuedMessages(uint32_t maxBytes) {
  const int32_t wrote = TKSysexMessageIOGateway::WriteQueuedMessages(maxBytes);
  if (wrote > 0) queuedBytes_ = queuedBytes_ > uint64_t(wrote) ? queuedBytes_ - uint64_t(wrote) : 0;
  if (!HasPendingOutput()) queuedBytes_ = 0;
  return wrote;
}

void ZebTCPComIOGateway::DiscardQueuedOutput() {
  TKSysexMessageIOGateway::DiscardQueuedOutput();
  queuedBytes_ = 0;
}

void ZebTCPComIOGateway::DiscardAllQueuedOutput() {
  DiscardAllOutput();
  queuedBytes_ = 0;
}

}  // namespace msgkit
