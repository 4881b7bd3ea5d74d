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

/// Probes 127.0.0.1 on the probe port (up to 5 s); when nothing answers, logs
/// "Spawning hostd" and starts `programPath` "hostd" detached. Does not wait for it.
void SpawnHostDaemon(const char* programPath);

}  // namespace msgkit
