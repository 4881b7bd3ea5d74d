// SysexBuffer.h — one pooled system-exclusive message of kind 0-4 with its framing.
#pragma once

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Sysex kinds: how a buffer's bytes are framed on the wire.
constexpr uint32_t kSysexKindChecksummed = 0;  // F0, payload, checksum, F7
constexpr uint32_t kSysexKindFullFrame = 1;    // MIDI time code full frame: F0, 8 bytes, F7
constexpr uint32_t kSysexKindQuarterFrame = 2; // MIDI time code quarter frame: F1, 1 byte
constexpr uint32_t kSysexKindRaw = 3;          // bytes sent as they are
constexpr uint32_t kSysexKindPlain = 4;        // F0, payload, F7 (no checksum)
constexpr uint32_t kMaxSysexKind = 4;

constexpr uint8_t kSysexQuarterFrameStart = 0xF1;
/// Free sysex buffers the process-wide pool keeps.
constexpr uint32_t kSysexBufferPoolSize = 1000;

/// The 7-bit complement of the byte sum: payload sum + checksum is 0 modulo 128.
[[nodiscard]] uint8_t SysexChecksum(const uint8_t* bytes, uint32_t count);

/// One sysex to send: a kind, a `ByteBuffer` holding the framed bytes (or, for kind 3,
/// bytes owned by a holder object) and the number of bytes to write, 0 until the framing
/// is finished. Pooled (`NewSysexBuffer`), held by `Ref`; cleared when it returns to the
/// pool. One thread at a time. Failures are -1 with the buffer unusable for sending.
class SysexBuffer : public RefCountable {
 public:
  SysexBuffer() = default;
  SysexBuffer(const SysexBuffer&) = delete;
  SysexBuffer& operator=(const SysexBuffer&) = delete;
  ~SysexBuffer() override = default;

  /// Sizes the buffer for `payloadLength` payload bytes of `kind`. With `reuse` and a
  /// non-empty current `ByteBuffer` that one is resized keeping its bytes (callers that
  /// reuse must not share it); otherwise a zero-filled one comes from the byte-buffer
  /// pool. Drops holder and external data; framed length 0. -1 for a kind above 4, a
  /// framed size above 4 GiB, or out of memory (logged).
  [[nodiscard]] int32_t Init(uint32_t payloadLength, uint32_t kind, bool reuse);
  /// Kind 3 around `buffer`'s bytes; framed length = its size.
  void SetByteBuffer(const ByteBufferRef& buffer);
  /// Kind 3 around `length` bytes at `data`, kept alive by `holder`.
  void SetExternalData(const Ref<RefCountable>& holder, const uint8_t* data, uint32_t length);

  /// Where the payload lies (after F0 or F1; the start for kind 3); null without bytes.
  [[nodiscard]] uint8_t* GetPayload() const;
  /// The payload bytes the framing leaves room for; 0 without a `ByteBuffer`.
  [[nodiscard]] uint32_t GetPayloadLength() const;
  /// Writes the kind's framing (kind 0 computes the checksum) and sets the framed length;
  /// a buffer too small for its kind gets framed length 0 and is left as it was.
  void FinishFraming();
  /// The bytes to write: the external data when set, else the `ByteBuffer`'s; null
  /// without either.
  [[nodiscard]] const uint8_t* GetData() const;
  /// Releases buffer and holder; framed length 0, no external data.
  void Clear();
  /// Debug dump of the framed bytes on standard output.
  void Print() const;

  [[nodiscard]] uint32_t GetKind() const { return kind_; }
  [[nodiscard]] uint32_t GetFramedLength() const { return framedLength_; }
  [[nodiscard]] const ByteBufferRef& GetByteBuffer() const { return buffer_; }

 private:
  uint32_t kind_ = kSysexKindChecksummed;
  ByteBufferRef buffer_;
  uint32_t framedLength_ = 0;
  Ref<RefCountable> holder_;
  const uint8_t* externalData_ = nullptr;
};

using SysexBufferRef = Ref<SysexBuffer>;

/// The process-wide pool of sysex buffers (1000 spares).
[[nodiscard]] ObjectPool<SysexBuffer>& GetSysexBufferPool();

/// A pooled buffer after `SysexBuffer::Init` for the payload length and kind; null when
/// the pool gives none or Init fails (the buffer then goes back to the pool).
[[nodiscard]] SysexBufferRef NewSysexBuffer(uint32_t payloadLength, uint32_t kind);
/// A kind-3 buffer around `buffer`'s bytes; null when the pool gives none.
[[nodiscard]] SysexBufferRef NewSysexBufferFromByteBuffer(const ByteBufferRef& buffer);
/// A kind-3 buffer around external bytes kept alive by `holder`; framed length =
/// `length`; null when the pool gives none.
[[nodiscard]] SysexBufferRef NewSysexBufferFromData(const Ref<RefCountable>& holder, const uint8_t* data,
                                                    uint32_t length);

}  // namespace msgkit
