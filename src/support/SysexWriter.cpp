// SysexWriter.cpp — builds frame sysex messages (F0 1F 7E class device command … sum F7).
#include "support/SysexWriter.h"

#include "msgkit/util/Log.h"
#include "support/AbstractSysexIOGateway.h"
#include "support/SysexBuffer.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

uint8_t ComputeFrameSysexChecksum(const uint8_t* bytes, uint32_t numBytes) {
  // Summed wide (the compiler vectorizes it); only the low 8 bits count.
  uint32_t sum = 0;
  for (uint32_t i = 0; i < numBytes; ++i) sum += bytes[i];
  return uint8_t(-uint8_t(sum)) & 0x7F;
}

SysexWriter::SysexWriter(const TargetDSPSet& targets, uint8_t classByte, uint8_t command) {
  // A failed begin leaves the writer empty, so Finish (and FinishAndSendSysex) fails.
  (void)BeginTargetedMessage(targets, classByte, command);
}

SysexWriter::SysexWriter(const SysexWriter& other) { *this = other; }

SysexWriter& SysexWriter::operator=(const SysexWriter& other) {
  if (this == &other) return *this;
  buffer_.ReleaseItem();
  // On out of memory (logged by the pool) the copy stays empty and fails to finish.
  if (other.GetLength() > 0) (void)AppendBytes(other.GetData(), other.GetLength());
  active_ = other.active_;
  readPos_ = other.readPos_;
  return *this;
}

void SysexWriter::Restart() {
  buffer_.ReleaseItem();
  active_ = 1;
  readPos_ = 0;
}

void SysexWriter::Reset() { Restart(); }

int32_t SysexWriter::BeginMessage(uint8_t device, uint8_t classByte, uint8_t command) {
  Restart();
  return WriteHeader(device, classByte, command, true);
}

int32_t SysexWriter::BeginTargetedMessage(const TargetDSPSet& targets, uint8_t classByte,
                                          uint8_t command) {
  Restart();
  const uint8_t count = targets.GetCount();
  if (count == 0) {
    active_ = 0;
    return 0;
  }
  const uint8_t sole = targets.GetSoleMember();
  if (count == 1 && sole < kFirstPlaybackDeviceId) {
    if (BeginMessage(sole, classByte, command) == 0) return 0;
    Restart();
    return -1;
  }
  const uint8_t device = count == 1 ? uint8_t(sole - kFirstPlaybackDeviceId) : kAllCardsDeviceId;
  // Bitmap span f..l: only the bytes that hold members travel.
  uint32_t first = 0, last = 0;
  bool found = false;
  for (uint32_t i = 0; i < TargetDSPSet::kBitmapBytes; ++i) {
    if (targets.GetBitmapByte(i) == 0) continue;
    if (!found) first = i;
    last = i;
    found = true;
  }
  uint8_t body[2 + TargetDSPSet::kBitmapBytes + 5];
  uint32_t n = 0;
  body[n++] = uint8_t(first & 0x7F);
  body[n++] = uint8_t((last - first + 1) & 0x7F);
  for (uint32_t i = first; i <= last; ++i) body[n++] = targets.GetBitmapByte(i) & 0x7F;
  body[n++] = kFrameSysexId0;
  body[n++] = kFrameSysexId1;
  body[n++] = classByte;
  body[n++] = device;
  body[n++] = command;
  if (BeginMessage(device, kTargetedSysexClass, kTargetedSysexCommand) == 0 &&
      AppendBytes(body, n) == 0) {
    return 0;
  }
  Restart();
  return -1;
}

uint8_t* SysexWriter::ReserveSlow(uint32_t length) {
  if (length == 0) return nullptr;
  if (!buffer_) {
    ByteBufferRef fresh = ObtainByteBufferFromPool(length > kInitialBufferBytes ? length : kInitialBufferBytes);
    if (!fresh) return nullptr;  // logged by the pool
    // The block stays at its room; only the count drops to what was appended.
    if (fresh->Resize(length, false) != 0) return nullptr;
    buffer_ = fresh;
    return buffer_->GetBuffer();
  }
  ByteBuffer& buffer = *buffer_;
  const uint32_t oldLength = buffer.GetNumBytes();
  const uint64_t newLength = uint64_t(oldLength) + length;
  if (newLength > UINT32_MAX / 2) {
    WriteLogLine(kLogError, "SysexWriter: %llu bytes is too long for one sysex\n",
                 static_cast<unsigned long long>(newLength));
    return nullptr;
  }
  if (newLength > buffer.GetAllocatedSize() && buffer.Resize(uint32_t(2 * newLength), true) != 0) {
    return nullptr;
  }
  if (buffer.Resize(uint32_t(newLength), true) != 0) return nullptr;
  return buffer.GetBuffer() + oldLength;
}

