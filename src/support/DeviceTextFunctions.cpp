// DeviceTextFunctions.cpp — line reading and formatted printing over a byte-stream device.
#include "support/DeviceTextFunctions.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
// Texts up to this size are formatted on the stack.
constexpr int32_t kStackPrintBytes = 512;

int32_t WriteByte(IByteStreamDevice& device, uint8_t byte) {
  return device.WriteDeviceBytes(&byte, 1, kDevicePrintTimeout) == 1 ? 0 : -1;
}

int32_t WriteText(IByteStreamDevice& device, const char* text, int32_t length) {
  int32_t written = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = static_cast<uint8_t>(text[i]);
    if (byte == kLineFeed) {
      if (WriteByte(device, kCarriageReturn) != 0) return -1;
      ++written;
    }
    if (WriteByte(device, byte) != 0) return -1;
    ++written;
  }
  return written;
}

}  // namespace

int32_t DeviceReadLine(IByteStreamDevice& device, char* buffer, int32_t size, int32_t timeout) {
  if (buffer == nullptr) return -1;
  if (size <= 1) {
    if (size == 1) buffer[0] = '\0';
    return 0;
  }
  int32_t stored = 0;
  while (stored < size - 1) {
    uint8_t byte = 0;
    if (device.ReadDeviceBytes(&byte, 1, timeout) != 1) {
      buffer[stored] = '\0';
      return -1;
    }
    if (byte == kLineFeed) continue;
    if (byte == kCarriageReturn) break;
    buffer[stored++] = static_cast<char>(byte);
  }
  buffer[stored] = '\0';
  return stored;
}

int32_t DeviceVPrintf(IByteStreamDevice& device, const char* format, va_list args) {
  if (format == nullptr) return -1;
  char local[kStackPrintBytes];
  va_list again;
  va_copy(again, args);
  const int needed = vsnprintf(local, sizeof(local), format, args);
  if (needed < 0) {
    va_end(again);
    WriteLogLine(kLogError, "DevicePrintf: cannot format [%s]\n", format);
    return -1;
  }
  if (needed < kStackPrintBytes) {
    va_end(again);
    return WriteText(device, local, needed);
  }
  const int32_t length = needed < kMaxDevicePrintBytes ? needed : kMaxDevicePrintBytes;
  char* text = NewArray<char>(static_cast<uint32_t>(length) + 1);
  if (text == nullptr) {
    va_end(again);
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  (void)vsnprintf(text, static_cast<size_t>(length) + 1, format, again);  // cut at `length`
  va_end(again);
  const int32_t result = WriteText(device, text, length);
  delete[] text;
  return result;
}

int32_t DevicePrintf(IByteStreamDevice& device, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = DeviceVPrintf(device, format, args);
  va_end(args);
  return result;
}

}  // namespace msgkit
