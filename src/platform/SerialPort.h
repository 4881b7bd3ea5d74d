// SerialPort.h — a terminal device opened raw at a fixed rate, 8N1, for byte-stream links.
#pragma once

#include "platform/UniqueDescriptor.h"

#include <cstdint>

namespace platform {

/// One serial device (a terminal: /dev/ttyS*, /dev/ttyUSB*, a pseudo-terminal) held open
/// exclusively, in raw mode: 8 data bits, no parity, one stop bit, no flow control, no
/// byte translation, reads that return at once with what has arrived. One thread at a
/// time. Failures return -1 with errno set and log nothing.
class SerialPort {
 public:
  SerialPort() = default;

  /// Opens `path` for reading and writing and sets the line up at `baudRate`, dropping
  /// whatever the driver still held. With `blocking`, writes wait for room in the
  /// driver's output buffer; otherwise they write what fits. -1 (errno; EINVAL for an
  /// empty path or a rate the terminal interface does not offer, ENOTTY for a device that
  /// is no terminal) leaves nothing open. An open port is closed first.
  [[nodiscard]] int32_t Open(const char* path, uint32_t baudRate, bool blocking);
  void Close() { fd_.Reset(); }
  [[nodiscard]] bool IsOpen() const { return fd_.IsValid(); }
  /// The descriptor to wait on with poll(); -1 while closed.
  [[nodiscard]] int Descriptor() const { return fd_.Get(); }

  /// The bytes read, 0 when nothing has arrived, -1 (errno) on failure; EIO means the
  /// line hung up (the device went away, or a pseudo-terminal's other side closed).
  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size);
  /// The bytes written, 0 when a non-blocking port's output buffer is full, -1 (errno).
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size);
  /// Discards unread input and unsent output. 0 or -1 (errno).
  [[nodiscard]] int32_t Flush();

 private:
  UniqueDescriptor fd_;
};

/// True for the rates a terminal can be set to (50 … 4000000 baud, the standard steps).
[[nodiscard]] bool IsSupportedBaudRate(uint32_t baudRate);

/// Calls `visit` with the path of each serial device in `folder` ("/dev" on a real
/// system): ttyS<n>, then ttyUSB<n>, then ttyACM<n>, n from 0 to 255 in order. A device
/// is listed when it opens as a terminal, or when it exists but is held by another
/// program or refused to us (busy, access denied), as a port in use still is a port.
/// Returns 0, or -1 as soon as `visit` returns non-zero.
[[nodiscard]] int32_t ListSerialPorts(const char* folder, int32_t (*visit)(const char* path, void* context),
                                      void* context);

}  // namespace platform
