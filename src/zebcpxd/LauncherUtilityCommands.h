// LauncherUtilityCommands.h — the launcher's command-line tools: trace, mem, waitforprocs and the allowed-client table.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Runs the tool named by `word` (cut to the part after its last "/"): "trace", "mem",
/// "waitforprocs", "listallowedclients", "setallowedclients" or one of the stress
/// routines (StressRoutines.h, bounded by "maxseconds" and "maxmegs"), with the parsed
/// arguments `options`, the instance `key` and the memory limit. 0 once a tool has run
/// (tools that run until stopped return only when they fail); -1 when the word names
/// none of them.
[[nodiscard]] int32_t RunLauncherUtilityCommand(const char* word, const Message& options, const String& key,
                                                uint32_t limitBytes);

/// The "trace" tool: prints the checkpoint rings of the daemons named in the option
/// "daemons" (all six when it names none) every "delay" milliseconds (default 100) until
/// the process is stopped. Returns only when the daemon table cannot be opened (logged).
void RunTraceCommand(const Message& options, const String& key);
/// Writes one line of "trace" for a record into `out` (without the line end) and returns
/// its length: "<name> #<pid> (@<m>)" padded to 22 characters, m being the position of
/// the next-word marker (0 without one), then the nine words before it, newest first,
/// each as a blank, its two upper bytes as characters and its low 16 bits as five
/// digits. Never-written words show as two zero bytes, so the line is not a C string.
[[nodiscard]] size_t FormatTraceLine(const char* daemonName, uint32_t pid, const uint32_t* ring, char* out,
                                     size_t outSize);

/// The "mem" tool: once a second, each kind's accounted megabytes and the instance
/// total against `limitBytes`, until the usage cannot be read (logged).
void RunMemCommand(const Message& options, const String& key, uint32_t limitBytes);
/// The text of one "mem" line after its time prefix, line end included.
[[nodiscard]] String FormatMemoryLine(const uint32_t* usagePerKind, uint32_t limitBytes, uint32_t freeBytes);

/// The "waitforprocs" tool: returns once every daemon named by an option (ravozo, cued
/// and zarudoduvo when none is named) has registered in the daemon table of `key`.
/// -1 (logged) when the table cannot be opened.
[[nodiscard]] int32_t RunWaitForProcsCommand(const Message& options, const String& key);

}  // namespace msgkit
