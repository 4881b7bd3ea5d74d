// SysexZeb9CueProjectSessionFlash.cpp — files in the frame's flash: uploads of the
// project, boot script and HTML archive, their read-back, and the boot script's arrival.
#include "cued/SysexZeb9CueProjectSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/SysexValueHelpers.h"

#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kFlashBootScriptCode = MakeTypeCode("CdIu");
constexpr uint32_t kFlashHtmlArchiveCode = MakeTypeCode("CdIw");
constexpr uint32_t kFlashProjectCode = MakeTypeCode("CueJ");
constexpr uint32_t kUnmanagedStoredCode = MakeTypeCode("ovtK");
constexpr int32_t kFlashCompressionLevel = 9;
constexpr uint32_t kFlashUnmanagedCaptureBytes = 131072;

// Read-back commands from the frame (positions from the class byte).
constexpr uint8_t kFlashFileBegin = 86;
constexpr uint8_t kFlashFileData = 87;
constexpr uint8_t kFlashFileTopBits = 88;
constexpr uint32_t kReadBackTypePos = 4;
constexpr uint32_t kReadBackValuePos = 5;
constexpr uint32_t kReadBackDataPos = 10;

// Boot-script actions.
constexpr int32_t kBootActionFromFlash = 0;
constexpr int32_t kBootActionDisabled = 1;
constexpr int32_t kBootActionUnmanaged = 2;

