// WindowStartupMessage.cpp — encodes and decodes a child window's start-up message.
#include "qtsupport/WindowStartupMessage.h"

namespace msgkit {

ByteBufferRef EncodeWindowStartupMessage(const Message& message, bool forceVisible) {
  const ByteBufferRef flat = FlattenToNewBuffer(message);
  if (!flat) return ByteBufferRef();
  const uint32_t n = flat->GetNumBytes();
  ByteBufferRef encoded = ObtainByteBufferFromPool(2 * n + 1);
  if (!encoded) return ByteBufferRef();
  uint8_t* out = encoded->GetBuffer();
  const uint8_t* in = flat->GetBuffer();
  out[0] = forceVisible ? 1 : 0;
  for (uint32_t i = 0; i < n; ++i) {
    out[1 + i] = uint8_t('A' + (in[i] & 0x0F));
    out[1 + n + i] = uint8_t('A' + (in[i] >> 4));
  }
  return encoded;
}

int32_t DecodeWindowStartupMessage(const uint8_t* bytes, uint32_t numBytes, Message& out, bool& outForceVisible) {
  outForceVisible = numBytes >= 1 && bytes[0] != 0;
  const uint32_t n = numBytes >= 1 ? (numBytes - 1) / 2 : 0;
  if (n == 0) return -1;
  const ByteBufferRef flat = ObtainByteBufferFromPool(n);
  if (!flat) return -1;
  uint8_t* decoded = flat->GetBuffer();
  for (uint32_t i = 0; i < n; ++i) {
    decoded[i] = uint8_t(((bytes[1 + n + i] - 'A') * 16) + (bytes[1 + i] - 'A'));
  }
  return out.Unflatten(decoded, n);
}

}  // namespace msgkit
