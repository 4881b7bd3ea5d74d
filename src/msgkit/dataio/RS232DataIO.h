// RS232DataIO.h — a data I/O over a serial port (raw, 8N1), for links to the frame.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "platform/SerialPort.h"
#include "platform/UniqueDescriptor.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace msgkit {

/// A byte stream over one serial port, set up at construction: raw, 8 data bits, no
/// parity, one stop bit, no flow control, opened exclusively. Blocking mode reads and
/// writes the port directly; a read returns at once with what has arrived (0 for
/// nothing). Non-blocking mode gives the owner one end of a local socket pair to wait on
/// in its server loop, while an I/O thread moves bytes between the other end and the
/// port; when the line hangs up, the owner reads what had arrived and then the end of the
/// stream (-1). A port that cannot be opened or set up (logged) leaves a closed stream:
/// reads and writes return -1. The owner's thread only (the I/O thread is internal).
class RS232DataIO : public DataIO {
 public:
  /// The frame's serial link rate.
  static constexpr uint32_t kDefaultBaudRate = 38400;
  /// Size of each receive piece and of the send buffer of the I/O thread.
  static constexpr uint32_t kSerialBufferBytes = 1024;
  /// Received bytes held for an owner that does not read; beyond this the thread stops
  /// taking bytes from the port, and the driver's buffer decides what is lost.
  static constexpr uint32_t kMaxQueuedReceiveBytes = 32u * 1024 * 1024;

  /// Opens `portName` (a device path such as "/dev/ttyUSB0") at `baudRate`; a failure
  /// is logged and leaves the stream closed.
  RS232DataIO(const char* portName, uint32_t baudRate, bool blocking);
  ~RS232DataIO() override;

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Seek(int64_t, int32_t) override { return -1; }
  [[nodiscard]] int64_t Position() const override { return -1; }
  /// Nothing is held back: the I/O thread or the driver sends as soon as it can.
  void FlushPendingOutput() override {}
  /// Stops the I/O thread (at once, even on a silent line) and closes the sockets and
  /// the port. Safe to call more than once.
  void CloseStream() override;
  /// The owner's socket in non-blocking mode (-1 once closed); -1 in blocking mode.
  [[nodiscard]] int32_t SelectSocket() const override { return blocking_ ? -1 : callerSocket_.Get(); }

  [[nodiscard]] bool IsBlocking() const { return blocking_; }
  /// True while the port is open (before `CloseStream`, after a successful set-up).
  [[nodiscard]] bool IsPortOpen() const { return port_.IsOpen(); }

  /// Appends the paths of this computer's serial ports found in `folder` (ttyS<n>,
  /// ttyUSB<n>, ttyACM<n> that open, or exist but are in use), in that order. 0, or -1
  /// (logged) when a name cannot be appended.
  [[nodiscard]] static int32_t GetSerialPortNames(Queue<String>& outNames, const char* folder = "/dev");

 private:
  /// Bytes received from the port, waiting to go to the owner's socket.
  struct SerialBuffer {
    uint8_t data[kSerialBufferBytes];
    uint32_t length = 0;
    uint32_t sent = 0;
  };

  static void* ThreadEntry(void* self);
  void RunThread();
  [[nodiscard]] int32_t StartThread();
  void WakeThread();

  bool blocking_;
  platform::SerialPort port_;
  pthread_t thread_{};
  bool threadRunning_ = false;
  platform::UniqueDescriptor wakeEvent_;  // eventfd: a stop request reaches the thread at once
  platform::UniqueDescriptor callerSocket_;
  platform::UniqueDescriptor threadSocket_;
  std::atomic<bool> stopRequested_{false};
};

using RS232DataIORef = Ref<RS232DataIO>;

}  // namespace msgkit