// Flattens `message` into a new buffer; null when it cannot be had.
ByteBufferRef FlattenForFlash(const Message& message) {
  ByteBufferRef buffer = ObtainByteBufferFromPool(message.FlattenedSize());
  if (buffer) message.Flatten(buffer->GetBuffer());
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Uploads

void SysexZeb9CueProjectSession::UploadToFlash(const ByteBufferRef& data, uint8_t fileType, const char* what) {
  (void)WriteLogLine(kLogInfo, "Uploading %lu bytes of %s Zeb-9 flash storage...\n",
                     static_cast<unsigned long>(data->GetNumBytes()), what);
  (void)frameSender_.SendBatch(TargetDSPSet(kFrameFlashDevice), data->GetBuffer(), data->GetNumBytes(), fileType);
}

void SysexZeb9CueProjectSession::UploadProjectToFlash(bool managed) {
  if (!managed) {
    UploadUnmanagedProjectToFlash();
    return;
  }
  const MessageRef project = GetMessageFromPool(kFlashProjectCode);
  if (!project || SaveProjectToMessage(*project, true) != 0) {
    (void)WriteLogLine(kLogError, "Error generating project message, couldn't save to flash!\n");
    return;
  }
  const MessageRef packed = CompressMessage(project, kFlashCompressionLevel, true);
  if (!packed) {
    (void)WriteLogLine(kLogError, "Error deflating project message, couldn't save to flash!\n");
    return;
  }
  const ByteBufferRef data = FlattenForFlash(*packed);
  if (data) UploadToFlash(data, static_cast<uint8_t>(kFlashProject), "managed project data to");
}

void SysexZeb9CueProjectSession::UploadUnmanagedProjectToFlash() {
  const MessageRef stored = GetMessageFromPool(kUnmanagedStoredCode);
  const ByteBufferRef capture = ObtainByteBufferFromPool(kFlashUnmanagedCaptureBytes);
  if (!stored || !capture || !MixerGateway().IsConnected()) return;
  (void)capture->Resize(0, false);
  const ByteBufferRef previous = flashCaptureBuffer_;
  flashCaptureBuffer_ = capture;
  flashCaptureOverflow_ = false;
  ResendProjectToTargets(TargetDSPSet(kFrameAllProcessors), false);
  flashCaptureBuffer_ = previous;
  if (flashCaptureOverflow_) {
    flashCaptureOverflow_ = false;
    (void)WriteLogLine(kLogError, "Unmanaged project data exceeds the flash file limit of %lu bytes, not uploaded!\n",
                       static_cast<unsigned long>(maxFlashFileBytes_));
    return;
  }
  (void)WriteLogLine(kLogInfo, "Uploading %lu bytes of unmanaged project data to Zeb-9 flash storage...\n",
                     static_cast<unsigned long>(capture->GetNumBytes()));
  if (frameSender_.SendBatch(TargetDSPSet(kFrameFlashDevice), capture->GetBuffer(), capture->GetNumBytes(),
                             static_cast<uint8_t>(kFlashUnmanagedProject)) != 0) {
    (void)WriteLogLine(kLogError, "Unmanaged project data upload failed!\n");
    return;
  }
  (void)MixerGateway().SendMessageToServer(stored, nullptr);  // the link reports its own failures
}

void SysexZeb9CueProjectSession::UploadBootScript(const MessageRef& data) {
  if (!data || !bootScriptUploadEnabled_) return;  // a script from the frame is not sent back
  const uint32_t what = data->what;
  data->what = kFlashBootScriptCode;
  const ByteBufferRef flat = FlattenForFlash(*data);
  data->what = what;
  if (flat) UploadToFlash(flat, static_cast<uint8_t>(kFlashBootScript), "Boot Script");
}

void SysexZeb9CueProjectSession::UploadHtmlArchive(const MessageRef& command) {
  command->what = kFlashHtmlArchiveCode;
  const ByteBufferRef flat = FlattenForFlash(*command);
  if (flat) UploadToFlash(flat, static_cast<uint8_t>(kFlashHtmlArchive), "zip'd HTML data to");
}

int32_t SysexZeb9CueProjectSession::SendSysex(const SysexWriter& writer) {
  if (flashCaptureBuffer_ &&
      uint64_t{flashCaptureBuffer_->GetNumBytes()} + writer.GetLength() > maxFlashFileBytes_) {
    flashCaptureOverflow_ = true;  // the upload is refused as a whole
    return 0;
  }
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(AbstractReflectSession::GetGateway().GetItem());
  return CaptureOrQueueSysex(writer, flashCaptureBuffer_.GetItem(), gateway);
}

void SysexZeb9CueProjectSession::SetMaxFlashFileBytes(uint32_t maxBytes) {
  maxFlashFileBytes_ = maxBytes < kMaxFlashFileLimit ? maxBytes : kMaxFlashFileLimit;
}

// ---------------------------------------------------------------------------------------
// Flash and boot commands

void SysexZeb9CueProjectSession::HandleFlashCommand(AbstractReflectSession& /*from*/, const MessageRef& msg) {
  switch (msg->what) {
    case MakeTypeCode("Cue]"): UploadProjectToFlash(true); break;
    case MakeTypeCode("Cueg"): UploadProjectToFlash(false); break;
    case MakeTypeCode("Cued"): UploadHtmlArchive(msg); break;
    case kFlashBootScriptCode: BootScriptReceived(msg); break;
    case MakeTypeCode("CdIv"): {
      MessageRef params;
      if (msg->ReadMessage("bootparams", 0, params) == 0) AutoStart(params, false);
      break;
    }
    default: break;  // an HTML archive read back: nothing to do with it
  }
}

void SysexZeb9CueProjectSession::BootScriptReceived(const MessageRef& script) {
  bootScriptUploadEnabled_ = false;
  (void)StoreDataNode("svproj/bootscript", script, true, true, false, false, nullptr);
  bootScriptUploadEnabled_ = true;
  int32_t action = -1;  // a script without an action is an unknown one
  (void)script->ReadInt32("action", action);
  switch (action) {
    case kBootActionFromFlash:
      if (!FirstFlashBoot()) {
        (void)WriteLogLine(kLogCritical, "Attempted to boot from flash a second time!  This shouldn't ever happen!\n");
        return;
      }
      FirstFlashBoot() = false;
      pendingBootScript_ = script;
      RequestFlashFile(kFlashProject);
      return;
    case kBootActionDisabled:
      (void)WriteLogLine(kLogInfo, "FLASH Boot Script disabled, no further boot actions will be taken.\n");
      return;
    case kBootActionUnmanaged:
      (void)WriteLogLine(kLogWarning,
                         "FLASH Boot Script Conflict:  DSPs set to boot in unmanaged mode, yet daemons are running!\n");
      return;
    default:
      (void)WriteLogLine(kLogError, "Unknown FLASH Boot Script code %li, FLASH boot disabled.\n",
                         static_cast<long>(action));
      return;
  }
}

// ---------------------------------------------------------------------------------------
// Read-back

void SysexZeb9CueProjectIOGateway::HandleFlashReadBack(uint8_t command, const uint8_t* frame, uint32_t n) {
  if (n < kReadBackDataPos) return;
  const int32_t type = frame[kReadBackTypePos];
  const uint64_t value = SevenBitBytesToValue64(frame + kReadBackValuePos, 5);
  if (command == kFlashFileBegin) {
    flashFileBuffer_.ReleaseItem();
    flashFileType_ = -1;
    if (value > session_.GetMaxFlashFileBytes()) {
      (void)WriteLogLine(kLogError, "Refused %s of %llu bytes from the frame's flash: above the limit of %lu bytes\n",
                         GetFrameFileTypeName(type), static_cast<unsigned long long>(value),
                         static_cast<unsigned long>(session_.GetMaxFlashFileBytes()));
      return;
    }
    flashFileBuffer_ = ObtainByteBufferFromPool(static_cast<uint32_t>(value));
    if (!flashFileBuffer_) return;
    if (value > 0) std::memset(flashFileBuffer_->GetBuffer(), 0, static_cast<size_t>(value));
    flashFileType_ = type;
    return;
  }
  if (!flashFileBuffer_ || type != flashFileType_) return;
  uint8_t* bytes = flashFileBuffer_->GetBuffer();
  const uint64_t size = flashFileBuffer_->GetNumBytes();
  if (command == kFlashFileData) {
    for (uint32_t i = kReadBackDataPos; i < n && value + (i - kReadBackDataPos) < size; ++i) {
      bytes[value + (i - kReadBackDataPos)] = frame[i];
    }
    return;
  }
  if (command == kFlashFileTopBits) {
    for (uint32_t j = kReadBackDataPos; j < n; ++j) {
      for (uint32_t k = 0; k < 7; ++k) {
        const uint64_t at = value + 7 * uint64_t{j - kReadBackDataPos} + k;
        if (at >= size) return;
        if ((frame[j] & (1u << k)) != 0) bytes[at] |= 0x80;
      }
    }
    return;
  }
  FinishFlashReadBack(static_cast<uint32_t>(value));
}

void SysexZeb9CueProjectIOGateway::FinishFlashReadBack(uint32_t receivedChecksum) {
  const ByteBufferRef data = flashFileBuffer_;
  const int32_t type = flashFileType_;
  flashFileBuffer_.ReleaseItem();
  flashFileType_ = -1;
  const char* name = GetFrameFileTypeName(type);
  const uint32_t computed = BatchChecksum(data->GetBuffer(), data->GetNumBytes());
  if (computed != receivedChecksum) {
    (void)WriteLogLine(kLogError, "Error, flash data checksum of %s failed!  %lu vs %lu\n", name,
                       static_cast<unsigned long>(computed), static_cast<unsigned long>(receivedChecksum));
    return;
  }
  MessageRef file = GetMessageFromPool();
  if (!file || file->Unflatten(data->GetBuffer(), data->GetNumBytes()) != 0) {
    (void)WriteLogLine(kLogError, "Error unflattening flash data for %s!\n", name);
    return;
  }
  file = DecompressMessage(file);
  if (!file) return;
  (void)WriteLogLine(kLogInfo, "Retrieved %s from the local DSP's FLASH memory.\n", name);
  session_.MessageReceivedFromSession(session_, file, this);
}

}  // namespace msgkit
