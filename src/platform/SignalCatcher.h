// SignalCatcher.h — SIGINT/SIGTERM turned into a shutdown request that a loop can poll or wait on.
#pragma once

#include <cstdint>

namespace platform {

/// Installs handlers for SIGINT and SIGTERM that record a shutdown request and make
/// `ShutdownSignalFd` readable, instead of ending the process. A second signal that
/// arrives while a request is still pending ends the process the default way, so a
/// program whose loop no longer looks can still be stopped with Control-C. Installing
/// twice changes nothing. 0, or -1 with errno set.
[[nodiscard]] int32_t InstallShutdownSignalHandlers();
/// Restores the default actions; a pending request stays recorded.
void RemoveShutdownSignalHandlers();
/// True when SIGINT or SIGTERM arrived since the last `ClearShutdownSignal`.
[[nodiscard]] bool IsShutdownRequested();
/// Forgets a pending request and empties the wake descriptor.
void ClearShutdownSignal();
/// Read end of a non-blocking pipe that gets one byte per caught signal, for poll();
/// -1 before `InstallShutdownSignalHandlers`.
[[nodiscard]] int ShutdownSignalFd();
/// A shutdown was requested and the caller watches for one (its "catchsignals").
[[nodiscard]] inline bool ShutdownCaught(bool watching) { return watching && IsShutdownRequested(); }
/// Sleeps `micros` (a daemon's pause between restarts); while `watching`, a shutdown
/// request ends the pause at once.
void PauseUnlessShutdown(uint64_t micros, bool watching);

}  // namespace platform
