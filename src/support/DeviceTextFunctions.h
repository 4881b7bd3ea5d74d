// DeviceTextFunctions.h — line reading and formatted printing over a byte-stream device.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace msgkit {

/// Time-out handed to every byte write of DevicePrintf.
constexpr int32_t kDevicePrintTimeout = 10000;
/// Longest formatted text DevicePrintf writes (bytes, before carriage returns are
/// added); a longer text is cut there.
constexpr int32_t kMaxDevicePrintBytes = 64 * 1024;

/// A byte-stream device as the text functions reach it: one read and one write
/// operation, each moving up to `count` bytes within `timeout` and returning the number
/// moved, or a negative value on error.
class IByteStreamDevice {
 public:
  virtual ~IByteStreamDevice() = default;
  [[nodiscard]] virtual int32_t ReadDeviceBytes(uint8_t* buffer, int32_t count, int32_t timeout) = 0;
  [[nodiscard]] virtual int32_t WriteDeviceBytes(const uint8_t* buffer, int32_t count, int32_t timeout) = 0;
};

/// Reads one line a byte at a time: line feeds are skipped, a carriage return ends the
/// line, and at most size - 1 characters are stored (a longer line comes in pieces).
/// Returns the number stored, with `buffer` zero-terminated; 0 and an empty text for a
/// size of 1 or less. -1 on a read error or when a read moves no byte (the time-out ran
/// out); the bytes stored so far stay in `buffer`, terminated.
[[nodiscard]] int32_t DeviceReadLine(IByteStreamDevice& device, char* buffer, int32_t size, int32_t timeout);

/// Formats with printf rules and writes the text a byte at a time, a carriage return
/// before every line feed. Returns the bytes written (the added carriage returns
/// included), or -1 at the first failed write or for a format error. Each call formats
/// into its own buffer, so calls on different threads do not collide.
[[nodiscard]] int32_t DevicePrintf(IByteStreamDevice& device, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[nodiscard]] int32_t DeviceVPrintf(IByteStreamDevice& device, const char* format, va_list args);

}  // namespace msgkit
