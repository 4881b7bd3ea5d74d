// TCPSocketDataIO.h — a data I/O over one TCP (or local stream) socket.
#pragma once

#include "msgkit/dataio/DataIO.h"

namespace msgkit {

/// Owns its socket from construction until `CloseStream` or destruction (which shut it
/// down both ways and close it). Reads and writes return 0 when a non-blocking socket
/// would block, -1 on error or when the peer has closed. One thread at a time.
class TCPSocketDataIO : public DataIO {
 public:
  /// A peer that accepts nothing for this long is given up on (three minutes).
  static constexpr uint64_t kDefaultOutputStallLimitMicros = 180'000'000;

  /// Sets the socket's blocking mode; the mode is recorded only when that succeeds.
  TCPSocketDataIO(int32_t socket, bool blocking);
  ~TCPSocketDataIO() override;

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  /// Runs sent in one call, up to this many (more go one Write each).
  static constexpr uint32_t kMaxGatheredRuns = 64;

  /// All runs in one send. A subclass that watches Write must watch this too.
  [[nodiscard]] int32_t WriteGathered(const ByteRun* runs, uint32_t count) override;
  [[nodiscard]] int32_t Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] int64_t Position() const override;
  [[nodiscard]] uint64_t OutputStallLimit() const override { return stallLimitMicros_; }
  /// With Nagle on: switches it off and on again, pushing out what the stack held back
  /// for coalescing.
  void FlushPendingOutput() override;
  void CloseStream() override;
  [[nodiscard]] int32_t SelectSocket() const override { return socket_; }

  [[nodiscard]] int32_t SetBlocking(bool blocking);
  [[nodiscard]] bool IsBlocking() const { return blocking_; }
  /// Sets the socket's Nagle option; the flag is recorded only when that succeeds.
  [[nodiscard]] int32_t SetNagleEnabled(bool enabled);
  [[nodiscard]] bool IsNagleEnabled() const { return nagleEnabled_; }
  void SetOutputStallLimit(uint64_t limitMicros) { stallLimitMicros_ = limitMicros; }

 private:
  int32_t socket_;
  bool blocking_ = true;
  bool nagleEnabled_ = true;
  uint64_t stallLimitMicros_ = kDefaultOutputStallLimitMicros;
};

}  // namespace msgkit
