// Log.cpp — dispatch of log messages to the console, the log file and registered sinks.
#include "msgkit/util/Log.h"

#include "msgkit/system/ProcessMutex.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/LogCallback.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace msgkit {

namespace {

struct LevelNames {
  const char* displayName;
  const char* keyword;
};

constexpr LevelNames kLevelNames[] = {
    {"None", "none"},
    {"Critical Errors Only", "critical"},
    {"Errors Only", "errors"},
    {"Warnings and Errors Only", "warnings"},
    {"Informational", "info"},
    {"Debug", "debug"},
    {"Trace", "trace"},
};
constexpr int32_t kLogLevelCount = static_cast<int32_t>(std::size(kLevelNames));

// Everything guarded by the global lock.
struct LogState {
  DefaultConsoleLogger console;
  DefaultFileLogger file;
  Hashtable<LogCallbackRef, bool> callbacks;
  bool inLog = false;  // set while a message (or a flush) is being dispatched
};

// Built on first use and never destroyed: static initialisers, static destructors and
// pools emptied after main may all still log.
LogState& State() {
  alignas(LogState) static unsigned char storage[sizeof(LogState)];
  static LogState* const state = new (storage) LogState();
  return *state;
}

// The global lock, or the end of the process when no set-up object exists.
ProcessMutex* RequireGlobalMutex() {
  ProcessMutex* mutex = GlobalMutex();
  if (mutex == nullptr) {
    fputs("Please instantiate a CompleteSetupSystem object on the stack before doing any "
          "logging (at beginning of main() is preferred)\n",
          stderr);
    fflush(stderr);
    exit(10);
  }
  return mutex;
}

// Hands a fixed text to a sink as a complete message.
void OfferText(LogCallback& sink, int64_t timeSeconds, int32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void OfferText(LogCallback& sink, int64_t timeSeconds, int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  sink.ReceiveLogMessage(timeSeconds, level, format, args);
  va_end(args);
}

void OfferMessage(LogCallback& sink, int64_t timeSeconds, int32_t level, const char* format,
                  va_list args) {
  va_list copy;
  va_copy(copy, args);  // every sink consumes its own copy
  sink.ReceiveLogMessage(timeSeconds, level, format, copy);
  va_end(copy);
}

int32_t Dispatch(bool withPrefix, int32_t level, const char* format, va_list args) {
  ProcessMutex* mutex = RequireGlobalMutex();
  if (mutex->Acquire() != 0) return -1;
  LogState& state = State();
  // A sink that logs from inside a dispatch is dropped: no recursion, no interleaving.
  // Nothing at all is listening for a message above both levels with no sinks.
  if (state.inLog || (level > state.console.GetLogLevel() && level > state.file.GetLogLevel() &&
                      state.callbacks.IsEmpty())) {
    (void)mutex->Release();  // held by this thread
    return 0;
  }
  state.inLog = true;
  const int64_t now = static_cast<int64_t>(CurrentWallTimeMicros(kTimeZoneUtc) / 1000000);
  if (withPrefix) {
    state.console.RotateIfDue();  // at a line's start, so no line straddles two files
    char prefix[64];
    FormatLogLinePrefix(prefix, level, now);
    OfferText(state.file, now, level, "%s", prefix);
    OfferText(state.console, now, level, "%s", prefix);
  }
  OfferMessage(state.file, now, level, format, args);
  OfferMessage(state.console, now, level, format, args);
  // A registered iterator stays valid when a sink unregisters itself or others; the
  // local reference keeps a sink alive until its call returns.
  {
    // Scoped: the iterator unregisters from the table when it dies, which must happen
    // under the lock.
    HashtableIterator<LogCallbackRef, bool> it(state.callbacks);
    while (const LogCallbackRef* key = it.NextKey()) {
      LogCallbackRef sink(*key);
      if (sink) OfferMessage(*sink, now, level, format, args);
    }
  }
  state.inLog = false;
  (void)mutex->Release();
  return 0;
}

// Runs `action` on the state under the global lock; -1 when the lock cannot be taken.
template <class Action>
int32_t WithLock(Action action) {
  ProcessMutex* mutex = RequireGlobalMutex();
  if (mutex->Acquire() != 0) return -1;
  const int32_t result = action(State());
  (void)mutex->Release();  // held by this thread
  return result;
}

}  // namespace

int32_t WriteLogLine(int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = Dispatch(true, level, format, args);
  va_end(args);
  return result;
}

int32_t WriteLogText(int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t result = Dispatch(false, level, format, args);
  va_end(args);
  return result;
}

int32_t WriteLogLineV(int32_t level, const char* format, va_list args) {
  return Dispatch(true, level, format, args);
}

int32_t WriteLogTextV(int32_t level, const char* format, va_list args) {
  return Dispatch(false, level, format, args);
}

int32_t FlushLogSinks() {
  return WithLock([](LogState& state) {
    // A line callback hands its buffer to the sink while flushing; a message logged
    // meanwhile would overwrite that buffer, so it is dropped like any nested message.
    if (state.inLog) return 0;
    state.inLog = true;
    HashtableIterator<LogCallbackRef, bool> it(state.callbacks);
    while (const LogCallbackRef* key = it.NextKey()) {
      LogCallbackRef sink(*key);
      if (sink) sink->FlushLog();
    }
    state.inLog = false;
    return 0;
  });
}

int32_t RegisterLogCallback(const LogCallbackRef& callback) {
  return WithLock([&](LogState& state) { return state.callbacks.PutValue(callback, true); });
}

int32_t UnregisterLogCallback(const LogCallbackRef& callback) {
  return WithLock([&](LogState& state) {
    // Moved out and released after the table is consistent: the sink's destructor may log.
    bool removedValue = false;
    return state.callbacks.RemoveEntry(callback, &removedValue);
  });
}

int32_t RemoveAllLogCallbacks() {
  return WithLock([](LogState& state) {
    // One at a time, so the table is consistent whenever a sink's destructor runs (and
    // perhaps logs), and a dispatch in progress keeps a valid iterator.
    LogCallbackRef first;
    while (state.callbacks.GetKeyAt(0, first) == 0) (void)state.callbacks.RemoveEntry(first);
    return 0;
  });
}

int32_t ChangeConsoleLogLevel(int32_t level) {
  if (WithLock([=](LogState& state) {
        state.console.SetLogLevel(level);
        return 0;
      }) != 0) {
    return -1;
  }
  (void)WriteLogLine(kLogDebug, "Console logging level set to: %s\n", LogLevelDisplayName(level));
  return 0;
}

int32_t ChangeFileLogLevel(int32_t level) {
  if (WithLock([=](LogState& state) {
        state.file.SetLogLevel(level);
        return 0;
      }) != 0) {
    return -1;
  }
  (void)WriteLogLine(kLogDebug, "File logging level set to: %s\n", LogLevelDisplayName(level));
  return 0;
}

int32_t ConsoleLogLevel() {
  int32_t level = kLogNone;
  (void)WithLock([&](LogState& state) {
    level = state.console.GetLogLevel();
    return 0;
  });
  return level;
}

int32_t FileLogLevel() {
  int32_t level = kLogNone;
  (void)WithLock([&](LogState& state) {
    level = state.file.GetLogLevel();
    return 0;
  });
  return level;
}

int32_t MaxLogLevel() {
  const int32_t console = ConsoleLogLevel();
  const int32_t file = FileLogLevel();
  return console > file ? console : file;
}

void SetLogFileRole(const char* role) {
  (void)WithLock([=](LogState& state) {
    state.file.SetRole(role);
    return 0;
  });
}

void SetConsoleOutputRotation(const char* path, uint64_t maxBytes) {
  (void)WithLock([=](LogState& state) {
    state.console.SetOutputFileRotation(path, maxBytes);
    return 0;
  });
}

void SetLogFileMaxBytes(uint64_t bytes) {
  (void)WithLock([=](LogState& state) {
    state.file.SetMaxFileBytes(bytes);
    return 0;
  });
}

int32_t AcquireLogLock() { return RequireGlobalMutex()->Acquire(); }

int32_t ReleaseLogLock() {
  ProcessMutex* mutex = GlobalMutex();
  return mutex != nullptr ? mutex->Release() : -1;
}

const char* LogLevelDisplayName(int32_t level) {
  return level >= 0 && level < kLogLevelCount ? kLevelNames[level].displayName : "???";
}

const char* LogLevelKeyword(int32_t level) {
  return level >= 0 && level < kLogLevelCount ? kLevelNames[level].keyword : "???";
}

int32_t ParseLogLevelKeyword(const char* keyword) {
  if (keyword == nullptr) return -1;
  for (int32_t level = 0; level < kLogLevelCount; ++level) {
    if (strcmp(keyword, kLevelNames[level].keyword) == 0) return level;
  }
  return -1;
}

void FormatLogLinePrefix(char* buffer, int32_t level, int64_t timeSeconds) {
  const time_t asTimeT = static_cast<time_t>(timeSeconds);
  tm local{};
  if (localtime_r(&asTimeT, &local) == nullptr) local = tm{};
  snprintf(buffer, 64, "[%c %02i/%02i %02i:%02i:%02i] ", LogLevelDisplayName(level)[0],
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

FILE* SetConsoleLogStream(FILE* stream) {
  FILE* previous = nullptr;
  (void)WithLock([&](LogState& state) {
    previous = state.console.SetOutputStream(stream);
    return 0;
  });
  return previous;
}

void CloseLogFile() {
  (void)WithLock([](LogState& state) {
    state.file.CloseFile();
    return 0;
  });
}

}  // namespace msgkit
