// ZLibUtilityFunctions.cpp — Messages compressed into one "_zlib" field and back, with shared codecs.
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZlibBlockCodec.h"

#include <atomic>

namespace msgkit {

namespace {

constexpr int32_t kCompressionLevelCount = 10;
constexpr int32_t kExpandLevel = 6;  // any level's codec expands an independent block

// Guarded by GlobalMutex(); never freed, as other threads may use them until exit.
ZlibBlockCodec* sharedCodecs[kCompressionLevelCount] = {};

std::atomic<uint32_t> maxExpandedBytes{ZlibBlockCodec::kDefaultMaxExpandedBytes};

// Holds the global lock for one scope; IsHeld() is false when there is no lock yet
// (before the set-up object) or the wait failed.
class GlobalLock {
 public:
  GlobalLock() : mutex_(GlobalMutex()) {
    if (mutex_ != nullptr && mutex_->Acquire() != 0) mutex_ = nullptr;
  }
  ~GlobalLock() {
    if (mutex_ != nullptr) (void)mutex_->Release();  // nothing to do about a failed release
  }
  GlobalLock(const GlobalLock&) = delete;
  GlobalLock& operator=(const GlobalLock&) = delete;
  [[nodiscard]] bool IsHeld() const { return mutex_ != nullptr; }

 private:
  ProcessMutex* mutex_;
};

}  // namespace

ZlibBlockCodec* SharedZlibBlockCodec(int32_t level) {
  if (level < 0) level = 0;
  if (level >= kCompressionLevelCount) level = kCompressionLevelCount - 1;
  if (sharedCodecs[level] == nullptr) {
    sharedCodecs[level] = NewObject<ZlibBlockCodec>(level);
    if (sharedCodecs[level] == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  return sharedCodecs[level];
}

MessageRef CompressMessage(const MessageRef& message, int32_t level, bool force) {
  if (!message || message->HasField(kZlibFieldName)) return message;

  MessageRef compressed = ObtainMessageFromPool(message->what);
  if (!compressed) return MessageRef();
  const ByteBufferRef flat = FlattenToNewBuffer(*message);
  if (!flat) return MessageRef();

  ByteBufferRef block;
  {
    GlobalLock lock;
    if (!lock.IsHeld()) return MessageRef();
    ZlibBlockCodec* codec = SharedZlibBlockCodec(level);
    if (codec == nullptr) return MessageRef();
    block = codec->CompressBlock(*flat, true);
  }
  if (!block || compressed->AppendFlatReference(kZlibFieldName, block) != 0) return MessageRef();

  if (force || compressed->FlattenedSize() < message->FlattenedSize()) return compressed;
  return message;
}

MessageRef DecompressMessage(const MessageRef& message) {
  if (!message) return message;
  FlatCountableRef value;
  if (message->ReadFlatReference(kZlibFieldName, 0, value) != 0 || !value) return message;
  const ByteBufferRef block(value);  // empty when the value is some other object
  if (!block) return MessageRef();

  MessageRef expanded = ObtainMessageFromPool(0);
  if (!expanded) return MessageRef();
  ByteBufferRef flat;
  {
    GlobalLock lock;
    if (!lock.IsHeld()) return MessageRef();
    ZlibBlockCodec* codec = SharedZlibBlockCodec(kExpandLevel);
    if (codec == nullptr) return MessageRef();
    // The block's size claim is checked against the limit before anything is inflated.
    codec->SetMaxExpandedBytes(maxExpandedBytes.load());
    flat = codec->ExpandBlock(*block);
  }
  if (!flat || expanded->Unflatten(flat->GetBuffer(), flat->GetNumBytes()) != 0) return MessageRef();
  expanded->what = message->what;
  return expanded;
}

void SetMaxExpandedMessageBytes(uint32_t maxBytes) { maxExpandedBytes.store(maxBytes); }

uint32_t MaxExpandedMessageBytes() { return maxExpandedBytes.load(); }

}  // namespace msgkit
