// UDPSocketDataIO.cpp — a data I/O that sends and receives whole datagrams on one socket.
#include "msgkit/dataio/UDPSocketDataIO.h"

#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

UDPSocketDataIO::UDPSocketDataIO(int32_t socket, bool blocking) : socket_(socket) {
  (void)SetBlocking(blocking);  // the flag keeps the old mode when the switch fails
}

UDPSocketDataIO::~UDPSocketDataIO() { CloseStream(); }

int32_t UDPSocketDataIO::Read(uint8_t* buffer, uint32_t size) {
  return ReceiveUDPData(socket_, buffer, size, blocking_);
}

int32_t UDPSocketDataIO::Write(const uint8_t* buffer, uint32_t size) {
  return SendUDPData(socket_, buffer, size, blocking_);
}

int32_t UDPSocketDataIO::Seek(int64_t /*offset*/, int32_t /*whence*/) { return -1; }

int64_t UDPSocketDataIO::Position() const { return -1; }

void UDPSocketDataIO::CloseStream() {
  if (socket_ < 0) return;
  (void)ShutDownSocketDirections(socket_, true, true);  // closing follows either way
  CloseSocketDescriptor(socket_);
  socket_ = -1;
}

int32_t UDPSocketDataIO::SetBlocking(bool blocking) {
  if (SetSocketBlocking(socket_, blocking) != 0) return -1;
  blocking_ = blocking;
  return 0;
}

}  // namespace msgkit
