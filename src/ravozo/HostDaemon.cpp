// HostDaemon.cpp — builds and runs the host daemon's server.
#include "ravozo/HostDaemon.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/HostMixerSession.h"
#include "ravozo/LogRecorderSession.h"
#include "ravozo/MixerClientSession.h"
#include "ravozo/MixerServer.h"

namespace msgkit {

namespace {

constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, host order

}  // namespace

AbstractReflectSession* HostNullSessionFactory::CreateSession(const String&) { return nullptr; }

int32_t RunHostDaemon(const String& programPath, const HostDaemonOptions& options) {
  uint64_t serverId = CurrentWallTimeMicros(kTimeZoneUtc);
  if (serverId == 0) serverId = 1;  // 0 would read as "no id" to the clients

  MixerServer server(String(), programPath, -1, 0, 0, 0, 0, 0, nullptr, 0.0f, 0.0f, -1);
  server.SetMixerSessionMaker(MakeHostMixerSession);
  Ref<MixerClientSessionFactory> clients(NewObject<MixerClientSessionFactory>(true, int64_t(serverId)));
  Ref<HostNullSessionFactory> probe(NewObject<HostNullSessionFactory>());
  if (!clients || !probe) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return kHostDaemonPortError;
  }
  clients->SetNoClientsDelay(options.noClientsDelayMicros);
  clients->SetLogRecorderRequestHandler(HandleLogRecorderRequest);

  // A "localhost" option given to this process must not change what counts as local.
  SetLocalhostAddressOverride(kLoopbackAddress);

  // Only the loopback address listens, on both ports: only this machine's programs ask
  // for the daemon. The client factory also refuses any other peer.
  if (server.InstallAcceptFactory(options.servicePort, clients, kLoopbackAddress) != 0) {
    (void)WriteLogLine(kLogCritical, "Error adding hostd port %u, aborting\n", unsigned(options.servicePort));
    server.Cleanup();
    return kHostDaemonPortError;
  }
  if (server.InstallAcceptFactory(options.probePort, probe, kLoopbackAddress) != 0) {
    (void)WriteLogLine(kLogCritical, "Error adding hostd test port %u, aborting\n", unsigned(options.probePort));
    server.Cleanup();
    return kHostDaemonPortError;
  }

  const int32_t loopResult = server.RunEventLoop();
  if (loopResult != 0) {
    (void)WriteLogLine(kLogCritical, "hostd process aborted!\n");
  } else {
    (void)WriteLogLine(kLogInfo, "hostd process exiting.\n");
  }
  server.Cleanup();
  return loopResult != 0 ? kHostDaemonLoopError : 0;
}

}  // namespace msgkit
