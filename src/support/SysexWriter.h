// SysexWriter.h — builds frame sysex messages (F0 1F 7E class device command … sum F7).
#pragma once

#include "msgkit/util/ByteBuffer.h"
#include "support/TargetDSPSet.h"

#include <cstdint>
#include <cstring>

namespace msgkit {

/// Frame sysex framing bytes.
constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kFrameSysexId0 = 0x1F;
constexpr uint8_t kFrameSysexId1 = 0x7E;
/// Class and command of the targeted form that folds a message for several devices
/// (or one playback unit) inside a device bitmap.
constexpr uint8_t kTargetedSysexClass = 0x31;
constexpr uint8_t kTargetedSysexCommand = 0x08;
/// Bytes of a plain header, F0 included, and of checksum plus F7.
constexpr uint32_t kFrameSysexHeaderBytes = 6;
constexpr uint32_t kFrameSysexTrailerBytes = 2;

/// The 7-bit checksum of a frame sysex: the negated 8-bit sum of `bytes`, masked to 7
/// bits. Given every byte after F0 up to the last payload byte, the sum of those bytes
/// plus the checksum is 0 modulo 128.
[[nodiscard]] uint8_t ComputeFrameSysexChecksum(const uint8_t* bytes, uint32_t numBytes);

/// One frame sysex under construction in one growing pooled buffer: begin (plain or
/// targeted), append payload, Finish (checksum and F7), then hand to an ISysexSender.
/// Owned by the code that builds it; one thread at a time. Every append returns -1 on
/// out of memory (logged) and leaves the bytes so far; a failed begin leaves the writer
/// empty and active. Begun for an empty target set the writer is inactive, and
/// FinishAndSendSysex then sends nothing.
class SysexWriter {
 public:
  SysexWriter() = default;
  /// BeginTargetedMessage at once; on failure the writer is empty (Finish then fails).
  SysexWriter(const TargetDSPSet& targets, uint8_t classByte, uint8_t command);
  /// Copies the other's bytes, active flag and read position (empty when out of memory).
  SysexWriter(const SysexWriter& other);
  SysexWriter& operator=(const SysexWriter& other);
  ~SysexWriter() = default;

  /// No bytes, active, read position 0.
  void Reset();
  /// Starts F0 1F 7E class device command. Note the order: device first, class second.
  [[nodiscard]] int32_t BeginMessage(uint8_t device, uint8_t classByte, uint8_t command);
  /// Starts a message for `targets`: nothing (inactive) for no target; the plain header
  /// for one card (id below 64); otherwise the targeted form (class 0x31, command 0x08,
  /// device 63 for several targets or unit id - 64 for one playback unit, the bitmap
  /// span, then the inner header 1F 7E class device command).
  [[nodiscard]] int32_t BeginTargetedMessage(const TargetDSPSet& targets, uint8_t classByte,
                                             uint8_t command);
  /// Appends the bytes unchanged (keeping them below 0x80 is the caller's duty).
  [[nodiscard]] int32_t AppendBytes(const uint8_t* data, uint32_t length) {
    uint8_t* room = Reserve(length);
    if (room == nullptr) return length == 0 ? EnsureBuffer() : -1;
    memcpy(room, data, length);
    return 0;
  }
  /// Appends value & 0x7F.
  [[nodiscard]] int32_t AppendByte(uint8_t value) {
    uint8_t* room = Reserve(1);
    if (room == nullptr) return -1;
    *room = value & 0x7F;
    return 0;
  }
  /// Appends the five 7-bit groups of `value`, least significant first.
  [[nodiscard]] int32_t AppendUInt32(uint32_t value);
  /// Appends `numGroups` 7-bit groups of `value`, least significant first; groups past
  /// bit 31 are 0. -1 for more than kMaxValueGroups groups.
  [[nodiscard]] int32_t AppendValue(uint32_t value, uint32_t numGroups) {
    if (numGroups > kMaxValueGroups) return RejectValueGroups(numGroups);
    uint8_t* room = Reserve(numGroups);
    if (room == nullptr) return numGroups == 0 ? EnsureBuffer() : -1;
    for (uint32_t i = 0; i < numGroups; ++i) room[i] = uint8_t((value >> (7 * i)) & 0x7F);
    return 0;
  }
  /// Grows the bytes by `length` and returns where the new bytes go (left for the caller
  /// to fill); null, with the bytes as they were, on out of memory or for `length` 0.
  [[nodiscard]] uint8_t* Reserve(uint32_t length) {
    ByteBuffer* buffer = buffer_.GetItem();
    if (buffer != nullptr && length > 0) {
      const uint32_t used = buffer->GetNumBytes();
      if (buffer->GetAllocatedSize() - used >= length) {
        buffer->SetNumBytesWithinBlock(used + length);
        return buffer->GetBuffer() + used;
      }
    }
    return ReserveSlow(length);
  }
  /// Appends the checksum and F7. -1 when nothing was ever appended.
  [[nodiscard]] int32_t Finish();
  /// Appends the header (F0 when `withStart`, then 1F 7E class device command) without
  /// touching the active flag or the read position.
  [[nodiscard]] int32_t WriteHeader(uint8_t device, uint8_t classByte, uint8_t command,
                                    bool withStart);

  /// The bytes so far (null and 0 before the first append).
  [[nodiscard]] const uint8_t* GetData() const;
  [[nodiscard]] uint32_t GetLength() const;
  /// The byte at `index`, 0 at or past the end.
  [[nodiscard]] uint8_t GetByte(uint32_t index) const;
  [[nodiscard]] bool IsActive() const { return active_ != 0; }
  [[nodiscard]] uint32_t GetReadPos() const { return readPos_; }

  /// Debug dump to standard output: "LegacySysex %p: readPos=%lu [f0 1f … ]".
  void PrintToStream() const;

  static constexpr uint32_t kMaxValueGroups = 5;
  /// The first buffer's room; later growth doubles the needed length.
  static constexpr uint32_t kInitialBufferBytes = 20;

 private:
  // Drops the buffer and sets the start state (active, read position 0).
  void Restart();
  // Reserve's path for a first or growing block.
  [[nodiscard]] uint8_t* ReserveSlow(uint32_t length);
  // An empty append still takes the first block, so GetData is not null after it.
  [[nodiscard]] int32_t EnsureBuffer();
  [[nodiscard]] static int32_t RejectValueGroups(uint32_t numGroups);

  ByteBufferRef buffer_;
  uint32_t readPos_ = 0;
  uint8_t active_ = 1;
};

/// Whatever delivers finished frame sysexes towards the frame (a frame session, or a
/// batch sender in front of one).
class ISysexSender {
 public:
  virtual ~ISysexSender();
  /// Takes a finished message; 0 when accepted for sending, non-zero otherwise.
  [[nodiscard]] virtual int32_t SendSysex(const SysexWriter& writer) = 0;
};

/// 0 without sending for an inactive or empty writer; -1 when Finish fails; else the
/// sender's result for the finished writer.
[[nodiscard]] int32_t FinishAndSendSysex(ISysexSender& sender, SysexWriter& writer);

class AbstractSysexIOGateway;

/// Sends a finished writer's bytes the way the frame sessions do: appended to `capture`
/// while one is set (a capture that cannot grow drops them, as a failed send would, and
/// answers 0), else queued on `gateway` (none: dropped, 0). -1 when an empty writer or a
/// failed allocation keeps the bytes from being queued.
[[nodiscard]] int32_t CaptureOrQueueSysex(const SysexWriter& writer, ByteBuffer* capture,
                                          AbstractSysexIOGateway* gateway);

}  // namespace msgkit
