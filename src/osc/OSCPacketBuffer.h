// OSCPacketBuffer.h — the bytes of one OSC packet and where it came from, from a process-wide pool.
#pragma once

#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

/// Largest OSC packet the daemon takes or builds; a bigger datagram is dropped.
constexpr int32_t kOSCPacketBufferSize = 2048;

/// One received or outgoing packet: up to 2,048 bytes, their count, and the return
/// address (an IPv4 address and UDP port, or a TCP session's id and port 0). Pooled (at
/// most 100 free); a recycled buffer is not cleared, since whoever takes one sets all
/// three fields. Loop thread only.
class OSCPacketBuffer : public RefCountable {
 public:
  [[nodiscard]] uint8_t* GetData() { return data_; }
  [[nodiscard]] const uint8_t* GetData() const { return data_; }
  [[nodiscard]] int32_t GetByteCount() const { return byteCount_; }
  /// Clamped to 0..2048.
  void SetByteCount(int32_t count) {
    byteCount_ = count < 0 ? 0 : (count > kOSCPacketBufferSize ? kOSCPacketBufferSize : count);
  }
  [[nodiscard]] uint32_t GetReturnWord() const { return returnWord_; }
  void SetReturnWord(uint32_t word) { returnWord_ = word; }
  [[nodiscard]] uint16_t GetReturnPort() const { return returnPort_; }
  void SetReturnPort(uint16_t port) { returnPort_ = port; }

 private:
  uint8_t data_[kOSCPacketBufferSize];
  int32_t byteCount_ = 0;
  uint32_t returnWord_ = 0;
  uint16_t returnPort_ = 0;
};

using OSCPacketBufferRef = Ref<OSCPacketBuffer>;

/// A pooled buffer with the three fields set; null when out of memory (logged).
[[nodiscard]] OSCPacketBufferRef AllocateOSCPacketBuffer(int32_t byteCount, uint32_t returnWord, uint16_t returnPort);

}  // namespace msgkit
