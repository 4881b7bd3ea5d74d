// RavozoOSCServices.cpp — the mixer daemon's OSC port: one UDP session and a TCP session factory.
#include "ravozo/RavozoMain.h"

#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/OSCTCPSession.h"
#include "ravozo/OSCUDPSession.h"
#include "zebcpxd/SharedAllowedClientTable.h"

namespace msgkit {

namespace {

constexpr uint32_t kOSCLoopbackAddress = 0x7F000001;  // 127.0.0.1

}  // namespace

void RavozoServer::StartOSCServices() {
  // OSC listens on loopback only, unless the daemon was opened with "public".
  const uint32_t bindAddress = GetAdmitAllClientsWithoutTable() ? 0 : kOSCLoopbackAddress;
  const String allowedArea =
      GetSharedMemoryKey().Length() > 0 ? AllowedClientsAreaName(GetSharedMemoryKey()) : String();

  bool udpUp = false;
  int32_t socket = OpenUDPSocket();
  if (socket >= 0 && (BindDatagramSocket(socket, GetOSCPort(), nullptr, bindAddress) != 0 ||
                      SetSocketBlocking(socket, false) != 0)) {
    CloseSocketDescriptor(socket);
    socket = -1;
  }
  if (socket >= 0) {
    auto* session = NewObject<OSCUDPSession>();
    if (session == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      CloseSocketDescriptor(socket);
    } else {
      session->SetAllowedClientsArea(allowedArea);
      udpUp = AddSessionWithSocket(AbstractReflectSessionRef(session), socket) == 0;  // the socket passes on
    }
  }
  if (!udpUp) (void)WriteLogLine(kLogCritical, "Couldn't set up OSC UDP session!\n");

  Ref<OSCTCPSessionFactory> factory(NewObject<OSCTCPSessionFactory>(allowedArea));
  if (!factory) MSGKIT_WARN_OUT_OF_MEMORY;
  if (!factory || InstallAcceptFactory(GetOSCPort(), factory, bindAddress) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't set up OSC TCP session factory!\n");
  }
}

}  // namespace msgkit
