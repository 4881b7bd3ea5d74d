// BatchSysexSender.cpp — collects frame sysexes in a batch and ships them as one file upload.
#include "support/BatchSysexSender.h"

#include "msgkit/system/ExecutionCheckpoint.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/Lzrw1a.h"

#include <cstring>
#include <memory>

namespace msgkit {

namespace {

// Room given to the compressor: twice the input plus slack, far above the one group it
// may run past the input's size before falling back to a stored block.
constexpr uint64_t kCompressionSlackBytes = 2048;

inline uint32_t ReadLittle32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void WriteLittle32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

// Begins an upload message for `targets` with the file id and a 32-bit value.
[[nodiscard]] int32_t BeginUploadMessage(SysexWriter& writer, const TargetDSPSet& targets,
                                         uint8_t command, uint8_t fileId, uint32_t value) {
  if (writer.BeginTargetedMessage(targets, kFileUploadClass, command) != 0) return -1;
  if (writer.AppendByte(fileId) != 0) return -1;
  return writer.AppendUInt32(value);
}

}  // namespace

uint32_t BatchChecksum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  uint32_t i = 0;
  for (; length - i >= 4; i += 4) sum += ReadLittle32(data + i);
  for (; i < length; ++i) sum += data[i];
  return sum;
}

BatchSysexSender::BatchSysexSender(ISysexSender& target, uint8_t defaultTag, bool compress)
    : target_(target), defaultTag_(defaultTag), compress_(compress ? 1 : 0) {}

BatchSysexSender::~BatchSysexSender() = default;

int32_t BatchSysexSender::SendSysex(const SysexWriter& writer) {
  if (batchDepth_ > 0) return AddToBatch(writer);
  return target_.SendSysex(writer);
}

int32_t BatchSysexSender::EndBatch() {
  if (batchDepth_ <= 0) {
    WriteLogLine(kLogError, "BatchSysexSender: EndBatch without an open batch\n");
    return -1;
  }
  const uint8_t tag = GetBatchTag();
  if (--batchDepth_ > 0) return 0;
  return FlushBatch(tag);
}

uint8_t BatchSysexSender::GetBatchTag() const {
  if (batchDepth_ > 0 && tagOverride_ != kNoBatchTagOverride) return tagOverride_;
  return defaultTag_;
}

int32_t BatchSysexSender::AddToBatch(const SysexWriter& writer) {
  MSGKIT_EXECUTION_CHECKPOINT();
  const uint32_t length = writer.GetLength();
  if (length == 0) return 0;
  int32_t result = 0;
  if (batchBuffer_ && batchBuffer_->GetAllocatedSize() - batchBuffer_->GetNumBytes() < length) {
    if (FlushBatch(GetBatchTag()) != 0) result = -1;
  }
  if (length > kBatchBufferBytes) {
    // Never fits a batch buffer: what was collected went first, so uploading it alone
    // keeps the order the messages were sent in.
    if (UploadCollected(writer.GetData(), length, GetBatchTag()) != 0) return -1;
    return result;
  }
  if (!batchBuffer_) {
    // Sized once per batch without zero-filling: bytes are written before being read.
    // The length word goes in front, so that a plain batch is uploaded from here.
    ByteBufferRef fresh = ObtainByteBufferFromPool(0);
    if (!fresh || fresh->Resize(kBatchLengthBytes + kBatchBufferBytes, false) != 0 ||
        fresh->Resize(kBatchLengthBytes, false) != 0) {
      WriteLogLine(kLogError, "BatchSysexSender: Couldn't compress sysex!\n");
      return -1;
    }
    batchBuffer_ = fresh;
  }
  ByteBuffer& buffer = *batchBuffer_;
  const uint32_t used = buffer.GetNumBytes();
  if (buffer.Resize(used + length, true) != 0) return -1;  // within the block: cannot fail
  memcpy(buffer.GetBuffer() + used, writer.GetData(), length);
  return result;
}

int32_t BatchSysexSender::FlushBatch(uint8_t fileId) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (!batchBuffer_) return 0;
  ByteBuffer& collected = *batchBuffer_;
  const uint32_t length = collected.GetNumBytes() - kBatchLengthBytes;
  if (length == 0) return 0;
  // The block stays for the next batch; a failed upload is held as a copy. Nothing is
  // collected meanwhile: the upload runs unbatched.
  collected.SetNumBytesWithinBlock(kBatchLengthBytes);
  if (compress_ != 0) return UploadCollected(collected.GetBuffer() + kBatchLengthBytes, length, fileId);
  WriteLittle32(collected.GetBuffer(), length);
  return SendUpload(collected.GetBuffer(), kBatchLengthBytes + length, fileId);
}

int32_t BatchSysexSender::SendUpload(const uint8_t* data, uint32_t length, uint8_t fileId) {
  // A later upload must not overtake an earlier one that failed: the frame applies them
  // in order.
  if (RetryHeldUploads() != 0) {
    HoldUpload(targets_, data, length, fileId);
    return -1;
  }
  // The chunks go to the target, never back into a batch, even if the target sends
  // through this sender again.
  const int32_t savedDepth = batchDepth_;
  batchDepth_ = 0;
  const int32_t result = SendBatch(targets_, data, length, fileId);
  batchDepth_ = savedDepth;
  if (result != 0) {
    WriteLogLine(kLogError, "BatchSysexSender: upload of %lu bytes as file %u failed; held to be sent again\n",
                 static_cast<unsigned long>(length), static_cast<unsigned>(fileId));
    HoldUpload(targets_, data, length, fileId);
  }
  return result;
}

