// HostDaemon.h — runs the host daemon: the machine's shared mixer on 14003 and the liveness probe on 14004.
#pragma once

#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

constexpr uint16_t kHostDaemonPort = 14003;
constexpr uint16_t kHostDaemonProbePort = 14004;
/// RunHostDaemon's results besides 0 (the loop ended normally).
constexpr int32_t kHostDaemonLoopError = 10;
constexpr int32_t kHostDaemonPortError = -1;

/// Where and how long the daemon serves. The defaults are the machine's fixed ports and
/// the 15 s the daemon outlives its last client; tests use free ports and a short delay.
struct HostDaemonOptions {
  uint16_t servicePort = kHostDaemonPort;
  uint16_t probePort = kHostDaemonProbePort;
  uint64_t noClientsDelayMicros = 15'000'000;
};

/// Makes no session, so the server closes every connection accepted on its port: a
/// caller learns that a daemon runs, and nothing more. Loop thread only.
class HostNullSessionFactory : public ReflectSessionFactory {
 public:
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
};

/// Runs the host daemon in the calling thread until its loop ends: a mixer server with the
/// host mixer, client sessions for 127.0.0.1 only on the service port (ending the loop the
/// set delay after the last client left) and the probe port (127.0.0.1 as well), opened
/// only once the service port works. 0 when the loop ended normally, 10 when it broke, -1 when a port cannot
/// be opened (logged with its number; for example another daemon already runs).
[[nodiscard]] int32_t RunHostDaemon(const String& programPath, const HostDaemonOptions& options = HostDaemonOptions());

}  // namespace msgkit
