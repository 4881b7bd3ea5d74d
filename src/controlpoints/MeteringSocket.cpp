// MeteringSocket.cpp — opens the metering UDP socket.
#include "controlpoints/MeteringSocket.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <cerrno>
#include <cstring>

namespace msgkit {

int32_t CreateMeteringUDPSocket(uint32_t meteringKey) {
  const uint16_t port = GetMeteringUDPPort(meteringKey);
  const int32_t socket = OpenUDPSocket();
  if (socket < 0) {
    (void)WriteLogLine(kLogError, "CreateMeteringUDPSocket:  can't open a UDP socket: %s\n", strerror(errno));
    return -1;
  }
  if (BindDatagramSocket(socket, port, nullptr, 0, true) != 0) {
    (void)WriteLogLine(kLogError, "CreateMeteringUDPSocket:  can't bind UDP port %u: %s\n", port, strerror(errno));
    CloseSocketDescriptor(socket);
    return -1;
  }
  if (SetSocketBlocking(socket, false) != 0) {
    (void)WriteLogLine(kLogError, "CreateMeteringUDPSocket:  can't make port %u non-blocking: %s\n", port,
                       strerror(errno));
    CloseSocketDescriptor(socket);
    return -1;
  }
  return socket;
}

}  // namespace msgkit
