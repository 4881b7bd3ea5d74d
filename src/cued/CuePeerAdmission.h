// CuePeerAdmission.h — which peers the cue server's ports and datagram services admit.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// May a peer at `ip` (IPv4, host order) use the cue server: its client port, its HTML
/// log page or its discovery responder? Asked afresh for every connection and datagram.
/// With a shared-memory key the instance's allowed-client table ("<key>_allowedips")
/// decides; a table that exists but cannot be read refuses. Without a table (or without
/// a key) the process's own rule holds: loopback peers only, unless opened to all. An
/// address of 0 (unknown) is refused.
[[nodiscard]] bool IsCuePeerAllowed(const String& sharedMemoryKey, uint32_t ip);

}  // namespace msgkit
