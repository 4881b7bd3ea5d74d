// FrameBytes.h — Messages as the gateway frames them on a stream, for tests that feed or read raw bytes.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectConstants.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msgkit_test {

/// Body size, "Enc0", then the flattened Message.
inline std::vector<uint8_t> FrameOf(const msgkit::Message& msg) {
  const uint32_t size = msg.FlattenedSize();
  std::vector<uint8_t> frame(8 + size);
  const uint32_t words[2] = {size, 0x456E6330};
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < 4; ++i) frame[w * 4 + i] = uint8_t(words[w] >> (8 * i));
  }
  msg.Flatten(frame.data() + 8);
  return frame;
}

/// A Message of about `bytes` flattened bytes.
inline msgkit::Message LargeMessage(uint32_t bytes) {
  msgkit::Message big(0x12345678);
  (void)big.AppendString("data", msgkit::String(std::string(bytes, 'x').c_str()));
  return big;
}

/// A ping command carrying one operation marker.
inline msgkit::Message ProgressPing(const char* field, int32_t operation) {
  msgkit::Message ping(msgkit::kCommandPing);
  (void)ping.AppendInt32(field, operation);
  return ping;
}

}  // namespace msgkit_test
