// BatchSysexSender.h — collects frame sysexes in a batch and ships them as one file upload.
#pragma once

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Queue.h"
#include "support/SysexWriter.h"
#include "support/TargetDSPSet.h"

#include <cstdint>

namespace msgkit {

/// File upload messages (class 0x31): begin, 7-bit data bytes, their top bits, end.
constexpr uint8_t kFileUploadClass = 0x31;
constexpr uint8_t kBeginFileUploadCommand = 0x0C;  // sxSV4BeginFileUpload
constexpr uint8_t kFileUploadBytesCommand = 0x0D;  // sxSV4FileUploadBytes
constexpr uint8_t kFileUploadBitsCommand = 0x0E;   // sxSV4FileUploadBits
constexpr uint8_t kEndFileUploadCommand = 0x0F;    // sxSV4EndFileUpload
/// Data bytes per byte chunk, and per bit chunk (seven top bits to a packed byte).
constexpr uint32_t kUploadByteChunkBytes = 512;
constexpr uint32_t kUploadBitChunkBytes = 3584;
/// Room of the buffer that collects one batch.
constexpr uint32_t kBatchBufferBytes = 131072;
/// The tag override that means "use the default file id".
constexpr uint8_t kNoBatchTagOverride = 255;
/// Bytes of failed uploads kept for sending again; past it the oldest are dropped.
constexpr uint64_t kMaxHeldUploadBytes = 32u * 1024 * 1024;

/// The upload checksum: the sum, modulo 2^32, of `data` read as consecutive
/// little-endian 32-bit words, plus each of the 0-3 trailing bytes as an unsigned byte.
[[nodiscard]] uint32_t BatchChecksum(const uint8_t* data, uint32_t length);

/// Sits in front of a frame session's own sender. While a batch is open (the session
/// raises the depth with BeginBatch) finished messages collect in one 128 KB buffer;
/// when the outermost batch ends they go to the frame as one upload (a length word,
/// then the messages, LZRW1-A-compressed when asked). Owned by value by its session and
/// used on the session's thread only. Failures are logged and return -1; a batch whose
/// upload failed is kept and sent again, whole and in order, before the next upload and
/// whenever the session calls RetryHeldUploads.
class BatchSysexSender : public ISysexSender {
 public:
  /// `target` (not owned) must outlive this sender.
  BatchSysexSender(ISysexSender& target, uint8_t defaultTag, bool compress);
  /// Drops an open batch without sending it.
  ~BatchSysexSender() override;
  BatchSysexSender(const BatchSysexSender&) = delete;
  BatchSysexSender& operator=(const BatchSysexSender&) = delete;

  /// Collects the message while a batch is open; otherwise passes it to the target.
  [[nodiscard]] int32_t SendSysex(const SysexWriter& writer) override;

  /// Opens a (nested) batch.
  void BeginBatch() { ++batchDepth_; }
  /// Closes one batch; closing the outermost one flushes it with GetBatchTag's file id.
  /// -1 (logged) when no batch is open.
  [[nodiscard]] int32_t EndBatch();
  /// Appends a finished message to the batch buffer, first flushing what is collected
  /// when it would not fit. A message larger than the whole buffer is uploaded on its
  /// own. -1 on out of memory (the message is lost) or when an early flush failed
  /// (what was collected before is lost; this message is collected all the same).
  [[nodiscard]] int32_t AddToBatch(const SysexWriter& writer);
  /// The override while a batch is open and the override is set, else the default.
  [[nodiscard]] uint8_t GetBatchTag() const;
  /// Uploads what is collected as file `fileId` and empties the batch. 0 when there
  /// was nothing to send. -1 when the upload failed: it is then held for a retry.
  [[nodiscard]] int32_t FlushBatch(uint8_t fileId);
  /// Sends the held uploads again, oldest first; 0 when none is left held, -1 when one
  /// failed again (it and the later ones stay held).
  [[nodiscard]] int32_t RetryHeldUploads();
  [[nodiscard]] bool HasHeldUploads() const { return !held_.IsEmpty(); }
  /// Uploads any block to `targets` as file `fileId` (begin, 512-byte chunks, bit
  /// chunks, end with BatchChecksum), straight to the target sender. 0 without sending
  /// for an empty target set; -1 at the first message that fails.
  [[nodiscard]] int32_t SendBatch(const TargetDSPSet& targets, const uint8_t* data,
                                  uint32_t length, uint8_t fileId);

  void SetTargets(const TargetDSPSet& targets) { targets_ = targets; }
  [[nodiscard]] const TargetDSPSet& GetTargets() const { return targets_; }
  /// kNoBatchTagOverride clears it.
  void SetTagOverride(uint8_t tag) { tagOverride_ = tag; }
  [[nodiscard]] uint8_t GetTagOverride() const { return tagOverride_; }
  [[nodiscard]] uint8_t GetDefaultTag() const { return defaultTag_; }
  [[nodiscard]] bool IsCompressing() const { return compress_ != 0; }
  [[nodiscard]] int32_t GetBatchDepth() const { return batchDepth_; }
  /// Bytes collected in the open batch.
  [[nodiscard]] uint32_t GetCollectedBytes() const {
    return batchBuffer_ ? batchBuffer_->GetNumBytes() - kBatchLengthBytes : 0;
  }

 private:
  // Bytes of the length word in front of an uploaded batch.
  static constexpr uint32_t kBatchLengthBytes = 4;

  // Length word plus the (compressed) bytes, uploaded to targets_ with SendBatch.
  [[nodiscard]] int32_t UploadCollected(const uint8_t* data, uint32_t length, uint8_t fileId);
  // SendBatch to targets_ with the batch closed meanwhile; held uploads go first, and a
  // failed one is held.
  [[nodiscard]] int32_t SendUpload(const uint8_t* data, uint32_t length, uint8_t fileId);
  // Keeps a copy of an upload that did not go out whole.
  void HoldUpload(const TargetDSPSet& targets, const uint8_t* data, uint32_t length, uint8_t fileId);

  // One upload that failed: its block, file id and targets as they were.
  struct HeldUpload {
    ByteBufferRef data;
    TargetDSPSet targets;
    uint8_t fileId = 0;
  };

  ISysexSender& target_;
  TargetDSPSet targets_;
  ByteBufferRef batchBuffer_;
  Queue<HeldUpload> held_;
  uint64_t heldBytes_ = 0;
  int32_t batchDepth_ = 0;
  uint8_t defaultTag_;
  uint8_t tagOverride_ = kNoBatchTagOverride;
  uint8_t compress_;
};

}  // namespace msgkit
