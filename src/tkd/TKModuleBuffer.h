// TKModuleBuffer.h — one queued console module command value, recycled through a pool of 500.
#pragma once

#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Free module buffers the process-wide pool keeps: a console has hundreds of controls,
/// each with a value in its gateway's state table.
constexpr uint32_t kModuleBufferPoolSize = 500;

/// One command value for a console module: its data bytes and when it last went out.
/// Shared by a gateway's pending and state tables; taken from `NewModuleBuffer` and held
/// by `Ref`; comes back cleared (length 0, never sent). One thread at a time.
class TKModuleBuffer : public RefCountable {
 public:
  /// Storage bytes; only `kModuleCommandMaxData` (28) are ever filled or sent.
  static constexpr uint32_t kStorageBytes = 35;

  TKModuleBuffer() = default;

  [[nodiscard]] uint8_t GetLength() const { return length_; }
  [[nodiscard]] const uint8_t* GetData() const { return data_; }
  /// Copies `length` bytes (at most kStorageBytes; callers check the 28-byte limit).
  void SetData(const uint8_t* data, uint8_t length);
  /// Same length and bytes.
  [[nodiscard]] bool HoldsData(const uint8_t* data, uint8_t length) const;
  /// Run-time µs of the last send; 0 = never sent.
  [[nodiscard]] uint64_t GetTimeLastSent() const { return timeLastSentMicros_; }
  void SetTimeLastSent(uint64_t micros) { timeLastSentMicros_ = micros; }
  /// Whether it waits in its gateway's pending table (under its own key), so the gateway
  /// need not look it up there.
  [[nodiscard]] bool IsQueued() const { return queued_; }
  void SetQueued(bool queued) { queued_ = queued; }
  void Clear() {
    length_ = 0;
    timeLastSentMicros_ = 0;
    queued_ = false;
  }

 private:
  uint64_t timeLastSentMicros_ = 0;
  uint8_t length_ = 0;
  bool queued_ = false;
  uint8_t data_[kStorageBytes] = {};
};

using TKModuleBufferRef = Ref<TKModuleBuffer>;

[[nodiscard]] ObjectPool<TKModuleBuffer>& GetModuleBufferPool();
/// A cleared buffer from the pool, or an empty reference when memory ran out (logged).
[[nodiscard]] TKModuleBufferRef NewModuleBuffer();

}  // namespace msgkit
