// SysexGatewayFuzz.cpp — feeds outside bytes through the sysex gateway's read path and echoes what it delivers.
#include "support/FuzzSetup.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "support/TKSysexMessageIOGateway.h"

#include <cstddef>
#include <cstdint>

namespace {

// Checks what the framing hands over and sends it back the way it came, so the output
// side runs on the same bytes.
class EchoGateway : public msgkit::TKSysexMessageIOGateway {
 public:
  int32_t SysexToMessage(msgkit::AbstractGatewayMessageReceiver&, const uint8_t* payload, uint32_t length,
                         uint32_t kind, const uint64_t* receiveTime) override {
    if (receiveTime != nullptr || payload == nullptr || length > kReceiveBufferBytes) __builtin_trap();
    if (kind == msgkit::kSysexKindQuarterFrame && length != 1) __builtin_trap();
    if (kind == msgkit::kSysexKindFullFrame && length != 8) __builtin_trap();
    if (kind == msgkit::kSysexKindChecksummed && (length < 2 || payload[0] != 0x1F || payload[1] != 0x7E)) {
      __builtin_trap();
    }
    if (kind > msgkit::kMaxSysexKind) __builtin_trap();
    if (refuse_ && (payload[0] & 1) != 0) return -1;  // exercises the error lines
    msgkit::SysexBufferRef buffer = msgkit::NewSysexBuffer(length, kind);
    if (!buffer) return -1;
    const uint32_t room = buffer->GetPayloadLength();
    for (uint32_t i = 0; i < length && i < room; ++i) buffer->GetPayload()[i] = payload[i];
    buffer->FinishFraming();
    return QueueSysex(buffer, (++count_ & 1) != 0);
  }
  int32_t MessageToSysexes(const msgkit::MessageRef&) override { return -1; }
  void SetRefuse(bool refuse) { refuse_ = refuse; }

 private:
  bool refuse_ = false;
  uint32_t count_ = 0;
};

// A stream whose source changes inside every other read, as a failover does: the
// gateway is told while its read is under way.
class SwitchingStream : public msgkit::MemoryBufferDataIO {
 public:
  SwitchingStream(const uint8_t* data, uint32_t size, uint8_t* out, uint32_t outSize)
      : MemoryBufferDataIO(data, size, out, outSize) {}
  int32_t Read(uint8_t* buffer, uint32_t size) override {
    if (gateway_ != nullptr && (++reads_ & 1) == 0) gateway_->DiscardPendingInput();
    return MemoryBufferDataIO::Read(buffer, size);
  }
  void SetGateway(msgkit::TKSysexMessageIOGateway* gateway) { gateway_ = gateway; }

 private:
  msgkit::TKSysexMessageIOGateway* gateway_ = nullptr;  // owns this stream
  uint32_t reads_ = 0;
};

class NullReceiver : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const msgkit::MessageRef&, void*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 20) return 0;
  // Byte 0: bytes per read (0: as many as fit); byte 1: ignore checksums, refuse some,
  // small reads, a reset at the end, datagram input, a source change after every read.
  const int32_t perRead = data[0] == 0 ? -1 : data[0];
  const uint8_t flags = data[1];
  static uint8_t written[1u << 16];
  msgkit::Ref<EchoGateway> gateway(new EchoGateway);
  msgkit::Ref<SwitchingStream> stream(new SwitchingStream(data + 2, uint32_t(size - 2), written, sizeof(written)));
  stream->SetReadLimitPerCall(perRead);
  if ((flags & 32) != 0) stream->SetGateway(gateway.GetItem());
  gateway->ReplaceDataIO(stream);
  gateway->SetIgnoreChecksums((flags & 1) != 0);
  gateway->SetRefuse((flags & 2) != 0);
  gateway->SetDatagramInput((flags & 16) != 0);
  NullReceiver receiver;
  while (gateway->ReceiveMessages(receiver, (flags & 4) != 0 ? 100 : msgkit::AbstractMessageIOGateway::kNoByteLimit) > 0) {
    if (gateway->GetReceiveFill() >= msgkit::TKSysexMessageIOGateway::kReceiveBufferBytes) __builtin_trap();
    if ((flags & 16) != 0 && gateway->GetReceiveFill() != 0) __builtin_trap();  // nothing outlives a datagram
    (void)gateway->WriteQueuedMessages(512);  // a full region ends with -1: fine here
  }
  if ((flags & 8) != 0) gateway->DiscardQueuedOutput();
  (void)gateway->WriteQueuedMessages(msgkit::AbstractMessageIOGateway::kNoByteLimit);
  return 0;
}
