// BlackBoxCollector.h — collects a frame controller's troubleshooting dump from its debug shell into a text file.
#pragma once

#include <cstdint>

namespace msgkit {

/// The controller's debug shell.
constexpr uint16_t kBlackBoxShellPort = 24;
/// The collection ends this long after it began, whatever is still open.
constexpr uint64_t kBlackBoxCollectMicros = 10000000;

/// "BlackBox_" + host + "_" + local date and time, every "/", ":" and blank made "_", + ".txt".
[[nodiscard]] const char* MakeBlackBoxFileName(const char* host, char* out, uint32_t size);

/// Runs the collector on this thread: one connection per diagnostic command (or only
/// `singleCommand`, whose lines are written as they arrive, until the process is stopped)
/// to `host` at `port`, each answer written to `fileName` (null: the default name) in
/// its own section. The collection ends once every command's connection has closed, and
/// at the latest `collectMicros` after it began. 0 when it ran, -1 when the file cannot
/// be written or the loop could not start (logged).
[[nodiscard]] int32_t RunBlackBox(const char* host, const char* fileName, const char* singleCommand,
                                  uint16_t port = kBlackBoxShellPort, uint64_t collectMicros = kBlackBoxCollectMicros);

}  // namespace msgkit