int32_t SysexWriter::EnsureBuffer() {
  if (buffer_) return 0;
  ByteBufferRef fresh = ObtainByteBufferFromPool(kInitialBufferBytes);
  if (!fresh) return -1;  // logged by the pool
  if (fresh->Resize(0, false) != 0) return -1;
  buffer_ = fresh;
  return 0;
}

int32_t SysexWriter::RejectValueGroups(uint32_t numGroups) {
  WriteLogLine(kLogError, "SysexWriter: %u value groups asked, at most %u\n", numGroups, kMaxValueGroups);
  return -1;
}

int32_t SysexWriter::AppendUInt32(uint32_t value) { return AppendValue(value, kMaxValueGroups); }

int32_t SysexWriter::Finish() {
  if (!buffer_) return -1;
  const uint32_t length = buffer_->GetNumBytes();
  const uint8_t* bytes = buffer_->GetBuffer();
  const uint8_t trailer[kFrameSysexTrailerBytes] = {
      length > 1 ? ComputeFrameSysexChecksum(bytes + 1, length - 1) : uint8_t(0), kSysexEnd};
  return AppendBytes(trailer, sizeof(trailer));
}

int32_t SysexWriter::WriteHeader(uint8_t device, uint8_t classByte, uint8_t command,
                                 bool withStart) {
  const uint8_t header[kFrameSysexHeaderBytes] = {kSysexStart, kFrameSysexId0, kFrameSysexId1,
                                                  classByte,   device,         command};
  return withStart ? AppendBytes(header, sizeof(header))
                   : AppendBytes(header + 1, sizeof(header) - 1);
}

const uint8_t* SysexWriter::GetData() const {
  return buffer_ ? buffer_->GetBuffer() : nullptr;
}

uint32_t SysexWriter::GetLength() const {
  return buffer_ ? buffer_->GetNumBytes() : 0;
}

uint8_t SysexWriter::GetByte(uint32_t index) const {
  return index < GetLength() ? GetData()[index] : 0;
}

void SysexWriter::PrintToStream() const {
  printf("LegacySysex %p: readPos=%lu [", static_cast<const void*>(this),
         static_cast<unsigned long>(readPos_));
  const uint32_t length = GetLength();
  for (uint32_t i = 0; i < length; ++i) printf("%02x ", GetData()[i]);
  printf("]\n");
}

ISysexSender::~ISysexSender() = default;

int32_t FinishAndSendSysex(ISysexSender& sender, SysexWriter& writer) {
  if (!writer.IsActive() || writer.GetLength() == 0) return 0;
  if (writer.Finish() != 0) return -1;
  return sender.SendSysex(writer);
}

int32_t CaptureOrQueueSysex(const SysexWriter& writer, ByteBuffer* capture, AbstractSysexIOGateway* gateway) {
  const uint32_t length = writer.GetLength();
  if (capture != nullptr) {
    const uint32_t used = capture->GetNumBytes();
    const uint64_t needed = uint64_t{used} + length;
    if (needed > UINT32_MAX / 2) return 0;  // dropped, as a failed growth is
    if (needed > capture->GetAllocatedSize() && capture->Resize(static_cast<uint32_t>(needed * 2), true) != 0) {
      return 0;  // dropped; the upload goes on without it
    }
    if (capture->Resize(static_cast<uint32_t>(needed), true) != 0) return 0;
    if (length > 0) memcpy(capture->GetBuffer() + used, writer.GetData(), length);
    return 0;
  }
  if (gateway == nullptr) return 0;
  if (length == 0) return -1;
  const ByteBufferRef bytes = ObtainByteBufferFromPool(length, writer.GetData());
  if (!bytes) return -1;
  const SysexBufferRef buffer = NewSysexBufferFromByteBuffer(bytes);
  if (!buffer) return -1;
  return gateway->QueueSysex(buffer, false);
}

}  // namespace msgkit
