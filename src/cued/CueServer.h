// CueServer.h — the cue server's event loop: a plain server loop under its own name.
#pragma once

#include "msgkit/reflector/ReflectServer.h"

namespace msgkit {

/// The server loop of the cue server (and of the default-project builder); it differs
/// from the plain loop only in the name its banner and log lines show. Owned by the
/// program; its loop thread only.
class CueServer : public ReflectServer {
 public:
  CueServer() = default;
  [[nodiscard]] const char* ServerName() const override { return "CueServer"; }
};

}  // namespace msgkit
