// Log.h — process-wide logging: seven levels, console, log file and registered sinks.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace msgkit {

constexpr int32_t kLogNone = 0;
constexpr int32_t kLogCritical = 1;
constexpr int32_t kLogError = 2;
constexpr int32_t kLogWarning = 3;
constexpr int32_t kLogInfo = 4;
constexpr int32_t kLogDebug = 5;
constexpr int32_t kLogTrace = 6;

/// Dispatches one message with the "[L mm/dd hh:mm:ss] " prefix to the console,
/// the log file and every registered sink. Ends the process with exit code 10 when
/// no set-up object exists. Returns 0, or -1 when the global lock cannot be taken.
int32_t WriteLogLine(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// The same without the prefix: continues a line that an earlier call began.
int32_t WriteLogText(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t WriteLogLineV(int32_t level, const char* format, va_list args);
int32_t WriteLogTextV(int32_t level, const char* format, va_list args);

/// Flushes every registered sink (console and file flush after every write).
int32_t FlushLogSinks();

int32_t ChangeConsoleLogLevel(int32_t level);
int32_t ChangeFileLogLevel(int32_t level);
int32_t ConsoleLogLevel();
int32_t FileLogLevel();
/// The larger of the console and file levels.
int32_t MaxLogLevel();

/// Names the program's role in the log file name ("<role>_MMDDhhmm.log"), so two
/// daemons started in the same minute never share or truncate one file. Call before
/// the first line reaches the file; an empty role gives the plain "MMDDhhmm.log".
void SetLogFileRole(const char* role);
/// The size at which the log file rotates to one ".1" copy (default 64 MiB, at least 4 KiB).
void SetLogFileMaxBytes(uint64_t bytes);

/// For a daemon whose standard output and error go to the file `path` (absolute): once
/// that file holds `maxBytes`, it is moved to "<path>.1" (replacing an older one) and
/// begun anew, at the start of a line, while the daemon runs. An empty path turns it off.
void SetConsoleOutputRotation(const char* path, uint64_t maxBytes);

int32_t AcquireLogLock();
int32_t ReleaseLogLock();

/// "None" … "Trace"; "???" outside 0..6.
const char* LogLevelDisplayName(int32_t level);
/// "none" … "trace"; "???" outside 0..6.
const char* LogLevelKeyword(int32_t level);
/// The level whose keyword equals `keyword` exactly (case-sensitive), else -1.
int32_t ParseLogLevelKeyword(const char* keyword);
/// Writes "[%c %02i/%02i %02i:%02i:%02i] " for `timeSeconds` (since 1970) in local time.
/// `buffer` must hold at least 64 characters.
void FormatLogLinePrefix(char* buffer, int32_t level, int64_t timeSeconds);

}  // namespace msgkit