int32_t BatchSysexSender::RetryHeldUploads() {
  const int32_t savedDepth = batchDepth_;
  batchDepth_ = 0;
  int32_t result = 0;
  while (!held_.IsEmpty()) {
    const HeldUpload first = held_.Head();  // a copy: the target may send through this sender
    // The frame starts a file anew at its begin message: a part sent before is harmless.
    if (SendBatch(first.targets, first.data->GetBuffer(), first.data->GetNumBytes(), first.fileId) != 0) {
      result = -1;
      break;
    }
    heldBytes_ -= first.data->GetNumBytes();
    (void)held_.RemoveFirstItem();
  }
  batchDepth_ = savedDepth;
  return result;
}

void BatchSysexSender::HoldUpload(const TargetDSPSet& targets, const uint8_t* data, uint32_t length,
                                  uint8_t fileId) {
  HeldUpload upload;
  upload.data = ObtainByteBufferFromPool(length, data);
  upload.targets = targets;
  upload.fileId = fileId;
  if (!upload.data || held_.AppendItem(upload) != 0) {
    WriteLogLine(kLogError, "BatchSysexSender: couldn't hold a failed upload of %lu bytes; it is lost\n",
                 static_cast<unsigned long>(length));
    return;
  }
  heldBytes_ += length;
  while (heldBytes_ > kMaxHeldUploadBytes && held_.GetNumItems() > 1) {
    WriteLogLine(kLogError, "BatchSysexSender: more than %llu bytes of failed uploads held; the oldest is dropped\n",
                 static_cast<unsigned long long>(kMaxHeldUploadBytes));
    heldBytes_ -= held_.Head().data->GetNumBytes();
    (void)held_.RemoveFirstItem();
  }
}

int32_t BatchSysexSender::UploadCollected(const uint8_t* data, uint32_t length, uint8_t fileId) {
  const uint64_t room = 2 * uint64_t(length) + kCompressionSlackBytes;
  const uint64_t workBytes = room + kBatchLengthBytes;
  std::unique_ptr<uint8_t[]> work;
  if (workBytes <= UINT32_MAX) work.reset(NewArray<uint8_t>(size_t(workBytes)));
  if (!work) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    WriteLogLine(kLogError, "BatchSysexSender:  Error allocating batch compression buffer!\n");
    return -1;
  }
  WriteLittle32(work.get(), length);
  uint32_t outLength = length;
  if (compress_ != 0) {
    const int32_t compressed = LzrwCompress(data, length, work.get() + kBatchLengthBytes, uint32_t(room));
    if (compressed < 0) {
      WriteLogLine(kLogError, "BatchSysexSender:  lzrw compression of %lu bytes failed!\n",
                   static_cast<unsigned long>(length));
      return -1;
    }
    outLength = uint32_t(compressed);
  } else {
    memcpy(work.get() + kBatchLengthBytes, data, length);
  }
  return SendUpload(work.get(), kBatchLengthBytes + outLength, fileId);
}

int32_t BatchSysexSender::SendBatch(const TargetDSPSet& targets, const uint8_t* data,
                                    uint32_t length, uint8_t fileId) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (targets.GetCount() == 0) return 0;  // every message would be skipped anyway
  SysexWriter writer;
  if (BeginUploadMessage(writer, targets, kBeginFileUploadCommand, fileId, length) != 0 ||
      FinishAndSendSysex(target_, writer) != 0) {
    return -1;
  }
  uint8_t chunk[kUploadByteChunkBytes];
  for (uint32_t offset = 0; offset < length; offset += kUploadByteChunkBytes) {
    const uint32_t n = length - offset < kUploadByteChunkBytes ? length - offset : kUploadByteChunkBytes;
    for (uint32_t i = 0; i < n; ++i) chunk[i] = data[offset + i] & 0x7F;
    if (BeginUploadMessage(writer, targets, kFileUploadBytesCommand, fileId, offset) != 0 ||
        writer.AppendBytes(chunk, n) != 0 || FinishAndSendSysex(target_, writer) != 0) {
      return -1;
    }
  }
  static_assert(kUploadBitChunkBytes / 7 <= kUploadByteChunkBytes, "packed bits fit the chunk");
  for (uint32_t offset = 0; offset < length; offset += kUploadBitChunkBytes) {
    const uint32_t n = length - offset < kUploadBitChunkBytes ? length - offset : kUploadBitChunkBytes;
    const uint32_t packedBytes = (n + 6) / 7;
    const uint8_t* bytes = data + offset;
    const uint32_t whole = n / 7;
    for (uint32_t g = 0; g < whole; ++g, bytes += 7) {
      uint32_t bits = 0;
      for (uint32_t k = 0; k < 7; ++k) bits |= uint32_t(bytes[k] >> 7) << k;
      chunk[g] = uint8_t(bits);
    }
    if (whole < packedBytes) {
      uint32_t bits = 0;
      for (uint32_t k = 0; k < n - whole * 7; ++k) bits |= uint32_t(bytes[k] >> 7) << k;
      chunk[whole] = uint8_t(bits);
    }
    if (BeginUploadMessage(writer, targets, kFileUploadBitsCommand, fileId, offset) != 0 ||
        writer.AppendBytes(chunk, packedBytes) != 0 || FinishAndSendSysex(target_, writer) != 0) {
      return -1;
    }
  }
  if (BeginUploadMessage(writer, targets, kEndFileUploadCommand, fileId,
                         BatchChecksum(data, length)) != 0 ||
      FinishAndSendSysex(target_, writer) != 0) {
    return -1;
  }
  return 0;
}

}  // namespace msgkit
