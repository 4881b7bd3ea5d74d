// OSCTimeTag.h — OSC time tags: constants, comparison, the UTC clock and the conversion to microseconds.
#pragma once

#include <cstdint>

namespace msgkit {

// A time tag holds seconds since 1900-01-01 UTC in its high 32 bits and the fraction of
// a second in its low 32 bits; tags are compared as unsigned 64-bit numbers.

/// Seconds from 1900-01-01 to 1970-01-01.
constexpr uint64_t kOSCSecondsFrom1900To1970 = 2208988800ULL;
/// 2^32 / 1,000,000, rounded: one microsecond in fraction units.
constexpr uint64_t kOSCFractionPerMicro = 4295;
/// One second in time-tag units.
constexpr uint64_t kOSCTimeTagSecond = uint64_t(1) << 32;

/// The tag that means "now": a message or bundle with it is always due.
[[nodiscard]] constexpr uint64_t OSCTimeTagImmediately() { return 1; }
/// The biggest tag, standing for "never" (the earliest tag of an empty queue).
[[nodiscard]] constexpr uint64_t OSCTimeTagBiggestPossible() { return ~uint64_t(0); }
/// -1, 0 or 1 as `a` is before, equal to or after `b`.
[[nodiscard]] constexpr int32_t OSCTimeTagCompare(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

/// The tag of a UTC time given as seconds since 1970 and microseconds (0..999,999). The
/// seconds wrap modulo 2^32 after 1900, and microseconds × 4295 may carry into them.
[[nodiscard]] constexpr uint64_t OSCTimeTagFromUnixTime(int64_t seconds, uint32_t micros) {
  const uint64_t high = uint32_t(uint64_t(seconds) + kOSCSecondsFrom1900To1970);
  return (high << 32) + uint64_t(micros) * kOSCFractionPerMicro;
}

/// The current UTC time (CLOCK_REALTIME) as a tag.
[[nodiscard]] uint64_t OSCTimeTagNow();

/// Microseconds since 1970 of a tag: 1 gives 0, the biggest tag stays all ones, any
/// other gives (seconds - 2208988800, modulo 2^32) × 1,000,000 + fraction / 4295.
[[nodiscard]] constexpr uint64_t TimeTagToMicros(uint64_t tag) {
  if (tag == OSCTimeTagImmediately()) return 0;
  if (tag == OSCTimeTagBiggestPossible()) return tag;
  const uint64_t seconds = uint32_t((tag >> 32) - kOSCSecondsFrom1900To1970);
  return seconds * 1000000ULL + (tag & 0xFFFFFFFFULL) / kOSCFractionPerMicro;
}

}  // namespace msgkit
