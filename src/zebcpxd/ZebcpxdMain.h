// ZebcpxdMain.h — the daemon launcher: picks the daemon or service of a command line, sets up and runs it.
#pragma once

#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The entry of a daemon or service role: the argument count and list it runs with, and
/// its exit code as result.
using RoleMainFunction = int32_t (*)(int32_t argc, char** argv);

/// The role table. Each daemon registers its main for its kind (0..4) before
/// `ZebcpxdMain` runs; the web server and the script interpreter register theirs for the
/// words "filewebserve" and "python". A role without a main logs that it is not built
/// and ends with exit code 10. -1 for a kind outside 0..4.
[[nodiscard]] int32_t RegisterDaemonMain(int32_t kind, RoleMainFunction main);
void RegisterWebServerMain(RoleMainFunction main);
void RegisterScriptInterpreterMain(RoleMainFunction main);

/// Runs the daemon or service a whole command line names and returns the exit code.
/// A daemon runs with process set-up in single-thread mode, accounted memory (limit from
/// MAX_DAEMON_MEM), its process id and checkpoint ring registered in "<key>_pids2" and
/// the instance's allowed-client table as its admission rule; all of that is undone when
/// its main returns. The key is "shmem=<key>" as the last argument (or the one before a
/// final "daemon" option), else "Simframe-0". Without a daemon or service: usage, 10.
[[nodiscard]] int32_t ZebcpxdMain(int32_t argc, char** argv);

/// Logs the launcher's usage text (banner, then the words it knows), at information level.
void LogLauncherUsage(const char* program);

/// The instance key of a command line (see `ZebcpxdMain`).
[[nodiscard]] String FindInstanceKey(int32_t argc, const char* const* argv);
/// The instance memory limit for the value of MAX_DAEMON_MEM (megabytes): all ones (no
/// limit) for null; 1 MB for 0 or a text without leading digits; at most all ones.
[[nodiscard]] uint32_t MemoryLimitFromSetting(const char* megabytesText);
/// The "logskew" setting of a command line, searched from the last argument down to
/// argv[1]: 0 with *outMillis set (100 for a bare "logskew" or a value of 0), -1 when
/// no argument begins with "logskew".
[[nodiscard]] int32_t FindSkewArgument(int32_t argc, const char* const* argv, int32_t* outMillis);

/// Milliseconds of clock skew from which the console daemon logs timing skews; -1 = off.
[[nodiscard]] int32_t GetSkewLoggingThreshold();
/// Changes the threshold, logging the new setting, only when it differs (any negative
/// value means off).
void SetSkewLoggingThreshold(int32_t millis);

/// The version of the server program: 0x40601 (major, minor, patch bytes).
[[nodiscard]] uint32_t GetServerVersion();
/// "<name> v4.6.1 <credit>(Build #8819, Jan  2 2008)"; no blank before "v" for an empty
/// name.
[[nodiscard]] String FormatVersionBanner(const char* name);
/// `text`, or "???" when it is null or empty.
[[nodiscard]] const char* TextOrUnknown(const char* text);

/// The size past which a daemon's output file ("daemon=<file>", the role log that
/// "startall" gives each daemon) is moved to "<file>.1": at the next start, and while
/// the daemon runs.
constexpr uint64_t kRoleLogLimitBytes = 16u * 1024 * 1024;
/// Detaches the calling process as a daemon whose output goes to `outputFile` (null:
/// nowhere) and lets that file rotate past `kRoleLogLimitBytes` while it runs. 0, or -1.
[[nodiscard]] int32_t DetachRoleAsDaemon(const char* outputFile);

/// Runs `program` with `words`, then "shmem=<key>" (when the key is not empty) and
/// "daemon" (or "daemon=<outputFile>", the file its output is appended to), as an
/// argument vector (no shell), logging the command, and waits for it to return (a daemon
/// returns once it has detached). Its exit code, or -1 (logged) when it could not be
/// started.
[[nodiscard]] int32_t RunDaemonCommandLine(const String& key, const char* program, const Queue<String>& words,
                                           const char* outputFile = nullptr);
/// Appends the words `startall` runs `role` with ("cued nice" and, for an instance other
/// than 0, every port of it and of its peers), before the key. 0, or -1 (logged) for a
/// role that startall does not start or a word that could not be added.
[[nodiscard]] int32_t AppendRoleStartWords(const char* role, uint32_t instance, Queue<String>* words);
/// Starts each daemon of the instance and the web server that is not running already
/// (saying so for those that are), each detached with its output appended to
/// "<role>.log" in the instance's private folder; the frame link daemon also gets
/// `extraWords`, and with "public" among them every daemon gets "public" too. 0, or 1
/// with nothing started when the instance's private folder cannot be had (the folder,
/// what is wrong with it and how to mend it are logged).
[[nodiscard]] int32_t StartAllDaemons(const String& key, const char* program, const Queue<String>& extraWords);
/// Waits up to `timeoutMicros` until the instance's cue server says that the simulator
/// has confirmed its project (so player commands are no longer lost to the first
/// transfer) and logs the outcome: 0 when ready, -1 when the time ran out. "startall"
/// runs it unless given "nowait".
[[nodiscard]] int32_t WaitForInstanceReady(const String& key, uint64_t timeoutMicros);
/// Stops the daemons registered in the instance's table (verified, see
/// `StopRegisteredDaemons`), or, when the table cannot be opened, those found by their
/// command lines (`StopInstanceProcessesByCommandLine`). 0 when none is left running,
/// else 1 (logged).
[[nodiscard]] int32_t StopAllDaemons(const String& key);

}  // namespace msgkit
