// BlackBoxCollector.h — collects a frame controller's troubleshooting dump from its debug shell into a text file.
#pragma once

#include <cstdint>

namespace msgkit {

/// The controller's debug shell (unauthenticated plain text: anyone on the network may use it).
constexpr uint16_t kBlackBoxShellPort = 24;
/// Names another shell port (tests, a forwarded shell); unset or invalid: port 24.
constexpr const char* kBlackBoxShellPortVariable = "SONAVO_BLACKBOX_SHELL_PORT";
/// A query keeps at most this many bytes of answer lines, then one truncation line.
constexpr uint64_t kBlackBoxMaxQueryBytes = 16ull * 1024 * 1024;

/// The shell port setting: the environment's value when it is a port number, else 24
/// (an invalid value is logged).
[[nodiscard]] uint16_t GetBlackBoxShellPort();
/// True when `command` can go on one shell line: no CR or LF.
[[nodiscard]] bool IsBlackBoxCommandValid(const char* command);
/// `line` as echoed to a terminal: control characters but tab become '?'.
void MakeBlackBoxEchoText(const char* line, char* out, uint32_t size);
/// The collection ends this long after it began, whatever is still open.
constexpr uint64_t kBlackBoxCollectMicros = 10000000;

/// "BlackBox_" + host + "_" + local date and time, every "/", ":" and blank made "_", + ".txt".
[[nodiscard]] const char* MakeBlackBoxFileName(const char* host, char* out, uint32_t size);

/// Runs the collector on this thread: one connection per diagnostic command (or only
/// `singleCommand`, whose lines are written as they arrive, until the process is stopped)
/// to `host` (":N" after it is cut off) at `port` (0: the shell port setting), each answer
/// written to `fileName` (null: the default name) in its own section. The collection ends
/// once every command's connection has closed, and at the latest `collectMicros` after it
/// began. 0 when it ran; -1 (logged) when the host cannot be resolved or the command holds
/// a line end (both before any file or connection), when the file cannot be written or
/// the loop could not start.
[[nodiscard]] int32_t RunBlackBox(const char* host, const char* fileName, const char* singleCommand,
                                  uint16_t port = 0, uint64_t collectMicros = kBlackBoxCollectMicros,
                                  uint64_t maxQueryBytes = kBlackBoxMaxQueryBytes);

}  // namespace msgkit
