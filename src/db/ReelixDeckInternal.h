// ReelixDeckInternal.h — helpers shared by the playback deck files: formatted text and clamped time arithmetic.
#pragma once

#include "msgkit/util/String.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace msgkit::reelixinternal {

/// The "no time / without end" value of sample times and lengths.
constexpr int64_t kNone = INT64_MAX;

/// printf into a String, for numbers and short words: callers append long texts (file
/// names, envelope lists) themselves, so the 512-byte cut never meets them.
inline String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline String Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return written < 0 ? String() : String(buffer);
}

/// `count` spaces.
inline String Indent(int32_t count) {
  String out;
  for (int32_t i = 0; i < count; ++i) (void)out.AppendChar(' ');
  return out;
}

// Times and counts come from project files: sums and products that leave the int64
// range stick at its ends instead of wrapping, and the top end is "none".
inline int64_t ClampedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t ClampedSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t ClampedMul(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? INT64_MAX : INT64_MIN;
}

}  // namespace msgkit::reelixinternal
