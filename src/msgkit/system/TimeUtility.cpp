// TimeUtility.cpp — clocks on clock_gettime, sleeping on nanosleep, standard folders.
#include "msgkit/system/TimeUtility.h"

#include "msgkit/util/String.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace msgkit {

namespace {
}  // namespace

uint64_t CurrentWallTimeMicros(uint32_t timeZone) {
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);  // cannot fail for CLOCK_REALTIME
  int64_t seconds = now.tv_sec;               // 64-bit time_t: no 2038 wrap
  if (timeZone == kTimeZoneLocal) {
    tm local{};
    const time_t asTimeT = now.tv_sec;
    if (localtime_r(&asTimeT, &local) != nullptr) seconds += local.tm_gmtoff;
  }
  return static_cast<uint64_t>(seconds) * kMicrosPerSecond +
         static_cast<uint64_t>(now.tv_nsec / 1000);
}

uint64_t CurrentRunTimeMicros() {
  // A 64-bit monotonic clock: no tick wrap to track, so no lock is needed.
  timespec now{};
  (void)clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kMicrosPerSecond +
         static_cast<uint64_t>(now.tv_nsec / 1000);
}

int32_t SleepMicros(uint64_t micros) {
  const uint64_t millis = SleepMillisForMicros(micros);
  if (millis == 0) {
    (void)sched_yield();
    return 0;
  }
  timespec left{};
  left.tv_sec = static_cast<time_t>(millis / 1000);
  left.tv_nsec = static_cast<long>((millis % 1000) * 1000000);
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return 0;
}

const char* OperatingSystemName() { return "Linux"; }

namespace {

constexpr size_t kFolderBufferSize = 2048;

// An unset or empty variable counts as missing.
const char* NonEmptyEnvironmentVariable(const char* name) {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

const char* HomeFolder() {
  const char* home = NonEmptyEnvironmentVariable("HOME");
  return home != nullptr ? home : NonEmptyEnvironmentVariable("USERPROFILE");
}

// Copies `text` into `buffer`; -1 when it does not fit the working buffer.
int32_t CopyFolderText(const char* text, char* buffer) {
  if (text == nullptr) return -1;
  const size_t length = strlen(text);
  if (length == 0 || length >= kFolderBufferSize) return -1;
  memcpy(buffer, text, length + 1);
  return 0;
}

}  // namespace

int32_t LookupStandardFolder(uint32_t kind, String& outPath) {
  char path[kFolderBufferSize + 16];  // room for the separators and "Desktop" below
  switch (kind) {
    case kFolderCurrent:
      if (getcwd(path, kFolderBufferSize) == nullptr) return -1;
      break;
    case kFolderExecutable: {
      const ssize_t length = readlink("/proc/self/exe", path, kFolderBufferSize);
      if (length <= 0 || length >= static_cast<ssize_t>(kFolderBufferSize)) return -1;
      path[length] = '\0';
      char* lastSeparator = strrchr(path, '/');
      if (lastSeparator == nullptr) return -1;
      lastSeparator[1] = '\0';
      break;
    }
    case kFolderTemporary: {
      const char* temporary = NonEmptyEnvironmentVariable("TMPDIR");
      if (CopyFolderText(temporary != nullptr ? temporary : "/tmp", path) != 0) return -1;
      break;
    }
    case kFolderHome:
    case kFolderDocuments:
      if (CopyFolderText(HomeFolder(), path) != 0) return -1;
      break;
    case kFolderDesktop: {
      if (CopyFolderText(HomeFolder(), path) != 0) return -1;
      size_t length = strlen(path);
      if (path[length - 1] != '/') path[length++] = '/';
      memcpy(path + length, "Desktop", sizeof("Desktop"));
      break;
    }
    case kFolderHomeDrive:
      if (CopyFolderText(NonEmptyEnvironmentVariable("HOMEDRIVE"), path) != 0) return -1;
      break;
    default:
      return -1;
  }
  const size_t length = strlen(path);
  if (path[length - 1] != '/') {
    path[length] = '/';
    path[length + 1] = '\0';
  }
  return outPath.AssignChars(path);
}

}  // namespace msgkit
