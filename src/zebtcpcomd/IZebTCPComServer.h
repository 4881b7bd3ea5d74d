// IZebTCPComServer.h — what the frame link sessions ask of the server they are attached to.
#pragma once

#include "msgkit/util/String.h"

namespace msgkit {

/// Implemented by the hub's server next to its `ReflectServer` base; a session finds it
/// by casting its owner. A server without it (tests, other programs) simply offers none
/// of these services: the link commands that need them then do nothing more.
/// Loop thread only.
class IZebTCPComServer {
 public:
  virtual ~IZebTCPComServer() = default;

  /// Relaunches the local master daemons two seconds from now (one pending launch at most).
  virtual void ScheduleMasterDaemonLaunch() = 0;
  /// The instance's shared-memory key (empty: no allowed-client table to re-check).
  [[nodiscard]] virtual const String& GetSharedMemoryName() const = 0;
};

}  // namespace msgkit
