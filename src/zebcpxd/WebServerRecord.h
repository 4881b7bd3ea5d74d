// WebServerRecord.h — where the instance's file web server records itself, so "stopall" can stop it like the daemons.
#pragma once

#include "msgkit/util/String.h"

#include <sys/types.h>

#include <cstdint>

namespace msgkit {

/// The area "<key>_webpid": the web server's process id (32 bits, 4 spare bytes), then
/// its start time and the device and inode of its executable (64 bits each). The web
/// server runs outside the daemon table, which has a slot per daemon kind only.
constexpr uint32_t kWebServerRecordBytes = 32;
[[nodiscard]] String WebServerAreaName(const String& key);

/// Records `pid` and its identity as the instance's web server. 0, or -1 (logged).
[[nodiscard]] int32_t RegisterWebServerProcess(const String& key, pid_t pid);
/// Clears the record when it still names `pid`.
void UnregisterWebServerProcess(const String& key, pid_t pid);
/// The recorded web server while it is still the process that recorded itself; 0 when
/// there is none.
[[nodiscard]] pid_t RunningRegisteredWebServer(const String& key);
/// Stops the recorded web server when it is still the process that registered (SIGTERM,
/// then SIGKILL after `graceMicros`), and clears the record. 0 when none is left
/// running (or none was recorded), -1 (logged) when it could not be checked or ended.
[[nodiscard]] int32_t StopRegisteredWebServer(const String& key, uint64_t graceMicros);

}  // namespace msgkit
