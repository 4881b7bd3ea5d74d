// TCPSocketDataIO.cpp — a data I/O over one TCP (or local stream) socket.
#include "msgkit/dataio/TCPSocketDataIO.h"

#include "msgkit/util/NetworkUtilityFunctions.h"

#include <sys/uio.h>

namespace msgkit {

TCPSocketDataIO::TCPSocketDataIO(int32_t socket, bool blocking) : socket_(socket) {
  (void)SetBlocking(blocking);  // the flag keeps the old mode when the switch fails
}

TCPSocketDataIO::~TCPSocketDataIO() { CloseStream(); }

int32_t TCPSocketDataIO::Read(uint8_t* buffer, uint32_t size) {
  return ReceiveSocketData(socket_, buffer, size, blocking_);
}

int32_t TCPSocketDataIO::Write(const uint8_t* buffer, uint32_t size) {
  return SendSocketData(socket_, buffer, size, blocking_);
}

int32_t TCPSocketDataIO::WriteGathered(const ByteRun* runs, uint32_t count) {
  if (count == 1) return Write(runs[0].data, runs[0].size);
  if (count > kMaxGatheredRuns) return DataIO::WriteGathered(runs, count);
  iovec pieces[kMaxGatheredRuns];
  for (uint32_t i = 0; i < count; ++i) {
    pieces[i].iov_base = const_cast<uint8_t*>(runs[i].data);
    pieces[i].iov_len = runs[i].size;
  }
  return SendSocketDataGathered(socket_, pieces, count, blocking_);
}

int32_t TCPSocketDataIO::Seek(int64_t /*offset*/, int32_t /*whence*/) { return -1; }

int64_t TCPSocketDataIO::Position() const { return -1; }

void TCPSocketDataIO::FlushPendingOutput() {
  if (socket_ < 0 || !nagleEnabled_) return;
  // Switching Nagle off sends what it held back at once (tcp(7)): no empty send needed.
  // Best effort: a local stream socket has no Nagle option and nothing held back.
  (void)SetSocketNagleEnabled(socket_, false);
  (void)SetSocketNagleEnabled(socket_, true);
}

void TCPSocketDataIO::CloseStream() {
  if (socket_ < 0) return;
  (void)ShutDownSocketDirections(socket_, true, true);  // closing follows either way
  CloseSocketDescriptor(socket_);
  socket_ = -1;
}

int32_t TCPSocketDataIO::SetBlocking(bool blocking) {
  if (SetSocketBlocking(socket_, blocking) != 0) return -1;
  blocking_ = blocking;
  return 0;
}

int32_t TCPSocketDataIO::SetNagleEnabled(bool enabled) {
  if (SetSocketNagleEnabled(socket_, enabled) != 0) return -1;
  nagleEnabled_ = enabled;
  return 0;
}

}  // namespace msgkit
