// TimeUtility.h — the wall and run-time clocks, sleeping, and operating-system facts.
#pragma once

#include <cstdint>

namespace msgkit {

class String;

/// The time that never comes: every pulse time, wake-up time and time-out uses it to
/// mean "no time limit".
constexpr uint64_t NeverTime = ~static_cast<uint64_t>(0);

/// Microseconds in a second, for unsigned and for signed (before-1970) arithmetic.
constexpr uint64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSignedMicrosPerSecond = 1000000;

/// Time zones of `CurrentWallTimeMicros`.
constexpr uint32_t kTimeZoneUtc = 0;
constexpr uint32_t kTimeZoneLocal = 1;

/// Microseconds since 1970-01-01 00:00:00, in UTC (`kTimeZoneUtc`, and any unknown
/// zone) or shifted to local time (`kTimeZoneLocal`). Only for stamps shown to people or
/// stored; seconds are 64-bit, so there is no wrap in 2038.
[[nodiscard]] uint64_t CurrentWallTimeMicros(uint32_t timeZone);

/// Microseconds of the monotonic clock (arbitrary origin, never goes back). Use it for
/// every time-out, pulse and measurement.
[[nodiscard]] uint64_t CurrentRunTimeMicros();

/// Whole milliseconds `SleepMicros` sleeps for `micros`: rounded up (1..1000 µs → 1 ms).
[[nodiscard]] constexpr uint64_t SleepMillisForMicros(uint64_t micros) {
  return micros / 1000 + (micros % 1000 != 0 ? 1 : 0);
}

/// Blocks the calling thread for `micros`, rounded up to whole milliseconds; 0 only
/// yields the processor. Interrupted sleeps resume. Always 0.
int32_t SleepMicros(uint64_t micros);

/// Name of the operating system the program was built for ("Linux").
[[nodiscard]] const char* OperatingSystemName();

/// Kinds of `LookupStandardFolder`.
constexpr uint32_t kFolderCurrent = 0;
constexpr uint32_t kFolderExecutable = 1;
constexpr uint32_t kFolderTemporary = 2;
constexpr uint32_t kFolderHome = 3;
constexpr uint32_t kFolderDesktop = 4;
constexpr uint32_t kFolderDocuments = 5;
constexpr uint32_t kFolderHomeDrive = 6;

/// Fills `outPath` with a standard folder ending in "/": the current directory, the
/// running executable's folder, the temporary folder ($TMPDIR, else /tmp), the home
/// folder ($HOME, else $USERPROFILE), its "Desktop", the home again (documents), or
/// $HOMEDRIVE. -1, with `outPath` unchanged, for an unknown kind, a missing variable or a
/// path outside 1..2047 characters.
[[nodiscard]] int32_t LookupStandardFolder(uint32_t kind, String& outPath);

}  // namespace msgkit
