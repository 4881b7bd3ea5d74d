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

// Where TZ was found in the environment: a scan costs a few hundred instructions, a
// check that nothing moved a handful. setenv and putenv replace an entry's pointer or
// add one at the end, unsetenv closes the gap: either moves the entry found or the last
// one, or changes the array.
struct ZoneVariableSpot {
  char** environment = nullptr;
  uint32_t count = 0;             // entries when TZ was looked for
  const char* last = nullptr;     // the last of them
  int64_t index = -1;             // TZ's entry, -1 when there was none
  const char* entry = nullptr;    // "TZ=..." there
};

// The zone offset of the last second converted on this thread. Offsets change only at
// whole seconds, so it holds for the rest of that second while the zone stays the same:
// the TZ text, and what the last tzset() made of it (names and offset), are compared on
// every call.
struct LocalOffsetCache {
  static constexpr size_t kZoneTextCapacity = 128;
  bool valid = false;
  bool zoneSet = false;
  int64_t second = 0;
  int64_t offset = 0;
  const char* zoneNames[2] = {nullptr, nullptr};
  long zoneSeconds = 0;
  char zoneText[kZoneTextCapacity] = {};
  ZoneVariableSpot spot;
};
thread_local LocalOffsetCache localOffsetCache;

// TZ's value (null when unset), looked up again only when the environment changed shape.
const char* ZoneVariable(ZoneVariableSpot& spot) {
  char** const environment = environ;
  if (environment != nullptr && environment == spot.environment && environment[spot.count] == nullptr &&
      (spot.count == 0 || environment[spot.count - 1] == spot.last)) {
    if (spot.index < 0) return nullptr;
    if (environment[spot.index] == spot.entry) return spot.entry + 3;
  }
  spot = ZoneVariableSpot{};
  if (environment == nullptr) return getenv("TZ");
  spot.environment = environment;
  for (char** entry = environment; *entry != nullptr; ++entry, ++spot.count) {
    if (spot.index < 0 && strncmp(*entry, "TZ=", 3) == 0) {
      spot.index = entry - environment;
      spot.entry = *entry;
    }
  }
  spot.last = spot.count > 0 ? environment[spot.count - 1] : nullptr;
  return spot.index >= 0 ? spot.entry + 3 : nullptr;
}

bool SameZone(const LocalOffsetCache& cache, const char* zone) {
  if (cache.zoneNames[0] != tzname[0] || cache.zoneNames[1] != tzname[1] || cache.zoneSeconds != timezone) {
    return false;
  }
  if (zone == nullptr) return !cache.zoneSet;
  return cache.zoneSet && strcmp(zone, cache.zoneText) == 0;
}

int64_t LocalOffsetSeconds(int64_t second) {
  LocalOffsetCache& cache = localOffsetCache;
  const char* zone = ZoneVariable(cache.spot);
  if (cache.valid && cache.second == second && SameZone(cache, zone)) return cache.offset;
  tm local{};
  const time_t asTimeT = second;
  const int64_t offset = localtime_r(&asTimeT, &local) != nullptr ? local.tm_gmtoff : 0;
  // Read after the conversion: it sets the zone up on first use.
  cache.zoneNames[0] = tzname[0];
  cache.zoneNames[1] = tzname[1];
  cache.zoneSeconds = timezone;
  cache.zoneSet = zone != nullptr;
  cache.valid = zone == nullptr || strlen(zone) < LocalOffsetCache::kZoneTextCapacity;  // longer: never kept
  if (cache.valid && zone != nullptr) strcpy(cache.zoneText, zone);
  cache.second = second;
  cache.offset = offset;
  return offset;
}

}  // namespace

uint64_t CurrentWallTimeMicros(uint32_t timeZone) {
  timespec now{};
  (void)clock_gettime(CLOCK_REALTIME, &now);  // cannot fail for CLOCK_REALTIME
  int64_t seconds = now.tv_sec;               // 64-bit time_t: no 2038 wrap
  if (timeZone == kTimeZoneLocal) seconds += LocalOffsetSeconds(now.tv_sec);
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
