// LogCallback.h — log sinks: the console and file loggers and callbacks that get whole lines.
#pragma once

#include "msgkit/util/Log.h"
#include "msgkit/util/RefCount.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace msgkit {

/// A log sink. Registered sinks receive every message (whatever its level) on the
/// logging thread while the global lock is held: a sink must not wait for another thread
/// that logs. A sink may register or unregister sinks from inside a call; anything it
/// logs itself is dropped.
class LogCallback : public RefCountable {
 public:
  /// One message: `format` and `args` as given to the logging call, without the prefix.
  /// `timeSeconds` counts from 1970 (UTC).
  virtual void ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format,
                                 va_list args) = 0;
  /// Pushes out anything the sink buffers.
  virtual void FlushLog() {}
};

using LogCallbackRef = Ref<LogCallback>;

/// Writes admitted messages to the console, standard error (or a stream set for tests),
/// flushing after each one. Level 4 (info) by default.
class DefaultConsoleLogger : public LogCallback {
 public:
  void ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format,
                         va_list args) override;
  void FlushLog() override;

  void SetLogLevel(int32_t level) { level_ = level; }
  [[nodiscard]] int32_t GetLogLevel() const { return level_; }
  /// Redirects the output; null restores standard error. Returns the previous stream
  /// (null for standard error).
  FILE* SetOutputStream(FILE* stream);
  /// While the output is standard error and standard output and error go to the file
  /// `path` (absolute; a daemon's output file), that file moves to "<path>.1" (replacing
  /// an older one) and is begun anew once it holds `maxBytes`, at the start of a line. An
  /// empty path turns this off.
  void SetOutputFileRotation(const char* path, uint64_t maxBytes);
  /// Rotates the output file when it is due; called before a line begins.
  void RotateIfDue();

 private:
  FILE* Stream() const { return stream_ != nullptr ? stream_ : stderr; }

  int32_t level_ = kLogInfo;
  FILE* stream_ = nullptr;
  char rotatePath_[4096] = {};  // empty: no rotation
  uint64_t rotateBytes_ = 0;
  uint64_t written_ = 0;  // in the output file, as far as this logger knows
};

/// The default size at which a log file is rotated.
constexpr uint64_t kDefaultLogFileMaxBytes = 64ull * 1024 * 1024;
/// The smallest size limit a log file takes.
constexpr uint64_t kMinLogFileMaxBytes = 4096;

/// Appends admitted messages to "<role>_MMDDhhmm.log" (or "MMDDhhmm.log" without a role)
/// in the current directory, named by the local time of the first admitted message and
/// opened then; flushed after each message. Level 0 (off) by default. A file that cannot
/// be opened is tried again at the next message. Appending, and the role in the name,
/// keep two programs started in the same minute from truncating each other's log.
/// Once the file holds the size limit, it becomes "<name>.1" (replacing an older one) at
/// the end of the line under way and a new file of the same name is begun, so a log
/// flood takes at most twice the limit on disk.
class DefaultFileLogger : public LogCallback {
 public:
  ~DefaultFileLogger() override;

  void ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format,
                         va_list args) override;
  void FlushLog() override;

  void SetLogLevel(int32_t level) { level_ = level; }
  [[nodiscard]] int32_t GetLogLevel() const { return level_; }
  /// Raised to `kMinLogFileMaxBytes` when smaller.
  void SetMaxFileBytes(uint64_t bytes) { maxBytes_ = bytes < kMinLogFileMaxBytes ? kMinLogFileMaxBytes : bytes; }
  [[nodiscard]] uint64_t GetMaxFileBytes() const { return maxBytes_; }
  /// Takes effect for the next file opened. Characters other than letters, digits, '-'
  /// and '_' become '_'; at most 63 are kept.
  void SetRole(const char* role);
  /// Closes the file; the next admitted message opens a new one.
  void CloseFile();

 private:
  int32_t OpenFile(int64_t timeSeconds);
  int32_t OpenNamed();
  void Rotate();

  int32_t level_ = kLogNone;
  FILE* file_ = nullptr;
  char role_[64] = {};
  char name_[96] = {};  // of the open file
  uint64_t bytes_ = 0;  // in the open file
  uint64_t maxBytes_ = kDefaultLogFileMaxBytes;
  bool atLineStart_ = true;
};

/// A sink that receives whole lines: text is gathered across logging calls (a
/// `WriteLogLine` without a newline continued by `WriteLogText`) and each line is handed
/// to `ReceiveLogLine` without its newline, with the time and level of the call that
/// completed it. A line longer than 2047 characters is cut there and handed over alone.
class LogLineCallback : public LogCallback {
 public:
  void ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format,
                         va_list args) override;
  /// Hands over an unfinished line, if any.
  void FlushLog() override;

  /// One line of text, without its newline; `line` is valid only during the call.
  virtual void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) = 0;

 private:
  static constexpr uint32_t kBufferSize = 2048;  // the last character stays zero

  int64_t lastTimeSeconds_ = 0;
  int32_t lastLevel_ = kLogNone;
  uint32_t writePosition_ = 0;
  char buffer_[kBufferSize] = {};
};

/// Adds `callback` to the sinks (once, however often it is registered). 0, or -1 when
/// the table cannot grow.
[[nodiscard]] int32_t RegisterLogCallback(const LogCallbackRef& callback);
/// Removes `callback`; -1 when it was not registered.
[[nodiscard]] int32_t UnregisterLogCallback(const LogCallbackRef& callback);
/// Removes every registered sink (not the console or file logger). 0.
int32_t RemoveAllLogCallbacks();

/// Test hook: sends console logging to `stream` (null: standard error again).
/// Returns the previous stream, null meaning standard error.
FILE* SetConsoleLogStream(FILE* stream);
/// Closes the log file, so the next line that reaches the file opens a new one.
void CloseLogFile();

}  // namespace msgkit
