// UDPSocketDataIO.h — a data I/O that sends and receives whole datagrams on one socket.
#pragma once

#include "msgkit/dataio/DataIO.h"

namespace msgkit {

/// Each read takes one datagram, each write sends one to the socket's connected target.
/// Owns its socket until `CloseStream` or destruction. One thread at a time; errors are
/// -1, a non-blocking socket with nothing to move gives 0.
class UDPSocketDataIO : public DataIO {
 public:
  UDPSocketDataIO(int32_t socket, bool blocking);
  ~UDPSocketDataIO() override;

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] int64_t Position() const override;
  void FlushPendingOutput() override {}
  void CloseStream() override;
  [[nodiscard]] int32_t SelectSocket() const override { return socket_; }

  [[nodiscard]] int32_t SetBlocking(bool blocking);
  [[nodiscard]] bool IsBlocking() const { return blocking_; }

 private:
  int32_t socket_;
  bool blocking_ = true;
};

}  // namespace msgkit
