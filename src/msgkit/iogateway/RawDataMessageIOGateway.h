// RawDataMessageIOGateway.h — a gateway for foreign byte streams and datagrams: bytes in "rd" fields, nothing added.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"

#include <cstdint>
#include <memory>

namespace msgkit {

/// Carries bytes without framing of its own. Output writes every "rd" item of each
/// queued Message (of any type) back to back, unchanged; a Message without "rd" items is
/// dropped silently. Input has two modes: immediate (minimum chunk size 0) makes one
/// Message (what code 0) of each read — of a datagram stream, each datagram — reading at
/// most the maximum chunk size, capped at 8192 bytes; chunk mode (minimum chunk size M > 0)
/// fills "rddc" Messages of exactly M bytes, reading straight into their buffers.
/// Read or write errors return -1 (the session then drops the stream). Loop thread only.
class RawDataMessageIOGateway : public AbstractMessageIOGateway {
 public:
  static constexpr uint32_t kRawDataChunkWhat = 0x72646463;  // "rddc"
  static constexpr const char* kRawDataField = "rd";
  /// Largest read of immediate mode, whatever the maximum chunk size.
  static constexpr uint32_t kMaxScratchBytes = 8192;

  explicit RawDataMessageIOGateway(uint32_t minChunkSize = 0, uint32_t maxChunkSize = 0xFFFFFFFFu);
  ~RawDataMessageIOGateway() override;

  /// True while a Message is part-written or the queue holds one.
  [[nodiscard]] bool HasPendingOutput() const override;
  /// Drops the queue (clearing the error state), the part-written Message and the
  /// part-filled incoming chunk.
  void DiscardQueuedOutput() override;
  /// Writes within `maxBytes`, continuing a part-written item at its offset. An empty
  /// item ends the call; the next call goes on with the following item. The bytes
  /// written, or -1 on a write error.
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// Immediate mode: one read per call. Chunk mode: reads until the budget is used, the
  /// stream has nothing more, or the server's time slice is spent after a full chunk.
  /// The bytes read, or -1 on a read error or when memory runs out (logged).
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

  [[nodiscard]] uint32_t GetMinChunkSize() const { return minChunkSize_; }
  [[nodiscard]] uint32_t GetMaxChunkSize() const { return maxChunkSize_; }

 private:
  [[nodiscard]] int32_t ReadImmediate(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);
  [[nodiscard]] int32_t ReadChunks(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes);
  // Picks the next "rd" item of the outgoing Message; false when it has none left.
  [[nodiscard]] bool SelectNextOutgoingItem();

  MessageRef outgoing_;
  const uint8_t* outgoingData_ = nullptr;
  int32_t outgoingLength_ = -1;
  int32_t outgoingIndex_ = -1;
  int32_t outgoingOffset_ = -1;

  MessageRef incoming_;
  uint8_t* incomingData_ = nullptr;
  int32_t incomingLength_ = 0;
  int32_t incomingOffset_ = 0;

  std::unique_ptr<uint8_t[]> scratch_;
  uint32_t scratchSize_ = 0;
  uint32_t minChunkSize_;
  uint32_t maxChunkSize_;
};

using RawDataMessageIOGatewayRef = Ref<RawDataMessageIOGateway>;

}  // namespace msgkit
