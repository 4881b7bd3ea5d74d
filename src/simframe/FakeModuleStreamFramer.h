// FakeModuleStreamFramer.h — cuts a software console module's TCP input into whole module packets.
#pragma once

#include "simframe/FakeModuleProtocol.h"

#include <algorithm>
#include <cstdint>

namespace msgkit {

/// Collects one TCP session's bytes into whole packets (header and payload, at most
/// 1,030 bytes) however the stream splits them, and hands each over once. One per
/// session, on the thread that reads it. A bad header (magic, flag above 1, payload
/// above 1,024) is logged and puts the framer in error: the session must then close.
class FakeModuleStreamFramer {
 public:
  /// Takes `length` bytes of the stream and calls `packet(bytes, size)` for each packet
  /// they complete. 0, or -1 on a bad header (the bytes after it are not looked at).
  template <typename PacketFunction>
  [[nodiscard]] int32_t Feed(const uint8_t* data, uint32_t length, PacketFunction&& packet) {
    if (error_) return -1;
    while (length > 0) {
      const uint32_t wanted = Expected() - received_;
      const uint32_t take = std::min(wanted, length);
      std::copy(data, data + take, buffer_ + received_);
      received_ += take;
      data += take;
      length -= take;
      if (received_ == kFakeModuleHeaderBytes && !headerChecked_) {
        if (!CheckHeader()) return -1;
        headerChecked_ = true;
      }
      if (headerChecked_ && received_ == Expected()) {
        packet(static_cast<const uint8_t*>(buffer_), received_);
        received_ = 0;
        headerChecked_ = false;
      }
    }
    return 0;
  }

  [[nodiscard]] bool IsInError() const { return error_; }

 private:
  [[nodiscard]] uint32_t Expected() const {
    return headerChecked_ ? kFakeModuleHeaderBytes + uint32_t(buffer_[4] | buffer_[5] << 8) : kFakeModuleHeaderBytes;
  }
  // Logs and enters the error state for a header no module packet has.
  [[nodiscard]] bool CheckHeader();

  uint8_t buffer_[kFakeModuleHeaderBytes + kFakeModuleMaxPayload];
  uint32_t received_ = 0;
  bool headerChecked_ = false;
  bool error_ = false;
};

}  // namespace msgkit
