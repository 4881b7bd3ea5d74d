// MixerServer.cpp — makes and adds the mixer session when the loop starts.
#include "ravozo/MixerServer.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

namespace msgkit {

// Stores the start-up settings and holds the link socket until ReadyToRun passes it to the server
// with the session that the maker builds from this object.
MixerServer::MixerServer(const String& sharedMemoryKey, const String& programPath, int32_t linkSocket,
                         uint32_t options, uint16_t cueDaemonPort, uint16_t mixerPort, uint16_t consoleUDPPort,
                         uint16_t oscPort, MemoryAllocator* allocator, float inputDropFraction,
                         float outputDropFraction, int32_t virtualModuleInstance)
    : ReflectServer(allocator),
      sharedMemoryKey_(sharedMemoryKey),
      programPath_(programPath),
      linkSocket_(linkSocket),
      options_(options),
      cueDaemonPort_(cueDaemonPort),
      mixerPort_(mixerPort),
      consoleUDPPort_(consoleUDPPort),
      oscPort_(oscPort),
      inputDropFraction_(inputDropFraction),
      outputDropFraction_(outputDropFraction),
      virtualModuleInstance_(virtualModuleInstance) {}

MixerServer::~MixerServer() {
  // Still held only if ReadyToRun never ran or got no session; descriptor 0 counts as a socket.
  if (linkSocket_ >= 0) CloseSocketDescriptor(linkSocket_);
}

AbstractReflectSessionRef MixerServer::CreateMixerSession() {
  // Without a maker the empty reference makes ReadyToRun fail, so install one before the loop
  // starts or override this method.
  return maker_ != nullptr ? maker_(*this) : AbstractReflectSessionRef();
}

int32_t MixerServer::ReadyToRun() {
  const AbstractReflectSessionRef session = CreateMixerSession();
  // The server takes the socket whatever the outcome of the add: never close it twice.
  const int32_t socket = linkSocket_;
  if (session) linkSocket_ = -1;
  // With no session the add is skipped, and a socket 7 stays in linkSocket_ for the destructor;
  // otherwise the member is already -1 and only the local copy carries 7.
  if (!session || AddSessionWithSocket(session, socket) != 0) {
    (void)WriteLogLine(kLogCritical, "Couldn't create frame session!\n");
    return -1;
  }
  return 0;
}

}  // namespace msgkit
