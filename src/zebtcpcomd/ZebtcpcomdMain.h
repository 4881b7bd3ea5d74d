// ZebtcpcomdMain.h — the frame link daemon's program entry: options, upstream links and the restart loop.
#pragma once

#include "msgkit/dataio/DataIO.h"
#include "msgkit/util/Queue.h"
#include "zebtcpcomd/ZebtcpcomdOptions.h"

#include <cstdint>

namespace msgkit {

/// Pause between one server cycle's end and the next cycle.
constexpr uint64_t kZebtcpcomdRestartDelayMicros = 2'000'000;
/// Connect time-out of one TCP upstream link.
constexpr uint64_t kUpstreamConnectTimeoutMicros = 5'000'000;

/// Opens every upstream link in the order given and combines them (`AddUpstreamLink`):
/// one link is used directly, several fail over in that order. TCP links that do not
/// connect and serial devices that do not open (logged) are skipped. Sets the daemon's
/// link type by the first link attempted while none is open yet. Null when none opened.
[[nodiscard]] DataIORef OpenUpstreamLinks(const Queue<UpstreamLinkSpec>& links);

/// One pass of the daemon: a fresh server with its accept factory on `options.port`,
/// the UDP session and the upstream session, run until the upstream closes, the loop
/// ends or fails; then cleaned up. Returns after the cycle (without the restart pause).
void RunZebtcpcomdCycle(const ZebtcpcomdOptions& options, const String& programPath);

/// The frame link daemon: parses its options, then runs server cycles, each followed by
/// "zebtcpcomd will restart in two seconds..." and that pause, until SIGINT or SIGTERM
/// arrives under "catchsignals". Registered as daemon kind 0 of the launcher. 0.
[[nodiscard]] int32_t ZebtcpcomdMain(int32_t argc, char** argv);

}  // namespace msgkit
