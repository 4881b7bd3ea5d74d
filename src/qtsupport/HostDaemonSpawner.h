// HostDaemonSpawner.h — makes sure the machine's host daemon runs, starting this program as "hostd" when not.
#pragma once

#include <cstdint>

namespace msgkit {

/// Where the host daemon listens and how long it outlives its last client. The
/// environment variable SONAVO_HOSTD ("<service port>:<probe port>:<delay ms>"), inherited
/// by every child, overrides the defaults so tests run daemons on free ports.
struct HostDaemonEndpoints {
  uint16_t servicePort = 14003;
  uint16_t probePort = 14004;
  uint64_t noClientsDelayMicros = 15'000'000;
};
constexpr char kHostDaemonEnvironmentVariable[] = "SONAVO_HOSTD";

/// The defaults, changed by a well-formed SONAVO_HOSTD; a malformed value is logged and
/// ignored.
[[nodiscard]] HostDaemonEndpoints GetHostDaemonEndpoints();

constexpr uint64_t kHostDaemonProbeTimeoutMicros = 5'000'000;

/// Probes 127.0.0.1 on the probe port; when nothing answers within `probeTimeoutMicros`,
/// logs "Spawning hostd" and starts `programPath` "hostd" detached. A daemon that could
/// not open its ports (another program listens there) is not started: the reason is
/// logged once, until a start or an answer shows that it has gone. With an application
/// object the probe runs on its event loop and the call returns at once; a call while a
/// probe is under way joins it, so many windows asking at once start one daemon. Without
/// one the probe blocks.
void SpawnHostDaemon(const char* programPath, uint64_t probeTimeoutMicros = kHostDaemonProbeTimeoutMicros);

/// True while a probe started by SpawnHostDaemon waits for its answer.
[[nodiscard]] bool IsHostDaemonProbePending();

}  // namespace msgkit
