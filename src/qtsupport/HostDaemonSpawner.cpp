// HostDaemonSpawner.cpp — probe of the host daemon's liveness port and its detached start.
#include "qtsupport/HostDaemonSpawner.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/ChildProcess.h"
#include "qtsupport/ChildWindowLauncher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kLoopbackHostOrder = 0x7F000001;
constexpr uint64_t kProbeTimeoutMicros = 5'000'000;

}  // namespace

HostDaemonEndpoints GetHostDaemonEndpoints() {
  HostDaemonEndpoints endpoints;
  const char* text = getenv(kHostDaemonEnvironmentVariable);
  if (text == nullptr || text[0] == '\0') return endpoints;
  unsigned service = 0;
  unsigned probe = 0;
  unsigned long long delayMillis = 0;
  char extra = 0;
  if (sscanf(text, "%u:%u:%llu%c", &service, &probe, &delayMillis, &extra) != 3 || service == 0 || service > 65535 ||
      probe == 0 || probe > 65535 || delayMillis > 86'400'000ull) {
    (void)WriteLogLine(kLogError, "Ignoring %s=[%s]: expected <service port>:<probe port>:<delay ms>\n",
                       kHostDaemonEnvironmentVariable, text);
    return endpoints;
  }
  endpoints.servicePort = uint16_t(service);
  endpoints.probePort = uint16_t(probe);
  endpoints.noClientsDelayMicros = uint64_t(delayMillis) * 1000;
  return endpoints;
}

void SpawnHostDaemon(const char* programPath) {
  const HostDaemonEndpoints endpoints = GetHostDaemonEndpoints();
  const int32_t probe = ConnectToAddress(kLoopbackHostOrder, endpoints.probePort, nullptr, nullptr, true, kProbeTimeoutMicros);
  if (probe >= 0) {
    CloseSocketDescriptor(probe);
    (void)WriteLogLine(kLogDebug, "hostd answers on port %u\n", unsigned(endpoints.probePort));
    return;
  }
  (void)WriteLogLine(kLogInfo, "Spawning hostd\n");
  const char* const argv[] = {programPath, "hostd", nullptr};
  // The daemon outlives us: its own session, and no input of ours to hold open.
  platform::ChildStdio stdio;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  stdio.input = devNull;
  platform::ChildProcess child;
  if (child.Start(argv, stdio, true) != 0) {
    (void)WriteLogLine(kLogError, "Error, couldn't launch hostd!\n");
  }
  child.ReleaseToReaper();  // a daemon that ends early (one already runs) leaves no zombie
  ReapReleasedChildrenOnTimer();
  if (devNull >= 0) (void)close(devNull);
}

}  // namespace msgkit
